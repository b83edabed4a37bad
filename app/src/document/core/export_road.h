#pragma once
// What the export road hands between its steps: the rendered (or reused) source of an export.
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "model/reports/master_report.h"
#include "playback/loading/waveform_peaks.h"

namespace velmar::document {

class AppModel;

// The WAV an export encodes, with the engine's report of it and its waveform.
struct FinalExportSource {
    std::string url;
    model::MasterReport report;
    playback::WaveformPeaks peaks;
    // The model's current master handed back as it is: the file stays the model's.
    bool reused = false;
};

// The outcome of a final export render: the source, or the error (a cancellation is
// bridge::OperationCancelled).
struct FinalExportResult {
    std::optional<FinalExportSource> source;
    std::exception_ptr error;
};

using FinalExportDone = std::function<void(AppModel&, FinalExportResult)>;

// The status and stage texts of the export road.
inline constexpr const char* EXPORT_PREPARING_STAGE = "Preparing final export\u2026";
inline constexpr const char* EXPORT_RENDERING_STAGE = "Rendering final master\u2026";
inline constexpr const char* EXPORT_RENDERING_STATUS = "Rendering final master for export\u2026";
inline constexpr const char* EXPORT_COMPLETE_STAGE = "Export complete.";
inline constexpr const char* EXPORT_CANCELLING = "Cancelling export\u2026";
inline constexpr const char* EXPORT_CANCELLED = "Export cancelled.";
inline constexpr const char* EXPORT_NO_AUDIO = "No audio is loaded.";

}  // namespace velmar::document
