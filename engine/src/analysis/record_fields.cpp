#include "analysis/record_fields.h"

#include <algorithm>
#include <string>

#include "core/engine_error.h"
#include "analysis/evidence_ramps.h"

namespace velmar::master {

namespace {

std::string quoted(std::string_view key) { return "'" + std::string(key) + "'"; }

}  // namespace

const text::Json& require_key(const text::Json& record, std::string_view key) {
    if (!record.is_object()) {
        throw EngineError("TypeError", "expected an object holding " + quoted(key));
    }
    const auto it = record.find(key);
    if (it == record.end()) {
        throw EngineError("KeyError", quoted(key));
    }
    return *it;
}

double require_number(const text::Json& record, std::string_view key) {
    const auto value = as_number(require_key(record, key));
    if (!value) {
        throw EngineError("TypeError", quoted(key) + " must be a number");
    }
    return *value;
}

std::optional<double> as_number(const text::Json& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    return std::nullopt;
}

std::optional<double> optional_number(const text::Json& record, std::string_view key) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    const auto it = record.find(key);
    if (it == record.end()) {
        return std::nullopt;
    }
    return as_number(*it);
}

const text::Json* optional_object(const text::Json& record, std::string_view key) {
    if (!record.is_object()) {
        return nullptr;
    }
    const auto it = record.find(key);
    if (it == record.end() || !it->is_object()) {
        return nullptr;
    }
    return &*it;
}

BandLevels band_levels(const text::Json& balance) {
    const auto level = [&](std::string_view band) { return optional_number(balance, band).value_or(0.0); };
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
    const text::Json& balance = require_key(record, "spectral_balance");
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
    m.crest_factor_db = require_number(record, "crest_factor_db");
    m.correlation = require_number(record, "correlation");
    m.lufs = require_number(record, "lufs");
    return m;
}

const text::Json& decision_focus_of(const text::Json& analysis) {
    const text::Json* focus = optional_object(analysis, "decision_focus");
    return focus != nullptr && !focus->empty() ? *focus : analysis;
}

double band_intermittency(const text::Json& record, std::string_view band) {
    const text::Json* dynamics = optional_object(record, "band_dynamics");
    if (dynamics == nullptr) {
        return 0.0;
    }
    const auto crest = optional_number(*dynamics, band);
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
    if (const text::Json* band_correlations = optional_object(record, "band_correlations")) {
        if (const auto low = optional_number(*band_correlations, "low")) return low;
    }
    return optional_number(record, "correlation");
}

}  // namespace velmar::master
