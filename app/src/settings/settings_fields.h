#pragma once
// The one declaration of every stored setting of the document: its type, start value and flags.
// The store's members, getters, setters, start values and the live set all come from this list,
// so a setting cannot be added to one of them and forgotten in another.
//
// X(Type, name, Name, start, flags). The settings the live chain reads come first, in the order
// in which the live-settings tracking reads them; the rest follow by subject.
//
// Flags (settings_store.h): LIVE the live-settings tracking watches it; MASTER it is part of the
// captured mastering state; KEPT a new session leaves it as it is; REPAIR / VISUAL / SESSION the other tracking loops that watch it.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/documents/listening_note.h"
#include "model/processing/artifact_polish.h"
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
#include "model/records/value_types.h"
#include "model/reports/analysis.h"
#include "model/reports/engine_diagnosis.h"
#include "model/source/repair_operation.h"
#include "model/source/stem.h"

namespace velmar::settings {

using namespace velmar::model;
using OptDouble = std::optional<double>;
using OptInt = std::optional<int>;
using OptString = std::optional<std::string>;
using OptUuid = std::optional<Uuid>;
using OptRepairTool = std::optional<RepairTool>;
using Doubles = std::vector<double>;
using Strings = std::set<std::string>;

// Start values that are more than a literal.
MasterTarget streamingTarget();
ClaritySettings startClarity();
ReferenceMatchProfile startReferenceMatchProfile();
Doubles startDynEqSensitivity();
Doubles startDynEqRangeDB();
std::vector<DynamicEQResponse> startDynEqResponse();
Doubles startDynEqQ();
std::vector<DynamicEQBandType> startDynEqType();
std::vector<DynamicEQBandMode> startDynEqMode();
Doubles startDynEqFreq();

#define VELMAR_SETTINGS_FIELDS(X)                                                                   \
    X(int, processingRevision, ProcessingRevision, 3, LIVE | MASTER)                                \
    X(MasterTarget, target, Target, streamingTarget(), LIVE | MASTER)                               \
    X(double, intensity, Intensity, 1.0, LIVE | MASTER)                                             \
    X(double, compression, Compression, 0.35, LIVE | MASTER)                                        \
    X(std::string, compressionMode, CompressionMode, "glue", LIVE | MASTER)                         \
    X(double, compression2, Compression2, 0.0, LIVE | MASTER)                                       \
    X(std::string, compressionMode2, CompressionMode2, "punchy", LIVE | MASTER)                     \
    X(double, bassControlAmount, BassControlAmount, 0.0, LIVE | MASTER)                             \
    X(double, bassControlFreq, BassControlFreq, 120.0, LIVE | MASTER)                               \
    X(double, bassControlMaxReductionDB, BassControlMaxReductionDB, 3.0, LIVE | MASTER)             \
    X(LowEndResponse, bassControlResponse, BassControlResponse, LowEndResponse::natural, LIVE | MASTER) \
    X(bool, bassControlDeltaListen, BassControlDeltaListen, false, LIVE)                            \
    X(double, inputGainDB, InputGainDB, 0.0, LIVE | MASTER)                                         \
    X(double, limiterPushDB, LimiterPushDB, 0.0, LIVE | MASTER)                                     \
    X(LimiterReleaseStyle, limiterReleaseStyle, LimiterReleaseStyle, LimiterReleaseStyle::clean, LIVE | MASTER) \
    X(LimiterArchitecture, limiterArchitecture, LimiterArchitecture, LimiterArchitecture::classic, LIVE | MASTER) \
    X(bool, toneEnabled, ToneEnabled, true, LIVE | MASTER)                                          \
    X(bool, stereoEnabled, StereoEnabled, true, LIVE | MASTER)                                      \
    X(bool, characterEnabled, CharacterEnabled, true, LIVE | MASTER)                                \
    X(bool, colorEnabled, ColorEnabled, true, LIVE | MASTER)                                        \
    X(bool, dynamicsEnabled, DynamicsEnabled, true, LIVE | MASTER)                                  \
    X(bool, loudnessEnabled, LoudnessEnabled, true, LIVE | MASTER)                                  \
    X(double, widthPct, WidthPct, 100.0, LIVE | MASTER)                                             \
    X(double, widthLowPct, WidthLowPct, 100.0, LIVE | MASTER)                                       \
    X(double, widthLowMidPct, WidthLowMidPct, 100.0, LIVE | MASTER)                                 \
    X(double, widthHighMidPct, WidthHighMidPct, 100.0, LIVE | MASTER)                               \
    X(double, widthHighPct, WidthHighPct, 100.0, LIVE | MASTER)                                     \
    X(double, bassMono, BassMono, 0.0, LIVE | MASTER)                                               \
    X(double, drive, Drive, 0.0, LIVE | MASTER)                                                     \
    X(std::string, driveCharacter, DriveCharacter, "tape", LIVE | MASTER)                           \
    X(bool, colorDrive2x, ColorDrive2x, false, LIVE | MASTER)                                       \
    X(double, colorMix, ColorMix, 1.0, LIVE | MASTER | KEPT)                                        \
    X(bool, colorDeltaListen, ColorDeltaListen, false, LIVE | KEPT)                                 \
    X(double, analogDepth, AnalogDepth, 0.0, LIVE | MASTER | KEPT)                                  \
    X(double, analogWeight, AnalogWeight, 0.55, LIVE | MASTER | KEPT)                               \
    X(double, analogDimension, AnalogDimension, 0.35, LIVE | MASTER | KEPT)                         \
    X(double, analogMotion, AnalogMotion, 0.45, LIVE | MASTER | KEPT)                               \
    X(AnalogDepthEra, analogDepthEra, AnalogDepthEra, AnalogDepthEra::console, LIVE | MASTER | KEPT) \
    X(bool, analogDepthDrive2x, AnalogDepthDrive2x, false, LIVE | MASTER | KEPT)                    \
    X(bool, saturatorMultiband, SaturatorMultiband, false, LIVE | MASTER | KEPT)                    \
    X(std::vector<SaturatorBandSettings>, saturatorBands, SaturatorBands, saturatorDefaults(), LIVE | MASTER | KEPT) \
    X(double, saturatorXover1, SaturatorXover1, 200.0, LIVE | MASTER | KEPT)                        \
    X(double, saturatorXover2, SaturatorXover2, 3000.0, LIVE | MASTER | KEPT)                       \
    X(bool, saturatorLinearPhase, SaturatorLinearPhase, false, LIVE | MASTER | KEPT)                \
    X(int, saturatorOversample, SaturatorOversample, 2, LIVE | MASTER | KEPT)                       \
    X(bool, saturatorAutoGain, SaturatorAutoGain, true, LIVE | MASTER | KEPT)                       \
    X(OptInt, saturatorSoloBand, SaturatorSoloBand, std::nullopt, LIVE)                             \
    X(double, soothe, Soothe, 0.0, LIVE | MASTER)                                                   \
    X(std::string, sootheMode, SootheMode, "balanced", LIVE | MASTER)                               \
    X(std::string, sootheResponse, SootheResponse, "balanced", LIVE | MASTER)                       \
    X(double, sootheMaxReductionDB, SootheMaxReductionDB, 9.0, LIVE | MASTER)                       \
    X(double, sootheLowHz, SootheLowHz, 2000.0, LIVE | MASTER)                                      \
    X(double, sootheHighHz, SootheHighHz, 16000.0, LIVE | MASTER)                                   \
    X(double, sootheSelectivity, SootheSelectivity, 0.5, LIVE | MASTER)                             \
    X(std::string, sootheStereo, SootheStereo, "linked", LIVE | MASTER)                             \
    X(bool, sootheDeltaListen, SootheDeltaListen, false, LIVE)                                      \
    X(OptInt, sootheSoloBand, SootheSoloBand, std::nullopt, LIVE)                                   \
    X(ClaritySettings, clarity, Clarity, startClarity(), LIVE | MASTER)                             \
    X(PrecisionSettings, precision, Precision, PrecisionSettings{}, LIVE | MASTER)                  \
    X(bool, clarityDeltaListen, ClarityDeltaListen, false, LIVE)                                    \
    X(double, air, Air, 0.0, LIVE | MASTER)                                                         \
    X(double, airSelectivity, AirSelectivity, 0.5, LIVE | MASTER)                                   \
    X(double, airMaxReductionDB, AirMaxReductionDB, 6.0, LIVE | MASTER)                             \
    X(bool, airDeltaListen, AirDeltaListen, false, LIVE)                                            \
    X(StemChainOrder, stemChainOrder, StemChainOrder, StemChainOrder::suppressorBeforeCompressor, LIVE | MASTER) \
    X(std::vector<ResonanceNotch>, resonanceNotches, ResonanceNotches, {}, LIVE | MASTER)           \
    X(OptString, resonanceListenID, ResonanceListenID, std::nullopt, LIVE)                          \
    X(ResonanceScanLength, resonanceScanLength, ResonanceScanLength, ResonanceScanLength::section, LIVE | MASTER) \
    X(ResonanceScanHearing, resonanceScanHearing, ResonanceScanHearing, ResonanceScanHearing::source, LIVE | MASTER) \
    X(double, deMud, DeMud, 0.0, LIVE | MASTER)                                                     \
    X(double, deEss, DeEss, 0.0, LIVE | MASTER)                                                     \
    X(double, dynEqLowAmt, DynEqLowAmt, 0.0, LIVE | MASTER)                                         \
    X(double, dynEqLowMidAmt, DynEqLowMidAmt, 0.0, LIVE | MASTER)                                   \
    X(double, dynEqMidAmt, DynEqMidAmt, 0.0, LIVE | MASTER)                                         \
    X(double, dynEqPresenceAmt, DynEqPresenceAmt, 0.0, LIVE | MASTER)                               \
    X(double, dynEqHighMidAmt, DynEqHighMidAmt, 0.0, LIVE | MASTER)                                 \
    X(double, dynEqHighAmt, DynEqHighAmt, 0.0, LIVE | MASTER)                                       \
    X(Doubles, dynEqSensitivity, DynEqSensitivity, startDynEqSensitivity(), LIVE | MASTER)          \
    X(Doubles, dynEqRangeDB, DynEqRangeDB, startDynEqRangeDB(), LIVE | MASTER)                      \
    X(std::vector<DynamicEQResponse>, dynEqResponse, DynEqResponse, startDynEqResponse(), LIVE | MASTER) \
    X(Doubles, dynEqQ, DynEqQ, startDynEqQ(), LIVE | MASTER)                                        \
    X(std::vector<DynamicEQBandType>, dynEqType, DynEqType, startDynEqType(), LIVE | MASTER)        \
    X(std::vector<DynamicEQBandMode>, dynEqMode, DynEqMode, startDynEqMode(), LIVE | MASTER)        \
    X(Doubles, dynEqFreq, DynEqFreq, startDynEqFreq(), LIVE | MASTER)                               \
    X(OptInt, dynEqSoloBand, DynEqSoloBand, std::nullopt, LIVE)                                     \
    X(bool, dynEqDeltaListen, DynEqDeltaListen, false, LIVE)                                        \
    X(double, impactLowAttack, ImpactLowAttack, 0.0, LIVE | MASTER)                                 \
    X(double, impactLowSustain, ImpactLowSustain, 0.0, LIVE | MASTER)                               \
    X(double, impactMidAttack, ImpactMidAttack, 0.0, LIVE | MASTER)                                 \
    X(double, impactMidSustain, ImpactMidSustain, 0.0, LIVE | MASTER)                               \
    X(double, impactHighAttack, ImpactHighAttack, 0.0, LIVE | MASTER)                               \
    X(double, impactHighSustain, ImpactHighSustain, 0.0, LIVE | MASTER)                             \
    X(bool, dcRemove, DcRemove, true, LIVE | MASTER)                                                \
    X(double, subRumble, SubRumble, 0.0, LIVE | MASTER)                                             \
    X(double, clickPop, ClickPop, 0.0, LIVE | MASTER)                                               \
    X(double, harshness, Harshness, 0.0, LIVE | MASTER)                                             \
    X(bool, truePeakSafetyLock, TruePeakSafetyLock, true, LIVE | MASTER)                            \
    X(double, fadeIn, FadeIn, 0.0, LIVE | MASTER)                                                   \
    X(double, fadeOut, FadeOut, 0.0, LIVE | MASTER)                                                 \
    X(double, fadeInShape, FadeInShape, 0.0, LIVE | MASTER)                                         \
    X(double, fadeOutShape, FadeOutShape, 0.0, LIVE | MASTER)                                       \
    X(double, trimStart, TrimStart, 0.0, LIVE | MASTER)                                             \
    X(double, trimEnd, TrimEnd, 0.0, LIVE | MASTER)                                                 \
    X(std::optional<Analysis>, analysis, Analysis, std::nullopt, LIVE)                              \
    X(std::vector<EQBandParam>, eqBands, EqBands, defaultEQBands(), LIVE | MASTER)                  \
    X(DitherMode, ditherMode, DitherMode, DitherMode::gentle, LIVE | MASTER)                        \
    X(ExportSampleRate, exportSampleRate, ExportSampleRate, ExportSampleRate::source, LIVE | MASTER) \
    X(double, deClickAmt, DeClickAmt, 0.0, LIVE | MASTER)                                           \
    X(double, deCrackleAmt, DeCrackleAmt, 0.0, LIVE | MASTER)                                       \
    X(double, deHumAmt, DeHumAmt, 0.0, LIVE | MASTER)                                               \
    X(double, deClipAmt, DeClipAmt, 0.0, LIVE | MASTER)                                             \
    X(double, deNoiseAmt, DeNoiseAmt, 0.0, LIVE | MASTER)                                           \
    X(double, unCompressAmt, UnCompressAmt, 0.0, LIVE | MASTER)                                     \
    X(double, deClipThresholdDB, DeClipThresholdDB, -0.13, LIVE | MASTER)                           \
    X(DeHumBaseMode, deHumBaseMode, DeHumBaseMode, DeHumBaseMode::adaptive, LIVE | MASTER)          \
    X(double, deHumCustomHz, DeHumCustomHz, 60.0, LIVE | MASTER)                                    \
    X(double, deHumHarmonics, DeHumHarmonics, 8.0, LIVE | MASTER)                                   \
    X(double, deClickFreqBias, DeClickFreqBias, 0.5, LIVE | MASTER)                                 \
    X(double, deCrackleFreqBias, DeCrackleFreqBias, 0.5, LIVE | MASTER)                             \
    /* The inner switches: a flipped one is heard, so the live chain watches them too. */           \
    X(bool, cleanupEnabled, CleanupEnabled, true, LIVE | MASTER)                                    \
    X(bool, smoothnessEnabled, SmoothnessEnabled, true, LIVE | MASTER)                              \
    X(bool, staticCutsEnabled, StaticCutsEnabled, true, LIVE | MASTER)                              \
    X(bool, airEnabled, AirEnabled, true, LIVE | MASTER)                                            \
    X(bool, compressionEnabled, CompressionEnabled, true, LIVE | MASTER)                            \
    X(bool, lowEndLevelerEnabled, LowEndLevelerEnabled, true, LIVE | MASTER)                        \
    X(bool, impactEnabled, ImpactEnabled, true, LIVE | MASTER)                                      \
    X(bool, analogDepthEnabled, AnalogDepthEnabled, true, LIVE | MASTER | KEPT)                     \
    /* Settings the live chain does not read. */                                                    \
    X(std::optional<DynamicEQProfile>, adaptiveBalancePreviousDynamicEQ, AdaptiveBalancePreviousDynamicEQ, std::nullopt, MASTER) \
    X(std::optional<StereoStemEQState>, stereoStemEQ, StereoStemEQ, std::nullopt, MASTER | KEPT)   \
    X(double, deWarbleAmt, DeWarbleAmt, 0.0, MASTER)                                                \
    X(double, transientReconstructAmt, TransientReconstructAmt, 0.0, MASTER)                        \
    X(bool, deNoiseProfileLearned, DeNoiseProfileLearned, false, MASTER)                            \
    X(bool, deNoiseIsLearning, DeNoiseIsLearning, false, 0)                                         \
    X(VisualQualityMode, visualQuality, VisualQuality, VisualQualityMode::standard, VISUAL)         \
    /* Audition and passages. */                                                                    \
    X(std::vector<AuditionRegion>, auditionRegions, AuditionRegions, {}, 0)                         \
    X(OptUuid, activeAuditionRegionID, ActiveAuditionRegionID, std::nullopt, 0)                     \
    X(bool, auditionEditorActive, AuditionEditorActive, false, 0)                                   \
    X(std::optional<AuditionRegion>, auditionDraft, AuditionDraft, std::nullopt, 0)                 \
    X(AuditionTarget, auditionTarget, AuditionTarget, AuditionTarget::none, 0)                      \
    /* Reference track. */                                                                          \
    X(OptString, referenceURL, ReferenceURL, std::nullopt, 0)                                       \
    X(ReferenceCuePair, referenceCues, ReferenceCues, ReferenceCuePair{}, 0)                   \
    X(ReferenceMatchProfile, referenceMatchProfile, ReferenceMatchProfile, startReferenceMatchProfile(), MASTER | SESSION) \
    X(std::optional<std::vector<EQBandParam>>, eqBandsBeforeReferenceMatch, EqBandsBeforeReferenceMatch, std::nullopt, MASTER | SESSION) \
    X(bool, referenceProfileMatched, ReferenceProfileMatched, false, MASTER | SESSION)              \
    X(bool, spectrumCaptureBusy, SpectrumCaptureBusy, false, 0)                                     \
    X(std::string, spectrumCaptureMessage, SpectrumCaptureMessage, "", 0)                           \
    /* Listening notes. */                                                                          \
    X(std::vector<ListeningNote>, listeningNotes, ListeningNotes, {}, 0)                            \
    X(OptUuid, selectedListeningNoteID, SelectedListeningNoteID, std::nullopt, 0)                   \
    /* Repair workbench. */                                                                         \
    X(bool, repairMode, RepairMode, false, REPAIR)                                                  \
    X(RepairTab, repairTab, RepairTab, RepairTab::restore, 0)                                       \
    X(double, repairViewStart, RepairViewStart, 0.0, 0)                                             \
    X(double, repairViewEnd, RepairViewEnd, 1.0, 0)                                                 \
    X(OptDouble, repairSelectionStart, RepairSelectionStart, std::nullopt, MASTER | REPAIR)         \
    X(OptDouble, repairSelectionEnd, RepairSelectionEnd, std::nullopt, MASTER | REPAIR)             \
    X(bool, repairShowSpectrogram, RepairShowSpectrogram, false, 0)                                 \
    X(bool, repairSpectrogramLoading, RepairSpectrogramLoading, false, 0)                           \
    X(OptRepairTool, repairPreviewTool, RepairPreviewTool, std::nullopt, 0)                         \
    X(OptRepairTool, repairDeltaTool, RepairDeltaTool, std::nullopt, 0)                             \
    X(bool, repairHistoryNeedsReplay, RepairHistoryNeedsReplay, false, MASTER)                      \
    X(RepairTuning, repairTuning, RepairTuning, RepairTuning{}, MASTER | REPAIR)                    \
    X(double, deWarbleMaxCents, DeWarbleMaxCents, 35.0, MASTER)                                     \
    X(double, deWarblePreserve, DeWarblePreserve, 0.72, MASTER)                                     \
    X(double, transientMaxLiftDB, TransientMaxLiftDB, 3.0, MASTER)                                  \
    X(double, transientFocusHz, TransientFocusHz, 120.0, MASTER)                                    \
    X(std::optional<ClipThresholdSuggestion>, deClipDetectionResult, DeClipDetectionResult, std::nullopt, 0) \
    X(OptString, deClipDetectionSignature, DeClipDetectionSignature, std::nullopt, 0)               \
    X(bool, deClipSuggestBusy, DeClipSuggestBusy, false, 0)                                         \
    X(bool, isMeasuringDynamics, IsMeasuringDynamics, false, 0)                                     \
    X(bool, dynamicsMeasureJustLanded, DynamicsMeasureJustLanded, false, 0)                         \
    X(OptString, dynamicsReportSource, DynamicsReportSource, std::nullopt, 0)                       \
    X(std::optional<AlignmentReport>, alignmentReport, AlignmentReport, std::nullopt, 0)            \
    X(OptString, alignmentReportSource, AlignmentReportSource, std::nullopt, 0)                     \
    X(bool, alignFlipPolarity, AlignFlipPolarity, false, MASTER | SESSION)                          \
    X(double, alignDelaySamples, AlignDelaySamples, 0.0, MASTER | SESSION)                          \
    X(std::optional<SourceCheckReport>, sourceCheckReport, SourceCheckReport, std::nullopt, 0)      \
    X(OptString, sourceCheckSource, SourceCheckSource, std::nullopt, 0)                             \
    X(bool, isCheckingSource, IsCheckingSource, false, 0)                                           \
    X(std::optional<ArtifactReport>, artifactReport, ArtifactReport, std::nullopt, 0)               \
    X(OptString, artifactReportSource, ArtifactReportSource, std::nullopt, 0)                       \
    X(bool, isScanningArtifacts, IsScanningArtifacts, false, 0)                                     \
    /* Artifact polish. */                                                                          \
    X(ArtifactRepairDepth, artifactRepairDepth, ArtifactRepairDepth, ArtifactRepairDepth::balanced, MASTER | SESSION) \
    X(Strings, artifactEnabledKinds, ArtifactEnabledKinds, {}, 0)                                   \
    X(OptString, artifactLastApplySummary, ArtifactLastApplySummary, std::nullopt, 0)               \
    X(OptRepairTool, artifactWholeTrackFallbackTool, ArtifactWholeTrackFallbackTool, std::nullopt, 0) \
    X(std::optional<ArtifactPolishUndoState>, artifactPolishUndoState, ArtifactPolishUndoState, std::nullopt, 0) \
    X(std::optional<ArtifactPolishSnapshot>, artifactPolishApplicationBaseline, ArtifactPolishApplicationBaseline, std::nullopt, 0) \
    X(double, artifactBaselineHighMidWidth, ArtifactBaselineHighMidWidth, 100.0, 0)                 \
    X(double, artifactBaselineHighWidth, ArtifactBaselineHighWidth, 100.0, 0)                       \
    /* Resonance scan and stems. */                                                                 \
    X(std::optional<std::vector<ResonanceNotch>>, resonanceScanResults, ResonanceScanResults, std::nullopt, 0) \
    X(bool, resonanceScanRunning, ResonanceScanRunning, false, 0)                                   \
    X(int, resonanceScanGeneration, ResonanceScanGeneration, 0, 0)                                  \
    X(OptInt, resonanceScanFoundCount, ResonanceScanFoundCount, std::nullopt, 0)                    \
    X(bool, stemAnalysisStaleVisible, StemAnalysisStaleVisible, false, 0)

}  // namespace velmar::settings
