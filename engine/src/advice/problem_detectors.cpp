#include "advice/problem_detectors.h"

#include <algorithm>
#include <cmath>

#include "text/decimal_rounding.h"
#include "analysis/evidence_ramps.h"
#include "analysis/record_fields.h"
#include "text/json_fields.h"

namespace velmar::master {

namespace {

// Low-band correlation assumed when the record carries neither `band_correlations` `low`
// nor `correlation`.
constexpr double DEFAULT_LOW_CORRELATION = 0.75;
// Controls whose magnitude is below this are left alone by the reduction.
constexpr double MIN_REDUCIBLE_MAGNITUDE = 1e-6;
// A reduced bass-control amount below this switches bass control off.
constexpr double MIN_BASS_CONTROL_AMOUNT = 0.05;
constexpr double BASS_CONTROL_OFF_MAX_REDUCTION_DB = 3.0;

}  // namespace

const std::vector<PrimaryProblem>& primary_problems() {
    static const std::vector<PrimaryProblem> problems = {
        {"sibilance", "top", "de-ess (sibilance)",
         {{"soothe", 0.42}, {"harshness", 0.35}, {"dyneq_high", 0.4}, {"dyneq_high_mid", 0.55}}},
        {"spiky_harsh", "top", "soothe (spiky harshness)",
         {{"harshness", 0.38}, {"de_ess", 0.5}, {"dyneq_high_mid", 0.48}, {"dyneq_high", 0.55}}},
        {"steady_brightness", "top", "tonal top cut (steady brightness)",
         {{"soothe", 0.38}, {"de_ess", 0.42}, {"harshness", 0.48}, {"dyneq_high", 0.5},
          {"dyneq_high_mid", 0.55}}},
        {"steady_mud", "mud", "de-mud (steady low-mid)",
         {{"dyneq_low_mid", 0.28}, {"bass_control_amount", 0.72}}},
        {"spiky_mud", "mud", "dynamic EQ low-mid (spiky mud)", {{"de_mud", 0.38}}},
        {"low_pump", "low_pump", "bass control (uneven low end)", {{"dyneq_low", 0.5}}},
        {"phasey_lows", "phasey_lows", "mono bass (phasey lows)", {}},
    };
    return problems;
}

ProblemScores score_problem_detectors(const text::Json& record) {
    const text::Json* balance = text::object_field(record, "spectral_balance");
    const BandLevels b = balance != nullptr ? band_levels(*balance) : BandLevels{};
    const DerivedLevels d = derived_levels(b);

    const BandIntermittency spiky = band_intermittencies(record);
    const double presence_spiky = spiky.top;
    const double high_mid_spiky = spiky.bands.high_mid;
    const double low_mid_spiky = spiky.bands.low_mid;
    const double low_spiky = spiky.low_end;

    const double bright_top = above(d.treble, 2.0, 5.0);
    const double heavy_low = above(d.bass, 2.0, 5.0);
    const double low_mid_masking = above(d.mud, 1.2, 5.0);
    const double mid_forward = above(d.vocal_focus, 0.8, 4.0);

    const double low_corr = low_band_correlation(record).value_or(DEFAULT_LOW_CORRELATION);
    const double phasey_low = below(low_corr, 0.28, 0.4);

    const double sibilance = 0.52 * presence_spiky + 0.22 * above(b.presence, 2.0, 5.0) +
                             0.18 * mid_forward + 0.12 * bright_top * presence_spiky;
    const double spiky_harsh = 0.5 * high_mid_spiky + 0.22 * presence_spiky +
                               0.18 * above(b.high_mid, 2.0, 5.0) + 0.1 * bright_top;
    const double steady_brightness =
        bright_top * (1.0 - 0.72 * std::max(presence_spiky, high_mid_spiky)) +
        0.15 * above(b.air, 2.5, 5.0) * (1.0 - presence_spiky);
    const double steady_mud = low_mid_masking * (1.0 - 0.78 * low_mid_spiky) +
                              0.2 * above(b.low_mid, 2.0, 5.0) * (1.0 - low_mid_spiky);
    const double spiky_mud = 0.58 * low_mid_spiky + 0.28 * low_mid_masking * low_mid_spiky +
                             0.14 * above(b.low_mid, 1.0, 5.0) * low_mid_spiky;
    const double low_pump = 0.55 * low_spiky + 0.3 * heavy_low * low_spiky +
                            0.15 * heavy_low * above(b.sub, 2.5, 5.0);
    const double phasey_lows = 0.7 * phasey_low + 0.3 * phasey_low * heavy_low;

    return {
        {"sibilance", clamp01(sibilance)},
        {"spiky_harsh", clamp01(spiky_harsh)},
        {"steady_brightness", clamp01(steady_brightness)},
        {"steady_mud", clamp01(steady_mud)},
        {"spiky_mud", clamp01(spiky_mud)},
        {"low_pump", clamp01(low_pump)},
        {"phasey_lows", clamp01(phasey_lows)},
    };
}

namespace {

const PrimaryProblem* find_problem(std::string_view name) {
    for (const PrimaryProblem& problem : primary_problems()) {
        if (problem.name == name) {
            return &problem;
        }
    }
    return nullptr;
}

// The group of a problem outside the table is its own name.
std::string_view problem_group(std::string_view name) {
    const PrimaryProblem* problem = find_problem(name);
    return problem != nullptr ? problem->group : name;
}

void apply_small_amount_floor(text::Json& controls) {
    for (std::string_view key : SMALL_AMOUNT_CONTROLS) {
        const auto it = controls.find(key);
        if (it == controls.end()) {
            continue;
        }
        const auto value = text::number_value(*it);
        if (value && *value > 0.0 && *value < SMALL_AMOUNT_FLOOR) {
            *it = 0.0;
        }
    }
}

}  // namespace

std::vector<std::pair<std::string, double>> select_primary_problems(const ProblemScores& scores,
                                                                     std::size_t limit) {
    ProblemScores ordered = scores;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::pair<std::string, double>> selected;
    std::vector<std::string_view> used_groups;
    for (const auto& [name, strength] : ordered) {
        if (selected.size() >= limit) {
            break;
        }
        if (!(strength >= PRIMARY_THRESHOLD)) {
            continue;
        }
        const std::string_view group = problem_group(name);
        if (std::find(used_groups.begin(), used_groups.end(), group) != used_groups.end()) {
            continue;
        }
        used_groups.push_back(group);
        selected.emplace_back(name, strength);
    }
    return selected;
}

double scale_secondary(double value, double keep_factor, double strength) {
    const double s = clamp01(strength);
    const double keep = clamp_range(1.0 - s * (1.0 - keep_factor), keep_factor, 1.0);
    return value * keep;
}

PrimaryToolResult apply_primary_tool_policy(const text::Json& controls, const text::Json& record) {
    const auto primaries = select_primary_problems(score_problem_detectors(record));
    PrimaryToolResult result{controls, {}};
    if (primaries.empty() || !controls.is_object()) {
        return result;
    }
    text::Json& out = result.controls;
    for (const auto& [name, strength] : primaries) {
        const PrimaryProblem* problem = find_problem(name);
        std::string held_keys;
        for (const SecondaryControl& control : problem->suppress) {
            if (controls.contains(control.key)) {
                held_keys += (held_keys.empty() ? "" : ", ") + std::string(control.key);
            }
            const auto it = out.find(control.key);
            if (it == out.end()) {
                continue;
            }
            const auto value = it->is_number() ? text::number_value(*it) : std::nullopt;
            if (!value || std::abs(*value) < MIN_REDUCIBLE_MAGNITUDE) {
                continue;
            }
            const double reduced = text::round_decimals(scale_secondary(*value, control.keep_factor, strength), 2);
            if (control.key == "bass_control_amount" && reduced < MIN_BASS_CONTROL_AMOUNT) {
                *it = 0.0;
                out["bass_control_max_reduction_db"] = BASS_CONTROL_OFF_MAX_REDUCTION_DB;
            } else {
                *it = reduced;
            }
        }
        apply_small_amount_floor(out);

        std::string detail = "Primary: " + std::string(problem->label);
        if (!held_keys.empty()) {
            detail += ". Reduced overlapping " + held_keys + " so one tool leads.";
        } else {
            detail += ".";
        }
        result.notes.push_back({"Primary tool", std::move(detail)});
    }
    return result;
}

}  // namespace velmar::master
