#include "analysis/focus_aggregation.h"

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "text/json_fields.h"

namespace velmar::master {

namespace {

// The bands whose section maximum caps the top-end cleanup.
constexpr std::array<std::string_view, 3> TOP_BANDS = {"high_mid", "presence", "air"};

enum class Pick { Largest, Smallest };

// The value under `key` across `records` that is largest (or smallest), or nullptr when no
// record holds a finite number there. Ties keep the first record's value.
const text::Json* extreme_value(const std::vector<const text::Json*>& records, std::string_view key,
                              Pick pick) {
    const text::Json* best = nullptr;
    double best_value = 0.0;
    for (const text::Json* record : records) {
        if (record == nullptr) {
            continue;
        }
        const auto it = record->find(key);
        if (it == record->end() || !it->is_number()) {
            continue;
        }
        const double value = it->get<double>();
        if (!std::isfinite(value)) {
            continue;
        }
        const bool better = pick == Pick::Largest ? value > best_value : value < best_value;
        if (best == nullptr || better) {
            best = &*it;
            best_value = value;
        }
    }
    return best;
}

// A copy of `base` (an empty object when it is not one) with each top band replaced by its
// maximum over `sources`.
text::Json with_top_band_maxima(const text::Json* base, const std::vector<const text::Json*>& sources) {
    text::Json out = base != nullptr ? *base : text::Json::object();
    for (std::string_view band : TOP_BANDS) {
        if (const text::Json* value = extreme_value(sources, band, Pick::Largest)) {
            out[std::string(band)] = *value;
        }
    }
    return out;
}

}  // namespace

text::Json aggregate_focus_for_controls(const text::Json& focus, const text::Json& sections) {
    if (!focus.is_object() || !sections.is_array()) {
        return focus;
    }
    std::vector<const text::Json*> usable;
    for (const text::Json& section : sections) {
        if (text::object_field(section, "spectral_balance") != nullptr) {
            usable.push_back(&section);
        }
    }
    if (usable.size() < 2) {
        return focus;
    }

    text::Json out = focus;
    std::vector<const text::Json*> balances;
    std::vector<const text::Json*> dynamics;
    for (const text::Json* section : usable) {
        balances.push_back(text::object_field(*section, "spectral_balance"));
        if (const text::Json* d = text::object_field(*section, "band_dynamics")) {
            dynamics.push_back(d);
        }
    }
    out["spectral_balance"] = with_top_band_maxima(text::object_field(focus, "spectral_balance"), balances);
    if (!dynamics.empty()) {
        out["band_dynamics"] = with_top_band_maxima(text::object_field(focus, "band_dynamics"), dynamics);
    }
    const auto overlay = [&](const char* key, Pick pick) {
        if (const text::Json* value = extreme_value(usable, key, pick)) {
            out[key] = *value;
        }
    };
    overlay("low_end_variation_db", Pick::Largest);
    overlay("crest_factor_db", Pick::Smallest);
    overlay("onset_rate", Pick::Largest);
    overlay("lufs", Pick::Largest);
    return out;
}

}  // namespace velmar::master
