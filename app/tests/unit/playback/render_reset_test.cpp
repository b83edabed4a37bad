// The chain reset, judged against a second engine: an engine with every live stage on plays long
// enough that every filter memory, envelope, delay line, glide and gain computer has left its
// start value; then it jumps and its chain is reset. From there on its output must equal, sample
// for sample, that of an engine with the same settings that heard only silence before the same
// jump and reset. Any running state the reset forgets (or a setting it wrongly clears) makes the
// two differ.
//
// The second engine is not simply a new one: the reset leaves the gliding designs alone (the live
// EQ and air-bank coefficients keep gliding to their published values) and starts some blends at
// their targets (the air amount, the colour quality blend) where a new engine glides from its
// built values. So the second engine first plays silence until those glides have landed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine_test_support.h"

namespace velmar::playback {
namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kFrames = 512;

AudioDataPtr makeSong(double seconds) {
    const size_t frames = static_cast<size_t>(seconds * kRate);
    std::vector<float> left(frames), right(frames);
    uint32_t noise = 777u;
    for (size_t k = 0; k < frames; ++k) {
        const double t = static_cast<double>(k) / kRate;
        const double burst = std::exp(-40.0 * std::fmod(t, 0.25));
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
        const double common = 0.35 * std::sin(2.0 * M_PI * 55.0 * t) + 0.45 * burst * std::sin(2.0 * M_PI * 2500.0 * t);
        const double side = 0.15 * std::sin(2.0 * M_PI * 330.0 * t);
        left[k] = static_cast<float>(common + side + hiss);
        right[k] = static_cast<float>(common - side - hiss);
    }
    return AudioData::make(std::move(left), std::move(right), kRate);
}

void everyStageOn(RealtimeEngine& engine, int revision) {
    live::LiveDSPProperties& d = engine.dsp();
    d.dsp_enabled = true;
    d.dsp_processingRevision = revision;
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
    d.dynEqMode[3] = 2;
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
    d.dsp_ceiling = 0.7f;
    d.dsp_gain = 1.5f;
    d.dsp_limiterPush = 1.4f;
    d.dsp_limRelC = static_cast<float>(std::exp(-1.0 / (0.09 * kRate)));
    d.dsp_drive = 0.6f;
    d.dsp_driveMultiplier = 4.0f;
    d.dsp_driveBiasMax = 0.1f;
    d.dsp_driveBlendMax = 1.0f;
    d.dsp_driveBandLo = 120.0f;
    d.dsp_driveBandHi = 9000.0f;
    d.dsp_driveEnergyCoeff = static_cast<float>(std::exp(-1.0 / (0.75 * kRate)));
    d.dsp_driveCompAlpha = static_cast<float>(1.0 - std::exp(-1.0 / (0.2 * kRate)));
    d.dsp_satOversample = 4;
    d.dsp_satAutoGain = true;
    d.dsp_analogDepth = 1.0f;
    d.dsp_analogWeight = 0.6f;
    d.dsp_analogMotion = 0.8f;
    d.dsp_analogDimension = 0.5f;
    d.dsp_analogEra = 3;
    std::vector<model::EQBandParam> bands = model::defaultEQBands();
    for (auto& band : bands) {
        band.gain = 3.0;
        band.enabled = true;
    }
    bands[2].scope = model::EQScopeMode::mid;
    bands[4].placement = model::EQBandPlacement::post;
    bands[0].phaseMode = model::EQPhaseMode::linear;
    engine.configureLiveEQ(bands, 0.8f, kRate);
    // Published directly so that the mastered side is heard without starting the backend.
    live::LiveDSPProperties properties = engine.dsp();
    properties.playingMastered = true;
    live::publishDSPParameters(engine.realtimeState(), properties);
    velmar_realtime_set_should_play(engine.realtimeState(), true);
}

void jumpTo(RealtimeEngine& engine, int64_t frame) {
    RealtimeState* state = engine.realtimeState();
    velmar_realtime_set_render_position(state, static_cast<double>(frame));
    velmar_realtime_set_frame_position(state, frame);
    velmar_realtime_note_transport_seek(state);
}

std::vector<float> play(OfflineAudioDriver& driver, int buffers) {
    std::vector<float> out;
    for (int k = 0; k < buffers; ++k) {
        driver.renderBuffer();
        out.insert(out.end(), driver.left().begin(), driver.left().end());
        out.insert(out.end(), driver.right().begin(), driver.right().end());
    }
    return out;
}

size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t k = 0; k < std::min(a.size(), b.size()); ++k)
        if (std::memcmp(&a[k], &b[k], sizeof(float)) != 0) return k;
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

class ChainReset : public ::testing::TestWithParam<int> {};

TEST_P(ChainReset, AfterAResetThePastNoLongerMatters) {
    const int revision = GetParam();
    const AudioDataPtr song = makeSong(6.0);
    const int64_t jump = 96000;

    RealtimeEngine used(testing::nullOptions(kRate));
    everyStageOn(used, revision);
    testing::BoxRenderer usedRenderer(used, song);
    OfflineAudioDriver usedDriver(usedRenderer, kFrames);
    const std::vector<float> before = play(usedDriver, 200);  // about two seconds into every state
    jumpTo(used, jump);
    velmar_realtime_request_dsp_reset(used.realtimeState());
    velmar_realtime_request_dsp_reset(used.realtimeState());  // two requests give one reset
    const std::vector<float> afterReset = play(usedDriver, 150);

    RealtimeEngine quiet(testing::nullOptions(kRate));
    everyStageOn(quiet, revision);
    testing::BoxRenderer quietRenderer(quiet, song);
    OfflineAudioDriver quietDriver(quietRenderer, kFrames);
    jumpTo(quiet, static_cast<int64_t>(song->total) + 48000);  // past the end: silence in
    const std::vector<float> silence = play(quietDriver, 100);  // about a second: the glides land
    jumpTo(quiet, jump);
    velmar_realtime_request_dsp_reset(quiet.realtimeState());
    const std::vector<float> afterQuiet = play(quietDriver, 150);

    // The song is loud enough that the used chain really had state to lose; the other heard none.
    float peak = 0.0f, quietPeak = 0.0f;
    for (float v : before) peak = std::max(peak, std::fabs(v));
    for (float v : silence) quietPeak = std::max(quietPeak, std::fabs(v));
    ASSERT_GT(peak, 0.05f);
    ASSERT_LT(quietPeak, 1e-4f);  // below -80 dBFS
    const size_t at = firstDifference(afterReset, afterQuiet);
    EXPECT_EQ(at, afterReset.size()) << "first difference at sample " << at << " (buffer " << at / (2 * kFrames)
                                     << "): " << afterReset[at] << " vs " << afterQuiet[at];
}

INSTANTIATE_TEST_SUITE_P(EachRevision, ChainReset, ::testing::Values(1, 2, 3));

}  // namespace
}  // namespace velmar::playback
