// The stem repair preview: the passage it renders and the loop it plays, the removed signal and
// its level, swapping the monitored signal into the live stem mix, stopping, and the playback
// claim while a preview exists.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/app_model.h"
#include "document/core/stem_repair_preview.h"
#include "model/records/enum_words.h"
#include "playback/output/playback_coordinator.h"
#include "scheduling/manual_scheduler.h"
#include "support/offline_model.h"
#include "unit/bridge/test_support.h"
#include "support/event_wait.h"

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
        {"region 0.01 s: none", 10.0, 10.01, 100, 50, {49, 69}},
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

// The render a preview job runs, played by the test: it writes the output file and hands back
// the audio it was given, or fails with `failure`.
struct FakeRender {
    struct Call {
        std::string source;
        std::string output;
        model::StemRepair draft;
        double rate = 0.0;
    };
    std::mutex lock;
    std::vector<Call> calls;
    document::StemPreviewAudio audio;
    std::optional<std::string> failure;
    // Pass and replay renders (rate 0 in their calls): the render numbered `holdAt` (from 1)
    // waits until `released`, so the test can act while it runs.
    size_t holdAt = 0;
    bool released = false;
    std::condition_variable gate;
};

class PreviewModel final : public document::AppModel {
public:
    PreviewModel(document::AppModelServices services, std::shared_ptr<FakeRender> fake)
        : AppModel(std::move(services)), fake_(std::move(fake)) {}

protected:
    document::StemPreviewRender stemPreviewRender() const override {
        return [fake = fake_](const bridge::EngineRunner&, const std::string& source, const std::string& output,
                              const model::StemRepair& draft, const std::shared_ptr<bridge::RenderProcessHandle>&,
                              double rate) {
            std::lock_guard<std::mutex> held(fake->lock);
            fake->calls.push_back({source, output, draft, rate});
            std::ofstream(output) << "render";
            if (fake->failure) throw std::runtime_error(*fake->failure);
            return fake->audio;
        };
    }

    StemPassRender stemPassRender() const override {
        return [fake = fake_](const bridge::EngineRunner&, const std::string& source, const std::string& output,
                              const model::StemRepair& draft, const std::shared_ptr<bridge::RenderProcessHandle>&) {
            std::unique_lock<std::mutex> held(fake->lock);
            fake->calls.push_back({source, output, draft, 0.0});
            std::ofstream(output) << "pass " << fake->calls.size();
            if (fake->calls.size() == fake->holdAt) fake->gate.wait(held, [&fake] { return fake->released; });
            if (fake->failure) throw std::runtime_error(*fake->failure);
        };
    }

private:
    std::shared_ptr<FakeRender> fake_;
};

class StemPreviewJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureCoreApplication();
        // The working folder is in the user's caches folder: the test one here.
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        document::AppModelServices services = test::offlineModelServices(prefs.get(), &clock, dir.path());
        services.playerOptions.clock = playerClock;
        const std::string temp = dir.path().toStdString();
        services.makeEngine = [temp]() -> std::shared_ptr<const bridge::EngineRunner> {
            return std::make_shared<const bridge::EngineRunner>(bridge::test::fakeEnginePath(),
                                                                bridge::PrivateTempFolder::under(temp));
        };
        model = std::make_unique<PreviewModel>(std::move(services), fake);
        for (int i = 0; i < 2; ++i) {
            model::Stem stem;
            stem.id = model::Uuid::random();
            stem.url = QUrl::fromLocalFile(dir.filePath(i == 0 ? "drums.wav" : "vocals.wav"));
            stems.push_back(stem);
        }
        model->setStems(stems);
        model->setStemDurations({{stems[0].id, 15.0}, {stems[1].id, 15.0}});
        model->realtimePlayer().installStemBoxes(
            {playback::AudioData::make({0.1f, 0.1f}, 48000), playback::AudioData::make({0.5f, 0.5f}, 48000)},
            {0.0f, 0.0f}, 0.0, false);
        fake->audio.original = playback::AudioData::make({0.5f, 0.5f}, {0.5f, 0.5f}, 48000);
        fake->audio.repaired = playback::AudioData::make({0.25f, 0.25f}, {0.25f, 0.25f}, 48000);
    }

    void TearDown() override {
        if (model) model->stopStemRepairPreview(true);
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
        QStandardPaths::setTestModeEnabled(false);
    }

    // Lets the render finish and its result land on the main thread.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }

    void setDraft(int index, const model::StemRepair& draft) {
        auto drafts = model->stemRepairDraft();
        drafts[stems[static_cast<size_t>(index)].id] = draft;
        model->setStemRepairDraft(drafts);
    }

    size_t renders() {
        std::lock_guard<std::mutex> held(fake->lock);
        return fake->calls.size();
    }

    std::shared_ptr<FakeRender> fake = std::make_shared<FakeRender>();
    // The transport's fades run on a clock of their own.
    std::shared_ptr<scheduling::ManualScheduler> playerClock = std::make_shared<scheduling::ManualScheduler>();
    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    scheduling::ManualScheduler clock;
    std::unique_ptr<PreviewModel> model;
    std::vector<model::Stem> stems;
};

model::StemRepair deClickDraft() {
    model::StemRepair draft = document::AppModel::freshStemRepair();
    draft.deClick = 0.6;
    return draft;
}

TEST_F(StemPreviewJobTest, APreviewRendersOffTheMainThreadAndInstallsItsSignals) {
    setDraft(1, deClickDraft());
    model->previewStemRepair(1);
    const model::Uuid id = stems[1].id;
    EXPECT_EQ(model->stemRepairBusy(), document::StemSet{id});
    EXPECT_EQ(model->stemPreviewStemID(), id);
    EXPECT_EQ(playback::PlaybackCoordinator::shared().owner(), Owner::stemRepair);
    EXPECT_EQ(model->stemRepairPreview(), std::nullopt);

    settle();
    ASSERT_EQ(renders(), 1u);
    const FakeRender::Call call = fake->calls[0];
    EXPECT_EQ(call.source, dir.filePath("vocals.wav").toStdString());
    EXPECT_EQ(call.rate, 48000.0);
    EXPECT_EQ(call.draft, *deClickDraft().validated(15.0));
    const std::string name = std::filesystem::path(call.output).filename().string();
    EXPECT_EQ(name.rfind("preview_" + id.text() + "_", 0), 0u) << name;
    EXPECT_EQ(std::filesystem::path(call.output).parent_path().filename(), "StemRepairs");

    const auto preview = model->stemRepairPreview();
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->stemID, id);
    EXPECT_EQ(preview->url, call.output);
    EXPECT_TRUE(std::filesystem::exists(call.output));
    EXPECT_EQ(preview->monitoring, StemPreviewMonitor::repaired);
    EXPECT_EQ(preview->renderedRange, (StemPreviewRange{0, 0}));
    EXPECT_EQ(preview->processedRange, (StemPreviewRange{0, 0}));
    // Removed is 0.25 everywhere, the stem 0.5: levels of -12.04 dB and 6.02 dB below the stem.
    EXPECT_EQ(samples(preview->removed, false), (std::vector<float>{0.25f, 0.25f}));
    EXPECT_NEAR(preview->removedDB, 20 * std::log10(0.25), 1e-6);
    EXPECT_NEAR(preview->removedBelowStemDB, 20 * std::log10(2.0), 1e-6);
    EXPECT_EQ(samples(model->realtimePlayer().stemMix()->boxes()[1], false), (std::vector<float>{0.25f, 0.25f}));
    EXPECT_TRUE(model->stemRepairBusy().empty());
    EXPECT_TRUE(model->stemRepairWorkingURLs().empty());
}

