#include "settings/mastering_state_transfer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "settings/eq_scope_routing.h"

namespace velmar::settings {

// The settings a state holds exactly as the store does, each list in the order a state is
// applied: X(name, Name).
#define VELMAR_STATE_PLAIN_SETTINGS(X)                                                                     \
    X(target, Target) X(intensity, Intensity) X(compression, Compression) X(compressionMode, CompressionMode) \
    X(compression2, Compression2) X(compressionMode2, CompressionMode2) X(bassControlAmount, BassControlAmount) \
    X(bassControlFreq, BassControlFreq) X(bassControlMaxReductionDB, BassControlMaxReductionDB)             \
    X(bassControlResponse, BassControlResponse) X(inputGainDB, InputGainDB) X(limiterPushDB, LimiterPushDB) \
    X(limiterReleaseStyle, LimiterReleaseStyle) X(ditherMode, DitherMode) X(exportSampleRate, ExportSampleRate) \
    X(widthPct, WidthPct) X(widthLowPct, WidthLowPct) X(widthLowMidPct, WidthLowMidPct)                     \
    X(widthHighMidPct, WidthHighMidPct) X(widthHighPct, WidthHighPct) X(bassMono, BassMono)                 \
    X(toneEnabled, ToneEnabled) X(stereoEnabled, StereoEnabled) X(characterEnabled, CharacterEnabled)       \
    X(dynamicsEnabled, DynamicsEnabled) X(loudnessEnabled, LoudnessEnabled) X(colorEnabled, ColorEnabled)   \
    X(cleanupEnabled, CleanupEnabled) X(smoothnessEnabled, SmoothnessEnabled)                               \
    X(staticCutsEnabled, StaticCutsEnabled) X(airEnabled, AirEnabled) X(compressionEnabled, CompressionEnabled) \
    X(lowEndLevelerEnabled, LowEndLevelerEnabled) X(impactEnabled, ImpactEnabled)                           \
    X(resonanceNotches, ResonanceNotches) X(saturatorMultiband, SaturatorMultiband)                         \
    X(saturatorBands, SaturatorBands) X(saturatorXover1, SaturatorXover1) X(saturatorXover2, SaturatorXover2) \
    X(saturatorLinearPhase, SaturatorLinearPhase) X(saturatorOversample, SaturatorOversample)               \
    X(saturatorAutoGain, SaturatorAutoGain) X(drive, Drive) X(driveCharacter, DriveCharacter)               \
    X(colorDrive2x, ColorDrive2x) X(colorMix, ColorMix) X(analogDepthEnabled, AnalogDepthEnabled)           \
    X(analogDepth, AnalogDepth) X(analogWeight, AnalogWeight) X(analogDimension, AnalogDimension)           \
    X(analogMotion, AnalogMotion) X(analogDepthEra, AnalogDepthEra) X(analogDepthDrive2x, AnalogDepthDrive2x) \
    X(soothe, Soothe) X(sootheMode, SootheMode) X(sootheResponse, SootheResponse)                           \
    X(sootheMaxReductionDB, SootheMaxReductionDB) X(sootheLowHz, SootheLowHz) X(sootheHighHz, SootheHighHz) \
    X(sootheSelectivity, SootheSelectivity) X(sootheStereo, SootheStereo)

#define VELMAR_STATE_AIR_SETTINGS(X)                                                                        \
    X(air, Air) X(airSelectivity, AirSelectivity) X(airMaxReductionDB, AirMaxReductionDB)                   \
    X(limiterArchitecture, LimiterArchitecture) X(stemChainOrder, StemChainOrder)

#define VELMAR_STATE_DETAIL_SETTINGS(X)                                                                     \
    X(resonanceScanLength, ResonanceScanLength) X(resonanceScanHearing, ResonanceScanHearing)               \
    X(artifactRepairDepth, ArtifactRepairDepth) X(alignFlipPolarity, AlignFlipPolarity) X(deMud, DeMud)    \
    X(deEss, DeEss) X(dynEqLowAmt, DynEqLowAmt) X(dynEqLowMidAmt, DynEqLowMidAmt) X(dynEqMidAmt, DynEqMidAmt) \
    X(dynEqPresenceAmt, DynEqPresenceAmt) X(dynEqHighMidAmt, DynEqHighMidAmt) X(dynEqHighAmt, DynEqHighAmt) \
    X(dynEqSensitivity, DynEqSensitivity) X(dynEqRangeDB, DynEqRangeDB) X(dynEqResponse, DynEqResponse)     \
    X(dynEqQ, DynEqQ) X(dynEqType, DynEqType) X(dynEqMode, DynEqMode)                                       \
    X(adaptiveBalancePreviousDynamicEQ, AdaptiveBalancePreviousDynamicEQ) X(dynEqFreq, DynEqFreq)           \
    X(impactLowAttack, ImpactLowAttack) X(impactLowSustain, ImpactLowSustain)                               \
    X(impactMidAttack, ImpactMidAttack) X(impactMidSustain, ImpactMidSustain)                               \
    X(impactHighAttack, ImpactHighAttack) X(impactHighSustain, ImpactHighSustain) X(dcRemove, DcRemove)     \
    X(subRumble, SubRumble) X(clickPop, ClickPop) X(harshness, Harshness)                                   \
    X(truePeakSafetyLock, TruePeakSafetyLock) X(fadeIn, FadeIn) X(fadeOut, FadeOut)                         \
    X(fadeInShape, FadeInShape) X(fadeOutShape, FadeOutShape) X(trimStart, TrimStart) X(trimEnd, TrimEnd)

#define VELMAR_STATE_REPAIR_SETTINGS(X)                                                                     \
    X(deClickAmt, DeClickAmt) X(deCrackleAmt, DeCrackleAmt) X(deHumAmt, DeHumAmt) X(deClipAmt, DeClipAmt)   \
    X(deNoiseAmt, DeNoiseAmt) X(deWarbleAmt, DeWarbleAmt) X(transientReconstructAmt, TransientReconstructAmt) \
    X(deWarbleMaxCents, DeWarbleMaxCents) X(deWarblePreserve, DeWarblePreserve)                             \
    X(transientMaxLiftDB, TransientMaxLiftDB) X(transientFocusHz, TransientFocusHz)                         \
    X(unCompressAmt, UnCompressAmt) X(deClipThresholdDB, DeClipThresholdDB) X(deHumBaseMode, DeHumBaseMode) \
    X(deHumCustomHz, DeHumCustomHz) X(deHumHarmonics, DeHumHarmonics) X(deClickFreqBias, DeClickFreqBias)   \
    X(deCrackleFreqBias, DeCrackleFreqBias) X(deNoiseProfileLearned, DeNoiseProfileLearned)

bool MasteringStateDocument::fileExists(const std::string& path) const {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

namespace {

// The alignment delay may be a fraction of a sample (the repair corrects it as such); a value
// that is not finite counts as none.
double masteringStateDelaySamples(double samples) { return std::isfinite(samples) ? samples : 0.0; }

bool masteringStateSamePath(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

model::MasteringState captureMasteringState(const SettingsStore& store, const MasteringStateDocument& document) {
    model::MasteringState st;
    st.selectedPresetID = document.selectedPresetID();
#define VELMAR_STATE_CAPTURE(name, Name) st.name = store.name();
    VELMAR_STATE_PLAIN_SETTINGS(VELMAR_STATE_CAPTURE)
    VELMAR_STATE_AIR_SETTINGS(VELMAR_STATE_CAPTURE)
    VELMAR_STATE_DETAIL_SETTINGS(VELMAR_STATE_CAPTURE)
    VELMAR_STATE_REPAIR_SETTINGS(VELMAR_STATE_CAPTURE)
#undef VELMAR_STATE_CAPTURE
    st.sootheMidOnly = store.sootheStereo() == "mid";
    st.processingRevision = store.processingRevision();
    st.clarity = store.clarity().sanitized();
    st.precision = store.precision().sanitized();
    st.alignDelaySamples = store.alignDelaySamples();
    st.eqBands = store.eqBands();
    st.deNoiseProfilePath = document.deNoiseProfilePath();
    st.referenceMatchProfile = store.referenceMatchProfile();
    st.eqBandsBeforeReferenceMatch = store.eqBandsBeforeReferenceMatch();
    st.referenceMatchSnapshot = document.referenceMatchSnapshot();
    st.referenceProfileMatched = store.referenceProfileMatched();
    st.repairedSourcePath = document.repairedSourcePath();
    st.repairTuning = store.repairTuning();
    st.repairHistory = document.repairHistory();
    st.repairHistoryNeedsReplay = store.repairHistoryNeedsReplay();
    st.repairSelectionStart = store.repairSelectionStart();
    st.repairSelectionEnd = store.repairSelectionEnd();
    st.stems = document.stems();
    st.stemSessionName = document.stemSessionName();
    st.stereoStemEQ = store.stereoStemEQ();
    st.smartIntent = document.smartIntent();
    return st;
}

void applyMasteringState(const model::MasteringState& st, SettingsStore& store, MasteringStateDocument& document) {
    const std::optional<std::string> oldRepairedPath = document.repairedSourcePath();
    document.setSelectedPresetID(st.selectedPresetID);
    if (st.smartIntent) document.setSmartIntent(*st.smartIntent);
#define VELMAR_STATE_APPLY(name, Name) store.set##Name(st.name);
    VELMAR_STATE_PLAIN_SETTINGS(VELMAR_STATE_APPLY)
    store.setProcessingRevision(st.processingRevision ? static_cast<int>(std::clamp<int64_t>(*st.processingRevision, 1, 3))
                                                      : 1);
    store.setClarity(st.clarity.value_or(startClarity()).sanitized());
    store.setPrecision(st.precision.value_or(model::PrecisionSettings{}).sanitized());
    store.setClarityDeltaListen(false);
    VELMAR_STATE_AIR_SETTINGS(VELMAR_STATE_APPLY)
    store.setSootheDeltaListen(false);
    store.setResonanceListenID(std::nullopt);
    store.setSaturatorSoloBand(std::nullopt);

    store.setEqBandsBeforeReferenceMatch(st.eqBandsBeforeReferenceMatch);
    document.storeReferenceMatchSnapshot(st.referenceMatchSnapshot);
    store.setReferenceProfileMatched(st.referenceProfileMatched && st.referenceMatchSnapshot.has_value());
    store.setReferenceMatchProfile(st.referenceMatchProfile);

    store.setAlignDelaySamples(masteringStateDelaySamples(st.alignDelaySamples));
    VELMAR_STATE_DETAIL_SETTINGS(VELMAR_STATE_APPLY)
    store.setEqBands(normalizedEQScopeRouting(st.eqBands));

    VELMAR_STATE_REPAIR_SETTINGS(VELMAR_STATE_APPLY)
#undef VELMAR_STATE_APPLY
    if (st.deNoiseProfilePath && !st.deNoiseProfilePath->empty()) {
        document.setDeNoiseProfilePath(st.deNoiseProfilePath);
    } else {
        document.setDeNoiseProfilePath(std::nullopt);
        store.setDeNoiseProfileLearned(false);
    }
    store.setRepairSelectionStart(st.repairSelectionStart);
    store.setRepairSelectionEnd(st.repairSelectionEnd);

    // Stems and the repaired source: the document's own steps, in this order.
    store.setStereoStemEQ(st.stereoStemEQ);
    if (!(document.stems() == st.stems)) {
        std::vector<model::Stem> stems = st.stems;
        std::vector<model::Uuid> present;
        for (model::Stem& stem : stems) {
            present.push_back(stem.id);
            if (stem.url == stem.sourceURL) continue;
            const QString local = stem.url.toLocalFile();
            if (!local.isEmpty() && document.fileExists(local.toStdString())) continue;
            // Its processed copy is gone: the stem plays its source again, unrepaired.
            stem.url = stem.sourceURL;
            stem.bakedRepair.reset();
            stem.repairHistory.clear();
        }
        document.setStems(stems);
        document.setStemSessionName(st.stemSessionName);
        document.keepMonitoredStems(present);
    }
    store.setRepairTuning(st.repairTuning.sanitized());
    document.setRepairHistory(st.repairHistory);
    store.setRepairHistoryNeedsReplay(st.repairHistoryNeedsReplay);
    std::vector<std::optional<QUrl>> undoStack;
    for (const model::RepairHistoryEntry& entry : st.repairHistory) undoStack.push_back(entry.previousSourceURL);
    document.setRepairUndoStack(undoStack);

    if (!masteringStateSamePath(st.repairedSourcePath, oldRepairedPath)) {
        const bool exists = st.repairedSourcePath && !st.repairedSourcePath->empty() &&
                            document.fileExists(*st.repairedSourcePath);
        document.setRepairedSourcePath(exists ? st.repairedSourcePath : std::nullopt);
        document.reloadAfterRepairSourceChange(RESTORED_PRIOR_SOURCE_STATUS);
    }
}

#undef VELMAR_STATE_PLAIN_SETTINGS
#undef VELMAR_STATE_AIR_SETTINGS
#undef VELMAR_STATE_DETAIL_SETTINGS
#undef VELMAR_STATE_REPAIR_SETTINGS

}  // namespace velmar::settings
