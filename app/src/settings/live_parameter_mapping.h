#pragma once
// How the document's settings become the live chain's parameters: the section switches first,
// then each stage's conversion, written into the engine's `dsp_` properties. Pure functions of
// the settings, the listening toggles and a few facts of the loaded song; what a sync does
// beyond these values (kernels, the tonal EQ, publication) is in live_parameter_sync.h.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "live/mapping/dsp_parameter_block.h"
#include "model/processing/live_settings.h"
#include "model/processing/resonance_notch.h"

namespace velmar::settings {

// The listening toggles the chain hears besides the settings (they are never part of a
// mastering state, so `LiveSettings` does not hold them).
struct LiveListening {
    bool bassControlDeltaListen = false;
    bool colorDeltaListen = false;
    bool sootheDeltaListen = false;
    std::optional<int> sootheSoloBand;
    bool clarityDeltaListen = false;
    bool airDeltaListen = false;
    bool dynEqDeltaListen = false;
    std::optional<int> dynEqSoloBand;
    // The band heard alone: the setting only while the saturator is multiband and it is 0..2.
    std::optional<int> saturatorSoloBand;
    // The notch being auditioned: the applied cut with the listened id, else the proposal.
    std::optional<model::ResonanceNotch> resonanceListen;
};

// What a sync knows besides the settings.
struct LiveSyncContext {
    double sampleRate = 44100.0;       // the loaded song's rate; 44,100 without a song
    float sourceRMSDB = -20.0f;        // the loaded song's RMS level
    double sourceLoudnessLUFS = -18.0;  // see sourceLoudnessLUFS (gain_matching.h)
    double chainLoudnessDeltaDB = 0.0;  // what the last render's chain added beyond the estimate
    double postLimiterLoweringDB = 0.0;  // the lowering after the limiter (<= 0) onto the target
    double limiterCeilingLoweringDB = 0.0;  // the limiter's ceiling below the target's (<= 0)
};

// The loudness gain in dB: target minus source loudness and input gain, plus the chain delta;
// 0 while the loudness section is off.
double liveLoudnessGainDB(const model::LiveSettings& s, double sourceLoudnessLUFS, double chainLoudnessDeltaDB);

// The input gain as a linear factor, limited to -18..+18 dB (a value that is not a number
// counts as 0 dB).
float liveInputGain(double inputGainDB);

// The processing revision the chain runs: 1..3.
int32_t liveProcessingRevision(int revision);

// A per-band list of the dynamic EQ brought to six entries after each entry is held to lo..hi:
// six are kept, more lose their tail, the four-band layout (low, low-mid, presence, high)
// becomes [e0, e1, pad, e2, pad, e3], any other shorter list gets pads appended.
std::array<double, 6> dynamicEQSix(const std::vector<double>& values, double lo, double hi, double pad);

// 1 for delta listening, 2 + band for a soloed band, else 0; at most 7.
int32_t dynamicEQAuditionMode(bool deltaListen, std::optional<int> soloBand);

struct BassControlTiming {
    float attackSeconds = 0.0f, averageSeconds = 0.0f, releaseSeconds = 0.0f;
};
BassControlTiming bassControlTiming(model::LowEndResponse response);

// The smoothness constants of a mode and response word (both compared lower-cased, untrimmed).
struct SmoothnessTiming {
    float thresholdDB = 0.0f, attackSeconds = 0.0f, releaseSeconds = 0.0f;
};
SmoothnessTiming smoothnessTiming(std::string_view mode, std::string_view response);

// The smoothness band: low held to 80..8000 Hz; high at most 18 kHz and at least 1.5 x low.
struct SmoothnessRange {
    float lowHz = 0.0f, highHz = 0.0f;
};
SmoothnessRange smoothnessRange(double lowHz, double highHz);

// The cleanup stages' one-pole coefficients x / (1 + x), x = 2 pi f / rate.
struct CleanupCoefficients {
    float mudLow = 0.0f, mudHigh = 0.0f, deEss = 0.0f, dc = 0.0f, rumble = 0.0f, harshLow = 0.0f, harshHigh = 0.0f;
};
// `subRumble` is the published (held) amount: the rumble corner moves from 18 Hz to 40 Hz.
CleanupCoefficients cleanupCoefficients(float subRumble, double sampleRate);

// The precision settings the chain receives: sanitized, with the temporal part only while
// dynamics are on, the stereo parts only while stereo is on, the spectrum match only while
// tone is on.
model::PrecisionSettings gatedPrecision(const model::PrecisionSettings& precision, bool dynamicsEnabled,
                                        bool stereoEnabled, bool toneEnabled);
live::LivePrecisionSettings livePrecision(const model::PrecisionSettings& sanitized);
live::LiveResonanceNotch liveNotch(const model::ResonanceNotch& notch);

// Every parameter of the chain from the settings, in the order the stages depend on each other
// (colour uses the shaped drive, the rumble corner the held amount). Writes only the settings'
// fields: the engine's facts, monitor and audition gains in `dsp` are left as they are.
void writeLiveParameters(live::LiveDSPProperties& dsp, const model::LiveSettings& s, const LiveListening& listening,
                         const LiveSyncContext& context);

}  // namespace velmar::settings