TEST_F(StemPreviewJobTest, ARegionIsWhatTheEngineProcessesAndARefreshKeepsTheMonitor) {
    model::StemRepair draft = deClickDraft();
    draft.regionStart = 6.0;
    draft.regionEnd = 2.0;
    setDraft(1, draft);
    model->previewStemRepair(1);
    settle();
    auto first = model->stemRepairPreview();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->processedRange, (StemPreviewRange{2, 6}));
    EXPECT_EQ(first->renderedRange, (StemPreviewRange{2, 6}));
    first->monitoring = StemPreviewMonitor::removed;
    model->setStemRepairPreview(first);

    model->previewStemRepair(1);
    settle();
    const auto second = model->stemRepairPreview();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second->url, first->url);
    EXPECT_EQ(second->monitoring, StemPreviewMonitor::removed);
    EXPECT_FALSE(std::filesystem::exists(first->url));
    EXPECT_EQ(samples(model->realtimePlayer().stemMix()->boxes()[1], false), (std::vector<float>{0.25f, 0.25f}));
}

TEST_F(StemPreviewJobTest, AFailedRenderShowsItsTextKeepsTheInstalledPreviewAndLeavesNoFile) {
    setDraft(1, deClickDraft());
    model->previewStemRepair(1);
    settle();
    const auto installed = model->stemRepairPreview();
    ASSERT_TRUE(installed.has_value());
    fake->failure = "Engine error: the repair ran out of memory";
    model->previewStemRepair(1);
    settle();
    EXPECT_EQ(model->stemRepairError().at(stems[1].id), "Engine error: the repair ran out of memory");
    EXPECT_EQ(model->stemRepairPreview(), installed);
    EXPECT_FALSE(std::filesystem::exists(fake->calls[1].output));
    EXPECT_TRUE(model->stemRepairBusy().empty());
    EXPECT_TRUE(model->stemRepairWorkingURLs().empty());

    // An empty text reads as the general one.
    fake->failure = "";
    model->previewStemRepair(1);
    settle();
    EXPECT_EQ(model->stemRepairError().at(stems[1].id), "The repair could not be completed.");
}

TEST_F(StemPreviewJobTest, AStoppedJobEndsSilently) {
    setDraft(1, deClickDraft());
    fake->failure = "Engine error: terminated";
    model->previewStemRepair(1);
    model->stopStemRepairPreview(true);
    EXPECT_TRUE(model->stemRepairBusy().empty());
    settle();
    EXPECT_TRUE(model->stemRepairError().empty());
    EXPECT_EQ(model->stemRepairPreview(), std::nullopt);

    fake->failure.reset();
    model->previewStemRepair(1);
    model->stopStemRepairPreview(true);
    settle();
    EXPECT_EQ(model->stemRepairPreview(), std::nullopt);
    ASSERT_EQ(renders(), 2u);
    EXPECT_FALSE(std::filesystem::exists(fake->calls[1].output));
}

TEST_F(StemPreviewJobTest, DraftsThatCannotRunStartNothing) {
    struct Case {
        const char* name;
        int index;
        std::function<model::StemRepair()> draft;
        bool message;
    };
    const std::vector<Case> table{
        {"no tool engaged", 1, [] { return document::AppModel::freshStemRepair(); }, false},
        {"spectral repair without a passage", 1,
         [] {
             model::StemRepair d = document::AppModel::freshStemRepair();
             d.options->tuning.spectralAmount = 0.5;
             return d;
         },
         true},
        {"a passage of 0.015 s", 1,
         [] {
             model::StemRepair d = deClickDraft();
             d.regionStart = 3.0;
             d.regionEnd = 3.015;
             return d;
         },
         true},
        {"a passage past the stem's end", 1,
         [] {
             model::StemRepair d = deClickDraft();
             d.regionStart = 10.0;
             d.regionEnd = 16.0;
             return d;
         },
         true},
        {"one bound only", 1,
         [] {
             model::StemRepair d = deClickDraft();
             d.regionStart = 3.0;
             return d;
         },
         true},
        {"no such stem", 2, [] { return deClickDraft(); }, false},
    };
    for (const Case& c : table) {
        model->setStemRepairError({});
        setDraft(1, c.draft());
        model->previewStemRepair(c.index);
        settle();
        EXPECT_EQ(renders(), 0u) << c.name;
        EXPECT_TRUE(model->stemRepairBusy().empty()) << c.name;
        if (c.message) {
            EXPECT_EQ(model->stemRepairError()[stems[1].id],
                      "Choose a valid passage. Spectral Repair needs a selection.")
                << c.name;
        } else {
            EXPECT_TRUE(model->stemRepairError().empty()) << c.name;
        }
    }
    // A busy stem is left alone, without a message.
    setDraft(1, deClickDraft());
    model->setStemRepairBusy({stems[1].id});
    model->previewStemRepair(1);
    settle();
    EXPECT_EQ(renders(), 0u);
    EXPECT_TRUE(model->stemRepairError().empty());
}

