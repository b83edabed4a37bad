#pragma once
// The master plan: every value the render chain reads, built once from an analysis record and
// the master option record, already scaled by the processing strength, clamped to safe ranges,
// with the bypassed stages zeroed and a list of notes for the master report. The one-shot master
// run, Smart verification and the worker all build their plan here. `MasterPlan` is the typed
// plan the render chain reads; `master_plan_json` writes its one JSON form (the `master`
// report's `plan`, the worker's replies, the text the render checkpoints are keyed by). Pure
// computations, any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/eq_band.h"
#include "processors/dynamic_eq_four_band.h"
#include "processors/multiband_saturator.h"
#include "processors/precision_settings.h"
#include "processors/resonance_notches.h"
#include "text/json_text.h"

namespace velmar::master {

// The processing strength factor: (intensity clipped to 0..1) ^ 0.8.
inline constexpr double STRENGTH_EXPONENT = 0.8;
double strength_factor(double intensity);

// A number the plan passes on in the form the option or analysis record gave it: a whole number
// given without a fraction is written back as one ("140", not "140.0").
struct GivenNumber {
    double value = 0.0;
    std::optional<std::int64_t> whole;  // set when the record held a JSON integer

    bool operator==(const GivenNumber&) const = default;
};

// The words the plan chooses among; `plan_word` gives each its JSON spelling.
enum class CompressionCharacter { glue, punchy };
enum class ResponseSpeed { smooth, balanced, fast };
enum class DynamicEqShape { bell, low_shelf, high_shelf };
enum class DynamicEqMode { dynamic, balance, fixed };
enum class SootheStereo { linked, mid, side };
enum class LimiterArchitecture { classic, adaptive };

std::string_view plan_word(CompressionCharacter value);
std::string_view plan_word(ResponseSpeed value);
std::string_view plan_word(DynamicEqShape value);
std::string_view plan_word(DynamicEqMode value);
std::string_view plan_word(SootheStereo value);
std::string_view plan_word(LimiterArchitecture value);

inline constexpr std::size_t PLAN_DYNEQ_BANDS = 6;
inline constexpr std::size_t PLAN_SATURATOR_BANDS = 3;

// Band widths as factors (1 = unchanged), low .. high.
struct PlanBandWidths {
    double low = 1.0;
    double low_mid = 1.0;
    double high_mid = 1.0;
    double high = 1.0;
};

struct PlanBassControl {
    double amount = 0.0;
    double freq_hz = 120.0;
    // Absent only in a plan read back without one: bass control then caps by its amount.
    std::optional<double> max_reduction_db;
    std::string response = "natural";  // as given
};

struct PlanSaturator {
    bool multiband = false;
    std::vector<dsp::SaturatorBand> bands;  // three in a built plan, `drive_2x` always set
    double xover1_hz = dsp::SATURATOR_XOVER1_DEFAULT;
    double xover2_hz = dsp::SATURATOR_XOVER2_DEFAULT;
    bool linear_phase = false;
    GivenNumber oversample{2.0, std::nullopt};
    bool auto_gain = true;
};

struct PlanAnalogDepth {
    double depth = 0.0;
    double weight = 0.55;
    double dimension = 0.35;
    double motion = 0.45;
    std::string era = "console";  // as given
    bool drive_2x = false;
};

// The six dynamic EQ nodes, low, low-mid, mid, presence, high-mid, high.
template <typename T>
using DynamicEqBands = std::array<T, PLAN_DYNEQ_BANDS>;

struct PlanDynamicEq {
    DynamicEqBands<double> amount{};
    DynamicEqBands<double> sensitivity{0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    DynamicEqBands<double> range_db{4.0, 4.0, 4.0, 4.0, 4.0, 4.0};
    DynamicEqBands<ResponseSpeed> response{ResponseSpeed::balanced, ResponseSpeed::balanced, ResponseSpeed::balanced,
                                           ResponseSpeed::balanced, ResponseSpeed::balanced, ResponseSpeed::balanced};
    DynamicEqBands<double> q{0.7, 0.7, 0.7, 0.7, 0.7, 0.7};
    DynamicEqBands<DynamicEqShape> shape{DynamicEqShape::low_shelf, DynamicEqShape::bell, DynamicEqShape::bell,
                                         DynamicEqShape::bell,      DynamicEqShape::bell, DynamicEqShape::high_shelf};  // `dyneq_type`
    DynamicEqBands<double> freq_hz = dsp::DYNEQ_FREQS;
    DynamicEqBands<DynamicEqMode> mode{};
};

// Attack and sustain shaping, -1..1.
struct PlanImpact {
    double low_attack = 0.0;
    double low_sustain = 0.0;
    double mid_attack = 0.0;
    double mid_sustain = 0.0;
    double high_attack = 0.0;
    double high_sustain = 0.0;
};

struct PlanClarity {
    double amount = 0.0;
    double tilt = 0.25;
    double max_boost_db = 1.5;
    double max_cut_db = 3.0;
    double low_hz = 300.0;
    double high_hz = 20000.0;
};

struct PlanSoothe {
    double amount = 0.0;              // `soothe`
    std::string mode = "balanced";  // as given
    ResponseSpeed response = ResponseSpeed::balanced;
    double max_reduction_db = 12.0;
    double low_hz = 200.0;
    double high_hz = 12000.0;
    double selectivity = 0.5;
    bool mid_only = false;
    SootheStereo stereo = SootheStereo::linked;
};

struct PlanAir {
    double amount = 0.0;  // `air`
    double selectivity = 0.5;
    double max_reduction_db = 6.0;
};

// The clean-up amounts that the character switch zeroes, 0..1.
struct PlanCleanup {
    double de_mud = 0.0;
    double de_ess = 0.0;
    double sub_rumble = 0.0;
    double click_pop = 0.0;
    double harshness = 0.0;
};

struct PlanFades {
    GivenNumber fade_in;  // seconds
    GivenNumber fade_out;
    GivenNumber fade_in_shape;
    GivenNumber fade_out_shape;
};

// What only a stem's reduced plan sets (segments 1 and 2 of one stem): the resonance
// suppressor, the stem saturator and the compression mix. A full master plan leaves them at
// these values, which switch both processors off and leave compression unmixed.
struct PlanStemPart {
    double resonance = 0.0;
    double resonance_threshold_db = 6.0;
    double resonance_max_reduction_db = 3.0;
    double resonance_q = 2.0;
    double resonance_attack_s = 0.005;
    double resonance_release_s = 0.08;
    double resonance_low_hz = 200.0;
    double resonance_high_hz = 8000.0;
    double saturation = 0.0;
    std::string saturation_character = "tape";
    double saturation_mix = 1.0;
    double saturation_trim_db = 0.0;
    bool saturation_auto_gain = true;
    bool saturation_drive_2x = false;
    double comp_mix = 1.0;  // `comp_mix`, 0..1

