#pragma once
// Every mastering setting declared once.
//
// One row a setting: X(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, apply, lo, hi)
// - name: the member of every record that holds it, and its stored JSON key;
// - Type: its value type; neutral: the value that leaves the chain as it is (the member's
//   initial value in every record that holds it plainly);
// - live, state, preset, request: how `LiveSettings`, `MasteringState`, `CustomPresetSettings`
//   and the bridge's `MasterRenderRequest` hold it: REQ plainly (a required key where stored),
//   OPT as std::optional (an optional key, so documents written before the setting existed
//   still read), WORD as the optional text of the enumeration's word (a word the reader does
//   not know still reads), TEXT as the enumeration's word, I64 as a 64-bit integer (the
//   engine's own width), NO not at all (or under a name of the record's own);
// - engine, option: how the render request gives it to velmar-engine, the option its name:
//   NUM1..NUM4 a fixed-point number with that many decimals, INT an integer, TEXT the text,
//   WORD the enumeration's word, ONOFF "1"/"0", PAIR a bare option or its "--no-" form,
//   LIST1..LIST3 numbers with that many decimals and WORDS words, joined by commas; OWN an
//   option whose text is more than the value's (written by hand in bridge/master_arguments.cpp);
//   NO not at all (the option then "");
// - suggestion, key: how Smart Analysis's `Suggestion` holds it, under the key the engine
//   writes: OPT, WORD as above, TEXTS as optional texts of the list's words (not checked while
//   reading), NO not at all (the key then "");
// - apply, lo, hi: how applying custom preset settings resolves it (custom_preset_apply.cpp),
//   a non-finite number giving the neutral value: CLAMP the stored number held to lo..hi,
//   RANGE the same with an absent value neutral, KEEP_RANGE with an absent value the current
//   one, VALUE the stored value or neutral, KEEP the stored value or the current one, OWN a
//   rule written by hand there (lo and hi then 0).
//
// The records build their members and their stored field lists from these rows; each stored
// format keeps the key order it has always written (its key order list next to the record)
// and writes a setting its list does not name after all the others, and the engine's command
// line does the same (its order list in bridge/master_arguments.cpp). A new setting is one row
// here plus what it does: its switch gating in the render request
// (bridge/master_render_request.cpp), and its engine option or apply rule only when OWN; the
// request's member, its copy, its option (command line and worker member), its suggestion key
// and its apply rule follow from the row.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/processing/clarity_settings.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_band.h"
#include "model/processing/master_target.h"
#include "model/processing/precision_settings.h"
#include "model/processing/resonance_notch.h"
#include "model/processing/saturator_band_settings.h"
#include "model/processing/setting_enums.h"
#include "model/processing/stem_chain_order.h"
#include "model/records/enum_words.h"

