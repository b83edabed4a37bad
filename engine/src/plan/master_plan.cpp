#include "plan/master_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/evidence_ramps.h"
#include "core/engine_error.h"
#include "plan/chain_plan.h"
#include "plan/plan_option_parsers.h"
#include "processors/dynamic_eq_four_band.h"
#include "processors/precision_settings.h"
#include "text/decimal_rounding.h"
#include "text/float_text.h"
#include "text/json_fields.h"

namespace velmar::master {
namespace {

using text::Json;

constexpr std::int64_t MIN_PROCESSING_REVISION = 1;
constexpr std::int64_t MAX_PROCESSING_REVISION = 3;

// Clamps of the plan values.
constexpr double BASS_CONTROL_MIN_FREQ_HZ = 30.0;
constexpr double BASS_CONTROL_MAX_FREQ_HZ = 500.0;
constexpr double BASS_CONTROL_MAX_REDUCTION_DB = 8.0;
constexpr double SATURATOR_TRIM_LIMIT_DB = 12.0;
constexpr double SATURATOR_XOVER1_DEFAULT_HZ = 200.0;
constexpr double SATURATOR_XOVER2_DEFAULT_HZ = 3000.0;
constexpr double DYNEQ_MIN_RANGE_DB = 1.0;
constexpr double DYNEQ_MAX_RANGE_DB = 12.0;
constexpr double DYNEQ_MIN_Q = 0.3;
constexpr double DYNEQ_MAX_Q = 100.0;
constexpr double CLARITY_MAX_BOOST_DB = 3.0;
constexpr double CLARITY_MAX_CUT_DB = 6.0;
constexpr double CLARITY_MIN_LOW_HZ = 300.0;
constexpr double CLARITY_MAX_LOW_HZ = 10000.0;
constexpr double CLARITY_MIN_HIGH_HZ = 375.0;
constexpr double CLARITY_MAX_HIGH_HZ = 20000.0;
constexpr double CLARITY_MIN_BAND_RATIO = 1.25;
constexpr double SOOTHE_MIN_REDUCTION_DB = 1.0;
constexpr double SOOTHE_MAX_REDUCTION_DB = 12.0;
constexpr double SOOTHE_MIN_LOW_HZ = 80.0;
constexpr double SOOTHE_MAX_LOW_HZ = 8000.0;
constexpr double SOOTHE_MIN_HIGH_HZ = 200.0;
constexpr double SOOTHE_MAX_HIGH_HZ = 18000.0;
constexpr double SOOTHE_MIN_BAND_RATIO = 1.5;
constexpr double AIR_MIN_REDUCTION_DB = 0.5;
constexpr double AIR_MAX_REDUCTION_DB = 12.0;
constexpr double LIMITER_MAX_PUSH_DB = 6.0;

// Clarity values that are not finite take these before clipping.
constexpr double CLARITY_DEFAULT_AMOUNT = 0.0;
constexpr double CLARITY_DEFAULT_TILT = 0.25;
constexpr double CLARITY_DEFAULT_BOOST_DB = 1.5;
constexpr double CLARITY_DEFAULT_CUT_DB = 3.0;
constexpr double CLARITY_DEFAULT_LOW_HZ = 300.0;
constexpr double CLARITY_DEFAULT_HIGH_HZ = 20000.0;

// Thresholds of the descriptive notes.
constexpr double INPUT_GAIN_NOTE_DB = 0.1;
constexpr double DYNEQ_NOTE_AMOUNT = 0.01;
constexpr double DYNEQ_NOTE_SENSITIVITY_DELTA = 0.011;
constexpr double DYNEQ_NOTE_RANGE_DELTA_DB = 0.051;
constexpr double IMPACT_NOTE_AMOUNT = 0.01;
constexpr double WIDTH_NOTE_DELTA_PCT = 1.0;

constexpr std::array<std::string_view, 6> DYNEQ_AMOUNT_KEYS = {"dyneq_low",      "dyneq_low_mid",  "dyneq_mid",
                                                               "dyneq_presence", "dyneq_high_mid", "dyneq_high"};
constexpr std::array<std::string_view, 6> DYNEQ_NOTE_NAMES = {"low", "lomid", "mid", "presence", "high-mid", "high"};
constexpr std::array<std::string_view, 6> IMPACT_KEYS = {"impact_low_attack", "impact_low_sustain",
                                                         "impact_mid_attack", "impact_mid_sustain",
                                                         "impact_high_attack", "impact_high_sustain"};
constexpr std::array<std::string_view, 3> IMPACT_BANDS = {"low", "mid", "high"};
constexpr std::array<std::string_view, 4> BAND_WIDTH_KEYS = {"width_low_pct", "width_low_mid_pct",
                                                             "width_high_mid_pct", "width_high_pct"};
constexpr std::array<std::string_view, 4> BAND_WIDTH_PLAN_KEYS = {"width_low", "width_low_mid", "width_high_mid",
                                                                  "width_high"};
constexpr std::array<std::string_view, 4> BAND_WIDTH_NOTE_NAMES = {"low-end", "low-mid", "high-mid", "high-end"};
constexpr std::array<std::string_view, 5> CHARACTER_ZEROED_KEYS = {"de_mud", "de_ess", "sub_rumble", "click_pop",
                                                                   "harshness"};

constexpr std::array<std::string_view, 3> RESPONSE_WORDS = {"smooth", "balanced", "fast"};
constexpr std::array<std::string_view, 3> DYNEQ_TYPE_WORDS = {"bell", "low_shelf", "high_shelf"};
constexpr std::array<std::string_view, 3> DYNEQ_MODE_WORDS = {"dynamic", "balance", "fixed"};
constexpr std::array<std::string_view, 5> SATURATOR_CHARACTERS = {"tape", "tube", "transformer", "warm", "hot"};

const std::array<double, SIX_BANDS> DYNEQ_DEFAULT_SENSITIVITY = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
const std::array<double, SIX_BANDS> DYNEQ_DEFAULT_RANGE_DB = {4.0, 4.0, 4.0, 4.0, 4.0, 4.0};
const std::array<double, SIX_BANDS> DYNEQ_DEFAULT_Q = {0.7, 0.7, 0.7, 0.7, 0.7, 0.7};
const std::array<std::string, SIX_BANDS> DYNEQ_DEFAULT_RESPONSE = {"balanced", "balanced", "balanced",
                                                                   "balanced", "balanced", "balanced"};
const std::array<std::string, SIX_BANDS> DYNEQ_DEFAULT_TYPE = {"low_shelf", "bell", "bell",
                                                               "bell",      "bell", "high_shelf"};
const std::array<std::string, SIX_BANDS> DYNEQ_DEFAULT_MODE = {"dynamic", "dynamic", "dynamic",
                                                               "dynamic", "dynamic", "dynamic"};

// ---- Reading the option record (text/json_fields.h) ---------------------------------------------

// A word option with a fallback: the text when it is one of `allowed`, else the fallback (also
// for a value that is no text).
std::string word_or(const Json& options, std::string_view key, std::span<const std::string_view> allowed,
                    std::string_view fallback) {
    const Json& value = text::require_field(options, key);
    if (value.is_string()) {
        const std::string& word = value.get_ref<const std::string&>();
        for (std::string_view choice : allowed) {
            if (word == choice) return word;
        }
    }
    return std::string(fallback);
}

std::string lower_trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\n\v\f\r");
    std::string word(text.substr(first, last - first + 1));
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return word;
}

std::int64_t processing_revision_of(const Json& options) {
    const double revision = text::option_number(options, "processing_revision");
    if (!std::isfinite(revision)) return MIN_PROCESSING_REVISION;
    const double whole = clamp_range(std::trunc(revision), static_cast<double>(MIN_PROCESSING_REVISION),
                                     static_cast<double>(MAX_PROCESSING_REVISION));
    return static_cast<std::int64_t>(whole);
}

// A clarity value: a non-finite value takes its default, then the clip.
double clarity_value(const Json& options, std::string_view key, double fallback, double lo, double hi) {
    const double value = text::option_number(options, key);
    return clamp_range(std::isfinite(value) ? value : fallback, lo, hi);
}

// The width factor of a percentage scaled toward 100 by the strength.
double width_factor(double pct, double strength) {
    return text::round_decimals((100.0 + (pct - 100.0) * strength) / 100.0, 3);
}

Json number_list(const std::array<double, SIX_BANDS>& values) {
    Json list = Json::array();
    for (double value : values) list.push_back(value);
    return list;
}

Json word_list(const std::array<std::string, SIX_BANDS>& words) {
    Json list = Json::array();
    for (const std::string& word : words) list.push_back(word);
    return list;
}

Json saturator_bands_of(const Json& options, double strength) {
    const std::vector<double> drives = saturator_numbers(text::option_text(options, "saturator_drive"),
                                                         std::array<double, SATURATOR_BANDS>{0.0, 0.0, 0.0});
    const std::vector<double> mixes = saturator_numbers(text::option_text(options, "saturator_mix"),
                                                        std::array<double, SATURATOR_BANDS>{1.0, 1.0, 1.0});
    const std::vector<std::string> characters =
        saturator_words(text::option_text(options, "saturator_character"), SATURATOR_BANDS, SATURATOR_CHARACTERS, "tape");
    const std::vector<double> trims = saturator_numbers(text::option_text(options, "saturator_trim_db"),
                                                        std::array<double, SATURATOR_BANDS>{0.0, 0.0, 0.0});
    const std::vector<bool> bypass = saturator_switches(text::option_text(options, "saturator_bypass"), SATURATOR_BANDS);
    const std::vector<bool> drive_2x = saturator_switches(text::option_text(options, "saturator_drive_2x"), SATURATOR_BANDS);

    Json bands = Json::array();
    for (std::size_t i = 0; i < SATURATOR_BANDS; ++i) {
        Json band = Json::object();
        band["drive"] = clamp01(drives[i] * strength);
        band["mix"] = clamp01(mixes[i]);
        band["character"] = characters[i];
        band["trim_db"] = clamp_range(trims[i], -SATURATOR_TRIM_LIMIT_DB, SATURATOR_TRIM_LIMIT_DB);
        band["bypass"] = static_cast<bool>(bypass[i]);
        band["drive_2x"] = static_cast<bool>(drive_2x[i]);
        bands.push_back(std::move(band));
    }
    return bands;
}

// The `--precision-json` object normalised; JSONDecodeError or ValueError as its readers fail.
dsp::PrecisionSettings precision_of(const Json& options) {
    const Json& value = text::require_field(options, "precision_json");
    if (!value.is_string()) {
        throw EngineError("TypeError", "the precision settings must be JSON text, not " + text::json_type_name(value));
    }
    return dsp::parse_precision(text::parse_json(value.get_ref<const std::string&>()));
}

std::string percent_text(double plan_value) { return text::fixed_text(plan_value * 100.0, 0); }

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += separator;
        text += items[i];
    }
    return text;
}

