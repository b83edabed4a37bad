// The gain match controls, offscreen: what they show for each state of the controller and the
// model, and what their buttons do.
#include "ui/passage_match_controls.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "bridge/private_temp_folder.h"
#include "playback/engine_test_support.h"
#include "playback/passage_match_fakes.h"
#include "playback/wav_fixture.h"

namespace velmar::ui {
namespace passage_match_controls_test {

using playback::testing::FakeModel;

class WidgetApplication : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "velmar_app_ui_tests";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QApplication> application_;
};
[[maybe_unused]] ::testing::Environment* const APPLICATION =
    ::testing::AddGlobalTestEnvironment(new WidgetApplication);

class PassageMatchControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const int rate = 8000;
        model.song = files.write("song.wav", playback::testing::passageTone(40.0, rate, 0.1), 2, rate);
        model.mastered = files.write("master.wav", playback::testing::passageTone(40.0, rate, 0.5), 2, rate);
        model.reference = files.write("reference.wav", playback::testing::passageTone(40.0, rate, 0.25), 2, rate);
        temp = std::make_unique<bridge::PrivateTempFolder>(bridge::PrivateTempFolder::under(files.path()));
        model.runner = std::make_shared<bridge::EngineRunner>(VELMAR_FAKE_ENGINE_PATH, *temp);
        controls = std::make_unique<PassageMatchControls>(controller, model);
    }
    static bool shown(const QWidget* widget) { return !widget->isHidden(); }

    playback::testing::TempAudioFolder files;
    std::unique_ptr<bridge::PrivateTempFolder> temp;
    FakeModel model;
    playback::PassageMatchController controller;
    std::unique_ptr<PassageMatchControls> controls;
};

TEST_F(PassageMatchControlsTest, TrackModeShowsOnlyTheHeader) {
    EXPECT_TRUE(controls->trackChip()->isChecked());
    EXPECT_FALSE(controls->passageChip()->isChecked());
    EXPECT_FALSE(shown(controls->passageSection()));
}

TEST_F(PassageMatchControlsTest, PassageLinksTheCuesUnlessRegionsCannotBeEdited) {
    model.cues.enabled = false;
    model.editable = false;
    controls->refresh();
    EXPECT_FALSE(controls->passageChip()->isEnabled());
    controls->passageChip()->click();
    EXPECT_FALSE(model.cues.enabled);
    EXPECT_FALSE(controller.selected());

    model.editable = true;
    controls->refresh();
    controls->passageChip()->click();
    EXPECT_TRUE(model.cues.enabled);
    EXPECT_TRUE(controller.selected());
    EXPECT_TRUE(shown(controls->passageSection()));
    EXPECT_EQ(controls->actionChip()->text(), "Measure");
    EXPECT_TRUE(controls->actionChip()->isEnabled());
    EXPECT_EQ(controls->statusLine()->text().toStdString(), "Measure matching passages to compare their loudness.");
}

TEST_F(PassageMatchControlsTest, StatusLinesThatDisableMeasure) {
    controller.setSelected(true);
    struct Case {
        const char* what;
        bool fullMix;
        bool linked;
        const char* status;
    };
    for (const Case& c : {Case{"solo, mute or delta", false, true,
                               "Return to the full mix before measuring; turn off Solo, Mute and Delta."},
                          Case{"unlinked cues", true, false,
                               "Link the cues and choose at least three seconds within both recordings."},
                          Case{"both", false, false,
                               "Return to the full mix before measuring; turn off Solo, Mute and Delta."}}) {
        model.fullMix = c.fullMix;
        model.cues.enabled = c.linked;
        controls->refresh();
        EXPECT_EQ(controls->statusLine()->text().toStdString(), c.status) << c.what;
        EXPECT_FALSE(controls->actionChip()->isEnabled()) << c.what;
    }
}

TEST_F(PassageMatchControlsTest, ALoopPassageReplacesTheLengthSelector) {
    controller.setSelected(true);
    model.fakePlayer.loop = model::AuditionRegion{};
    model.fakePlayer.loop->start = 12.0;
    model.fakePlayer.loop->end = 20.0;
    controls->refresh();
    EXPECT_TRUE(shown(controls->loopNote()));
    EXPECT_FALSE(shown(controls->lengthPill(0)->parentWidget()));
}

TEST_F(PassageMatchControlsTest, MeasuredLevelsThenAnotherLengthClearsThem) {
    controls->passageChip()->click();
    controls->actionChip()->click();
    EXPECT_TRUE(shown(controls->cancelChip()));
    EXPECT_FALSE(shown(controls->actionChip()));
    ASSERT_TRUE(playback::testing::waitFor([&] { return !controller.working(); }));
    EXPECT_EQ(controls->actionChip()->text(), "Recheck");
    ASSERT_TRUE(shown(controls->levelsRow()));
    EXPECT_EQ(controls->levelValue(0)->text().toStdString(), "-20.0 LUFS");
    EXPECT_EQ(controls->levelValue(1)->text().toStdString(), "-6.0 LUFS");
    EXPECT_EQ(controls->levelValue(2)->text().toStdString(), "-12.0 LUFS");
    EXPECT_EQ(controls->statusLine()->text().toStdString(), "Matched 10.0 seconds \u00b7 quieter source retained");

    controls->lengthPill(1)->click();  // 20s
    EXPECT_EQ(controller.seconds(), 20.0);
    EXPECT_FALSE(shown(controls->levelsRow()));
    EXPECT_FALSE(model.fakePlayer.gains);
    EXPECT_EQ(controls->actionChip()->text(), "Measure");
    EXPECT_EQ(controls->statusLine()->text().toStdString(),
              "Using track matching. Measure again for these passages and settings.");
}

TEST_F(PassageMatchControlsTest, TrackClearsTheMatchAndHidesThePassageControls) {
    controls->passageChip()->click();
    controls->actionChip()->click();
    ASSERT_TRUE(playback::testing::waitFor([&] { return !controller.working(); }));
    ASSERT_TRUE(model.fakePlayer.gains);
    controls->trackChip()->click();
    EXPECT_FALSE(controller.selected());
    EXPECT_FALSE(model.fakePlayer.gains);
    EXPECT_FALSE(shown(controls->passageSection()));
}

}  // namespace
}  // namespace velmar::ui
