#pragma once
// Input trim in front of the mastering chain, chosen from the song's loudness and peak.
#include "text/json_text.h"

namespace velmar::master {

inline constexpr double DEFAULT_INPUT_GAIN_LUFS = -18.0;       // used when `lufs` is absent
inline constexpr double DEFAULT_INPUT_GAIN_PEAK_DB = -6.0;     // used when `sample_peak_db` is absent
inline constexpr double MAX_INPUT_GAIN_DB = 12.0;              // trim limit either way
inline constexpr double MIN_INPUT_GAIN_STEP_DB = 0.5;          // smaller trims become 0

// Input trim in dB, -12..+12, not rounded. Reads `lufs` and `sample_peak_db` of a focus
// record; a missing or non-finite value takes its default. Quiet songs are lifted towards
// -16 LUFS without pushing the sample peak above -2.2 dBFS; hot peaks (above -2.2 dBFS) are
// brought down to -4.2 dBFS; loud songs are trimmed half-way towards -16 LUFS. Pure; any thread.
double recommended_input_gain_db(const text::Json& record);

// The same rule on plain numbers (LUFS, dBFS).
double recommended_input_gain_db(double lufs, double sample_peak_db);

}  // namespace velmar::master
