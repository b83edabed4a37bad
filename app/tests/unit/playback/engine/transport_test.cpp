// The transport: seeking inside the playback range and the seek fade's coalescing, the monitor
// fade's eight-step ramp, the loop region's limits and its move of the position, the cycle of
// sources and the mapping of positions between song and reference through the cues.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "playback/output/playback_coordinator.h"
#include "unit/playback/transport_test_support.h"

namespace velmar::playback {
namespace transport_test {

using testing::RAMP_SHARE;
using testing::Stamped;
using testing::TransportFixture;

class Transport : public TransportFixture {};

struct SeekCase {
    float trimStart, trimEnd;  // seconds
    double fraction;
    int64_t expectedFrame;  // of the 96,000-frame song at 48 kHz
};

TEST_F(Transport, SeeksWhilePausedLandInsideThePlaybackRange) {
    makeEngine();
    loadSong();
    const SeekCase cases[] = {
        {0.0f, 0.0f, -0.2, 0},          // before the start: the range start
        {0.0f, 0.0f, 1.7, 95999},       // past the end: the last frame
        {0.0f, 0.0f, 1.0, 95999},       // the end itself: the last frame, not after it
        {0.0f, 0.0f, 0.25, 24000},
        {0.5f, 0.25f, -0.2, 24000},     // trimmed: 0.5 s in
        {0.5f, 0.25f, 1.7, 83999},      // trimmed: 0.25 s before the end, minus one frame
        {0.5f, 0.25f, 0.75, 72000},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.trimStart << " " << c.trimEnd << " " << c.fraction);
        engine->dsp().dsp_trimStart = c.trimStart;
        engine->dsp().dsp_trimEnd = c.trimEnd;
        const uint64_t before = epoch();
        engine->seek(c.fraction);
        EXPECT_EQ(framePosition(), c.expectedFrame);
        EXPECT_EQ(engine->renderFramePos(), static_cast<double>(c.expectedFrame));
        EXPECT_EQ(epoch(), before + 1);
        EXPECT_DOUBLE_EQ(engine->progress(), static_cast<double>(c.expectedFrame) / SONG_FRAMES);
    }
}

TEST_F(Transport, ANonFiniteSeekOrOneWithoutADurationIsIgnored) {
    makeEngine();
    engine->seek(0.5);  // nothing loaded: no duration
    EXPECT_EQ(engine->progress(), 0.0);
    EXPECT_EQ(epoch(), 0u);
    loadSong();
    engine->seek(0.25);
    const uint64_t before = epoch();
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        engine->seek(bad);
    }
    EXPECT_EQ(epoch(), before);
    EXPECT_EQ(framePosition(), 24000);
    EXPECT_EQ(engine->progress(), 0.25);
}

TEST_F(Transport, TenSeeksDuringOneSeekFadeGiveOneFadeOutJumpsEighteenMsApartAndOneFadeIn) {
    makeEngine();
    loadSong();
    engine->play();
    ASSERT_TRUE(engine->isPlaying());
    jumps.clear();

    // Ten seeks: five before the first jump, the rest while the jumps go on.
    struct Request {
        double ms;
        double fraction;
    };
    const Request requests[] = {{0, 1.0 / 16},  {2, 2.0 / 16},   {4, 3.0 / 16},   {6, 4.0 / 16},   {8, 5.0 / 16},
                                {40, 6.0 / 16}, {45, 7.0 / 16},  {55, 8.0 / 16},  {60, 9.0 / 16},  {80, 10.0 / 16}};
    for (const Request& r : requests) {
        advance(r.ms - clock->nowMs());
        engine->seek(r.fraction);
        noteFade();
    }
    advance(300.0 - clock->nowMs());

    // The fade-out starts with the first seek and jumps come at 32 ms (20 ms fade + 12 ms wait),
    // then every 18 ms while newer targets keep arriving, each to the newest target.
    const std::vector<Stamped> expectedJumps = {{32, 5.0 / 16}, {50, 7.0 / 16}, {68, 9.0 / 16}, {86, 10.0 / 16}};
    ASSERT_EQ(jumps.size(), expectedJumps.size());
    for (size_t k = 0; k < jumps.size(); ++k) {
        EXPECT_DOUBLE_EQ(jumps[k].ms, expectedJumps[k].ms) << k;
        EXPECT_DOUBLE_EQ(jumps[k].value, expectedJumps[k].value) << k;
    }

    // One fade-out (eight steps 2.5 ms apart, then exactly 0 at 20 ms), silence until 48 ms after
    // the last jump (18 + 30), and one fade-in of eight steps 2.25 ms apart.
    std::vector<Stamped> expectedFades;
    for (int i = 0; i < 8; ++i) expectedFades.push_back({2.5 * i, 1.0 - RAMP_SHARE[i]});
    for (int i = 0; i < 8; ++i) expectedFades.push_back({134.0 + 2.25 * i, RAMP_SHARE[i]});
    ASSERT_EQ(fades.size(), expectedFades.size());
    for (size_t k = 0; k < fades.size(); ++k) {
        EXPECT_DOUBLE_EQ(fades[k].ms, expectedFades[k].ms) << k;
        EXPECT_EQ(fades[k].value, static_cast<float>(expectedFades[k].value)) << k;
    }
    EXPECT_EQ(engine->monitorFade(), 1.0f);
    EXPECT_EQ(clock->pending(), 0u);  // the fade has ended
}

