#include "plan/master_plan.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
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
constexpr std::array<std::string_view, 4> BAND_WIDTH_NOTE_NAMES = {"low-end", "low-mid", "high-mid", "high-end"};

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

template <typename T>
Json number_list(const std::array<T, SIX_BANDS>& values) {
    Json list = Json::array();
    for (T value : values) list.push_back(value);
    return list;
}

template <typename Word>
Json word_list(const std::array<Word, SIX_BANDS>& words) {
    Json list = Json::array();
    for (Word word : words) list.push_back(plan_word(word));
    return list;
}

// The enumerator whose JSON spelling is `word`; `count` enumerators from 0. The words come from
// the closed sets of the option readers, so an unknown word is a fault of this file.
template <typename Word>
Word word_value(std::string_view word, int count) {
    for (int i = 0; i < count; ++i) {
        if (plan_word(static_cast<Word>(i)) == word) return static_cast<Word>(i);
    }
    throw EngineError("ValueError", "unknown plan word '" + std::string(word) + "'");
}

template <typename Word>
std::array<Word, SIX_BANDS> word_values(const std::array<std::string, SIX_BANDS>& words, int count) {
    std::array<Word, SIX_BANDS> values{};
    for (std::size_t i = 0; i < SIX_BANDS; ++i) values[i] = word_value<Word>(words[i], count);
    return values;
}

