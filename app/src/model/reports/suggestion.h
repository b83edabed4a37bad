#pragma once
// What Smart Analysis carries between the engine, the model and the user's preferences:
// the engine's recommended settings for a song (`Suggestion`, the `suggestion` object of an
// analysis), the user's appetite for processing (`SmartIntent`) and the sections Smart
// Analysis may change (`SmartAnalysisPermissions`).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/processing/dynamic_eq.h"
#include "model/processing/mastering_settings.h"
#include "model/records/enum_words.h"
#include "model/records/record.h"

namespace velmar::model {

// How much processing the user wants; balanced is the default.
VELMAR_WORD_ENUM(SmartIntent, true, transparent, balanced, competitive);

// The intent named by free text (a suggestion's `intent` word, a stored preset's intent):
// lower-cased, not trimmed; "transparent", "dynamic", "preserve", "natural" give transparent;
// "competitive", "loud", "dense", "club" give competitive; anything else, no text included,
// gives balanced. Never fails.
SmartIntent smartIntentFrom(const std::optional<std::string>& text);

// One explanation line of a suggestion or analysis.
struct AnalysisObservation {
    std::string tag;     // short title, e.g. "Heavy low end"
    std::string detail;  // one explanatory sentence

    // Identity in a displayed list: the tag followed directly by the detail.
    std::string id() const { return tag + detail; }

    static constexpr auto fields() {
        return FieldList{stored("tag", &AnalysisObservation::tag), stored("detail", &AnalysisObservation::detail)};
    }
    VELMAR_RECORD_EQUALITY(AnalysisObservation)
};

// The keys of a suggestion in the order they have always been written.
inline constexpr std::array<std::string_view, 79> kSuggestionKeyOrder = {
    "preset", "preset_label", "target", "intent", "intent_label", "intensity", "brightness", "confidence",
    "ai_confidence", "ai_low_width_delta", "ai_low_mid_width_delta", "ai_high_mid_width_delta",
    "ai_high_width_delta", "alternative", "input_gain_db", "compression", "comp_mode", "compression_2",
    "comp_mode_2", "bass_control_amount", "bass_control_freq", "bass_control_max_reduction_db",
    "bass_control_response", "width_pct", "bass_mono", "drive", "drive_character", "color_mix", "color_drive_2x",
    "color_auto_gain", "color_oversampling", "saturator_multiband", "analog_depth", "analog_weight",
    "analog_dimension", "analog_motion", "analog_era", "analog_drive_2x", "soothe", "soothe_mode",
    "soothe_response", "soothe_max_reduction_db", "soothe_low_hz", "soothe_high_hz", "soothe_selectivity",
    "soothe_stereo", "air", "air_selectivity", "air_max_reduction_db", "de_mud", "de_ess", "dc_remove",
    "sub_rumble", "click_pop", "harshness", "limiter_push_db", "limiter_release_style", "limiter_architecture",
    "true_peak_safety_lock", "dyneq_low", "dyneq_low_mid", "dyneq_mid", "dyneq_presence", "dyneq_high_mid",
    "dyneq_high", "dyneq_sensitivity", "dyneq_range_db", "dyneq_response", "dyneq_q", "dyneq_type", "dyneq_mode",
    "dyneq_freq", "impact_low_attack", "impact_low_sustain", "impact_mid_attack", "impact_mid_sustain",
    "impact_high_attack", "impact_high_sustain", "observations",
};

// The settings the engine recommends for a song. Holds no defaults and no clamps: an absent
// field proposes nothing for its control, and applying a suggestion decides what the control
// then gets. Only `dyneq_response` is checked word by word while reading; every other text,
// `dyneq_type` and `dyneq_mode` included, is any text. List lengths are not checked (the
// engine writes six values; older four-value lists are widened when applied).
// Dynamic EQ bands are in the order low, low-mid, mid, presence (3 kHz), high-mid (5 kHz), high.
struct Suggestion {
    std::string preset;       // style preset identifier
    std::string presetLabel;  // its display label
    std::string target;       // loudness target identifier
    std::optional<std::string> intent;       // read through smartIntentFrom
    std::optional<std::string> intentLabel;
    double intensity = 0.0;   // overall processing strength, 0..1
    double brightness = 0.0;  // mean of presence and air minus mean of sub and low, dB
    std::optional<double> confidence;  // confidence in the chosen style, 0..1
    std::optional<double> aiConfidence;
    std::optional<double> aiLowWidthDelta;      // percent points
    std::optional<double> aiLowMidWidthDelta;
    std::optional<double> aiHighMidWidthDelta;
    std::optional<double> aiHighWidthDelta;
    std::optional<std::string> alternative;     // runner-up style identifier
    // The settings it proposes, as mastering_settings.h declares them for a suggestion.
#define VELMAR_SUGGESTION_MEMBER(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, apply, lo, hi, ...) \
    VELMAR_SETTING_MEMBER_##suggestion(name, Type, neutral)
    VELMAR_MASTERING_SETTINGS(VELMAR_SUGGESTION_MEMBER)
#undef VELMAR_SUGGESTION_MEMBER
    std::vector<AnalysisObservation> observations;

