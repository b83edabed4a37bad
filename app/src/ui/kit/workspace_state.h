#pragma once
// The situations in which a display, analyser or repair panel has nothing ordinary to show, each
// with its fixed title, symbol, one-sentence explanation, tint and action-chip kind. The raw value
// is the case's name; it is what settings and scripts store.
#include <QString>

#include <array>
#include <optional>
#include <string_view>

#include "ui/kit/buttons.h"
#include "ui/kit/theme.h"

namespace velmar::ui::kit {

enum class VelmarWorkspaceState {
    playToAnalyze,
    noSignal,
    analyzerDisabled,
    analyzing,
    noIssue,
    selectionRecommended,
    wholeTrackFallback,
    bypassed,
    inProgress,
    completed,
    recoverableError,
};

// Every case in declaration order.
const std::array<VelmarWorkspaceState, 11>& allWorkspaceStates();

std::string_view rawValue(VelmarWorkspaceState state);
// Exactly the eleven case names are accepted; any other text (other capitalisation included)
// gives no state.
std::optional<VelmarWorkspaceState> workspaceStateFromRaw(std::string_view raw);

QString title(VelmarWorkspaceState state);
// The symbol's name, as the glyph resources know it.
QString icon(VelmarWorkspaceState state);
QString explanation(VelmarWorkspaceState state);
AdaptiveColor tint(VelmarWorkspaceState state);
VelmarChipKind actionChipKind(VelmarWorkspaceState state);
// Working states show a spinner in place of their symbol (banner and panel only).
bool showsSpinner(VelmarWorkspaceState state);

}  // namespace velmar::ui::kit
