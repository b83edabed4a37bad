#pragma once
// Every mastering control of one document as a single value: what undo and redo keep, what
// a saved version captures (`MasterSnapshot`) and what comparisons test for equality.
//
// 131 fields are required and 13 optional. The record validates and clamps nothing: it holds
// what the application model captured, and reading applies no defaults and no conversions.
// What an absent optional field means is decided where a state is applied (an absent
// processing revision as 1, absent clarity and precision as their defaults).
#include <optional>
#include <string>
#include <tuple>
#include <vector>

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

struct MasteringState {
    // Style, dynamics, low end and delivery
    std::string selectedPresetID;
    MasterTarget target;
    double intensity = 0.0;
    double compression = 0.0;
    std::string compressionMode;
    double compression2 = 0.0;
    std::string compressionMode2;
    double bassControlAmount = 0.0;
    double bassControlFreq = 0.0;
    double bassControlMaxReductionDB = 0.0;
    LowEndResponse bassControlResponse = LowEndResponse::natural;
    double inputGainDB = 0.0;
    double limiterPushDB = 0.0;
    LimiterReleaseStyle limiterReleaseStyle = LimiterReleaseStyle::clean;
    DitherMode ditherMode = DitherMode::off;
    ExportSampleRate exportSampleRate = ExportSampleRate::source;

    // Stereo width, percent (100 leaves it unchanged); mono bass in Hz, 0 = off
    double widthPct = 0.0;
    double widthLowPct = 0.0;
    double widthLowMidPct = 0.0;
    double widthHighMidPct = 0.0;
    double widthHighPct = 0.0;
    double bassMono = 0.0;

    // Section and processor switches: true when that part of the chain is on
    bool toneEnabled = false;
    bool stereoEnabled = false;
    bool characterEnabled = false;
    bool dynamicsEnabled = false;
    bool loudnessEnabled = false;
    bool colorEnabled = false;
    bool cleanupEnabled = false;
    bool smoothnessEnabled = false;
    bool staticCutsEnabled = false;
    bool airEnabled = false;
    bool compressionEnabled = false;
    bool lowEndLevelerEnabled = false;
    bool impactEnabled = false;

    // Static resonance cuts and colour
    std::vector<ResonanceNotch> resonanceNotches;
    double colorMix = 0.0;
    bool saturatorMultiband = false;
    std::vector<SaturatorBandSettings> saturatorBands;
    double saturatorXover1 = 0.0;
    double saturatorXover2 = 0.0;
    bool saturatorLinearPhase = false;
    int saturatorOversample = 0;
    bool saturatorAutoGain = false;
    double drive = 0.0;
    std::string driveCharacter;
    bool colorDrive2x = false;

    // Analog depth
    bool analogDepthEnabled = false;
    double analogDepth = 0.0;
    double analogWeight = 0.0;
    double analogDimension = 0.0;
    double analogMotion = 0.0;
    AnalogDepthEra analogDepthEra = AnalogDepthEra::console;
    bool analogDepthDrive2x = false;

    // Smoothness (the resonance suppressor); in a captured state sootheMidOnly is true
    // exactly when sootheStereo is "mid"
    double soothe = 0.0;
    std::string sootheMode;
    std::string sootheResponse;
    double sootheMaxReductionDB = 0.0;
    double sootheLowHz = 0.0;
    double sootheHighHz = 0.0;
    double sootheSelectivity = 0.0;
    bool sootheMidOnly = false;
    std::string sootheStereo;

    // Processing revision (1..3), clarity, precision and air
    std::optional<int> processingRevision;
    std::optional<ClaritySettings> clarity;
    std::optional<PrecisionSettings> precision;
    double air = 0.0;
    double airSelectivity = 0.0;
    double airMaxReductionDB = 0.0;

    // Chain, cleanup and true peak
    LimiterArchitecture limiterArchitecture = LimiterArchitecture::classic;
    StemChainOrder stemChainOrder = StemChainOrder::suppressorBeforeCompressor;
    double deMud = 0.0;
    double deEss = 0.0;
    bool dcRemove = false;
    double subRumble = 0.0;
    double clickPop = 0.0;
    double harshness = 0.0;
    bool truePeakSafetyLock = false;

    // Fades and trims in seconds; fade shapes -1..1
    double fadeIn = 0.0;
    double fadeOut = 0.0;
    double fadeInShape = 0.0;
    double fadeOutShape = 0.0;
    double trimStart = 0.0;
    double trimEnd = 0.0;

    // Tonal EQ and the six-band dynamic EQ (per-band lists in band order; lengths unchecked)
    std::vector<EQBandParam> eqBands;
    double dynEqLowAmt = 0.0;
    double dynEqLowMidAmt = 0.0;
    double dynEqMidAmt = 0.0;
    double dynEqPresenceAmt = 0.0;
    double dynEqHighMidAmt = 0.0;
    double dynEqHighAmt = 0.0;
    std::vector<double> dynEqSensitivity;
    std::vector<double> dynEqRangeDB;
    std::vector<DynamicEQResponse> dynEqResponse;
    std::vector<double> dynEqQ;
    std::vector<DynamicEQBandType> dynEqType;
    std::vector<double> dynEqFreq;
    std::vector<DynamicEQBandMode> dynEqMode;
    std::optional<DynamicEQProfile> adaptiveBalancePreviousDynamicEQ;

