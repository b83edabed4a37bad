// The live engine object: construction with its real-time state, song loads and their outcomes
// (superseded loads, the output-rate copy, the error texts, the memory refusal with the fallback
// player still playing), stem loads, the running flag and teardown with a load in flight.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "unit/playback/engine_test_support.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace realtime_engine_test {

using testing::nullOptions;
using testing::settle;
using testing::TempAudioFolder;
using testing::waitFor;

constexpr const char* PREFIX = "Could not load audio into the live mastering engine: ";

TEST(RealtimeEngine, AdoptsTheLaunchStateOnceThenMakesItsOwn) {
    RealtimeState* prepared = velmar_realtime_state_create();
    ASSERT_NE(prepared, nullptr);
    RealtimeEngine::launchState.store(prepared);
    RealtimeEngine first(nullOptions());
    EXPECT_EQ(first.realtimeState(), prepared);
    EXPECT_EQ(RealtimeEngine::launchState.load(), nullptr);
    RealtimeEngine second(nullOptions());
    EXPECT_NE(second.realtimeState(), nullptr);
    EXPECT_NE(second.realtimeState(), prepared);
}

TEST(RealtimeEngine, AFreshEngineHasPublishedItsParametersAndHoldsNoAudio) {
    RealtimeEngine engine(nullOptions());
    const DSPParameterBlock block = velmar_realtime_read_dsp_parameters(engine.realtimeState());
    EXPECT_EQ(block.sourcePeakDB, -6.0f);
    EXPECT_EQ(block.monitorFade, 1.0f);
    EXPECT_FALSE(engine.masteredReady());
    EXPECT_EQ(engine.audioBox(), nullptr);
    EXPECT_EQ(engine.sampleRate(), 44100.0);
    EXPECT_FALSE(engine.startLiveEngineIfNeeded());  // no source yet
}

TEST(RealtimeEngine, A44100SongAt48000IsHeldAtBothRatesAndKeepsItsDuration) {
    TempAudioFolder folder;
    RealtimeEngine engine(nullOptions(48000.0));
    bool result = false, finished = false;
    engine.loadAudioIntoEngine(folder.constant("song.wav", 0.5f, 0.25f, 44100, 44100), std::nullopt, false,
                               [&](bool ok) { result = ok, finished = true; });
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_TRUE(result);
    EXPECT_TRUE(engine.masteredReady());
    EXPECT_TRUE(engine.hasData());
    EXPECT_EQ(engine.originalAudioBox()->sr, 44100.0);
    EXPECT_EQ(engine.audioBox()->sr, 48000.0);
    EXPECT_EQ(engine.duration(), 1.0);
    EXPECT_EQ(engine.analysisSampleRate(), 44100.0);
    ASSERT_EQ(engine.resampledAudioCache().count(48000), 1u);
    EXPECT_EQ(engine.resampledAudioCache().at(48000), engine.audioBox());
    EXPECT_FALSE(engine.liveEngineError().has_value());
    const DSPParameterBlock block = velmar_realtime_read_dsp_parameters(engine.realtimeState());
    EXPECT_NEAR(block.sourcePeakDB, -6.0206, 1e-3);
    // Without resumption a fallback player is made on the file.
    ASSERT_NE(engine.origPlayer(), nullptr);
}

TEST(RealtimeEngine, ADeviceAt8000HzKeepsTheSongsRateAndPutsStemsAt48000) {
    TempAudioFolder folder;
    RealtimeEngine engine(nullOptions(8000.0));
    bool song = false;
    engine.loadAudioIntoEngine(folder.constant("song.wav", 0.5f, 0.5f, 4410, 44100), std::nullopt, false,
                               [&](bool ok) { song = ok; });
    ASSERT_TRUE(waitFor([&] { return song; }));
    EXPECT_EQ(engine.audioBox()->sr, 44100.0);
    EXPECT_EQ(engine.audioBox(), engine.originalAudioBox());
    std::optional<bool> stems;
    engine.loadStemsIntoEngine({folder.constant("stem.wav", 0.5f, 0.5f, 4410, 44100)}, {0.0f}, 0.0, std::nullopt,
                               false, [&](bool ok) { stems = ok; });
    ASSERT_TRUE(waitFor([&] { return stems.has_value(); }));
    ASSERT_TRUE(*stems);
    EXPECT_EQ(engine.stemMix()->boxes()[0]->sr, 48000.0);
}

