#pragma once
// Every mastering setting declared once.
//
// One row a setting: X(C, name, Type, neutral, live, state, preset, request, engine, option, suggestion, key,
// apply, lo, hi, store, Name, flags, fingerprint, section, rule, near, session[, start]); C is the
// consumer's context (VELMAR_MASTERING_SETTINGS hands each row to one macro,
// VELMAR_MASTERING_SETTINGS_WITH lets the row macro carry another).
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
//   one, VALUE the stored value or neutral, KEEP the stored value or the current one, SANITIZED
//   the stored value or neutral, sanitized; WORD the stored word's value or neutral (a word it
//   does not know too), KEEP_WORD the stored word's value or the current one, NEUTRAL always
//   the neutral value (what a preset stores there only shapes other settings), OWN a rule
//   written by hand there, NO presets do not hold it (lo and hi then 0);
// - store, Name, flags, start: how the document's `SettingsStore` holds it (settings/settings_store.h):
//   its members `name()`, `setName(…)` and `editName(…)`, its flags (LIVE, MASTER, …: which
//   tracking loops watch it; KEPT: a new session leaves it as it is, where any other row the
//   store holds goes back to its start value) and its start value, the neutral one when the row
//   gives none (a start holding a comma is written as a function's call). REQ held plainly and moved to and from the
//   mastering state as it is (settings/mastering_state_transfer.cpp), OPT held as std::optional
//   (empty at the start) and moved as it is, OWN held plainly and moved by a rule written by hand
//   there, NO not held by the store (the document's own, or derived; Name and flags then unused).
//   A row the store holds and `LiveSettings` holds plainly is read into the live settings as it is.
// - fingerprint: how the render fingerprint (document/render_fingerprint.cpp) writes the live
//   settings' value under its name: Q1, Q10, Q20, Q100 the number times 1, 10, 20 or 100, rounded
//   (the step below which a change is not worth a new render), QLIST1, QLIST20, QLIST100 each number
//   of a list so, PLAIN the value as it is, WORD the enumeration's word, WORDS a list of words,
//   SANITIZED its sanitized record; OWN written by hand there (under another name, inside the
//   colour stage's text, or only when present), NO not at all (the render does not read it).
// - section, rule, near: what Smart Analysis does with it (settings/smart_baseline.cpp,
//   settings/suggestion_apply.cpp): the section it belongs to (the `SmartSection` word, NO for
//   none) and the rule: BASE kept as it was when the user bars the section from Smart changes,
//   recorded in the Smart baseline (`SmartRecommendationState` holds it under its name), put back
//   with its section and compared with the baseline, a number or a list of numbers within near
//   (its tolerance), anything else exactly; SWITCH the same but not compared (a section switch);
//   UNKEPT the same as BASE but not kept when the section is barred; KEPT only kept when the
//   section is barred (the baseline does not hold it, or holds it in a form of its own, handled by
//   hand there); OWN every rule written by hand there; NO not Smart's (near then 0.0).
// - session: how the saved session document's root (`VelmarSession`, documents/session_document.h)
//   holds it beside the preset settings: OPT as std::optional under its name, NO not at all.
//
// The records build their members and their stored field lists from these rows; each stored
// format keeps the key order it has always written (its key order list next to the record)
// and writes a setting its list does not name after all the others, and the engine's command
// line does the same (its order list in bridge/master_arguments.cpp). A new setting is one row
// here plus what it does: its switch gating in the render request
// (bridge/master_render_request.cpp), and its engine option, apply rule, state transfer or
// fingerprint only when OWN; the store's member, getter and setter, its reset for a new session,
// the state's and the live settings' copies, the request's member, its copy, its option (command
// line and worker member), its suggestion key, its apply rule, its render fingerprint, its Smart
// section rules and its session document member follow from the row (a Smart row also needs its field in
// `SmartRecommendationState`, whose header does not read this table).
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
#define VELMAR_MASTERING_SETTINGS_WITH(X, C) \
    X(C, toneEnabled, bool, true, REQ, REQ, OPT, REQ, ONOFF, "--tone-enabled", NO, "", VALUE, 0.0, 0.0, REQ, ToneEnabled, LIVE | MASTER, PLAIN, tone, KEPT, 0.0, NO) \
    X(C, stereoEnabled, bool, true, REQ, REQ, OPT, REQ, ONOFF, "--stereo-enabled", NO, "", VALUE, 0.0, 0.0, REQ, StereoEnabled, LIVE | MASTER, PLAIN, stereo, BASE, 0.0, NO) \
    X(C, characterEnabled, bool, true, REQ, REQ, OPT, REQ, ONOFF, "--character-enabled", NO, "", NEUTRAL, 0.0, 0.0, REQ, CharacterEnabled, LIVE | MASTER, PLAIN, character, SWITCH, 0.0, NO) \
    X(C, colorEnabled, bool, true, REQ, REQ, OPT, REQ, ONOFF, "--color-enabled", NO, "", OWN, 0.0, 0.0, REQ, ColorEnabled, LIVE | MASTER, PLAIN, color, KEPT, 0.0, NO) \
    X(C, dynamicsEnabled, bool, true, REQ, REQ, OPT, REQ, ONOFF, "--dynamics-enabled", NO, "", NEUTRAL, 0.0, 0.0, REQ, DynamicsEnabled, LIVE | MASTER, PLAIN, dynamics, SWITCH, 0.0, NO) \
    X(C, loudnessEnabled, bool, true, REQ, REQ, OPT, REQ, ONOFF, "--loudness-enabled", NO, "", VALUE, 0.0, 0.0, REQ, LoudnessEnabled, LIVE | MASTER, PLAIN, loudness, SWITCH, 0.0, NO) \
    X(C, compressionEnabled, bool, true, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0, REQ, CompressionEnabled, LIVE | MASTER, PLAIN, NO, NO, 0.0, NO) \
    X(C, lowEndLevelerEnabled, bool, true, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0, REQ, LowEndLevelerEnabled, LIVE | MASTER, PLAIN, NO, NO, 0.0, NO) \
    X(C, impactEnabled, bool, true, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0, REQ, ImpactEnabled, LIVE | MASTER, PLAIN, NO, NO, 0.0, NO) \
    X(C, smoothnessEnabled, bool, true, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0, REQ, SmoothnessEnabled, LIVE | MASTER, PLAIN, NO, NO, 0.0, NO) \
    X(C, airEnabled, bool, true, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0, REQ, AirEnabled, LIVE | MASTER, PLAIN, NO, NO, 0.0, NO) \
    X(C, staticCutsEnabled, bool, true, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0, REQ, StaticCutsEnabled, LIVE | MASTER, PLAIN, NO, NO, 0.0, NO) \
    X(C, cleanupEnabled, bool, true, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0, REQ, CleanupEnabled, LIVE | MASTER, PLAIN, NO, NO, 0.0, NO) \
    X(C, analogDepthEnabled, bool, false, REQ, REQ, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0, REQ, AnalogDepthEnabled, LIVE | MASTER | KEPT, OWN, color, SWITCH, 0.0, NO, true) \
    X(C, target, MasterTarget, kTargets().front(), REQ, REQ, NO, NO, NO, "", NO, "", OWN, 0.0, 0.0, REQ, Target, LIVE | MASTER, OWN, loudness, KEPT, 0.0, NO, streamingTarget()) \
    X(C, selectedPresetID, std::string, "universal", REQ, REQ, REQ, NO, NO, "", NO, "", OWN, 0.0, 0.0, NO, SelectedPresetID, 0, OWN, NO, OWN, 0.0, NO) \
    X(C, compression, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--compression", OPT, "compression", CLAMP, 0.0, 1.0, REQ, Compression, LIVE | MASTER, Q100, dynamics, BASE, 0.01, NO, 0.35) \
    X(C, compressionMode, std::string, "glue", REQ, REQ, REQ, REQ, TEXT, "--comp-mode", OPT, "comp_mode", OWN, 0.0, 0.0, REQ, CompressionMode, LIVE | MASTER, PLAIN, dynamics, BASE, 0.0, NO) \
    X(C, compression2, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--compression-2", OPT, "compression_2", RANGE, 0.0, 1.0, REQ, Compression2, LIVE | MASTER, Q100, dynamics, BASE, 0.01, NO) \
    X(C, compressionMode2, std::string, "glue", REQ, REQ, OPT, REQ, TEXT, "--comp-mode-2", OPT, "comp_mode_2", OWN, 0.0, 0.0, REQ, CompressionMode2, LIVE | MASTER, PLAIN, dynamics, BASE, 0.0, NO, "punchy") \
    X(C, bassControlAmount, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--bass-control-amount", OPT, "bass_control_amount", RANGE, 0.0, 1.0, REQ, BassControlAmount, LIVE | MASTER, Q100, dynamics, BASE, 0.01, NO) \
    X(C, bassControlFreq, double, 120.0, REQ, REQ, OPT, REQ, NUM1, "--bass-control-freq", OPT, "bass_control_freq", RANGE, 40.0, 250.0, REQ, BassControlFreq, LIVE | MASTER, Q1, dynamics, BASE, 0.6, NO) \
    X(C, bassControlMaxReductionDB, double, 3.0, REQ, REQ, OPT, REQ, NUM2, "--bass-control-max-reduction-db", OPT, "bass_control_max_reduction_db", OWN, 0.0, 0.0, REQ, BassControlMaxReductionDB, LIVE | MASTER, Q10, dynamics, BASE, 0.05, NO) \
    X(C, bassControlResponse, LowEndResponse, LowEndResponse::natural, REQ, REQ, OPT, REQ, WORD, "--bass-control-response", WORD, "bass_control_response", VALUE, 0.0, 0.0, REQ, BassControlResponse, LIVE | MASTER, WORD, dynamics, BASE, 0.0, NO) \
    X(C, inputGainDB, double, 0.0, REQ, REQ, REQ, REQ, NUM2, "--input-gain-db", OPT, "input_gain_db", CLAMP, -24.0, 24.0, REQ, InputGainDB, LIVE | MASTER, Q10, loudness, BASE, 0.11, NO) \
    X(C, limiterPushDB, double, 0.0, REQ, REQ, OPT, REQ, NUM2, "--limiter-push-db", OPT, "limiter_push_db", KEEP_RANGE, 0.0, 6.0, REQ, LimiterPushDB, LIVE | MASTER, Q10, loudness, BASE, 0.05, OPT) \
    X(C, limiterReleaseStyle, LimiterReleaseStyle, LimiterReleaseStyle::clean, REQ, REQ, WORD, TEXT, TEXT, "--limiter-release", WORD, "limiter_release_style", KEEP_WORD, 0.0, 0.0, REQ, LimiterReleaseStyle, LIVE | MASTER, WORD, loudness, BASE, 0.0, OPT) \
    X(C, limiterArchitecture, LimiterArchitecture, LimiterArchitecture::classic, REQ, REQ, WORD, REQ, WORD, "--limiter-architecture", WORD, "limiter_architecture", WORD, 0.0, 0.0, REQ, LimiterArchitecture, LIVE | MASTER, WORD, loudness, BASE, 0.0, NO) \
    X(C, widthPct, double, 100.0, REQ, REQ, REQ, REQ, NUM1, "--width-pct", OPT, "width_pct", NEUTRAL, 0.0, 0.0, REQ, WidthPct, LIVE | MASTER, Q1, stereo, BASE, 0.6, NO) \
    X(C, widthLowPct, double, 100.0, REQ, REQ, OPT, REQ, NUM1, "--width-low-pct", NO, "", OWN, 0.0, 0.0, REQ, WidthLowPct, LIVE | MASTER, Q1, stereo, BASE, 0.6, NO) \
    X(C, widthLowMidPct, double, 100.0, REQ, REQ, OPT, REQ, NUM1, "--width-low-mid-pct", NO, "", OWN, 0.0, 0.0, REQ, WidthLowMidPct, LIVE | MASTER, Q1, stereo, BASE, 0.6, NO) \
    X(C, widthHighMidPct, double, 100.0, REQ, REQ, OPT, REQ, NUM1, "--width-high-mid-pct", NO, "", OWN, 0.0, 0.0, REQ, WidthHighMidPct, LIVE | MASTER, Q1, stereo, BASE, 0.6, NO) \
    X(C, widthHighPct, double, 100.0, REQ, REQ, OPT, REQ, NUM1, "--width-high-pct", NO, "", OWN, 0.0, 0.0, REQ, WidthHighPct, LIVE | MASTER, Q1, stereo, BASE, 0.6, NO) \
    X(C, bassMono, double, 0.0, REQ, REQ, REQ, REQ, OWN, "--bass-mono", OPT, "bass_mono", CLAMP, 0.0, 500.0, REQ, BassMono, LIVE | MASTER, Q1, stereo, BASE, 0.6, NO) \
    X(C, drive, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--drive", OPT, "drive", CLAMP, 0.0, 1.0, REQ, Drive, LIVE | MASTER, Q100, color, BASE, 0.01, NO) \
    X(C, driveCharacter, std::string, "tape", REQ, REQ, OPT, REQ, TEXT, "--drive-character", OPT, "drive_character", OWN, 0.0, 0.0, REQ, DriveCharacter, LIVE | MASTER, PLAIN, color, BASE, 0.0, NO) \
    X(C, colorDrive2x, bool, false, REQ, REQ, OPT, REQ, ONOFF, "--color-drive-2x", OPT, "color_drive_2x", VALUE, 0.0, 0.0, REQ, ColorDrive2x, LIVE | MASTER, OWN, color, BASE, 0.0, NO) \
    X(C, colorMix, double, 1.0, REQ, REQ, OPT, REQ, NUM4, "--color-mix", OPT, "color_mix", RANGE, 0.0, 1.0, REQ, ColorMix, LIVE | MASTER | KEPT, Q100, color, BASE, 0.01, NO) \
    X(C, saturatorMultiband, bool, false, REQ, REQ, OPT, REQ, ONOFF, "--saturator-multiband", OPT, "saturator_multiband", VALUE, 0.0, 0.0, REQ, SaturatorMultiband, LIVE | MASTER | KEPT, OWN, color, BASE, 0.0, NO) \
    X(C, saturatorBands, std::vector<SaturatorBandSettings>, saturatorDefaults(), REQ, REQ, OPT, REQ, OWN, "--saturator-drive", NO, "", OWN, 0.0, 0.0, REQ, SaturatorBands, LIVE | MASTER | KEPT, OWN, color, KEPT, 0.0, NO) \
    X(C, saturatorXover1, double, 200.0, REQ, REQ, OPT, REQ, OWN, "--saturator-xover", NO, "", OWN, 0.0, 0.0, REQ, SaturatorXover1, LIVE | MASTER | KEPT, OWN, color, KEPT, 0.0, NO) \
    X(C, saturatorXover2, double, 3000.0, REQ, REQ, OPT, REQ, OWN, "--saturator-xover", NO, "", OWN, 0.0, 0.0, REQ, SaturatorXover2, LIVE | MASTER | KEPT, OWN, color, KEPT, 0.0, NO) \
    X(C, saturatorLinearPhase, bool, false, REQ, REQ, OPT, REQ, ONOFF, "--saturator-linear-phase", NO, "", VALUE, 0.0, 0.0, REQ, SaturatorLinearPhase, LIVE | MASTER | KEPT, OWN, color, KEPT, 0.0, NO) \
    X(C, saturatorOversample, int, 2, REQ, REQ, OPT, I64, INT, "--saturator-oversample", OPT, "color_oversampling", OWN, 0.0, 0.0, REQ, SaturatorOversample, LIVE | MASTER | KEPT, OWN, color, BASE, 0.0, NO) \
    X(C, saturatorAutoGain, bool, true, REQ, REQ, OPT, REQ, ONOFF, "--saturator-auto-gain", OPT, "color_auto_gain", VALUE, 0.0, 0.0, REQ, SaturatorAutoGain, LIVE | MASTER | KEPT, OWN, color, BASE, 0.0, NO) \
    X(C, analogDepth, double, 0.0, REQ, REQ, OPT, REQ, NUM4, "--analog-depth", OPT, "analog_depth", RANGE, 0.0, 1.0, REQ, AnalogDepth, LIVE | MASTER | KEPT, OWN, color, BASE, 0.01, NO) \
    X(C, analogWeight, double, 0.55, REQ, REQ, OPT, REQ, NUM4, "--analog-weight", OPT, "analog_weight", RANGE, 0.0, 1.0, REQ, AnalogWeight, LIVE | MASTER | KEPT, OWN, color, BASE, 0.01, NO) \
    X(C, analogDimension, double, 0.35, REQ, REQ, OPT, REQ, NUM4, "--analog-dimension", OPT, "analog_dimension", RANGE, 0.0, 1.0, REQ, AnalogDimension, LIVE | MASTER | KEPT, OWN, color, BASE, 0.01, NO) \
    X(C, analogMotion, double, 0.45, REQ, REQ, OPT, REQ, NUM4, "--analog-motion", OPT, "analog_motion", RANGE, 0.0, 1.0, REQ, AnalogMotion, LIVE | MASTER | KEPT, OWN, color, BASE, 0.01, NO) \
    X(C, analogDepthEra, AnalogDepthEra, AnalogDepthEra::console, REQ, REQ, OPT, REQ, WORD, "--analog-era", WORD, "analog_era", VALUE, 0.0, 0.0, REQ, AnalogDepthEra, LIVE | MASTER | KEPT, OWN, color, BASE, 0.0, NO) \
    X(C, analogDepthDrive2x, bool, false, REQ, REQ, OPT, REQ, ONOFF, "--analog-drive-2x", OPT, "analog_drive_2x", VALUE, 0.0, 0.0, REQ, AnalogDepthDrive2x, LIVE | MASTER | KEPT, OWN, color, BASE, 0.0, NO) \
    X(C, soothe, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--soothe", OPT, "soothe", CLAMP, 0.0, 1.0, REQ, Soothe, LIVE | MASTER, Q100, character, BASE, 0.01, NO) \
    X(C, sootheMode, std::string, "balanced", REQ, REQ, OPT, REQ, TEXT, "--soothe-mode", OPT, "soothe_mode", KEEP, 0.0, 0.0, REQ, SootheMode, LIVE | MASTER, PLAIN, character, BASE, 0.0, NO) \
    X(C, sootheResponse, std::string, "balanced", REQ, REQ, OPT, REQ, TEXT, "--soothe-response", OPT, "soothe_response", OWN, 0.0, 0.0, REQ, SootheResponse, LIVE | MASTER, PLAIN, character, BASE, 0.0, NO) \
    X(C, sootheMaxReductionDB, double, 9.0, REQ, REQ, OPT, REQ, NUM2, "--soothe-max-reduction-db", OPT, "soothe_max_reduction_db", KEEP_RANGE, 1.0, 12.0, REQ, SootheMaxReductionDB, LIVE | MASTER, Q10, character, BASE, 0.05, NO) \
    X(C, sootheLowHz, double, 2000.0, REQ, REQ, OPT, REQ, NUM1, "--soothe-low-hz", OPT, "soothe_low_hz", KEEP_RANGE, 80.0, 8000.0, REQ, SootheLowHz, LIVE | MASTER, Q1, character, BASE, 1.0, NO) \
    X(C, sootheHighHz, double, 16000.0, REQ, REQ, OPT, REQ, NUM1, "--soothe-high-hz", OPT, "soothe_high_hz", KEEP_RANGE, 200.0, 18000.0, REQ, SootheHighHz, LIVE | MASTER, Q1, character, BASE, 1.0, NO) \
    X(C, sootheSelectivity, double, 0.5, REQ, REQ, OPT, REQ, NUM3, "--soothe-selectivity", OPT, "soothe_selectivity", OWN, 0.0, 0.0, REQ, SootheSelectivity, LIVE | MASTER, Q100, character, BASE, 0.01, NO) \
    X(C, sootheStereo, std::string, "linked", REQ, REQ, OPT, REQ, TEXT, "--soothe-stereo", OPT, "soothe_stereo", OWN, 0.0, 0.0, REQ, SootheStereo, LIVE | MASTER, PLAIN, character, BASE, 0.0, NO) \
    X(C, processingRevision, int, 3, REQ, OPT, OPT, I64, OWN, "--processing-revision", NO, "", OWN, 0.0, 0.0, OWN, ProcessingRevision, LIVE | MASTER, PLAIN, NO, OWN, 0.0, NO) \
    X(C, clarity, ClaritySettings, ClaritySettings{}, REQ, OPT, OPT, REQ, OWN, "--clarity-amount", NO, "", SANITIZED, 0.0, 0.0, OWN, Clarity, LIVE | MASTER, SANITIZED, character, OWN, 0.0, NO, startClarity()) \
    X(C, precision, PrecisionSettings, PrecisionSettings{}, REQ, OPT, OPT, REQ, OWN, "--precision-json", NO, "", SANITIZED, 0.0, 0.0, OWN, Precision, LIVE | MASTER, SANITIZED, NO, OWN, 0.0, NO) \
    X(C, air, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--air", OPT, "air", RANGE, 0.0, 1.0, REQ, Air, LIVE | MASTER, Q100, character, UNKEPT, 0.01, NO) \
    X(C, airSelectivity, double, 0.5, REQ, REQ, OPT, REQ, NUM3, "--air-selectivity", OPT, "air_selectivity", RANGE, 0.0, 1.0, REQ, AirSelectivity, LIVE | MASTER, Q100, character, UNKEPT, 0.01, NO) \
    X(C, airMaxReductionDB, double, 6.0, REQ, REQ, OPT, REQ, NUM2, "--air-max-reduction-db", OPT, "air_max_reduction_db", RANGE, 0.5, 12.0, REQ, AirMaxReductionDB, LIVE | MASTER, Q10, character, UNKEPT, 0.05, NO) \
    X(C, resonanceNotches, std::vector<ResonanceNotch>, std::vector<ResonanceNotch>{}, REQ, REQ, OPT, REQ, OWN, "--resonance-notches", NO, "", OWN, 0.0, 0.0, REQ, ResonanceNotches, LIVE | MASTER, OWN, character, KEPT, 0.0, NO) \
    X(C, deMud, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--de-mud", OPT, "de_mud", KEEP_RANGE, 0.0, 1.0, REQ, DeMud, LIVE | MASTER, Q100, character, BASE, 0.01, NO) \
    X(C, deEss, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--de-ess", OPT, "de_ess", KEEP_RANGE, 0.0, 1.0, REQ, DeEss, LIVE | MASTER, Q100, character, BASE, 0.01, NO) \
    X(C, dynEqLowAmt, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--dyneq-low", OPT, "dyneq_low", RANGE, 0.0, 1.0, REQ, DynEqLowAmt, LIVE | MASTER, Q100, tone, BASE, 0.01, NO) \
    X(C, dynEqLowMidAmt, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--dyneq-low-mid", OPT, "dyneq_low_mid", RANGE, 0.0, 1.0, REQ, DynEqLowMidAmt, LIVE | MASTER, Q100, tone, BASE, 0.01, NO) \
    X(C, dynEqMidAmt, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--dyneq-mid", OPT, "dyneq_mid", RANGE, 0.0, 1.0, REQ, DynEqMidAmt, LIVE | MASTER, Q100, tone, BASE, 0.01, NO) \
    X(C, dynEqPresenceAmt, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--dyneq-presence", OPT, "dyneq_presence", OWN, 0.0, 0.0, REQ, DynEqPresenceAmt, LIVE | MASTER, Q100, tone, BASE, 0.01, NO) \
    X(C, dynEqHighMidAmt, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--dyneq-high-mid", OPT, "dyneq_high_mid", OWN, 0.0, 0.0, REQ, DynEqHighMidAmt, LIVE | MASTER, Q100, tone, BASE, 0.01, NO) \
    X(C, dynEqHighAmt, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--dyneq-high", OPT, "dyneq_high", RANGE, 0.0, 1.0, REQ, DynEqHighAmt, LIVE | MASTER, Q100, tone, BASE, 0.01, NO) \
    X(C, dynEqSensitivity, std::vector<double>, settingList(DynamicEQBands::DEFAULT_SENSITIVITY), REQ, REQ, OPT, REQ, LIST3, "--dyneq-sensitivity", OPT, "dyneq_sensitivity", OWN, 0.0, 0.0, REQ, DynEqSensitivity, LIVE | MASTER, QLIST100, tone, BASE, 0.01, NO) \
    X(C, dynEqRangeDB, std::vector<double>, settingList(DynamicEQBands::DEFAULT_RANGE_DB), REQ, REQ, OPT, REQ, LIST2, "--dyneq-range-db", OPT, "dyneq_range_db", OWN, 0.0, 0.0, REQ, DynEqRangeDB, LIVE | MASTER, QLIST20, tone, BASE, 0.05, NO) \
    X(C, dynEqResponse, std::vector<DynamicEQResponse>, settingList(DynamicEQBands::DEFAULT_RESPONSE), REQ, REQ, OPT, REQ, WORDS, "--dyneq-response", OPT, "dyneq_response", OWN, 0.0, 0.0, REQ, DynEqResponse, LIVE | MASTER, WORDS, tone, BASE, 0.0, NO) \
    X(C, dynEqQ, std::vector<double>, settingList(DynamicEQBands::DEFAULT_Q), REQ, REQ, OPT, REQ, LIST3, "--dyneq-q", OPT, "dyneq_q", OWN, 0.0, 0.0, REQ, DynEqQ, LIVE | MASTER, QLIST100, tone, BASE, 0.05, NO) \
    X(C, dynEqType, std::vector<DynamicEQBandType>, settingList(DynamicEQBands::DEFAULT_TYPES), REQ, REQ, OPT, REQ, WORDS, "--dyneq-type", TEXTS, "dyneq_type", OWN, 0.0, 0.0, REQ, DynEqType, LIVE | MASTER, WORDS, tone, BASE, 0.0, NO) \
    X(C, dynEqFreq, std::vector<double>, settingList(DynamicEQBands::DEFAULT_FREQS), REQ, REQ, OPT, REQ, LIST1, "--dyneq-freq", OPT, "dyneq_freq", OWN, 0.0, 0.0, REQ, DynEqFreq, LIVE | MASTER, QLIST1, tone, BASE, 0.6, NO) \
    X(C, dynEqMode, std::vector<DynamicEQBandMode>, settingList(DynamicEQBands::DEFAULT_MODE), REQ, REQ, OPT, REQ, WORDS, "--dyneq-mode", TEXTS, "dyneq_mode", OWN, 0.0, 0.0, REQ, DynEqMode, LIVE | MASTER, WORDS, tone, BASE, 0.0, NO) \
    X(C, impactLowAttack, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--impact-low-attack", OPT, "impact_low_attack", RANGE, -1.0, 1.0, REQ, ImpactLowAttack, LIVE | MASTER, Q100, dynamics, BASE, 0.01, NO) \
    X(C, impactLowSustain, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--impact-low-sustain", OPT, "impact_low_sustain", RANGE, -1.0, 1.0, REQ, ImpactLowSustain, LIVE | MASTER, Q100, dynamics, BASE, 0.01, NO) \
    X(C, impactMidAttack, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--impact-mid-attack", OPT, "impact_mid_attack", RANGE, -1.0, 1.0, REQ, ImpactMidAttack, LIVE | MASTER, Q100, dynamics, BASE, 0.01, NO) \
    X(C, impactMidSustain, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--impact-mid-sustain", OPT, "impact_mid_sustain", RANGE, -1.0, 1.0, REQ, ImpactMidSustain, LIVE | MASTER, Q100, dynamics, BASE, 0.01, NO) \
    X(C, impactHighAttack, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--impact-high-attack", OPT, "impact_high_attack", RANGE, -1.0, 1.0, REQ, ImpactHighAttack, LIVE | MASTER, Q100, dynamics, BASE, 0.01, NO) \
    X(C, impactHighSustain, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--impact-high-sustain", OPT, "impact_high_sustain", RANGE, -1.0, 1.0, REQ, ImpactHighSustain, LIVE | MASTER, Q100, dynamics, BASE, 0.01, NO) \
    X(C, dcRemove, bool, true, REQ, REQ, OPT, REQ, PAIR, "--dc-remove", OPT, "dc_remove", KEEP, 0.0, 0.0, REQ, DcRemove, LIVE | MASTER, PLAIN, character, BASE, 0.0, NO) \
    X(C, subRumble, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--sub-rumble", OPT, "sub_rumble", KEEP_RANGE, 0.0, 1.0, REQ, SubRumble, LIVE | MASTER, Q100, character, BASE, 0.01, NO) \
    X(C, clickPop, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--click-pop", OPT, "click_pop", KEEP_RANGE, 0.0, 1.0, REQ, ClickPop, LIVE | MASTER, Q100, character, BASE, 0.01, NO) \
    X(C, harshness, double, 0.0, REQ, REQ, OPT, REQ, NUM3, "--harshness", OPT, "harshness", KEEP_RANGE, 0.0, 1.0, REQ, Harshness, LIVE | MASTER, Q100, character, BASE, 0.01, NO) \
    X(C, truePeakSafetyLock, bool, true, REQ, REQ, OPT, REQ, PAIR, "--true-peak-lock", OPT, "true_peak_safety_lock", KEEP, 0.0, 0.0, REQ, TruePeakSafetyLock, LIVE | MASTER, PLAIN, loudness, BASE, 0.0, NO) \
    X(C, fadeIn, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--fade-in", NO, "", CLAMP, 0.0, 30.0, REQ, FadeIn, LIVE | MASTER, Q20, NO, NO, 0.0, NO) \
    X(C, fadeOut, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--fade-out", NO, "", CLAMP, 0.0, 30.0, REQ, FadeOut, LIVE | MASTER, Q20, NO, NO, 0.0, NO) \
    X(C, fadeInShape, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--fade-in-shape", NO, "", CLAMP, -1.0, 1.0, REQ, FadeInShape, LIVE | MASTER, Q100, NO, NO, 0.0, NO) \
    X(C, fadeOutShape, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--fade-out-shape", NO, "", CLAMP, -1.0, 1.0, REQ, FadeOutShape, LIVE | MASTER, Q100, NO, NO, 0.0, NO) \
    X(C, trimStart, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--trim-start", NO, "", CLAMP, 0.0, 86400.0, REQ, TrimStart, LIVE | MASTER, Q20, NO, NO, 0.0, NO) \
    X(C, trimEnd, double, 0.0, REQ, REQ, REQ, REQ, NUM3, "--trim-end", NO, "", CLAMP, 0.0, 86400.0, REQ, TrimEnd, LIVE | MASTER, Q20, NO, NO, 0.0, NO) \
    X(C, eqBands, std::vector<EQBandParam>, defaultEQBands(), REQ, REQ, REQ, NO, NO, "", NO, "", OWN, 0.0, 0.0, OWN, EqBands, LIVE | MASTER, OWN, tone, KEPT, 0.0, NO) \
    X(C, stemChainOrder, StemChainOrder, StemChainOrder::suppressorBeforeCompressor, REQ, REQ, WORD, REQ, WORD, "--stem-chain-order", NO, "", OWN, 0.0, 0.0, REQ, StemChainOrder, LIVE | MASTER, WORD, NO, NO, 0.0, NO) \
    X(C, intensity, double, 1.0, NO, REQ, REQ, REQ, NUM3, "--intensity", NO, "", OWN, 0.0, 0.0, REQ, Intensity, LIVE | MASTER, OWN, loudness, OWN, 0.0, NO) \
    X(C, ditherMode, DitherMode, DitherMode::off, NO, REQ, OPT, NO, NO, "", NO, "", KEEP, 0.0, 0.0, REQ, DitherMode, LIVE | MASTER, NO, NO, NO, 0.0, OPT, DitherMode::gentle) \
    X(C, exportSampleRate, ExportSampleRate, ExportSampleRate::source, NO, REQ, OPT, NO, NO, "", NO, "", KEEP, 0.0, 0.0, REQ, ExportSampleRate, LIVE | MASTER, NO, NO, NO, 0.0, OPT) \
    X(C, sootheMidOnly, bool, false, NO, REQ, OPT, REQ, ONOFF, "--soothe-mid-only", NO, "", OWN, 0.0, 0.0, NO, SootheMidOnly, 0, OWN, NO, NO, 0.0, NO) \
    X(C, adaptiveBalancePreviousDynamicEQ, DynamicEQProfile, DynamicEQProfile{}, NO, OPT, OPT, NO, NO, "", NO, "", OWN, 0.0, 0.0, OPT, AdaptiveBalancePreviousDynamicEQ, MASTER, NO, NO, NO, 0.0, OPT) \
    X(C, resonanceScanLength, ResonanceScanLength, ResonanceScanLength::section, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, ResonanceScanLength, LIVE | MASTER, NO, NO, NO, 0.0, OPT) \
    X(C, resonanceScanHearing, ResonanceScanHearing, ResonanceScanHearing::source, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, ResonanceScanHearing, LIVE | MASTER, NO, NO, NO, 0.0, OPT) \
    X(C, deClickAmt, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeClickAmt, LIVE | MASTER | KEPT, NO, NO, NO, 0.0, OPT) \
    X(C, deCrackleAmt, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeCrackleAmt, LIVE | MASTER | KEPT, NO, NO, NO, 0.0, OPT) \
    X(C, deHumAmt, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeHumAmt, LIVE | MASTER | KEPT, NO, NO, NO, 0.0, OPT) \
    X(C, deClipAmt, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeClipAmt, LIVE | MASTER | KEPT, NO, NO, NO, 0.0, OPT) \
    X(C, deNoiseAmt, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeNoiseAmt, LIVE | MASTER | KEPT, NO, NO, NO, 0.0, OPT) \
    X(C, unCompressAmt, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, UnCompressAmt, LIVE | MASTER | KEPT, NO, NO, NO, 0.0, OPT) \
    X(C, deClipThresholdDB, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeClipThresholdDB, LIVE | MASTER | KEPT, NO, NO, NO, 0.0, OPT, -0.13) \
    X(C, deHumBaseMode, DeHumBaseMode, DeHumBaseMode::adaptive, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeHumBaseMode, LIVE | MASTER | KEPT, NO, NO, NO, 0.0, OPT) \
    X(C, deHumCustomHz, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeHumCustomHz, LIVE | MASTER | KEPT, NO, NO, NO, 0.0, OPT, 60.0) \
    X(C, deHumHarmonics, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeHumHarmonics, LIVE | MASTER | KEPT, NO, NO, NO, 0.0, OPT, 8.0) \
    X(C, deClickFreqBias, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeClickFreqBias, LIVE | MASTER | KEPT, NO, NO, NO, 0.0, OPT, 0.5) \
    X(C, deCrackleFreqBias, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeCrackleFreqBias, LIVE | MASTER | KEPT, NO, NO, NO, 0.0, OPT, 0.5) \
    X(C, deWarbleAmt, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeWarbleAmt, MASTER | KEPT, NO, NO, NO, 0.0, OPT) \
    X(C, transientReconstructAmt, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, TransientReconstructAmt, MASTER | KEPT, NO, NO, NO, 0.0, OPT) \
    X(C, deNoiseProfileLearned, bool, false, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeNoiseProfileLearned, MASTER | KEPT, NO, NO, NO, 0.0, OPT) \
    X(C, deWarbleMaxCents, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeWarbleMaxCents, MASTER | KEPT, NO, NO, NO, 0.0, OPT, 35.0) \
    X(C, deWarblePreserve, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, DeWarblePreserve, MASTER | KEPT, NO, NO, NO, 0.0, OPT, 0.72) \
    X(C, transientMaxLiftDB, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, TransientMaxLiftDB, MASTER | KEPT, NO, NO, NO, 0.0, OPT, 3.0) \
    X(C, transientFocusHz, double, 0.0, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, TransientFocusHz, MASTER | KEPT, NO, NO, NO, 0.0, OPT, 120.0) \
    X(C, alignFlipPolarity, bool, false, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, AlignFlipPolarity, MASTER | SESSION, NO, NO, NO, 0.0, OPT) \
    X(C, artifactRepairDepth, ArtifactRepairDepth, ArtifactRepairDepth::balanced, NO, REQ, NO, NO, NO, "", NO, "", NO, 0.0, 0.0, REQ, ArtifactRepairDepth, MASTER | SESSION, NO, NO, NO, 0.0, OPT)
// clang-format on

// The rows for a consumer that needs no context: X(name, Type, neutral, …).
#define VELMAR_SETTING_ROW_CALL(X, ...) X(__VA_ARGS__)
#define VELMAR_MASTERING_SETTINGS(X) VELMAR_MASTERING_SETTINGS_WITH(VELMAR_SETTING_ROW_CALL, X)

// A row's start value in the store: its own when it gives one, else its neutral value.
#define VELMAR_SETTING_START(neutral, ...) VELMAR_SETTING_START_FIRST(__VA_ARGS__ __VA_OPT__(, ) neutral)
#define VELMAR_SETTING_START_FIRST(first, ...) first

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
#define VELMAR_RENDER_SETTINGS_MEMBER(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, apply, lo, hi, ...) \
    VELMAR_SETTING_MEMBER_##request(name, Type, neutral)
    VELMAR_MASTERING_SETTINGS(VELMAR_RENDER_SETTINGS_MEMBER)
#undef VELMAR_RENDER_SETTINGS_MEMBER
};

}  // namespace velmar::model
