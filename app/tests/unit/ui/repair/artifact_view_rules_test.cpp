// The Artifacts tab's rules without a window: the map's bars, the badge's bands, the strongest
// moments, the kind order, the time format, the scan button, the polish card's switches and
// words, and the processor deck's reasons, labels and readouts.
#include <gtest/gtest.h>

#include "ui/repair/artifact_view_rules.h"
#include "ui/repair/repair_panel_rules.h"

namespace velmar::ui::repair {
namespace artifact_view_rules_test {

using model::ArtifactReport;
using model::RepairTool;

ArtifactReport::Finding finding(const std::string& kind, double start, double end, double score = 0.5,
                                double confidence = 0.5) {
    ArtifactReport::Finding f;
    f.kind = kind;
    f.startSec = start;
    f.endSec = end;
    f.score = score;
    f.confidence = confidence;
    return f;
}

TEST(ArtifactMapRules, BarsSitOnTheirLaneAcrossThePlot) {
    ArtifactReport report;
    report.durationSec = 100.0;
    // A 290 pt map leaves a 200 pt plot after the 90 pt label column.
    report.findings = {finding("resonance", 25.0, 50.0, 1.0, 1.0), finding("clipping", -5.0, 200.0, 0.0, 0.0),
                       finding("codec", 0.0, 10.0), finding("flutter", 60.0, 40.0)};
    const auto bars = artifactMapBars(report, artifactKindOrder(), 290.0);
    ASSERT_EQ(bars.size(), 3u) << "an unknown kind has no lane";
    EXPECT_EQ(bars[0].lane, 2);
    EXPECT_DOUBLE_EQ(bars[0].x, 140.0);
    EXPECT_DOUBLE_EQ(bars[0].width, 50.0);
    EXPECT_DOUBLE_EQ(bars[0].fillOpacity, 0.68);
    EXPECT_DOUBLE_EQ(bars[0].outlineOpacity, 0.90);
    EXPECT_EQ(bars[1].lane, 5);
    EXPECT_DOUBLE_EQ(bars[1].x, 90.0) << "times clamp into the song";
    EXPECT_DOUBLE_EQ(bars[1].width, 200.0);
    EXPECT_DOUBLE_EQ(bars[1].fillOpacity, 0.16);
    EXPECT_DOUBLE_EQ(bars[1].outlineOpacity, 0.35);
    EXPECT_EQ(bars[2].lane, 0);
    EXPECT_DOUBLE_EQ(bars[2].x, 210.0) << "a reversed finding starts where it starts";
    EXPECT_DOUBLE_EQ(bars[2].width, 3.0) << "and is 3 pt wide";
}

TEST(ArtifactMapRules, ASongWithoutLengthHasNoBarsButKeepsItsLanes) {
    ArtifactReport report;
    report.findings = {finding("flutter", 0.0, 1.0)};
    for (double duration : {0.0, -1.0}) {
        report.durationSec = duration;
        EXPECT_TRUE(artifactMapBars(report, artifactKindOrder(), 400.0).empty()) << duration;
    }
    const QStringList expected{"FLUTTER", "ATTACKS", "RINGING", "STEREO", "TEXTURE", "CLIPPING"};
    QStringList labels;
    for (const auto& kind : artifactKindOrder()) labels << artifactLaneLabel(kind);
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(artifactLaneLabel("codec"), "CODEC");
}

TEST(ArtifactMapRules, ANarrowMapStillHasAOnePointPlot) {
    ArtifactReport report;
    report.durationSec = 10.0;
    report.findings = {finding("stereo", 5.0, 10.0)};
    const auto bars = artifactMapBars(report, artifactKindOrder(), 50.0);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_DOUBLE_EQ(bars[0].x, 90.5);
    EXPECT_DOUBLE_EQ(bars[0].width, 3.0);
}

TEST(ArtifactBadgeRules, VerdictBands) {
    const struct {
        double score;
        const char* verdict;
    } cases[] = {{0.0, "CLEAN"},          {0.2499, "CLEAN"},         {0.25, "LIGHT POLISH"},
                 {0.5499, "LIGHT POLISH"}, {0.55, "REPAIR ADVISED"}, {1.0, "REPAIR ADVISED"}};
    for (const auto& c : cases) EXPECT_EQ(artifactScoreVerdict(c.score).text, c.verdict) << c.score;
    EXPECT_EQ(artifactScoreVerdict(0.1).dot, kit::Theme::positive);
    EXPECT_EQ(artifactScoreVerdict(0.3).dot, repairFixed(kit::Theme::meterWarn));
    EXPECT_EQ(artifactScoreVerdict(0.6).dot, repairFixed(kit::Theme::accent));
}

TEST(ArtifactMomentsRules, TheThreeStrongestInAStableOrder) {
    std::vector<ArtifactReport::Finding> findings;
    for (double score : {0.4, 0.9, 0.4, 0.9, 0.1}) findings.push_back(finding("flutter", 0, 1, score));
    EXPECT_EQ(artifactStrongestMoments(findings), (std::vector<std::size_t>{1, 3, 0}));
    EXPECT_TRUE(artifactStrongestMoments({}).empty());
    EXPECT_EQ(artifactMomentsTitle(true), "STRONGEST MOMENTS");
    EXPECT_EQ(artifactMomentsTitle(false), "NO SIGNIFICANT MOMENTS");
    EXPECT_EQ(artifactMomentRange(61.0, 75.4), QStringLiteral("1:01\u20131:15"));
}

TEST(ArtifactMomentsRules, SummariesFollowTheKindOrderUnknownLast) {
    std::vector<ArtifactReport::Summary> summaries(4);
    summaries[0].kind = "clipping";
    summaries[1].kind = "unknown";
    summaries[2].kind = "flutter";
    summaries[3].kind = "other";
    std::vector<std::string> kinds;
    for (const auto& s : artifactSortedSummaries(summaries)) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"flutter", "clipping", "unknown", "other"}));
}

