// Built with ThreadSanitizer: the null backend's render thread plays the whole chain with the
// dynamics and colour stages on while the main thread publishes settings, moves the three-band
// saturator's crossovers (both kernel hand-overs), requests chain resets and, between buffers,
// replaces the song by one at another rate. Any data race ends the program.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "unit/playback/engine_test_support.h"

namespace velmar::playback {
namespace render_dynamics_tsan_test {

using testing::nullOptions;
using testing::settle;

AudioDataPtr tone(double rate, double seconds) {
    const size_t frames = static_cast<size_t>(rate * seconds);
    std::vector<float> samples(frames);
    for (size_t k = 0; k < frames; ++k) {
        const double t = static_cast<double>(k) / rate;
        samples[k] = static_cast<float>(0.4 * std::sin(2.0 * 3.14159 * 220.0 * t) *
                                        (0.6 + 0.4 * std::sin(2.0 * 3.14159 * 3.0 * t)));
    }
    return AudioData::make(samples, samples, rate);
}

TEST(EngineTsan, SettingsKernelsResetsAndRateChangesWhilePlaying) {
    RealtimeEngine engine(nullOptions(48000.0));
    live::LiveDSPProperties& d = engine.dsp();
    d.dsp_enabled = true;
    d.dsp_thresh = -30.0f;
    d.dsp_ratio = 1.5f;
    d.dsp_comp2Thresh = -60.0f;
    d.dsp_impactMidAttack = 0.5f;
    d.dsp_loudnessEnabled = true;
    d.dsp_limiterArchitectureAdaptive = true;
    d.dsp_ceiling = 0.7f;
    d.dsp_limRelC = 0.9999f;
    d.dsp_drive = 0.4f;
    d.dsp_driveMultiplier = 3.0f;
    d.dsp_driveBlendMax = 1.0f;
    d.dsp_driveBandLo = 100.0f;
    d.dsp_driveBandHi = 8000.0f;
    d.dsp_analogDepth = 0.8f;
    d.dsp_satLinearPhase = true;

    engine.rebuildSourceNode(48000.0, tone(48000.0, 4.0));
    live::LiveDSPProperties heard = engine.dsp();
    heard.playingMastered = true;
    live::publishDSPParameters(engine.realtimeState(), heard);
    velmar_realtime_set_should_play(engine.realtimeState(), true);
    ASSERT_TRUE(engine.startLiveEngineIfNeeded());

    for (int round = 0; round < 12; ++round) {
        heard = engine.dsp();
        heard.playingMastered = true;
        heard.dsp_satMultiband = round % 3 != 0;
        heard.dsp_processingRevision = 1 + round % 3;
        heard.dsp_limiterArchitectureAdaptive = round % 2 == 0;
        heard.dsp_compRMS = round % 4 < 2;
        engine.dsp().dsp_processingRevision = heard.dsp_processingRevision;
        live::publishDSPParameters(engine.realtimeState(), heard);
        for (int k = 0; k < 4; ++k) engine.publishSaturatorKernels(150.0 + 37.0 * (round + k), 2000.0 + 211.0 * k);
        if (round % 5 == 4) velmar_realtime_request_dsp_reset(engine.realtimeState());
        if (round == 6) {
            // A new output rate arrives as new audio with a new stream.
            engine.rebuildSourceNode(44100.0, tone(44100.0, 4.0));
            ASSERT_TRUE(engine.startLiveEngineIfNeeded());
            // Let the new stream render a few buffers however slow the instrumented build is.
            velmar_realtime_drain_meters(engine.realtimeState());
            uint64_t played = 0;
            EXPECT_TRUE(testing::waitFor([&] {
                played += velmar_realtime_drain_meters(engine.realtimeState()).frameCount;
                return played >= 2048;
            }));
        }
        settle(40);
    }
    engine.stopAudioEngine();
    EXPECT_EQ(engine.limiterStage().classic().lookaheadSamples(), 110);
}

}  // namespace
}  // namespace velmar::playback
