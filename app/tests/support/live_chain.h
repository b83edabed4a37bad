#pragma once
// Live-chain fixtures shared by the playback tests and the live bench: music-like material, a
// renderer that feeds it to the callback, the dynamics, colour and limiter stages at rest, every
// stage switched on, and the settings published as heard on the mastered side without a loaded
// song. No test framework here, so the bench can use it too.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "playback/engine/realtime_engine.h"

namespace velmar::playback::testing {

// Music-like material: a bass line, a 2.5 kHz burst every quarter second, some noise and a slow
// stereo difference, so that detectors, limiters and the stereo stages all have work to do.
inline AudioDataPtr musicLikeSong(double seconds, double rate) {
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> left(frames), right(frames);
    uint32_t noise = 12345u;
    for (size_t k = 0; k < frames; ++k) {
        const double t = static_cast<double>(k) / rate;
        const double burst = std::exp(-40.0 * std::fmod(t, 0.25));
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
        const double common = 0.35 * std::sin(2.0 * std::numbers::pi * 55.0 * t) +
                              0.45 * burst * std::sin(2.0 * std::numbers::pi * 2500.0 * t);
        const double side =
            0.1 * std::sin(2.0 * std::numbers::pi * 330.0 * t) * std::sin(2.0 * std::numbers::pi * 0.2 * t);
        left[k] = static_cast<float>(common + side + hiss);
        right[k] = static_cast<float>(common - side - hiss);
    }
    return AudioData::make(std::move(left), std::move(right), rate);
}

// Feeds `box` to the engine's callback.
class BoxRenderer : public AudioRenderer {
public:
    BoxRenderer(RealtimeEngine& engine, AudioDataPtr box) : engine_(engine), box_(std::move(box)) {}
    void render(AudioBufferList& buffers, uint32_t frameCount) noexcept override {
        engine_.fillBuffer(frameCount, buffers, *box_);
    }

private:
    RealtimeEngine& engine_;
    AudioDataPtr box_;
};

// The dynamics, colour and limiter stages at rest, so that after them the chain only delays: bus
// compressors at ratio 1, no Impact, no drive or saturator, no analog depth, output gain and push
// 1 and the classic limiter, under a 0 dBFS ceiling above every peak with `loudness`, else with
// loudness off (it then only delays, whatever the level). DC removal, on from the engine's start,
// goes off too.
inline void restDynamics(live::LiveDSPProperties& d, double rate, bool loudness = true) {
    d.dsp_dcRemove = false;
    d.dsp_thresh = d.dsp_comp2Thresh = -60.0f;
    d.dsp_ratio = d.dsp_comp2Ratio = 1.0f;
    d.dsp_loudnessEnabled = loudness;
    d.dsp_ceiling = 1.0f;
    d.dsp_gain = 1.0f;
    d.dsp_limiterPush = 1.0f;
    d.dsp_limRelC = static_cast<float>(std::exp(-1.0 / (0.09 * rate)));
    d.dsp_truePeakSafetyLock = true;
    d.dsp_impactLowAttack = d.dsp_impactLowSustain = d.dsp_impactMidAttack = 0.0f;
    d.dsp_impactMidSustain = d.dsp_impactHighAttack = d.dsp_impactHighSustain = 0.0f;
    d.dsp_limiterArchitectureAdaptive = false;
    d.dsp_drive = 0.0f;
    d.dsp_satMultiband = false;
    d.dsp_colorDeltaListen = false;
    d.dsp_analogDepth = 0.0f;
}

// The chain on with every stage before the bus compressors and after colour doing real work:
// input gain, DC, rumble and click removal, the dynamic EQ, bass control, de-mud, harshness, one
// resonance notch at 2.5 kHz, smoothness, air, clarity with a match curve, temporal shaping,
// stereo recovery and stereoize, de-ess, width by band and mono bass. The live EQ is separate.
inline void toneAndCleanupStagesOn(live::LiveDSPProperties& d) {
    d.dsp_enabled = true;
    d.dsp_inputGain = 0.9f;
    d.dsp_dcRemove = true;
    d.dsp_dcAlpha = 0.001f;
    d.dsp_subRumble = 0.5f;
    d.dsp_rumbleAlpha = 0.002f;
    d.dsp_clickPop = 0.7f;
    d.dynEqMidAmt = 0.8f;
    d.dynEqHighAmt = 0.5f;
    d.dynEqLowAmt = 0.6f;
    d.dynEqPresenceAmt = 0.4f;
    d.dynEqType[0] = 1;
    d.dsp_bassControl = 0.7f;
    d.dsp_bassControlFreq = 110.0f;
    d.dsp_bassControlMaxReductionDB = 4.0f;
    d.dsp_deMud = 0.6f;
    d.dsp_mudLowAlpha = 0.02f;
    d.dsp_mudHighAlpha = 0.06f;
    d.dsp_harshness = 0.6f;
    d.dsp_harshLowAlpha = 0.3f;
    d.dsp_harshHighAlpha = 0.6f;
    live::LiveResonanceNotch notch;
    notch.id = "cut";
    notch.freqHz = 2500.0;
    notch.depthDB = 4.0;
    d.dsp_resonanceNotches = {notch};
    d.dsp_soothe = 0.8f;
    d.dsp_sootheThreshold = 4.0f;
    d.dsp_sootheMaxReduction = 6.0f;
    d.dsp_sootheLowHz = 200.0f;
    d.dsp_sootheHighHz = 12000.0f;
    d.dsp_sootheSelectivity = 0.5f;
    d.dsp_sootheAttackSeconds = 0.005f;
    d.dsp_sootheReleaseSeconds = 0.1f;
    d.dsp_air = 0.7f;
    d.dsp_airMaxReductionDB = 6.0f;
    d.dsp_clarityActive = true;
    d.dsp_precision.matchCurve.fill(1.5f);
    d.dsp_precision.temporalEnabled = true;
    d.dsp_precision.transient.width = 1.4;
    d.dsp_precision.sustain.color = 0.3;
    d.dsp_precision.recoverEnabled = true;
    d.dsp_precision.stereoizeEnabled = true;
    d.dsp_deEss = 0.6f;
    d.dsp_deEssAlpha = 0.4f;
    d.dsp_width = 0.8f;
    d.dsp_widthHigh = 1.3f;
    d.dsp_bassHz = 120.0f;
}

// The chain on with both bus compressors (RMS, level-relative), Impact, loudness with the
// adaptive limiter and the true-peak lock under a -1 dBFS ceiling, output gain and push, the
// single-band colour at 4x and analog depth in the "vintage" era.
inline void dynamicsAndColourStagesOn(live::LiveDSPProperties& d, double rate) {
    d.dsp_enabled = true;
    d.dsp_thresh = -30.0f;
    d.dsp_ratio = 1.6f;
    d.dsp_compRMS = true;
    d.dsp_comp2Thresh = -24.0f;
    d.dsp_comp2Ratio = 1.5f;
    d.dsp_compReferenceDB = -18.0f;
    d.dsp_impactLowAttack = 0.8f;
    d.dsp_impactHighSustain = -0.5f;
    d.dsp_loudnessEnabled = true;
    d.dsp_limiterArchitectureAdaptive = true;
    d.dsp_truePeakSafetyLock = true;
    d.dsp_ceiling = 0.891f;
    d.dsp_gain = 1.5f;
    d.dsp_limiterPush = 1.4f;
    d.dsp_limRelC = static_cast<float>(std::exp(-1.0 / (0.09 * rate)));
    d.dsp_drive = 0.6f;
    d.dsp_driveMultiplier = 4.0f;
    d.dsp_driveBiasMax = 0.1f;
    d.dsp_driveBlendMax = 1.0f;
    d.dsp_driveBandLo = 120.0f;
    d.dsp_driveBandHi = 9000.0f;
    d.dsp_driveEnergyCoeff = static_cast<float>(std::exp(-1.0 / (0.75 * rate)));
    d.dsp_driveCompAlpha = static_cast<float>(1.0 - std::exp(-1.0 / (0.2 * rate)));
    d.dsp_satOversample = 4;
    d.dsp_analogDepth = 1.0f;
    d.dsp_analogWeight = 0.6f;
    d.dsp_analogMotion = 0.8f;
    d.dsp_analogDimension = 0.5f;
    d.dsp_analogEra = 3;
}

// Publishes the engine's settings as heard on the mastered side: the engine's own publication
// takes the mastered flag from a loaded song, which the tests and the bench do without.
inline void publishMastered(RealtimeEngine& engine) {
    live::LiveDSPProperties properties = engine.dsp();
    properties.playingMastered = true;
    live::publishDSPParameters(engine.realtimeState(), properties);
}

}  // namespace velmar::playback::testing
