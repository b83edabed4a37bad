// The transport around loads and changes: a processing-revision change behind its fade with the
// deferred transport queue, the one-shot recovery of an output that will not start, the
// reference loader's message, play requests during a stem reload and releasing all audio.
#include <gtest/gtest.h>

#include <algorithm>

#include "unit/playback/transport_test_support.h"

namespace velmar::playback {
namespace transport_revision_test {

using testing::BoxRenderer;
using testing::RAMP_SHARE;
using testing::Stamped;
using testing::TransportFixture;
using testing::waitFor;

class RevisionChange : public TransportFixture {
protected:
    void SetUp() override {
        makeEngine();
        loadSong();
        QObject::connect(engine.get(), &RealtimeEngine::playingMasteredChanged,
                         [this] { flips.push_back(clock->nowMs()); });
    }
    // The settings change that writes revision `to`, noting when it ran and what it found.
    std::function<void()> change(int to) {
        return [this, to] {
            applied.push_back({clock->nowMs(), static_cast<double>(to)});
            fadeWhenApplied = engine->monitorFade();
            playingWhenApplied = engine->isPlaying();
            engine->dsp().dsp_processingRevision = to;
        };
    }
    std::vector<Stamped> applied;
    std::vector<double> flips;
    float fadeWhenApplied = -1.0f;
    bool playingWhenApplied = true;
};

// The chain's drain at 48 kHz on revision 3 with the unprocessed side heard, worked by hand:
// clarity frame 2048 (0.04 × 48000 = 1920 → 2048), (8192 + 1) / 2 + 512 = 4608, and 512.
constexpr double DRAIN_MS = (2048.0 + 4608.0 + 512.0) / 48.0;

TEST_F(RevisionChange, WhilePlayingItFadesOutAppliesInPlaceFadesInAndReplaysTheQueueInOrder) {
    engine->play();
    engine->seek(0.5);
    advance(200.0);
    ASSERT_EQ(engine->progress(), 0.5);
    jumps.clear();
    fades.clear();
    const double t0 = clock->nowMs();
    EXPECT_TRUE(engine->deferProcessingRevisionChange(3, change(3)));
    noteFade();
    EXPECT_TRUE(applied.empty());

    // Requests made meanwhile: two seeks in a row collapse into one, then a switch, then a seek.
    advance(10.0);
    engine->seek(0.25);
    advance(5.0);
    engine->seek(0.375);
    advance(5.0);
    engine->switchTo(true);
    advance(5.0);
    engine->seek(0.75);
    EXPECT_TRUE(jumps.empty());
    EXPECT_TRUE(flips.empty());
    advance(1200.0);

    // 45 ms down, 20 ms of silence, then the change with the engine paused under a closed fade.
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_DOUBLE_EQ(applied[0].ms - t0, 65.0);
    EXPECT_EQ(fadeWhenApplied, 0.0f);
    EXPECT_FALSE(playingWhenApplied);
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(fades[static_cast<size_t>(i)].ms - t0, 5.625 * i) << i;
        EXPECT_EQ(fades[static_cast<size_t>(i)].value, 1.0f - RAMP_SHARE[i]) << i;
    }
    // The audio returns at the same position once the chain has flushed, over 75 ms.
    const auto rise = std::find_if(fades.begin(), fades.end(), [&](const Stamped& f) {
        return f.ms > applied[0].ms && f.value > 0.0f;
    });
    ASSERT_NE(rise, fades.end());
    EXPECT_NEAR(rise->ms - applied[0].ms, DRAIN_MS, 0.125);
    EXPECT_EQ(rise->value, RAMP_SHARE[0]);
    const auto top = std::find_if(rise, fades.end(), [](const Stamped& f) { return f.value == 1.0f; });
    ASSERT_NE(top, fades.end());
    EXPECT_DOUBLE_EQ(top->ms - rise->ms, 7 * 75.0 / 8);

