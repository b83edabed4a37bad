#include "render/plan_values.h"

#include <algorithm>
#include <cmath>

#include "core/engine_error.h"
#include "plan/plan_option_parsers.h"
#include "text/json_fields.h"

namespace velmar::master {
namespace {

const text::Json& empty_object() {
    static const text::Json EMPTY = text::Json::object();
    return EMPTY;
}

}  // namespace

int plan_revision(const text::Json& plan) {
    const double revision = text::number_field(plan, "processing_revision", 1.0);
    if (!std::isfinite(revision)) return 1;
    return static_cast<int>(std::trunc(std::clamp(revision, -1e6, 1e6)));
}

std::vector<dsp::EqBand> plan_eq_bands(const text::Json& plan, std::string_view key, EqPlacement placement) {
    const text::Json* list = text::given_field(plan, key);
    if (list == nullptr) return {};
    if (!list->is_array()) throw text::field_type_error(key, "a list of EQ bands");
    std::vector<dsp::EqBand> bands = eq_bands_from_records(*list);
    if (placement == EqPlacement::any) return bands;
    std::erase_if(bands, [placement](const dsp::EqBand& band) {
        return (band.placement == "post") != (placement == EqPlacement::post);
    });
    return bands;
}

std::vector<dsp::ResonanceNotch> plan_resonance_notches(const text::Json& plan) {
    const text::Json* list = text::given_field(plan, "resonance_notches");
    if (list == nullptr) return {};
    if (!list->is_array()) throw text::field_type_error("resonance_notches", "a list of notches");
    return notches_from_records(*list);
}

std::vector<dsp::SaturatorBand> plan_saturator_bands(const text::Json& plan) {
    std::vector<dsp::SaturatorBand> bands;
    const text::Json* list = text::given_field(plan, "saturator_bands");
    if (list == nullptr) return bands;
    if (!list->is_array()) throw text::field_type_error("saturator_bands", "a list of saturator bands");
    for (const text::Json& record : *list) {
        if (!record.is_object()) throw text::field_type_error("saturator_bands", "a list of saturator bands");
        dsp::SaturatorBand band;
        band.drive = text::number_field(record, "drive", 0.0);
        band.mix = text::number_field(record, "mix", 1.0);
        band.character = text::text_field(record, "character", "tape");
        band.trim_db = text::number_field(record, "trim_db", 0.0);
        band.bypass = text::flag_field(record, "bypass", false);
        const auto twice = record.find("drive_2x");
        if (twice != record.end() && !twice->is_null()) band.drive_2x = text::truth_value(*twice);
        bands.push_back(std::move(band));
    }
    return bands;
}

const text::Json& plan_precision_object(const text::Json& plan) {
    const text::Json* value = text::given_field(plan, "precision");
    return value == nullptr ? empty_object() : *value;
}

dsp::PrecisionSettings plan_precision(const text::Json& plan) {
    return dsp::parse_precision(plan_precision_object(plan));
}

}  // namespace velmar::master
