#pragma once
// Every mastering control of one document as a single value: what undo and redo keep, what
// a saved version captures (`MasterSnapshot`) and what comparisons test for equality.
//
// 131 fields are required and 13 optional. The record validates and clamps nothing: it holds
// what the application model captured, and reading applies no defaults and no conversions.
// What an absent optional field means is decided where a state is applied (an absent
// processing revision as 1, absent clarity and precision as their defaults).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/processing/mastering_settings.h"
#include "model/processing/clarity_settings.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_band.h"
#include "model/processing/master_target.h"
#include "model/processing/precision_settings.h"
#include "model/processing/reference_match.h"
#include "model/processing/resonance_notch.h"
#include "model/processing/saturator_band_settings.h"
#include "model/processing/setting_enums.h"
#include "model/processing/stem_chain_order.h"
#include "model/records/record.h"
#include "model/records/value_types.h"
#include "model/reports/suggestion.h"
#include "model/source/repair_history_entry.h"
#include "model/source/repair_operation.h"
#include "model/source/stem.h"

namespace velmar::model {

// The state's stored keys in the order states have always been written; a setting added later
// is written after them.
inline constexpr std::array<std::string_view, 144> kMasteringStateKeyOrder{
    "selectedPresetID", "target", "intensity", "compression", "compressionMode", "compression2",
    "compressionMode2", "bassControlAmount", "bassControlFreq", "bassControlMaxReductionDB",
    "bassControlResponse", "inputGainDB", "limiterPushDB", "limiterReleaseStyle", "ditherMode",
    "exportSampleRate", "widthPct", "widthLowPct", "widthLowMidPct", "widthHighMidPct", "widthHighPct",
    "bassMono", "toneEnabled", "stereoEnabled", "characterEnabled", "dynamicsEnabled", "loudnessEnabled",
    "colorEnabled", "cleanupEnabled", "smoothnessEnabled", "staticCutsEnabled", "airEnabled",
    "compressionEnabled", "lowEndLevelerEnabled", "impactEnabled", "resonanceNotches", "colorMix",
    "saturatorMultiband", "saturatorBands", "saturatorXover1", "saturatorXover2", "saturatorLinearPhase",
    "saturatorOversample", "saturatorAutoGain", "drive", "driveCharacter", "colorDrive2x", "analogDepthEnabled",
    "analogDepth", "analogWeight", "analogDimension", "analogMotion", "analogDepthEra", "analogDepthDrive2x",
    "soothe", "sootheMode", "sootheResponse", "sootheMaxReductionDB", "sootheLowHz", "sootheHighHz",
    "sootheSelectivity", "sootheMidOnly", "sootheStereo", "processingRevision", "clarity", "precision", "air",
    "airSelectivity", "airMaxReductionDB", "limiterArchitecture", "stemChainOrder", "deMud", "deEss",
    "dcRemove", "subRumble", "clickPop", "harshness", "truePeakSafetyLock", "fadeIn", "fadeOut", "fadeInShape",
    "fadeOutShape", "trimStart", "trimEnd", "eqBands", "dynEqLowAmt", "dynEqLowMidAmt", "dynEqMidAmt",
    "dynEqPresenceAmt", "dynEqHighMidAmt", "dynEqHighAmt", "dynEqSensitivity", "dynEqRangeDB", "dynEqResponse",
    "dynEqQ", "dynEqType", "dynEqFreq", "dynEqMode", "adaptiveBalancePreviousDynamicEQ", "impactLowAttack",
    "impactLowSustain", "impactMidAttack", "impactMidSustain", "impactHighAttack", "impactHighSustain",
    "deClickAmt", "deCrackleAmt", "deHumAmt", "deClipAmt", "deNoiseAmt", "deWarbleAmt",
    "transientReconstructAmt", "deWarbleMaxCents", "deWarblePreserve", "transientMaxLiftDB", "transientFocusHz",
    "unCompressAmt", "deClipThresholdDB", "deHumBaseMode", "deHumCustomHz", "deHumHarmonics", "deClickFreqBias",
    "deCrackleFreqBias", "deNoiseProfileLearned", "deNoiseProfilePath", "artifactRepairDepth",
    "alignFlipPolarity", "alignDelaySamples", "resonanceScanLength", "resonanceScanHearing",
    "referenceMatchProfile", "eqBandsBeforeReferenceMatch", "referenceMatchSnapshot", "referenceProfileMatched",
    "repairedSourcePath", "repairTuning", "repairHistory", "repairHistoryNeedsReplay", "repairSelectionStart",
    "repairSelectionEnd", "stems", "stemSessionName", "stereoStemEQ", "smartIntent",
};

struct MasteringState {
    // Every mastering setting, as mastering_settings.h declares it for the state.
#define VELMAR_MASTERING_STATE_MEMBER(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, apply, lo, hi, ...) \
    VELMAR_SETTING_MEMBER_##state(name, Type, neutral)
    VELMAR_MASTERING_SETTINGS(VELMAR_MASTERING_STATE_MEMBER)
#undef VELMAR_MASTERING_STATE_MEMBER