TEST(ArtifactTimeRules, NearestSecondNeverNegative) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{-3.0, "0:00"}, {0.49, "0:00"}, {0.5, "0:01"},    {59.5, "1:00"},
                 {75.4, "1:15"}, {3725.0, "62:05"}, {-0.5, "0:00"}};
    for (const auto& c : cases) EXPECT_EQ(artifactFormatTime(c.seconds), c.text) << c.seconds;
}

TEST(ArtifactHeaderRules, TheScanButtonSaysWhyItIsOff) {
    EXPECT_EQ(artifactScanButtonTitle(true), "Scan Again");
    EXPECT_EQ(artifactScanButtonTitle(false), "Scan Track");
    EXPECT_EQ(artifactScanButtonTooltip(true), "A scan is already running.");
    EXPECT_EQ(artifactScanButtonHint(true), "A scan is already running.");
    EXPECT_TRUE(artifactScanButtonHint(false).isEmpty());
    EXPECT_TRUE(artifactScanButtonTooltip(false).startsWith("Scan the current working source again."));
}

TEST(ArtifactPolishRules, OnlyTheFourLiveKindsEnableApply) {
    const struct {
        std::set<std::string> kinds;
        bool live;
        bool clippingNote;
    } cases[] = {{{}, false, false},
                 {{"clipping"}, false, true},
                 {{"transient"}, false, false},
                 {{"granular"}, true, false},
                 {{"flutter", "clipping"}, true, true},
                 {{"resonance"}, true, false},
                 {{"stereo"}, true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(artifactLiveIssueSelected(c.kinds), c.live);
        EXPECT_EQ(artifactApplyPolishTitle(c.kinds), c.live ? "Apply Polish Live" : "Select a Live Issue");
        EXPECT_EQ(artifactApplyPolishDisabledReason(c.kinds).has_value(), !c.live);
        EXPECT_EQ(artifactShowsClippingNote(c.kinds), c.clippingNote);
    }
    EXPECT_EQ(artifactApplyPolishTooltip({"clipping"}),
              "Select a live issue (flutter, resonance, stereo, or granular) first.");
}

TEST(ArtifactPolishRules, SeverityWordsAndBanners) {
    const struct {
        double score;
        const char* word;
    } cases[] = {{0.0, "LOW"}, {0.2499, "LOW"}, {0.25, "MED"}, {0.5499, "MED"}, {0.55, "HIGH"}};
    for (const auto& c : cases) EXPECT_EQ(artifactSeverityWord(c.score), c.word) << c.score;
    EXPECT_EQ(artifactAffectedText(42.4), "42% of sampled moments");

    EXPECT_EQ(artifactResultBanner("Applied live: Air 45% \u00b7 Smoothness 30%").title, "Complete");
    EXPECT_EQ(artifactResultBanner("Applied live: Air 45%").state, kit::VelmarWorkspaceState::completed);
    EXPECT_EQ(artifactResultBanner("Artifact polish undone. Previous live settings restored.").title, "Polish undone");
    const auto covered = artifactResultBanner("Already covered by the current Air, Smoothness, and Stereo settings.");
    EXPECT_EQ(covered.title, "No issue detected");
    EXPECT_EQ(covered.state, kit::VelmarWorkspaceState::noIssue);
}

TEST(ArtifactPolishRules, SourceActionsInTheirOrder) {
    EXPECT_TRUE(artifactSourceActions(false, false).empty());
    const auto both = artifactSourceActions(true, true);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].title, "Prepare De-noise");
    EXPECT_EQ(both[0].kind, "granular");
    EXPECT_EQ(both[1].title, "Prepare De-clip");
    EXPECT_EQ(both[1].kind, "clipping");
    ASSERT_EQ(artifactSourceActions(false, true).size(), 1u);
    EXPECT_EQ(artifactSourceActions(false, true)[0].title, "Prepare De-clip");
}

ArtifactProcessorInputs wholeTrack(double amount) {
    ArtifactProcessorInputs in;
    in.amount = amount;
    in.scopeChosen = true;
    in.wholeTrack = true;
    in.usable = true;
    return in;
}