TEST_F(Transport, ASeekDuringTheFadeInDipsOverSixMsAndJumpsAgain) {
    makeEngine();
    loadSong();
    engine->play();
    jumps.clear();
    engine->seek(0.25);
    advance(82.0);  // jump at 32, silence until 80, fade-in from 80
    ASSERT_EQ(jumps.size(), 1u);
    ASSERT_GT(engine->monitorFade(), 0.0f);
    engine->seek(0.5);
    fades.clear();
    noteFade();
    advance(300.0 - clock->nowMs());
    // The fade-in reaches 1 at its eighth step (95.75 ms) and ends at 98 ms; then a 6 ms dip
    // (steps 0.75 ms apart) and the jump at 104 ms.
    ASSERT_EQ(jumps.size(), 2u);
    EXPECT_DOUBLE_EQ(jumps[1].ms, 104.0);
    EXPECT_EQ(jumps[1].value, 0.5);
    ASSERT_GE(fades.size(), 10u);
    EXPECT_DOUBLE_EQ(fades[1].ms, 82.25);  // the fade-in goes on: its second step (80 + 2.25)
    size_t top = 0;
    while (top < fades.size() && fades[top].value != 1.0f) ++top;
    ASSERT_LT(top + 8, fades.size());
    EXPECT_DOUBLE_EQ(fades[top].ms, 95.75);
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(fades[top + 1 + i].ms, 98.0 + 0.75 * i) << i;
        EXPECT_EQ(fades[top + 1 + i].value, 1.0f - RAMP_SHARE[i]) << i;
    }
    EXPECT_EQ(engine->monitorFade(), 1.0f);
}

TEST_F(Transport, APauseDuringTheSeekFadeRestoresTheFadeAndDropsThePendingTarget) {
    makeEngine();
    loadSong();
    engine->play();
    engine->seek(0.25);
    advance(10.0);
    ASSERT_LT(engine->monitorFade(), 1.0f);
    jumps.clear();
    engine->pause();
    EXPECT_EQ(engine->monitorFade(), 1.0f);
    advance(200.0);
    EXPECT_TRUE(jumps.empty());
    EXPECT_EQ(engine->monitorFade(), 1.0f);
    EXPECT_FALSE(engine->isPlaying());
}

struct LoopCase {
    std::optional<double> start, end;
    bool accepted;
};

TEST_F(Transport, TheLoopRegionIsKeptOnlyInsideItsLimits) {
    makeEngine();
    const double nan = std::nan("");
    const LoopCase cases[] = {
        {10.0, 10.004, false},    // not longer than 5 ms
        {10.0, 10.006, true},
        {1.0, 700000.0, false},   // ends after one week
        {1.0, 604800.0, true},
        {-0.5, 1.0, false},
        {std::nullopt, 1.0, false},
        {1.0, std::nullopt, false},
        {nan, 1.0, false},
        {1.0, std::numeric_limits<double>::infinity(), false},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start.value_or(-1) << " " << c.end.value_or(-1));
        engine->setLoopRegion(2.0, 3.0);  // a region in place beforehand
        engine->setLoopRegion(c.start, c.end);
        const DSPParameterBlock block = velmar_realtime_read_dsp_parameters(engine->realtimeState());
        if (c.accepted) {
            EXPECT_EQ(static_cast<float>(engine->dsp().dsp_loopStart), static_cast<float>(*c.start));
            EXPECT_EQ(static_cast<float>(engine->dsp().dsp_loopEnd), static_cast<float>(*c.end));
            EXPECT_EQ(block.regionStart, static_cast<float>(*c.start));
        } else {
            EXPECT_EQ(engine->dsp().dsp_loopStart, 0.0);
            EXPECT_EQ(engine->dsp().dsp_loopEnd, 0.0);
            EXPECT_EQ(block.regionStart, 0.0f);
            EXPECT_EQ(block.regionEnd, 0.0f);
        }
    }
}

