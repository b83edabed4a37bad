// The settings side of the application model on a manual clock: one pass for one applied
// state, undo's status, the loudness bookkeeping of a render reaching the live gain and the
// gain match, all through the model's own store and player.
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "support/offline_model.h"
#include "scheduling/manual_scheduler.h"

namespace app_model_settings_test {

using namespace velmar;

class SyncCountingModel final : public document::AppModel {
public:
    using AppModel::AppModel;
    int passes = 0;

protected:
    void syncRTParams() override {
        ++passes;
        AppModel::syncRTParams();
    }
};

class AppModelSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureCoreApplication();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        document::AppModelServices s = test::offlineModelServices(prefs.get(), &clock, dir.path());
        model = std::make_unique<SyncCountingModel>(std::move(s));
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    scheduling::ManualScheduler clock;
    std::unique_ptr<SyncCountingModel> model;
};

TEST_F(AppModelSettingsTest, OneAppliedStateIsOnePassAndReachesTheChain) {
    model::MasteringState state = model->currentMasteringState();
    state.widthPct = 150.0;
    state.drive = 0.6;
    state.compression = 0.0;
    state.limiterPushDB = 9.0;
    state.toneEnabled = false;
    const uint64_t revision = model->historyRevision();
    model->applyMasteringState(state);
    clock.runAll();
    EXPECT_EQ(model->passes, 1);
    EXPECT_EQ(model->historyRevision(), revision + 1);
    const live::LiveDSPProperties& d = model->realtimePlayer().dsp();
    EXPECT_EQ(d.dsp_width, 1.5f);
    EXPECT_NEAR(d.dsp_limiterPush, 1.9952623, 1e-6);
    EXPECT_EQ(d.dsp_ratio, 1.0f);
    EXPECT_TRUE(d.dsp_enabled);
    EXPECT_EQ(model->currentMasteringState().widthPct, 150.0);
}

TEST_F(AppModelSettingsTest, UndoSaysSoForThreePointTwoSeconds) {
    model->checkpoint();
    model->settings().setDrive(0.5);
    clock.runAll();
    EXPECT_TRUE(model->canUndo());
    model->undo();
    EXPECT_EQ(model->settings().drive(), 0.0);
    EXPECT_FALSE(model->canUndo());
    EXPECT_TRUE(model->canRedo());
    EXPECT_EQ(model->status(), "Undid last change.");
    clock.advanceMs(3150.0);
    EXPECT_EQ(model->status(), "Undid last change.");
    clock.advanceMs(100.0);
    EXPECT_EQ(model->status(), document::RESTING_STATUS);
    model->redo();
    EXPECT_EQ(model->settings().drive(), 0.5);
}

TEST_F(AppModelSettingsTest, ARendersChainDeltaMakesTheLiveGainItsMakeUp) {
    model::Analysis analysis;
    analysis.lufs = -20.0;
    model->settings().setAnalysis(analysis);
    model->settings().setInputGainDB(2.0);
    ASSERT_EQ(model->settings().target().lufs, -14.0);
    model::MasterReport report;
    report.makeupGainDB = 5.5;
    report.before.lufs = -20.0;
    report.after.lufs = -14.0;
    model->captureChainLoudnessDelta(report, 2.0);
    EXPECT_DOUBLE_EQ(model->chainLoudnessDeltaDB(), 1.5);
    clock.runAll();
    EXPECT_NEAR(model->realtimePlayer().dsp().dsp_gain, std::pow(10.0, 5.5 / 20.0), 1e-6);

    model->setReport(report);
    model->setIsExportCurrent(true);
    EXPECT_EQ(model->realtimePlayer().monitoring().measuredLoudnessOffsetDB(), std::optional<float>(6.0f));
    model->setIsExportCurrent(false);
    EXPECT_EQ(model->realtimePlayer().monitoring().measuredLoudnessOffsetDB(), std::nullopt);
}

}  // namespace app_model_settings_test

namespace app_model_settings_test {

TEST_F(AppModelSettingsTest, EQScopeAndPhaseSettersCheckpointOnlyForAChange) {
    model->setGlobalEQScope(model::EQScopeRoutingMode::mid);
    EXPECT_EQ(model->history().undoStack().size(), 1u);
    EXPECT_EQ(model->globalEQScope(), model::EQScopeRoutingMode::mid);
    for (const model::EQBandParam& band : model->settings().eqBands())
        EXPECT_EQ(band.scopeRouting, model::EQScopeRoutingMode::mid);
    model->setGlobalEQScope(model::EQScopeRoutingMode::mid);
    EXPECT_EQ(model->history().undoStack().size(), 1u);

    model->settings().setEqBands({});
    model->setGlobalEQScope(model::EQScopeRoutingMode::perBand);  // an empty list already reads per band
    EXPECT_EQ(model->history().undoStack().size(), 1u);
    model->setGlobalEQScope(model::EQScopeRoutingMode::side);  // asks for a checkpoint, the list stays empty
    EXPECT_EQ(model->history().undoStack().size(), 2u);
    EXPECT_TRUE(model->settings().eqBands().empty());

    model->settings().setEqBands(model::defaultEQBands());
    model->setTonalPhaseMode(model::EQPhaseMode::minimum);  // already minimum: nothing
    EXPECT_EQ(model->history().undoStack().size(), 2u);
    model->setTonalPhaseMode(model::EQPhaseMode::linear);
    EXPECT_EQ(model->history().undoStack().size(), 3u);
    EXPECT_EQ(model::inferredEQPhaseMode(model->settings().eqBands()), model::EQPhaseMode::linear);
}

}  // namespace app_model_settings_test
