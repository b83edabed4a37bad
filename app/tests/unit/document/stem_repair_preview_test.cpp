// The stem repair preview: the passage it renders and the loop it plays, the removed signal and
// its level, swapping the monitored signal into the live stem mix, stopping, and the playback
// claim while a preview exists.
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/app_model.h"
#include "document/stem_repair_preview.h"
#include "model/records/enum_words.h"
#include "playback/output/playback_coordinator.h"
#include "scheduling/manual_scheduler.h"
#include "support/offline_model.h"

namespace stem_repair_preview_test {

using namespace velmar;
using document::StemPreviewRange;
using document::StemRepairPreview;
using model::StemPreviewMonitor;
using Owner = playback::PlaybackCoordinator::Owner;

model::StemRepair draftWithRegion(std::optional<double> start, std::optional<double> end) {
    model::StemRepair draft;
    draft.deClick = 0.5;
    draft.regionStart = start;
    draft.regionEnd = end;
    return draft;
}

std::vector<float> samples(const playback::AudioDataPtr& audio, bool right) {
    if (!audio) return {};
    const float* from = right ? audio->r : audio->l;
    return std::vector<float>(from, from + audio->total);
}

TEST(StemRepairPreviewTest, TheMonitorWordsAreExactInOrder) {
    const auto cases = model::allCases<StemPreviewMonitor>();
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(model::word(cases[0]), "Repaired");
    EXPECT_EQ(model::word(cases[1]), "Original");
    EXPECT_EQ(model::word(cases[2]), "Removed");
    EXPECT_EQ(model::fromWord<StemPreviewMonitor>("Removed"), StemPreviewMonitor::removed);
    EXPECT_EQ(model::fromWord<StemPreviewMonitor>("removed"), std::nullopt);
}

TEST(StemRepairPreviewTest, ThePreviewRangeFollowsTheRegionTheSessionAndThePlayhead) {
    struct Case {
        const char* name;
        std::optional<double> start;
        std::optional<double> end;
        double duration;
        double playhead;  // seconds
        StemPreviewRange expected;
    };
    const std::vector<Case> table{
        {"15 s session, no region", std::nullopt, std::nullopt, 15, 3, {0, 0}},
        {"100 s, no region, playhead 0.5 s", std::nullopt, std::nullopt, 100, 0.5, {0, 20}},
        {"100 s, no region, playhead 90 s", std::nullopt, std::nullopt, 100, 90, {89, 100}},
        {"region 10-100, playhead 50 s", 10.0, 100.0, 100, 50, {50, 70}},
        {"region 10-100, playhead 5 s", 10.0, 100.0, 100, 5, {10, 30}},
        {"region 10-100, playhead 99.5 s", 10.0, 100.0, 100, 99.5, {99.5, 100}},
        {"a short region backwards", 42.0, 40.0, 100, 0, {40, 42}},
        {"region of exactly 20 s", 30.0, 50.0, 100, 40, {30, 50}},
        {"region 0.02 s: none", 10.0, 10.02, 100, 50, {49, 69}},
        {"one bound only: none", 10.0, std::nullopt, 100, 50, {49, 69}},
        {"region wholly before the start: none", -5.0, 0.0, 15, 0, {0, 0}},
    };
    for (const Case& c : table) {
        const auto range = StemRepairPreview::previewRange(draftWithRegion(c.start, c.end), c.duration,
                                                           c.playhead / c.duration);
        EXPECT_NEAR(range.start, c.expected.start, 1e-9) << c.name;
        EXPECT_NEAR(range.end, c.expected.end, 1e-9) << c.name;
    }
}

TEST(StemRepairPreviewTest, TheLoopIsAtLeastTwoAndAHalfSecondsWhenTheSessionAllows) {
    struct Case {
        const char* name;
        StemPreviewRange range;
        double duration;
        StemPreviewRange expected;
    };
    const std::vector<Case> table{
        {"whole 15 s session", {0, 0}, 15, {0, 15}},
        {"0.5 s at the end", {99.5, 100}, 100, {97.5, 100}},
        {"region 10-11 s", {10, 11}, 300, {10, 12.5}},
        {"region 99-100 s of 100", {99, 100}, 100, {97.5, 100}},
        {"20 s passage", {50, 70}, 100, {50, 70}},
        {"a 2 s session", {0, 0}, 2, {0, 2}},
    };
    for (const Case& c : table) {
        const auto loop = StemRepairPreview::loopRegion(c.range, c.duration);
        EXPECT_NEAR(loop.start, c.expected.start, 1e-9) << c.name;
        EXPECT_NEAR(loop.end, c.expected.end, 1e-9) << c.name;
    }
}

TEST(StemRepairPreviewTest, TheRemovedSignalIsTheDifferenceOverTheShorterSignal) {
    const auto a = playback::AudioData::make({1.0f, 0.5f, -0.25f, 0.75f}, {0.0f, 1.0f, 1.0f, 0.5f}, 48000);
    const auto b = playback::AudioData::make({0.5f, 0.5f, 0.25f}, {0.25f, -1.0f, 0.5f}, 44100);
    const auto removed = StemRepairPreview::difference(*a, *b);
    EXPECT_EQ(removed->total, 3);
    EXPECT_EQ(removed->sr, 48000);
    EXPECT_EQ(samples(removed, false), (std::vector<float>{0.5f, 0.0f, -0.5f}));
    EXPECT_EQ(samples(removed, true), (std::vector<float>{-0.25f, 2.0f, 0.5f}));
    const auto none = StemRepairPreview::difference(*a, *playback::AudioData::make({}, {}, 48000));
    EXPECT_EQ(none->total, 0);
}

TEST(StemRepairPreviewTest, TheLevelIsTheRmsOfBothChannelsOverTheRange) {
    // Ten frames a second: the first half silent, the second at full scale on the left only.
    std::vector<float> left(20, 0.0f);
    for (size_t i = 10; i < 20; ++i) left[i] = 1.0f;
    const auto audio = playback::AudioData::make(left, std::vector<float>(20, 0.0f), 10);
    // Whole stem: mean of (1 + 0) / 2 over half the frames = 0.25, rms 0.5.
    EXPECT_NEAR(StemRepairPreview::rmsDB(*audio, std::nullopt), 20 * std::log10(0.5), 1e-9);
    EXPECT_NEAR(StemRepairPreview::rmsDB(*audio, StemPreviewRange{0, 0}), 20 * std::log10(0.5), 1e-9);
    // The second second alone: mean 0.5, rms sqrt(0.5).
    EXPECT_NEAR(StemRepairPreview::rmsDB(*audio, StemPreviewRange{1, 2}), 20 * std::log10(std::sqrt(0.5)), 1e-9);
    // An end past the audio stops at its end; frames are whole (1.05 s starts at frame 10).
    EXPECT_NEAR(StemRepairPreview::rmsDB(*audio, StemPreviewRange{1.05, 9}), 20 * std::log10(std::sqrt(0.5)), 1e-9);
    // Digital silence is -140, an empty stretch -120.
    EXPECT_NEAR(StemRepairPreview::rmsDB(*audio, StemPreviewRange{0, 1}), -140.0, 1e-9);
    EXPECT_EQ(StemRepairPreview::rmsDB(*audio, StemPreviewRange{1.5, 1.5}), -120.0);
    EXPECT_EQ(StemRepairPreview::rmsDB(*audio, StemPreviewRange{5, 0}), -120.0);
    EXPECT_EQ(StemRepairPreview::rmsDB(*playback::AudioData::make({}, 10), std::nullopt), -120.0);
}

class StemRepairPreviewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureCoreApplication();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &clock, dir.path()));
        for (int i = 0; i < 2; ++i) {
            model::Stem stem;
            stem.id = model::Uuid::random();
            stem.name = i == 0 ? "Drums" : "Vocals";
            stems.push_back(stem);
        }
        model->setStems(stems);
        own = {playback::AudioData::make({0.1f, 0.2f}, {0.3f, 0.4f}, 48000),
               playback::AudioData::make({0.5f, 0.6f}, {0.7f, 0.8f}, 48000)};
        model->realtimePlayer().installStemBoxes(own, {0.0f, 0.0f}, 0.0, false);
    }

    void TearDown() override {
        model.reset();
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
    }

    // A preview of the second stem whose file lies in the test folder.
    StemRepairPreview vocalsPreview(StemPreviewMonitor monitoring) {
        StemRepairPreview preview;
        preview.stemID = stems[1].id;
        preview.url = dir.filePath("preview_vocals.wav").toStdString();
        std::ofstream(preview.url) << "render";
        preview.original = own[1];
        preview.repaired = playback::AudioData::make({0.25f, 0.5f}, {0.5f, 0.5f}, 48000);
        preview.removed = StemRepairPreview::difference(*preview.original, *preview.repaired);
        preview.monitoring = monitoring;
        return preview;
    }

    playback::AudioDataPtr heard(int slot) const {
        const auto mix = model->realtimePlayer().stemMix();
        return mix ? mix->boxes()[static_cast<size_t>(slot)] : nullptr;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    scheduling::ManualScheduler clock;
    std::unique_ptr<document::AppModel> model;
    std::vector<model::Stem> stems;
    std::vector<playback::AudioDataPtr> own;
};

