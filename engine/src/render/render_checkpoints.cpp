#include "render/render_checkpoints.h"

#include <algorithm>
#include <vector>

#include "render/loudness_stage.h"


namespace velmar::master {

const std::array<const char*, 19> SEGMENT_1_KEYS = {
    "processing_revision", "input_gain_db", "dc_remove",      "sub_rumble",      "click_pop",
    "eq",                  "dyneq_low",     "dyneq_low_mid",  "dyneq_mid",       "dyneq_presence",
    "dyneq_high_mid",      "dyneq_high",    "dyneq_sensitivity", "dyneq_range_db", "dyneq_response",
    "dyneq_q",             "dyneq_type",    "dyneq_freq",     "dyneq_mode"};

const std::array<const char*, 39> SEGMENT_2_KEYS = {
    "bass_control_amount", "bass_control_freq",  "bass_control_max_reduction_db", "bass_control_response",
    "de_mud",              "harshness",          "soothe",                        "soothe_mode",
    "soothe_max_reduction_db", "soothe_low_hz",  "soothe_high_hz",                "soothe_selectivity",
    "soothe_mid_only",     "soothe_stereo",      "soothe_response",               "clarity_amount",
    "clarity_tilt",        "clarity_max_boost_db", "clarity_max_cut_db",          "clarity_low_hz",
    "clarity_high_hz",     "air",                "air_selectivity",               "air_max_reduction_db",
    "resonance_notches",   "stem_chain_order",   "comp_amount",                   "comp_mode",
    "comp_amount_2",       "comp_mode_2",        "source_peak_db",                "source_rms_db",
    "input_gain_db",       "impact_low_attack",  "impact_low_sustain",            "impact_mid_attack",
    "impact_mid_sustain",  "impact_high_attack", "impact_high_sustain"};

const std::array<const char*, 24> SEGMENT_3_KEYS = {
    "drive",           "drive_character", "color_mix",        "color_drive_2x",  "saturator_multiband",
    "saturator_bands", "saturator_xover1", "saturator_xover2", "saturator_linear_phase",
    "saturator_oversample", "saturator_auto_gain", "analog_depth", "analog_weight", "analog_dimension",
    "analog_motion",   "analog_era",      "analog_drive_2x",  "de_ess",          "width",
    "width_low",       "width_low_mid",   "width_high_mid",   "width_high",      "bass_mono"};

std::string sorted_json_text(const text::Json& value) {
    if (value.is_object()) {
        std::vector<std::string> keys;
        for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
        std::sort(keys.begin(), keys.end());
        std::string out = "{";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i > 0) out += ", ";
            out += text::dump_json(text::Json(keys[i]), text::NonFinitePolicy::Write);
            out += ": ";
            out += sorted_json_text(value.at(keys[i]));
        }
        return out + "}";
    }
    if (value.is_array()) {
        std::string out = "[";
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) out += ", ";
            out += sorted_json_text(value[i]);
        }
        return out + "]";
    }
    return text::dump_json(value, text::NonFinitePolicy::Write);
}

namespace {

text::Json value_or_null(const text::Json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? text::Json(nullptr) : *it;
}

}  // namespace

template <std::size_t N>
std::string segment_fingerprint(const text::Json& plan, const std::array<const char*, N>& keys) {
    text::Json values = text::Json::array();
    for (const char* key : keys) values.push_back(value_or_null(plan, key));
    return sorted_json_text(values);
}

template std::string segment_fingerprint(const text::Json&, const std::array<const char*, 19>&);
template std::string segment_fingerprint(const text::Json&, const std::array<const char*, 39>&);
template std::string segment_fingerprint(const text::Json&, const std::array<const char*, 24>&);

std::array<std::string, CHECKPOINT_LEVELS> cumulative_fingerprints(const MasterPlan& typed) {
    const text::Json plan = master_plan_json(typed);
    const text::Json& precision = plan.at("precision");
    const std::string f1 =
        segment_fingerprint(plan, SEGMENT_1_KEYS) +
        sorted_json_text(text::Json::array({value_or_null(precision, "directions"), value_or_null(precision, "routing")}));
    const std::string f2 =
        f1 + FINGERPRINT_SEPARATOR + segment_fingerprint(plan, SEGMENT_2_KEYS) +
        sorted_json_text(text::Json::array({value_or_null(precision, "temporal"), value_or_null(precision, "matchCurve")}));
    const std::string f3 = f2 + FINGERPRINT_SEPARATOR + segment_fingerprint(plan, SEGMENT_3_KEYS) +
                           sorted_json_text(value_or_null(precision, "stereo"));
    return {f1, f2, f3};
}

std::optional<RenderCheckpoint> RenderCheckpointStore::get_scaled(
    int level, const std::string& fingerprint,
    const std::function<std::optional<double>(const ChainGains&)>& gain_of) {
    std::optional<RenderCheckpoint> checkpoint = get(level, fingerprint);
    if (!checkpoint) return checkpoint;
    const std::optional<double> gain = gain_of(checkpoint->gains);
    if (!gain) return checkpoint;
    scale_every_sample(checkpoint->audio, *gain);
    return checkpoint;
}

}  // namespace velmar::master