    // Impact: attack and sustain emphasis per band, -1..1
    double impactLowAttack = 0.0;
    double impactLowSustain = 0.0;
    double impactMidAttack = 0.0;
    double impactMidSustain = 0.0;
    double impactHighAttack = 0.0;
    double impactHighSustain = 0.0;

    // Source repair and alignment
    double deClickAmt = 0.0;
    double deCrackleAmt = 0.0;
    double deHumAmt = 0.0;
    double deClipAmt = 0.0;
    double deNoiseAmt = 0.0;
    double deWarbleAmt = 0.0;
    double transientReconstructAmt = 0.0;
    double deWarbleMaxCents = 0.0;
    double deWarblePreserve = 0.0;
    double transientMaxLiftDB = 0.0;
    double transientFocusHz = 0.0;
    double unCompressAmt = 0.0;
    double deClipThresholdDB = 0.0;
    DeHumBaseMode deHumBaseMode = DeHumBaseMode::adaptive;
    double deHumCustomHz = 0.0;
    double deHumHarmonics = 0.0;
    double deClickFreqBias = 0.0;
    double deCrackleFreqBias = 0.0;
    bool deNoiseProfileLearned = false;
    std::optional<std::string> deNoiseProfilePath;
    ArtifactRepairDepth artifactRepairDepth = ArtifactRepairDepth::balanced;
    bool alignFlipPolarity = false;
    double alignDelaySamples = 0.0;

    // Resonance scan and reference match
    ResonanceScanLength resonanceScanLength = ResonanceScanLength::section;
    ResonanceScanHearing resonanceScanHearing = ResonanceScanHearing::source;
    ReferenceMatchProfile referenceMatchProfile;
    std::optional<std::vector<EQBandParam>> eqBandsBeforeReferenceMatch;
    std::optional<ReferenceMatchSnapshot> referenceMatchSnapshot;
    bool referenceProfileMatched = false;

    // Repaired source, repair history, stems and Smart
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

