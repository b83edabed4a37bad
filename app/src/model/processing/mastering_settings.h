#pragma once
// Every mastering setting declared once.
//
// One row a setting: X(name, Type, neutral, live, state, preset)
// - name: the member of every record that holds it, and its stored JSON key;
// - Type: its value type; neutral: the value that leaves the chain as it is (the member's
//   initial value in every record that holds it plainly);
// - live, state, preset: how `LiveSettings`, `MasteringState` and `CustomPresetSettings` hold
//   it: REQ plainly (a required key where stored), OPT as std::optional (an optional key, so
//   documents written before the setting existed still read), WORD as the optional text of
//   the enumeration's word (a word the reader does not know still reads), NO not at all.
//
// The records build their members and their stored field lists from these rows; each stored
// format keeps the key order it has always written (its key order list next to the record)
// and writes a setting its list does not name after all the others. A new setting is one row
// here plus what it does: its apply rule (custom_preset_apply.cpp), its render request member
// and engine option (bridge/master_render_request.cpp, bridge/master_arguments.cpp).
#include <array>
#include <cstddef>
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

namespace velmar::model {

// A fixed band layout as a list (a row's neutral value takes no comma).
template <class T, std::size_t N>
std::vector<T> settingList(const std::array<T, N>& values) {
    return std::vector<T>(values.begin(), values.end());
}

// clang-format off
#define VELMAR_MASTERING_SETTINGS(X) \
    X(toneEnabled, bool, true, REQ, REQ, OPT) \
    X(stereoEnabled, bool, true, REQ, REQ, OPT) \
    X(characterEnabled, bool, true, REQ, REQ, OPT) \
    X(colorEnabled, bool, true, REQ, REQ, OPT) \
    X(dynamicsEnabled, bool, true, REQ, REQ, OPT) \
    X(loudnessEnabled, bool, true, REQ, REQ, OPT) \
    X(compressionEnabled, bool, true, REQ, REQ, OPT) \
    X(lowEndLevelerEnabled, bool, true, REQ, REQ, OPT) \
    X(impactEnabled, bool, true, REQ, REQ, OPT) \
    X(smoothnessEnabled, bool, true, REQ, REQ, OPT) \
    X(airEnabled, bool, true, REQ, REQ, OPT) \
    X(staticCutsEnabled, bool, true, REQ, REQ, OPT) \
    X(cleanupEnabled, bool, true, REQ, REQ, OPT) \
    X(analogDepthEnabled, bool, false, REQ, REQ, OPT) \
    X(target, MasterTarget, kTargets().front(), REQ, REQ, NO) \
    X(selectedPresetID, std::string, "universal", REQ, REQ, REQ) \
    X(compression, double, 0.0, REQ, REQ, REQ) \
    X(compressionMode, std::string, "glue", REQ, REQ, REQ) \
    X(compression2, double, 0.0, REQ, REQ, OPT) \
    X(compressionMode2, std::string, "glue", REQ, REQ, OPT) \
    X(bassControlAmount, double, 0.0, REQ, REQ, OPT) \
    X(bassControlFreq, double, 120.0, REQ, REQ, OPT) \
    X(bassControlMaxReductionDB, double, 3.0, REQ, REQ, OPT) \
    X(bassControlResponse, LowEndResponse, LowEndResponse::natural, REQ, REQ, OPT) \
    X(inputGainDB, double, 0.0, REQ, REQ, REQ) \
    X(limiterPushDB, double, 0.0, REQ, REQ, OPT) \
    X(limiterReleaseStyle, LimiterReleaseStyle, LimiterReleaseStyle::clean, REQ, REQ, WORD) \
    X(limiterArchitecture, LimiterArchitecture, LimiterArchitecture::classic, REQ, REQ, WORD) \
    X(widthPct, double, 100.0, REQ, REQ, REQ) \
    X(widthLowPct, double, 100.0, REQ, REQ, OPT) \
    X(widthLowMidPct, double, 100.0, REQ, REQ, OPT) \
    X(widthHighMidPct, double, 100.0, REQ, REQ, OPT) \
    X(widthHighPct, double, 100.0, REQ, REQ, OPT) \
    X(bassMono, double, 0.0, REQ, REQ, REQ) \
    X(drive, double, 0.0, REQ, REQ, REQ) \
    X(driveCharacter, std::string, "tape", REQ, REQ, OPT) \
    X(colorDrive2x, bool, false, REQ, REQ, OPT) \
    X(colorMix, double, 1.0, REQ, REQ, OPT) \
    X(saturatorMultiband, bool, false, REQ, REQ, OPT) \
    X(saturatorBands, std::vector<SaturatorBandSettings>, saturatorDefaults(), REQ, REQ, OPT) \
    X(saturatorXover1, double, 200.0, REQ, REQ, OPT) \
    X(saturatorXover2, double, 3000.0, REQ, REQ, OPT) \
    X(saturatorLinearPhase, bool, false, REQ, REQ, OPT) \
    X(saturatorOversample, int, 2, REQ, REQ, OPT) \
    X(saturatorAutoGain, bool, true, REQ, REQ, OPT) \
    X(analogDepth, double, 0.0, REQ, REQ, OPT) \
    X(analogWeight, double, 0.55, REQ, REQ, OPT) \
    X(analogDimension, double, 0.35, REQ, REQ, OPT) \
    X(analogMotion, double, 0.45, REQ, REQ, OPT) \
    X(analogDepthEra, AnalogDepthEra, AnalogDepthEra::console, REQ, REQ, OPT) \
    X(analogDepthDrive2x, bool, false, REQ, REQ, OPT) \
    X(soothe, double, 0.0, REQ, REQ, REQ) \
    X(sootheMode, std::string, "balanced", REQ, REQ, OPT) \
    X(sootheResponse, std::string, "balanced", REQ, REQ, OPT) \
    X(sootheMaxReductionDB, double, 9.0, REQ, REQ, OPT) \
    X(sootheLowHz, double, 2000.0, REQ, REQ, OPT) \
    X(sootheHighHz, double, 16000.0, REQ, REQ, OPT) \
    X(sootheSelectivity, double, 0.5, REQ, REQ, OPT) \
    X(sootheStereo, std::string, "linked", REQ, REQ, OPT) \
    X(processingRevision, int, 3, REQ, OPT, OPT) \
    X(clarity, ClaritySettings, ClaritySettings{}, REQ, OPT, OPT) \
    X(precision, PrecisionSettings, PrecisionSettings{}, REQ, OPT, OPT) \
    X(air, double, 0.0, REQ, REQ, OPT) \
    X(airSelectivity, double, 0.5, REQ, REQ, OPT) \
    X(airMaxReductionDB, double, 6.0, REQ, REQ, OPT) \
    X(resonanceNotches, std::vector<ResonanceNotch>, std::vector<ResonanceNotch>{}, REQ, REQ, OPT) \
    X(deMud, double, 0.0, REQ, REQ, OPT) \
    X(deEss, double, 0.0, REQ, REQ, OPT) \
    X(dynEqLowAmt, double, 0.0, REQ, REQ, OPT) \
    X(dynEqLowMidAmt, double, 0.0, REQ, REQ, OPT) \
    X(dynEqMidAmt, double, 0.0, REQ, REQ, OPT) \
    X(dynEqPresenceAmt, double, 0.0, REQ, REQ, OPT) \
    X(dynEqHighMidAmt, double, 0.0, REQ, REQ, OPT) \
    X(dynEqHighAmt, double, 0.0, REQ, REQ, OPT) \
    X(dynEqSensitivity, std::vector<double>, settingList(DynamicEQBands::DEFAULT_SENSITIVITY), REQ, REQ, OPT) \
    X(dynEqRangeDB, std::vector<double>, settingList(DynamicEQBands::DEFAULT_RANGE_DB), REQ, REQ, OPT) \
    X(dynEqResponse, std::vector<DynamicEQResponse>, settingList(DynamicEQBands::DEFAULT_RESPONSE), REQ, REQ, OPT) \
    X(dynEqQ, std::vector<double>, settingList(DynamicEQBands::DEFAULT_Q), REQ, REQ, OPT) \
    X(dynEqType, std::vector<DynamicEQBandType>, settingList(DynamicEQBands::DEFAULT_TYPES), REQ, REQ, OPT) \
    X(dynEqFreq, std::vector<double>, settingList(DynamicEQBands::DEFAULT_FREQS), REQ, REQ, OPT) \
    X(dynEqMode, std::vector<DynamicEQBandMode>, settingList(DynamicEQBands::DEFAULT_MODE), REQ, REQ, OPT) \
    X(impactLowAttack, double, 0.0, REQ, REQ, OPT) \
    X(impactLowSustain, double, 0.0, REQ, REQ, OPT) \
    X(impactMidAttack, double, 0.0, REQ, REQ, OPT) \
    X(impactMidSustain, double, 0.0, REQ, REQ, OPT) \
    X(impactHighAttack, double, 0.0, REQ, REQ, OPT) \
    X(impactHighSustain, double, 0.0, REQ, REQ, OPT) \
    X(dcRemove, bool, true, REQ, REQ, OPT) \
    X(subRumble, double, 0.0, REQ, REQ, OPT) \
    X(clickPop, double, 0.0, REQ, REQ, OPT) \
    X(harshness, double, 0.0, REQ, REQ, OPT) \
    X(truePeakSafetyLock, bool, true, REQ, REQ, OPT) \
    X(fadeIn, double, 0.0, REQ, REQ, REQ) \
    X(fadeOut, double, 0.0, REQ, REQ, REQ) \
    X(fadeInShape, double, 0.0, REQ, REQ, REQ) \
    X(fadeOutShape, double, 0.0, REQ, REQ, REQ) \
    X(trimStart, double, 0.0, REQ, REQ, REQ) \
    X(trimEnd, double, 0.0, REQ, REQ, REQ) \
    X(eqBands, std::vector<EQBandParam>, defaultEQBands(), REQ, REQ, REQ) \
    X(stemChainOrder, StemChainOrder, StemChainOrder::suppressorBeforeCompressor, REQ, REQ, WORD) \
    X(intensity, double, 1.0, NO, REQ, REQ) \
    X(ditherMode, DitherMode, DitherMode::off, NO, REQ, OPT) \
    X(exportSampleRate, ExportSampleRate, ExportSampleRate::source, NO, REQ, OPT) \
    X(sootheMidOnly, bool, false, NO, REQ, OPT) \
    X(adaptiveBalancePreviousDynamicEQ, DynamicEQProfile, DynamicEQProfile{}, NO, OPT, OPT)
// clang-format on

// How a record holds a row: VELMAR_SETTING_MEMBER_<form>(name, Type, neutral).
#define VELMAR_SETTING_MEMBER_REQ(name, Type, neutral) Type name = neutral;
#define VELMAR_SETTING_MEMBER_OPT(name, Type, neutral) std::optional<Type> name;
#define VELMAR_SETTING_MEMBER_WORD(name, Type, neutral) std::optional<std::string> name;
#define VELMAR_SETTING_MEMBER_NO(name, Type, neutral)

// A held row's stored field (optional exactly when the member is), for a record's field list.
#define VELMAR_SETTING_FIELD_REQ(R, name) stored(#name, &R::name),
#define VELMAR_SETTING_FIELD_OPT(R, name) stored(#name, &R::name),
#define VELMAR_SETTING_FIELD_WORD(R, name) stored(#name, &R::name),
#define VELMAR_SETTING_FIELD_NO(R, name)

}  // namespace velmar::model
