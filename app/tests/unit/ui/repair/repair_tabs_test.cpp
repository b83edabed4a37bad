// The Artifacts, Uncompress and Diagnose tabs over a real model without an engine: the
// alignment fault and "Use Correction" arming it, a mono file, "Use Suggested" in one undo step
// and the plot's four-value law, the scan button while scanning, the strongest moments, the
// polish card with only clipping selected, a family toggle's glow, Undo Polish sliding in and
// out and the Re-measure pill's ink on the manual clock, the scope bar's "Selection" clearing a
// whole track in one undo step, the view row's washed segment; and the tools panel placing the
// three views.
#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <set>

#include "ui/kit/state_panel.h"
#include "ui/kit/text.h"
#include "ui/kit/view_transition.h"
#include "ui/main/main_window_state.h"
#include "ui/repair/artifact_issue_toggle.h"
#include "ui/repair/artifact_repair_view.h"
#include "ui/repair/diagnose_panel.h"
#include "ui/repair/repair_controls.h"
#include "ui/repair/repair_tab_parts.h"
#include "ui/repair/repair_tools_panel.h"
#include "ui/repair/repair_view_row.h"
#include "ui/repair/uncompress_panel.h"
#include "unit/ui/guided/listening_fixture.h"

namespace velmar::ui::repair {
namespace repair_tabs_test {

using listening_fixture::ListeningViewTest;
using model::RepairTool;

class RepairTabsTest : public ListeningViewTest {
protected:
    void SetUp() override {
        ListeningViewTest::SetUp();
        state = std::make_unique<main::MainWindowState>(*prefs, false);
        loadSong(1);
        path = model->effectiveInputURL().value_or(std::string());
    }
    void TearDown() override {
        views.clear();
        state.reset();
        ListeningViewTest::TearDown();
    }
    template <class View>
    View& shown(std::unique_ptr<View> made, QSize size = QSize(1100, 900)) {
        View& view = keep(std::move(made));
        show(view, size);
        settle();
        view.flush();
        return view;
    }
    void refreshed(QWidget& view) {
        settle();
        if (auto* d = dynamic_cast<DiagnosePanel*>(&view)) d->flush();
        if (auto* u = dynamic_cast<UncompressPanel*>(&view)) u->flush();
        if (auto* a = dynamic_cast<ArtifactRepairView*>(&view)) a->flush();
    }
    void diagnosed(bool stereo, double delay, double gain) {
        model::SourceCheckReport quality;
        quality.spectralCutoffHz = 16000;
        model::AlignmentReport alignment;
        alignment.stereo = stereo;
        alignment.delaySamples = delay;
        alignment.delayMs = delay / 50.0;
        alignment.correlationGain = gain;
        alignment.correlation = 0.2;
        alignment.correlationIfFixed = 0.9;
        auto& s = model->settings();
        s.setSourceCheckReport(quality);
        s.setAlignmentReport(alignment);
        s.setSourceCheckSource(path);
        s.setAlignmentReportSource(path);
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    std::unique_ptr<main::MainWindowState> state;
    std::string path;
};

TEST_F(RepairTabsTest, DiagnoseShowsTheOffsetAndUseCorrectionArmsIt) {
    diagnosed(true, 3.0, 0.051);
    auto& view = shown(std::make_unique<DiagnosePanel>(*model, *state));
    ASSERT_FALSE(view.diagnosis()->isHidden());
    EXPECT_TRUE(view.faultHeadline()->text().startsWith(QStringLiteral("Channels are out of time: the right channel is "
                                                                        "3.00 samples")));
    EXPECT_TRUE(view.runButton()->isHidden());
    EXPECT_TRUE(view.clearButton()->isHidden()) << "nothing armed yet";
    ASSERT_FALSE(view.useCorrectionButton()->isHidden());
    const size_t before = undoSteps();
    view.useCorrectionButton()->click();
    refreshed(view);
    EXPECT_DOUBLE_EQ(model->settings().alignDelaySamples(), 3.0);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_FALSE(view.clearButton()->isHidden());
    view.clearButton()->click();
    refreshed(view);
    EXPECT_DOUBLE_EQ(model->settings().alignDelaySamples(), 0.0);

    diagnosed(true, 3.0, 0.05);
    refreshed(view);
    EXPECT_TRUE(view.useCorrectionButton()->isHidden()) << "a gain of 0.05 is no fault";
    ASSERT_NE(view.phaseBanner(), nullptr);
    EXPECT_TRUE(view.phaseBanner()->shownExplanation().startsWith(QStringLiteral("Channels look correctly aligned.")));
    diagnosed(false, 0.0, 0.0);
    refreshed(view);
    ASSERT_NE(view.phaseBanner(), nullptr);
    EXPECT_EQ(view.phaseBanner()->shownTitle(), QStringLiteral("Nothing to align"));
    EXPECT_EQ(view.phaseBanner()->shownExplanation(), QStringLiteral("This file is mono."));
}

TEST_F(RepairTabsTest, DiagnoseOfAnotherSourceOffersToRun) {
    diagnosed(true, 3.0, 0.5);
    model->settings().setAlignmentReportSource(std::string("/elsewhere.wav"));
    auto& view = shown(std::make_unique<DiagnosePanel>(*model, *state));
    EXPECT_TRUE(view.diagnosis()->isHidden());
    EXPECT_FALSE(view.runButton()->isHidden());
}

TEST_F(RepairTabsTest, UncompressUseSuggestedIsOneStepAndThePlotNeedsFourValues) {
    model::DynamicsReport report;
    report.loudnessRange = 2.4;
    report.verdict = "Heavily compressed";
    report.suggestedAmount = 0.426;
    report.timeline = std::vector<double>{-18, -17, -16};
    report.p10DB = -18;
    report.p95DB = -16;
    model->setDynamicsReport(report);
    model->settings().setDynamicsReportSource(path);
    auto& view = shown(std::make_unique<UncompressPanel>(*model, *state));
    ASSERT_FALSE(view.report()->isHidden());
    EXPECT_EQ(view.subLine()->text(), QStringLiteral("Suggested amount 43%"));
    EXPECT_EQ(view.loudnessRange()->value()->text(), QStringLiteral("2.4 LU"));
    EXPECT_TRUE(view.levelPlot()->isHidden()) << "3 values";
    const size_t before = undoSteps();
    view.useSuggestedButton()->click();
    refreshed(view);
    EXPECT_DOUBLE_EQ(model->repairAmount(RepairTool::unCompress), 0.426);
    EXPECT_EQ(undoSteps(), before + 1);
    report.timeline->push_back(-17);
    report.suggestedAmount = 0.005;
    model->setDynamicsReport(report);
    refreshed(view);
    EXPECT_FALSE(view.levelPlot()->isHidden()) << "4 values";
    EXPECT_TRUE(view.useSuggestedButton()->isHidden());
    EXPECT_EQ(view.subLine()->text(), QStringLiteral("Already moves enough, no correction suggested."));
}

model::ArtifactReport artifactReport() {
    model::ArtifactReport report;
    report.durationSec = 1.0;
    report.overallScore = 0.3;
    int i = 0;
    for (double score : {0.4, 0.9, 0.4, 0.9, 0.1}) {
        model::ArtifactReport::Finding f;
        f.kind = "flutter";
        f.startSec = i;
        f.endSec = i + 0.5;
        f.score = score;
        report.findings.push_back(f);
        i += 60;
    }
    model::ArtifactReport::Summary clipping;
    clipping.kind = "clipping";
    clipping.score = 0.3;
    report.summaries = {clipping};
    return report;
}

TEST_F(RepairTabsTest, ArtifactsScanningReportAndPolish) {
    auto& s = model->settings();
    s.setIsScanningArtifacts(true);
    auto& view = shown(std::make_unique<ArtifactRepairView>(*model));
    EXPECT_FALSE(view.scanButton()->isEnabled());
    EXPECT_EQ(view.scanButton()->disabledReason(), QStringLiteral("A scan is already running."));
    EXPECT_FALSE(view.scanningState()->isHidden());
    EXPECT_TRUE(view.reportView()->isHidden());

    s.setIsScanningArtifacts(false);
    s.setArtifactReport(artifactReport());
    s.setArtifactReportSource(path);
    s.setArtifactEnabledKinds({"clipping"});
    refreshed(view);
    ASSERT_FALSE(view.reportView()->isHidden());
    EXPECT_EQ(view.scanButton()->title(), QStringLiteral("Scan Again"));
    EXPECT_EQ(view.scoreBadge()->verdict(), QStringLiteral("LIGHT POLISH"));
    EXPECT_EQ(view.momentRanges(), (QStringList{"1:00\u20131:01", "3:00\u20133:01", "0:00\u20130:01"}));
    ArtifactPolishCard* polish = view.polishCard();
    EXPECT_FALSE(polish->applyButton()->isEnabled());
    EXPECT_EQ(polish->applyButton()->title(), QStringLiteral("Select a Live Issue"));
    EXPECT_FALSE(polish->clippingNote()->isHidden());
    EXPECT_TRUE(polish->sourceRepair()->isHidden()) << "neither de-noise nor de-clip";
}

TEST_F(RepairTabsTest, SelectionClearsAWholeTrackScopeInOneStep) {
    auto& s = model->settings();
    s.setArtifactReport(artifactReport());
    s.setArtifactReportSource(path);
    auto& view = shown(std::make_unique<ArtifactRepairView>(*model));
    ArtifactProcessorDeck* deck = view.processorDeck();
    EXPECT_EQ(deck->scopeLabel()->text(), QStringLiteral("Choose a repair scope"));
    EXPECT_EQ(deck->card(RepairTool::deWarble)->previewButton()->disabledReason(),
              QStringLiteral("Choose a waveform selection or Whole Track first."));
    model->selectWholeTrackForRepair();
    refreshed(view);
    EXPECT_EQ(deck->scopeLabel()->text(), QStringLiteral("Repair scope: Whole Track"));
    EXPECT_EQ(deck->card(RepairTool::deWarble)->applyButton()->title(), QStringLiteral("Apply to Whole Track"));
    EXPECT_EQ(deck->card(RepairTool::transientReconstruct)->applyButton()->disabledReason(),
              QStringLiteral("Raise the amount above zero."));
    EXPECT_EQ(deck->card(RepairTool::transientReconstruct)->sliderReadout(1)->text(), QStringLiteral("120 Hz"));
    const size_t before = undoSteps();
    deck->selectionButton()->click();
    refreshed(view);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_FALSE(s.repairSelectionStart().has_value());
    EXPECT_EQ(model->status(), "Drag across the waveform to choose the artifact-repair passage.");
}

TEST_F(RepairTabsTest, ViewSwitchWashesOnlyTheSelectedSegment) {
    auto& row = keep(std::make_unique<RepairViewRow>(*model));
    show(row, QSize(720, 40));
    // A point inside each segment's left padding: no symbol or title ink there, only the wash.
    const auto washAt = [&](RepairButton* segment) {
        const QImage image = grabOpaque(row);
        const QPoint at = segment->mapTo(&row, QPoint(int(segment->contentRect().left()) + 4, segment->height() / 2));
        return testing::probe(image, at.x(), at.y());
    };
    EXPECT_EQ(row.waveButton()->accessibleDescription(), QStringLiteral("Selected"));
    EXPECT_EQ(row.spectrogramButton()->accessibleDescription(), QStringLiteral("Off"));
    const QColor waveOn = washAt(row.waveButton());
    const QColor spectroOff = washAt(row.spectrogramButton());
    // Both sit on the same capsule fill: the selected one adds the accent at 0.2 over it.
    QColor accent = kit::Theme::accent.toQColor();
    accent.setAlphaF(0.2f);
    EXPECT_TRUE(testing::near(waveOn, testing::over(accent, spectroOff), 3))
        << waveOn.name().toStdString() << " over " << spectroOff.name().toStdString();
    EXPECT_FALSE(testing::near(waveOn, spectroOff, 4));

    row.spectrogramButton()->click();
    EXPECT_TRUE(model->settings().repairShowSpectrogram());
    row.refresh();
    EXPECT_TRUE(testing::near(washAt(row.spectrogramButton()), waveOn, 2));
    EXPECT_TRUE(testing::near(washAt(row.waveButton()), spectroOff, 2));
    EXPECT_EQ(row.spectrogramButton()->accessibleDescription(), QStringLiteral("Selected"));
    EXPECT_TRUE(row.spectrogramButton()->accessibleSelected());
    EXPECT_FALSE(row.waveButton()->accessibleSelected());
}

model::ArtifactReport granularReport() {
    model::ArtifactReport report = artifactReport();
    model::ArtifactReport::Summary granular;
    granular.kind = "granular";
    granular.label = "Granular texture";
    granular.score = 0.55;
    granular.affectedPercent = 41.6;
    report.summaries.push_back(granular);
    return report;
}

TEST_F(RepairTabsTest, FamilyToggleGlowsItsDotOnlyWhileOn) {
    auto& s = model->settings();
    s.setArtifactReport(granularReport());
    s.setArtifactReportSource(path);
    s.setArtifactEnabledKinds({});
    auto& view = shown(std::make_unique<ArtifactRepairView>(*model));
    ArtifactIssueToggle* toggle = view.polishCard()->toggle("granular");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->look().label, QStringLiteral("Granular texture"));
    EXPECT_EQ(toggle->look().share, QStringLiteral("42% of sampled moments"));
    EXPECT_EQ(toggle->look().severity, QStringLiteral("HIGH"));
    EXPECT_EQ(toggle->height(), 42);
    // Beside the dot (2.5 pt left of its edge) against the same column near the row's top, which
    // no glow reaches: equal while off, lit while on.
    const auto glowLift = [&] {
        const QImage image = grab(*toggle);
        const QPointF c = toggle->dotCentre();
        const QColor beside = testing::probe(image, int(c.x() - 6), int(c.y()));
        const QColor above = testing::probe(image, int(c.x() - 6), 4);
        return std::abs(beside.red() - above.red()) + std::abs(beside.green() - above.green()) +
               std::abs(beside.blue() - above.blue());
    };
    EXPECT_LE(glowLift(), 3);
    EXPECT_FALSE(toggle->accessibleSelected());
    toggle->click();
    EXPECT_EQ(s.artifactEnabledKinds(), (std::set<std::string>{"granular"}));
    refreshed(view);
    EXPECT_TRUE(toggle->look().on);
    EXPECT_GE(glowLift(), 12);
    EXPECT_TRUE(view.polishCard()->applyButton()->isEnabled()) << "granular drives Air";
    // The wrapped banner and notes below take their own room, never the toggles' height.
    s.setArtifactEnabledKinds({"granular", "clipping"});
    s.setArtifactLastApplySummary(std::string("Applied live: Air 45% \u00b7 Smoothness 30%"));
    refreshed(view);
    settle();
    ASSERT_NE(view.polishCard()->banner(), nullptr);
    EXPECT_EQ(toggle->height(), 42);
    EXPECT_EQ(view.polishCard()->toggle("clipping")->height(), 42);
}

TEST_F(RepairTabsTest, UndoPolishSlidesInAndOutOnTheShortMotion) {
    auto& s = model->settings();
    s.setArtifactReport(granularReport());
    s.setArtifactReportSource(path);
    auto& view = shown(std::make_unique<ArtifactRepairView>(*model));
    ArtifactPolishCard* polish = view.polishCard();
    EXPECT_TRUE(polish->undoButton()->isHidden());
    forceAnimations(true);
    const model::ArtifactPolishSnapshot now = model->currentArtifactPolishSnapshot();
    s.setArtifactPolishUndoState(model::ArtifactPolishUndoState{now, now});
    refreshed(view);
    EXPECT_FALSE(polish->undoButton()->isHidden());
    EXPECT_TRUE(polish->undoTransition().entering());
    EXPECT_LT(polish->undoTransition().opacity(), 0.2);
    scheduler().advanceMs(70);
    EXPECT_GT(polish->undoTransition().opacity(), 0.2);
    EXPECT_LT(polish->undoTransition().opacity(), 1.0);
    scheduler().advanceMs(100);  // past the 0.14 s of the short motion
    EXPECT_FALSE(polish->undoTransition().entering());
    EXPECT_DOUBLE_EQ(polish->undoTransition().opacity(), 1.0);
    EXPECT_TRUE(polish->undoShown());

    s.setAir(now.air + 0.2);  // a later change of Air makes the polish no longer undoable
    refreshed(view);
    EXPECT_FALSE(polish->undoShown());
    EXPECT_TRUE(polish->undoTransition().leaving());
    EXPECT_FALSE(polish->undoButton()->isHidden()) << "still on its way out";
    scheduler().advanceMs(170);
    EXPECT_TRUE(polish->undoButton()->isHidden());
}

TEST_F(RepairTabsTest, RemeasureInkTurnsPositiveAlongTheShortMotionOrTheReducedFade) {
    model::DynamicsReport report;
    report.loudnessRange = 4.2;
    report.verdict = "Moderately compressed";
    report.suggestedAmount = 0.2;
    model->setDynamicsReport(report);
    auto& s = model->settings();
    s.setDynamicsReportSource(path);
    auto& view = shown(std::make_unique<UncompressPanel>(*model, *state));
    EXPECT_EQ(view.remeasureButton()->look().ink, kit::Theme::textSecondary);
    struct Case {
        bool reduceMotion;
        bool doneAt134Ms;  // the short motion runs 0.14 s, the reduced fade 0.12 s
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        forceReduceMotion(c.reduceMotion);
        forceAnimations(true);
        s.setDynamicsMeasureJustLanded(true);
        refreshed(view);
        EXPECT_EQ(view.remeasureButton()->title(), QStringLiteral("Measured"));
        EXPECT_LT(view.remeasureInkProgress(), 0.05) << c.reduceMotion;
        scheduler().advanceMs(50);
        // Red runs from the secondary ink's 1.0 down to the positive 0.3: part of the way now.
        const kit::Rgba mid = view.remeasureButton()->look().ink.dark;
        EXPECT_LT(mid.r, kit::Theme::textSecondary.dark.r - 0.01) << c.reduceMotion;
        EXPECT_GT(mid.r, kit::Theme::positive.dark.r + 0.01) << c.reduceMotion;
        scheduler().advanceMs(84);
        EXPECT_EQ(view.remeasureInkProgress() == 1.0, c.doneAt134Ms) << c.reduceMotion;
        scheduler().advanceMs(50);
        EXPECT_EQ(view.remeasureButton()->look().ink, kit::Theme::positive) << c.reduceMotion;
        s.setDynamicsMeasureJustLanded(false);
        refreshed(view);
        scheduler().advanceMs(200);
        EXPECT_EQ(view.remeasureButton()->title(), QStringLiteral("Re-measure"));
        EXPECT_EQ(view.remeasureButton()->look().ink, kit::Theme::textSecondary) << c.reduceMotion;
    }
}

TEST(RepairAutoStartRule, OncePerSourcePathOnlyWhenStaleAndIdle) {
    std::optional<std::string> path = "/a.wav";
    bool current = false;
    bool running = false;
    int starts = 0;
    RepairAutoStart autoStart({[&] { return path; }, [&] { return current; }, [&] { return running; },
                               [&] { ++starts; }});
    running = true;
    autoStart.check();
    EXPECT_EQ(starts, 0) << "a run already going";
    running = false;
    current = true;
    autoStart.check();
    EXPECT_EQ(starts, 0) << "a current result";
    current = false;
    autoStart.check();
    autoStart.check();
    EXPECT_EQ(starts, 1) << "a failed run does not repeat on the same source";
    path = "/b.wav";
    autoStart.check();
    EXPECT_EQ(starts, 2) << "a new working source is measured";
    path.reset();
    autoStart.check();
    EXPECT_EQ(starts, 2) << "no source, nothing to measure";
}

TEST_F(RepairTabsTest, ThePanelPlacesTheThreeTabs) {
    auto& panel = shown(std::make_unique<RepairToolsPanel>(*model, *state));
    model->settings().setRepairTab(model::RepairTab::source);
    refreshed(panel);
    panel.flush();
    EXPECT_EQ(panel.currentBody(), panel.diagnosePanel());
    EXPECT_FALSE(panel.diagnosePanel()->isHidden());
    model->settings().setRepairTab(model::RepairTab::artifacts);
    panel.flush();
    EXPECT_EQ(panel.currentBody(), panel.artifactView());
    model->settings().setRepairTab(model::RepairTab::uncompress);
    panel.flush();
    EXPECT_EQ(panel.currentBody(), panel.uncompressPanel());
}

}  // namespace repair_tabs_test
}  // namespace velmar::ui::repair
