// The dynamics and colour stages under the render guard: a whole song plays on the null backend
// with the bus compressors, Impact, colour (single band at 4x, the three-band saturator on both
// linear-phase splits), analog depth and both limiters switched on while the main thread moves
// the saturator's crossovers; then songs at new rates arrive between buffers. No callback may
// allocate, free, lock or write.
#include <gtest/gtest.h>

#include <cmath>

#include "support/live_chain.h"
#include "unit/playback/engine_test_support.h"
#include "unit/playback/render_guard.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace render_dynamics_guard_test {

using testing::nullOptions;
using testing::RenderViolations;
using testing::TempAudioFolder;
using testing::playFrames;
using testing::waitFor;

std::vector<float> music(int64_t frames, double rate) {
    std::vector<float> out(static_cast<size_t>(frames));
    for (int64_t k = 0; k < frames; ++k) {
        const double t = static_cast<double>(k) / rate;
        const double burst = std::exp(-40.0 * std::fmod(t, 0.25));
        out[static_cast<size_t>(k)] = static_cast<float>(0.3 * std::sin(2.0 * 3.14159 * 110.0 * t) +
                                                         0.5 * burst * std::sin(2.0 * 3.14159 * 2500.0 * t));
    }
    return out;
}

void switchEverythingOn(live::LiveDSPProperties& d, double rate) {
    testing::dynamicsAndColourStagesOn(d, rate);
    d.dsp_ceiling = 0.5f;
}

TEST(RenderGuardDynamics, AWholeSongWithEveryDynamicsAndColourStageOn) {
    TempAudioFolder folder;
    const std::vector<float> mono = music(44100 * 3, 44100.0);
    std::vector<float> interleaved(mono.size() * 2);
    for (size_t k = 0; k < mono.size(); ++k) interleaved[2 * k] = interleaved[2 * k + 1] = mono[k];
    const std::string song = folder.write("song.wav", interleaved, 2, 44100);

    RealtimeEngine engine(nullOptions(48000.0));
    bool loaded = false;
    engine.loadAudioIntoEngine(song, std::nullopt, false, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    switchEverythingOn(engine.dsp(), 48000.0);
    engine.publishDSPParameters();
    // The meter taps too, so the colour stage's analyzer pair and the stage reports are taken.
    velmar_realtime_set_analyzer_enabled(engine.realtimeState(), true);
    velmar_realtime_set_scope_enabled(engine.realtimeState(), true);

    testing::installRenderGuard();
    testing::resetRenderViolations();
    engine.playMastered();
    ASSERT_TRUE(engine.isPlaying());
    EXPECT_TRUE(playFrames(engine, 8000));

    // The three-band saturator on the 513-tap split, its crossovers moving while it plays.
    engine.dsp().dsp_satMultiband = true;
    engine.dsp().dsp_satLinearPhase = true;
    engine.publishDSPParameters();
    for (int k = 0; k < 6; ++k) {
        engine.publishSaturatorKernels(200.0 + 50.0 * k, 2500.0 + 300.0 * k);
        EXPECT_TRUE(playFrames(engine, 1500));
    }
    // The precision split (revision 2), then back to the single band at revision 3 with an era
    // change, punchy compression and delta listen.
    engine.dsp().dsp_processingRevision = 2;
    engine.publishDSPParameters();
    for (int k = 0; k < 3; ++k) {
        engine.publishSaturatorKernels(300.0 + 40.0 * k, 3000.0);
        EXPECT_TRUE(playFrames(engine, 3000));
    }
    engine.dsp().dsp_processingRevision = 3;
    engine.dsp().dsp_satMultiband = false;
    engine.dsp().dsp_analogEra = 1;
    engine.dsp().dsp_compRMS = false;
    engine.dsp().dsp_colorDeltaListen = true;
    engine.dsp().dsp_limiterArchitectureAdaptive = false;
    engine.publishDSPParameters();
    EXPECT_TRUE(playFrames(engine, 6000));
    velmar_realtime_request_dsp_reset(engine.realtimeState());
    EXPECT_TRUE(playFrames(engine, 4000));

    engine.pause();
    engine.stopAudioEngine();
    testing::removeRenderGuard();
    const RenderViolations seen = testing::renderViolations();
    EXPECT_EQ(seen.total(), 0u) << "allocations " << seen.allocations << ", frees " << seen.frees << ", locks "
                                << seen.locks << ", writes " << seen.writes;
}

// Songs at 48, 44.1, 96 and 8 kHz one after the other, each continuing where the last buffer left
// off: the limiters, crossovers and colour filters are redesigned on the render thread.
TEST(RenderGuardDynamics, ARateChangeBetweenBuffersReconfiguresWithoutAViolation) {
    RealtimeEngine engine(nullOptions(48000.0));
    switchEverythingOn(engine.dsp(), 48000.0);
    testing::publishMastered(engine);
    velmar_realtime_set_should_play(engine.realtimeState(), true);

    std::vector<AudioDataPtr> songs;
    for (double rate : {48000.0, 44100.0, 96000.0, 8000.0, 48000.0}) {
        const std::vector<float> samples = music(static_cast<int64_t>(rate) * 2, rate);
        songs.push_back(AudioData::make(samples, samples, rate));
    }
    testing::installRenderGuard();
    testing::resetRenderViolations();
    for (const AudioDataPtr& song : songs) {
        testing::BoxRenderer renderer(engine, song);
        OfflineAudioDriver driver(renderer, 512);
        for (int k = 0; k < 20; ++k) driver.renderBuffer();
        EXPECT_EQ(engine.limiterStage().classic().lookaheadSamples(),
                  std::max<int64_t>(1, std::llround(0.0025 * song->sr)));
    }
    testing::removeRenderGuard();
    const RenderViolations seen = testing::renderViolations();
    EXPECT_EQ(seen.total(), 0u) << "allocations " << seen.allocations << ", frees " << seen.frees << ", locks "
                                << seen.locks << ", writes " << seen.writes;
}

}  // namespace
}  // namespace velmar::playback