namespace velmar::model {

// A fixed band layout as a list (a row's neutral value takes no comma).
template <class T, std::size_t N>
std::vector<T> settingList(const std::array<T, N>& values) {
    return std::vector<T>(values.begin(), values.end());
}

// clang-format off
#define VELMAR_MASTERING_SETTINGS(X) \
    X(toneEnabled, bool, true, REQ, REQ, OPT, REQ, ONOFF, "--tone-enabled", NO, "", OWN, 0.0, 0.0) \
    X(stereoEnabled, bool, true, REQ, REQ, OPT, REQ, ONOFF, "--stereo-enabled", NO, "", OWN, 0.0, 0.0) \
    X(characterEnabled, bool, true, REQ, REQ, OPT, REQ, ONOFF, "--character-enabled", NO, "", OWN, 0.0, 0.0) \
    X(colorEnabled, bool, true, REQ, REQ, OPT, REQ, ONOFF, "--color-enabled", NO, "", OWN, 0.0, 0.0) \
    X(dynamicsEnabled, bool, true, REQ, REQ, OPT, REQ, ONOFF, "--dynamics-enabled", NO, "", OWN, 0.0, 0.0) \
    X(loudnessEnabled, bool, true, REQ, REQ, OPT, REQ, ONOFF, "--loudness-enabled", NO, "", OWN, 0.0, 0.0) \
    X(compressionEnabled, bool, true, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0) \
    X(lowEndLevelerEnabled, bool, true, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0) \
    X(impactEnabled, bool, true, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0) \
    X(smoothnessEnabled, bool, true, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0) \
    X(airEnabled, bool, true, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0) \
    X(staticCutsEnabled, bool, true, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0) \
    X(cleanupEnabled, bool, true, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0) \
    X(analogDepthEnabled, bool, false, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0) \
    X(target, MasterTarget, kTargets().front(), REQ, REQ, NO, NO, NO, "", NO, "", OWN, 0.0, 0.0) \
    X(selectedPresetID, std::string, "universal", REQ, REQ, REQ, NO, NO, "", NO, "", OWN, 0.0, 0.0) \
    X(compression, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--compression", OPT, "compression", CLAMP, 0.0, 1.0) \
    X(compressionMode, std::string, "glue", REQ, REQ, REQ, REQ, TEXT, "--comp-mode", OPT, "comp_mode", OWN, 0.0, 0.0) \
    X(compression2, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--compression-2", OPT, "compression_2", RANGE, 0.0, 1.0) \
    X(compressionMode2, std::string, "glue", REQ, REQ, OPT, REQ, TEXT, "--comp-mode-2", OPT, "comp_mode_2", OWN, 0.0, 0.0) \
    X(bassControlAmount, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--bass-control-amount", OPT, "bass_control_amount", RANGE, 0.0, 1.0) \
    X(bassControlFreq, double, 120.0, REQ, REQ, OPT, REQ, NUM1, "--bass-control-freq", OPT, "bass_control_freq", RANGE, 40.0, 250.0) \
    X(bassControlMaxReductionDB, double, 3.0, REQ, REQ, OPT, REQ, NUM2, "--bass-control-max-reduction-db", OPT, "bass_control_max_reduction_db", OWN, 0.0, 0.0) \
    X(bassControlResponse, LowEndResponse, LowEndResponse::natural, REQ, REQ, OPT, REQ, WORD, "--bass-control-response", WORD, "bass_control_response", VALUE, 0.0, 0.0) \
    X(inputGainDB, double, 0.0, REQ, REQ, REQ, REQ, NUM2, "--input-gain-db", OPT, "input_gain_db", CLAMP, -24.0, 24.0) \
    X(limiterPushDB, double, 0.0, REQ, REQ, OPT, REQ, NUM2, "--limiter-push-db", OPT, "limiter_push_db", KEEP_RANGE, 0.0, 6.0) \
    X(limiterReleaseStyle, LimiterReleaseStyle, LimiterReleaseStyle::clean, REQ, REQ, WORD, TEXT, TEXT, "--limiter-release", WORD, "limiter_release_style", OWN, 0.0, 0.0) \
    X(limiterArchitecture, LimiterArchitecture, LimiterArchitecture::classic, REQ, REQ, WORD, REQ, WORD, "--limiter-architecture", WORD, "limiter_architecture", OWN, 0.0, 0.0) \
    X(widthPct, double, 100.0, REQ, REQ, REQ, REQ, NUM1, "--width-pct", OPT, "width_pct", OWN, 0.0, 0.0) \
    X(widthLowPct, double, 100.0, REQ, REQ, OPT, REQ, NUM1, "--width-low-pct", NO, "", OWN, 0.0, 0.0) \
    X(widthLowMidPct, double, 100.0, REQ, REQ, OPT, REQ, NUM1, "--width-low-mid-pct", NO, "", OWN, 0.0, 0.0) \
    X(widthHighMidPct, double, 100.0, REQ, REQ, OPT, REQ, NUM1, "--width-high-mid-pct", NO, "", OWN, 0.0, 0.0) \
    X(widthHighPct, double, 100.0, REQ, REQ, OPT, REQ, NUM1, "--width-high-pct", NO, "", OWN, 0.0, 0.0) \
    X(bassMono, double, 0.0, REQ, REQ, REQ, REQ, OWN, "--bass-mono", OPT, "bass_mono", CLAMP, 0.0, 500.0) \
    X(drive, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--drive", OPT, "drive", CLAMP, 0.0, 1.0) \
    X(driveCharacter, std::string, "tape", REQ, REQ, OPT, REQ, TEXT, "--drive-character", OPT, "drive_character", OWN, 0.0, 0.0) \
    X(colorDrive2x, bool, false, REQ, REQ, OPT, REQ, ONOFF, "--color-drive-2x", OPT, "color_drive_2x", VALUE, 0.0, 0.0) \
    X(colorMix, double, 1.0, REQ, REQ, OPT, REQ, NUM4, "--color-mix", OPT, "color_mix", RANGE, 0.0, 1.0) \
    X(saturatorMultiband, bool, false, REQ, REQ, OPT, REQ, ONOFF, "--saturator-multiband", OPT, "saturator_multiband", VALUE, 0.0, 0.0) \
    X(saturatorBands, std::vector<SaturatorBandSettings>, saturatorDefaults(), REQ, REQ, OPT, REQ, OWN, "--saturator-drive", NO, "", OWN, 0.0, 0.0) \
    X(saturatorXover1, double, 200.0, REQ, REQ, OPT, REQ, OWN, "--saturator-xover", NO, "", OWN, 0.0, 0.0) \
    X(saturatorXover2, double, 3000.0, REQ, REQ, OPT, REQ, OWN, "--saturator-xover", NO, "", OWN, 0.0, 0.0) \
    X(saturatorLinearPhase, bool, false, REQ, REQ, OPT, REQ, ONOFF, "--saturator-linear-phase", NO, "", VALUE, 0.0, 0.0) \
    X(saturatorOversample, int, 2, REQ, REQ, OPT, I64, INT, "--saturator-oversample", OPT, "color_oversampling", OWN, 0.0, 0.0) \
    X(saturatorAutoGain, bool, true, REQ, REQ, OPT, REQ, ONOFF, "--saturator-auto-gain", OPT, "color_auto_gain", VALUE, 0.0, 0.0) \
    X(analogDepth, double, 0.0, REQ, REQ, OPT, REQ, NUM4, "--analog-depth", OPT, "analog_depth", RANGE, 0.0, 1.0) \
    X(analogWeight, double, 0.55, REQ, REQ, OPT, REQ, NUM4, "--analog-weight", OPT, "analog_weight", RANGE, 0.0, 1.0) \
    X(analogDimension, double, 0.35, REQ, REQ, OPT, REQ, NUM4, "--analog-dimension", OPT, "analog_dimension", RANGE, 0.0, 1.0) \
    X(analogMotion, double, 0.45, REQ, REQ, OPT, REQ, NUM4, "--analog-motion", OPT, "analog_motion", RANGE, 0.0, 1.0) \
    X(analogDepthEra, AnalogDepthEra, AnalogDepthEra::console, REQ, REQ, OPT, REQ, WORD, "--analog-era", WORD, "analog_era", VALUE, 0.0, 0.0) \
    X(analogDepthDrive2x, bool, false, REQ, REQ, OPT, REQ, ONOFF, "--analog-drive-2x", OPT, "analog_drive_2x", VALUE, 0.0, 0.0) \
    X(soothe, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--soothe", OPT, "soothe", CLAMP, 0.0, 1.0) \
    X(sootheMode, std::string, "balanced", REQ, REQ, OPT, REQ, TEXT, "--soothe-mode", OPT, "soothe_mode", OWN, 0.0, 0.0) \
    X(sootheResponse, std::string, "balanced", REQ, REQ, OPT, REQ, TEXT, "--soothe-response", OPT, "soothe_response", OWN, 0.0, 0.0) \
    X(sootheMaxReductionDB, double, 9.0, REQ, REQ, OPT, REQ, NUM2, "--soothe-max-reduction-db", OPT, "soothe_max_reduction_db", KEEP_RANGE, 1.0, 12.0) \
    X(sootheLowHz, double, 2000.0, REQ, REQ, OPT, REQ, NUM1, "--soothe-low-hz", OPT, "soothe_low_hz", KEEP_RANGE, 80.0, 8000.0) \
    X(sootheHighHz, double, 16000.0, REQ, REQ, OPT, REQ, NUM1, "--soothe-high-hz", OPT, "soothe_high_hz", KEEP_RANGE, 200.0, 18000.0) \
    X(sootheSelectivity, double, 0.5, REQ, REQ, OPT, REQ, NUM3, "--soothe-selectivity", OPT, "soothe_selectivity", OWN, 0.0, 0.0) \
    X(sootheStereo, std::string, "linked", REQ, REQ, OPT, REQ, TEXT, "--soothe-stereo", OPT, "soothe_stereo", OWN, 0.0, 0.0) \
    X(processingRevision, int, 3, REQ, OPT, OPT, I64, OWN, "--processing-revision", NO, "", OWN, 0.0, 0.0) \
    X(clarity, ClaritySettings, ClaritySettings{}, REQ, OPT, OPT, REQ, OWN, "--clarity-amount", NO, "", OWN, 0.0, 0.0) \
    X(precision, PrecisionSettings, PrecisionSettings{}, REQ, OPT, OPT, REQ, OWN, "--precision-json", NO, "", OWN, 0.0, 0.0) \
    X(air, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--air", OPT, "air", RANGE, 0.0, 1.0) \
    X(airSelectivity, double, 0.5, REQ, REQ, OPT, REQ, NUM3, "--air-selectivity", OPT, "air_selectivity", RANGE, 0.0, 1.0) \
    X(airMaxReductionDB, double, 6.0, REQ, REQ, OPT, REQ, NUM2, "--air-max-reduction-db", OPT, "air_max_reduction_db", RANGE, 0.5, 12.0) \
    X(resonanceNotches, std::vector<ResonanceNotch>, std::vector<ResonanceNotch>{}, REQ, REQ, OPT, REQ, OWN, "--resonance-notches", NO, "", OWN, 0.0, 0.0) \
    X(deMud, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--de-mud", OPT, "de_mud", KEEP_RANGE, 0.0, 1.0) \
    X(deEss, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--de-ess", OPT, "de_ess", KEEP_RANGE, 0.0, 1.0) \
    X(dynEqLowAmt, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--dyneq-low", OPT, "dyneq_low", RANGE, 0.0, 1.0) \
    X(dynEqLowMidAmt, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--dyneq-low-mid", OPT, "dyneq_low_mid", RANGE, 0.0, 1.0) \
    X(dynEqMidAmt, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--dyneq-mid", OPT, "dyneq_mid", RANGE, 0.0, 1.0) \
    X(dynEqPresenceAmt, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--dyneq-presence", OPT, "dyneq_presence", OWN, 0.0, 0.0) \
    X(dynEqHighMidAmt, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--dyneq-high-mid", OPT, "dyneq_high_mid", OWN, 0.0, 0.0) \
    X(dynEqHighAmt, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--dyneq-high", OPT, "dyneq_high", RANGE, 0.0, 1.0) \
    X(dynEqSensitivity, std::vector<double>, settingList(DynamicEQBands::DEFAULT_SENSITIVITY), REQ, REQ, OPT, REQ, LIST3, "--dyneq-sensitivity", OPT, "dyneq_sensitivity", OWN, 0.0, 0.0) \
    X(dynEqRangeDB, std::vector<double>, settingList(DynamicEQBands::DEFAULT_RANGE_DB), REQ, REQ, OPT, REQ, LIST2, "--dyneq-range-db", OPT, "dyneq_range_db", OWN, 0.0, 0.0) \
    X(dynEqResponse, std::vector<DynamicEQResponse>, settingList(DynamicEQBands::DEFAULT_RESPONSE), REQ, REQ, OPT, REQ, WORDS, "--dyneq-response", OPT, "dyneq_response", OWN, 0.0, 0.0) \
    X(dynEqQ, std::vector<double>, settingList(DynamicEQBands::DEFAULT_Q), REQ, REQ, OPT, REQ, LIST3, "--dyneq-q", OPT, "dyneq_q", OWN, 0.0, 0.0) \
    X(dynEqType, std::vector<DynamicEQBandType>, settingList(DynamicEQBands::DEFAULT_TYPES), REQ, REQ, OPT, REQ, WORDS, "--dyneq-type", TEXTS, "dyneq_type", OWN, 0.0, 0.0) \
    X(dynEqFreq, std::vector<double>, settingList(DynamicEQBands::DEFAULT_FREQS), REQ, REQ, OPT, REQ, LIST1, "--dyneq-freq", OPT, "dyneq_freq", OWN, 0.0, 0.0) \
    X(dynEqMode, std::vector<DynamicEQBandMode>, settingList(DynamicEQBands::DEFAULT_MODE), REQ, REQ, OPT, REQ, WORDS, "--dyneq-mode", TEXTS, "dyneq_mode", OWN, 0.0, 0.0) \
    X(impactLowAttack, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--impact-low-attack", OPT, "impact_low_attack", RANGE, -1.0, 1.0) \
    X(impactLowSustain, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--impact-low-sustain", OPT, "impact_low_sustain", RANGE, -1.0, 1.0) \
    X(impactMidAttack, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--impact-mid-attack", OPT, "impact_mid_attack", RANGE, -1.0, 1.0) \
    X(impactMidSustain, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--impact-mid-sustain", OPT, "impact_mid_sustain", RANGE, -1.0, 1.0) \
    X(impactHighAttack, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--impact-high-attack", OPT, "impact_high_attack", RANGE, -1.0, 1.0) \
    X(impactHighSustain, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--impact-high-sustain", OPT, "impact_high_sustain", RANGE, -1.0, 1.0) \
    X(dcRemove, bool, true, REQ, REQ, OPT, REQ, PAIR, "--dc-remove", OPT, "dc_remove", KEEP, 0.0, 0.0) \
    X(subRumble, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--sub-rumble", OPT, "sub_rumble", KEEP_RANGE, 0.0, 1.0) \
    X(clickPop, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--click-pop", OPT, "click_pop", KEEP_RANGE, 0.0, 1.0) \
    X(harshness, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--harshness", OPT, "harshness", KEEP_RANGE, 0.0, 1.0) \
    X(truePeakSafetyLock, bool, true, REQ, REQ, OPT, REQ, PAIR, "--true-peak-lock", OPT, "true_peak_safety_lock", KEEP, 0.0, 0.0) \
    X(fadeIn, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--fade-in", NO, "", CLAMP, 0.0, 30.0) \
    X(fadeOut, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--fade-out", NO, "", CLAMP, 0.0, 30.0) \
    X(fadeInShape, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--fade-in-shape", NO, "", CLAMP, -1.0, 1.0) \
    X(fadeOutShape, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--fade-out-shape", NO, "", CLAMP, -1.0, 1.0) \
    X(trimStart, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--trim-start", NO, "", CLAMP, 0.0, 86400.0) \
    X(trimEnd, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--trim-end", NO, "", CLAMP, 0.0, 86400.0) \
    X(eqBands, std::vector<EQBandParam>, defaultEQBands(), REQ, REQ, REQ, NO, NO, "", NO, "", OWN, 0.0, 0.0) \
    X(stemChainOrder, StemChainOrder, StemChainOrder::suppressorBeforeCompressor, REQ, REQ, WORD, REQ, WORD, "--stem-chain-order", NO, "", OWN, 0.0, 0.0) \
    X(intensity, double, 1.0, NO, REQ, REQ, REQ, NUM3, "--intensity", NO, "", OWN, 0.0, 0.0) \
    X(ditherMode, DitherMode, DitherMode::off, NO, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0) \
    X(exportSampleRate, ExportSampleRate, ExportSampleRate::source, NO, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0) \
    X(sootheMidOnly, bool, false, NO, REQ, OPT, REQ, ONOFF, "--soothe-mid-only", NO, "", OWN, 0.0, 0.0) \
    X(adaptiveBalancePreviousDynamicEQ, DynamicEQProfile, DynamicEQProfile{}, NO, OPT, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0)
// clang-format on

// How a record holds a row: VELMAR_SETTING_MEMBER_<form>(name, Type, neutral).
#define VELMAR_SETTING_MEMBER_REQ(name, Type, neutral) Type name = neutral;
#define VELMAR_SETTING_MEMBER_OPT(name, Type, neutral) std::optional<Type> name;
#define VELMAR_SETTING_MEMBER_WORD(name, Type, neutral) std::optional<std::string> name;
#define VELMAR_SETTING_MEMBER_TEXT(name, Type, neutral) std::string name = std::string(::velmar::model::word(neutral));
#define VELMAR_SETTING_MEMBER_I64(name, Type, neutral) std::int64_t name = neutral;
#define VELMAR_SETTING_MEMBER_TEXTS(name, Type, neutral) std::optional<std::vector<std::string>> name;
#define VELMAR_SETTING_MEMBER_NO(name, Type, neutral)

// A held row's stored field (optional exactly when the member is), for a record's field list.
#define VELMAR_SETTING_FIELD_REQ(R, name) stored(#name, &R::name),
#define VELMAR_SETTING_FIELD_OPT(R, name) stored(#name, &R::name),
#define VELMAR_SETTING_FIELD_WORD(R, name) stored(#name, &R::name),
#define VELMAR_SETTING_FIELD_NO(R, name)

// The same under a key of its own (the engine's snake-case keys).
#define VELMAR_SETTING_KEYED_FIELD_OPT(R, name, key) stored(key, &R::name),
#define VELMAR_SETTING_KEYED_FIELD_WORD(R, name, key) stored(key, &R::name),
#define VELMAR_SETTING_KEYED_FIELD_TEXTS(R, name, key) stored(key, &R::name),
#define VELMAR_SETTING_KEYED_FIELD_NO(R, name, key)

// The settings as a render request carries them to the engine under their own names, at their
// neutral values: the rows whose request form is not NO. The bridge's render request builds on it.
struct RenderSettings {
#define VELMAR_RENDER_SETTINGS_MEMBER(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, apply, lo, hi) \
    VELMAR_SETTING_MEMBER_##request(name, Type, neutral)
    VELMAR_MASTERING_SETTINGS(VELMAR_RENDER_SETTINGS_MEMBER)
#undef VELMAR_RENDER_SETTINGS_MEMBER
};

}  // namespace velmar::model