TEST_F(Transport, ALoopAwayFromThePositionMovesItToTheLoopStartAndResetsTheChain) {
    makeEngine();
    loadSong();
    // Inside: nothing moves.
    engine->setLoopRegion(0.0, 1.0);
    EXPECT_EQ(framePosition(), 0);
    EXPECT_EQ(epoch(), 0u);
    // Away from the position: to the loop start, with a jump the render thread sees as a seek.
    engine->setLoopRegion(1.25, 1.75);
    EXPECT_EQ(framePosition(), 60000);
    EXPECT_EQ(engine->renderFramePos(), 60000.0);
    EXPECT_EQ(epoch(), 1u);
    EXPECT_EQ(engine->progress(), 0.625);
    // The stream is stopped, so the reset was carried out here and nothing is left pending.
    EXPECT_FALSE(velmar_realtime_consume_dsp_reset(engine->realtimeState()));
    // Playback bounds follow the loop; the next seek lands inside it.
    engine->seek(0.0);
    EXPECT_EQ(framePosition(), 60000);
    engine->seek(1.0);
    EXPECT_EQ(framePosition(), 83999);
}

TEST_F(Transport, PlayFromOutsideTheBoundsStartsAtTheirStartAndKeepsAPositionInside) {
    makeEngine();
    loadSong();
    engine->seek(0.75);  // frame 72,000
    engine->dsp().dsp_trimEnd = 0.5f;  // the range now ends at 72,000
    engine->play();
    EXPECT_GE(framePosition(), 0);
    EXPECT_LT(framePosition(), 72000);
    engine->pause();
    engine->dsp().dsp_trimEnd = 0.0f;
    engine->seek(0.5);
    const uint64_t before = epoch();
    engine->play();
    EXPECT_GE(framePosition(), 48000);
    EXPECT_EQ(epoch(), before);  // the play path does not jump
    engine->pause();
}

TEST_F(Transport, CyclingWithoutAReferenceAlternatesUnprocessedAndMastered) {
    makeEngine();
    loadSong();
    using model::PlaybackSource;
    ASSERT_EQ(engine->playbackSource(), PlaybackSource::original);
    const PlaybackSource expected[] = {PlaybackSource::mastered, PlaybackSource::original, PlaybackSource::mastered};
    for (PlaybackSource source : expected) {
        engine->cyclePlaybackSource();
        EXPECT_EQ(engine->playbackSource(), source);
    }
    // With a reference the cycle passes through it.
    engine->loadReference(folder.constant("reference.wav", 0.1f, 0.1f, 48000, RATE));
    ASSERT_NE(engine->referencePlayer(), nullptr);
    engine->cyclePlaybackSource();
    EXPECT_EQ(engine->playbackSource(), PlaybackSource::reference);
    engine->cyclePlaybackSource();
    EXPECT_EQ(engine->playbackSource(), PlaybackSource::original);
}

TEST_F(Transport, ALiveSwitchFlipsTheSideInTheMiddleOfItsSilenceWithoutMoving) {
    makeEngine();
    loadSong();
    engine->play();
    engine->seek(0.5);
    advance(200.0);
    std::vector<double> flips;
    QObject::connect(engine.get(), &RealtimeEngine::playingMasteredChanged, [&] { flips.push_back(clock->nowMs()); });
    jumps.clear();
    fades.clear();
    const double start = clock->nowMs();
    engine->switchTo(true);
    noteFade();
    advance(200.0);
    // 35 ms down, 30 ms wait, flip, 30 ms wait, 55 ms up.
    ASSERT_EQ(flips.size(), 1u);
    EXPECT_DOUBLE_EQ(flips[0] - start, 65.0);
    EXPECT_TRUE(engine->playingMastered());
    EXPECT_TRUE(jumps.empty());
    ASSERT_FALSE(fades.empty());
    EXPECT_EQ(fades.front().value, 1.0f - RAMP_SHARE[0]);
    EXPECT_DOUBLE_EQ(fades.back().ms - start, 95.0 + 7 * 55.0 / 8);  // the eighth step of the fade-in
    EXPECT_EQ(fades.back().value, 1.0f);
}