    // Then the queue, in order, each after the previous one's fade: seek 0.375, mastered, seek 0.75.
    ASSERT_EQ(jumps.size(), 2u);
    ASSERT_EQ(flips.size(), 1u);
    EXPECT_GT(jumps[0].ms, top->ms);
    EXPECT_EQ(jumps[0].value, 0.375);
    EXPECT_GT(flips[0], jumps[0].ms);
    EXPECT_GT(jumps[1].ms, flips[0]);
    EXPECT_EQ(jumps[1].value, 0.75);
    EXPECT_TRUE(engine->playingMastered());
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(engine->monitorFade(), 1.0f);
    EXPECT_EQ(clock->pending(), 0u);
}

TEST_F(RevisionChange, WhilePausedTheCallerAppliesItAtOnce) {
    EXPECT_FALSE(engine->deferProcessingRevisionChange(3, change(3)));
    EXPECT_TRUE(applied.empty());  // the caller applies it itself
    EXPECT_EQ(clock->pending(), 0u);
    EXPECT_EQ(engine->monitorFade(), 1.0f);
    engine->seek(0.25);  // nothing is held back
    EXPECT_EQ(engine->progress(), 0.25);
}

TEST_F(RevisionChange, StopWithAChangePendingAppliesItWithoutAFade) {
    engine->play();
    ASSERT_TRUE(engine->deferProcessingRevisionChange(2, change(2)));
    advance(10.0);
    ASSERT_LT(engine->monitorFade(), 1.0f);
    engine->stop();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(engine->monitorFade(), 1.0f);
    EXPECT_FALSE(engine->isPlaying());
    advance(500.0);
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(engine->monitorFade(), 1.0f);
}

TEST_F(RevisionChange, AskingForTheCurrentRevisionAgainDropsThePendingChange) {
    engine->play();
    ASSERT_TRUE(engine->deferProcessingRevisionChange(3, change(3)));
    advance(10.0);
    EXPECT_FALSE(engine->deferProcessingRevisionChange(1, change(1)));
    EXPECT_EQ(engine->monitorFade(), 1.0f);
    advance(500.0);
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(engine->isPlaying());
}

TEST_F(RevisionChange, ASecondChangeDuringTheFadeInIsAppliedAtTheEndWithoutAFade) {
    engine->play();
    const double t0 = clock->nowMs();
    ASSERT_TRUE(engine->deferProcessingRevisionChange(3, change(3)));
    advance(65.0 + DRAIN_MS + 20.0);  // inside the fade-in
    ASSERT_EQ(applied.size(), 1u);
    ASSERT_GT(engine->monitorFade(), 0.0f);
    ASSERT_LT(engine->monitorFade(), 1.0f);
    EXPECT_TRUE(engine->deferProcessingRevisionChange(2, change(2)));
    fades.clear();
    advance(500.0);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[1].value, 2.0);
    // At the end of the first fade-in (after its eighth 9.375 ms wait), with the fade at 1.
    EXPECT_NEAR(applied[1].ms - t0, 65.0 + DRAIN_MS + 75.0, 0.125);
    EXPECT_EQ(fadeWhenApplied, 1.0f);
    EXPECT_TRUE(std::all_of(fades.begin(), fades.end(), [](const Stamped& f) { return f.value > 0.0f; }));
}

