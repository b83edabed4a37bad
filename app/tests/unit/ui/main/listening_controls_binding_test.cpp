// The listening controls' models bound to a real application model (no engine, null audio):
// the transport's conditions and their change signal, and the comparison row's versions, loaded
// version, gain match and mono reaching the live engine.
#include "ui/main/listening_controls_binding.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "scheduling/manual_scheduler.h"
#include "support/offline_model.h"

namespace velmar::ui::main {
namespace listening_controls_binding_test {

class ListeningControlsBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureCoreApplication();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &clock, dir.path()));
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    scheduling::ManualScheduler clock;
    std::unique_ptr<document::AppModel> model;
};

TEST_F(ListeningControlsBindingTest, TheTransportFollowsTheDocument) {
    AppModelTransport transport(*model);
    int changes = 0;
    QObject::connect(&transport, &TransportModel::stateChanged, [&] { ++changes; });
    EXPECT_EQ(transportDisabledReason(TransportConditions::of(transport)),
              std::optional<QString>("Load an audio file to play."));
    model->setInputURL(std::string("/music/song.wav"));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(transportDisabled(TransportConditions::of(transport)));
    model->setIsAnalyzing(true);
    model->setIsSummingStems(true);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(transportDisabledReason(TransportConditions::of(transport)),
              std::optional<QString>("Transport waits while stem audio is updating."));
    model->setIsSummingStems(false);
    EXPECT_EQ(transportDisabledReason(TransportConditions::of(transport)),
              std::optional<QString>("Transport waits while Smart Analysis is running."));
    model->setIsAnalyzing(false);
    model->setRepairPreviewActive(true);
    EXPECT_EQ(transportDisabledReason(TransportConditions::of(transport)),
              std::optional<QString>("Transport is paused while previewing a repair."));
    // Nothing loaded in the engine: no length.
    EXPECT_EQ(transport.transportDuration(), 0.0);
}

TEST_F(ListeningControlsBindingTest, TheComparisonRowReadsTheVersionsAndDrivesMonitoring) {
    AppModelSourceComparison comparison(*model);
    int changes = 0;
    QObject::connect(&comparison, &SourceComparisonModel::stateChanged, [&] { ++changes; });
    EXPECT_TRUE(comparison.versions().empty());
    EXPECT_FALSE(comparison.hasReference());
    EXPECT_FALSE(comparison.masteredReady());

    model::MasterSnapshot warm;
    warm.name = "Warm";
    model->setSnapshots({warm});
    EXPECT_GT(changes, 0);
    std::vector<SavedVersionPill> versions = comparison.versions();
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].slotLabel.toStdString(), "A");
    EXPECT_EQ(versions[0].name.toStdString(), "Warm");
    EXPECT_FALSE(versions[0].current);

    comparison.loadVersion(versions[0].id);
    EXPECT_EQ(model->loadedSnapshotID(), std::optional<model::Uuid>(warm.id));
    EXPECT_TRUE(comparison.versions()[0].current);

    changes = 0;
    comparison.setGainMatchEnabled(true);
    EXPECT_TRUE(model->realtimePlayer().monitoring().gainMatchEnabled());
    EXPECT_TRUE(comparison.gainMatchEnabled());
    comparison.setMonoCheck(true);
    EXPECT_TRUE(model->realtimePlayer().monitoring().monoCheckEnabled());
    comparison.setMonoCheck(false);
    EXPECT_FALSE(comparison.monoCheckEnabled());
    EXPECT_GE(changes, 3);
}

}  // namespace listening_controls_binding_test
}  // namespace velmar::ui::main