std::string word_of(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

std::string soothe_mode_label(const Json& mode) {
    const std::string word = word_of(mode);
    if (word == "gentle") return "Gentle";
    if (word == "deep") return "Deep";
    return "Balanced";
}

std::string drive_character_label(const Json& character) {
    const std::string word = word_of(character);
    if (word == "tube") return "Tube";
    if (word == "transformer") return "Transformer";
    if (word == "warm") return "Warm";
    if (word == "hot") return "Hot";
    return "Tape";
}

std::string dynamic_eq_items(const Json& plan) {
    std::vector<std::string> items;
    for (std::size_t band = 0; band < SIX_BANDS; ++band) {
        const double amount = plan.at(DYNEQ_AMOUNT_KEYS[band]).get<double>();
        if (!(amount > DYNEQ_NOTE_AMOUNT)) continue;
        std::string item = std::string(DYNEQ_NOTE_NAMES[band]) + " " + percent_text(amount) + "%";
        std::vector<std::string> detail;
        const double sensitivity = plan.at("dyneq_sensitivity").at(band).get<double>();
        const double range_db = plan.at("dyneq_range_db").at(band).get<double>();
        const std::string& response = plan.at("dyneq_response").at(band).get_ref<const std::string&>();
        if (std::abs(sensitivity - 0.5) > DYNEQ_NOTE_SENSITIVITY_DELTA) {
            detail.push_back("sens " + text::fixed_text(sensitivity, 2));
        }
        if (std::abs(range_db - 4.0) > DYNEQ_NOTE_RANGE_DELTA_DB) {
            detail.push_back("range " + text::fixed_text(range_db, 1) + " dB");
        }
        if (response != "balanced") detail.push_back(response);
        if (!detail.empty()) item += " (" + joined(detail, ", ") + ")";
        items.push_back(std::move(item));
    }
    return joined(items, ", ");
}

// The notes that describe the active settings, after the stage switches.
void add_descriptive_notes(const Json& plan, const Json& options, Json& notes) {
    const double input_gain_db = text::option_number(options, "input_gain_db");
    if (std::abs(input_gain_db) >= INPUT_GAIN_NOTE_DB) {
        notes.push_back("Input gain " + text::fixed_text(input_gain_db, 1, true) + " dB before processing.");
    }
    if (plan.at("dc_remove").get<bool>()) notes.push_back("DC offset removal enabled.");
    const auto amount = [&plan](std::string_view key) { return plan.at(key).get<double>(); };
    if (amount("sub_rumble") > 0.0) {
        notes.push_back("Sub rumble cleanup " + percent_text(amount("sub_rumble")) +
                        "%: filtered inaudible low-frequency buildup.");
    }
    if (amount("click_pop") > 0.0) {
        notes.push_back("Spike guard " + percent_text(amount("click_pop")) + "%: softened isolated peak spikes.");
    }
    if (amount("harshness") > 0.0) {
        notes.push_back("Harshness tame " + percent_text(amount("harshness")) + "%: controlled upper-mid glare.");
    }
    if (plan.at("true_peak_lock").get<bool>()) notes.push_back("True Peak Safety Lock enabled after fades.");
    if (amount("soothe") > 0.0) {
        notes.push_back("Dynamic resonance suppression " + percent_text(amount("soothe")) + "% (" +
                        soothe_mode_label(plan.at("soothe_mode")) + "): tamed harsh peaks.");
    }
    if (amount("de_mud") > 0.0) {
        notes.push_back("De-mud " + percent_text(amount("de_mud")) + "%: dynamically cleaned low-mid buildup.");
    }
    if (amount("de_ess") > 0.0) {
        notes.push_back("De-ess " + percent_text(amount("de_ess")) + "%: controlled sharp presence and sibilance.");
    }
    // The option, not the plan value: the note stays when the stereo stage is off.
    const double bass_mono_hz = text::option_number(options, "bass_mono");
    if (bass_mono_hz > 0.0) {
        notes.push_back("Bass mono below " + text::fixed_text(bass_mono_hz, 0) +
                        " Hz for a tight, centered low end.");
    }
    if (amount("drive") > 0.0) {
        notes.push_back("Drive " + percent_text(amount("drive")) + "% (" +
                        drive_character_label(plan.at("drive_character")) + "): added oversampled harmonic warmth.");
    }
    bool any_dyneq = false;
    for (std::string_view key : DYNEQ_AMOUNT_KEYS) any_dyneq = any_dyneq || amount(key) > DYNEQ_NOTE_AMOUNT;
    if (any_dyneq) notes.push_back("Dynamic EQ: " + dynamic_eq_items(plan) + ".");

    std::vector<std::string> impact_bands;
    for (std::size_t band = 0; band < IMPACT_BANDS.size(); ++band) {
        const double attack = amount(IMPACT_KEYS[2 * band]);
        const double sustain = amount(IMPACT_KEYS[2 * band + 1]);
        if (std::abs(attack) > IMPACT_NOTE_AMOUNT || std::abs(sustain) > IMPACT_NOTE_AMOUNT) {
            impact_bands.emplace_back(IMPACT_BANDS[band]);
        }
    }
    if (!impact_bands.empty()) notes.push_back("Impact shaping active on: " + joined(impact_bands, ", ") + ".");

    const double width_pct = text::option_number(options, "width_pct");
    if (std::abs(width_pct - 100.0) > WIDTH_NOTE_DELTA_PCT) {
        notes.push_back("Stereo width set to " + text::fixed_text(width_pct, 0) + "%.");
    }
    std::vector<std::string> width_items;
    for (std::size_t band = 0; band < BAND_WIDTH_KEYS.size(); ++band) {
        const double pct = text::option_number(options, BAND_WIDTH_KEYS[band]);
        if (std::abs(pct - 100.0) > WIDTH_NOTE_DELTA_PCT) {
            width_items.push_back(std::string(BAND_WIDTH_NOTE_NAMES[band]) + " " + text::fixed_text(pct, 0) + "%");
        }
    }
    if (!width_items.empty()) notes.push_back("Multiband stereo image: " + joined(width_items, ", ") + ".");
}

}  // namespace