TEST_F(RevisionChange, SeventeenSwitchRequestsKeepTheNewestSixteen) {
    engine->play();
    ASSERT_TRUE(engine->deferProcessingRevisionChange(3, change(3)));
    // Requests 1..17 alternate mastered, unprocessed, ... ending on mastered.
    for (int k = 1; k <= 17; ++k) engine->switchTo(k % 2 == 1);
    advance(4000.0);
    // Without the first request the replay starts with "unprocessed" (no change from the side
    // heard), so 15 of the 16 switches change the side; all 17 would have given 17 changes.
    EXPECT_EQ(flips.size(), 15u);
    EXPECT_TRUE(engine->playingMastered());
    EXPECT_EQ(clock->pending(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Recovery

struct RecoveryCase {
    const char* name;
    bool mastered;  // the side heard when play is pressed
    int refusals;   // start attempts the output refuses
    std::optional<std::string> expectedError;
    bool expectedPlaying;
    bool expectedFallbackPlayerPlaying;
};

void PrintTo(const RecoveryCase& c, std::ostream* out) { *out << c.name; }

class Recovery : public TransportFixture, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(Recovery, OneRetryAfterRebuildingThenTheFallback) {
    const RecoveryCase& c = GetParam();
    auto refusals = std::make_shared<std::atomic<int>>(0);
    makeEngine(refusals);
    loadSong();
    if (c.mastered) engine->switchTo(true);
    // A message from before is cleared by a successful start and replaced by a failed one.
    engine->loadReference(folder.path() + "/missing.wav");
    ASSERT_TRUE(engine->liveEngineError().has_value());
    refusals->store(c.refusals);

    engine->play();
    EXPECT_FALSE(engine->isPlaying());  // the retry waits for the next turn
    clock->runDue();
    EXPECT_EQ(engine->liveEngineError(), c.expectedError);
    EXPECT_EQ(engine->isPlaying(), c.expectedPlaying);
    EXPECT_EQ(velmar_realtime_get_should_play(engine->realtimeState()), c.expectedPlaying && c.refusals < 2);
    ASSERT_NE(engine->origPlayer(), nullptr);
    EXPECT_EQ(engine->origPlayer()->isPlaying(), c.expectedFallbackPlayerPlaying);
    EXPECT_EQ(refusals->load(), 0);
    engine->pause();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Recovery,
    ::testing::Values(
        RecoveryCase{"MasteredRetrySucceeds", true, 1, std::nullopt, true, false},
        RecoveryCase{"MasteredFallsBackToTheRenderedMaster", true, 2, "Live mastering unavailable.", false, false},
        RecoveryCase{"UnprocessedRetrySucceeds", false, 1, std::nullopt, true, false},
        RecoveryCase{"UnprocessedFallsBackToTheFallbackPlayer", false, 2, "High-quality playback unavailable.", true,
                     true}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return std::string(info.param.name); });

TEST_F(TransportFixture, APauseBeforeTheRetryCancelsIt) {
    auto refusals = std::make_shared<std::atomic<int>>(2);
    makeEngine(refusals);
    loadSong();
    engine->play();
    engine->pause();
    clock->runDue();
    EXPECT_FALSE(engine->liveEngineError().has_value());
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(refusals->load(), 1);  // the retry never tried
}

TEST_F(TransportFixture, AnUnreadableReferenceSaysWhyInTheReadersWords) {
    makeEngine();
    const std::string garbage = folder.path() + "/notes.wav";
    {
        std::FILE* file = std::fopen(garbage.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("not audio at all", file);
        std::fclose(file);
    }
    for (const std::string& path : {folder.path() + "/missing.wav", garbage}) {
        std::string reason;
        ASSERT_EQ(FilePlayer::open(path, AudioBackendKind::null, RATE, &reason, false), nullptr);
        ASSERT_FALSE(reason.empty());
        engine->loadReference(path);
        EXPECT_EQ(engine->referencePlayer(), nullptr);
        EXPECT_EQ(engine->liveEngineError(), "Could not load reference: " + reason);
    }
}

// ---------------------------------------------------------------------------------------------
// Stem reloads and releasing the session audio

TEST_F(TransportFixture, PlayDuringAStemReloadStartsWhenTheReloadCompletes) {
    makeEngine();
    loadSong();
    engine->play();
    ASSERT_TRUE(engine->isPlaying());
    const uint64_t generation = engine->beginStemReload();
    EXPECT_EQ(engine->stemReloadGeneration(), generation);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_FALSE(engine->isAudioEngineRunning());
    EXPECT_TRUE(engine->pendingMasteredPlay());  // it was playing: resume afterwards
    EXPECT_EQ(engine->origPlayer(), nullptr);

    engine->pause();
    engine->play();  // only remembered
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_TRUE(engine->pendingMasteredPlay());

    std::optional<bool> loaded;
    engine->loadStemsIntoEngine({folder.constant("stem.wav", 0.1f, 0.1f, 4800, RATE)}, {0.0f}, 0.0, generation,
                                false, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(waitFor([&] { return loaded.has_value(); }));
    ASSERT_TRUE(*loaded);
    EXPECT_FALSE(engine->completeStemReload(generation + 1));  // not this reload
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_TRUE(engine->completeStemReload(generation));
    EXPECT_FALSE(engine->stemReloadGeneration().has_value());
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_TRUE(velmar_realtime_get_should_play(engine->realtimeState()));
    engine->pause();
}

TEST_F(TransportFixture, ReleasingTheSessionAudioLeavesNothingToHear) {
    makeEngine();
    loadSong();
    engine->setAuditionRegion(model::AuditionRegion{{}, "", 0.5, 1.5});
    ASSERT_TRUE(engine->auditionRegion().has_value());
    engine->setReferenceCues({1.0, 0.5, true});
    engine->play();
    engine->seek(0.5);
    advance(100.0);
    // A message shown now (a successful live start would have cleared an older one).
    engine->loadReference(folder.path() + "/missing.wav");
    const auto message = engine->liveEngineError();
    ASSERT_TRUE(message.has_value());
    engine->loadReference(folder.constant("reference.wav", 0.1f, 0.1f, 48000, RATE));
    ASSERT_NE(engine->referencePlayer(), nullptr);
    engine->switchTo(false);
    advance(20.0);  // a switch fade under way

    engine->releaseSessionAudio();
    advance(500.0);
    EXPECT_EQ(engine->duration(), 0.0);
    EXPECT_EQ(engine->progress(), 0.0);
    EXPECT_TRUE(engine->playingMastered());
    EXPECT_FALSE(engine->playingReference());
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->origPlayer(), nullptr);
    EXPECT_EQ(engine->renderedMasterPlayer(), nullptr);
    EXPECT_EQ(engine->referencePlayer(), nullptr);
    EXPECT_FALSE(engine->hasData());
    EXPECT_FALSE(engine->isAudioEngineRunning());
    EXPECT_FALSE(engine->auditionRegion().has_value());
    EXPECT_EQ(engine->referenceCues(), model::ReferenceCuePair{});
    EXPECT_EQ(engine->monitorFade(), 1.0f);
    EXPECT_EQ(engine->liveEngineError(), message);  // kept until the next song opens
    EXPECT_EQ(framePosition(), 0);

    // The callback plays nothing, whatever audio it is handed.
    BoxRenderer renderer(*engine, AudioData::make(std::vector<float>(4096, 0.5f), std::vector<float>(4096, 0.5f), RATE));
    OfflineAudioDriver driver(renderer, 512);
    for (int k = 0; k < 4; ++k) {
        driver.renderBuffer();
        EXPECT_TRUE(std::all_of(driver.left().begin(), driver.left().end(), [](float x) { return x == 0.0f; }));
        EXPECT_TRUE(std::all_of(driver.right().begin(), driver.right().end(), [](float x) { return x == 0.0f; }));
    }
    // Play asks for audio that is no longer there: nothing starts.
    engine->play();
    EXPECT_FALSE(engine->isPlaying());
}

}  // namespace
}  // namespace velmar::playback