TEST_F(Transport, FiveQuickTogglesLeaveOneSwitchRunning) {
    makeEngine();
    loadSong();
    engine->play();
    for (int k = 0; k < 5; ++k) {
        engine->switchTo(k % 2 == 0);
        advance(10.0);
    }
    // The last toggle (to mastered) is the one that completes.
    advance(300.0);
    EXPECT_TRUE(engine->playingMastered());
    EXPECT_EQ(engine->monitorFade(), 1.0f);
    EXPECT_EQ(clock->pending(), 0u);
}

TEST_F(Transport, AnAuditionPassageNarrowsAndRepeatsPlaybackUnlessTheTrimsCutItTooShort) {
    makeEngine();
    loadSong();
    engine->setAuditionRegion(model::AuditionRegion{{}, "", 0.5, 1.5});
    ASSERT_TRUE(engine->auditionRegion().has_value());
    EXPECT_EQ(engine->auditionRegion()->name, "Passage");
    EXPECT_EQ(engine->playbackBounds().start, 24000);
    EXPECT_EQ(engine->playbackBounds().end, 72000);
    EXPECT_TRUE(engine->repeatsPlaybackRegion());
    DSPParameterBlock block = velmar_realtime_read_dsp_parameters(engine->realtimeState());
    EXPECT_EQ(block.auditionRegion, 1);
    EXPECT_EQ(block.regionStart, 0.5f);
    EXPECT_EQ(block.regionEnd, 1.5f);

    // Trims leave 0.5 s .. 0.6875 s of it: shorter than 0.25 s, so the trimmed song plays, once.
    engine->dsp().dsp_trimEnd = 1.3125f;
    engine->publishDSPParameters();
    EXPECT_FALSE(engine->audibleAuditionRegion().has_value());
    EXPECT_EQ(engine->playbackBounds().start, 0);
    EXPECT_EQ(engine->playbackBounds().end, 96000 - 63000);
    EXPECT_FALSE(engine->repeatsPlaybackRegion());
    block = velmar_realtime_read_dsp_parameters(engine->realtimeState());
    EXPECT_EQ(block.auditionRegion, 0);
    engine->dsp().dsp_trimEnd = 0.0f;
    engine->publishDSPParameters();

    // A loop region wins over the passage and plays once.
    engine->setLoopRegion(0.25, 0.75);
    EXPECT_EQ(engine->playbackBounds().start, 12000);
    EXPECT_EQ(engine->playbackBounds().end, 36000);
    EXPECT_FALSE(engine->repeatsPlaybackRegion());
    engine->setLoopRegion(std::nullopt, std::nullopt);

    // A passage that starts after the song is refused; no argument clears.
    engine->setAuditionRegion(model::AuditionRegion{{}, "Late", 2.5, 3.0});
    EXPECT_FALSE(engine->auditionRegion().has_value());
    engine->setAuditionRegion(model::AuditionRegion{{}, "Tail", 1.9, 3.0});  // cut to the song: 0.1 s
    EXPECT_FALSE(engine->auditionRegion().has_value());
    engine->setAuditionRegion(model::AuditionRegion{{}, "Tail", 1.5, 3.0});
    ASSERT_TRUE(engine->auditionRegion().has_value());
    EXPECT_EQ(engine->auditionRegion()->end, 2.0);
    engine->setAuditionRegion(std::nullopt);
    EXPECT_FALSE(engine->auditionRegion().has_value());
    block = velmar_realtime_read_dsp_parameters(engine->realtimeState());
    EXPECT_EQ(block.auditionRegion, 0);
}

struct DrainCase {
    const char* what;
    int revision;
    bool masteredProcessing;
    bool adaptiveLoudness;
    bool linearMultiband;
    bool oneStem;
    int64_t expected;  // worked by hand at 44.1 kHz
};