    // The settings' fields and the suggestion's own, in any order; `fields` puts them in key order.
    static constexpr auto storedFields() {
        using R = Suggestion;
#define VELMAR_SUGGESTION_FIELD(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, apply, lo, hi, ...) \
    VELMAR_SETTING_KEYED_FIELD_##suggestion(R, name, key)
        return FieldList{
            VELMAR_MASTERING_SETTINGS(VELMAR_SUGGESTION_FIELD)
            stored("preset", &R::preset),
            stored("preset_label", &R::presetLabel),
            stored("target", &R::target),
            stored("intent", &R::intent),
            stored("intent_label", &R::intentLabel),
            stored("intensity", &R::intensity),
            stored("brightness", &R::brightness),
            stored("confidence", &R::confidence),
            stored("ai_confidence", &R::aiConfidence),
            stored("ai_low_width_delta", &R::aiLowWidthDelta),
            stored("ai_low_mid_width_delta", &R::aiLowMidWidthDelta),
            stored("ai_high_mid_width_delta", &R::aiHighMidWidthDelta),
            stored("ai_high_width_delta", &R::aiHighWidthDelta),
            stored("alternative", &R::alternative),
            stored("observations", &R::observations),
        };
#undef VELMAR_SUGGESTION_FIELD
    }
    static constexpr auto fields() { return fieldsInKeyOrder<Suggestion, kSuggestionKeyOrder>(); }
    VELMAR_RECORD_EQUALITY(Suggestion)
};

// The sections Smart Analysis may change; true allows it. The first six are the sections of
// a Smart recommendation.
struct SmartAnalysisPermissions {
    bool tone = true;            // tonal EQ and dynamic EQ
    bool stereo = true;          // stereo width and mono bass
    bool character = true;       // cleanup, static cuts and air
    bool color = true;           // harmonic colour and analog depth
    bool dynamics = true;        // low-end leveler, compression and impact
    bool loudness = true;        // input gain, loudness target and limiter
    bool stems = true;           // per-stem settings
    bool suggestRepairs = true;  // suggesting source repairs

    // Every section allowed.
    static SmartAnalysisPermissions all() { return {}; }

    static constexpr auto fields() {
        using R = SmartAnalysisPermissions;
        return FieldList{
            stored("tone", &R::tone),
            stored("stereo", &R::stereo),
            stored("character", &R::character),
            stored("color", &R::color),
            stored("dynamics", &R::dynamics),
            stored("loudness", &R::loudness),
            stored("stems", &R::stems),
            stored("suggestRepairs", &R::suggestRepairs),
        };
    }
    VELMAR_RECORD_EQUALITY(SmartAnalysisPermissions)
};

// Codecs compiled once, in suggestion.cpp.
VELMAR_RECORD_EXTERN(AnalysisObservation)
VELMAR_RECORD_EXTERN(Suggestion)
VELMAR_RECORD_EXTERN(SmartAnalysisPermissions)

}  // namespace velmar::model
