#pragma once
// stem-sum: load, check and sum a stem set to one 32-bit float file and report the checks.
#include "text/json_text.h"

namespace velmar::master {

// Words appended to both silence failures.
inline constexpr const char* STEM_SILENCE_ADVICE =
    ". Check that the stem files were exported with audio, then load them again.";

// Reads `output` and `stems_json` from the option record, loads and sums the stems, writes the
// sum to `output` as 32-bit float samples at the stems' rate (container by extension) and
// returns the stem report followed by `output`. A sum without frames or whose largest sample
// is at most 1e-9 fails before anything is written: "Every selected stem is silent" when
// every loaded stem is, else "The selected stems sum to silence" (each + STEM_SILENCE_ADVICE).
text::Json run_stem_sum(const text::Json& record);

}  // namespace velmar::master
