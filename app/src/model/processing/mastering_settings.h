#pragma once
// Every mastering setting declared once.
//
// One row a setting: X(name, Type, neutral, live, state, preset, request)
// - name: the member of every record that holds it, and its stored JSON key;
// - Type: its value type; neutral: the value that leaves the chain as it is (the member's
//   initial value in every record that holds it plainly);
// - live, state, preset, request: how `LiveSettings`, `MasteringState`, `CustomPresetSettings`
//   and the bridge's `MasterRenderRequest` hold it: REQ plainly (a required key where stored),
//   OPT as std::optional (an optional key, so documents written before the setting existed
//   still read), WORD as the optional text of the enumeration's word (a word the reader does
//   not know still reads), TEXT as the enumeration's word, I64 as a 64-bit integer (the
//   engine's own width), NO not at all (or under a name of the record's own).
//
// The records build their members and their stored field lists from these rows; each stored
// format keeps the key order it has always written (its key order list next to the record)
// and writes a setting its list does not name after all the others. A new setting is one row
// here plus what it does: its apply rule (custom_preset_apply.cpp), its switch gating in the
// render request (bridge/master_render_request.cpp) and its engine option
// (bridge/master_arguments.cpp); the request's member and its copy follow from the row.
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
    X(toneEnabled, bool, true, REQ, REQ, OPT, REQ) \
    X(stereoEnabled, bool, true, REQ, REQ, OPT, REQ) \
    X(characterEnabled, bool, true, REQ, REQ, OPT, REQ) \
    X(colorEnabled, bool, true, REQ, REQ, OPT, REQ) \
    X(dynamicsEnabled, bool, true, REQ, REQ, OPT, REQ) \
    X(loudnessEnabled, bool, true, REQ, REQ, OPT, REQ) \
    X(compressionEnabled, bool, true, REQ, REQ, OPT, NO) \
    X(lowEndLevelerEnabled, bool, true, REQ, REQ, OPT, NO) \
    X(impactEnabled, bool, true, REQ, REQ, OPT, NO) \
    X(smoothnessEnabled, bool, true, REQ, REQ, OPT, NO) \
    X(airEnabled, bool, true, REQ, REQ, OPT, NO) \
    X(staticCutsEnabled, bool, true, REQ, REQ, OPT, NO) \
    X(cleanupEnabled, bool, true, REQ, REQ, OPT, NO) \
    X(analogDepthEnabled, bool, false, REQ, REQ, OPT, NO) \
    X(target, MasterTarget, kTargets().front(), REQ, REQ, NO, NO) \
    X(selectedPresetID, std::string, "universal", REQ, REQ, REQ, NO) \
    X(compression, double, 0.0, REQ, REQ, REQ, REQ) \
    X(compressionMode, std::string, "glue", REQ, REQ, REQ, REQ) \
    X(compression2, double, 0.0, REQ, REQ, OPT, REQ) \
    X(compressionMode2, std::string, "glue", REQ, REQ, OPT, REQ) \
    X(bassControlAmount, double, 0.0, REQ, REQ, OPT, REQ) \
    X(bassControlFreq, double, 120.0, REQ, REQ, OPT, REQ) \
    X(bassControlMaxReductionDB, double, 3.0, REQ, REQ, OPT, REQ) \
    X(bassControlResponse, LowEndResponse, LowEndResponse::natural, REQ, REQ, OPT, REQ) \
    X(inputGainDB, double, 0.0, REQ, REQ, REQ, REQ) \
    X(limiterPushDB, double, 0.0, REQ, REQ, OPT, REQ) \
    X(limiterReleaseStyle, LimiterReleaseStyle, LimiterReleaseStyle::clean, REQ, REQ, WORD, TEXT) \
    X(limiterArchitecture, LimiterArchitecture, LimiterArchitecture::classic, REQ, REQ, WORD, REQ) \
    X(widthPct, double, 100.0, REQ, REQ, REQ, REQ) \
    X(widthLowPct, double, 100.0, REQ, REQ, OPT, REQ) \
    X(widthLowMidPct, double, 100.0, REQ, REQ, OPT, REQ) \
    X(widthHighMidPct, double, 100.0, REQ, REQ, OPT, REQ) \
    X(widthHighPct, double, 100.0, REQ, REQ, OPT, REQ) \
    X(bassMono, double, 0.0, REQ, REQ, REQ, REQ) \
    X(drive, double, 0.0, REQ, REQ, REQ, REQ) \
    X(driveCharacter, std::string, "tape", REQ, REQ, OPT, REQ) \
    X(colorDrive2x, bool, false, REQ, REQ, OPT, REQ) \
    X(colorMix, double, 1.0, REQ, REQ, OPT, REQ) \
    X(saturatorMultiband, bool, false, REQ, REQ, OPT, REQ) \
    X(saturatorBands, std::vector<SaturatorBandSettings>, saturatorDefaults(), REQ, REQ, OPT, REQ) \
    X(saturatorXover1, double, 200.0, REQ, REQ, OPT, REQ) \
    X(saturatorXover2, double, 3000.0, REQ, REQ, OPT, REQ) \
    X(saturatorLinearPhase, bool, false, REQ, REQ, OPT, REQ) \
    X(saturatorOversample, int, 2, REQ, REQ, OPT, I64) \
    X(saturatorAutoGain, bool, true, REQ, REQ, OPT, REQ) \
    X(analogDepth, double, 0.0, REQ, REQ, OPT, REQ) \
    X(analogWeight, double, 0.55, REQ, REQ, OPT, REQ) \
    X(analogDimension, double, 0.35, REQ, REQ, OPT, REQ) \
    X(analogMotion, double, 0.45, REQ, REQ, OPT, REQ) \
    X(analogDepthEra, AnalogDepthEra, AnalogDepthEra::console, REQ, REQ, OPT, REQ) \
    X(analogDepthDrive2x, bool, false, REQ, REQ, OPT, REQ) \
    X(soothe, double, 0.0, REQ, REQ, REQ, REQ) \
    X(sootheMode, std::string, "balanced", REQ, REQ, OPT, REQ) \
    X(sootheResponse, std::string, "balanced", REQ, REQ, OPT, REQ) \
    X(sootheMaxReductionDB, double, 9.0, REQ, REQ, OPT, REQ) \
    X(sootheLowHz, double, 2000.0, REQ, REQ, OPT, REQ) \
    X(sootheHighHz, double, 16000.0, REQ, REQ, OPT, REQ) \
    X(sootheSelectivity, double, 0.5, REQ, REQ, OPT, REQ) \
    X(sootheStereo, std::string, "linked", REQ, REQ, OPT, REQ) \
    X(processingRevision, int, 3, REQ, OPT, OPT, I64) \
    X(clarity, ClaritySettings, ClaritySettings{}, REQ, OPT, OPT, REQ) \
    X(precision, PrecisionSettings, PrecisionSettings{}, REQ, OPT, OPT, REQ) \
    X(air, double, 0.0, REQ, REQ, OPT, REQ) \
    X(airSelectivity, double, 0.5, REQ, REQ, OPT, REQ) \
    X(airMaxReductionDB, double, 6.0, REQ, REQ, OPT, REQ) \
    X(resonanceNotches, std::vector<ResonanceNotch>, std::vector<ResonanceNotch>{}, REQ, REQ, OPT, REQ) \
    X(deMud, double, 0.0, REQ, REQ, OPT, REQ) \
    X(deEss, double, 0.0, REQ, REQ, OPT, REQ) \
    X(dynEqLowAmt, double, 0.0, REQ, REQ, OPT, NO) \
    X(dynEqLowMidAmt, double, 0.0, REQ, REQ, OPT, NO) \
    X(dynEqMidAmt, double, 0.0, REQ, REQ, OPT, NO) \
    X(dynEqPresenceAmt, double, 0.0, REQ, REQ, OPT, NO) \
    X(dynEqHighMidAmt, double, 0.0, REQ, REQ, OPT, NO) \
    X(dynEqHighAmt, double, 0.0, REQ, REQ, OPT, NO) \
    X(dynEqSensitivity, std::vector<double>, settingList(DynamicEQBands::DEFAULT_SENSITIVITY), REQ, REQ, OPT, NO) \
    X(dynEqRangeDB, std::vector<double>, settingList(DynamicEQBands::DEFAULT_RANGE_DB), REQ, REQ, OPT, NO) \
    X(dynEqResponse, std::vector<DynamicEQResponse>, settingList(DynamicEQBands::DEFAULT_RESPONSE), REQ, REQ, OPT, NO) \
    X(dynEqQ, std::vector<double>, settingList(DynamicEQBands::DEFAULT_Q), REQ, REQ, OPT, NO) \
    X(dynEqType, std::vector<DynamicEQBandType>, settingList(DynamicEQBands::DEFAULT_TYPES), REQ, REQ, OPT, NO) \
    X(dynEqFreq, std::vector<double>, settingList(DynamicEQBands::DEFAULT_FREQS), REQ, REQ, OPT, NO) \
    X(dynEqMode, std::vector<DynamicEQBandMode>, settingList(DynamicEQBands::DEFAULT_MODE), REQ, REQ, OPT, NO) \
    X(impactLowAttack, double, 0.0, REQ, REQ, OPT, REQ) \
    X(impactLowSustain, double, 0.0, REQ, REQ, OPT, REQ) \
    X(impactMidAttack, double, 0.0, REQ, REQ, OPT, REQ) \
    X(impactMidSustain, double, 0.0, REQ, REQ, OPT, REQ) \
    X(impactHighAttack, double, 0.0, REQ, REQ, OPT, REQ) \
    X(impactHighSustain, double, 0.0, REQ, REQ, OPT, REQ) \
    X(dcRemove, bool, true, REQ, REQ, OPT, REQ) \
    X(subRumble, double, 0.0, REQ, REQ, OPT, REQ) \
    X(clickPop, double, 0.0, REQ, REQ, OPT, REQ) \
    X(harshness, double, 0.0, REQ, REQ, OPT, REQ) \
    X(truePeakSafetyLock, bool, true, REQ, REQ, OPT, NO) \
    X(fadeIn, double, 0.0, REQ, REQ, REQ, REQ) \
    X(fadeOut, double, 0.0, REQ, REQ, REQ, REQ) \
    X(fadeInShape, double, 0.0, REQ, REQ, REQ, REQ) \
    X(fadeOutShape, double, 0.0, REQ, REQ, REQ, REQ) \
    X(trimStart, double, 0.0, REQ, REQ, REQ, REQ) \
    X(trimEnd, double, 0.0, REQ, REQ, REQ, REQ) \
    X(eqBands, std::vector<EQBandParam>, defaultEQBands(), REQ, REQ, REQ, NO) \
    X(stemChainOrder, StemChainOrder, StemChainOrder::suppressorBeforeCompressor, REQ, REQ, WORD, REQ) \
    X(intensity, double, 1.0, NO, REQ, REQ, REQ) \
    X(ditherMode, DitherMode, DitherMode::off, NO, REQ, OPT, NO) \
    X(exportSampleRate, ExportSampleRate, ExportSampleRate::source, NO, REQ, OPT, NO) \
    X(sootheMidOnly, bool, false, NO, REQ, OPT, REQ) \
    X(adaptiveBalancePreviousDynamicEQ, DynamicEQProfile, DynamicEQProfile{}, NO, OPT, OPT, NO)