// A number as the record gave it: JSON integers keep their whole form, anything else is read
// as a number (booleans as 0 and 1, numeric text).
GivenNumber given_number(const Json& value, std::string_view key) {
    GivenNumber number;
    if (value.is_number_integer() &&
        !(value.is_number_unsigned() &&
          value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        number.whole = value.get<std::int64_t>();
        number.value = static_cast<double>(*number.whole);
        return number;
    }
    number.value = text::number_or_text_value(value, key);
    return number;
}

GivenNumber given_option(const Json& options, std::string_view key) {
    return given_number(text::require_field(options, key), key);
}

GivenNumber given_double(double value) { return GivenNumber{value, std::nullopt}; }

Json given_json(const GivenNumber& number) { return number.whole ? Json(*number.whole) : Json(number.value); }

std::vector<dsp::SaturatorBand> saturator_bands_of(const Json& options, double strength) {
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

    std::vector<dsp::SaturatorBand> bands(SATURATOR_BANDS);
    for (std::size_t i = 0; i < SATURATOR_BANDS; ++i) {
        bands[i].drive = clamp01(drives[i] * strength);
        bands[i].mix = clamp01(mixes[i]);
        bands[i].character = characters[i];
        bands[i].trim_db = clamp_range(trims[i], -SATURATOR_TRIM_LIMIT_DB, SATURATOR_TRIM_LIMIT_DB);
        bands[i].bypass = static_cast<bool>(bypass[i]);
        bands[i].drive_2x = static_cast<bool>(drive_2x[i]);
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

std::string soothe_mode_label(std::string_view word) {
    if (word == "gentle") return "Gentle";
    if (word == "deep") return "Deep";
    return "Balanced";
}

std::string drive_character_label(std::string_view word) {
    if (word == "tube") return "Tube";
    if (word == "transformer") return "Transformer";
    if (word == "warm") return "Warm";
    if (word == "hot") return "Hot";
    return "Tape";
}

std::string dynamic_eq_items(const PlanDynamicEq& dyneq) {
    std::vector<std::string> items;
    for (std::size_t band = 0; band < SIX_BANDS; ++band) {
        const double amount = dyneq.amount[band];
        if (!(amount > DYNEQ_NOTE_AMOUNT)) continue;
        std::string item = std::string(DYNEQ_NOTE_NAMES[band]) + " " + percent_text(amount) + "%";
        std::vector<std::string> detail;
        const double sensitivity = dyneq.sensitivity[band];
        const double range_db = dyneq.range_db[band];
        if (std::abs(sensitivity - 0.5) > DYNEQ_NOTE_SENSITIVITY_DELTA) {
            detail.push_back("sens " + text::fixed_text(sensitivity, 2));
        }
        if (std::abs(range_db - 4.0) > DYNEQ_NOTE_RANGE_DELTA_DB) {
            detail.push_back("range " + text::fixed_text(range_db, 1) + " dB");
        }
        if (dyneq.response[band] != ResponseSpeed::balanced) detail.emplace_back(plan_word(dyneq.response[band]));
        if (!detail.empty()) item += " (" + joined(detail, ", ") + ")";
        items.push_back(std::move(item));
    }
    return joined(items, ", ");
}

std::array<double, 6> impact_values(const PlanImpact& impact) {
    return {impact.low_attack, impact.low_sustain, impact.mid_attack,
            impact.mid_sustain, impact.high_attack, impact.high_sustain};
}

// The notes that describe the active settings, after the stage switches.
void add_descriptive_notes(const MasterPlan& plan, const Json& options, std::vector<std::string>& notes) {
    const double input_gain_db = text::option_number(options, "input_gain_db");
    if (std::abs(input_gain_db) >= INPUT_GAIN_NOTE_DB) {
        notes.push_back("Input gain " + text::fixed_text(input_gain_db, 1, true) + " dB before processing.");
    }
    if (plan.dc_remove) notes.emplace_back("DC offset removal enabled.");
    if (plan.cleanup.sub_rumble > 0.0) {
        notes.push_back("Sub rumble cleanup " + percent_text(plan.cleanup.sub_rumble) +
                        "%: filtered inaudible low-frequency buildup.");
    }
    if (plan.cleanup.click_pop > 0.0) {
        notes.push_back("Spike guard " + percent_text(plan.cleanup.click_pop) + "%: softened isolated peak spikes.");
    }
    if (plan.cleanup.harshness > 0.0) {
        notes.push_back("Harshness tame " + percent_text(plan.cleanup.harshness) + "%: controlled upper-mid glare.");
    }
    if (plan.true_peak_lock) notes.emplace_back("True Peak Safety Lock enabled after fades.");
    if (plan.soothe.amount > 0.0) {
        notes.push_back("Dynamic resonance suppression " + percent_text(plan.soothe.amount) + "% (" +
                        soothe_mode_label(plan.soothe.mode) + "): tamed harsh peaks.");
    }
    if (plan.cleanup.de_mud > 0.0) {
        notes.push_back("De-mud " + percent_text(plan.cleanup.de_mud) + "%: dynamically cleaned low-mid buildup.");
    }
    if (plan.cleanup.de_ess > 0.0) {
        notes.push_back("De-ess " + percent_text(plan.cleanup.de_ess) + "%: controlled sharp presence and sibilance.");
    }
    // The option, not the plan value: the note stays when the stereo stage is off.
    const double bass_mono_hz = text::option_number(options, "bass_mono");
    if (bass_mono_hz > 0.0) {
        notes.push_back("Bass mono below " + text::fixed_text(bass_mono_hz, 0) +
                        " Hz for a tight, centered low end.");
    }
    if (plan.drive > 0.0) {
        notes.push_back("Drive " + percent_text(plan.drive) + "% (" + drive_character_label(plan.drive_character) +
                        "): added oversampled harmonic warmth.");
    }
    bool any_dyneq = false;
    for (double amount : plan.dyneq.amount) any_dyneq = any_dyneq || amount > DYNEQ_NOTE_AMOUNT;
    if (any_dyneq) notes.push_back("Dynamic EQ: " + dynamic_eq_items(plan.dyneq) + ".");

    const std::array<double, 6> impact = impact_values(plan.impact);
    std::vector<std::string> impact_bands;
    for (std::size_t band = 0; band < IMPACT_BANDS.size(); ++band) {
        const double attack = impact[2 * band];
        const double sustain = impact[2 * band + 1];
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

// The chain plan's values in the typed plan.
void take_chain_plan(const Json& chain, MasterPlan& plan) {
    plan.eq = eq_bands_from_records(chain.at("eq"));
    for (const Json& note : chain.at("notes")) plan.notes.push_back(note.get<std::string>());
    plan.preset = chain.at("preset").get<std::string>();
    plan.preset_label = chain.at("preset_label").get<std::string>();
    plan.comp_amount = chain.at("comp_amount").get<double>();
    plan.comp_amount_2 = chain.at("comp_amount_2").get<double>();
    plan.comp_mode_2 = word_value<CompressionCharacter>(chain.at("comp_mode_2").get<std::string>(), 2);
    plan.source_peak_db = given_number(chain.at("source_peak_db"), "source_peak_db");
    plan.source_rms_db = given_number(chain.at("source_rms_db"), "source_rms_db");
    plan.width = chain.at("width").get<double>();
    plan.target_lufs = given_number(chain.at("target_lufs"), "target_lufs");
    plan.ceiling_db = chain.at("ceiling_db").get<double>();
    plan.target_label = chain.at("target_label").get<std::string>();
}

Json eq_band_records(const std::vector<dsp::EqBand>& bands) {
    Json records = Json::array();
    for (const dsp::EqBand& band : bands) {
        Json record = Json::object();
        record["kind"] = band.kind;
        record["freq"] = band.freq;
        record["gain"] = band.gain;
        record["q"] = band.q;
        record["scope"] = band.scope;
        record["placement"] = band.placement;
        record["linear_phase"] = band.linear_phase;
        records.push_back(std::move(record));
    }
    return records;
}

Json saturator_band_records(const std::vector<dsp::SaturatorBand>& bands) {
    Json records = Json::array();
    for (const dsp::SaturatorBand& band : bands) {
        Json record = Json::object();
        record["drive"] = band.drive;
        record["mix"] = band.mix;
        record["character"] = band.character;
        record["trim_db"] = band.trim_db;
        record["bypass"] = band.bypass;
        record["drive_2x"] = band.drive_2x.value_or(false);
        records.push_back(std::move(record));
    }
    return records;
}

Json notch_records(const std::vector<dsp::ResonanceNotch>& notches) {
    Json records = Json::array();
    for (const dsp::ResonanceNotch& notch : notches) {
        Json record = Json::object();
        record["freq_hz"] = notch.freq_hz;
        record["q"] = notch.q;
        record["depth_db"] = notch.depth_db;
        record["field"] = notch.field;
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

std::string_view plan_word(CompressionCharacter value) {
    return value == CompressionCharacter::glue ? "glue" : "punchy";
}
std::string_view plan_word(ResponseSpeed value) { return RESPONSE_WORDS[static_cast<std::size_t>(value)]; }
std::string_view plan_word(DynamicEqShape value) { return DYNEQ_TYPE_WORDS[static_cast<std::size_t>(value)]; }
std::string_view plan_word(DynamicEqMode value) { return DYNEQ_MODE_WORDS[static_cast<std::size_t>(value)]; }
std::string_view plan_word(SootheStereo value) {
    switch (value) {
        case SootheStereo::mid: return "mid";
        case SootheStereo::side: return "side";
        case SootheStereo::linked: break;
    }
    return "linked";
}
std::string_view plan_word(LimiterArchitecture value) {
    return value == LimiterArchitecture::adaptive ? "adaptive" : "classic";
}

double strength_factor(double intensity) { return std::pow(clamp01(intensity), STRENGTH_EXPONENT); }

MasterPlan plan_master(const Json& analysis, const Json& options) {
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

    // 2. The chain plan, then every further value.
    MasterPlan plan;
    const std::array<std::string_view, 2> comp_modes = {"glue", "punchy"};
    take_chain_plan(plan_chain(analysis, text::option_text(options, "target"), intensity,
                               text::option_text(options, "preset"), text::option_number_or_absent(options, "compression"),
                               text::option_number(options, "compression_2"),
                               word_or(options, "comp_mode_2", comp_modes, "punchy"), live_eq.has_value()),
                    plan);

    plan.width = width_factor(text::option_number(options, "width_pct"), s);
    if (text::option_number(options, "target_lufs") < 0.0) plan.target_lufs = given_option(options, "target_lufs");
    plan.comp_mode = text::option_text(options, "comp_mode");
    plan.processing_revision = processing_revision_of(options);
    plan.user_width_pct = given_option(options, "width_pct");
    plan.band_widths.low = width_factor(text::option_number(options, "width_low_pct"), s);
    plan.band_widths.low_mid = width_factor(text::option_number(options, "width_low_mid_pct"), s);
    plan.band_widths.high_mid = width_factor(text::option_number(options, "width_high_mid_pct"), s);
    plan.band_widths.high = width_factor(text::option_number(options, "width_high_pct"), s);
    plan.bass_mono_hz = given_option(options, "bass_mono");
    plan.bass_control.amount = scaled("bass_control_amount", 0.0, 1.0);
    plan.bass_control.freq_hz = clipped("bass_control_freq", BASS_CONTROL_MIN_FREQ_HZ, BASS_CONTROL_MAX_FREQ_HZ);
    plan.bass_control.max_reduction_db = clipped("bass_control_max_reduction_db", 0.0, BASS_CONTROL_MAX_REDUCTION_DB);
    plan.bass_control.response = text::option_text(options, "bass_control_response");
    plan.drive = scaled("drive", 0.0, 1.0);
    plan.saturator.multiband = text::option_switch(options, "saturator_multiband");
    plan.saturator.bands = saturator_bands_of(options, s);
    const std::vector<double> xovers =
        saturator_numbers(text::option_text(options, "saturator_xover"),
                          std::array<double, 2>{SATURATOR_XOVER1_DEFAULT_HZ, SATURATOR_XOVER2_DEFAULT_HZ});
    plan.saturator.xover1_hz = xovers[0];
    plan.saturator.xover2_hz = xovers[1] > 0.0 ? xovers[1] : SATURATOR_XOVER2_DEFAULT_HZ;
    plan.saturator.linear_phase = text::option_switch(options, "saturator_linear_phase");
    plan.saturator.oversample = given_option(options, "saturator_oversample");
    plan.saturator.auto_gain = text::option_switch(options, "saturator_auto_gain");
    plan.drive_character = text::option_text(options, "drive_character");
    plan.color_drive_2x = text::option_switch(options, "color_drive_2x");
    plan.analog.depth = scaled("analog_depth", 0.0, 1.0);
    plan.analog.weight = clipped("analog_weight", 0.0, 1.0);
    plan.analog.dimension = clipped("analog_dimension", 0.0, 1.0);
    plan.analog.motion = clipped("analog_motion", 0.0, 1.0);
    plan.analog.era = text::option_text(options, "analog_era");
    plan.analog.drive_2x = text::option_switch(options, "analog_drive_2x");
    for (std::size_t band = 0; band < SIX_BANDS; ++band) plan.dyneq.amount[band] = scaled(DYNEQ_AMOUNT_KEYS[band], 0.0, 1.0);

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
    plan.dyneq.sensitivity = sensitivity;
    plan.dyneq.range_db = range_db;
    plan.dyneq.response = word_values<ResponseSpeed>(
        six_value_words(text::option_text(options, "dyneq_response"), RESPONSE_WORDS, "balanced", DYNEQ_DEFAULT_RESPONSE),
        static_cast<int>(RESPONSE_WORDS.size()));
    plan.dyneq.q = q;
    plan.dyneq.shape = word_values<DynamicEqShape>(
        six_value_words(text::option_text(options, "dyneq_type"), DYNEQ_TYPE_WORDS, "bell", DYNEQ_DEFAULT_TYPE),
        static_cast<int>(DYNEQ_TYPE_WORDS.size()));
    plan.dyneq.freq_hz = freq;
    plan.precision = precision_of(options);
    plan.dyneq.mode = word_values<DynamicEqMode>(
        six_value_words(text::option_text(options, "dyneq_mode"), DYNEQ_MODE_WORDS, "dynamic", DYNEQ_DEFAULT_MODE),
        static_cast<int>(DYNEQ_MODE_WORDS.size()));
    plan.impact.low_attack = scaled("impact_low_attack", -1.0, 1.0);
    plan.impact.low_sustain = scaled("impact_low_sustain", -1.0, 1.0);
    plan.impact.mid_attack = scaled("impact_mid_attack", -1.0, 1.0);
    plan.impact.mid_sustain = scaled("impact_mid_sustain", -1.0, 1.0);
    plan.impact.high_attack = scaled("impact_high_attack", -1.0, 1.0);
    plan.impact.high_sustain = scaled("impact_high_sustain", -1.0, 1.0);

    plan.clarity.amount = clarity_value(options, "clarity_amount", CLARITY_DEFAULT_AMOUNT, 0.0, 1.0);
    plan.clarity.tilt = clarity_value(options, "clarity_tilt", CLARITY_DEFAULT_TILT, -1.0, 1.0);
    plan.clarity.max_boost_db =
        clarity_value(options, "clarity_max_boost_db", CLARITY_DEFAULT_BOOST_DB, 0.0, CLARITY_MAX_BOOST_DB);
    plan.clarity.max_cut_db = clarity_value(options, "clarity_max_cut_db", CLARITY_DEFAULT_CUT_DB, 0.0, CLARITY_MAX_CUT_DB);
    const double clarity_low_hz =
        clarity_value(options, "clarity_low_hz", CLARITY_DEFAULT_LOW_HZ, CLARITY_MIN_LOW_HZ, CLARITY_MAX_LOW_HZ);
    const double clarity_high_hz =
        clarity_value(options, "clarity_high_hz", CLARITY_DEFAULT_HIGH_HZ, CLARITY_MIN_HIGH_HZ, CLARITY_MAX_HIGH_HZ);
    plan.clarity.low_hz = clarity_low_hz;
    plan.clarity.high_hz = std::max(clarity_high_hz, CLARITY_MIN_BAND_RATIO * clarity_low_hz);

    plan.soothe.amount = scaled("soothe", 0.0, 1.0);
    plan.soothe.mode = text::option_text(options, "soothe_mode");
    plan.soothe.response = word_value<ResponseSpeed>(word_or(options, "soothe_response", RESPONSE_WORDS, "balanced"),
                                                     static_cast<int>(RESPONSE_WORDS.size()));
    plan.soothe.max_reduction_db = clipped("soothe_max_reduction_db", SOOTHE_MIN_REDUCTION_DB, SOOTHE_MAX_REDUCTION_DB);
    const double soothe_low_hz = clipped("soothe_low_hz", SOOTHE_MIN_LOW_HZ, SOOTHE_MAX_LOW_HZ);
    double soothe_high_hz = clipped("soothe_high_hz", SOOTHE_MIN_HIGH_HZ, SOOTHE_MAX_HIGH_HZ);
    if (soothe_high_hz < SOOTHE_MIN_BAND_RATIO * soothe_low_hz) {
        soothe_high_hz = std::min(SOOTHE_MAX_HIGH_HZ, SOOTHE_MIN_BAND_RATIO * soothe_low_hz);
    }
    plan.soothe.low_hz = soothe_low_hz;
    plan.soothe.high_hz = soothe_high_hz;
    plan.soothe.selectivity = clipped("soothe_selectivity", 0.0, 1.0);
    plan.soothe.mid_only = text::option_switch(options, "soothe_mid_only");
    const Json& soothe_stereo_given = text::require_field(options, "soothe_stereo");
    const std::string soothe_stereo =
        soothe_stereo_given.is_string() ? lower_trimmed(soothe_stereo_given.get<std::string>()) : "";
    if (soothe_stereo == "mid") {
        plan.soothe.stereo = SootheStereo::mid;
    } else if (soothe_stereo == "side") {
        plan.soothe.stereo = SootheStereo::side;
    } else if (soothe_stereo == "linked") {
        plan.soothe.stereo = SootheStereo::linked;
    } else {
        plan.soothe.stereo = plan.soothe.mid_only ? SootheStereo::mid : SootheStereo::linked;
    }
    plan.air.amount = clipped("air", 0.0, 1.0);
    plan.air.selectivity = clipped("air_selectivity", 0.0, 1.0);
    plan.air.max_reduction_db = clipped("air_max_reduction_db", AIR_MIN_REDUCTION_DB, AIR_MAX_REDUCTION_DB);
    const std::array<std::string_view, 2> architectures = {"classic", "adaptive"};
    plan.limiter_architecture =
        word_or(options, "limiter_architecture", architectures, "classic") == "adaptive" ? LimiterArchitecture::adaptive
                                                                                        : LimiterArchitecture::classic;
    plan.stem_chain_order = text::option_text(options, "stem_chain_order");
    plan.processed_stems_dir = text::option_text(options, "processed_stems_dir");
    plan.resonance_notches = notches_from_records(parse_resonance_notches(text::option_text(options, "resonance_notches")));
    plan.cleanup.de_mud = scaled("de_mud", 0.0, 1.0);
    plan.cleanup.de_ess = scaled("de_ess", 0.0, 1.0);
    plan.cleanup.sub_rumble = scaled("sub_rumble", 0.0, 1.0);
    plan.cleanup.click_pop = scaled("click_pop", 0.0, 1.0);
    plan.cleanup.harshness = scaled("harshness", 0.0, 1.0);
    plan.dc_remove = text::option_switch(options, "dc_remove");
    plan.true_peak_lock = text::option_switch(options, "true_peak_lock");
    plan.fades.fade_in = given_option(options, "fade_in");
    plan.fades.fade_out = given_option(options, "fade_out");
    plan.fades.fade_in_shape = given_option(options, "fade_in_shape");
    plan.fades.fade_out_shape = given_option(options, "fade_out_shape");
    plan.input_gain_db = given_option(options, "input_gain_db");
    plan.limiter_push_db = clipped("limiter_push_db", 0.0, LIMITER_MAX_PUSH_DB);
    plan.limiter_release = text::option_text(options, "limiter_release");
    plan.stages.tone = text::option_switch(options, "tone_enabled");
    plan.stages.stereo = text::option_switch(options, "stereo_enabled");
    plan.stages.character = text::option_switch(options, "character_enabled");
    plan.stages.color = text::option_switch(options, "color_enabled");
    plan.stages.dynamics = text::option_switch(options, "dynamics_enabled");
    plan.stages.loudness = text::option_switch(options, "loudness_enabled");
    plan.color_mix = clipped("color_mix", 0.0, 1.0);

    // 3. Color off: single-band drive and the multiband saturator only (analog depth stays).
    if (!plan.stages.color) {
        plan.drive = 0.0;
        plan.saturator.multiband = false;
    }
    // 4. The live Tonal EQ replaces the plan's EQ.
    if (live_eq) {
        plan.eq = eq_bands_from_records(*live_eq);
        plan.notes.emplace_back("Applied live Tonal EQ settings to export.");
    }
    // 5. Stage switches.
    if (!plan.stages.tone) {
        plan.precision.match_curve.fill(0.0);
        plan.eq.clear();
        plan.dyneq.amount.fill(0.0);
        plan.notes.emplace_back("Tonal EQ bypassed.");
    }
    if (!plan.stages.stereo) {
        plan.precision.stereo.recover_enabled = false;
        plan.precision.stereo.stereoize_enabled = false;
        plan.width = 1.0;
        plan.band_widths = PlanBandWidths{};
        plan.bass_mono_hz = given_double(0.0);
        plan.notes.emplace_back("Stereo processing bypassed.");
    }
    if (!plan.stages.character) {
        plan.clarity.amount = 0.0;
        plan.soothe.amount = 0.0;
        plan.air.amount = 0.0;
        plan.cleanup = PlanCleanup{};
        plan.dc_remove = false;
        plan.notes.emplace_back("Character processing bypassed.");
    }
    if (!plan.stages.dynamics) {
        plan.precision.temporal.enabled = false;
        plan.comp_amount = 0.0;
        plan.comp_amount_2 = 0.0;
        plan.bass_control.amount = 0.0;
        plan.impact = PlanImpact{};
        plan.notes.emplace_back("Dynamics processing bypassed.");
    }
    if (!plan.stages.loudness) {
        plan.true_peak_lock = false;
        plan.limiter_push_db = 0.0;
        plan.notes.emplace_back("Loudness processing bypassed.");
    }
    // The precision object is written normalised: reading it back gives what the render reads.
    plan.precision = dsp::parse_precision(dsp::precision_json(plan.precision));

    // 6. The notes that describe the active settings.
    add_descriptive_notes(plan, options, plan.notes);
    return plan;
}

Json master_plan_json(const MasterPlan& plan) {
    Json record = Json::object();
    record["eq"] = eq_band_records(plan.eq);
    Json notes = Json::array();
    for (const std::string& note : plan.notes) notes.push_back(note);
    record["notes"] = std::move(notes);
    record["preset"] = plan.preset;
    record["preset_label"] = plan.preset_label;
    record["comp_amount"] = plan.comp_amount;
    record["comp_amount_2"] = plan.comp_amount_2;
    record["comp_mode_2"] = plan_word(plan.comp_mode_2);
    record["source_peak_db"] = given_json(plan.source_peak_db);
    record["source_rms_db"] = given_json(plan.source_rms_db);
    record["width"] = plan.width;
    record["target_lufs"] = given_json(plan.target_lufs);
    record["ceiling_db"] = plan.ceiling_db;
    record["target_label"] = plan.target_label;
    record["comp_mode"] = plan.comp_mode;
    record["processing_revision"] = plan.processing_revision;
    record["user_width_pct"] = given_json(plan.user_width_pct);
    record["width_low"] = plan.band_widths.low;
    record["width_low_mid"] = plan.band_widths.low_mid;
    record["width_high_mid"] = plan.band_widths.high_mid;
    record["width_high"] = plan.band_widths.high;
    record["bass_mono"] = given_json(plan.bass_mono_hz);
    record["bass_control_amount"] = plan.bass_control.amount;
    record["bass_control_freq"] = plan.bass_control.freq_hz;
    record["bass_control_max_reduction_db"] =
        plan.bass_control.max_reduction_db ? Json(*plan.bass_control.max_reduction_db) : Json(nullptr);
    record["bass_control_response"] = plan.bass_control.response;
    record["drive"] = plan.drive;
    record["saturator_multiband"] = plan.saturator.multiband;
    record["saturator_bands"] = saturator_band_records(plan.saturator.bands);
    record["saturator_xover1"] = plan.saturator.xover1_hz;
    record["saturator_xover2"] = plan.saturator.xover2_hz;
    record["saturator_linear_phase"] = plan.saturator.linear_phase;
    record["saturator_oversample"] = given_json(plan.saturator.oversample);
    record["saturator_auto_gain"] = plan.saturator.auto_gain;
    record["drive_character"] = plan.drive_character;
    record["color_drive_2x"] = plan.color_drive_2x;
    record["analog_depth"] = plan.analog.depth;
    record["analog_weight"] = plan.analog.weight;
    record["analog_dimension"] = plan.analog.dimension;
    record["analog_motion"] = plan.analog.motion;
    record["analog_era"] = plan.analog.era;
    record["analog_drive_2x"] = plan.analog.drive_2x;
    for (std::size_t band = 0; band < SIX_BANDS; ++band) record[DYNEQ_AMOUNT_KEYS[band]] = plan.dyneq.amount[band];
    record["dyneq_sensitivity"] = number_list(plan.dyneq.sensitivity);
    record["dyneq_range_db"] = number_list(plan.dyneq.range_db);
    record["dyneq_response"] = word_list(plan.dyneq.response);
    record["dyneq_q"] = number_list(plan.dyneq.q);
    record["dyneq_type"] = word_list(plan.dyneq.shape);
    record["dyneq_freq"] = number_list(plan.dyneq.freq_hz);
    record["precision"] = dsp::precision_json(plan.precision);
    record["dyneq_mode"] = word_list(plan.dyneq.mode);
    const std::array<double, 6> impact = impact_values(plan.impact);
    for (std::size_t i = 0; i < IMPACT_KEYS.size(); ++i) record[IMPACT_KEYS[i]] = impact[i];
    record["clarity_amount"] = plan.clarity.amount;
    record["clarity_tilt"] = plan.clarity.tilt;
    record["clarity_max_boost_db"] = plan.clarity.max_boost_db;
    record["clarity_max_cut_db"] = plan.clarity.max_cut_db;
    record["clarity_low_hz"] = plan.clarity.low_hz;
    record["clarity_high_hz"] = plan.clarity.high_hz;
    record["soothe"] = plan.soothe.amount;
    record["soothe_mode"] = plan.soothe.mode;
    record["soothe_response"] = plan_word(plan.soothe.response);
    record["soothe_max_reduction_db"] = plan.soothe.max_reduction_db;
    record["soothe_low_hz"] = plan.soothe.low_hz;
    record["soothe_high_hz"] = plan.soothe.high_hz;
    record["soothe_selectivity"] = plan.soothe.selectivity;
    record["soothe_mid_only"] = plan.soothe.mid_only;
    record["soothe_stereo"] = plan_word(plan.soothe.stereo);
    record["air"] = plan.air.amount;
    record["air_selectivity"] = plan.air.selectivity;
    record["air_max_reduction_db"] = plan.air.max_reduction_db;
    record["limiter_architecture"] = plan_word(plan.limiter_architecture);
    record["stem_chain_order"] = plan.stem_chain_order;
    record["processed_stems_dir"] = plan.processed_stems_dir;
    record["resonance_notches"] = notch_records(plan.resonance_notches);
    record["de_mud"] = plan.cleanup.de_mud;
    record["de_ess"] = plan.cleanup.de_ess;
    record["sub_rumble"] = plan.cleanup.sub_rumble;
    record["click_pop"] = plan.cleanup.click_pop;
    record["harshness"] = plan.cleanup.harshness;
    record["dc_remove"] = plan.dc_remove;
    record["true_peak_lock"] = plan.true_peak_lock;
    record["fade_in"] = given_json(plan.fades.fade_in);
    record["fade_out"] = given_json(plan.fades.fade_out);
    record["fade_in_shape"] = given_json(plan.fades.fade_in_shape);
    record["fade_out_shape"] = given_json(plan.fades.fade_out_shape);
    record["input_gain_db"] = given_json(plan.input_gain_db);
    record["limiter_push_db"] = plan.limiter_push_db;
    record["limiter_release"] = plan.limiter_release;
    record["tone_enabled"] = plan.stages.tone;
    record["stereo_enabled"] = plan.stages.stereo;
    record["character_enabled"] = plan.stages.character;
    record["color_enabled"] = plan.stages.color;
    record["color_mix"] = plan.color_mix;
    record["dynamics_enabled"] = plan.stages.dynamics;
    record["loudness_enabled"] = plan.stages.loudness;
    return record;
}

Json build_master_plan(const Json& analysis, const Json& options) {
    return master_plan_json(plan_master(analysis, options));
}

namespace {

// Readers of a plan record: a missing or null key takes `fallback`, the render chain's value.
GivenNumber read_given(const Json& record, std::string_view key, double fallback) {
    const Json* value = text::given_field(record, key);
    if (value == nullptr) return given_double(fallback);
    if (!text::number_value(*value)) throw text::field_type_error(key, "a number");
    return given_number(*value, key);
}

// The processors read these words in any case with blanks around them and take their default
// for any other word, so the reader does the same.
template <typename Word>
Word lenient_word(std::string_view given, Word fallback, int count) {
    std::string word;
    for (const char c : given) {
        if (c != ' ' && c != '\t') word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    for (int i = 0; i < count; ++i) {
        if (plan_word(static_cast<Word>(i)) == word) return static_cast<Word>(i);
    }
    return fallback;
}

template <typename Word>
Word read_word(const Json& record, std::string_view key, Word fallback, int count) {
    const std::optional<std::string> word = text::strict_text_field(record, key);
    return word ? lenient_word<Word>(*word, fallback, count) : fallback;
}

template <typename Word>
std::array<Word, SIX_BANDS> read_word_list(const Json& record, std::string_view key,
                                           const std::array<std::string, SIX_BANDS>& defaults, int count) {
    const std::vector<std::string> given = text::text_list_field(record, key);
    const std::array<std::string, SIX_BANDS> words = dsp::expand_dyneq(given, defaults);
    std::array<Word, SIX_BANDS> values{};
    for (std::size_t i = 0; i < SIX_BANDS; ++i) {
        values[i] = lenient_word<Word>(words[i], word_value<Word>(defaults[i], count), count);
    }
    return values;
}

std::array<std::string, SIX_BANDS> same_words(std::string_view word) {
    std::array<std::string, SIX_BANDS> words;
    words.fill(std::string(word));
    return words;
}

std::vector<dsp::SaturatorBand> read_saturator_bands(const Json& record) {
    std::vector<dsp::SaturatorBand> bands;
    const Json* list = text::given_field(record, "saturator_bands");
    if (list == nullptr) return bands;
    if (!list->is_array()) throw text::field_type_error("saturator_bands", "a list of saturator bands");
    for (const Json& entry : *list) {
        if (!entry.is_object()) throw text::field_type_error("saturator_bands", "a list of saturator bands");
        dsp::SaturatorBand band;
        band.drive = text::number_field(entry, "drive", 0.0);
        band.mix = text::number_field(entry, "mix", 1.0);
        band.character = text::text_field(entry, "character", "tape");
        band.trim_db = text::number_field(entry, "trim_db", 0.0);
        band.bypass = text::flag_field(entry, "bypass", false);
        const Json* twice = text::given_field(entry, "drive_2x");
        if (twice != nullptr) band.drive_2x = text::truth_value(*twice);
        bands.push_back(std::move(band));
    }
    return bands;
}

}  // namespace

PlanDynamicEq read_plan_dynamic_eq(const Json& record) {
    PlanDynamicEq dyneq;
    for (std::size_t band = 0; band < SIX_BANDS; ++band) {
        dyneq.amount[band] = text::number_field(record, DYNEQ_AMOUNT_KEYS[band], 0.0);
    }
    const auto numbers = [&](std::string_view key, const std::array<double, SIX_BANDS>& defaults) {
        return dsp::expand_dyneq(text::number_list_field(record, key), defaults);
    };
    dyneq.sensitivity = numbers("dyneq_sensitivity", {0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    dyneq.range_db = numbers("dyneq_range_db", {4.0, 4.0, 4.0, 4.0, 4.0, 4.0});
    dyneq.response = read_word_list<ResponseSpeed>(record, "dyneq_response", same_words("balanced"), 3);
    dyneq.q = numbers("dyneq_q", {0.7, 0.7, 0.7, 0.7, 0.7, 0.7});
    std::array<std::string, SIX_BANDS> default_shapes;
    for (std::size_t band = 0; band < SIX_BANDS; ++band) default_shapes[band] = dsp::DYNEQ_DEFAULT_TYPES[band];
    dyneq.shape = read_word_list<DynamicEqShape>(record, "dyneq_type", default_shapes, 3);
    dyneq.freq_hz = numbers("dyneq_freq", dsp::DYNEQ_FREQS);
    dyneq.mode = read_word_list<DynamicEqMode>(record, "dyneq_mode", same_words("dynamic"), 3);
    return dyneq;
}

bool operator==(const MasterPlan& a, const MasterPlan& b) {
    return a.stem == b.stem && master_plan_json(a) == master_plan_json(b);
}

MasterPlan read_master_plan(const Json& record) {
    using text::flag_field;
    using text::number_field;
    using text::text_field;
    MasterPlan plan;
    plan.eq = eq_bands_field(record, "eq");
    plan.notes = text::text_list_field(record, "notes");
    plan.preset = text_field(record, "preset");
    plan.preset_label = text_field(record, "preset_label");
    plan.comp_amount = number_field(record, "comp_amount", 0.0);
    plan.comp_amount_2 = number_field(record, "comp_amount_2", 0.0);
    // Compression is punchy for exactly "punchy" and glue for any other word.
    if (const std::optional<std::string> mode_2 = text::strict_text_field(record, "comp_mode_2")) {
        plan.comp_mode_2 = *mode_2 == "punchy" ? CompressionCharacter::punchy : CompressionCharacter::glue;
    }
    plan.source_peak_db = read_given(record, "source_peak_db", 0.0);
    plan.source_rms_db = read_given(record, "source_rms_db", -20.0);
    plan.width = number_field(record, "width", 1.0);
    plan.target_lufs = read_given(record, "target_lufs", 0.0);
    plan.ceiling_db = number_field(record, "ceiling_db", 0.0);
    plan.target_label = text_field(record, "target_label");
    plan.comp_mode = text_field(record, "comp_mode", "glue");
    const double revision = number_field(record, "processing_revision", 1.0);
    plan.processing_revision =
        std::isfinite(revision) ? static_cast<std::int64_t>(std::trunc(std::clamp(revision, -1e6, 1e6))) : 1;
    plan.user_width_pct = read_given(record, "user_width_pct", 100.0);
    plan.band_widths = {number_field(record, "width_low", 1.0), number_field(record, "width_low_mid", 1.0),
                        number_field(record, "width_high_mid", 1.0), number_field(record, "width_high", 1.0)};
    plan.bass_mono_hz = read_given(record, "bass_mono", 0.0);
    plan.bass_control.amount = number_field(record, "bass_control_amount", 0.0);
    plan.bass_control.freq_hz = number_field(record, "bass_control_freq", 120.0);
    plan.bass_control.max_reduction_db = text::strict_number_field(record, "bass_control_max_reduction_db");
    plan.bass_control.response = text_field(record, "bass_control_response", "natural");
    plan.drive = number_field(record, "drive", 0.0);
    plan.saturator.multiband = flag_field(record, "saturator_multiband", false);
    plan.saturator.bands = read_saturator_bands(record);
    plan.saturator.xover1_hz = number_field(record, "saturator_xover1", dsp::SATURATOR_XOVER1_DEFAULT);
    plan.saturator.xover2_hz = number_field(record, "saturator_xover2", dsp::SATURATOR_XOVER2_DEFAULT);
    plan.saturator.linear_phase = flag_field(record, "saturator_linear_phase", false);
    plan.saturator.oversample = read_given(record, "saturator_oversample", 2.0);
    plan.saturator.auto_gain = flag_field(record, "saturator_auto_gain", true);
    plan.drive_character = text_field(record, "drive_character", "tape");
    plan.color_drive_2x = flag_field(record, "color_drive_2x", false);
    plan.analog = {number_field(record, "analog_depth", 0.0),     number_field(record, "analog_weight", 0.55),
                   number_field(record, "analog_dimension", 0.35), number_field(record, "analog_motion", 0.45),
                   text_field(record, "analog_era", "console"),   flag_field(record, "analog_drive_2x", false)};
    plan.dyneq = read_plan_dynamic_eq(record);
    if (const Json* precision = text::given_field(record, "precision")) plan.precision = dsp::parse_precision(*precision);
    else plan.precision = dsp::parse_precision(Json::object());
    plan.impact = {number_field(record, IMPACT_KEYS[0], 0.0), number_field(record, IMPACT_KEYS[1], 0.0),
                   number_field(record, IMPACT_KEYS[2], 0.0), number_field(record, IMPACT_KEYS[3], 0.0),
                   number_field(record, IMPACT_KEYS[4], 0.0), number_field(record, IMPACT_KEYS[5], 0.0)};
    plan.clarity = {number_field(record, "clarity_amount", 0.0),       number_field(record, "clarity_tilt", 0.25),
                    number_field(record, "clarity_max_boost_db", 1.5), number_field(record, "clarity_max_cut_db", 3.0),
                    number_field(record, "clarity_low_hz", 300.0),     number_field(record, "clarity_high_hz", 20000.0)};
    plan.soothe.amount = number_field(record, "soothe", 0.0);
    plan.soothe.mode = text_field(record, "soothe_mode", "balanced");
    plan.soothe.response = read_word(record, "soothe_response", ResponseSpeed::balanced, 3);
    plan.soothe.max_reduction_db = number_field(record, "soothe_max_reduction_db", SOOTHE_MAX_REDUCTION_DB);
    plan.soothe.low_hz = number_field(record, "soothe_low_hz", 200.0);
    plan.soothe.high_hz = number_field(record, "soothe_high_hz", 12000.0);
    plan.soothe.selectivity = number_field(record, "soothe_selectivity", 0.5);
    plan.soothe.mid_only = flag_field(record, "soothe_mid_only", false);
    plan.soothe.stereo = read_word(record, "soothe_stereo",
                                   plan.soothe.mid_only ? SootheStereo::mid : SootheStereo::linked, 3);
    plan.air = {number_field(record, "air", 0.0), number_field(record, "air_selectivity", 0.5),
                number_field(record, "air_max_reduction_db", 6.0)};
    // The adaptive limiter runs for exactly "adaptive", the classic one for any other word.
    plan.limiter_architecture = text::text_field(record, "limiter_architecture", "classic") == "adaptive"
                                    ? LimiterArchitecture::adaptive
                                    : LimiterArchitecture::classic;
    plan.stem_chain_order = text_field(record, "stem_chain_order", "suppressorBeforeCompressor");
    plan.processed_stems_dir = text_field(record, "processed_stems_dir");
    if (const Json* notches = text::given_field(record, "resonance_notches")) {
        if (!notches->is_array()) throw text::field_type_error("resonance_notches", "a list of notches");
        plan.resonance_notches = notches_from_records(*notches);
    }
    plan.cleanup = {number_field(record, "de_mud", 0.0), number_field(record, "de_ess", 0.0),
                    number_field(record, "sub_rumble", 0.0), number_field(record, "click_pop", 0.0),
                    number_field(record, "harshness", 0.0)};
    plan.dc_remove = flag_field(record, "dc_remove", true);
    plan.true_peak_lock = flag_field(record, "true_peak_lock", false);
    plan.fades = {read_given(record, "fade_in", 0.0), read_given(record, "fade_out", 0.0),
                  read_given(record, "fade_in_shape", 0.0), read_given(record, "fade_out_shape", 0.0)};
    plan.input_gain_db = read_given(record, "input_gain_db", 0.0);
    plan.limiter_push_db = number_field(record, "limiter_push_db", 0.0);
    plan.limiter_release = text_field(record, "limiter_release", "clean");
    plan.stages = {flag_field(record, "tone_enabled", true),      flag_field(record, "stereo_enabled", true),
                   flag_field(record, "character_enabled", true), flag_field(record, "color_enabled", true),
                   flag_field(record, "dynamics_enabled", true),  flag_field(record, "loudness_enabled", true)};
    plan.color_mix = number_field(record, "color_mix", 1.0);

    PlanStemPart& stem = plan.stem;
    stem.resonance = number_field(record, "resonance", 0.0);
    stem.resonance_threshold_db = number_field(record, "resonance_threshold_db", 6.0);
    stem.resonance_max_reduction_db = number_field(record, "resonance_max_reduction_db", 3.0);
    stem.resonance_q = number_field(record, "resonance_q", 2.0);
    stem.resonance_attack_s = number_field(record, "resonance_attack_s", 0.005);
    stem.resonance_release_s = number_field(record, "resonance_release_s", 0.08);
    stem.resonance_low_hz = number_field(record, "resonance_low_hz", 200.0);
    stem.resonance_high_hz = number_field(record, "resonance_high_hz", 8000.0);
    stem.saturation = number_field(record, "saturation", 0.0);
    stem.saturation_character = text_field(record, "saturation_character", "tape");
    stem.saturation_mix = number_field(record, "saturation_mix", 1.0);
    stem.saturation_trim_db = number_field(record, "saturation_trim_db", 0.0);
    stem.saturation_auto_gain = flag_field(record, "saturation_auto_gain", true);
    stem.saturation_drive_2x = flag_field(record, "saturation_drive_2x", false);
    stem.comp_mix = std::clamp(number_field(record, "comp_mix", 1.0), 0.0, 1.0);
    return plan;
}

}  // namespace velmar::master