TEST(ArtifactProcessorRules, TheReasonIsTheFirstThatHolds) {
    const QString rendering = "Preview is rendering.";
    const QString choose = "Choose a waveform selection or Whole Track first.";
    const QString raise = "Raise the amount above zero.";
    ArtifactProcessorInputs none;
    none.amount = 0.42;
    none.usable = true;  // never asked without a scope
    EXPECT_EQ(artifactProcessorDisabledReason(none), choose);
    EXPECT_FALSE(artifactProcessorPreviewEnabled(none));
    EXPECT_FALSE(artifactProcessorApplyEnabled(none));
    EXPECT_EQ(artifactProcessorPreviewTooltip(none), choose);
    EXPECT_EQ(artifactScopeLabel(false, false), "Choose a repair scope");
    EXPECT_EQ(artifactProcessorFooter(false, false),
              "Preview and Apply unlock after choosing Selection or Whole Track");

    EXPECT_EQ(artifactProcessorDisabledReason(wholeTrack(0.0)), raise);
    EXPECT_EQ(artifactProcessorDisabledReason(wholeTrack(0.005)), raise) << "0.005 counts as zero";
    EXPECT_FALSE(artifactProcessorOutlineLit(wholeTrack(0.005)));
    EXPECT_EQ(artifactProcessorDisabledReason(wholeTrack(0.0051)), std::nullopt);
    EXPECT_TRUE(artifactProcessorOutlineLit(wholeTrack(0.0051)));
    EXPECT_EQ(artifactScopeLabel(true, true), "Repair scope: Whole Track");
    EXPECT_EQ(artifactProcessorApplyTitle(wholeTrack(0.0)), "Apply to Whole Track");
    EXPECT_EQ(artifactProcessorApplyTooltip(wholeTrack(0.0)), raise);
    EXPECT_EQ(artifactProcessorFooter(true, true), "Whole track ready for Preview / Apply");
    EXPECT_EQ(artifactScopeLabel(true, false), "Repair scope: Selection");
    EXPECT_TRUE(artifactSelectionButtonActive(true, false));
    EXPECT_FALSE(artifactSelectionButtonActive(true, true));

    ArtifactProcessorInputs busy = wholeTrack(0.0);
    busy.busy = true;
    busy.scopeChosen = false;
    EXPECT_EQ(artifactProcessorDisabledReason(busy), rendering);
    EXPECT_EQ(artifactProcessorPreviewTitle(busy), QStringLiteral("Rendering\u2026"));
    busy.playing = true;  // a re-render under a playing audition asks no wait, yet Preview stays off
    EXPECT_EQ(artifactProcessorDisabledReason(busy), choose);
    EXPECT_FALSE(artifactProcessorPreviewEnabled(busy));
}

TEST(ArtifactProcessorRules, RenderingDisablesPreviewOnlyAndPlayingStops) {
    ArtifactProcessorInputs in = wholeTrack(0.5);
    in.busy = true;
    EXPECT_FALSE(artifactProcessorPreviewEnabled(in));
    EXPECT_TRUE(artifactProcessorApplyEnabled(in)) << "a render does not hold Apply";
    EXPECT_EQ(artifactProcessorApplyTooltip(in), "Preview is rendering.");
    EXPECT_EQ(artifactProcessorPreviewTitle(wholeTrack(0.5)), "Preview");
    ArtifactProcessorInputs playing = wholeTrack(0.5);
    playing.usable = false;
    playing.playing = true;
    EXPECT_TRUE(artifactProcessorPreviewEnabled(playing)) << "a playing preview can always be stopped";
    EXPECT_EQ(artifactProcessorPreviewTitle(playing), "Stop");
    EXPECT_TRUE(artifactProcessorOutlineLit([] {
        ArtifactProcessorInputs p;
        p.playing = true;
        return p;
    }()));
}

TEST(ArtifactProcessorRules, SliderReadouts) {
    EXPECT_EQ(artifactFocusText(999.6), "1000 Hz");
    EXPECT_EQ(artifactFocusText(1000.0), "1.0 kHz");
    EXPECT_EQ(artifactFocusText(120.0), "120 Hz");
    EXPECT_EQ(artifactFocusText(5000.0), "5.0 kHz");
    EXPECT_EQ(artifactPercentText(0.72), "72%");
    EXPECT_EQ(artifactPercentText(0.125), "13%") << "halves away from zero";
    EXPECT_EQ(artifactCentsText(35.0), "35 cents");
    EXPECT_EQ(artifactCentsText(34.5), "35 cents");
    EXPECT_EQ(artifactLiftText(3.0), "3.0 dB");
    EXPECT_EQ(artifactLiftText(0.5), "0.5 dB");
}

TEST(ArtifactKindRules, OneColourPerKind) {
    EXPECT_EQ(artifactKindColor("flutter"), repairFixed(kit::Rgba{0.98, 0.34, 0.66, 1}));
    EXPECT_EQ(artifactKindColor("granular"), repairFixed(kit::Rgba{0.32, 0.63, 1.0, 1}));
    EXPECT_EQ(artifactKindColor("clipping"), repairFixed(kit::Theme::meterWarn));
    EXPECT_EQ(artifactKindColor("codec"), kit::Theme::textSecondary);
}

}  // namespace artifact_view_rules_test
}  // namespace velmar::ui::repair
