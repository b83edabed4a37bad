// The passage gain match's controller against a fake model and live engine: the states it goes
// through, what reaches the live engine, stale work dropped, and no render file left behind.
#include "playback/monitoring/passage_match_controller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge/master_arguments.h"
#include "bridge/private_temp_folder.h"
#include "unit/playback/engine_test_support.h"
#include "unit/playback/passage_match_fakes.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace passage_match_controller_test {

using testing::FakeModel;
using testing::TempAudioFolder;
using testing::waitFor;

class PassageMatchControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const int rate = 8000;
        model.song = files.write("song.wav", testing::passageTone(40.0, rate, 0.1), 2, rate);          // -20 LUFS
        model.mastered = files.write("master.wav", testing::passageTone(40.0, rate, 0.5), 2, rate);    // -6.02 LUFS
        model.reference = files.write("reference.wav", testing::passageTone(40.0, rate, 0.25), 2, rate);  // -12.04 LUFS
        temp = std::make_unique<bridge::PrivateTempFolder>(bridge::PrivateTempFolder::under(files.path()));
        model.runner = std::make_shared<bridge::EngineRunner>(VELMAR_FAKE_ENGINE_PATH, *temp);
        QObject::connect(&controller, &PassageMatchController::messageChanged,
                         [this] { messages.push_back(controller.message()); });
    }
    void TearDown() override {
        for (const char* name : {"VELMAR_FAKE_HANG", "VELMAR_FAKE_EXIT", "VELMAR_FAKE_STDERR", "VELMAR_FAKE_REPORT"}) {
            unsetenv(name);
        }
    }
    int passageFiles() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(temp->path())) {
            if (entry.path().filename().string().rfind("velmar-passage-", 0) == 0) ++count;
        }
        return count;
    }

    TempAudioFolder files;
    std::unique_ptr<bridge::PrivateTempFolder> temp;
    FakeModel model;
    PassageMatchController controller;
    std::vector<std::string> messages;
};

TEST_F(PassageMatchControllerTest, StaleMasterIsPreparedThenMeasuredAndMatched) {
    model.exportCurrent = false;
    model.rendering = true;
    controller.start(model);
    EXPECT_EQ(model.verifyCalls, 1);
    EXPECT_TRUE(controller.selected());
    EXPECT_TRUE(controller.working());
    EXPECT_EQ(controller.message(), "Preparing the current master\u2026");
    testing::settle(250);  // the render is still running: the controller keeps waiting
    EXPECT_TRUE(controller.working());
    model.rendering = false;
    model.exportCurrent = true;
    ASSERT_TRUE(waitFor([&] { return !controller.working(); }));

    EXPECT_EQ(messages, (std::vector<std::string>{"Preparing the current master\u2026", "Measuring passages\u2026",
                                                 "Matched 10.0 seconds \u00b7 quieter source retained"}));
    ASSERT_TRUE(controller.levels());
    EXPECT_NEAR((*controller.levels())[0], -20.0, 0.05);
    EXPECT_NEAR((*controller.levels())[1], -6.02, 0.05);
    EXPECT_NEAR((*controller.levels())[2], -12.04, 0.05);
    ASSERT_TRUE(model.fakePlayer.gains);
    EXPECT_EQ(model.fakePlayer.gains->original, 1.0f);
    EXPECT_NEAR(model.fakePlayer.gains->mastered, 0.2, 0.002);
    EXPECT_NEAR(model.fakePlayer.gains->reference, 0.4, 0.004);
    EXPECT_TRUE(model.fakePlayer.gainMatch);
    EXPECT_EQ(passageFiles(), 0);
}

TEST_F(PassageMatchControllerTest, AnEditWhilePreparingLeavesTrackMatching) {
    model.rendering = true;
    controller.start(model);
    controller.invalidate(model.fakePlayer);  // the model schedules a render after an edit
    model.rendering = false;
    testing::settle(300);
    EXPECT_FALSE(controller.working());
    EXPECT_FALSE(controller.levels());
    EXPECT_FALSE(model.fakePlayer.gains);
    EXPECT_FALSE(model.fakePlayer.gainMatch);
    EXPECT_EQ(controller.message(), "Using track matching. Measure again for these passages and settings.");
}

TEST_F(PassageMatchControllerTest, SettingsChangedDuringTheRenderFailAsChanged) {
    model.rendering = true;
    controller.start(model);
    model.identity = std::string("song+other settings");
    model.rendering = false;
    ASSERT_TRUE(waitFor([&] { return !controller.working(); }));
    EXPECT_EQ(controller.message(), "The song or settings changed. Measure again when ready.");
    EXPECT_FALSE(model.fakePlayer.gains);
}

TEST_F(PassageMatchControllerTest, ASessionChangeWhileWaitingCancels) {
    model.rendering = true;
    controller.start(model);
    model.generation = 8;
    ASSERT_TRUE(waitFor([&] { return !controller.working(); }));
    EXPECT_EQ(controller.message(), "Measurement cancelled.");
}

TEST_F(PassageMatchControllerTest, InvalidatingWithNothingHeldChangesNothing) {
    controller.invalidate(model.fakePlayer);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(controller.message(), "Measure matching passages to compare their loudness.");
    EXPECT_EQ(model.fakePlayer.gainWrites, 0);
}

