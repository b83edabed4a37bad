#pragma once
// Packing the live settings into the fixed `DSPParameterBlock` and handing it to the render
// thread. The settings are the engine's `dsp_` properties as a plain value (`LiveDSPProperties`);
// packing also designs the small filter banks that depend on the sample rate: the twelve air
// bands, the 24 smoothing bands and the fixed resonance notches with the listened notch. Main
// thread only; packing allocates nothing the render thread sees and never fails.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "live/dsp/mastering_dsp_math.h"
#include "live/state/realtime_atomics.h"

namespace velmar::live {

// One static resonance cut as the live chain reads it.
struct LiveResonanceNotch {
    std::string id;
    double freqHz = 1000.0;
    double q = 6.0;
    double depthDB = 0.0;  // positive cuts
    bool enabled = true;
    int32_t field = 0;     // 0 both, 1 mid, 2 side
};

// The clarity settings, copied as given (the stage clamps what it needs).
struct LiveClaritySettings {
    double amount = 0.3, tilt = 0.25, maxBoostDB = 1.5, maxCutDB = 3.0, lowHz = 300.0, highHz = 20000.0;
};

// One shaping channel of the temporal shaper.
struct LiveTemporalChannel {
    double bassDB = 0.0, trebleDB = 0.0, color = 0.0, width = 1.0;
};

// The precision settings after sanitising: exactly six dynamic-EQ entries by construction.
struct LivePrecisionSettings {
    std::array<bool, 6> boost{};            // direction per band: boost, else cut
    std::array<int32_t, 6> routing{};       // 0 stereo, 1 mid, 2 side
    bool temporalEnabled = false;
    double temporalSensitivity = 0.5;
    LiveTemporalChannel transient;
    LiveTemporalChannel sustain;
    bool recoverEnabled = false;
    double recover = 0.2;
    bool stereoizeEnabled = false;
    double stereoize = 0.2;
    std::array<float, 64> matchCurve{};     // dB, 20 Hz to 20 kHz
};

// One band of the three-band saturator as the render thread reads it.
struct LiveSaturationShaper {
    float drive = 0.0f, bias = 0.0f, biasShaped = 0.0f, blend = 0.0f, trimGain = 1.0f;
    bool active = false;
    int32_t curve = 0;  // raw ColorCurve value
};

struct AuditionRegion {
    double start = 0.0, end = 0.0;  // seconds
};

// The live settings of the engine: the `dsp_` properties (names kept as the engine has them)
// plus the three facts of the engine that packing reads.
struct LiveDSPProperties {
    // Facts of the engine.
    std::optional<double> songSampleRate;                 // the loaded song's rate; none without a song
    bool playingMastered = false;                         // the mastered side is heard
    std::optional<AuditionRegion> audibleAuditionRegion;  // the audition passage cut to the trimmed song

