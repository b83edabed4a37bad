#pragma once
// Reading the master plan's composite values inside the render chain. The plan is a flat JSON
// record; single values are read with the strict readers of text/json_fields.h (a key that is
// missing or null takes the chain's default, a value of the wrong kind fails with TypeError
// naming the key). Pure functions.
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

// The plan's processing revision (1 when missing), a whole number.
int plan_revision(const text::Json& plan);

// EQ band records (`kind`, `freq`, `gain`, `q`, `scope`, `placement`, `linear_phase`,
// `enabled`, read by eq_bands_from_records) of the list under `key`; missing or null is no
// band. With `placement` given only the bands of that placement are kept ("pre" also keeps
// bands without one and every band whose placement is not "post").
enum class EqPlacement { any, pre, post };
std::vector<dsp::EqBand> plan_eq_bands(const text::Json& plan, std::string_view key, EqPlacement placement);

// Notch records (`freq_hz`, `q`, `depth_db`, `field`) of `resonance_notches`, read by
// notches_from_records.
std::vector<dsp::ResonanceNotch> plan_resonance_notches(const text::Json& plan);

// Saturator band records (`drive`, `mix`, `character`, `trim_db`, `bypass`, `drive_2x`) of
// `saturator_bands`.
std::vector<dsp::SaturatorBand> plan_saturator_bands(const text::Json& plan);

// The plan's `precision` object read back into settings ({} when the plan has none).
dsp::PrecisionSettings plan_precision(const text::Json& plan);

// The `precision` object of the plan, or an empty object.
const text::Json& plan_precision_object(const text::Json& plan);

}  // namespace velmar::master
