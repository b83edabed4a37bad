#include "ui/repair/artifact_view_rules.h"

#include <algorithm>
#include <cmath>

#include "ui/repair/repair_panel_rules.h"

namespace velmar::ui::repair {

using kit::Theme;
using model::RepairTool;

namespace {

const std::set<std::string>& liveKinds() {
    static const std::set<std::string> kinds{"flutter", "resonance", "stereo", "granular"};
    return kinds;
}

kit::AdaptiveColor rgb(double r, double g, double b) { return repairFixed(kit::Rgba{r, g, b, 1}); }

// The nearest whole number, halves away from zero.
long long nearest(double x) { return std::llround(x); }

}  // namespace

const std::vector<std::string>& artifactKindOrder() {
    static const std::vector<std::string> order{"flutter", "transient", "resonance", "stereo", "granular", "clipping"};
    return order;
}

kit::AdaptiveColor artifactKindColor(const std::string& kind) {
    if (kind == "flutter") return rgb(0.98, 0.34, 0.66);
    if (kind == "transient") return rgb(0.98, 0.72, 0.24);
    if (kind == "resonance") return rgb(0.65, 0.38, 1.0);
    if (kind == "stereo") return rgb(0.28, 0.82, 0.72);
    if (kind == "granular") return rgb(0.32, 0.63, 1.0);
    if (kind == "clipping") return repairFixed(Theme::meterWarn);
    return Theme::textSecondary;
}

QString artifactLaneLabel(const std::string& kind) {
    if (kind == "flutter") return QStringLiteral("FLUTTER");
    if (kind == "transient") return QStringLiteral("ATTACKS");
    if (kind == "resonance") return QStringLiteral("RINGING");
    if (kind == "stereo") return QStringLiteral("STEREO");
    if (kind == "granular") return QStringLiteral("TEXTURE");
    if (kind == "clipping") return QStringLiteral("CLIPPING");
    return QString::fromStdString(kind).toUpper();
}

std::vector<ArtifactMapBar> artifactMapBars(const model::ArtifactReport& report, const std::vector<std::string>& kinds,
                                            double mapWidth) {
    std::vector<ArtifactMapBar> bars;
    if (!(report.durationSec > 0.0)) return bars;
    const double plot = std::max(mapWidth - ARTIFACT_MAP_LABEL_WIDTH, 1.0);
    for (const auto& finding : report.findings) {
        const auto lane = std::find(kinds.begin(), kinds.end(), finding.kind);
        if (lane == kinds.end()) continue;
        const double x0 = std::clamp(finding.startSec / report.durationSec, 0.0, 1.0);
        const double x1 = std::clamp(finding.endSec / report.durationSec, x0, 1.0);
        ArtifactMapBar bar;
        bar.lane = static_cast<int>(lane - kinds.begin());
        bar.x = ARTIFACT_MAP_LABEL_WIDTH + plot * x0;
        bar.width = std::max(plot * (x1 - x0), 3.0);
        bar.fillOpacity = finding.score * 0.52 + 0.16;
        bar.outlineOpacity = finding.confidence * 0.55 + 0.35;
        bar.kind = finding.kind;
        bars.push_back(bar);
    }
    return bars;
}

ArtifactVerdict artifactScoreVerdict(double score) {
    if (score < 0.25) return {QStringLiteral("CLEAN"), Theme::positive};
    if (score < 0.55) return {QStringLiteral("LIGHT POLISH"), repairFixed(Theme::meterWarn)};
    return {QStringLiteral("REPAIR ADVISED"), repairFixed(Theme::accent)};
}

std::vector<std::size_t> artifactStrongestMoments(const std::vector<model::ArtifactReport::Finding>& findings) {
    std::vector<std::size_t> order(findings.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return findings[a].score > findings[b].score; });
    if (order.size() > 3) order.resize(3);
    return order;
}