TEST_F(PassageMatchControllerTest, NothingStartsWithoutTheFullMixOrAPassage) {
    model.fullMix = false;
    controller.start(model);
    EXPECT_FALSE(controller.working());
    model.fullMix = true;
    model.cues.enabled = false;
    controller.start(model);
    EXPECT_FALSE(controller.working());
    EXPECT_FALSE(controller.selected());
}

TEST_F(PassageMatchControllerTest, ASilentReferenceFailsAndLeavesNoFile) {
    model.reference = files.write("silent.wav", std::vector<float>(40 * 8000 * 2, 0.0f), 2, 8000);
    model.stemSession = true;  // the original is rendered by the engine: here it fails
    setenv("VELMAR_FAKE_EXIT", "3", 1);
    setenv("VELMAR_FAKE_STDERR", "render went wrong", 1);
    controller.start(model);
    ASSERT_TRUE(waitFor([&] { return !controller.working(); }));
    EXPECT_NE(controller.message().find("render went wrong"), std::string::npos) << controller.message();
    EXPECT_FALSE(model.fakePlayer.gains);
    unsetenv("VELMAR_FAKE_EXIT");
    unsetenv("VELMAR_FAKE_STDERR");

    model.stemSession = false;
    controller.start(model);
    ASSERT_TRUE(waitFor([&] { return !controller.working(); }));
    EXPECT_EQ(controller.message(),
              "This passage is too quiet or the level difference is too large. Choose another passage.");
    EXPECT_FALSE(controller.levels());
    EXPECT_EQ(passageFiles(), 0);
}

TEST_F(PassageMatchControllerTest, CancellingARunningRenderStopsTheEngineAndLeavesNoFile) {
    model.stemSession = true;
    const std::string report = files.path() + "/started.txt";
    setenv("VELMAR_FAKE_REPORT", report.c_str(), 1);
    setenv("VELMAR_FAKE_HANG", "1", 1);
    controller.start(model);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(report); }));
    EXPECT_EQ(passageFiles(), 1);
    controller.invalidate(model.fakePlayer);
    EXPECT_EQ(controller.message(), "Using track matching. Measure again for these passages and settings.");
    ASSERT_TRUE(waitFor([&] { return passageFiles() == 0; }));
    testing::settle(100);
    EXPECT_FALSE(model.fakePlayer.gains);
    EXPECT_EQ(controller.message(), "Using track matching. Measure again for these passages and settings.");
}

TEST(PassageOriginalRequest, OnlyAStemSessionIsRenderedWithEverySectionOff) {
    bridge::MasterRenderRequest full;
    full.input = "/music/song.wav";
    full.output = "/tmp/out.wav";
    full.target = "streaming";
    full.preset = "warm";
    full.analysisJSON = "{}";
    EXPECT_FALSE(passageOriginalRequest(full, {}));  // a plain song: the source file is the original
    full.stems = model::RenderStems{3, std::string("[...]")};
    full.stemChainOrder = model::StemChainOrder::suppressorAfterCompressor;
    SongEdges edges{1.0, 2.0, 0.5, 0.75, 0.25, -0.25};
    const auto request = passageOriginalRequest(full, edges);
    ASSERT_TRUE(request);
    auto expected = bridge::MasterRenderRequest::albumNeutral("/music/song.wav", "/tmp/out.wav", "streaming", "warm");
    expected.stems = full.stems;
    expected.stemChainOrder = model::StemChainOrder::suppressorAfterCompressor;
    expected.analysisJSON = "{}";
    expected.toneEnabled = expected.stereoEnabled = expected.characterEnabled = expected.colorEnabled = false;
    expected.dynamicsEnabled = expected.loudnessEnabled = expected.dcRemove = expected.truePeakSafetyLock = false;
    expected.trimStart = 1.0;
    expected.trimEnd = 2.0;
    expected.fadeIn = 0.5;
    expected.fadeOut = 0.75;
    expected.fadeInShape = 0.25;
    expected.fadeOutShape = -0.25;
    // Every option the engine would receive is compared.
    EXPECT_EQ(bridge::masterWorkerRequest(*request, "in.wav", 1), bridge::masterWorkerRequest(expected, "in.wav", 1));
    full.stereoStemEQ = true;  // a stereo song with separated EQ: the song itself is the original
    EXPECT_FALSE(passageOriginalRequest(full, edges));
}

TEST(UsesFullMix, AnyListeningStateBreaksIt) {
    EXPECT_TRUE(usesFullMix({}));
    for (bool FullMixConditions::*field :
         {&FullMixConditions::anyStemMuted, &FullMixConditions::anyStemSoloed, &FullMixConditions::anyStemListened,
          &FullMixConditions::stereoStemEQSolo, &FullMixConditions::stereoStemEQDelta,
          &FullMixConditions::colorDeltaListen, &FullMixConditions::sootheDeltaListen,
          &FullMixConditions::clarityDeltaListen, &FullMixConditions::airDeltaListen,
          &FullMixConditions::dynEqDeltaListen, &FullMixConditions::bassControlDeltaListen,
          &FullMixConditions::resonanceListen, &FullMixConditions::saturatorSoloBand,
          &FullMixConditions::sootheSoloBand, &FullMixConditions::dynEqSoloBand}) {
        FullMixConditions conditions;
        conditions.*field = true;
        EXPECT_FALSE(usesFullMix(conditions));
    }
}

}  // namespace
}  // namespace velmar::playback
