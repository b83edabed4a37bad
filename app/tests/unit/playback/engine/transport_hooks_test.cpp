// The transport's ties to the rest of the engine: the display timer and its tick (position,
// repeat and end of the playback range, the plain players), the meter resets of pause, stop and
// release, the reference player's audition gain and channel mute, the passage gains and the
// translation check around the reference, the drain's linear-EQ and headphone terms, and
// installing a finished render.
#include <gtest/gtest.h>

#include <cmath>

#include "unit/playback/transport_test_support.h"

namespace velmar::playback {
namespace transport_hooks_test {

using testing::TransportFixture;

class TransportHooks : public TransportFixture {
protected:
    // Counts the complete and history-keeping meter resets alike: each one restarts the scope.
    void countMeterResets() {
        QObject::connect(&engine->monitoring(), &MonitoringControls::stereoScopeUpdatedAtStream,
                         [this](double) { ++meterResets; });
    }
    // Playing as far as the transport knows, with the stream stopped so that nothing but the
    // test moves the position.
    void playFrozenAt(int64_t frame) {
        engine->play();
        ASSERT_TRUE(engine->isPlaying());
        engine->stopAudioEngine();
        velmar_realtime_set_frame_position(engine->realtimeState(), frame);
        velmar_realtime_set_render_position(engine->realtimeState(), static_cast<double>(frame));
    }
    std::string referenceFile() { return folder.constant("reference.wav", 0.1f, 0.1f, RATE, RATE); }  // 1 s

    int meterResets = 0;
};

// The drain at 48 kHz, revision 3, unprocessed side, no linear EQ ever published, worked by hand:
// clarity frame 2048 (0.04 × 48000 = 1920 -> 2048), (8192 + 1) / 2 + 512 = 4608, and 512.
constexpr int64_t DRAIN_FRAMES = 2048 + 4608 + 512;

// ---------------------------------------------------------------------------------------------
// Display timer and meter resets

TEST_F(TransportHooks, TheDisplayTimerRunsExactlyWhileSomethingPlays) {
    makeEngine();
    loadSong();
    EXPECT_FALSE(engine->displayTimerActive());
    engine->play();
    EXPECT_TRUE(engine->displayTimerActive());
    engine->pause();
    EXPECT_FALSE(engine->displayTimerActive());
    engine->play();
    engine->stop();
    EXPECT_FALSE(engine->displayTimerActive());
}

TEST_F(TransportHooks, PauseResetsTheMetersAtOnceAndStopOnceTheMainThreadHasTurned) {
    makeEngine();
    loadSong();
    countMeterResets();

    engine->play();
    engine->pause();
    EXPECT_EQ(meterResets, 1);

    meterResets = 0;
    engine->stop();
    EXPECT_EQ(meterResets, 0);  // not inside stop()
    clock->runDue();
    EXPECT_EQ(meterResets, 1);

    // Two stops in a row: only the second one's reset runs.
    meterResets = 0;
    engine->stop();
    engine->stop();
    clock->runDue();
    EXPECT_EQ(meterResets, 1);

    // Play before the reset runs: the meters of the new playback stay.
    meterResets = 0;
    engine->stop();
    engine->play();
    clock->runDue();
    EXPECT_EQ(meterResets, 0);
    engine->pause();
}

TEST_F(TransportHooks, AChangeOfTheHeardSideRestartsTheLoudnessReadouts) {
    makeEngine();
    loadSong();
    playFrozenAt(0);
    // Half a second of a 1 kHz tone through the callback (a constant would be lost to the
    // loudness filter), then one tick drains it into the readouts.
    std::vector<float> tone(SONG_FRAMES);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / RATE));
    testing::BoxRenderer renderer(*engine, AudioData::make(tone, tone, RATE));
    OfflineAudioDriver driver(renderer, 512);
    for (int k = 0; k < 47; ++k) driver.renderBuffer();
    engine->tick();
    ASSERT_GT(engine->monitoring().liveMomentaryLUFS(), -70.0f);

    engine->switchTo(true);  // the live switch flips the side 65 ms in
    advance(60.0);
    EXPECT_GT(engine->monitoring().liveMomentaryLUFS(), -70.0f);
    advance(10.0);
    ASSERT_TRUE(engine->playingMastered());
    EXPECT_EQ(engine->monitoring().liveMomentaryLUFS(), -96.0f);
    EXPECT_EQ(engine->monitoring().liveShortTermLUFS(), -96.0f);
    EXPECT_EQ(engine->monitoring().liveIntegratedLUFS(), -96.0f);
    engine->pause();
}

