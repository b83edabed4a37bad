#include "ui/kit/workspace_state.h"

#include <QCoreApplication>

namespace velmar::ui::kit {
namespace {

struct WorkspaceStateRow {
    VelmarWorkspaceState state;
    std::string_view raw;
    const char* title;
    const char* icon;
    const char* explanation;
};

constexpr std::array<WorkspaceStateRow, 11> workspace_state_rows{{
    {VelmarWorkspaceState::playToAnalyze, "playToAnalyze", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Play to analyze"),
     "play.circle", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Start playback to fill this display.")},
    {VelmarWorkspaceState::noSignal, "noSignal", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "No signal yet"),
     "waveform.slash", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Waiting for a measurable signal.")},
    {VelmarWorkspaceState::analyzerDisabled, "analyzerDisabled", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Analyzer off"),
     "eye.slash",
     QT_TRANSLATE_NOOP("VelmarWorkspaceState", "The curve still processes. Turn the analyzer on to see captured audio.")},
    {VelmarWorkspaceState::analyzing, "analyzing", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Analyzing"),
     "waveform.badge.magnifyingglass",
     QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Measuring this source without changing the sound.")},
    {VelmarWorkspaceState::noIssue, "noIssue", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "No issue detected"),
     "checkmark.circle.fill", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Nothing to fix in this scope.")},
    {VelmarWorkspaceState::selectionRecommended, "selectionRecommended",
     QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Choose a selection"), "scope",
     QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Choose a waveform selection or Whole Track first.")},
    {VelmarWorkspaceState::wholeTrackFallback, "wholeTrackFallback",
     QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Whole track fallback"), "rectangle.expand.vertical",
     QT_TRANSLATE_NOOP("VelmarWorkspaceState",
                       "No confident passage was found, so this uses the whole track. Preview before applying.")},
    {VelmarWorkspaceState::bypassed, "bypassed", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Bypassed"),
     "power.circle.fill", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Settings are preserved.")},
    {VelmarWorkspaceState::inProgress, "inProgress", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Working"), "hourglass",
     QT_TRANSLATE_NOOP("VelmarWorkspaceState", "This will be ready in a moment.")},
    {VelmarWorkspaceState::completed, "completed", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Complete"),
     "checkmark.circle.fill", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Finished successfully.")},
    {VelmarWorkspaceState::recoverableError, "recoverableError", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Could not finish"),
     "exclamationmark.triangle.fill", QT_TRANSLATE_NOOP("VelmarWorkspaceState", "Try again, or choose a different scope.")},
}};

const WorkspaceStateRow& workspace_state_row(VelmarWorkspaceState state) {
    return workspace_state_rows[static_cast<std::size_t>(state)];
}

}  // namespace

const std::array<VelmarWorkspaceState, 11>& allWorkspaceStates() {
    static const std::array<VelmarWorkspaceState, 11> all = [] {
        std::array<VelmarWorkspaceState, 11> states{};
        for (std::size_t i = 0; i < states.size(); ++i) states[i] = workspace_state_rows[i].state;
        return states;
    }();
    return all;
}

std::string_view rawValue(VelmarWorkspaceState state) { return workspace_state_row(state).raw; }

std::optional<VelmarWorkspaceState> workspaceStateFromRaw(std::string_view raw) {
    for (const auto& row : workspace_state_rows)
        if (row.raw == raw) return row.state;
    return std::nullopt;
}

QString title(VelmarWorkspaceState state) {
    return QCoreApplication::translate("VelmarWorkspaceState", workspace_state_row(state).title);
}

QString icon(VelmarWorkspaceState state) { return QString::fromLatin1(workspace_state_row(state).icon); }

QString explanation(VelmarWorkspaceState state) {
    return QCoreApplication::translate("VelmarWorkspaceState", workspace_state_row(state).explanation);
}

AdaptiveColor tint(VelmarWorkspaceState state) {
    using S = VelmarWorkspaceState;
    switch (state) {
        case S::playToAnalyze:
        case S::analyzing:
        case S::inProgress: return AdaptiveColor{Theme::accent, Theme::accent};
        case S::noSignal: return Theme::textSecondary;
        case S::analyzerDisabled:
        case S::selectionRecommended:
        case S::wholeTrackFallback:
        case S::bypassed: return AdaptiveColor{Theme::meterWarn, Theme::meterWarn};
        case S::noIssue:
        case S::completed: return Theme::positive;
        case S::recoverableError: return AdaptiveColor{Theme::meterDanger, Theme::meterDanger};
    }
    return Theme::textSecondary;
}

VelmarChipKind actionChipKind(VelmarWorkspaceState state) {
    using S = VelmarWorkspaceState;
    switch (state) {
        case S::wholeTrackFallback:
        case S::bypassed:
        case S::recoverableError: return VelmarChipKind::signal;
        case S::noIssue:
        case S::completed: return VelmarChipKind::positive;
        default: return VelmarChipKind::primary;
    }
}

bool showsSpinner(VelmarWorkspaceState state) {
    return state == VelmarWorkspaceState::analyzing || state == VelmarWorkspaceState::inProgress;
}

}  // namespace velmar::ui::kit
