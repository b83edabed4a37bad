// Workspace states: the raw values accepted, and the fixed texts, tints and chip kinds per case.
#include "ui/kit/workspace_state.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>

namespace velmar::ui::kit {
namespace workspace_state_test {

using S = VelmarWorkspaceState;

TEST(WorkspaceState, OnlyTheElevenCaseNamesAreRawValues) {
    struct Case {
        std::string raw;
        std::optional<S> expected;
    };
    const Case cases[] = {
        {"analyzing", S::analyzing},
        {"playToAnalyze", S::playToAnalyze},
        {"recoverableError", S::recoverableError},
        {"Analyzing", std::nullopt},
        {"", std::nullopt},
        {"analyzing ", std::nullopt},
        {"error", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(workspaceStateFromRaw(c.raw), c.expected) << c.raw;
}

TEST(WorkspaceState, AllCasesComeInDeclarationOrderAndRoundTripThroughTheirRawValue) {
    const char* names[] = {"playToAnalyze", "noSignal", "analyzerDisabled", "analyzing", "noIssue",
                           "selectionRecommended", "wholeTrackFallback", "bypassed", "inProgress", "completed",
                           "recoverableError"};
    ASSERT_EQ(allWorkspaceStates().size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(rawValue(allWorkspaceStates()[i]), names[i]);
        EXPECT_EQ(workspaceStateFromRaw(names[i]), allWorkspaceStates()[i]);
    }
}

TEST(WorkspaceState, TitlesSymbolsAndExplanations) {
    struct Case {
        S state;
        const char* title;
        const char* icon;
        const char* explanation;
    };
    const Case cases[] = {
        {S::playToAnalyze, "Play to analyze", "play.circle", "Start playback to fill this display."},
        {S::wholeTrackFallback, "Whole track fallback", "rectangle.expand.vertical",
         "No confident passage was found, so this uses the whole track. Preview before applying."},
        {S::recoverableError, "Could not finish", "exclamationmark.triangle.fill",
         "Try again, or choose a different scope."},
        {S::analyzing, "Analyzing", "waveform.badge.magnifyingglass",
         "Measuring this source without changing the sound."},
        {S::inProgress, "Working", "hourglass", "This will be ready in a moment."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(title(c.state), QString::fromUtf8(c.title));
        EXPECT_EQ(icon(c.state), QString::fromUtf8(c.icon));
        EXPECT_EQ(explanation(c.state), QString::fromUtf8(c.explanation));
    }
}

TEST(WorkspaceState, TintsAndActionChipKinds) {
    const AdaptiveColor accent{Theme::accent, Theme::accent};
    const AdaptiveColor warn{Theme::meterWarn, Theme::meterWarn};
    const AdaptiveColor danger{Theme::meterDanger, Theme::meterDanger};
    struct Case {
        S state;
        AdaptiveColor tint;
        VelmarChipKind chip;
    };
    const Case cases[] = {
        {S::playToAnalyze, accent, VelmarChipKind::primary},
        {S::analyzing, accent, VelmarChipKind::primary},
        {S::inProgress, accent, VelmarChipKind::primary},
        {S::noSignal, Theme::textSecondary, VelmarChipKind::primary},
        {S::analyzerDisabled, warn, VelmarChipKind::primary},
        {S::selectionRecommended, warn, VelmarChipKind::primary},
        {S::wholeTrackFallback, warn, VelmarChipKind::signal},
        {S::bypassed, warn, VelmarChipKind::signal},
        {S::noIssue, Theme::positive, VelmarChipKind::positive},
        {S::completed, Theme::positive, VelmarChipKind::positive},
        {S::recoverableError, danger, VelmarChipKind::signal},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(tint(c.state) == c.tint) << rawValue(c.state);
        EXPECT_EQ(actionChipKind(c.state), c.chip) << rawValue(c.state);
        EXPECT_EQ(showsSpinner(c.state), c.state == S::analyzing || c.state == S::inProgress);
    }
}

TEST(WorkspaceState, EverySymbolHasADrawing) {
    for (S state : allWorkspaceStates())
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/velmar/glyphs/%1.svg").arg(icon(state)))) << rawValue(state);
}

}  // namespace workspace_state_test
}  // namespace velmar::ui::kit