// ---------------------------------------------------------------------------------------------
// The tick on the live engine

struct LiveTickCase {
    const char* what;
    std::optional<std::pair<double, double>> loop;      // seconds
    std::optional<std::pair<double, double>> passage;   // seconds
    bool loopsPlaybackRegion;
    int64_t position;
    bool expectedPlaying;
    int64_t expectedFrame;
    double expectedProgress;  // of the 96,000-frame song
};

TEST_F(TransportHooks, TheTickRepeatsARepeatingRangeAtItsEndAndEndsAnotherAfterTheDrain) {
    const LiveTickCase cases[] = {
        {"whole song, one frame short of end + drain", {}, {}, false, 96000 + DRAIN_FRAMES - 1, true,
         96000 + DRAIN_FRAMES - 1, 1.0},
        {"whole song, at end + drain", {}, {}, false, 96000 + DRAIN_FRAMES, false, 0, 0.0},
        {"passage 0.5-1.5 s, one frame short of its end", {}, {{0.5, 1.5}}, false, 71999, true, 71999,
         71999.0 / 96000},
        {"passage 0.5-1.5 s, at its end: back to its start", {}, {{0.5, 1.5}}, false, 72000, true, 24000, 0.25},
        {"loop 0.5-1.0 s plays once: on at its end", {{0.5, 1.0}}, {}, false, 48000, true, 48000, 0.5},
        {"loop 0.5-1.0 s plays once: ends after the drain", {{0.5, 1.0}}, {}, false, 48000 + DRAIN_FRAMES, false,
         24000, 0.25},
        {"loop 0.5-1.0 s repeating for a preview", {{0.5, 1.0}}, {}, true, 48000, true, 24000, 0.25},
    };
    for (const LiveTickCase& c : cases) {
        SCOPED_TRACE(c.what);
        makeEngine();
        loadSong();
        engine->dsp().dsp_processingRevision = 3;
        ASSERT_FALSE(engine->playingMastered());
        if (c.loop) engine->setLoopRegion(c.loop->first, c.loop->second);
        if (c.passage) engine->setAuditionRegion(model::AuditionRegion{{}, "", c.passage->first, c.passage->second});
        engine->setLoopsPlaybackRegion(c.loopsPlaybackRegion);
        ASSERT_EQ(engine->playbackDrainFrames(), DRAIN_FRAMES);
        playFrozenAt(c.position);
        const uint64_t epochBefore = epoch();

        engine->tick();
        EXPECT_EQ(engine->isPlaying(), c.expectedPlaying);
        EXPECT_EQ(velmar_realtime_get_should_play(engine->realtimeState()), c.expectedPlaying);
        EXPECT_EQ(engine->displayTimerActive(), c.expectedPlaying);
        EXPECT_EQ(framePosition(), c.expectedFrame);
        EXPECT_EQ(engine->renderFramePos(), static_cast<double>(c.expectedFrame));
        EXPECT_DOUBLE_EQ(engine->progress(), c.expectedProgress);
        // Only the jump back is a seek for the callback; the end of playback is not.
        const bool jumpedBack = c.expectedPlaying && c.expectedFrame != c.position;
        EXPECT_EQ(epoch(), epochBefore + (jumpedBack ? 1 : 0));
        engine->stop();
    }
}

// ---------------------------------------------------------------------------------------------
// The tick on the plain players

TEST_F(TransportHooks, TheTickEndsReferencePlaybackWhenThePlayerStoppedByItself) {
    makeEngine();
    loadSong();
    engine->loadReference(referenceFile());
    engine->switchToReference();
    engine->play();
    ASSERT_TRUE(engine->isPlaying());
    ASSERT_TRUE(engine->playingReference());
    engine->referencePlayer()->pause();  // as at the end of its file

    engine->tick();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_FALSE(engine->displayTimerActive());
    EXPECT_EQ(engine->progress(), 0.0);
}