    static constexpr auto fields() {
        using R = MasteringState;
        return FieldList{
            stored("selectedPresetID", &R::selectedPresetID),
            stored("target", &R::target),
            stored("intensity", &R::intensity),
            stored("compression", &R::compression),
            stored("compressionMode", &R::compressionMode),
            stored("compression2", &R::compression2),
            stored("compressionMode2", &R::compressionMode2),
            stored("bassControlAmount", &R::bassControlAmount),
            stored("bassControlFreq", &R::bassControlFreq),
            stored("bassControlMaxReductionDB", &R::bassControlMaxReductionDB),
            stored("bassControlResponse", &R::bassControlResponse),
            stored("inputGainDB", &R::inputGainDB),
            stored("limiterPushDB", &R::limiterPushDB),
            stored("limiterReleaseStyle", &R::limiterReleaseStyle),
            stored("ditherMode", &R::ditherMode),
            stored("exportSampleRate", &R::exportSampleRate),
            stored("widthPct", &R::widthPct),
            stored("widthLowPct", &R::widthLowPct),
            stored("widthLowMidPct", &R::widthLowMidPct),
            stored("widthHighMidPct", &R::widthHighMidPct),
            stored("widthHighPct", &R::widthHighPct),
            stored("bassMono", &R::bassMono),
            stored("toneEnabled", &R::toneEnabled),
            stored("stereoEnabled", &R::stereoEnabled),
            stored("characterEnabled", &R::characterEnabled),
            stored("dynamicsEnabled", &R::dynamicsEnabled),
            stored("loudnessEnabled", &R::loudnessEnabled),
            stored("colorEnabled", &R::colorEnabled),
            stored("cleanupEnabled", &R::cleanupEnabled),
            stored("smoothnessEnabled", &R::smoothnessEnabled),
            stored("staticCutsEnabled", &R::staticCutsEnabled),
            stored("airEnabled", &R::airEnabled),
            stored("compressionEnabled", &R::compressionEnabled),
            stored("lowEndLevelerEnabled", &R::lowEndLevelerEnabled),
            stored("impactEnabled", &R::impactEnabled),
            stored("resonanceNotches", &R::resonanceNotches),
            stored("colorMix", &R::colorMix),
            stored("saturatorMultiband", &R::saturatorMultiband),
            stored("saturatorBands", &R::saturatorBands),
            stored("saturatorXover1", &R::saturatorXover1),
            stored("saturatorXover2", &R::saturatorXover2),
            stored("saturatorLinearPhase", &R::saturatorLinearPhase),
            stored("saturatorOversample", &R::saturatorOversample),
            stored("saturatorAutoGain", &R::saturatorAutoGain),
            stored("drive", &R::drive),
            stored("driveCharacter", &R::driveCharacter),
            stored("colorDrive2x", &R::colorDrive2x),
            stored("analogDepthEnabled", &R::analogDepthEnabled),
            stored("analogDepth", &R::analogDepth),
            stored("analogWeight", &R::analogWeight),
            stored("analogDimension", &R::analogDimension),
            stored("analogMotion", &R::analogMotion),
            stored("analogDepthEra", &R::analogDepthEra),
            stored("analogDepthDrive2x", &R::analogDepthDrive2x),
            stored("soothe", &R::soothe),
            stored("sootheMode", &R::sootheMode),
            stored("sootheResponse", &R::sootheResponse),
            stored("sootheMaxReductionDB", &R::sootheMaxReductionDB),
            stored("sootheLowHz", &R::sootheLowHz),
            stored("sootheHighHz", &R::sootheHighHz),
            stored("sootheSelectivity", &R::sootheSelectivity),
            stored("sootheMidOnly", &R::sootheMidOnly),
            stored("sootheStereo", &R::sootheStereo),
            stored("processingRevision", &R::processingRevision),
            stored("clarity", &R::clarity),
            stored("precision", &R::precision),
            stored("air", &R::air),
            stored("airSelectivity", &R::airSelectivity),
            stored("airMaxReductionDB", &R::airMaxReductionDB),
            stored("limiterArchitecture", &R::limiterArchitecture),
            stored("stemChainOrder", &R::stemChainOrder),
            stored("deMud", &R::deMud),
            stored("deEss", &R::deEss),
            stored("dcRemove", &R::dcRemove),
            stored("subRumble", &R::subRumble),
            stored("clickPop", &R::clickPop),
            stored("harshness", &R::harshness),
            stored("truePeakSafetyLock", &R::truePeakSafetyLock),
            stored("fadeIn", &R::fadeIn),
            stored("fadeOut", &R::fadeOut),
            stored("fadeInShape", &R::fadeInShape),
            stored("fadeOutShape", &R::fadeOutShape),
            stored("trimStart", &R::trimStart),
            stored("trimEnd", &R::trimEnd),
            stored("eqBands", &R::eqBands),
            stored("dynEqLowAmt", &R::dynEqLowAmt),
            stored("dynEqLowMidAmt", &R::dynEqLowMidAmt),
            stored("dynEqMidAmt", &R::dynEqMidAmt),
            stored("dynEqPresenceAmt", &R::dynEqPresenceAmt),
            stored("dynEqHighMidAmt", &R::dynEqHighMidAmt),
            stored("dynEqHighAmt", &R::dynEqHighAmt),
            stored("dynEqSensitivity", &R::dynEqSensitivity),
            stored("dynEqRangeDB", &R::dynEqRangeDB),
            stored("dynEqResponse", &R::dynEqResponse),
            stored("dynEqQ", &R::dynEqQ),
            stored("dynEqType", &R::dynEqType),
            stored("dynEqFreq", &R::dynEqFreq),
            stored("dynEqMode", &R::dynEqMode),
            stored("adaptiveBalancePreviousDynamicEQ", &R::adaptiveBalancePreviousDynamicEQ),
            stored("impactLowAttack", &R::impactLowAttack),
            stored("impactLowSustain", &R::impactLowSustain),
            stored("impactMidAttack", &R::impactMidAttack),
            stored("impactMidSustain", &R::impactMidSustain),
            stored("impactHighAttack", &R::impactHighAttack),
            stored("impactHighSustain", &R::impactHighSustain),
            stored("deClickAmt", &R::deClickAmt),
            stored("deCrackleAmt", &R::deCrackleAmt),
            stored("deHumAmt", &R::deHumAmt),
            stored("deClipAmt", &R::deClipAmt),
            stored("deNoiseAmt", &R::deNoiseAmt),
            stored("deWarbleAmt", &R::deWarbleAmt),
            stored("transientReconstructAmt", &R::transientReconstructAmt),
            stored("deWarbleMaxCents", &R::deWarbleMaxCents),
            stored("deWarblePreserve", &R::deWarblePreserve),
            stored("transientMaxLiftDB", &R::transientMaxLiftDB),
            stored("transientFocusHz", &R::transientFocusHz),
            stored("unCompressAmt", &R::unCompressAmt),
            stored("deClipThresholdDB", &R::deClipThresholdDB),
            stored("deHumBaseMode", &R::deHumBaseMode),
            stored("deHumCustomHz", &R::deHumCustomHz),
            stored("deHumHarmonics", &R::deHumHarmonics),
            stored("deClickFreqBias", &R::deClickFreqBias),
            stored("deCrackleFreqBias", &R::deCrackleFreqBias),
            stored("deNoiseProfileLearned", &R::deNoiseProfileLearned),
            stored("deNoiseProfilePath", &R::deNoiseProfilePath),
            stored("artifactRepairDepth", &R::artifactRepairDepth),
            stored("alignFlipPolarity", &R::alignFlipPolarity),
            stored("alignDelaySamples", &R::alignDelaySamples),
            stored("resonanceScanLength", &R::resonanceScanLength),
            stored("resonanceScanHearing", &R::resonanceScanHearing),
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
    }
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
