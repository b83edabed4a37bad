#pragma once
// The Artifacts tab's words, switches, colours and geometry as pure functions of plain values:
// the kind order and colours, the timeline map's bars, the score badge, the strongest moments,
// the time format, the scan button, the recommended polish card and the processor deck. The
// views read the model into these inputs and draw what they return; tests check the rules here
// without a window.
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/processing/setting_enums.h"
#include "model/reports/engine_diagnosis.h"
#include "ui/kit/theme.h"
#include "ui/kit/workspace_state.h"

namespace velmar::ui::repair {

// ---- Kinds ----

// "flutter", "transient", "resonance", "stereo", "granular", "clipping": the order wherever
// kinds are listed, and the map's lanes top to bottom.
const std::vector<std::string>& artifactKindOrder();
// One colour per kind across the whole tab; an unknown kind takes the secondary text colour.
kit::AdaptiveColor artifactKindColor(const std::string& kind);
// The lane label; an unknown kind is shown in upper case.
QString artifactLaneLabel(const std::string& kind);

// ---- The map, the badge and the strongest moments ----

inline constexpr double ARTIFACT_MAP_LABEL_WIDTH = 90.0;

struct ArtifactMapBar {
    int lane = 0;
    double x = 0.0;  // from the map's left edge, label column included
    double width = 0.0;
    double fillOpacity = 0.0;
    double outlineOpacity = 0.0;
    std::string kind;
};
// The bars of a map `mapWidth` wide, in the report's order (a later one paints over an earlier
// one). Findings of a kind not in `kinds` are left out; a report without a length has no bars.
std::vector<ArtifactMapBar> artifactMapBars(const model::ArtifactReport& report, const std::vector<std::string>& kinds,
                                            double mapWidth);

struct ArtifactVerdict {
    QString text;
    kit::AdaptiveColor dot;
};
// "CLEAN" below 0.25, "LIGHT POLISH" below 0.55, else "REPAIR ADVISED".
ArtifactVerdict artifactScoreVerdict(double score);

// The indices of at most three findings, highest score first, equal scores in the report's order.
std::vector<std::size_t> artifactStrongestMoments(const std::vector<model::ArtifactReport::Finding>& findings);
QString artifactMomentsTitle(bool hasFindings);
// "start–end" of a finding.
QString artifactMomentRange(double startSec, double endSec);

// The summaries in kind order; unknown kinds last, each group in the report's order.
std::vector<model::ArtifactReport::Summary> artifactSortedSummaries(
    const std::vector<model::ArtifactReport::Summary>& summaries);

// "m:ss" of the nearest whole second (halves away from zero), never below 0:00.
QString artifactFormatTime(double seconds);

// ---- The header ----

QString artifactScanButtonTitle(bool analysisCurrent);
QString artifactScanButtonTooltip(bool scanning);
// The accessibility hint: the reason while scanning, else empty.
QString artifactScanButtonHint(bool scanning);

// ---- The recommended polish card ----

// Whether one of the four live kinds (flutter, resonance, stereo, granular) is selected.
bool artifactLiveIssueSelected(const std::set<std::string>& enabledKinds);
QString artifactApplyPolishTitle(const std::set<std::string>& enabledKinds);
QString artifactApplyPolishTooltip(const std::set<std::string>& enabledKinds);
std::optional<QString> artifactApplyPolishDisabledReason(const std::set<std::string>& enabledKinds);
bool artifactShowsClippingNote(const std::set<std::string>& enabledKinds);
inline const QString ARTIFACT_CLIPPING_NOTE =
    QStringLiteral("Clipping needs De-clip Preview / Apply below; it is never included in live polish.");
// "LOW" below 0.25, "MED" below 0.55, else "HIGH".
QString artifactSeverityWord(double score);
// "%.0f% of sampled moments".
QString artifactAffectedText(double affectedPercent);
// "Gentle", "Balanced", "Deep".
QString artifactDepthTitle(model::ArtifactRepairDepth depth);

struct ArtifactBannerLook {
    kit::VelmarWorkspaceState state = kit::VelmarWorkspaceState::completed;
    QString title;
};
// The result banner for the model's last apply summary.
ArtifactBannerLook artifactResultBanner(const QString& summary);

struct ArtifactSourceAction {
    QString title;
    std::string kind;
};
// "Prepare De-noise" (granular) then "Prepare De-clip" (clipping), each when suggested.
std::vector<ArtifactSourceAction> artifactSourceActions(bool suggestDeNoise, bool suggestDeClip);

// ---- The processor deck ----

struct ArtifactProcessorInputs {
    model::RepairTool tool = model::RepairTool::deWarble;
    double amount = 0.0;
    bool scopeChosen = false;   // both selection ends are set
    bool wholeTrack = false;    // the chosen scope is the whole track
    bool usable = false;        // the model's canUseRepairTool, asked only with a scope
    bool busy = false;          // this tool's preview is rendering
    bool playing = false;       // this tool's preview plays
};
QString artifactScopeLabel(bool scopeChosen, bool wholeTrack);
bool artifactSelectionButtonActive(bool scopeChosen, bool wholeTrack);
std::optional<QString> artifactProcessorDisabledReason(const ArtifactProcessorInputs& in);
bool artifactProcessorPreviewEnabled(const ArtifactProcessorInputs& in);
bool artifactProcessorApplyEnabled(const ArtifactProcessorInputs& in);
// "Rendering…", "Stop" or "Preview".
QString artifactProcessorPreviewTitle(const ArtifactProcessorInputs& in);
QString artifactProcessorPreviewTooltip(const ArtifactProcessorInputs& in);
QString artifactProcessorApplyTitle(const ArtifactProcessorInputs& in);
QString artifactProcessorApplyTooltip(const ArtifactProcessorInputs& in);
// The accent outline: a set amount or a playing preview.
bool artifactProcessorOutlineLit(const ArtifactProcessorInputs& in);
QString artifactProcessorFooter(bool scopeChosen, bool wholeTrack);
inline const QString ARTIFACT_SELECTION_STATUS =
    QStringLiteral("Drag across the waveform to choose the artifact-repair passage.");

// The sliders' readouts.
QString artifactCentsText(double cents);
QString artifactPercentText(double fraction);
QString artifactLiftText(double liftDB);
QString artifactFocusText(double hz);

}  // namespace velmar::ui::repair