TEST_F(TransportHooks, TheTickRestartsAStoppedReferenceAtThePassageTheCuesMatch) {
    makeEngine();
    loadSong();
    engine->loadReference(referenceFile());
    engine->setAuditionRegion(model::AuditionRegion{{}, "", 0.5, 1.5});
    // Song 0.5 s is reference 0.25 s: the passage is 0.25 .. 1.0 s of the reference.
    engine->setReferenceCues({0.5, 0.25, true});
    engine->switchToReference();
    engine->play();
    ASSERT_TRUE(engine->isPlaying());
    engine->referencePlayer()->pause();
    engine->referencePlayer()->setCurrentTime(0.9);

    engine->tick();
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_TRUE(engine->referencePlayer()->isPlaying());
    EXPECT_GE(engine->referencePlayer()->currentTime(), 0.25);
    EXPECT_LT(engine->referencePlayer()->currentTime(), 0.5);
    EXPECT_GE(engine->progress(), 0.25);
    EXPECT_LT(engine->progress(), 0.5);
    engine->pause();
}

TEST_F(TransportHooks, TheTickEndsARenderedMasterThatStoppedAndPutsItBackAtTheStart) {
    makeEngine();  // no live audio: the render plays on the rendered-master player
    engine->installMastered(folder.constant("master.wav", 0.1f, 0.1f, RATE, RATE), 0.5, true);
    ASSERT_NE(engine->renderedMasterPlayer(), nullptr);
    ASSERT_TRUE(engine->isPlaying());
    ASSERT_TRUE(engine->playingMastered());
    engine->renderedMasterPlayer()->pause();

    engine->tick();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_FALSE(engine->displayTimerActive());
    EXPECT_FALSE(engine->renderedMasterPlayer()->isPlaying());
    EXPECT_EQ(engine->renderedMasterPlayer()->currentTime(), 0.0);
}

// ---------------------------------------------------------------------------------------------
// The reference player's gain and pan

TEST_F(TransportHooks, TheReferencePlayerFollowsTheReferenceAuditionGainAndTheChannelMute) {
    makeEngine();
    loadSong();
    engine->loadReference(referenceFile());
    ASSERT_NE(engine->referencePlayer(), nullptr);
    EXPECT_EQ(engine->referencePlayer()->volume(), 1.0f);

    engine->monitoring().setGainMatchEnabled(true);
    engine->monitoring().setPassageMatchGains(PassageMatchGains{1.0f, 0.8f, 0.5f});
    EXPECT_EQ(engine->referencePlayer()->volume(), 0.5f);
    // The monitor fade scales it: silent at the bottom of a seek fade, the gain again after it.
    engine->seek(0.5);
    engine->switchToReference();
    engine->play();
    engine->seek(0.25);  // a seek fade on the reference
    advance(20.0);       // fully down
    EXPECT_EQ(engine->referencePlayer()->volume(), 0.0f);
    advance(200.0);  // and back up
    EXPECT_EQ(engine->referencePlayer()->volume(), 0.5f);
    engine->pause();

    // A muted left channel leaves the right heard on every plain player, the reference too.
    engine->monitoring().toggleChannelMute(model::OutputChannelMute::left);
    EXPECT_EQ(engine->referencePlayer()->pan(), 1.0f);
    EXPECT_EQ(engine->origPlayer()->pan(), 1.0f);
    engine->monitoring().toggleChannelMute(model::OutputChannelMute::right);
    EXPECT_EQ(engine->referencePlayer()->pan(), -1.0f);
    engine->monitoring().clearChannelMute();
    EXPECT_EQ(engine->referencePlayer()->pan(), 0.0f);
}