TEST_F(StemRepairPreviewModelTest, TheMonitoredSignalTakesOnlyItsStemsSlot) {
    struct Case {
        StemPreviewMonitor monitoring;
        std::vector<float> left;
        std::vector<float> right;
    };
    // original (0.5, 0.6 | 0.7, 0.8), repaired (0.25, 0.5 | 0.5, 0.5): removed is their difference.
    const std::vector<Case> table{
        {StemPreviewMonitor::repaired, {0.25f, 0.5f}, {0.5f, 0.5f}},
        {StemPreviewMonitor::removed, {0.5f - 0.25f, 0.6f - 0.5f}, {0.7f - 0.5f, 0.8f - 0.5f}},
        {StemPreviewMonitor::original, {0.5f, 0.6f}, {0.7f, 0.8f}},
    };
    for (const Case& c : table) {
        model->setStemRepairPreview(vocalsPreview(c.monitoring));
        model->installPreviewAudio();
        EXPECT_EQ(samples(heard(1), false), c.left) << model::word(c.monitoring);
        EXPECT_EQ(samples(heard(1), true), c.right) << model::word(c.monitoring);
        EXPECT_EQ(heard(0), own[0]) << model::word(c.monitoring);
    }
}

TEST_F(StemRepairPreviewModelTest, APreviewOfAStemNotInTheSessionSwapsNothing) {
    StemRepairPreview preview = vocalsPreview(StemPreviewMonitor::repaired);
    preview.stemID = model::Uuid::random();
    model->setStemRepairPreview(preview);
    model->installPreviewAudio();
    EXPECT_EQ(heard(0), own[0]);
    EXPECT_EQ(heard(1), own[1]);
}

