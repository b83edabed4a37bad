#pragma once
// The observable state of the document workflow: the first processing of a new song, the
// analysis the Smart run fills, the two waveforms, the export and codec-preview state the export
// dialogs watch, and the document values a new session puts back. Listed once here and joined to
// the model's document fields, so each gets the model's getter, gated setter and DocProp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exporting/export_review.h"
#include "model/documents/mastering_state.h"
#include "model/documents/pending_import.h"
#include "model/processing/reference_match.h"
#include "model/processing/setting_enums.h"
#include "model/records/value_types.h"
#include "model/reports/analysis.h"
#include "model/reports/smart_genre_guidance.h"
#include "playback/loading/waveform_peaks.h"

namespace velmar::document {

// One encoded codec preview: its format, the decoded preview's true peak and loudness, the
// target's ceiling when the run started, and the encoded file.
struct CodecPreviewResult {
    model::Uuid id = model::Uuid::random();
    model::ExportFormat format = model::ExportFormat::mp3High;
    double truePeakDB = 0.0;
    double lufs = 0.0;
    double ceilingDB = 0.0;
    std::string previewURL;

    bool operator==(const CodecPreviewResult&) const = default;
};

// X(Type, name, Name, start), as the model's document fields.
#define VELMAR_WORKFLOW_FIELDS(X)                                                                  \
    X(bool, isInitialProcessing, IsInitialProcessing, false)                                       \
    X(double, initialProcessingProgress, InitialProcessingProgress, 0.0)                           \
    X(bool, isAnalyzing, IsAnalyzing, false)                                                       \
    X(double, analyzeProgress, AnalyzeProgress, 0.0)                                               \
    X(std::optional<std::string>, analysisRawJSON, AnalysisRawJSON, std::nullopt)                  \
    X(std::optional<model::PendingImport>, pendingImport, PendingImport, std::nullopt)             \
    X(playback::WaveformPeaks, originalWave, OriginalWave, playback::WaveformPeaks{})              \
    X(playback::WaveformPeaks, masteredWave, MasteredWave, playback::WaveformPeaks{})              \
    X(model::SmartGenreGuidance, smartGenreGuidance, SmartGenreGuidance, model::SmartGenreGuidance{}) \
    X(std::optional<model::Uuid>, activeCustomPresetID, ActiveCustomPresetID, std::nullopt)        \
    X(bool, isCustomPresetModified, IsCustomPresetModified, false)                                 \
    X(std::optional<model::Analysis>, referenceAnalysis, ReferenceAnalysis, std::nullopt)          \
    X(std::optional<model::ReferenceMatchSnapshot>, referenceMatchSnapshot, ReferenceMatchSnapshot, std::nullopt) \
    X(std::vector<model::MasterSnapshot>, snapshots, Snapshots, {})                                \
    X(std::optional<model::Uuid>, loadedSnapshotID, LoadedSnapshotID, std::nullopt)                \
    X(bool, isExporting, IsExporting, false)                                                       \
    X(double, exportProgress, ExportProgress, 0.0)                                                 \
    X(std::string, exportStage, ExportStage, "")                                                   \
    X(std::string, exportFormatLabel, ExportFormatLabel, "")                                       \
    X(std::string, exportFileName, ExportFileName, "")                                             \
    X(std::optional<std::string>, exportSuccessMessage, ExportSuccessMessage, std::nullopt)        \
    X(std::optional<std::string>, exportQualityWarning, ExportQualityWarning, std::nullopt)        \
    X(std::optional<exporting::ExportCompletion>, exportCompletion, ExportCompletion, std::nullopt) \
    X(std::vector<exporting::FinishedExportReview>, finishedExportReviews, FinishedExportReviews, {}) \
    X(bool, codecPreviewRunning, CodecPreviewRunning, false)                                       \
    X(std::vector<CodecPreviewResult>, codecPreviewResults, CodecPreviewResults, {})               \
    X(std::optional<std::string>, codecPreviewError, CodecPreviewError, std::nullopt)              \
    X(std::optional<std::string>, codecPreviewFingerprint, CodecPreviewFingerprint, std::nullopt)  \
    X(int64_t, codecPreviewRate, CodecPreviewRate, 0)                                              \
    X(std::optional<std::string>, codecPreviewPlayingURL, CodecPreviewPlayingURL, std::nullopt)    \
    X(std::optional<std::string>, codecPreviewLoadingURL, CodecPreviewLoadingURL, std::nullopt)

}  // namespace velmar::document