TEST(RealtimeEngine, OpeningBWhileALoadsInstallsOnlyB) {
    TempAudioFolder folder;
    const std::string songA = folder.constant("a.wav", 0.3f, 0.3f, 96000, 48000);
    const std::string songB = folder.constant("b.wav", 0.7f, 0.7f, 48000, 48000);
    RealtimeEngine engine(nullOptions());
    int installs = 0;
    QObject::connect(&engine, &RealtimeEngine::masteredReadyChanged, [&] { installs += engine.masteredReady(); });
    engine.loadOriginal(songA);
    engine.loadOriginal(songB);
    ASSERT_TRUE(waitFor([&] { return engine.masteredReady(); }));
    settle(300);  // let A's late completion arrive and lapse
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(engine.audioBox()->l[0], 0.7f);
    EXPECT_EQ(engine.duration(), 1.0);
    EXPECT_FALSE(engine.liveEngineError().has_value());

    // The same through direct loads: the earlier one reports false.
    std::optional<bool> first, second;
    engine.loadAudioIntoEngine(songA, std::nullopt, false, [&](bool ok) { first = ok; });
    engine.loadAudioIntoEngine(songB, std::nullopt, false, [&](bool ok) { second = ok; });
    ASSERT_TRUE(waitFor([&] { return first.has_value() && second.has_value(); }));
    EXPECT_FALSE(*first);
    EXPECT_TRUE(*second);
    EXPECT_EQ(engine.audioBox()->l[0], 0.7f);
}

TEST(RealtimeEngine, AnEmptyFileFailsWithItsNameAndLeavesNoLiveAudio) {
    TempAudioFolder folder;
    RealtimeEngine engine(nullOptions());
    engine.loadOriginal(folder.write("empty.wav", {}, 2, 48000));
    ASSERT_TRUE(waitFor([&] { return engine.liveEngineError().has_value(); }));
    EXPECT_EQ(*engine.liveEngineError(),
              std::string(PREFIX) + "empty.wav is empty or too long for the live playback engine.");
    EXPECT_FALSE(engine.masteredReady());
    EXPECT_FALSE(engine.hasData());
}

TEST(RealtimeEngine, NotEnoughMemoryRefusesLivePlaybackButTheFallbackPlays) {
    TempAudioFolder folder;
    auto options = nullOptions();
    options.systemMemory = [] { return SystemMemory{1024, 4096}; };
    RealtimeEngine engine(options);
    engine.loadOriginal(folder.constant("song.wav", 0.5f, 0.5f, 48000, 48000));
    ASSERT_TRUE(waitFor([&] { return engine.liveEngineError().has_value(); }));
    EXPECT_EQ(engine.liveEngineError()->rfind(std::string(PREFIX) + "This track needs about ", 0), 0u);
    EXPECT_NE(engine.liveEngineError()->find("Close other applications or use a shorter file."), std::string::npos);
    EXPECT_FALSE(engine.masteredReady());
    EXPECT_EQ(engine.duration(), 1.0);
    ASSERT_NE(engine.origPlayer(), nullptr);
    ASSERT_TRUE(engine.origPlayer()->play());
    EXPECT_TRUE(waitFor([&] { return engine.origPlayer()->currentTime() > 0.05; }, 5000));
}

