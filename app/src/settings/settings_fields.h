#pragma once
// Every stored setting of the document: its type, start value and flags. The store's members,
// getters, setters, start values and the live set all come from this list, so a setting cannot be
// added to one of them and forgotten in another.
//
// X(Type, name, Name, start, flags). The mastering settings come first: the rows of
// model/processing/mastering_settings.h that the store holds, in that table's order, with its
// store columns. The store's own settings follow by subject: the listening toggles and the
// analysis the live chain reads, then the rest.
//
// Flags (settings_store.h): LIVE the live-settings tracking watches it; MASTER it is part of the
// captured mastering state; KEPT a new session leaves it as it is (every mastering row
// without it goes back to its start value in `resetForNewSession`, document/session_work.cpp);
// REPAIR / VISUAL / SESSION the other tracking loops that watch it.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/documents/listening_note.h"
#include "model/processing/artifact_polish.h"
#include "model/processing/clarity_settings.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_band.h"
#include "model/processing/mastering_settings.h"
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

// A mastering_settings.h row as the store holds it (its store column): REQ and OWN plainly, OPT as
// an optional that starts empty, NO not at all.
#define VELMAR_SETTINGS_STORE_ROW(X, name, Type, neutral, live, state, preset, request, engine, option, suggestion, \
                                  key, apply, lo, hi, store, Name, flags, fingerprint, sec, rule, near, session,   \
                                  ...)                                                                            \
    VELMAR_SETTINGS_STORE_ROW_##store(X, Type, name, Name, VELMAR_SETTING_START(neutral, __VA_ARGS__), flags)
#define VELMAR_SETTINGS_STORE_ROW_REQ(X, Type, name, Name, start, flags) X(Type, name, Name, start, flags)
#define VELMAR_SETTINGS_STORE_ROW_OWN(X, Type, name, Name, start, flags) X(Type, name, Name, start, flags)
#define VELMAR_SETTINGS_STORE_ROW_OPT(X, Type, name, Name, start, flags) \
    X(std::optional<Type>, name, Name, std::nullopt, flags)
#define VELMAR_SETTINGS_STORE_ROW_NO(X, Type, name, Name, start, flags)

#define VELMAR_SETTINGS_FIELDS(X)                                                                   \
    VELMAR_MASTERING_SETTINGS_WITH(VELMAR_SETTINGS_STORE_ROW, X)                                    \
    /* The listening toggles and the analysis: the live chain reads them too. */                   \
    X(bool, bassControlDeltaListen, BassControlDeltaListen, false, LIVE)                            \
    X(bool, colorDeltaListen, ColorDeltaListen, false, LIVE | KEPT)                                 \
    X(OptInt, saturatorSoloBand, SaturatorSoloBand, std::nullopt, LIVE)                             \
    X(bool, sootheDeltaListen, SootheDeltaListen, false, LIVE)                                      \
    X(OptInt, sootheSoloBand, SootheSoloBand, std::nullopt, LIVE)                                   \
    X(bool, clarityDeltaListen, ClarityDeltaListen, false, LIVE)                                    \
    X(bool, airDeltaListen, AirDeltaListen, false, LIVE)                                            \
    X(OptString, resonanceListenID, ResonanceListenID, std::nullopt, LIVE)                          \
    X(OptInt, dynEqSoloBand, DynEqSoloBand, std::nullopt, LIVE)                                     \
    X(bool, dynEqDeltaListen, DynEqDeltaListen, false, LIVE)                                        \
    X(std::optional<Analysis>, analysis, Analysis, std::nullopt, LIVE)                              \
    /* Settings the live chain does not read. */                                                    \
    X(std::optional<StereoStemEQState>, stereoStemEQ, StereoStemEQ, std::nullopt, MASTER | KEPT)   \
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
    X(std::optional<ClipThresholdSuggestion>, deClipDetectionResult, DeClipDetectionResult, std::nullopt, 0) \
    X(OptString, deClipDetectionSignature, DeClipDetectionSignature, std::nullopt, 0)               \
    X(bool, deClipSuggestBusy, DeClipSuggestBusy, false, 0)                                         \
    X(bool, isMeasuringDynamics, IsMeasuringDynamics, false, 0)                                     \
    X(bool, dynamicsMeasureJustLanded, DynamicsMeasureJustLanded, false, 0)                         \
    X(OptString, dynamicsReportSource, DynamicsReportSource, std::nullopt, 0)                       \
    X(std::optional<AlignmentReport>, alignmentReport, AlignmentReport, std::nullopt, 0)            \
    X(OptString, alignmentReportSource, AlignmentReportSource, std::nullopt, 0)                     \
    X(double, alignDelaySamples, AlignDelaySamples, 0.0, MASTER | SESSION)                          \
    X(std::optional<SourceCheckReport>, sourceCheckReport, SourceCheckReport, std::nullopt, 0)      \
    X(OptString, sourceCheckSource, SourceCheckSource, std::nullopt, 0)                             \
    X(bool, isCheckingSource, IsCheckingSource, false, 0)                                           \
    X(std::optional<ArtifactReport>, artifactReport, ArtifactReport, std::nullopt, 0)               \
    X(OptString, artifactReportSource, ArtifactReportSource, std::nullopt, 0)                       \
    X(bool, isScanningArtifacts, IsScanningArtifacts, false, 0)                                     \
    /* Artifact polish. */                                                                          \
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