double strength_factor(double intensity) { return std::pow(clamp01(intensity), STRENGTH_EXPONENT); }

Json build_master_plan(const Json& analysis, const Json& options) {
    const double intensity = text::option_number(options, "intensity");
    const double s = strength_factor(intensity);
    const auto scaled = [&options, s](std::string_view key, double lo, double hi) {
        return clamp_range(text::option_number(options, key) * s, lo, hi);
    };
    const auto clipped = [&options](std::string_view key, double lo, double hi) {
        return clamp_range(text::option_number(options, key), lo, hi);
    };

    // 1. The live Tonal EQ.
    const std::optional<Json> live_eq = parse_interactive_eq(text::option_text(options, "eq_json"));

    // 2. The chain plan, then every further key in its place.
    const std::array<std::string_view, 2> comp_modes = {"glue", "punchy"};
    Json plan = plan_chain(analysis, text::option_text(options, "target"), intensity, text::option_text(options, "preset"),
                           text::option_number_or_absent(options, "compression"), text::option_number(options, "compression_2"),
                           word_or(options, "comp_mode_2", comp_modes, "punchy"), live_eq.has_value());

    plan["width"] = width_factor(text::option_number(options, "width_pct"), s);
    if (text::option_number(options, "target_lufs") < 0.0) plan["target_lufs"] = text::require_field(options, "target_lufs");
    plan["comp_mode"] = text::require_field(options, "comp_mode");
    plan["processing_revision"] = processing_revision_of(options);
    plan["user_width_pct"] = text::require_field(options, "width_pct");
    for (std::size_t band = 0; band < BAND_WIDTH_KEYS.size(); ++band) {
        plan[BAND_WIDTH_PLAN_KEYS[band]] = width_factor(text::option_number(options, BAND_WIDTH_KEYS[band]), s);
    }
    plan["bass_mono"] = text::require_field(options, "bass_mono");
    plan["bass_control_amount"] = scaled("bass_control_amount", 0.0, 1.0);
    plan["bass_control_freq"] = clipped("bass_control_freq", BASS_CONTROL_MIN_FREQ_HZ, BASS_CONTROL_MAX_FREQ_HZ);
    plan["bass_control_max_reduction_db"] =
        clipped("bass_control_max_reduction_db", 0.0, BASS_CONTROL_MAX_REDUCTION_DB);
    plan["bass_control_response"] = text::require_field(options, "bass_control_response");
    plan["drive"] = scaled("drive", 0.0, 1.0);
    plan["saturator_multiband"] = text::option_switch(options, "saturator_multiband");
    plan["saturator_bands"] = saturator_bands_of(options, s);
    const std::vector<double> xovers =
        saturator_numbers(text::option_text(options, "saturator_xover"),
                          std::array<double, 2>{SATURATOR_XOVER1_DEFAULT_HZ, SATURATOR_XOVER2_DEFAULT_HZ});
    plan["saturator_xover1"] = xovers[0];
    plan["saturator_xover2"] = xovers[1] > 0.0 ? xovers[1] : SATURATOR_XOVER2_DEFAULT_HZ;
    plan["saturator_linear_phase"] = text::option_switch(options, "saturator_linear_phase");
    plan["saturator_oversample"] = text::require_field(options, "saturator_oversample");
    plan["saturator_auto_gain"] = text::option_switch(options, "saturator_auto_gain");
    plan["drive_character"] = text::require_field(options, "drive_character");
    plan["color_drive_2x"] = text::option_switch(options, "color_drive_2x");
    plan["analog_depth"] = scaled("analog_depth", 0.0, 1.0);
    plan["analog_weight"] = clipped("analog_weight", 0.0, 1.0);
    plan["analog_dimension"] = clipped("analog_dimension", 0.0, 1.0);
    plan["analog_motion"] = clipped("analog_motion", 0.0, 1.0);
    plan["analog_era"] = text::require_field(options, "analog_era");
    plan["analog_drive_2x"] = text::option_switch(options, "analog_drive_2x");
    for (std::string_view key : DYNEQ_AMOUNT_KEYS) plan[key] = scaled(key, 0.0, 1.0);

    std::array<double, SIX_BANDS> sensitivity =
        six_value_numbers(text::option_text(options, "dyneq_sensitivity"), DYNEQ_DEFAULT_SENSITIVITY);
    std::array<double, SIX_BANDS> range_db = six_value_numbers(text::option_text(options, "dyneq_range_db"), DYNEQ_DEFAULT_RANGE_DB);
    std::array<double, SIX_BANDS> q = six_value_numbers(text::option_text(options, "dyneq_q"), DYNEQ_DEFAULT_Q);
    std::array<double, SIX_BANDS> freq = six_value_numbers(text::option_text(options, "dyneq_freq"), dsp::DYNEQ_FREQS);
    for (std::size_t band = 0; band < SIX_BANDS; ++band) {
        sensitivity[band] = clamp01(sensitivity[band]);
        range_db[band] = clamp_range(range_db[band], DYNEQ_MIN_RANGE_DB, DYNEQ_MAX_RANGE_DB);
        q[band] = clamp_range(q[band], DYNEQ_MIN_Q, DYNEQ_MAX_Q);
        freq[band] = clamp_range(freq[band], dsp::DYNEQ_FREQ_RANGES[band][0], dsp::DYNEQ_FREQ_RANGES[band][1]);
    }
    plan["dyneq_sensitivity"] = number_list(sensitivity);
    plan["dyneq_range_db"] = number_list(range_db);
    plan["dyneq_response"] = word_list(
        six_value_words(text::option_text(options, "dyneq_response"), RESPONSE_WORDS, "balanced", DYNEQ_DEFAULT_RESPONSE));
    plan["dyneq_q"] = number_list(q);
    plan["dyneq_type"] = word_list(
        six_value_words(text::option_text(options, "dyneq_type"), DYNEQ_TYPE_WORDS, "bell", DYNEQ_DEFAULT_TYPE));
    plan["dyneq_freq"] = number_list(freq);
    dsp::PrecisionSettings precision = precision_of(options);
    plan["precision"] = Json::object();  // filled after the stage switches
    plan["dyneq_mode"] = word_list(
        six_value_words(text::option_text(options, "dyneq_mode"), DYNEQ_MODE_WORDS, "dynamic", DYNEQ_DEFAULT_MODE));
    for (std::string_view key : IMPACT_KEYS) plan[key] = scaled(key, -1.0, 1.0);

    plan["clarity_amount"] = clarity_value(options, "clarity_amount", CLARITY_DEFAULT_AMOUNT, 0.0, 1.0);
    plan["clarity_tilt"] = clarity_value(options, "clarity_tilt", CLARITY_DEFAULT_TILT, -1.0, 1.0);
    plan["clarity_max_boost_db"] =
        clarity_value(options, "clarity_max_boost_db", CLARITY_DEFAULT_BOOST_DB, 0.0, CLARITY_MAX_BOOST_DB);
    plan["clarity_max_cut_db"] =
        clarity_value(options, "clarity_max_cut_db", CLARITY_DEFAULT_CUT_DB, 0.0, CLARITY_MAX_CUT_DB);
    const double clarity_low_hz =
        clarity_value(options, "clarity_low_hz", CLARITY_DEFAULT_LOW_HZ, CLARITY_MIN_LOW_HZ, CLARITY_MAX_LOW_HZ);
    const double clarity_high_hz =
        clarity_value(options, "clarity_high_hz", CLARITY_DEFAULT_HIGH_HZ, CLARITY_MIN_HIGH_HZ, CLARITY_MAX_HIGH_HZ);
    plan["clarity_low_hz"] = clarity_low_hz;
    plan["clarity_high_hz"] = std::max(clarity_high_hz, CLARITY_MIN_BAND_RATIO * clarity_low_hz);

    plan["soothe"] = scaled("soothe", 0.0, 1.0);
    plan["soothe_mode"] = text::require_field(options, "soothe_mode");
    plan["soothe_response"] = word_or(options, "soothe_response", RESPONSE_WORDS, "balanced");
    plan["soothe_max_reduction_db"] =
        clipped("soothe_max_reduction_db", SOOTHE_MIN_REDUCTION_DB, SOOTHE_MAX_REDUCTION_DB);
    const double soothe_low_hz = clipped("soothe_low_hz", SOOTHE_MIN_LOW_HZ, SOOTHE_MAX_LOW_HZ);
    double soothe_high_hz = clipped("soothe_high_hz", SOOTHE_MIN_HIGH_HZ, SOOTHE_MAX_HIGH_HZ);
    if (soothe_high_hz < SOOTHE_MIN_BAND_RATIO * soothe_low_hz) {
        soothe_high_hz = std::min(SOOTHE_MAX_HIGH_HZ, SOOTHE_MIN_BAND_RATIO * soothe_low_hz);
    }
    plan["soothe_low_hz"] = soothe_low_hz;
    plan["soothe_high_hz"] = soothe_high_hz;
    plan["soothe_selectivity"] = clipped("soothe_selectivity", 0.0, 1.0);
    const bool soothe_mid_only = text::option_switch(options, "soothe_mid_only");
    plan["soothe_mid_only"] = soothe_mid_only;
    const Json& soothe_stereo_given = text::require_field(options, "soothe_stereo");
    std::string soothe_stereo = soothe_stereo_given.is_string() ? lower_trimmed(soothe_stereo_given.get<std::string>()) : "";
    if (soothe_stereo != "linked" && soothe_stereo != "mid" && soothe_stereo != "side") {
        soothe_stereo = soothe_mid_only ? "mid" : "linked";
    }
    plan["soothe_stereo"] = soothe_stereo;
    plan["air"] = clipped("air", 0.0, 1.0);
    plan["air_selectivity"] = clipped("air_selectivity", 0.0, 1.0);
    plan["air_max_reduction_db"] = clipped("air_max_reduction_db", AIR_MIN_REDUCTION_DB, AIR_MAX_REDUCTION_DB);
    const std::array<std::string_view, 2> architectures = {"classic", "adaptive"};
    plan["limiter_architecture"] = word_or(options, "limiter_architecture", architectures, "classic");
    plan["stem_chain_order"] = text::require_field(options, "stem_chain_order");
    plan["processed_stems_dir"] = text::option_text(options, "processed_stems_dir");
    plan["resonance_notches"] = parse_resonance_notches(text::option_text(options, "resonance_notches"));
    for (std::string_view key : CHARACTER_ZEROED_KEYS) plan[key] = scaled(key, 0.0, 1.0);
    plan["dc_remove"] = text::option_switch(options, "dc_remove");
    plan["true_peak_lock"] = text::option_switch(options, "true_peak_lock");
    plan["fade_in"] = text::require_field(options, "fade_in");
    plan["fade_out"] = text::require_field(options, "fade_out");
    plan["fade_in_shape"] = text::require_field(options, "fade_in_shape");
    plan["fade_out_shape"] = text::require_field(options, "fade_out_shape");
    plan["input_gain_db"] = text::require_field(options, "input_gain_db");
    plan["limiter_push_db"] = clipped("limiter_push_db", 0.0, LIMITER_MAX_PUSH_DB);
    plan["limiter_release"] = text::require_field(options, "limiter_release");
    const bool tone_on = text::option_switch(options, "tone_enabled");
    const bool stereo_on = text::option_switch(options, "stereo_enabled");
    const bool character_on = text::option_switch(options, "character_enabled");
    const bool color_on = text::option_switch(options, "color_enabled");
    const bool dynamics_on = text::option_switch(options, "dynamics_enabled");
    const bool loudness_on = text::option_switch(options, "loudness_enabled");
    plan["tone_enabled"] = tone_on;
    plan["stereo_enabled"] = stereo_on;
    plan["character_enabled"] = character_on;
    plan["color_enabled"] = color_on;
    plan["color_mix"] = clipped("color_mix", 0.0, 1.0);
    plan["dynamics_enabled"] = dynamics_on;
    plan["loudness_enabled"] = loudness_on;

    // Notes are collected here and stored at the end: inserting into the ordered record moves
    // its values, so no reference into it is held across the steps.
    Json notes = plan["notes"];

    // 3. Color off: single-band drive and the multiband saturator only (analog depth stays).
    if (!color_on) {
        plan["drive"] = 0.0;
        plan["saturator_multiband"] = false;
    }
    // 4. The live Tonal EQ replaces the plan's EQ.
    if (live_eq) {
        plan["eq"] = *live_eq;
        notes.push_back("Applied live Tonal EQ settings to export.");
    }
    // 5. Stage switches.
    if (!tone_on) {
        precision.match_curve.fill(0.0);
        plan["eq"] = Json::array();
        for (std::string_view key : DYNEQ_AMOUNT_KEYS) plan[key] = 0.0;
        notes.push_back("Tonal EQ bypassed.");
    }
    if (!stereo_on) {
        precision.stereo.recover_enabled = false;
        precision.stereo.stereoize_enabled = false;
        plan["width"] = 1.0;
        for (std::string_view key : BAND_WIDTH_PLAN_KEYS) plan[key] = 1.0;
        plan["bass_mono"] = 0.0;
        notes.push_back("Stereo processing bypassed.");
    }
    if (!character_on) {
        for (std::string_view key : {"clarity_amount", "soothe", "air"}) plan[key] = 0.0;
        for (std::string_view key : CHARACTER_ZEROED_KEYS) plan[key] = 0.0;
        plan["dc_remove"] = false;
        notes.push_back("Character processing bypassed.");
    }
    if (!dynamics_on) {
        precision.temporal.enabled = false;
        for (std::string_view key : {"comp_amount", "comp_amount_2", "bass_control_amount"}) plan[key] = 0.0;
        for (std::string_view key : IMPACT_KEYS) plan[key] = 0.0;
        notes.push_back("Dynamics processing bypassed.");
    }
    if (!loudness_on) {
        plan["true_peak_lock"] = false;
        plan["limiter_push_db"] = 0.0;
        notes.push_back("Loudness processing bypassed.");
    }
    plan["precision"] = dsp::precision_json(precision);

    // 6. The notes that describe the active settings.
    add_descriptive_notes(plan, options, notes);
    plan["notes"] = std::move(notes);
    return plan;
}

}  // namespace velmar::master