    float dsp_gain = 1.0f, dsp_inputGain = 1.0f, dsp_auditionGain = 1.0f, dsp_originalAuditionGain = 1.0f;
    float dsp_monitorFade = 1.0f;
    float dsp_width = 1.0f, dsp_widthLow = 1.0f, dsp_widthLowMid = 1.0f, dsp_widthHighMid = 1.0f, dsp_widthHigh = 1.0f;
    float dsp_widthGain = 1.0f;
    float dsp_bassHz = 0.0f;
    float dsp_bassControl = 0.0f, dsp_bassControlFreq = 120.0f, dsp_bassControlMaxReductionDB = 3.0f;
    float dsp_bassControlAttackSeconds = 0.015f, dsp_bassControlAverageSeconds = 0.8f;
    float dsp_bassControlReleaseSeconds = 0.2f, dsp_bassControlListen = 0.0f;
    float dsp_drive = 0.0f, dsp_driveBiasMax = 0.1f, dsp_driveMultiplier = 2.7f, dsp_driveBlendMax = 0.78f;
    int32_t dsp_driveCurve = 0;
    float dsp_driveHighFrequencyGain = 1.0f;
    LiveClaritySettings dsp_clarity;
    int32_t dsp_processingRevision = 1;
    bool dsp_clarityActive = false, dsp_clarityListen = false;
    LivePrecisionSettings dsp_precision;
    float dsp_soothe = 0.0f, dsp_sootheThreshold = 6.0f, dsp_sootheMaxReduction = 7.0f;
    float dsp_sootheAttackSeconds = 0.004f, dsp_sootheReleaseSeconds = 0.09f;
    float dsp_sootheLowHz = 200.0f, dsp_sootheHighHz = 16000.0f, dsp_sootheSelectivity = 0.5f;
    float dsp_sootheMidOnly = 0.0f, dsp_sootheListen = 0.0f, dsp_sootheSoloBand = -1.0f;  // -1: no solo
    std::vector<LiveResonanceNotch> dsp_resonanceNotches;
    std::optional<LiveResonanceNotch> dsp_resonanceListen;
    float dsp_air = 0.0f, dsp_airSelectivity = 0.5f, dsp_airMaxReductionDB = 6.0f;
    bool dsp_airListen = false;
    float dsp_deMud = 0.0f, dsp_deEss = 0.0f, dsp_subRumble = 0.0f, dsp_clickPop = 0.0f, dsp_harshness = 0.0f;
    // Dynamic EQ, bands low, low-mid, mid, presence, high-mid, high.
    float dynEqLowAmt = 0.0f, dynEqLowMidAmt = 0.0f, dynEqMidAmt = 0.0f, dynEqPresenceAmt = 0.0f;
    float dynEqHighMidAmt = 0.0f, dynEqHighAmt = 0.0f;
    std::array<float, 6> dynEqSensitivity{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    std::array<float, 6> dynEqRangeDB{4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f};
    std::array<float, 6> dynEqResponse{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 6> dynEqQ{0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f};
    std::array<int32_t, 6> dynEqType{1, 0, 0, 0, 0, 2};  // 0 bell, 1 low shelf, 2 high shelf
    std::array<int32_t, 6> dynEqMode{};  // 0 dynamic, 1 fixed, 2 balance
    std::array<float, 6> dynEqFreq{100.0f, 300.0f, 1500.0f, 3000.0f, 5000.0f, 10000.0f};
    int32_t dynEqAuditionMode = 0;
    float dsp_impactLowAttack = 0.0f, dsp_impactLowSustain = 0.0f, dsp_impactMidAttack = 0.0f;
    float dsp_impactMidSustain = 0.0f, dsp_impactHighAttack = 0.0f, dsp_impactHighSustain = 0.0f;
    float dsp_fadeIn = 0.0f, dsp_fadeOut = 0.0f, dsp_fadeInShape = 0.0f, dsp_fadeOutShape = 0.0f;
    float dsp_trimStart = 0.0f, dsp_trimEnd = 0.0f;
    double dsp_loopStart = 0.0, dsp_loopEnd = 0.0;  // seconds
    float dsp_ceiling = 0.891f, dsp_limiterPush = 1.0f, dsp_sourcePeakDB = -6.0f;
    // The gain after the limiter that lowers a master standing above its target onto it, as the
    // export lowers its limited master; 1 (no change) otherwise.
    float dsp_postLimiterGain = 1.0f;
    float dsp_thresh = -60.0f, dsp_ratio = 1.0f, dsp_compKneeDB = 6.0f, dsp_compReferenceDB = -20.0f;
    float dsp_atkLow = 0.0f, dsp_relLow = 0.0f, dsp_atkMid = 0.0f, dsp_relMid = 0.0f, dsp_atkHigh = 0.0f;
    float dsp_relHigh = 0.0f;
    float dsp_comp2Thresh = -60.0f, dsp_comp2Ratio = 1.0f, dsp_comp2KneeDB = 0.0f;
    float dsp_comp2AtkLow = 0.0f, dsp_comp2RelLow = 0.0f, dsp_comp2AtkMid = 0.0f, dsp_comp2RelMid = 0.0f;
    float dsp_comp2AtkHigh = 0.0f, dsp_comp2RelHigh = 0.0f, dsp_comp2Amount = 0.0f;
    float dsp_limRelC = 0.0f;
    bool dsp_limiterArchitectureAdaptive = false;  // dsp_limiterArchitecture is `adaptive`
    float dsp_driveHighAlpha = 0.499f, dsp_driveLowAlpha = 0.017f;
    MasteringDSPMath::BiquadCoefficients dsp_driveShelf;
    float dsp_driveBandLo = 120.0f, dsp_driveBandHi = 9000.0f, dsp_driveEnergyCoeff = 0.99997f;
    float dsp_driveCompAlpha = 0.0001f;
    float dsp_mudLowAlpha = 0.032f, dsp_mudHighAlpha = 0.058f, dsp_deEssAlpha = 0.44f, dsp_dcAlpha = 0.0011f;
    float dsp_rumbleAlpha = 0.003f, dsp_harshLowAlpha = 0.24f, dsp_harshHighAlpha = 0.55f;
    bool dsp_enabled = false;
    bool dsp_monoCheck = false;
    int32_t dsp_monitorModeRaw = 0;   // 0 stereo, 1 mono, 2 mid, 3 side
    bool dsp_dcRemove = true, dsp_truePeakSafetyLock = true, dsp_loudnessEnabled = true;
    bool dsp_compRMS = false, dsp_comp2RMS = false;
    int32_t dsp_channelMuteRaw = 0;   // 0 none, 1 left, 2 right
    bool dsp_colorDeltaListen = false, dsp_satMultiband = false, dsp_satLinearPhase = false;
    int32_t dsp_satOversample = 2;
    bool dsp_satAutoGain = true;
    MasteringDSPMath::BiquadCoefficients dsp_satLP1, dsp_satHP1, dsp_satLP2, dsp_satHP2;
    std::array<LiveSaturationShaper, 3> dsp_satShapers{};
    std::array<MasteringDSPMath::BiquadCoefficients, 3> dsp_satShelf{};
    float dsp_analogDepth = 0.0f, dsp_analogWeight = 0.55f, dsp_analogDimension = 0.35f, dsp_analogMotion = 0.45f;
    int32_t dsp_analogEra = 1;        // 0 modern, 1 console, 2 tape, 3 vintage
    bool dsp_analogDrive2x = false;
};

// The block for these settings: zeroed, then every field of the table written, the air,
// smoothing and notch filters designed. Pure.
DSPParameterBlock packDSPParameters(const LiveDSPProperties& properties);

// Packs and publishes the block through the state's parameter exchange (main thread).
void publishDSPParameters(RealtimeState* state, const LiveDSPProperties& properties);

// The centre of smoothing band k (0..23): 120 Hz x 150^(k/23).
double smoothingBandCentreHz(int band);

}  // namespace velmar::live
