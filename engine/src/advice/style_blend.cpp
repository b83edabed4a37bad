#include "advice/style_blend.h"

#include <algorithm>
#include <optional>
#include <string>

#include "text/decimal_rounding.h"
#include "analysis/evidence_ramps.h"
#include "advice/presets.h"
#include "text/json_fields.h"

namespace velmar::master {

namespace {

constexpr double STYLE_BLEND_MIN_BASS_CONTROL_AMOUNT = 0.05;

bool is_blendable(std::string_view id) {
    return std::find(SOFT_BLEND_PRESETS.begin(), SOFT_BLEND_PRESETS.end(), id) != SOFT_BLEND_PRESETS.end();
}

// A control value as a blend operand: null and false read 0, true 1, numbers themselves;
// anything else does not blend.
std::optional<double> blend_operand(const text::Json& value) {
    if (value.is_null()) {
        return 0.0;
    }
    return text::number_value(value);
}

}  // namespace

bool should_soft_blend_presets(std::string_view primary, std::string_view secondary, double margin) {
    if (primary == secondary || margin >= SOFT_BLEND_MARGIN) {
        return false;
    }
    return is_blendable(primary) && is_blendable(secondary);
}

double soft_blend_primary_weight(double margin, double max_margin) {
    if (max_margin <= 0.0) {
        return 1.0;
    }
    return 0.5 + 0.5 * clamp01(margin / max_margin);
}

text::Json blend_style_curves(std::string_view primary, std::string_view secondary, double weight) {
    const StyleCurve& a = preset_or_universal(primary).curve;
    if (secondary.empty() || weight >= SOFT_BLEND_FULL_WEIGHT) {
        return style_curve_to_json(a);
    }
    text::Json curve = text::Json::object();
    const double w = clamp01(weight);
    const StyleCurve& b = preset_or_universal(secondary).curve;
    for (std::size_t i = 0; i < STYLE_CURVE_BANDS.size(); ++i) {
        curve[std::string(STYLE_CURVE_BANDS[i])] = text::round_decimals(w * a[i] + (1.0 - w) * b[i], 3);
    }
    return curve;
}

text::Json blend_control_defaults(const text::Json& primary, const text::Json& secondary, double weight) {
    const double w = clamp01(weight);
    text::Json out = primary.is_object() ? primary : text::Json::object();
    const text::Json empty = text::Json::object();
    const text::Json& other = secondary.is_object() ? secondary : empty;
    const auto mix = [w](double a, double b) { return text::round_decimals(w * a + (1.0 - w) * b, 2); };

    for (std::string_view key : BLEND_NUMERIC_KEYS) {
        const auto pa = out.find(key);
        const auto sb = other.find(key);
        const bool in_primary = pa != out.end();
        const bool in_secondary = sb != other.end();
        if (!in_primary && !in_secondary) {
            continue;
        }
        const text::Json& a_value = in_primary ? *pa : *sb;
        const text::Json& b_value = in_secondary ? *sb : *pa;
        const auto a = blend_operand(a_value);
        const auto b = blend_operand(b_value);
        if (!a || !b) {
            continue;  // the primary's value stays (absent when only the secondary has the key)
        }
        out[std::string(key)] = mix(*a, *b);
    }

    for (std::string_view key : BLEND_ARRAY_KEYS) {
        const auto pa = out.find(key);
        const auto sb = other.find(key);
        if (pa == out.end() || sb == other.end() || !pa->is_array() || !sb->is_array() ||
            pa->size() != sb->size()) {
            continue;
        }
        text::Json list = text::Json::array();
        for (std::size_t i = 0; i < pa->size(); ++i) {
            const auto a = blend_operand((*pa)[i]);
            const auto b = blend_operand((*sb)[i]);
            list.push_back(a && b ? text::Json(mix(*a, *b)) : (*pa)[i]);
        }
        *pa = std::move(list);
    }

    // Winner keys: the primary's values stay as copied.

    {
        const auto pa = out.find("bass_mono");
        const auto sb = other.find("bass_mono");
        const auto a = pa != out.end() ? blend_operand(*pa) : std::optional<double>(0.0);
        const auto b = sb != other.end() ? blend_operand(*sb) : std::optional<double>(0.0);
        if (a && b) {
            out["bass_mono"] = text::round_decimals(std::max(*a, *b), 0);
        }
    }

    // A missing switch counts as on; a present one by its truth (null is off).
    const auto switched_on = [](const text::Json& record, const char* key) {
        const text::Json* value = text::find_field(record, key);
        return value == nullptr || text::truth_value(*value);
    };
    for (const char* key : {"dc_remove", "true_peak_safety_lock"}) {
        out[key] = switched_on(out, key) || switched_on(other, key);
    }

    if (const auto it = out.find("bass_control_amount"); it != out.end()) {
        const auto amount = text::number_value(*it);
        if (it->is_number() && amount && *amount < STYLE_BLEND_MIN_BASS_CONTROL_AMOUNT) {
            *it = 0.0;
        }
    }
    return out;
}

}  // namespace velmar::master