TEST_F(Transport, DrainFramesAt44100AddUpTheChainsLatencies) {
    clock = std::make_shared<scheduling::ManualScheduler>();
    RealtimeEngineOptions options = testing::nullOptions(44100.0);
    options.clock = clock;
    engine = std::make_unique<RealtimeEngine>(options);
    bool installed = false;
    engine->loadAudioIntoEngine(folder.constant("song.wav", 0.1f, 0.1f, 4410, 44100), std::nullopt, false,
                                [&](bool ok) { installed = ok; });
    ASSERT_TRUE(testing::waitFor([&] { return installed; }));
    ASSERT_EQ(engine->sampleRate(), 44100.0);
    // Clarity frame: 0.04 × 44100 = 1764 -> 2048. Revision 2 and up: (8192 + 1) / 2 + 512 = 4608.
    // Mastered and on: 2 × round(132.3) + 95 (47 below revision 3) + round(110.25), and the
    // limiter's 110 once more with adaptive loudness; linear multiband saturation (8192 + 1) / 2;
    // a stem mix min(round(132.3), 2047) + 31. Always 512 at the end.
    const DrainCase cases[] = {
        {"revision 3, unprocessed", 3, false, false, false, false, 2048 + 4608 + 512},
        {"revision 1, unprocessed", 1, false, false, false, false, 2048 + 512},
        {"revision 3, mastered", 3, true, false, false, false, 7168 + 264 + 95 + 110},
        {"revision 2, mastered", 2, true, false, false, false, 7168 + 264 + 47 + 110},
        {"revision 3, adaptive loudness", 3, true, true, false, false, 7168 + 264 + 95 + 110 + 110},
        {"revision 3, linear multiband", 3, true, false, true, false, 7168 + 264 + 95 + 4096 + 110},
        {"revision 1, linear multiband", 1, true, false, true, false, 2560 + 264 + 47 + 512 + 110},
        {"revision 3, one stem", 3, false, false, false, true, 7168 + 163},
    };
    for (const DrainCase& c : cases) {
        SCOPED_TRACE(c.what);
        engine->dsp().dsp_processingRevision = c.revision;
        engine->dsp().dsp_enabled = c.masteredProcessing;
        engine->dsp().dsp_loudnessEnabled = c.adaptiveLoudness;
        engine->dsp().dsp_limiterArchitectureAdaptive = c.adaptiveLoudness;
        engine->dsp().dsp_satMultiband = c.linearMultiband;
        engine->dsp().dsp_satLinearPhase = c.linearMultiband;
        if (engine->playingMastered() != c.masteredProcessing) engine->switchTo(c.masteredProcessing);
        if (c.oneStem != (engine->stemMix() && engine->stemMix()->count() > 0)) {
            std::optional<bool> loaded;
            const std::vector<std::string> stems =
                c.oneStem ? std::vector<std::string>{folder.constant("stem.wav", 0.1f, 0.1f, 4410, 44100)}
                          : std::vector<std::string>{};
            engine->loadStemsIntoEngine(stems, {0.0f}, 0.0, std::nullopt, false, [&](bool ok) { loaded = ok; });
            ASSERT_TRUE(testing::waitFor([&] { return loaded.has_value(); }));
        }
        EXPECT_EQ(engine->playbackDrainFrames(), c.expected);
    }
}

TEST_F(Transport, TheReferenceStartsInsideThePassageTheCuesMatchAndRewindsAtItsEnd) {
    makeEngine();
    loadSong();
    engine->loadReference(folder.constant("reference.wav", 0.1f, 0.1f, 48000, RATE));  // 1 s
    ASSERT_NE(engine->referencePlayer(), nullptr);
    engine->setAuditionRegion(model::AuditionRegion{{}, "", 0.5, 1.5});
    // Song 0.5 s is reference 0.25 s: the passage maps to 0.25 .. 1.0 s of the reference.
    engine->setReferenceCues({0.5, 0.25, true});
    engine->switchToReference();
    ASSERT_TRUE(engine->playingReference());
    EXPECT_LT(engine->referencePlayer()->currentTime(), 0.25);
    engine->play();
    ASSERT_TRUE(engine->isPlaying());
    EXPECT_GE(engine->referencePlayer()->currentTime(), 0.25);
    EXPECT_LT(engine->referencePlayer()->currentTime(), 0.5);
    EXPECT_FALSE(velmar_realtime_get_should_play(engine->realtimeState()));  // the live engine is silent
    engine->pause();

    // Without the passage, play within 1 ms of the end starts again from 0.
    engine->setAuditionRegion(std::nullopt);
    engine->seek(1.0);
    EXPECT_GE(engine->referencePlayer()->currentTime(), 0.998);
    engine->play();
    EXPECT_LT(engine->referencePlayer()->currentTime(), 0.25);
    engine->pause();
}

