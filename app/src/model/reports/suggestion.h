#pragma once
// What Smart Analysis carries between the engine, the model and the user's preferences:
// the engine's recommended settings for a song (`Suggestion`, the `suggestion` object of an
// analysis), the user's appetite for processing (`SmartIntent`) and the sections Smart
// Analysis may change (`SmartAnalysisPermissions`).
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/processing/dynamic_eq.h"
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
    std::optional<double> inputGainDB;
    std::optional<double> compression;
    std::optional<std::string> compMode;
    std::optional<double> compression2;
    std::optional<std::string> compMode2;
    std::optional<double> bassControlAmount;
    std::optional<double> bassControlFreq;            // Hz
    std::optional<double> bassControlMaxReductionDB;
    std::optional<std::string> bassControlResponse;
    std::optional<double> widthPct;
    std::optional<double> bassMono;                   // Hz, 0 = off
    std::optional<double> drive;
    std::optional<std::string> driveCharacter;
    std::optional<double> colorMix;
    std::optional<bool> colorDrive2x;
    std::optional<bool> colorAutoGain;
    std::optional<int> colorOversampling;             // 1, 2 or 4
    std::optional<bool> saturatorMultiband;
    std::optional<double> analogDepth;
    std::optional<double> analogWeight;
    std::optional<double> analogDimension;
    std::optional<double> analogMotion;
    std::optional<std::string> analogEra;
    std::optional<bool> analogDrive2x;
    std::optional<double> soothe;
    std::optional<std::string> sootheMode;
    std::optional<std::string> sootheResponse;
    std::optional<double> sootheMaxReductionDB;
    std::optional<double> sootheLowHz;
    std::optional<double> sootheHighHz;
    std::optional<double> sootheSelectivity;
    std::optional<std::string> sootheStereo;
    std::optional<double> air;
    std::optional<double> airSelectivity;
    std::optional<double> airMaxReductionDB;
    std::optional<double> deMud;
    std::optional<double> deEss;
    std::optional<bool> dcRemove;
    std::optional<double> subRumble;
    std::optional<double> clickPop;
    std::optional<double> harshness;
    std::optional<double> limiterPushDB;
    std::optional<std::string> limiterReleaseStyle;
    std::optional<std::string> limiterArchitecture;
    std::optional<bool> truePeakSafetyLock;
    std::optional<double> dynEqLow;
    std::optional<double> dynEqLowMid;
    std::optional<double> dynEqMid;
    std::optional<double> dynEqPresence;   // the 3 kHz band
    std::optional<double> dynEqHighMid;    // the 5 kHz band
    std::optional<double> dynEqHigh;
    std::optional<std::vector<double>> dynEqSensitivity;
    std::optional<std::vector<double>> dynEqRangeDB;
    std::optional<std::vector<DynamicEQResponse>> dynEqResponse;
    std::optional<std::vector<double>> dynEqQ;
    std::optional<std::vector<std::string>> dynEqType;
    std::optional<std::vector<std::string>> dynEqMode;
    std::optional<std::vector<double>> dynEqFreq;
    std::optional<double> impactLowAttack;
    std::optional<double> impactLowSustain;
    std::optional<double> impactMidAttack;
    std::optional<double> impactMidSustain;
    std::optional<double> impactHighAttack;
    std::optional<double> impactHighSustain;
    std::vector<AnalysisObservation> observations;

    static constexpr auto fields() {
        using R = Suggestion;
        return FieldList{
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
            stored("input_gain_db", &R::inputGainDB),
            stored("compression", &R::compression),
            stored("comp_mode", &R::compMode),
            stored("compression_2", &R::compression2),
            stored("comp_mode_2", &R::compMode2),
            stored("bass_control_amount", &R::bassControlAmount),
            stored("bass_control_freq", &R::bassControlFreq),
            stored("bass_control_max_reduction_db", &R::bassControlMaxReductionDB),
            stored("bass_control_response", &R::bassControlResponse),
            stored("width_pct", &R::widthPct),
            stored("bass_mono", &R::bassMono),
            stored("drive", &R::drive),
            stored("drive_character", &R::driveCharacter),
            stored("color_mix", &R::colorMix),
            stored("color_drive_2x", &R::colorDrive2x),
            stored("color_auto_gain", &R::colorAutoGain),
            stored("color_oversampling", &R::colorOversampling),
            stored("saturator_multiband", &R::saturatorMultiband),
            stored("analog_depth", &R::analogDepth),
            stored("analog_weight", &R::analogWeight),
            stored("analog_dimension", &R::analogDimension),
            stored("analog_motion", &R::analogMotion),
            stored("analog_era", &R::analogEra),
            stored("analog_drive_2x", &R::analogDrive2x),
            stored("soothe", &R::soothe),
            stored("soothe_mode", &R::sootheMode),
            stored("soothe_response", &R::sootheResponse),
            stored("soothe_max_reduction_db", &R::sootheMaxReductionDB),
            stored("soothe_low_hz", &R::sootheLowHz),
            stored("soothe_high_hz", &R::sootheHighHz),
            stored("soothe_selectivity", &R::sootheSelectivity),
            stored("soothe_stereo", &R::sootheStereo),
            stored("air", &R::air),
            stored("air_selectivity", &R::airSelectivity),
            stored("air_max_reduction_db", &R::airMaxReductionDB),
            stored("de_mud", &R::deMud),
            stored("de_ess", &R::deEss),
            stored("dc_remove", &R::dcRemove),
            stored("sub_rumble", &R::subRumble),
            stored("click_pop", &R::clickPop),
            stored("harshness", &R::harshness),
            stored("limiter_push_db", &R::limiterPushDB),
            stored("limiter_release_style", &R::limiterReleaseStyle),
            stored("limiter_architecture", &R::limiterArchitecture),
            stored("true_peak_safety_lock", &R::truePeakSafetyLock),
            stored("dyneq_low", &R::dynEqLow),
            stored("dyneq_low_mid", &R::dynEqLowMid),
            stored("dyneq_mid", &R::dynEqMid),
            stored("dyneq_presence", &R::dynEqPresence),
            stored("dyneq_high_mid", &R::dynEqHighMid),
            stored("dyneq_high", &R::dynEqHigh),
            stored("dyneq_sensitivity", &R::dynEqSensitivity),
            stored("dyneq_range_db", &R::dynEqRangeDB),
            stored("dyneq_response", &R::dynEqResponse),
            stored("dyneq_q", &R::dynEqQ),
            stored("dyneq_type", &R::dynEqType),
            stored("dyneq_mode", &R::dynEqMode),
            stored("dyneq_freq", &R::dynEqFreq),
            stored("impact_low_attack", &R::impactLowAttack),
            stored("impact_low_sustain", &R::impactLowSustain),
            stored("impact_mid_attack", &R::impactMidAttack),
            stored("impact_mid_sustain", &R::impactMidSustain),
            stored("impact_high_attack", &R::impactHighAttack),
            stored("impact_high_sustain", &R::impactHighSustain),
            stored("observations", &R::observations),
        };
    }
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
