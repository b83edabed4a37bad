#pragma once
// The document's source, stem-session, stereo stem-EQ and repair state: the observable part is
// joined to the model's document fields (getter, gated setter, in-place modifier and DocProp);
// the plain part is bookkeeping no view watches, so it is stored without notifying anyone.
#include <QUrl>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/records/value_types.h"
#include "model/reports/stem_report.h"
#include "model/source/repair_history_entry.h"
#include "model/source/repair_scan_report.h"
#include "model/source/repair_spectrogram.h"
#include "model/source/stem.h"
#include "model/source/stem_repair.h"
#include "playback/loading/waveform_peaks.h"
#include "playback/monitoring/headphone_setup.h"

namespace velmar::document {

// Stem-keyed tables, ordered by identifier so that equal contents compare equal.
template <class T>
using StemTable = std::map<model::Uuid, T>;
using StemSet = std::set<model::Uuid>;

// X(Type, name, Name, start), as the model's document fields. Muted and soloed stems are lists
// because the mastering state carries them in that form.
#define VELMAR_SESSION_FIELDS(X)                                                                   \
    X(std::optional<model::Date>, analysisCompletedAt, AnalysisCompletedAt, std::nullopt)          \
    X(bool, isSummingStems, IsSummingStems, false)                                                 \
    X(double, summingProgress, SummingProgress, 0.0)                                               \
    X(std::string, summingLabel, SummingLabel, "")                                                 \
    X(std::vector<model::Stem>, stems, Stems, {})                                                  \
    X(std::optional<std::string>, stemSessionName, StemSessionName, std::nullopt)                  \
    X(std::optional<model::StemReport>, stemReport, StemReport, std::nullopt)                      \
    X(std::optional<std::vector<std::string>>, analyzedStemSignature, AnalyzedStemSignature, std::nullopt) \
    X(std::set<std::string>, dismissedStemWarnings, DismissedStemWarnings, {})                     \
    X(StemSet, learningResonanceStems, LearningResonanceStems, {})                                 \
    X(StemTable<playback::WaveformPeaks>, stemWaves, StemWaves, {})                                \
    X(StemTable<double>, stemDurations, StemDurations, {})                                         \
    X(StemTable<model::StemRepair>, stemRepairDraft, StemRepairDraft, {})                          \
    X(StemSet, stemRepairBusy, StemRepairBusy, {})                                                 \
    X(StemTable<std::vector<model::RepairFinding>>, stemRepairFindings, StemRepairFindings, {})    \
    X(StemTable<std::string>, stemRepairScanSources, StemRepairScanSources, {})                    \
    X(StemTable<model::RepairSpectrogram>, stemRepairSpectrograms, StemRepairSpectrograms, {})     \
    X(StemTable<std::string>, stemRepairError, StemRepairError, {})                                \
    X(std::optional<std::string>, pendingStemMemoryWarning, PendingStemMemoryWarning, std::nullopt)      \
    X(std::optional<std::string>, pendingProcessedStemsDirectory, PendingProcessedStemsDirectory, std::nullopt) \
    X(std::optional<playback::HeadphoneProfile>, importedHeadphoneProfile, ImportedHeadphoneProfile, std::nullopt) \
    X(std::vector<model::Uuid>, mutedStems, MutedStems, {})                                        \
    X(std::vector<model::Uuid>, soloedStems, SoloedStems, {})                                      \
    X(StemSet, listeningStems, ListeningStems, {})                                                 \
    X(bool, isPreparingStereoStemEQ, IsPreparingStereoStemEQ, false)                               \
    X(std::optional<std::string>, stereoStemEQError, StereoStemEQError, std::nullopt)              \
    X(model::StereoStemTarget, stereoStemEQTarget, StereoStemEQTarget, model::StereoStemTarget::drums) \
    X(std::optional<model::StereoStemTarget>, stereoStemEQSolo, StereoStemEQSolo, std::nullopt)    \
    X(bool, stereoStemEQDelta, StereoStemEQDelta, false)                                           \
    X(std::optional<std::string>, repairedSourceURL, RepairedSourceURL, std::nullopt)              \
    X(std::vector<model::RepairHistoryEntry>, repairHistory, RepairHistory, {})

// X(Type, name, Name, start): stored silently.
#define VELMAR_DOCUMENT_PLAIN_FIELDS(X)                                                            \
    X(std::optional<std::string>, deNoiseProfileURL, DeNoiseProfileURL, std::nullopt)              \
    X(std::vector<std::optional<QUrl>>, repairUndoStack, RepairUndoStack, {})                      \
    X(std::optional<std::string>, stemSumURL, StemSumURL, std::nullopt)                            \
    X(double, stemHeadroomDB, StemHeadroomDB, 0.0)                                                 \
    X(StemTable<std::string>, stemWaveSource, StemWaveSource, {})                                  \
    X(StemTable<std::vector<std::string>>, stemRepairUndoURLs, StemRepairUndoURLs, {})             \
    X(std::set<std::string>, stemRepairWorkingURLs, StemRepairWorkingURLs, {})                     \
    X(std::optional<model::Uuid>, stemPreviewStemID, StemPreviewStemID, std::nullopt)

}  // namespace velmar::document
