#pragma once
// The settings-sync mappings of the live limiter and bus compressors: what the main thread
// publishes for them. Pure functions; main thread (any thread is safe).
#include <string_view>

#include "live/mapping/compressor_constants.h"

namespace velmar::live {

// dsp_ceiling: the target's true-peak ceiling in dB (never above 0 dBFS) as a linear gain.
float limiterCeilingLinear(float ceilingDB) noexcept;
// dsp_limiterPush: the limiter push (clamped to 0..6 dB) as a linear gain; 0 dB (gain 1) while
// loudness is off.
float limiterPushLinear(float pushDB, bool loudnessEnabled) noexcept;
// dsp_limRelC: exp(-1 / (T x rate)) with T = 65 ms for "punchy", 150 ms for "smooth" and 90 ms
// for any other style ("clean").
float limiterReleaseCoefficient(std::string_view releaseStyle, double sampleRate) noexcept;
// dsp_compReferenceDB: the source RMS level plus the input gain (clamped to +-18 dB), limited to
// -60..0 dB.
float compressorReferenceDB(float sourceRMSDB, float inputGainDB) noexcept;
// One compressor stage as published: the amount is clamped to 0..1; below 0.01 the stage is off
// (threshold -60 dB, ratio 1, peak detection, knee, attack and release 0), otherwise
// `compressorConstants`.
CompressorConstants compressorStageConstants(float amount, std::string_view mode, float referenceRMSDB,
                                             double sampleRate);

}  // namespace velmar::live
