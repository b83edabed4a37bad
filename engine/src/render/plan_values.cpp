#include "render/plan_values.h"

#include <algorithm>
#include <cmath>

#include "core/engine_error.h"

namespace velmar::master {
namespace {

EngineError type_error(std::string_view key, std::string_view wanted) {
    return EngineError("TypeError", "plan value '" + std::string(key) + "' must be " + std::string(wanted));
}

double number_of(const text::Json& value, std::string_view key) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number()) return value.get<double>();
    throw type_error(key, "a number");
}

bool truth_of(const text::Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return false;
}

const text::Json& empty_object() {
    static const text::Json EMPTY = text::Json::object();
    return EMPTY;
}

// A field of one record inside a plan list: missing or null takes the fallback.
double field_number(const text::Json& record, std::string_view key, double fallback) {
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return fallback;
    return number_of(*it, key);
}

std::string field_text(const text::Json& record, std::string_view key, std::string_view fallback) {
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return std::string(fallback);
    if (!it->is_string()) throw type_error(key, "text");
    return it->get<std::string>();
}

bool field_flag(const text::Json& record, std::string_view key, bool fallback) {
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return fallback;
    return truth_of(*it);
}

}  // namespace

const text::Json* plan_value(const text::Json& plan, std::string_view key) {
    if (!plan.is_object()) return nullptr;
    const auto it = plan.find(key);
    if (it == plan.end() || it->is_null()) return nullptr;
    return &*it;
}

double plan_number(const text::Json& plan, std::string_view key, double fallback) {
    const text::Json* value = plan_value(plan, key);
    return value == nullptr ? fallback : number_of(*value, key);
}

std::optional<double> plan_optional_number(const text::Json& plan, std::string_view key) {
    const text::Json* value = plan_value(plan, key);
    if (value == nullptr) return std::nullopt;
    return number_of(*value, key);
}

bool plan_flag(const text::Json& plan, std::string_view key, bool fallback) {
    const text::Json* value = plan_value(plan, key);
    return value == nullptr ? fallback : truth_of(*value);
}

std::string plan_text(const text::Json& plan, std::string_view key, std::string_view fallback) {
    const std::optional<std::string> value = plan_optional_text(plan, key);
    return value ? *value : std::string(fallback);
}

std::optional<std::string> plan_optional_text(const text::Json& plan, std::string_view key) {
    const text::Json* value = plan_value(plan, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) throw type_error(key, "text");
    return value->get<std::string>();
}

std::vector<double> plan_number_list(const text::Json& plan, std::string_view key) {
    std::vector<double> out;
    const text::Json* value = plan_value(plan, key);
    if (value == nullptr) return out;
    if (!value->is_array()) throw type_error(key, "a list");
    for (const text::Json& item : *value) out.push_back(number_of(item, key));
    return out;
}

std::vector<std::string> plan_text_list(const text::Json& plan, std::string_view key) {
    std::vector<std::string> out;
    const text::Json* value = plan_value(plan, key);
    if (value == nullptr) return out;
    if (!value->is_array()) throw type_error(key, "a list");
    for (const text::Json& item : *value) {
        if (!item.is_string()) throw type_error(key, "a list of words");
        out.push_back(item.get<std::string>());
    }
    return out;
}

int plan_revision(const text::Json& plan) {
    const double revision = plan_number(plan, "processing_revision", 1.0);
    if (!std::isfinite(revision)) return 1;
    return static_cast<int>(std::trunc(std::clamp(revision, -1e6, 1e6)));
}

std::vector<dsp::EqBand> plan_eq_bands(const text::Json& plan, std::string_view key, EqPlacement placement) {
    std::vector<dsp::EqBand> bands;
    const text::Json* list = plan_value(plan, key);
    if (list == nullptr) return bands;
    if (!list->is_array()) throw type_error(key, "a list of EQ bands");
    for (const text::Json& record : *list) {
        if (!record.is_object()) throw type_error(key, "a list of EQ bands");
        dsp::EqBand band;
        band.placement = field_text(record, "placement", "pre");
        const bool post = band.placement == "post";
        if ((placement == EqPlacement::pre && post) || (placement == EqPlacement::post && !post)) continue;
        band.kind = field_text(record, "kind", "peak");
        band.freq = field_number(record, "freq", 1000.0);
        band.gain = field_number(record, "gain", 0.0);
        band.q = field_number(record, "q", 0.707);
        band.enabled = field_flag(record, "enabled", true);
        band.scope = field_text(record, "scope", "stereo");
        band.linear_phase = field_flag(record, "linear_phase", false);
        bands.push_back(std::move(band));
    }
    return bands;
}

std::vector<dsp::ResonanceNotch> plan_resonance_notches(const text::Json& plan) {
    std::vector<dsp::ResonanceNotch> notches;
    const text::Json* list = plan_value(plan, "resonance_notches");
    if (list == nullptr) return notches;
    if (!list->is_array()) throw type_error("resonance_notches", "a list of notches");
    for (const text::Json& record : *list) {
        if (!record.is_object()) throw type_error("resonance_notches", "a list of notches");
        dsp::ResonanceNotch notch;
        notch.freq_hz = field_number(record, "freq_hz", 0.0);
        notch.q = field_number(record, "q", 6.0);
        notch.depth_db = field_number(record, "depth_db", 0.0);
        notch.field = field_text(record, "field", "both");
        notches.push_back(std::move(notch));
    }
    return notches;
}

std::vector<dsp::SaturatorBand> plan_saturator_bands(const text::Json& plan) {
    std::vector<dsp::SaturatorBand> bands;
    const text::Json* list = plan_value(plan, "saturator_bands");
    if (list == nullptr) return bands;
    if (!list->is_array()) throw type_error("saturator_bands", "a list of saturator bands");
    for (const text::Json& record : *list) {
        if (!record.is_object()) throw type_error("saturator_bands", "a list of saturator bands");
        dsp::SaturatorBand band;
        band.drive = field_number(record, "drive", 0.0);
        band.mix = field_number(record, "mix", 1.0);
        band.character = field_text(record, "character", "tape");
        band.trim_db = field_number(record, "trim_db", 0.0);
        band.bypass = field_flag(record, "bypass", false);
        const auto twice = record.find("drive_2x");
        if (twice != record.end() && !twice->is_null()) band.drive_2x = truth_of(*twice);
        bands.push_back(std::move(band));
    }
    return bands;
}

const text::Json& plan_precision_object(const text::Json& plan) {
    const text::Json* value = plan_value(plan, "precision");
    return value == nullptr ? empty_object() : *value;
}

dsp::PrecisionSettings plan_precision(const text::Json& plan) {
    return dsp::parse_precision(plan_precision_object(plan));
}

}  // namespace velmar::master
