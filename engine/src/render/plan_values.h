#pragma once
// Reading the master plan inside the render chain. The plan is a flat JSON record; a key that
// is missing or null takes the chain's default, booleans read as 0 and 1 where a number is
// wanted, and a value of the wrong kind fails with TypeError naming the key. Pure functions.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/eq_band.h"
#include "processors/multiband_saturator.h"
#include "processors/precision_settings.h"
#include "processors/resonance_notches.h"
#include "text/json_text.h"

namespace velmar::master {

// The value under `key`, or nullptr when it is missing or null.
const text::Json* plan_value(const text::Json& plan, std::string_view key);

double plan_number(const text::Json& plan, std::string_view key, double fallback);
std::optional<double> plan_optional_number(const text::Json& plan, std::string_view key);
// Truth as the plan's producers mean it: false, 0, "" and empty lists are false.
bool plan_flag(const text::Json& plan, std::string_view key, bool fallback);
std::string plan_text(const text::Json& plan, std::string_view key, std::string_view fallback);
std::optional<std::string> plan_optional_text(const text::Json& plan, std::string_view key);
// A list of numbers or of words; missing or null gives an empty list (the processor's defaults).
std::vector<double> plan_number_list(const text::Json& plan, std::string_view key);
std::vector<std::string> plan_text_list(const text::Json& plan, std::string_view key);
// The plan's processing revision (1 when missing), a whole number.
int plan_revision(const text::Json& plan);

// EQ band records (`kind`, `freq`, `gain`, `q`, `scope`, `placement`, `linear_phase`,
// `enabled`) of the list under `key`; missing or null is no band. With `placement` given only
// the bands of that placement are kept ("pre" also keeps bands without one and every band
// whose placement is not "post").
enum class EqPlacement { any, pre, post };
std::vector<dsp::EqBand> plan_eq_bands(const text::Json& plan, std::string_view key, EqPlacement placement);

// Notch records (`freq_hz`, `q`, `depth_db`, `field`) of `resonance_notches`.
std::vector<dsp::ResonanceNotch> plan_resonance_notches(const text::Json& plan);

// Saturator band records (`drive`, `mix`, `character`, `trim_db`, `bypass`, `drive_2x`) of
// `saturator_bands`.
std::vector<dsp::SaturatorBand> plan_saturator_bands(const text::Json& plan);

// The plan's `precision` object read back into settings ({} when the plan has none).
dsp::PrecisionSettings plan_precision(const text::Json& plan);

// The `precision` object of the plan, or an empty object.
const text::Json& plan_precision_object(const text::Json& plan);

}  // namespace velmar::master