TEST_F(TransportHooks, LoadingClearingOrReleasingTheReferenceDropsThePassageGains) {
    const struct {
        const char* what;
        void (*act)(RealtimeEngine&, const std::string&);
    } cases[] = {
        {"load another", [](RealtimeEngine& e, const std::string& file) { e.loadReference(file); }},
        {"clear", [](RealtimeEngine& e, const std::string&) { e.clearReference(); }},
        {"release", [](RealtimeEngine& e, const std::string&) { e.releaseSessionAudio(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeEngine();
        loadSong();
        const std::string file = referenceFile();
        engine->loadReference(file);
        engine->monitoring().setGainMatchEnabled(true);
        engine->monitoring().setPassageMatchGains(PassageMatchGains{1.0f, 0.8f, 0.5f});
        ASSERT_EQ(engine->monitoring().referenceAuditionGain(), 0.5f);
        c.act(*engine, file);
        EXPECT_FALSE(engine->monitoring().passageMatchGains().has_value());
        EXPECT_EQ(engine->monitoring().referenceAuditionGain(), 1.0f);
        if (engine->referencePlayer()) {
            EXPECT_EQ(engine->referencePlayer()->volume(), 1.0f);
        }
    }
}

TEST_F(TransportHooks, ReleasingTheSessionAudioPutsTheAnalyzerTracesAtRest) {
    makeEngine();
    loadSong();
    engine->monitoring().preEQSpectrum().assign(192, -20.0f);
    engine->monitoring().colorAddedSpectrum().assign(160, -30.0f);
    engine->monitoring().setSpectrumAnalysisBusy(true);
    engine->releaseSessionAudio();
    const std::vector<float> rest(160, -96.0f);
    EXPECT_EQ(engine->monitoring().preEQSpectrum(), rest);
    EXPECT_EQ(engine->monitoring().postEQSpectrum(), rest);
    EXPECT_EQ(engine->monitoring().colorInputSpectrum(), rest);
    EXPECT_EQ(engine->monitoring().colorAddedSpectrum(), rest);
    EXPECT_FALSE(engine->monitoring().spectrumAnalysisBusy());
    EXPECT_EQ(engine->monitoring().lastSpectrumAnalyzedWrites(), -1);
}

TEST_F(TransportHooks, DiscardingAStemReloadDropsItsHalfLoadedAudio) {
    makeEngine();
    loadSong();
    engine->play();
    const uint64_t generation = engine->beginStemReload();
    std::optional<bool> loaded;
    engine->loadStemsIntoEngine({folder.constant("stem.wav", 0.1f, 0.1f, 4800, RATE)}, {0.0f}, 0.0, generation,
                                false, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(testing::waitFor([&] { return loaded.has_value(); }));
    ASSERT_TRUE(engine->hasData());

    engine->discardStemReloadAudio();
    EXPECT_FALSE(engine->stemReloadGeneration().has_value());
    EXPECT_FALSE(engine->hasData());
    EXPECT_FALSE(engine->masteredReady());
    EXPECT_EQ(engine->audioBox(), nullptr);
    EXPECT_EQ(engine->originalAudioBox(), nullptr);
    EXPECT_TRUE(engine->resampledAudioCache().empty());
    EXPECT_EQ(engine->stemMix(), nullptr);
    EXPECT_EQ(engine->origPlayer(), nullptr);
    EXPECT_EQ(engine->renderedMasterPlayer(), nullptr);
    EXPECT_FALSE(engine->isAudioEngineRunning());
    EXPECT_FALSE(engine->isPlaying());
    // Nothing is left to play; the reload no longer holds the request either.
    engine->play();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_FALSE(engine->completeStemReload(generation));
}

// ---------------------------------------------------------------------------------------------
// The translation check

TEST_F(TransportHooks, EverySwitchToTheReferenceEndsTheTranslationCheckFirst) {
    makeEngine();
    loadSong();
    int ended = 0;
    bool wasReferenceWhenEnded = true;
    engine->setEndTranslationCheck([&] {
        ++ended;
        wasReferenceWhenEnded = engine->playingReference();
    });
    engine->switchToReference();  // no reference: nothing happens
    EXPECT_EQ(ended, 0);

    engine->loadReference(referenceFile());
    engine->switchToReference();  // paused
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(wasReferenceWhenEnded);

    engine->switchTo(false);
    engine->play();
    engine->switchToReference();  // playing: before the switch fade begins
    EXPECT_EQ(ended, 2);
    EXPECT_FALSE(wasReferenceWhenEnded);
    advance(400.0);
    EXPECT_TRUE(engine->playingReference());
    EXPECT_EQ(ended, 2);
    engine->pause();
}

TEST_F(TransportHooks, ASwitchHeldBackByARevisionChangeEndsTheCheckWhenItIsReplayed) {
    makeEngine();
    loadSong();
    engine->loadReference(referenceFile());
    int ended = 0;
    engine->setEndTranslationCheck([&] { ++ended; });
    engine->dsp().dsp_processingRevision = 3;
    engine->play();
    ASSERT_TRUE(engine->deferProcessingRevisionChange(2, [this] { engine->dsp().dsp_processingRevision = 2; }));
    engine->switchToReference();
    EXPECT_EQ(ended, 0);  // queued
    advance(1500.0);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(engine->playingReference());
    engine->pause();
}

TEST_F(TransportHooks, TheEnginesOwnCheckEndsOnTheReferenceAndItsRoomLengthensTheDrain) {
    // No hooks set by the test: the engine's own translation check and headphone setup answer.
    makeEngine();
    loadSong();
    engine->loadReference(referenceFile());
    const int64_t drainWithoutRoom = engine->playbackDrainFrames();
    engine->translationCheck().select(TranslationPerspective::car);
    ASSERT_TRUE(engine->translationCheck().baseline().has_value());
    ASSERT_EQ(engine->headphones().room().id, "car");
    // The car room at full mix adds its tail: floor(48000 x 32768 / 48000) frames at 48 kHz.
    EXPECT_EQ(engine->playbackDrainFrames() - drainWithoutRoom,
              static_cast<int64_t>(std::floor(engine->sampleRate() * 32768.0 / 48000.0)));

    engine->switchToReference();
    EXPECT_FALSE(engine->translationCheck().baseline().has_value());
    EXPECT_FALSE(engine->headphones().enabled());  // the listener's own setup: monitoring was off
    EXPECT_EQ(engine->playbackDrainFrames(), drainWithoutRoom);
}

// ---------------------------------------------------------------------------------------------
// The drain's linear-EQ and headphone terms

struct DrainTermCase {
    const char* what;
    int revision;
    enum { neverPublished, flat, linearBell } eq;
    bool headphoneRoom;
    int64_t expected;  // worked by hand at 44.1 kHz
};

TEST_F(TransportHooks, DrainFramesCountTheLinearPhaseEQAndTheHeadphoneRoom) {
    // Unprocessed side, no song (44.1 kHz): clarity 0.04 × 44100 = 1764 -> 2048, and 512; from
    // revision 2 (8192 + 1) / 2 + 512 = 4608 more. The EQ kernel has 8193 taps at revision 1, and
    // P(0.17 × 44100 = 7497) + 1 = 8193 from revision 2: an identity kernel once published adds
    // 8193 / 2 = 4096, a shaped one 8192. The room: floor(44100 × 32768 / 48000) = 30105.
    const DrainTermCase cases[] = {
        {"revision 1, never published", 1, DrainTermCase::neverPublished, false, 2560},
        {"revision 1, flat EQ published", 1, DrainTermCase::flat, false, 2560 + 4096},
        {"revision 1, linear bell", 1, DrainTermCase::linearBell, false, 2560 + 8192},
        {"revision 3, never published", 3, DrainTermCase::neverPublished, false, 7168},
        {"revision 3, flat EQ published", 3, DrainTermCase::flat, false, 7168 + 4096},
        {"revision 3, linear bell", 3, DrainTermCase::linearBell, false, 7168 + 8192},
        {"revision 3, headphone room", 3, DrainTermCase::neverPublished, true, 7168 + 30105},
    };
    for (const DrainTermCase& c : cases) {
        SCOPED_TRACE(c.what);
        RealtimeEngineOptions options = testing::nullOptions(44100.0);
        options.clock = clock;
        engine = std::make_unique<RealtimeEngine>(options);
        ASSERT_EQ(engine->sampleRate(), 44100.0);
        engine->dsp().dsp_processingRevision = c.revision;
        if (c.eq != DrainTermCase::neverPublished) {
            std::vector<model::EQBandParam> bands;
            if (c.eq == DrainTermCase::linearBell) {
                model::EQBandParam bell;
                bell.id = "eq-mid";
                bell.gain = 3.0;
                bell.phaseMode = model::EQPhaseMode::linear;
                bands.push_back(bell);
            }
            engine->configureLiveEQ(bands, 1.0f, 44100.0);
        }
        engine->setHeadphoneRoomHeard([room = c.headphoneRoom] { return room; });
        EXPECT_EQ(engine->playbackDrainFrames(), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Installing a render

TEST_F(TransportHooks, InstallingARenderWithLiveAudioKeepsTheSideHeardAndThePlayhead) {
    makeEngine();
    loadSong();
    engine->dsp().dsp_enabled = false;
    engine->switchTo(false);
    engine->seek(0.25);
    engine->installMastered(folder.constant("master.wav", 0.1f, 0.1f, RATE, RATE), std::nullopt, false);
    EXPECT_TRUE(engine->dsp().dsp_enabled);
    EXPECT_FALSE(engine->playingMastered());
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->renderedMasterPlayer(), nullptr);  // the chain makes the master from memory
    EXPECT_EQ(framePosition(), 24000);
    EXPECT_EQ(engine->progress(), 0.25);

    // While the original plays it stays heard.
    engine->play();
    engine->installMastered(folder.path() + "/master.wav", std::nullopt, false);
    EXPECT_FALSE(engine->playingMastered());
    EXPECT_TRUE(engine->isPlaying());
    engine->pause();
}

TEST_F(TransportHooks, InstallingARenderWithForcePlayPlaysTheMasteredSideFromTheGivenTime) {
    makeEngine();
    loadSong();
    engine->switchTo(false);
    const uint64_t epochBefore = epoch();
    engine->installMastered(folder.constant("master.wav", 0.1f, 0.1f, RATE, RATE), 1.0, true);
    EXPECT_TRUE(engine->playingMastered());
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_TRUE(velmar_realtime_get_should_play(engine->realtimeState()));
    EXPECT_GE(framePosition(), 48000);    // from 1.0 s on (the stream may have moved it since)
    EXPECT_LT(framePosition(), 48000 + RATE / 2);
    EXPECT_EQ(epoch(), epochBefore);  // not a seek
    engine->pause();
}

TEST_F(TransportHooks, InstallingARenderWithoutLiveAudioMakesTheRenderedMasterPlayer) {
    makeEngine();
    // Gain match with the master 6.0206 dB louder: the mastered side at 10^(-6.0206 / 20) = 0.5.
    engine->monitoring().setMeasuredLoudnessOffsetDB(6.0206f);
    engine->monitoring().setGainMatchEnabled(true);
    engine->monitoring().toggleChannelMute(model::OutputChannelMute::right);
    // A one-second render and a playhead at 5 s: the player waits 10 ms before its end.
    engine->installMastered(folder.constant("master.wav", 0.1f, 0.1f, RATE, RATE), 5.0, false);
    ASSERT_NE(engine->renderedMasterPlayer(), nullptr);
    EXPECT_NEAR(engine->renderedMasterPlayer()->currentTime(), 0.99, 1.0 / RATE);
    EXPECT_NEAR(engine->renderedMasterPlayer()->volume(), 0.5f, 1e-5f);
    EXPECT_EQ(engine->renderedMasterPlayer()->pan(), -1.0f);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_TRUE(engine->dsp().dsp_enabled);
    EXPECT_EQ(framePosition(), 0);  // nothing loaded: every time clamps to frame 0
}

TEST_F(TransportHooks, ANewRenderWhileThePreviousOneSoundsCarriesOnFromTheSamePlace) {
    makeEngine();  // no live audio
    engine->installMastered(folder.constant("first.wav", 0.1f, 0.1f, RATE, RATE), 0.25, true);
    ASSERT_TRUE(engine->renderedMasterPlayer()->isPlaying());
    engine->installMastered(folder.constant("second.wav", 0.2f, 0.2f, RATE, RATE), 0.5, false);
    ASSERT_NE(engine->renderedMasterPlayer(), nullptr);
    EXPECT_TRUE(engine->renderedMasterPlayer()->isPlaying());
    EXPECT_GE(engine->renderedMasterPlayer()->currentTime(), 0.5);
    EXPECT_TRUE(engine->isPlaying());
    engine->pause();
}

TEST_F(TransportHooks, AnUnreadableRenderSaysWhyAndLeavesNoRenderedMasterPlayer) {
    makeEngine();
    engine->installMastered(folder.constant("master.wav", 0.1f, 0.1f, RATE, RATE), 0.0, false);
    ASSERT_NE(engine->renderedMasterPlayer(), nullptr);
    const std::string missing = folder.path() + "/gone.wav";
    std::string reason;
    ASSERT_EQ(FilePlayer::open(missing, AudioBackendKind::null, RATE, &reason, false), nullptr);
    engine->dsp().dsp_enabled = false;
    engine->installMastered(missing, 0.0, false);
    EXPECT_EQ(engine->renderedMasterPlayer(), nullptr);
    EXPECT_EQ(engine->liveEngineError(), "Could not load the rendered master: " + reason);
    EXPECT_TRUE(engine->dsp().dsp_enabled);
}

}  // namespace
}  // namespace velmar::playback
