#pragma once
// The words and switches of the FIND & REPAIR block as pure functions: the scan button, which
// results show for the scan and the working source, the findings' count line, row and inspector
// texts, the preview button of the inspector and the spectral readouts. Every readout uses a full
// stop.
#include <QString>

#include <optional>
#include <string>

#include "model/processing/setting_enums.h"
#include "model/source/repair_scan_report.h"

namespace velmar::ui::repair {

inline const QString REPAIR_WORKBENCH_TITLE = QStringLiteral("FIND & REPAIR");
inline const QString REPAIR_AUDIO_CHANGED = QStringLiteral("Audio changed. Re-scan to review the current source.");
inline const QString REPAIR_NO_FINDINGS =
    QStringLiteral("No restoration candidates found. You can still select and repair a passage manually.");
inline const QString REPAIR_SCAN_CAPPED =
    QStringLiteral("The scan limited its results. Review these passages, then re-scan for remaining issues.");
inline const QString REPAIR_SPECTRAL_HINT = QStringLiteral("Select a time and frequency area in the spectrogram.");
inline const QString REPAIR_RECONSTRUCT_NOTE = QStringLiteral(
    "Reconstruction uses nearby sound for patches up to 0.5 seconds. Longer areas use attenuation.");

// "Re-scan" once a scan has run, "Scan for Problems" before.
QString repairScanButtonLabel(bool hasScanSource);

// The scan's results row.
enum class RepairScanResults { none, audioChanged, empty, findings };
// The scan belongs to the working source: the same path, or both absent.
bool repairScanIsCurrent(const std::optional<std::string>& scanSource, const std::optional<std::string>& workingSource);
RepairScanResults repairScanResults(const std::optional<std::string>& scanSource,
                                    const std::optional<std::string>& workingSource, bool findingsEmpty);

// "<n> passages to review" (the same wording for one).
QString repairFindingsCountText(size_t count);
// "%.2f–%.2f s".
QString repairFindingTimesText(double start, double end);
// "Select DE-CLICK, 12.30 to 12.42 seconds".
QString repairFindingAccessibleLabel(const model::RepairFinding& finding);
// "%.0f%% confidence" of confidence × 100.
QString repairFindingConfidenceText(double confidence);
// "Suggested amount %.0f%%" of amount × 100.
QString repairFindingSuggestedText(double amount);
// The inspector's preview button reads "Stop preview" only while the preview of the inspected
// finding's tool is active.
bool repairInspectorShowsStop(bool previewActive, const std::optional<model::RepairTool>& previewTool,
                              model::RepairTool findingTool);

// "%0.0f–%0.0f Hz" and "%0.0f%%" of the spectral amount × 100.
QString repairSpectralBandText(double lowHz, double highHz);
QString repairSpectralAmountText(double amount);

}  // namespace velmar::ui::repair