// clang-format on

// How a record holds a row: VELMAR_SETTING_MEMBER_<form>(name, Type, neutral).
#define VELMAR_SETTING_MEMBER_REQ(name, Type, neutral) Type name = neutral;
#define VELMAR_SETTING_MEMBER_OPT(name, Type, neutral) std::optional<Type> name;
#define VELMAR_SETTING_MEMBER_WORD(name, Type, neutral) std::optional<std::string> name;
#define VELMAR_SETTING_MEMBER_TEXT(name, Type, neutral) std::string name = std::string(::velmar::model::word(neutral));
#define VELMAR_SETTING_MEMBER_I64(name, Type, neutral) std::int64_t name = neutral;
#define VELMAR_SETTING_MEMBER_NO(name, Type, neutral)

// A held row's stored field (optional exactly when the member is), for a record's field list.
#define VELMAR_SETTING_FIELD_REQ(R, name) stored(#name, &R::name),
#define VELMAR_SETTING_FIELD_OPT(R, name) stored(#name, &R::name),
#define VELMAR_SETTING_FIELD_WORD(R, name) stored(#name, &R::name),
#define VELMAR_SETTING_FIELD_NO(R, name)

// The settings as a render request carries them to the engine under their own names, at their
// neutral values: the rows whose request form is not NO. The bridge's render request builds on it.
struct RenderSettings {
#define VELMAR_RENDER_SETTINGS_MEMBER(name, Type, neutral, live, state, preset, request) \
    VELMAR_SETTING_MEMBER_##request(name, Type, neutral)
    VELMAR_MASTERING_SETTINGS(VELMAR_RENDER_SETTINGS_MEMBER)
#undef VELMAR_RENDER_SETTINGS_MEMBER
};

}  // namespace velmar::model