QString artifactMomentsTitle(bool hasFindings) {
    return hasFindings ? QStringLiteral("STRONGEST MOMENTS") : QStringLiteral("NO SIGNIFICANT MOMENTS");
}

QString artifactMomentRange(double startSec, double endSec) {
    return artifactFormatTime(startSec) + QStringLiteral("\u2013") + artifactFormatTime(endSec);
}

std::vector<model::ArtifactReport::Summary> artifactSortedSummaries(
    const std::vector<model::ArtifactReport::Summary>& summaries) {
    const auto& order = artifactKindOrder();
    const auto rank = [&](const std::string& kind) {
        const auto at = std::find(order.begin(), order.end(), kind);
        return at == order.end() ? std::ptrdiff_t{99} : at - order.begin();
    };
    auto sorted = summaries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const auto& a, const auto& b) { return rank(a.kind) < rank(b.kind); });
    return sorted;
}

QString artifactFormatTime(double seconds) {
    const long long whole = std::isfinite(seconds) ? std::max(nearest(seconds), 0LL) : 0LL;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString artifactScanButtonTitle(bool analysisCurrent) {
    return analysisCurrent ? QStringLiteral("Scan Again") : QStringLiteral("Scan Track");
}

QString artifactScanButtonTooltip(bool scanning) {
    return scanning ? QStringLiteral("A scan is already running.")
                    : QStringLiteral("Scan the current working source again. This is read-only and does not change "
                                     "the sound.");
}

QString artifactScanButtonHint(bool scanning) { return scanning ? QStringLiteral("A scan is already running.") : QString(); }

bool artifactLiveIssueSelected(const std::set<std::string>& enabledKinds) {
    return std::any_of(enabledKinds.begin(), enabledKinds.end(),
                       [](const std::string& kind) { return liveKinds().count(kind) > 0; });
}

QString artifactApplyPolishTitle(const std::set<std::string>& enabledKinds) {
    return artifactLiveIssueSelected(enabledKinds) ? QStringLiteral("Apply Polish Live")
                                                   : QStringLiteral("Select a Live Issue");
}

std::optional<QString> artifactApplyPolishDisabledReason(const std::set<std::string>& enabledKinds) {
    if (artifactLiveIssueSelected(enabledKinds)) return std::nullopt;
    return QStringLiteral("Select a live issue (flutter, resonance, stereo, or granular) first.");
}

QString artifactApplyPolishTooltip(const std::set<std::string>& enabledKinds) {
    if (const auto reason = artifactApplyPolishDisabledReason(enabledKinds)) return *reason;
    return QStringLiteral("Apply the selected recommendations through Velmar's live Air, Smoothness and Stereo "
                          "processors.");
}

bool artifactShowsClippingNote(const std::set<std::string>& enabledKinds) { return enabledKinds.count("clipping") > 0; }

QString artifactSeverityWord(double score) {
    if (score < 0.25) return QStringLiteral("LOW");
    if (score < 0.55) return QStringLiteral("MED");
    return QStringLiteral("HIGH");
}

QString artifactAffectedText(double affectedPercent) {
    return repairFigure(affectedPercent, 0, QStringLiteral("% of sampled moments"));
}

QString artifactDepthTitle(model::ArtifactRepairDepth depth) {
    switch (depth) {
    case model::ArtifactRepairDepth::gentle: return QStringLiteral("Gentle");
    case model::ArtifactRepairDepth::balanced: return QStringLiteral("Balanced");
    case model::ArtifactRepairDepth::deep: return QStringLiteral("Deep");
    }
    return QStringLiteral("Balanced");
}

ArtifactBannerLook artifactResultBanner(const QString& summary) {
    if (summary.startsWith(QStringLiteral("Already covered")))
        return {kit::VelmarWorkspaceState::noIssue, QStringLiteral("No issue detected")};
    if (summary.startsWith(QStringLiteral("Artifact polish undone")))
        return {kit::VelmarWorkspaceState::completed, QStringLiteral("Polish undone")};
    return {kit::VelmarWorkspaceState::completed, QStringLiteral("Complete")};
}

std::vector<ArtifactSourceAction> artifactSourceActions(bool suggestDeNoise, bool suggestDeClip) {
    std::vector<ArtifactSourceAction> actions;
    if (suggestDeNoise) actions.push_back({QStringLiteral("Prepare De-noise"), "granular"});
    if (suggestDeClip) actions.push_back({QStringLiteral("Prepare De-clip"), "clipping"});
    return actions;
}

QString artifactScopeLabel(bool scopeChosen, bool wholeTrack) {
    if (!scopeChosen) return QStringLiteral("Choose a repair scope");
    return QStringLiteral("Repair scope: ") + (wholeTrack ? QStringLiteral("Whole Track") : QStringLiteral("Selection"));
}

bool artifactSelectionButtonActive(bool scopeChosen, bool wholeTrack) { return scopeChosen && !wholeTrack; }

std::optional<QString> artifactProcessorDisabledReason(const ArtifactProcessorInputs& in) {
    if (in.busy && !in.playing) return QStringLiteral("Preview is rendering.");
    if (!in.scopeChosen) return QStringLiteral("Choose a waveform selection or Whole Track first.");
    if (!repairAmountIsSet(in.amount)) return QStringLiteral("Raise the amount above zero.");
    return std::nullopt;
}

namespace {
bool usableNow(const ArtifactProcessorInputs& in) { return in.scopeChosen && in.usable; }
}  // namespace

bool artifactProcessorPreviewEnabled(const ArtifactProcessorInputs& in) {
    return !in.busy && (usableNow(in) || in.playing);
}

bool artifactProcessorApplyEnabled(const ArtifactProcessorInputs& in) { return usableNow(in); }

QString artifactProcessorPreviewTitle(const ArtifactProcessorInputs& in) {
    if (in.busy) return QStringLiteral("Rendering\u2026");
    if (in.playing) return QStringLiteral("Stop");
    return QStringLiteral("Preview");
}

QString artifactProcessorPreviewTooltip(const ArtifactProcessorInputs& in) {
    return artifactProcessorDisabledReason(in).value_or(QStringLiteral("Preview this processor on the chosen scope."));
}

QString artifactProcessorApplyTitle(const ArtifactProcessorInputs& in) {
    return in.wholeTrack ? QStringLiteral("Apply to Whole Track") : QStringLiteral("Apply to Selection");
}

QString artifactProcessorApplyTooltip(const ArtifactProcessorInputs& in) {
    return artifactProcessorDisabledReason(in).value_or(QStringLiteral("Bake this processor into the working source."));
}

bool artifactProcessorOutlineLit(const ArtifactProcessorInputs& in) { return repairAmountIsSet(in.amount) || in.playing; }

QString artifactProcessorFooter(bool scopeChosen, bool wholeTrack) {
    if (!scopeChosen) return QStringLiteral("Preview and Apply unlock after choosing Selection or Whole Track");
    return (wholeTrack ? QStringLiteral("Whole track") : QStringLiteral("Selected passage")) +
           QStringLiteral(" ready for Preview / Apply");
}

QString artifactCentsText(double cents) { return QString::number(nearest(cents)) + QStringLiteral(" cents"); }

QString artifactPercentText(double fraction) { return QString::number(nearest(fraction * 100.0)) + QStringLiteral("%"); }

QString artifactLiftText(double liftDB) { return repairFigure(liftDB, 1, QStringLiteral(" dB")); }

QString artifactFocusText(double hz) {
    if (hz < 1000.0) return QString::number(nearest(hz)) + QStringLiteral(" Hz");
    return repairFigure(hz / 1000.0, 1, QStringLiteral(" kHz"));
}

}  // namespace velmar::ui::repair
