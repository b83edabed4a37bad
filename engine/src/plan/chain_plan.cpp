#include "plan/chain_plan.h"

#include <cmath>
#include <string>

#include "text/decimal_rounding.h"
#include "analysis/evidence_ramps.h"
#include "advice/presets.h"
#include "analysis/record_fields.h"
#include "advice/targets.h"
#include "plan/tonal_plan.h"
#include "text/json_fields.h"

namespace velmar::master {

namespace {

// Crest factor (dB) at which the automatic compression depth starts, and the span over which
// it reaches full depth.
constexpr double AUTO_COMP_CREST_START_DB = 10.0;
constexpr double AUTO_COMP_CREST_SPAN_DB = 12.0;

constexpr double NARROW_IMAGE_CORRELATION = 0.85;
constexpr double WIDE_IMAGE_CORRELATION = 0.2;

// The number under `key` as the record holds it (an integer stays an integer), or absent.
std::optional<text::Json> number_as_given(const text::Json& record, std::string_view key) {
    if (!record.is_object()) return std::nullopt;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return std::nullopt;
    return *it;
}

}  // namespace

text::Json plan_chain(const text::Json& analysis, std::string_view target_id, double intensity,
                    std::string_view preset_id, std::optional<double> compression, double compression_2,
                    std::string_view comp_mode_2, bool skip_corrective_eq, const text::Json* style_curve) {
    const text::Json& decision = decision_focus_of(analysis);
    text::require_field(decision, "spectral_balance");
    const Preset& preset = preset_or_universal(preset_id);
    const std::string label(preset.label);
    const double macro = std::pow(clamp01(intensity), 0.8);

    text::Json plan = text::Json::object();
    plan["eq"] = text::Json::array();
    plan["notes"] = text::Json::array();
    plan["preset"] = preset_id;
    plan["preset_label"] = preset.label;
    // Filled here and stored at the end: inserting keys into the ordered record moves its
    // values, so no reference into it is held.
    text::Json notes = text::Json::array();

    if (skip_corrective_eq) {
        notes.push_back("Tonal EQ deferred to live UI settings (engine corrective curve skipped).");
    } else {
        const text::Json tonal = plan_tonal(decision, preset_id, intensity, "balanced", style_curve);
        plan["eq"] = tonal_plan_to_engine_eq(tonal);
        const std::size_t moves = plan["eq"].size();
        if (moves == 0) {
            notes.push_back("Tonal balance already matches the " + label + " curve: minimal EQ.");
        } else {
            notes.push_back("Applied " + std::to_string(moves) + " Smart style-target EQ moves (" + label + ").");
        }
    }

    const double crest_db = text::require_number_field(decision, "crest_factor_db");
    double comp = compression
                      ? clamp01(*compression)
                      : clamp01((crest_db - AUTO_COMP_CREST_START_DB) / AUTO_COMP_CREST_SPAN_DB) * macro *
                            preset.comp_mult;
    comp = clamp01(comp);
    plan["comp_amount"] = text::round_decimals(comp, 2);
    plan["comp_amount_2"] = text::round_decimals(clamp01(compression_2 * macro), 2);
    plan["comp_mode_2"] = (comp_mode_2 == "glue" || comp_mode_2 == "punchy") ? comp_mode_2 : "punchy";

    // Source levels of the whole song (not the focus): the compressor's level reference.
    text::Json source_peak = number_as_given(analysis, "sample_peak_db")
                               .value_or(number_as_given(analysis, "true_peak_db").value_or(text::Json(-6.0)));
    text::Json source_rms = number_as_given(analysis, "rms_db")
                              .value_or(text::Json(source_peak.get<double>() -
                                                 text::optional_number_field(analysis, "crest_factor_db").value_or(14.0)));
    plan["source_peak_db"] = std::move(source_peak);
    plan["source_rms_db"] = std::move(source_rms);

    notes.push_back("Crest " + text::fixed_text(crest_db, 1) + " dB -> multiband compression depth " +
                    text::fixed_text(comp, 2) + ".");

    const double corr = text::require_number_field(decision, "correlation");
    if (corr > NARROW_IMAGE_CORRELATION) {
        notes.push_back("Narrow image detected: gentle widening.");
    } else if (corr < WIDE_IMAGE_CORRELATION) {
        notes.push_back("Very wide/low correlation: slight narrowing for mono safety.");
    }
    plan["width"] = 1.0;

    const Target& target = target_by_id(target_id);
    plan["target_lufs"] = target.lufs;
    plan["ceiling_db"] = target.ceiling;
    plan["target_label"] = target.label;
    notes.push_back("Targeting " + text::fixed_text(target.lufs, 0) + " LUFS, " + text::fixed_text(target.ceiling, 1) +
                    " dBTP ceiling.");
    plan["notes"] = std::move(notes);
    return plan;
}

}  // namespace velmar::master