TEST_F(StemRepairPreviewModelTest, StoppingPutsTheStemsOwnAudioBackAndDiscardsTheRender) {
    const StemRepairPreview preview = vocalsPreview(StemPreviewMonitor::removed);
    model->setStemRepairPreview(preview);
    model->installPreviewAudio();
    model->setStemPreviewStemID(stems[1].id);
    model->setStemRepairBusy({stems[0].id, stems[1].id});
    model->realtimePlayer().dsp().dsp_loopStart = 10.0;
    model->realtimePlayer().dsp().dsp_loopEnd = 12.5;
    playback::PlaybackCoordinator::shared().setOwner(Owner::stemRepair);

    model->stopStemRepairPreview(true);

    EXPECT_EQ(model->stemRepairPreview(), std::nullopt);
    EXPECT_EQ(model->stemPreviewStemID(), std::nullopt);
    EXPECT_EQ(model->stemRepairBusy(), document::StemSet{stems[0].id});
    EXPECT_EQ(playback::PlaybackCoordinator::shared().owner(), std::nullopt);
    EXPECT_EQ(model->realtimePlayer().dsp().dsp_loopStart, 0.0);
    EXPECT_EQ(model->realtimePlayer().dsp().dsp_loopEnd, 0.0);
    EXPECT_EQ(samples(heard(1), false), (std::vector<float>{0.5f, 0.6f}));
    EXPECT_EQ(samples(heard(1), true), (std::vector<float>{0.7f, 0.8f}));
    EXPECT_FALSE(std::filesystem::exists(preview.url));
}

TEST_F(StemRepairPreviewModelTest, StoppingForAnAdoptingPassKeepsTheRenderAndAnotherOwnersClaim) {
    const StemRepairPreview preview = vocalsPreview(StemPreviewMonitor::repaired);
    model->setStemRepairPreview(preview);
    playback::PlaybackCoordinator::shared().setOwner(Owner::codec);
    model->stopStemRepairPreview(false);
    EXPECT_EQ(model->stemRepairPreview(), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(preview.url));
    EXPECT_EQ(playback::PlaybackCoordinator::shared().owner(), Owner::codec);
}

TEST_F(StemRepairPreviewModelTest, PlayingClaimsStemRepairOnlyWhileAPreviewExists) {
    auto& coordinator = playback::PlaybackCoordinator::shared();
    model->setStemRepairPreview(vocalsPreview(StemPreviewMonitor::repaired));
    model->realtimePlayer().play();
    EXPECT_EQ(coordinator.owner(), Owner::stemRepair);
    // Another audition ends the preview through the stop handler.
    coordinator.claim(Owner::codec);
    EXPECT_EQ(model->stemRepairPreview(), std::nullopt);
    EXPECT_FALSE(model->realtimePlayer().isPlaying());
    model->realtimePlayer().play();
    EXPECT_EQ(coordinator.owner(), Owner::transport);
    model->realtimePlayer().pause();
}

}  // namespace stem_repair_preview_test
