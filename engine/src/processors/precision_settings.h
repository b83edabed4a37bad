#pragma once
// The precision settings of a master: per-band direction and routing of the six-band dynamic
// EQ, the transient/sustain refinement, stereo detail and the 64-point Match EQ curve, sent as
// one JSON object (`--precision-json`). Validated and clamped once, while the master plan is
// built; everything downstream reads the normalised form. Pure functions, any thread.
#include <array>
#include <cstddef>
#include <string>

#include "processors/stereo_detail.h"
#include "processors/temporal_process.h"
#include "text/json_text.h"

namespace velmar::dsp {

inline constexpr std::size_t MATCH_CURVE_POINTS = 64;
inline constexpr double MATCH_CURVE_LIMIT_DB = 6.0;
inline constexpr std::size_t PRECISION_DYNEQ_BANDS = 6;

struct PrecisionSettings {
    // "cut" or "boost" per dynamic-EQ band, in the EQ's band order.
    std::array<std::string, PRECISION_DYNEQ_BANDS> directions{"cut", "cut", "cut", "cut", "cut", "cut"};
    // "stereo", "mid" or "side" per dynamic-EQ band.
    std::array<std::string, PRECISION_DYNEQ_BANDS> routing{"stereo", "stereo", "stereo", "stereo", "stereo", "stereo"};
    TemporalSettings temporal;
    StereoDetailSettings stereo;
    // Gains in dB at 64 frequencies spaced geometrically from 20 Hz to 20 kHz, each -6..+6.
    std::array<double, MATCH_CURVE_POINTS> match_curve{};
};

// Reads and validates a decoded `--precision-json` value, checking in this order and failing
// with the first ValueError:
//   the value is not an object: "precision settings must be an object";
//   `temporal` present but not an object: "temporal must be an object"; then the same for
//   `stereo`: "stereo must be an object";
//   the temporal values (`enabled`, `sensitivity`, then `transient` and `sustain`, each an
//   object or "invalid temporal channel", with their four numbers);
//   the stereo values (`recoverEnabled`, `stereoizeEnabled`, `recover`, `stereoize`);
//   `matchCurve` not an array of exactly 64: "Match EQ requires 64 bands"; an entry that is
//   not finite (null counts as not a number): "Match EQ contains non-finite values";
//   `directions`, then `routing`, not an array of exactly six allowed words (exact spelling):
//   "invalid directions", "invalid routing".
// Switches are on only for the JSON literal true. Numbers may also be given as numeric text
// or as true / false (1 / 0); a value that converts to NaN or an infinity takes the default;
// the result is clamped. A null, array, object or non-numeric text where a number belongs
// fails with a ValueError naming what could not be converted. Keys not listed are ignored.
PrecisionSettings parse_precision(const text::Json& value);

// The normalised object, keys in the order `directions`, `routing`, `temporal` (`enabled`,
// `sensitivity`, `transient`, `sustain`, each part with `bassDB`, `trebleDB`, `color`,
// `width`), `stereo` (`recoverEnabled`, `stereoizeEnabled`, `recover`, `stereoize`),
// `matchCurve`; numbers as floats.
text::Json precision_json(const PrecisionSettings& settings);

// parse_precision, written back as the normalised object. Normalising a normalised object
// gives it back unchanged, so a plan's `precision` (or {} when the plan has none) reads back
// into the same settings with parse_precision.
text::Json normalize_precision(const text::Json& value);

}  // namespace velmar::dsp