    bool operator==(const PlanStemPart&) const = default;
};

struct PlanStages {
    bool tone = true;
    bool stereo = true;
    bool character = true;
    bool color = true;
    bool dynamics = true;
    bool loudness = true;
};

// A default plan holds the values the render chain takes for a stage nobody set (what
// read_master_plan gives for an empty record): every amount 0, unity widths, DC removal on,
// every stage switched on, the processors' own defaults elsewhere. Smart's simulation plans and
// the stems' reduced plans start from it.
struct MasterPlan {
    // From the chain plan.
    std::vector<dsp::EqBand> eq;  // `enabled` is not part of the plan
    std::vector<std::string> notes;
    std::string preset;
    std::string preset_label;
    double comp_amount = 0.0;
    double comp_amount_2 = 0.0;
    CompressionCharacter comp_mode_2 = CompressionCharacter::punchy;
    GivenNumber source_peak_db;
    GivenNumber source_rms_db{-20.0, std::nullopt};
    double width = 1.0;
    GivenNumber target_lufs;
    double ceiling_db = 0.0;
    std::string target_label;
    // From the options.
    std::string comp_mode = "glue";  // as given
    std::int64_t processing_revision = 1;
    GivenNumber user_width_pct{100.0, std::nullopt};
    PlanBandWidths band_widths;
    GivenNumber bass_mono_hz;  // `bass_mono`
    PlanBassControl bass_control;
    double drive = 0.0;
    PlanSaturator saturator;
    std::string drive_character = "tape";  // as given
    bool color_drive_2x = false;
    PlanAnalogDepth analog;
    PlanDynamicEq dyneq;
    dsp::PrecisionSettings precision;  // the settings of an empty `--precision-json` object
    PlanImpact impact;
    PlanClarity clarity;
    PlanSoothe soothe;
    PlanAir air;
    LimiterArchitecture limiter_architecture = LimiterArchitecture::classic;
    std::string stem_chain_order = "suppressorBeforeCompressor";  // as given
    std::string processed_stems_dir;
    std::vector<dsp::ResonanceNotch> resonance_notches;  // at most four
    PlanCleanup cleanup;
    bool dc_remove = true;
    bool true_peak_lock = false;
    PlanFades fades;
    GivenNumber input_gain_db;
    double limiter_push_db = 0.0;
    std::string limiter_release = "clean";  // as given
    PlanStages stages;
    double color_mix = 1.0;
    // Not written by master_plan_json: only a stem's reduced plan sets it.
    PlanStemPart stem;
};

// Plans are equal when their JSON forms and their stem parts are: equal plans render alike
// and share their checkpoints.
bool operator==(const MasterPlan& a, const MasterPlan& b);

// The plan of `analysis` and `options` (see build_master_plan for both and the failures).
MasterPlan plan_master(const text::Json& analysis, const text::Json& options);

// The typed plan of a plan record (a report's `plan`, a plan written by hand). A key that is
// missing or null takes the value of a default MasterPlan, what the render chain does without
// it (not the plan builder's value): the dynamic EQ
// lists expand as the dynamic EQ expands them (six values, four for the low, low-mid,
// presence and high nodes, otherwise its defaults), an absent bass control ceiling stays
// absent, the smoothness focus takes 200 Hz to 12000 Hz, DC removal is on, the words take the
// chain's defaults; `limiter_architecture` is adaptive only for exactly "adaptive",
// `comp_mode_2` punchy only for exactly "punchy"; the other words are matched in any case and
// an unknown one takes the default. A value of the wrong kind fails with TypeError naming the
// key. `eq` keeps every band with its placement; `notes` are the plan's; a stem plan's own keys
// (`resonance`, `saturation`, `comp_mix`, ...) fill the stem part.
// For a plan written by master_plan_json, master_plan_json(read_master_plan(record)) equals
// the record.
MasterPlan read_master_plan(const text::Json& record);

// The dynamic EQ part of a plan record, read as read_master_plan reads it (the amounts
// `dyneq_low` .. `dyneq_high` and the lists `dyneq_sensitivity` .. `dyneq_mode`).
PlanDynamicEq read_plan_dynamic_eq(const text::Json& record);

// The plan's JSON form: the keys below in their order, the values as build_master_plan
// describes them.
text::Json master_plan_json(const MasterPlan& plan);

// The plan record of `analysis` (an analysis record or analyze document; its decision focus,
// or the record itself, must hold `spectral_balance`, `crest_factor_db` and `correlation`) and
// `options` (the `master` option record: every master option under its destination name plus
// `intensity`, as the command line or the worker builds it).
//
// Keys, in this order (the first thirteen from the chain plan, `width` and `target_lufs`
// filled in their places):
//   eq, notes, preset, preset_label, comp_amount, comp_amount_2, comp_mode_2, source_peak_db,
//   source_rms_db, width, target_lufs, ceiling_db, target_label, comp_mode,
//   processing_revision, user_width_pct, width_low, width_low_mid, width_high_mid, width_high,
//   bass_mono, bass_control_amount, bass_control_freq, bass_control_max_reduction_db,
//   bass_control_response, drive, saturator_multiband, saturator_bands, saturator_xover1,
//   saturator_xover2, saturator_linear_phase, saturator_oversample, saturator_auto_gain,
//   drive_character, color_drive_2x, analog_depth, analog_weight, analog_dimension,
//   analog_motion, analog_era, analog_drive_2x, dyneq_low, dyneq_low_mid, dyneq_mid,
//   dyneq_presence, dyneq_high_mid, dyneq_high, dyneq_sensitivity, dyneq_range_db,
//   dyneq_response, dyneq_q, dyneq_type, dyneq_freq, precision, dyneq_mode,
//   impact_low_attack, impact_low_sustain, impact_mid_attack, impact_mid_sustain,
//   impact_high_attack, impact_high_sustain, clarity_amount, clarity_tilt,
//   clarity_max_boost_db, clarity_max_cut_db, clarity_low_hz, clarity_high_hz, soothe,
//   soothe_mode, soothe_response, soothe_max_reduction_db, soothe_low_hz, soothe_high_hz,
//   soothe_selectivity, soothe_mid_only, soothe_stereo, air, air_selectivity,
//   air_max_reduction_db, limiter_architecture, stem_chain_order, processed_stems_dir,
//   resonance_notches, de_mud, de_ess, sub_rumble, click_pop, harshness, dc_remove,
//   true_peak_lock, fade_in, fade_out, fade_in_shape, fade_out_shape, input_gain_db,
//   limiter_push_db, limiter_release, tone_enabled, stereo_enabled, character_enabled,
//   color_enabled, color_mix, dynamics_enabled, loudness_enabled.
//
// `eq` holds EQ band records {kind, freq, gain, q, scope, placement, linear_phase};
// `saturator_bands` three records {drive, mix, character, trim_db, bypass, drive_2x};
// `resonance_notches` at most four records {freq_hz, q, depth_db, field}; `precision` the
// normalised precision object. Numbers "as given" (user_width_pct, the fades, input_gain_db,
// bass_mono, saturator_oversample, a target_lufs override, the source levels) are not clamped
// and keep their form: a JSON integer is written back whole (`GivenNumber`). The pass-through
// words (comp_mode, bass_control_response, drive_character, analog_era, soothe_mode,
// stem_chain_order, limiter_release) are text as given, null read as empty text; the words the
// plan chooses among are enumerations.
//
// Failures: a missing option is a KeyError naming it; an option of the wrong type a TypeError;
// `--precision-json` that is not JSON (JSONDecodeError) or not valid precision settings
// (ValueError); an `--eq-json` band whose numbers cannot be read (parse_interactive_eq); the
// chain plan's failures (a missing analysis key, an unknown target: KeyError).
//
// The same as master_plan_json(plan_master(analysis, options)).
text::Json build_master_plan(const text::Json& analysis, const text::Json& options);

}  // namespace velmar::master