    // The noise profile, alignment delay, reference match, repair history, stems and Smart: the state's own.
    std::optional<std::string> deNoiseProfilePath;
    double alignDelaySamples = 0.0;
    ReferenceMatchProfile referenceMatchProfile;
    std::optional<std::vector<EQBandParam>> eqBandsBeforeReferenceMatch;
    std::optional<ReferenceMatchSnapshot> referenceMatchSnapshot;
    bool referenceProfileMatched = false;
    std::optional<std::string> repairedSourcePath;
    RepairTuning repairTuning;
    std::vector<RepairHistoryEntry> repairHistory;
    bool repairHistoryNeedsReplay = false;
    std::optional<double> repairSelectionStart;
    std::optional<double> repairSelectionEnd;
    std::vector<Stem> stems;
    std::optional<std::string> stemSessionName;
    std::optional<StereoStemEQState> stereoStemEQ;
    std::optional<SmartIntent> smartIntent;

    // The settings' fields and the state's own, in any order; `fields` puts them in the state's key order.
    static constexpr auto storedFields() {
        using R = MasteringState;
#define VELMAR_MASTERING_STATE_FIELD(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, apply, lo, hi, ...) VELMAR_SETTING_FIELD_##state(R, name)
        return FieldList{
            VELMAR_MASTERING_SETTINGS(VELMAR_MASTERING_STATE_FIELD)
            stored("deNoiseProfilePath", &R::deNoiseProfilePath),
            stored("alignDelaySamples", &R::alignDelaySamples),
            stored("referenceMatchProfile", &R::referenceMatchProfile),
            stored("eqBandsBeforeReferenceMatch", &R::eqBandsBeforeReferenceMatch),
            stored("referenceMatchSnapshot", &R::referenceMatchSnapshot),
            stored("referenceProfileMatched", &R::referenceProfileMatched),
            stored("repairedSourcePath", &R::repairedSourcePath),
            stored("repairTuning", &R::repairTuning),
            stored("repairHistory", &R::repairHistory),
            stored("repairHistoryNeedsReplay", &R::repairHistoryNeedsReplay),
            stored("repairSelectionStart", &R::repairSelectionStart),
            stored("repairSelectionEnd", &R::repairSelectionEnd),
            stored("stems", &R::stems),
            stored("stemSessionName", &R::stemSessionName),
            stored("stereoStemEQ", &R::stereoStemEQ),
            stored("smartIntent", &R::smartIntent),
        };
#undef VELMAR_MASTERING_STATE_FIELD
    }
    static constexpr auto fields() { return fieldsInKeyOrder<MasteringState, kMasteringStateKeyOrder>(); }
    // Field by field in order: numbers numerically (0 == -0; a state holding NaN is not equal
    // to itself), lists element by element in order, nested records by their own equality.
    VELMAR_RECORD_EQUALITY(MasteringState)
};

// One saved version: a state with an identity, a name and the moment it was captured.
// Identified by `id`; it has no equality of its own.
struct MasterSnapshot {
    Uuid id = Uuid::random();
    std::string name;
    Date createdAt;
    MasteringState state;

    static constexpr auto fields() {
        return FieldList{
            stored("id", &MasterSnapshot::id),
            stored("name", &MasterSnapshot::name),
            stored("createdAt", &MasterSnapshot::createdAt),
            stored("state", &MasterSnapshot::state),
        };
    }
};

// Codecs compiled once, in record_codecs.cpp.
VELMAR_RECORD_EXTERN(MasteringState)
VELMAR_RECORD_EXTERN(MasterSnapshot)

}  // namespace velmar::model