TEST(RealtimeEngine, FourteenStemsBecomeTwelveAndAnEmptyListAnEmptyMix) {
    TempAudioFolder folder;
    std::vector<std::string> paths;
    for (int k = 0; k < 14; ++k) {
        paths.push_back(folder.constant("stem" + std::to_string(k) + ".wav", 0.01f * float(k), 0.0f, 4800, 44100));
    }
    RealtimeEngine engine(nullOptions(48000.0));
    std::optional<bool> result;
    engine.loadStemsIntoEngine(paths, std::vector<float>(14, -6.0f), -3.0, std::nullopt, false,
                               [&](bool ok) { result = ok; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    ASSERT_NE(engine.stemMix(), nullptr);
    EXPECT_EQ(engine.stemMix()->count(), 12);
    EXPECT_EQ(engine.stemBoxesRetained().size(), 12u);
    EXPECT_EQ(engine.stemMix()->boxes()[0]->sr, 48000.0);
    EXPECT_NEAR(engine.stemMix()->gains()[3], std::pow(10.0, -6.0 / 20.0), 1e-6);
    EXPECT_NEAR(engine.stemMix()->headroom(), std::pow(10.0, -3.0 / 20.0), 1e-12);

    result.reset();
    engine.loadStemsIntoEngine({}, {}, 0.0, std::nullopt, false, [&](bool ok) { result = ok; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(engine.stemMix()->count(), 0);
}

TEST(RealtimeEngine, AStemThatCannotBeDecodedKeepsThePreviousMix) {
    TempAudioFolder folder;
    RealtimeEngine engine(nullOptions());
    std::optional<bool> result;
    engine.loadStemsIntoEngine({folder.constant("good.wav", 0.1f, 0.1f, 4800, 48000)}, {0.0f}, 0.0, std::nullopt,
                               false, [&](bool ok) { result = ok; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    const auto previous = engine.stemMix();
    result.reset();
    engine.loadStemsIntoEngine({folder.constant("fine.wav", 0.1f, 0.1f, 4800, 48000), folder.path() + "/gone.wav"},
                               {0.0f, 0.0f}, 0.0, std::nullopt, false, [&](bool ok) { result = ok; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(*engine.liveEngineError(), "Could not decode gone.wav for live monitoring.");
    EXPECT_EQ(engine.stemMix(), previous);
}

TEST(RealtimeEngine, PlaysOnTheNullBackendAndCountsAsStoppedOnlyAfterTheStop) {
    TempAudioFolder folder;
    RealtimeEngine engine(nullOptions());
    bool finished = false;
    engine.loadAudioIntoEngine(folder.constant("song.wav", 0.5f, 0.5f, 480000, 48000), std::nullopt, false,
                               [&](bool) { finished = true; });
    ASSERT_TRUE(waitFor([&] { return finished; }));
    engine.playMastered();
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_TRUE(engine.isAudioEngineRunning());
    RealtimeState* state = engine.realtimeState();
    ASSERT_TRUE(waitFor([&] { return velmar_realtime_get_frame_position(state) >= 2048; }, 5000));
    engine.stopAudioEngine();
    EXPECT_FALSE(engine.isAudioEngineRunning());
    const int64_t stoppedAt = velmar_realtime_get_frame_position(state);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(velmar_realtime_get_frame_position(state), stoppedAt);
    // While stopped the main thread may reset the chain itself.
    engine.resetDSPState();
    EXPECT_TRUE(engine.startLiveEngineIfNeeded());
    ASSERT_TRUE(waitFor([&] { return velmar_realtime_get_frame_position(state) > stoppedAt; }, 5000));
    engine.pause();
    EXPECT_FALSE(engine.isPlaying());
}

TEST(RealtimeEngine, APlayRequestDuringTheLoadStartsLivePlaybackOnceInstalled) {
    TempAudioFolder folder;
    RealtimeEngine engine(nullOptions());
    engine.loadOriginal(folder.constant("song.wav", 0.5f, 0.5f, 48000, 48000));
    engine.playMastered();  // no live audio yet: remembered
    EXPECT_TRUE(engine.pendingMasteredPlay());
    ASSERT_TRUE(waitFor([&] { return engine.isPlaying(); }));
    EXPECT_TRUE(engine.masteredReady());
    EXPECT_FALSE(engine.pendingMasteredPlay());
}

TEST(RealtimeEngine, EndsCleanlyWithALoadInFlight) {
    TempAudioFolder folder;
    const std::string song = folder.constant("long.wav", 0.5f, 0.5f, 48000 * 60, 48000);
    for (int k = 0; k < 3; ++k) {
        auto engine = std::make_unique<RealtimeEngine>(nullOptions(44100.0));
        engine->loadOriginal(song);
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * k));
        engine.reset();
        settle(20);
    }
}

}  // namespace
}  // namespace velmar::playback
