#pragma once
// How the cleanup and stereo settings become the published values of the live chain: de-ess,
// width by band with its make-up gain, smoothness stereo mode, clarity switches and the air bank.
// Pure functions of plain values, called by the settings side (main thread) when it syncs the
// real-time parameters.
#include <string_view>

namespace velmar::live {

// The one-pole coefficient of the de-esser's 5.2 kHz split: x / (x + 1) with x = 2 pi 5200 / rate.
float deEssAlpha(double sampleRate);

// The de-ess amount held to 0..1 (0 when not finite).
float deEssAmount(double amount);

// A width factor held to 0..1.5 (1 when not finite).
float widthFactor(double factor);

// The make-up gain of revision-1 width: 1 / sqrt(1 + 0.18 (W - 1)) when the overall width
// W = width x sqrt((low^2 + lowMid^2 + highMid^2 + high^2) / 4) exceeds 1, else 1. The factors are
// the published (held) ones.
float widthMakeUpGain(float width, float low, float lowMid, float highMid, float high);

// The published smoothness stereo code: 1 mid, 2 side, 0 linked, from the stereo word read
// tolerantly; "linked" with the mid-only switch on gives mid.
float smoothnessStereoCode(std::string_view stereoMode, bool midOnly);

// The clarity switches of the parameter block: active = the engine's clarity argument and the
// settings' enabled flag; listen = active, the delta-listen argument and an amount above 0.005.
struct ClarityFlags {
    bool active = false;
    bool listen = false;
};
ClarityFlags clarityFlags(bool clarityActive, bool enabled, bool deltaListen, double amount);

// The air bank's published values: amount and selectivity held to 0..1, the maximum reduction to
// 0.5..12 dB; listening only while the amount is above 0.005.
struct AirFields {
    float amount = 0.0f;
    float selectivity = 0.0f;
    float maxReductionDB = 0.5f;
    bool listen = false;
};
AirFields airFields(double amount, double selectivity, double maxReductionDB, bool listen);

}  // namespace velmar::live
