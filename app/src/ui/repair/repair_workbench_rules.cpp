#include "ui/repair/repair_workbench_rules.h"

#include "ui/repair/repair_history_rules.h"

namespace velmar::ui::repair {

QString repairScanButtonLabel(bool hasScanSource) {
    return hasScanSource ? QStringLiteral("Re-scan") : QStringLiteral("Scan for Problems");
}

bool repairScanIsCurrent(const std::optional<std::string>& scanSource, const std::optional<std::string>& workingSource) {
    return scanSource == workingSource;
}

RepairScanResults repairScanResults(const std::optional<std::string>& scanSource,
                                    const std::optional<std::string>& workingSource, bool findingsEmpty) {
    if (!scanSource) return RepairScanResults::none;
    if (!workingSource || *workingSource != *scanSource) return RepairScanResults::audioChanged;
    return findingsEmpty ? RepairScanResults::empty : RepairScanResults::findings;
}

QString repairFindingsCountText(size_t count) {
    return QString::number(qulonglong(count)) + QStringLiteral(" passages to review");
}

QString repairFindingTimesText(double start, double end) {
    return repairDecimalText(start, 2) + QStringLiteral("\u2013") + repairDecimalText(end, 2) + QStringLiteral(" s");
}

QString repairFindingAccessibleLabel(const model::RepairFinding& finding) {
    const std::string_view title = model::title(finding.tool);
    return QStringLiteral("Select ") + QString::fromUtf8(title.data(), qsizetype(title.size())) + QStringLiteral(", ") +
           repairDecimalText(finding.start, 2) + QStringLiteral(" to ") + repairDecimalText(finding.end, 2) +
           QStringLiteral(" seconds");
}

QString repairFindingConfidenceText(double confidence) {
    return repairDecimalText(confidence * 100.0, 0) + QStringLiteral("% confidence");
}

QString repairFindingSuggestedText(double amount) {
    return QStringLiteral("Suggested amount ") + repairDecimalText(amount * 100.0, 0) + QStringLiteral("%");
}

bool repairInspectorShowsStop(bool previewActive, const std::optional<model::RepairTool>& previewTool,
                              model::RepairTool findingTool) {
    return previewActive && previewTool == findingTool;
}

QString repairSpectralBandText(double lowHz, double highHz) {
    return repairDecimalText(lowHz, 0) + QStringLiteral("\u2013") + repairDecimalText(highHz, 0) + QStringLiteral(" Hz");
}

QString repairSpectralAmountText(double amount) { return repairDecimalText(amount * 100.0, 0) + QStringLiteral("%"); }

}  // namespace velmar::ui::repair