// Song and reference long enough for the cue example, at a low rate to keep the files small.
class CueMapping : public TransportFixture {
protected:
    void SetUp() override {
        RealtimeEngineOptions options = testing::nullOptions(8000.0);
        options.clock = clock;
        engine = std::make_unique<RealtimeEngine>(options);
        engine->loadOriginal(folder.constant("song.wav", 0.1f, 0.1f, 200 * 1000, 1000));
        ASSERT_EQ(engine->duration(), 200.0);
        engine->loadReference(folder.constant("reference.wav", 0.1f, 0.1f, 100 * 1000, 1000));
        ASSERT_NE(engine->referencePlayer(), nullptr);
    }
};

TEST_F(CueMapping, FortyPercentOfTheSongLandsAtSixtyPercentOfTheReference) {
    engine->seek(0.4);
    ASSERT_DOUBLE_EQ(engine->progress(), 0.4);
    engine->setReferenceCues({30.0, 10.0, true});
    engine->switchToReference();
    EXPECT_TRUE(engine->playingReference());
    // (10 + (0.4 × 200 − 30)) / 100
    EXPECT_DOUBLE_EQ(engine->progress(), 0.6);
    EXPECT_NEAR(engine->referencePlayer()->currentTime(), 60.0, 1e-3);
    EXPECT_DOUBLE_EQ(engine->transportDuration(), 100.0);
    // And back: (30 + (0.6 × 100 − 10)) / 200
    engine->switchTo(false);
    EXPECT_DOUBLE_EQ(engine->progress(), 0.4);
}

TEST_F(CueMapping, WithoutUsableCuesTheFractionCarriesOver) {
    engine->seek(0.4);
    const model::ReferenceCuePair unusable[] = {
        {30.0, 10.0, false},   // disabled
        {250.0, 10.0, true},   // song cue past the song
        {30.0, 120.0, true},   // reference cue past the reference
    };
    for (const auto& cues : unusable) {
        engine->setReferenceCues(cues);
        engine->switchToReference();
        EXPECT_DOUBLE_EQ(engine->progress(), 0.4);
        engine->switchTo(false);
        EXPECT_DOUBLE_EQ(engine->progress(), 0.4);
    }
}

TEST_F(CueMapping, AMappedPositionBeforeTheReferenceStartClampsToIt) {
    engine->seek(0.1);  // 20 s, 10 s before the song cue; the reference cue is at 5 s
    engine->setReferenceCues({30.0, 5.0, true});
    engine->switchToReference();
    EXPECT_EQ(engine->progress(), 0.0);
}

TEST_F(Transport, PlayingClaimsTheCoordinatorAndAnotherClaimPausesTheTransport) {
    makeEngine();
    loadSong();
    using Owner = PlaybackCoordinator::Owner;
    PlaybackCoordinator coordinator;
    bool codecStopped = false;
    coordinator.stops[Owner::codec] = [&] { codecStopped = true; };
    coordinator.stops[Owner::transport] = [&] { engine->pause(); };
    coordinator.claim(Owner::codec);
    engine->setOnPlaybackStart([&] { coordinator.claim(Owner::transport); });
    engine->play();
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(coordinator.owner(), Owner::transport);
    EXPECT_TRUE(codecStopped);
    coordinator.claim(Owner::repair);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_FALSE(velmar_realtime_get_should_play(engine->realtimeState()));
}

TEST(TransportOnQtTimers, ASeekFadeRunsToItsEndOnTheEventLoop) {
    testing::TempAudioFolder folder;
    RealtimeEngine engine(testing::nullOptions(48000.0));
    bool installed = false;
    engine.loadAudioIntoEngine(folder.constant("song.wav", 0.25f, 0.25f, 96000, 48000), std::nullopt, false,
                               [&](bool ok) { installed = ok; });
    ASSERT_TRUE(testing::waitFor([&] { return installed; }));
    engine.play();
    // The display tick moves progress on as the song plays: catch the jump itself.
    bool jumped = false;
    QObject::connect(&engine, &RealtimeEngine::progressChanged, [&] { jumped = jumped || engine.progress() == 0.5; });
    engine.seek(0.5);
    EXPECT_LT(engine.monitorFade(), 1.0f);
    // Generous: the real timers only have to fire.
    ASSERT_TRUE(testing::waitFor([&] { return jumped && engine.monitorFade() == 1.0f; }, 10000));
    engine.pause();
}

}  // namespace
}  // namespace velmar::playback