TEST_F(StemPreviewJobTest, EditsRenderAgainAfterAQuarterSecondOfQuietOrStopWhenNothingIsLeft) {
    setDraft(1, deClickDraft());
    model->previewStemRepair(1);
    settle();
    ASSERT_TRUE(model->stemRepairPreview().has_value());
    model->setStemRepairError({{stems[1].id, "old"}});

    model->setStemHumBase(50.0, stems[1]);
    clock.advanceMs(200);
    model->setStemHumBase(60.0, stems[1]);
    EXPECT_TRUE(model->stemRepairError().empty());
    clock.advanceMs(279);
    settle();
    EXPECT_EQ(renders(), 1u);
    clock.advanceMs(1);
    settle();
    ASSERT_EQ(renders(), 2u);
    EXPECT_EQ(fake->calls[1].draft.humBaseHz, 60.0);

    // An edit of another stem, which has no preview, renders nothing.
    model->setStemHumBase(50.0, stems[0]);
    clock.advanceMs(500);
    settle();
    EXPECT_EQ(renders(), 2u);

    // Nothing engaged any more: the preview ends and its file goes.
    const std::string file = model->stemRepairPreview()->url;
    setDraft(1, document::AppModel::freshStemRepair());
    model->clearStemRegion(stems[1]);
    clock.advanceMs(280);
    settle();
    EXPECT_EQ(renders(), 2u);
    EXPECT_EQ(model->stemRepairPreview(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(StemPreviewJobTest, TheLoopFollowsThePassageAndAClickMovesAWholeStemPreview) {
    // A 30 s song in the live engine.
    const std::string song = dir.filePath("song.wav").toStdString();
    bridge::test::writeAudio(song, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 240000, [](long, int) { return 0.0f; });
    bool loaded = false;
    model->realtimePlayer().loadAudioIntoEngine(song, std::nullopt, false, [&loaded](bool ok) { loaded = ok; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!loaded && std::chrono::steady_clock::now() < deadline) {
        velmar::test::processEventsOrWait();
        playerClock->runDue();
    }
    ASSERT_TRUE(loaded);
    ASSERT_NEAR(model->realtimePlayer().duration(), 30.0, 1e-6);
    model->setStemDurations({{stems[1].id, 30.0}});
    const auto& dsp = model->realtimePlayer().dsp();

    // A whole-stem preview of a session over 20 s loops the 20 s from one second before the playhead.
    setDraft(1, deClickDraft());
    model->previewStemRepair(1);
    settle();
    ASSERT_TRUE(model->stemRepairPreview().has_value());
    EXPECT_EQ(model->stemRepairPreview()->renderedRange, (StemPreviewRange{0, 20}));
    EXPECT_EQ(dsp.dsp_loopStart, 0.0);
    EXPECT_EQ(dsp.dsp_loopEnd, 20.0);

    // A click at 15 s: the loop becomes 14..30 at once and the preview renders again 0.28 s later.
    model->seekFromStemWaveform(15.0);
    EXPECT_EQ(dsp.dsp_loopStart, 14.0);
    EXPECT_EQ(dsp.dsp_loopEnd, 30.0);
    playerClock->advanceMs(200);
    EXPECT_NEAR(model->realtimePlayer().progress(), 0.5, 1e-3);
    clock.advanceMs(280);
    settle();
    ASSERT_EQ(renders(), 2u);
    EXPECT_EQ(model->stemRepairPreview()->renderedRange, (StemPreviewRange{14, 30}));

    // A region preview of 1 s loops 2.5 s; a click there only seeks.
    model::StemRepair region = deClickDraft();
    region.regionStart = 4.0;
    region.regionEnd = 5.0;
    setDraft(1, region);
    model->previewStemRepair(1);
    settle();
    EXPECT_EQ(model->stemRepairPreview()->renderedRange, (StemPreviewRange{4, 5}));
    EXPECT_EQ(dsp.dsp_loopStart, 4.0);
    EXPECT_EQ(dsp.dsp_loopEnd, 6.5);
    model->seekFromStemWaveform(25.0);
    clock.advanceMs(500);
    settle();
    EXPECT_EQ(renders(), 3u);
    EXPECT_EQ(dsp.dsp_loopStart, 4.0);
    EXPECT_EQ(dsp.dsp_loopEnd, 6.5);

    // Stopping ends the loop.
    model->stopStemRepairPreview(true);
    EXPECT_EQ(dsp.dsp_loopStart, 0.0);
    EXPECT_EQ(dsp.dsp_loopEnd, 0.0);
}

TEST_F(StemPreviewJobTest, TheRegionBindingEditsTheDraftAndResettingStopsThePreview) {
    const document::StemRegionBinding start = model->stemRegionBinding(stems[1], true);
    const document::StemRegionBinding end = model->stemRegionBinding(stems[1], false);
    EXPECT_EQ(start.get(), std::nullopt);
    model->setStemRepairError({{stems[1].id, "old"}});
    start.set(8.0);
    end.set(-3.0);  // stored as typed: no clamping or ordering
    EXPECT_EQ(start.get(), 8.0);
    EXPECT_EQ(model->stemRepairDraft().at(stems[1].id).regionEnd, -3.0);
    EXPECT_TRUE(model->stemRepairError().empty());

    setDraft(1, deClickDraft());
    model->previewStemRepair(1);
    settle();
    const std::string file = model->stemRepairPreview()->url;
    model->setStemRepairError({{stems[1].id, "old"}});
    model->resetStemRepairControls(stems[1]);
    EXPECT_EQ(model->stemRepairPreview(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(model->stemRepairDraft().at(stems[1].id), document::AppModel::freshStemRepair());
    EXPECT_TRUE(model->stemRepairError().empty());

    model.reset();
    EXPECT_EQ(start.get(), std::nullopt);
    start.set(1.0);  // a released model: nothing happens
}

TEST_F(StemRepairPreviewModelTest, WithoutAnEngineAnEngagedDraftGetsThePassageMessage) {
    auto drafts = model->stemRepairDraft();
    drafts[stems[0].id] = deClickDraft();
    model->setStemRepairDraft(drafts);
    model->setStemDurations({{stems[0].id, 15.0}});
    model->previewStemRepair(0);
    EXPECT_EQ(model->stemRepairError().at(stems[0].id), "Choose a valid passage. Spectral Repair needs a selection.");
    EXPECT_TRUE(model->stemRepairBusy().empty());
    EXPECT_EQ(playback::PlaybackCoordinator::shared().owner(), std::nullopt);
}

TEST(StemRepairRenderTest, TheRecipeFollowsTheOptionsAndThePassage) {
    model::StemRepair withOptions = document::AppModel::freshStemRepair();
    withOptions.deHum = 0.4;
    withOptions.humBaseHz = 50.0;
    withOptions.regionStart = 12.0;
    withOptions.regionEnd = 4.0;
    withOptions.options->essHz = 6100.0;
    const model::RepairRenderParams p = document::AppModel::repairParams(withOptions);
    EXPECT_EQ(p.stemFidelity, true);
    EXPECT_EQ(p.stemEssHz, 6100.0);
    EXPECT_EQ(p.stemReverbLinked, true);
    EXPECT_EQ(p.repairStart, 4.0);
    EXPECT_EQ(p.repairEnd, 12.0);
    EXPECT_EQ(p.deHum, 0.4);
    EXPECT_EQ(p.deHumBaseHz, 50.0);
    EXPECT_EQ(p.deClipThresholdDB, -0.13);
    EXPECT_EQ(p.deHumHarmonics, 8);
    EXPECT_EQ(p.deWarbleMaxCents, 35.0);
    EXPECT_EQ(p.deWarblePreserve, 0.72);
    EXPECT_EQ(p.transientMaxLiftDB, 3.0);
    EXPECT_EQ(p.transientFocusHz, 120.0);
    EXPECT_EQ(p.prerollSec, 0.75);
    EXPECT_EQ(p.maxClipSec, 20.0);
    EXPECT_FALSE(p.mainRepair);
    EXPECT_FALSE(p.clipOnly);

    model::StemRepair plain;
    plain.deClick = 0.3;
    plain.regionStart = 1.0;
    plain.regionEnd = 1.01;
    const model::RepairRenderParams q = document::AppModel::repairParams(plain);
    EXPECT_FALSE(q.tuning.has_value());
    EXPECT_FALSE(q.stemFidelity.has_value());
    EXPECT_FALSE(q.repairStart.has_value());
    EXPECT_EQ(q.deClick, 0.3);
    EXPECT_EQ(q.deClickFreqBias, 0.5);
    EXPECT_EQ(q.deCrackleFreqBias, 0.5);
}

TEST(StemRepairRenderTest, TheRenderAsksTheEngineForThePassageOfTheDraft) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string log = dir.filePath("runs.log").toStdString();
    bridge::test::ScopedEnv runLog{"VELMAR_FAKE_RUN_LOG", log};
    const bridge::EngineRunner engine(bridge::test::fakeEnginePath(),
                                      bridge::PrivateTempFolder::under(dir.path().toStdString()));
    const std::string input = dir.filePath("stem.wav").toStdString();
    std::ofstream(input) << "RIFF";
    model::StemRepair draft = document::AppModel::freshStemRepair();
    draft.deClick = 0.5;
    draft.regionStart = 12.5;
    draft.regionEnd = 4.0;
    document::AppModel::renderStemRepair(engine, input, dir.filePath("out.wav").toStdString(), draft,
                                         std::make_shared<bridge::RenderProcessHandle>());
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    const std::string sep = "\x1f";
    EXPECT_EQ(line.rfind("repair" + sep, 0), 0u) << line;
    EXPECT_NE(line.find(sep + "--start" + sep + "4.0000" + sep + "--end" + sep + "12.5000" + sep), std::string::npos)
        << line;
    EXPECT_NE(line.find(sep + "--repair-start" + sep + "4.00000000" + sep + "--repair-end" + sep + "12.50000000"), std::string::npos) << line;
}

TEST(StemWaveTest, PeaksAndDurationComeFromTheFileTheStemStillPlays) {
    test::ensureCoreApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings prefs(dir.filePath("prefs.ini"), QSettings::IniFormat);
    scheduling::ManualScheduler clock;
    document::AppModelServices services = test::offlineModelServices(&prefs, &clock, dir.path());
    auto reads = std::make_shared<std::vector<int>>();
    auto readsLock = std::make_shared<std::mutex>();
    // Each file's peaks hold its name's length, so the test can tell whose peaks landed.
    services.readWaveformPeaks = [reads, readsLock](const std::string& file, int bins) {
        std::lock_guard<std::mutex> held(*readsLock);
        reads->push_back(bins);
        playback::WaveformPeaks peaks;
        peaks.left = {static_cast<float>(std::filesystem::path(file).filename().string().size())};
        peaks.right = peaks.left;
        return peaks;
    };
    document::AppModel model(std::move(services));
    const std::string first = dir.filePath("a.wav").toStdString();
    const std::string second = dir.filePath("longer.wav").toStdString();
    bridge::test::writeAudio(first, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 24000, [](long, int) { return 0.0f; });
    bridge::test::writeAudio(second, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 88200, [](long, int) { return 0.0f; });
    model::Stem stem;
    stem.id = model::Uuid::random();
    stem.url = QUrl::fromLocalFile(QString::fromStdString(first));
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    };

    model.ensureStemWave(stem);
    settle();
    EXPECT_EQ(model.stemDurations().at(stem.id), 0.5);
    EXPECT_EQ(model.stemWaves().at(stem.id).left, std::vector<float>{5.0f});
    model.ensureStemWave(stem);  // the same file: nothing read again
    settle();
    EXPECT_EQ(*reads, std::vector<int>{900});

    // The file changes twice before the first read lands: only the last file's result stays.
    stem.url = QUrl::fromLocalFile(dir.filePath("missing.wav"));
    model.ensureStemWave(stem);
    stem.url = QUrl::fromLocalFile(QString::fromStdString(second));
    model.ensureStemWave(stem);
    settle();
    EXPECT_EQ(model.stemDurations().at(stem.id), 2.0);
    EXPECT_EQ(model.stemWaves().at(stem.id).left, std::vector<float>{10.0f});

    // A file that does not open lasts 0 s.
    stem.url = QUrl::fromLocalFile(dir.filePath("missing.wav"));
    model.ensureStemWave(stem);
    settle();
    EXPECT_EQ(model.stemDurations().at(stem.id), 0.0);
}


// Passes, undo, revert, cancel and the history replay, on stems whose dropped files exist.
class StemPassTest : public StemPreviewJobTest {
protected:
    void SetUp() override {
        StemPreviewJobTest::SetUp();
        stems[0].name = "Drums";
        stems[1].name = "Vocals";
        for (model::Stem& stem : stems) {
            stem.sourceURL = stem.url;
            std::ofstream(stem.url.toLocalFile().toStdString()) << "dropped " << stem.id.text();
        }
        model->setStems(stems);
    }

    void TearDown() override {
        // A held render must not keep the pool waiting.
        {
            std::lock_guard<std::mutex> held(fake->lock);
            fake->released = true;
        }
        fake->gate.notify_all();
        StemPreviewJobTest::TearDown();
    }

    // Lets every job, its reload and its purge finish.
    void finish() {
        for (int i = 0; i < 6; ++i) {
            settle();
            clock.advanceMs(60);
        }
    }

    model::Stem vocals() const { return model->stems()[1]; }
    std::string vocalsFile() const { return vocals().url.toLocalFile().toStdString(); }
    std::string dropped() const { return stems[1].url.toLocalFile().toStdString(); }

    void pass(double amount) {
        model::StemRepair draft = deClickDraft();
        draft.deClick = amount;
        setDraft(1, draft);
        model->applyStemRepair(1);
        finish();
    }

    static model::StemRepairRecord record(double deClick, std::optional<bool> enabled) {
        model::StemRepairRecord r;
        r.id = model::Uuid::random();
        r.repair = deClickDraft();
        r.repair.deClick = deClick;
        r.enabled = enabled;
        return r;
    }

    QByteArray fingerprint(const std::string& path) const {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
};

TEST(StemRepairJobRuleTest, AJobOwnsItsStemByHandleIdentityAndTheFileItStartedFrom) {
    test::ensureCoreApplication();
    QTemporaryDir dir;
    QSettings prefs(dir.filePath("prefs.ini"), QSettings::IniFormat);
    scheduling::ManualScheduler clock;
    document::AppModel model(test::offlineModelServices(&prefs, &clock, dir.path()));
    model::Stem stem;
    stem.id = model::Uuid::random();
    stem.url = QUrl::fromLocalFile("/stems/pass.wav");
    stem.sourceURL = QUrl::fromLocalFile("/stems/dropped.wav");
    model::Stem other = stem;
    other.id = model::Uuid::random();
    model.setStems({other, stem});
    const auto mine = std::make_shared<bridge::RenderProcessHandle>();
    EXPECT_TRUE(document::AppModel::stemJobHandleOwns(mine, mine));
    EXPECT_FALSE(document::AppModel::stemJobHandleOwns(std::make_shared<bridge::RenderProcessHandle>(), mine));
    EXPECT_FALSE(document::AppModel::stemJobHandleOwns(nullptr, nullptr));
    struct Case {
        const char* name;
        model::Uuid id;
        QUrl url;
        std::optional<QUrl> source;
        std::optional<size_t> expected;
    };
    const std::vector<Case> table{
        {"same id and file", stem.id, stem.url, std::nullopt, 1},
        {"a replay from the same dropped file", stem.id, stem.url, stem.sourceURL, 1},
        {"the stem plays another file", stem.id, QUrl::fromLocalFile("/stems/older.wav"), std::nullopt, std::nullopt},
        {"a replay from another dropped file", stem.id, stem.url, QUrl::fromLocalFile("/x.wav"), std::nullopt},
        {"a stem no longer there", model::Uuid::random(), stem.url, std::nullopt, std::nullopt},
    };
    for (const Case& c : table) {
        EXPECT_EQ(model.stemJobStem({c.id, mine, c.url, c.source}), c.expected) << c.name;
    }
    // Registered as the stem's job: current until another job or a cancel takes the stem over.
    model.work().stemRepairProcesses()[stem.id] = mine;
    EXPECT_TRUE(model.stemJobCurrent({stem.id, mine, stem.url, std::nullopt}));
    model.cancelStemRepair(stem);
    EXPECT_FALSE(model.stemJobCurrent({stem.id, mine, stem.url, std::nullopt}));
    EXPECT_TRUE(mine->cancelled());
}

TEST_F(StemPassTest, PassesStackUndoSwitchesBackAndTheThirteenthUndoReplays) {
    const model::Uuid id = stems[1].id;
    const QByteArray original = fingerprint(dropped());
    const auto droppedTime = std::filesystem::last_write_time(dropped());
    std::vector<std::string> files{dropped()};
    for (int i = 1; i <= 13; ++i) {
        pass(0.1 + 0.05 * i);
        ASSERT_EQ(renders(), static_cast<size_t>(i));
        const auto& call = fake->calls.back();
        EXPECT_EQ(call.source, files.back()) << i;
        EXPECT_EQ(call.output, vocalsFile()) << i;
        files.push_back(call.output);
    }
    // <STEM-UUID>_<UUID>.wav in the working folder.
    const std::filesystem::path out(files.back());
    EXPECT_EQ(out.parent_path().filename(), "StemRepairs");
    const std::string name = out.filename().string();
    ASSERT_EQ(name.size(), 36u + 1u + 36u + 4u) << name;
    EXPECT_EQ(name.substr(0, 37), id.text() + "_");
    EXPECT_EQ(name.substr(73), ".wav");
    EXPECT_EQ(QString::fromStdString(name.substr(37, 36)).toUpper().toStdString(), name.substr(37, 36));
    EXPECT_EQ(vocals().repairHistory.size(), 13u);
    ASSERT_TRUE(vocals().bakedRepair.has_value());
    EXPECT_DOUBLE_EQ(vocals().bakedRepair->deClick, 0.1 + 0.05 * 13);
    EXPECT_EQ(model->stemRepairDraft().at(id), document::AppModel::freshStemRepair());
    EXPECT_TRUE(model->stemRepairBusy().empty());
    EXPECT_TRUE(model->stemRepairWorkingURLs().empty());
    // The 12 files before passes 2 to 13.
    const std::vector<std::string> remembered(files.begin() + 1, files.begin() + 13);
    EXPECT_EQ(model->stemRepairUndoURLs().at(id), remembered);

    for (int i = 12; i >= 1; --i) {
        model->undoLastStemRepair(1);
        finish();
        EXPECT_EQ(vocalsFile(), files[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(vocals().repairHistory.size(), static_cast<size_t>(i)) << i;
        EXPECT_DOUBLE_EQ(vocals().bakedRepair->deClick, 0.1 + 0.05 * i) << i;
    }
    EXPECT_EQ(renders(), 13u);
    // Nothing remembered before the first pass: the (empty) rest is replayed from the dropped file.
    model->undoLastStemRepair(1);
    finish();
    EXPECT_EQ(renders(), 13u);
    EXPECT_EQ(vocalsFile(), dropped());
    EXPECT_TRUE(vocals().repairHistory.empty());
    EXPECT_FALSE(vocals().bakedRepair.has_value());
    EXPECT_EQ(model->status(), "Updated Vocals's repair history and rebuilt later repairs.");
    EXPECT_EQ(fingerprint(dropped()), original);
    EXPECT_EQ(std::filesystem::last_write_time(dropped()), droppedTime);
}

TEST_F(StemPassTest, DraftsAndStemsThatTakeNoPassStartNothing) {
    const model::Uuid id = stems[1].id;
    struct Case {
        const char* name;
        size_t history;
        std::function<void(model::StemRepair&)> edit;
        std::optional<std::string> message;
        bool renders;
    };
    const std::string passage = "Choose a valid passage for this repair. Spectral Repair needs a selection.";
    const std::vector<Case> table{
        {"79 passes accept one more", 79, [](model::StemRepair&) {}, std::nullopt, true},
        {"80 passes", 80, [](model::StemRepair&) {},
         "This stem has 80 repair passes. Remove an unneeded pass before adding another.", false},
        {"a one-ended passage", 0, [](model::StemRepair& d) { d.regionStart = 2.0; }, passage, false},
        {"spectral repair without a passage", 0,
         [](model::StemRepair& d) {
             d.deClick = 0.0;
             d.options->tuning.spectralAmount = 0.5;
         },
         passage, false},
        {"amounts of 0.005", 0,
         [](model::StemRepair& d) {
             d.deClick = 0.005;
             d.deNoise = 0.005;
         },
         std::nullopt, false},
    };
    for (const Case& c : table) {
        const size_t before = renders();
        model->setStemRepairError({});
        model->modifyStems([&](std::vector<model::Stem>& all) {
            all[1].repairHistory.assign(c.history, record(0.3, std::nullopt));
        });
        model::StemRepair draft = deClickDraft();
        c.edit(draft);
        setDraft(1, draft);
        model->applyStemRepair(1);
        EXPECT_EQ(model->stemRepairBusy().count(id), c.renders ? 1u : 0u) << c.name;
        finish();
        EXPECT_EQ(renders() - before, c.renders ? 1u : 0u) << c.name;
        if (c.message) {
            EXPECT_EQ(model->stemRepairError()[id], *c.message) << c.name;
        } else {
            EXPECT_EQ(model->stemRepairError().count(id), 0u) << c.name;
        }
    }
    model->applyStemRepair(2);  // no such stem
    finish();
}

TEST_F(StemPassTest, CancelAndFailuresLeaveTheStemAsItWas) {
    const model::Uuid id = stems[1].id;
    setDraft(1, deClickDraft());
    model->applyStemRepair(1);
    model->cancelStemRepair(vocals());
    EXPECT_TRUE(model->stemRepairBusy().empty());
    finish();
    ASSERT_EQ(renders(), 1u);
    EXPECT_FALSE(std::filesystem::exists(fake->calls[0].output));
    EXPECT_EQ(vocalsFile(), dropped());
    EXPECT_TRUE(vocals().repairHistory.empty());
    EXPECT_TRUE(model->stemRepairError().empty());

    fake->failure = "";
    model->applyStemRepair(1);
    finish();
    EXPECT_EQ(model->stemRepairError().at(id), "The repair could not be completed.");
    EXPECT_FALSE(std::filesystem::exists(fake->calls[1].output));
    EXPECT_EQ(vocalsFile(), dropped());
    EXPECT_TRUE(model->stemRepairBusy().empty());
    EXPECT_TRUE(model->stemRepairWorkingURLs().empty());
}

TEST_F(StemPassTest, APassAdoptsThePreviewOfTheSameSettingsAndRevertGoesBackToTheDroppedFile) {
    setDraft(1, deClickDraft());
    model->previewStemRepair(1);
    settle();
    ASSERT_TRUE(model->stemRepairPreview().has_value());
    const std::string previewFile = model->stemRepairPreview()->url;
    model->applyStemRepair(1);
    finish();
    EXPECT_EQ(renders(), 1u);  // the preview's render only
    EXPECT_FALSE(std::filesystem::exists(previewFile));
    EXPECT_TRUE(std::filesystem::exists(vocalsFile()));
    EXPECT_EQ(vocals().repairHistory.size(), 1u);

    model->revertStemRepair(1, false);
    finish();
    EXPECT_EQ(vocalsFile(), dropped());
    EXPECT_TRUE(vocals().repairHistory.empty());
    EXPECT_FALSE(vocals().bakedRepair.has_value());
    EXPECT_TRUE(model->stemRepairUndoURLs().at(stems[1].id).empty());
}

TEST_F(StemPassTest, AReplayRendersEnabledPassesInOrderFromTheDroppedFile) {
    const model::Uuid id = stems[1].id;
    const model::StemRepairRecord a = record(0.2, std::nullopt);
    const model::StemRepairRecord b = record(0.4, false);
    const model::StemRepairRecord c = record(0.6, true);
    model->rebuildStemRepairHistory(vocals(), {a, b, c});
    EXPECT_EQ(model->stemRepairBusy().count(id), 1u);
    finish();
    ASSERT_EQ(renders(), 2u);
    EXPECT_EQ(fake->calls[0].source, dropped());
    EXPECT_EQ(fake->calls[1].source, fake->calls[0].output);
    EXPECT_DOUBLE_EQ(fake->calls[1].draft.deClick, 0.6);
    EXPECT_EQ(vocalsFile(), fake->calls[1].output);
    EXPECT_EQ(model->stemRepairUndoURLs().at(id),
              (std::vector<std::string>{dropped(), fake->calls[0].output, fake->calls[0].output}));
    EXPECT_EQ(vocals().repairHistory, (std::vector<model::StemRepairRecord>{a, b, c}));
    EXPECT_EQ(vocals().bakedRepair, c.repair);
    EXPECT_EQ(model->status(), "Updated Vocals's repair history and rebuilt later repairs.");
    EXPECT_TRUE(model->stemRepairBusy().empty());

    // Every pass switched off: the dropped file again, the records kept, nothing rendered.
    model::StemRepairRecord offA = a;
    offA.enabled = false;
    model->updateStemRepairRecord(offA, vocals());
    finish();
    // Only A changed; C is still on.
    EXPECT_EQ(renders(), 3u);
    model::StemRepairRecord offC = c;
    offC.enabled = false;
    model->updateStemRepairRecord(offC, vocals());
    finish();
    EXPECT_EQ(renders(), 3u);
    EXPECT_EQ(vocalsFile(), dropped());
    EXPECT_EQ(vocals().repairHistory.size(), 3u);
    EXPECT_FALSE(vocals().bakedRepair.has_value());

    // 81 records: nothing, no message. A disabled passage outside the stem blocks the replay.
    model->rebuildStemRepairHistory(vocals(), std::vector<model::StemRepairRecord>(81, record(0.3, std::nullopt)));
    EXPECT_TRUE(model->stemRepairBusy().empty());
    EXPECT_TRUE(model->stemRepairError().empty());
    model::StemRepairRecord outside = record(0.3, false);
    outside.repair.regionStart = 16.0;
    outside.repair.regionEnd = 18.0;
    model->rebuildStemRepairHistory(vocals(), {a, outside});
    EXPECT_EQ(model->stemRepairError().at(id), "A repair passage is outside this stem.");
    EXPECT_TRUE(model->stemRepairBusy().empty());
    finish();
    EXPECT_EQ(renders(), 3u);
}

TEST_F(StemPassTest, CancellingTheSecondOfThreeRendersDeletesBothOutputs) {
    const model::Uuid id = stems[1].id;
    fake->holdAt = 2;
    model->rebuildStemRepairHistory(vocals(), {record(0.2, std::nullopt), record(0.3, std::nullopt), record(0.4, std::nullopt)});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (renders() < 2 && std::chrono::steady_clock::now() < deadline) {
        velmar::test::processEventsOrWait();
    }
    ASSERT_EQ(renders(), 2u);
    model->cancelStemRepair(vocals());
    {
        std::lock_guard<std::mutex> held(fake->lock);
        fake->released = true;
    }
    fake->gate.notify_all();
    finish();
    EXPECT_EQ(renders(), 2u);
    EXPECT_FALSE(std::filesystem::exists(fake->calls[0].output));
    EXPECT_FALSE(std::filesystem::exists(fake->calls[1].output));
    EXPECT_EQ(vocalsFile(), dropped());
    EXPECT_TRUE(vocals().repairHistory.empty());
    EXPECT_TRUE(model->stemRepairError().empty());
    EXPECT_EQ(model->stemRepairBusy().count(id), 0u);
    EXPECT_TRUE(model->stemRepairWorkingURLs().empty());
}

TEST_F(StemPassTest, TheDraftBindingIgnoresWritesWhileTheStemIsBusy) {
    const document::StemRepairBinding binding = model->stemRepairBinding(vocals());
    EXPECT_EQ(binding.get(), document::AppModel::freshStemRepair());
    model->setStemRepairError({{stems[1].id, "old"}});
    model->setStemRepairBusy({stems[1].id});
    binding.set(deClickDraft());
    EXPECT_EQ(binding.get(), document::AppModel::freshStemRepair());
    EXPECT_EQ(model->stemRepairError().at(stems[1].id), "old");
    model->setStemRepairBusy({});
    binding.set(deClickDraft());
    EXPECT_EQ(binding.get(), deClickDraft());
    EXPECT_TRUE(model->stemRepairError().empty());
}

TEST(StemRepairWorkbenchTest, FindingsSpectrogramWindowsAndToolMapping) {
    model::RepairScanReport report;
    report.duration = 10.0;
    const auto event = [](model::RepairTool tool, double start, double end, double confidence) {
        model::RepairFinding f;
        f.tool = tool;
        f.start = start;
        f.end = end;
        f.confidence = confidence;
        f.amount = 0.5;
        return f;
    };
    using R = model::RepairTool;
    report.events = {event(R::deClick, 1.0, 1.0, 0.5),  event(R::deClick, -0.1, 1.0, 0.5),
                     event(R::deClick, 1.0, 2.0, 1.01), event(R::deClick, 9.0, 10.0, 1.0),
                     event(R::deWarble, 1.0, 2.0, 0.5), event(R::mouthClick, 0.0, 0.5, 0.0)};
    const auto kept = document::AppModel::usableStemFindings(report);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].end, 10.0);
    EXPECT_EQ(kept[1].tool, R::mouthClick);
    EXPECT_EQ(document::AppModel::stemTool(R::mouthClick), model::StemRepairTool::deClick);
    EXPECT_EQ(document::AppModel::stemTool(R::alignment), std::nullopt);

    struct Case {
        const char* name;
        std::optional<double> lo, hi;
        double duration, start, end;
    };
    const std::vector<Case> table{
        {"8 s stem, no passage", std::nullopt, std::nullopt, 8.0, 0.0, 8.0},
        {"30.0-30.5 of 3 min", 30.0, 30.5, 180.0, 29.85, 30.65},
        {"10-50 of 3 min", 10.0, 50.0, 180.0, 9.85, 29.85},
        {"a passage at the start", 0.05, 1.0, 180.0, 0.0, 1.15},
    };
    for (const Case& c : table) {
        model::StemRepair draft = document::AppModel::freshStemRepair();
        draft.regionStart = c.lo;
        draft.regionEnd = c.hi;
        const auto window = document::AppModel::stemSpectrogramWindow(draft, c.duration);
        EXPECT_NEAR(window.first, c.start, 1e-9) << c.name;
        EXPECT_NEAR(window.second, c.end, 1e-9) << c.name;
    }
}

TEST_F(StemPassTest, WorkbenchActionsAskTheEngineAndFillTheDraft) {
    const model::Uuid id = stems[1].id;
    bridge::test::writeAudio(dropped(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 800, [](long, int) { return 0.0f; });
    const std::string log = dir.filePath("bench.log").toStdString();
    bridge::test::ScopedEnv runLog{"VELMAR_FAKE_RUN_LOG", log};
    const std::string sep = "\x1f";
    // The last run of a workbench sub-command (reloads of the stems run too).
    const auto lastRun = [&log] {
        std::ifstream in(log);
        std::string line, last;
        while (std::getline(in, line)) {
            if (line.rfind("repair-", 0) == 0) last = line;
        }
        return last;
    };

    // Scan: findings of a stem tool kept, the review message counting every event.
    {
        bridge::test::ScopedEnv out{"VELMAR_FAKE_STDOUT",
                                    std::string(R"({"events":[{"tool":"mouthClick","start":1.0,"end":1.5,"confidence":0.8,"detail":"x","amount":0.4},)"
                                                R"({"tool":"deWarble","start":2.0,"end":3.0,"confidence":0.8,"detail":"y","amount":0.4}],"duration":15.0,"capped":false})")};
        model->scanStemRepairs(vocals());
        EXPECT_EQ(model->stemRepairBusy().count(id), 1u);
        finish();
    }
    ASSERT_EQ(model->stemRepairError().count(id), 0u) << model->stemRepairError().at(id);
    ASSERT_EQ(model->stemRepairFindings().count(id), 1u);
    ASSERT_EQ(model->stemRepairFindings().at(id).size(), 1u);
    EXPECT_EQ(model->status(), "Review the repair candidates on Vocals. Nothing has been applied.");
    const model::RepairFinding finding = model->stemRepairFindings().at(id)[0];
    model->reviewStemFinding(finding, vocals(), false);
    ASSERT_EQ(model->stemRepairDraft().count(id), 1u);
    const model::StemRepair reviewed = model->stemRepairDraft().at(id);
    EXPECT_EQ(reviewed.engaged(), std::vector<model::StemRepairTool>{model::StemRepairTool::deClick});
    EXPECT_DOUBLE_EQ(reviewed.deClick, 0.4);
    EXPECT_DOUBLE_EQ(*reviewed.regionStart, 0.97);
    EXPECT_DOUBLE_EQ(*reviewed.regionEnd, 1.53);
    model->skipStemFinding(finding, vocals());
    EXPECT_TRUE(model->stemRepairFindings().at(id).empty());

    // Clip detection without a passage examines the whole stem; no clipping leaves the draft.
    setDraft(1, deClickDraft());
    {
        bridge::test::ScopedEnv out{"VELMAR_FAKE_STDOUT",
                                    std::string(R"({"clip_threshold_db":-0.5,"clipping_detected":false,"candidate_samples":0,"candidate_percent":0,"start_sec":0,"end_sec":0})")};
        model->detectStemClipping(vocals());
        finish();
    }
    EXPECT_NE(lastRun().find(sep + "--start" + sep + "0.0000" + sep + "--end" + sep + "0.0000"), std::string::npos)
        << lastRun();
    ASSERT_EQ(model->stemRepairError().count(id), 1u);
    EXPECT_EQ(model->stemRepairError().at(id), "No confident flat-topped clipping detected in this passage.");
    EXPECT_EQ(model->stemRepairDraft().at(id), deClickDraft());
    {
        bridge::test::ScopedEnv out{"VELMAR_FAKE_STDOUT",
                                    std::string(R"({"clip_threshold_db":-0.5,"clipping_detected":true,"candidate_samples":9,"candidate_percent":1,"start_sec":0,"end_sec":0})")};
        model->detectStemClipping(vocals());
        finish();
    }
    EXPECT_EQ(model->stemRepairDraft().at(id).options->clipThresholdDB, -0.5);
    EXPECT_EQ(model->status(), "Detected clipping threshold on Vocals. Preview before applying.");

    // Learning noise needs more than 0.02 s; a failed run leaves no profile behind.
    model::StemRepair narrow = deClickDraft();
    narrow.regionStart = 0.0;
    narrow.regionEnd = 0.02;  // exactly 0.02 s
    setDraft(1, narrow);
    model->learnStemNoise(vocals());
    ASSERT_EQ(model->stemRepairError().count(id), 1u);
    EXPECT_EQ(model->stemRepairError().at(id), "Select a noise-only passage before learning the noise floor.");
    EXPECT_TRUE(model->stemRepairBusy().empty());
    narrow.regionEnd = 2.0;
    setDraft(1, narrow);
    model->learnStemNoise(vocals());  // the fake writes no profile
    finish();
    ASSERT_EQ(model->stemRepairError().count(id), 1u) << model->status() << " busy " << model->stemRepairBusy().size();
    EXPECT_EQ(model->stemRepairError().at(id), "The file couldn't be opened because it isn't in the correct format.");
    EXPECT_FALSE(model->stemRepairDraft().at(id).options->noiseProfile.has_value());

    // A profile the engine wrote goes into the draft's options; its file goes.
    const std::string profile = dir.filePath("learned.json").toStdString();
    const std::string profileText = R"({"sample_rate":8000,"n_fft":2048,"floors":[[0.001,0.002]],"start_sec":1.0,"end_sec":2.0})";
    std::ofstream(profile) << profileText;
    const std::string script = dir.filePath("learn.script").toStdString();
    std::ofstream(script) << "copy 3 " << profile << "\n";
    {
        bridge::test::ScopedEnv run{"VELMAR_FAKE_RUN_SCRIPT", script};
        model->learnStemNoise(vocals());
        finish();
    }
    EXPECT_NE(lastRun().find("repair-learn-noise" + sep), std::string::npos) << lastRun();
    EXPECT_NE(lastRun().find(sep + "--start" + sep + "0.0000" + sep + "--end" + sep + "2.0000"), std::string::npos);
    EXPECT_EQ(model->stemRepairDraft().at(id).options->noiseProfile, QByteArray::fromStdString(profileText));
    EXPECT_EQ(model->status(), "Noise floor learned for Vocals. Choose the passage to repair next.");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path().toStdString())) {
        EXPECT_EQ(entry.path().filename().string().rfind("velmar_stem_noise_", 0), std::string::npos) << entry.path();
    }
}

TEST(StemRepairRenderTest, ALearnedProfileGoesToTheEngineFromThePrivateFolderAndIsGoneAfterwards) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string log = dir.filePath("runs.log").toStdString();
    bridge::test::ScopedEnv runLog{"VELMAR_FAKE_RUN_LOG", log};
    const bridge::EngineRunner engine(bridge::test::fakeEnginePath(),
                                      bridge::PrivateTempFolder::under(dir.path().toStdString()));
    const std::string input = dir.filePath("stem.wav").toStdString();
    std::ofstream(input) << "RIFF";
    model::StemRepair draft = document::AppModel::freshStemRepair();
    draft.deNoise = 0.5;
    draft.options->noiseProfile = QByteArray(R"({"sample_rate":8000,"n_fft":2048,"floors":[[0.001]],"start_sec":0,"end_sec":1})");
    for (const bool fails : {false, true}) {
        bridge::test::ScopedEnv exit{"VELMAR_FAKE_EXIT", fails ? std::optional<std::string>("3") : std::nullopt};
        if (fails) {
            EXPECT_THROW(document::AppModel::renderStemRepair(engine, input, dir.filePath("out.wav").toStdString(),
                                                              draft, std::make_shared<bridge::RenderProcessHandle>()),
                         std::exception);
        } else {
            document::AppModel::renderStemRepair(engine, input, dir.filePath("out.wav").toStdString(), draft,
                                                 std::make_shared<bridge::RenderProcessHandle>());
        }
        std::ifstream in(log);
        std::string line, last;
        while (std::getline(in, line)) last = line;
        const std::string sep = "\x1f";
        const size_t at = last.find(sep + "--noise-profile" + sep);
        ASSERT_NE(at, std::string::npos) << last;
        const std::string path = last.substr(at + 17, last.find(sep, at + 17) - at - 17);
        EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(engine.tempFolder().path())) << path;
        EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("velmar_stem_profile_", 0), 0u) << path;
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
}

TEST(StemRepairRenderTest, TheRealEngineWritesAFullLengthFloatCopyOfAPass) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const bridge::EngineRunner engine(bridge::test::enginePath(),
                                      bridge::PrivateTempFolder::under(dir.path().toStdString()));
    // A quarter second of quiet tone with one click in the middle.
    const std::string input = dir.filePath("stem.wav").toStdString();
    bridge::test::writeAudio(input, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 12000, [](long frame, int) {
        return frame == 6000 ? 0.9f : static_cast<float>(0.05 * std::sin(frame * 0.05));
    });
    model::StemRepair draft = document::AppModel::freshStemRepair();
    draft.deClick = 0.6;
    draft.regionStart = 0.1;
    draft.regionEnd = 0.15;
    const std::string output = dir.filePath("pass.wav").toStdString();
    document::AppModel::renderStemRepair(engine, input, output, *draft.validated(0.25),
                                         std::make_shared<bridge::RenderProcessHandle>());
    SF_INFO info{};
    SNDFILE* file = sf_open(output.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    EXPECT_EQ(info.frames, 12000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
}

}  // namespace stem_repair_preview_test
