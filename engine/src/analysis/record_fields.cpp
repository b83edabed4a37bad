#include "analysis/record_fields.h"

#include <algorithm>
#include <string>

#include "core/engine_error.h"
#include "text/json_fields.h"
#include "analysis/evidence_ramps.h"

namespace velmar::master {

BandLevels band_levels(const text::Json& balance) {
    const auto level = [&](std::string_view band) { return text::optional_number_field(balance, band).value_or(0.0); };
    BandLevels bands;
    bands.sub = level("sub");
    bands.low = level("low");
    bands.low_mid = level("low_mid");
    bands.mid = level("mid");
    bands.high_mid = level("high_mid");
    bands.presence = level("presence");
    bands.air = level("air");
    return bands;
}

BandLevels required_band_levels(const text::Json& record) {
    const text::Json& balance = text::require_field(record, "spectral_balance");
    if (!balance.is_object()) {
        throw EngineError("TypeError", "'spectral_balance' must be an object");
    }
    return band_levels(balance);
}

DerivedLevels derived_levels(const BandLevels& b) {
    DerivedLevels d;
    d.bass = (b.sub + b.low) / 2.0;
    d.treble = (b.presence + b.air) / 2.0;
    d.brightness = d.treble - d.bass;
    d.mud = b.low_mid - (b.high_mid + b.presence) / 2.0;
    d.vocal_focus = (b.mid + b.high_mid + b.presence) / 3.0 - (b.sub + b.air) / 2.0;
    return d;
}

FocusMeasures required_focus_measures(const text::Json& record) {
    FocusMeasures m;
    m.bands = required_band_levels(record);
    m.levels = derived_levels(m.bands);
    m.crest_factor_db = text::require_number_field(record, "crest_factor_db");
    m.correlation = text::require_number_field(record, "correlation");
    m.lufs = text::require_number_field(record, "lufs");
    return m;
}

const text::Json& decision_focus_of(const text::Json& analysis) {
    const text::Json* focus = text::object_field(analysis, "decision_focus");
    return focus != nullptr && !focus->empty() ? *focus : analysis;
}

double band_intermittency(const text::Json& record, std::string_view band) {
    const text::Json* dynamics = text::object_field(record, "band_dynamics");
    if (dynamics == nullptr) {
        return 0.0;
    }
    const auto crest = text::optional_number_field(*dynamics, band);
    return crest ? clamp01((*crest - 10.0) / 18.0) : 0.0;
}

BandIntermittency band_intermittencies(const text::Json& record) {
    BandIntermittency result;
    BandLevels& b = result.bands;
    b.sub = band_intermittency(record, "sub");
    b.low = band_intermittency(record, "low");
    b.low_mid = band_intermittency(record, "low_mid");
    b.mid = band_intermittency(record, "mid");
    b.high_mid = band_intermittency(record, "high_mid");
    b.presence = band_intermittency(record, "presence");
    b.air = band_intermittency(record, "air");
    result.top = std::max(b.presence, b.air);
    result.low_end = std::max(b.sub, b.low);
    return result;
}

std::optional<double> low_band_correlation(const text::Json& record) {
    if (const text::Json* band_correlations = text::object_field(record, "band_correlations")) {
        if (const auto low = text::optional_number_field(*band_correlations, "low")) return low;
    }
    return text::optional_number_field(record, "correlation");
}

}  // namespace velmar::master
