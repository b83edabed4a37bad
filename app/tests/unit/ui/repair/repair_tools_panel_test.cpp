// The repair panel over a real model without an engine: the tool card's law at 0.005, a passage
// of 10 ms, Alignment's fixed amount, the Changes chip; the tools card's tabs, chips and "Revert
// All"; the unavailable card and "Switch to Mastered"; the Restore steps' scope buttons, "Clear"
// and rows; the advanced controls' harmonics count, one undo step per drag, the measurements
// without audio and the clip banner; and the wiring: the "Repair" pill starts a session, the
// spectrogram switch asks for the picture, and
// leaving drops the region, the main window and the Repair Workbench both place the panel.
#include <QApplication>
#include <QTest>

#include "shell/repair_views.h"
#include "ui/kit/buttons.h"
#include "ui/kit/knob.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/text.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/main/main_window_state.h"
#include "ui/main/workspace_enums.h"
#include "ui/main/waveform_card.h"
#include "ui/repair/advanced_tool_controls.h"
#include "ui/repair/repair_controls.h"
#include "ui/repair/repair_tool_card.h"
#include "ui/repair/repair_tools_panel.h"
#include "ui/repair/restore_steps.h"
#include "unit/ui/guided/listening_fixture.h"

namespace velmar::ui::repair {
namespace repair_tools_panel_test {

using listening_fixture::ListeningViewTest;
using model::RepairTab;
using model::RepairTool;

class RepairPanelTest : public ListeningViewTest {
protected:
    void SetUp() override {
        ListeningViewTest::SetUp();
        state = std::make_unique<main::MainWindowState>(*prefs, false);
    }
    void TearDown() override {
        views.clear();
        state.reset();
        ListeningViewTest::TearDown();
    }
    template <class View>
    View& shown(std::unique_ptr<View> made, QSize size = QSize(980, 760)) {
        View& view = keep(std::move(made));
        show(view, size);
        settle();
        view.flush();
        return view;
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    void select(double start, double end) {
        model->settings().setRepairSelectionStart(start);
        model->settings().setRepairSelectionEnd(end);
    }
    std::unique_ptr<main::MainWindowState> state;
};

TEST_F(RepairPanelTest, TheCardAtTheAmountLawAndOnAPassageOfTenMillisecondsOrLess) {
    loadSong(2);
    select(0.5, 1.5);
    model->setRepairAmount(RepairTool::deClick, 0.005);
    auto& card = shown(std::make_unique<RepairToolCard>(*model, *state, RepairTool::deClick), QSize(520, 260));
    EXPECT_EQ(card.knob()->display(), QStringLiteral("0.5%"));
    EXPECT_FALSE(card.previewButton()->isEnabled());
    EXPECT_FALSE(card.applyButton()->isEnabled());
    EXPECT_EQ(card.previewButton()->disabledReason(), QStringLiteral("Raise the amount above zero."));
    EXPECT_EQ(card.applyButton()->disabledReason(), QStringLiteral("Raise the amount above zero."));
    EXPECT_NE(card.dotColor(), repairToolAccent(RepairTool::deClick)) << "the dot stays grey";

    model->setRepairAmount(RepairTool::deClick, 0.5);
    select(1.0, 1.005);  // 10 ms or less
    settle();
    card.flush();
    EXPECT_EQ(card.previewButton()->disabledReason(), std::nullopt);
    EXPECT_FALSE(card.previewButton()->isEnabled());
    EXPECT_FALSE(card.applyButton()->isEnabled());
    EXPECT_EQ(card.dotColor(), repairToolAccent(RepairTool::deClick));

    select(1.0, 1.5);
    settle();
    card.flush();
    EXPECT_TRUE(card.previewButton()->isEnabled());
    EXPECT_TRUE(card.applyButton()->isEnabled());
    EXPECT_EQ(card.applyButton()->accessibleName(), QStringLiteral("Apply DE-CLICK to selection"));

    // Changes on, nothing playing: Preview offers to hear the changes.
    QTest::mouseClick(card.changesChip(), Qt::LeftButton);
    settle();
    card.flush();
    EXPECT_EQ(model->settings().repairDeltaTool(), RepairTool::deClick);
    EXPECT_EQ(card.previewButton()->title(), QStringLiteral("Hear changes"));
    EXPECT_EQ(card.previewButton()->look().symbol, QStringLiteral("ear"));
    EXPECT_TRUE(card.changesChip()->isOn());
}

TEST_F(RepairPanelTest, AlignmentReadsTheArmedCorrectionAndIgnoresEdits) {
    loadSong(2);
    auto& card = shown(std::make_unique<RepairToolCard>(*model, *state, RepairTool::alignment), QSize(520, 260));
    EXPECT_EQ(card.knob()->display(), QStringLiteral("0%"));
    EXPECT_FALSE(card.advancedButton()->isVisible());
    model->settings().setAlignFlipPolarity(true);
    settle();
    card.flush();
    EXPECT_EQ(card.knob()->display(), QStringLiteral("100%"));
    EXPECT_DOUBLE_EQ(card.knob()->value(), 1.0);
    const size_t before = undoSteps();
    card.knob()->stepBy(-0.5);
    card.knob()->resetToDefault(false);
    settle();
    EXPECT_DOUBLE_EQ(model->repairAmount(RepairTool::alignment), 1.0);
    EXPECT_DOUBLE_EQ(card.knob()->value(), 1.0) << "the knob shows what the model kept";
    EXPECT_EQ(undoSteps(), before);
    EXPECT_EQ(card.scopeHintLabel()->text(), QStringLiteral("Whole track"));
}

TEST_F(RepairPanelTest, AKnobDragIsOneUndoStepAndSetsTheAmount) {
    loadSong(2);
    auto& card = shown(std::make_unique<RepairToolCard>(*model, *state, RepairTool::deHum), QSize(520, 260));
    const size_t before = undoSteps();
    kit::Knob* knob = card.knob();
    const QPoint centre = knob->dialCenter().toPoint();
    QTest::mousePress(knob, Qt::LeftButton, {}, centre);
    for (int step = 1; step <= 4; ++step) {
        QMouseEvent move(QEvent::MouseMove, QPointF(centre.x(), centre.y() - 10 * step), knob->mapToGlobal(QPointF(centre)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(knob, &move);
    }
    QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(centre.x(), centre.y() - 40));
    settle();
    EXPECT_NEAR(model->repairAmount(RepairTool::deHum), 40.0 / kit::Knob::DRAG_RANGE, 1e-9);
    EXPECT_EQ(undoSteps(), before + 1);
}

TEST_F(RepairPanelTest, TabsChipsAndRevertAllOnlyAsks) {
    loadSong(2);
    auto& panel = shown(std::make_unique<RepairToolsPanel>(*model, *state));
    EXPECT_EQ(panel.statusItems(), QStringList{});
    EXPECT_EQ(panel.currentBody(), panel.restoreSteps());
    model->setRepairAmount(RepairTool::deHum, 0.0051);
    settle();
    panel.flush();
    EXPECT_FALSE(panel.tabButton(RepairTab::restore)->look().statusDot) << "the selected tab";
    QTest::mouseClick(panel.tabButton(RepairTab::uncompress), Qt::LeftButton);
    settle();
    panel.flush();
    EXPECT_EQ(model->settings().repairTab(), RepairTab::uncompress);
    EXPECT_TRUE(panel.tabButton(RepairTab::restore)->look().statusDot.has_value()) << "the tab just left";
    EXPECT_FALSE(panel.restoreSteps()->isVisible());

    // A repaired source in use: "REPAIRED" and "Revert All"; the history alone offers "Undo".
    model->setRepairedSourceURL(std::optional<std::string>(dir.filePath("Song.wav").toStdString()));
    settle();
    panel.flush();
    EXPECT_EQ(panel.statusItems(), (QStringList{"REPAIRED", "Revert All"}));
    QTest::mouseClick(panel.revertAllAction(), Qt::LeftButton);
    EXPECT_EQ(state->pendingAppReset(), main::AppResetTarget::allRepairs);
    EXPECT_TRUE(model->hasAppliedRepairs()) << "it only asks";
    EXPECT_EQ(main::resetTitle(main::AppResetTarget::allRepairs), "Revert All Repairs?");
    model->setIsRepairing(true);
    settle();
    panel.flush();
    EXPECT_FALSE(panel.undoAction()->isVisible());
}

TEST_F(RepairPanelTest, OriginalHeardShowsTheUnavailableCardUntilSwitchingBack) {
    loadSong(2);
    model->settings().setRepairTab(RepairTab::source);
    auto& host = shown(std::make_unique<RepairPanelHost>(*model, *state));
    EXPECT_EQ(host.shownPanel(), host.toolsPanel());
    model->realtimePlayer().switchTo(false);
    ASSERT_TRUE(waitUntil([&] { return !model->isAuditioningMastered(); }));
    settle();
    host.flush();
    ASSERT_TRUE(host.unavailablePanel()->isVisible());
    EXPECT_FALSE(host.toolsPanel()->isVisible());
    kit::VelmarStatePanel* panel = host.unavailablePanel()->statePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->shownExplanation().contains(QStringLiteral("the Original")));
    ASSERT_NE(panel->actionChip(), nullptr);
    EXPECT_EQ(panel->actionChip()->title(), QStringLiteral("Switch to Mastered"));
    QTest::mouseClick(panel->actionChip(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model->isAuditioningMastered(); }));
    settle();
    host.flush();
    EXPECT_TRUE(host.toolsPanel()->isVisible());
    EXPECT_EQ(model->settings().repairTab(), RepairTab::source) << "the same tab";
}

TEST_F(RepairPanelTest, TheStepsScopeButtonsClearAndRows) {
    loadSong(2);
    auto& steps = shown(std::make_unique<RestoreSteps>(*model, *state));
    EXPECT_EQ(steps.stepLabel()->text(), QStringLiteral("Choose a waveform selection or Whole Track first."));
    EXPECT_FALSE(steps.clearPill()->isVisible());
    const size_t before = undoSteps();
    QTest::mouseClick(steps.wholeTrackButton(), Qt::LeftButton);
    settle();
    steps.flush();
    EXPECT_EQ(model->settings().repairSelectionStart(), 0.0);
    EXPECT_DOUBLE_EQ(model->settings().repairSelectionEnd().value_or(0), model->realtimePlayer().duration());
    EXPECT_TRUE(steps.wholeTrackButton()->accessibleSelected());
    EXPECT_FALSE(steps.selectionButton()->accessibleSelected());
    EXPECT_EQ(steps.stepLabel()->text(), QStringLiteral("1 \u00B7 Region ready \u2014 choose a tool and preview"));

    select(0.5, 1.0);
    const size_t selected = undoSteps();
    EXPECT_EQ(selected, before + 1);
    settle();
    steps.flush();
    ASSERT_TRUE(steps.clearPill()->isVisible());
    QTest::mouseClick(steps.clearPill(), Qt::LeftButton);
    settle();
    steps.flush();
    EXPECT_FALSE(model->settings().repairSelectionStart().has_value());
    EXPECT_EQ(undoSteps(), selected + 1) << "one undo step";
    EXPECT_FALSE(steps.clearPill()->isVisible());

    // Rows are off while a repair applies or a preview renders.
    model->setIsRepairPreviewRendering(true);
    settle();
    steps.flush();
    EXPECT_FALSE(steps.toolRow(RepairTool::deNoise)->isEnabled());
    model->setIsRepairPreviewRendering(false);
    model->setIsRepairing(true);
    settle();
    steps.flush();
    EXPECT_FALSE(steps.toolRow(RepairTool::deNoise)->isEnabled());
    EXPECT_TRUE(steps.wholeTrackButton()->isEnabled()) << "the scope stays";
    model->setIsRepairing(false);
    settle();
    steps.flush();

    EXPECT_FALSE(steps.sparseNote()->isVisible());
    QTest::mouseClick(steps.specialistDisclosure(), Qt::LeftButton);
    settle();
    steps.flush();
    ASSERT_TRUE(steps.toolRow(RepairTool::deReverb)->isVisible());
    QTest::mouseClick(steps.toolRow(RepairTool::deReverb), Qt::LeftButton);
    settle();
    steps.flush();
    EXPECT_EQ(state->selectedRepairTool(), RepairTool::deReverb);
    EXPECT_EQ(steps.toolCard()->tool(), RepairTool::deReverb);
    EXPECT_TRUE(steps.sparseNote()->isVisible());
    QTest::mouseClick(steps.toolRow(RepairTool::deNoise), Qt::LeftButton);
    settle();
    steps.flush();
    EXPECT_FALSE(steps.sparseNote()->isVisible());
}

TEST_F(RepairPanelTest, WholeTrackOnASongOfTwentyMillisecondsDoesNothing) {
    const std::string path = dir.filePath("Short.wav").toStdString();
    bridge::test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 160, [](long, int) { return 0.0f; });
    model->load(path, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return model->realtimePlayer().duration() > 0.0; }));
    auto& steps = shown(std::make_unique<RestoreSteps>(*model, *state));
    const size_t before = undoSteps();
    QTest::mouseClick(steps.wholeTrackButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(model->settings().repairSelectionStart().has_value());
    EXPECT_EQ(undoSteps(), before);
}

TEST_F(RepairPanelTest, HarmonicsCountAndOneUndoStepPerSliderDrag) {
    loadSong(2);
    auto& controls = shown(std::make_unique<AdvancedToolControls>(*model, RepairTool::deHum,
                                                                  repairToolAccent(RepairTool::deHum)),
                           QSize(300, 400));
    const struct {
        double stored;
        const char* header;
    } counts[] = {{0.4, "HARMONICS  \u00B7  1"}, {12.7, "HARMONICS  \u00B7  12"}, {2.5, "HARMONICS  \u00B7  3"}};
    for (const auto& c : counts) {
        model->settings().setDeHumHarmonics(c.stored);
        settle();
        controls.flush();
        EXPECT_EQ(controls.harmonicsHeader()->text(), QString::fromUtf8(c.header)) << c.stored;
    }
    EXPECT_FALSE(controls.customHzSlider()->isVisible());
    QTest::mouseClick(controls.baseButton(model::DeHumBaseMode::custom), Qt::LeftButton);
    settle();
    controls.flush();
    EXPECT_EQ(model->settings().deHumBaseMode(), model::DeHumBaseMode::custom);
    EXPECT_TRUE(controls.customHzSlider()->isVisible());

    kit::MiniSlider* slider = controls.slider(QStringLiteral("deHumHarmonics"));
    ASSERT_NE(slider, nullptr);
    const size_t before = undoSteps();
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(10, y));
    for (int x : {30, 50, 70, 90}) QTest::mouseMove(slider, QPoint(x, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(90, y));
    settle();
    EXPECT_EQ(undoSteps(), before + 1);
    const double stored = model->settings().deHumHarmonics();
    EXPECT_DOUBLE_EQ(stored, std::round(stored)) << "whole harmonics";
}

TEST_F(RepairPanelTest, WithoutAudioTheMeasurementsAreOffAndTheBannerClampsTheThreshold) {
    model->settings().setDeNoiseIsLearning(true);
    auto& noise = shown(std::make_unique<AdvancedToolControls>(*model, RepairTool::deNoise,
                                                               repairToolAccent(RepairTool::deNoise)),
                        QSize(300, 520));
    EXPECT_FALSE(noise.measureButton()->isEnabled());
    EXPECT_EQ(noise.measureButton()->disabledReason(),
              QStringLiteral("Load an audio file before learning a noise profile."));
    EXPECT_TRUE(noise.profileHint()->isVisible());
    auto& clip = shown(std::make_unique<AdvancedToolControls>(*model, RepairTool::deClip,
                                                              repairToolAccent(RepairTool::deClip)),
                       QSize(300, 420));
    EXPECT_FALSE(clip.measureButton()->isEnabled());
    EXPECT_EQ(clip.detectionBanner(), nullptr);

    model::ClipThresholdSuggestion found;
    found.clippingDetected = true;
    found.clipThresholdDB = -7.25;
    model->settings().setDeClipDetectionResult(found);
    model->settings().setDeClipDetectionSignature(model->deClipDetectionSignature());
    settle();
    clip.flush();
    ASSERT_NE(clip.detectionBanner(), nullptr);
    EXPECT_EQ(clip.detectionBanner()->shownExplanation(), QStringLiteral("Threshold set to -6.00 dBFS for this scope."));
    ASSERT_NE(clip.detectionBanner()->dismissButton(), nullptr);
    QTest::mouseClick(clip.detectionBanner()->dismissButton(), Qt::LeftButton);
    settle();
    clip.flush();
    EXPECT_EQ(clip.detectionBanner(), nullptr);
    EXPECT_FALSE(model->currentDeClipDetectionResult().has_value());
}

TEST_F(RepairPanelTest, ThePillStartsASessionAndLeavingDropsTheRegionWithoutAnUndoStep) {
    loadSong(2);
    main::ContentView::Hooks hooks;
    hooks.repairPanel = shell::repairPanelFactory(*model);
    auto& root = shown(std::make_unique<main::ContentView>(*model, nullptr, false, main::ContentController::Actions{},
                                                           std::move(hooks)),
                       QSize(1280, 828));
    ASSERT_NE(root.mainScreen(), nullptr);
    root.flush();
    root.mainScreen()->flush();
    main::WaveformCard* card = root.mainScreen()->waveformCard();
    ASSERT_NE(card, nullptr);
    ASSERT_NE(qobject_cast<RepairPanelHost*>(card->repairPanel()), nullptr);
    model->setRepairAmount(RepairTool::deClick, 0.4);
    model->settings().setAlignDelaySamples(2.0);
    QTest::mouseClick(card->repairToggle(), Qt::LeftButton);
    settle();
    root.mainScreen()->flush();
    EXPECT_TRUE(model->settings().repairMode());
    EXPECT_DOUBLE_EQ(model->repairAmount(RepairTool::deClick), 0.0) << "a session starts at rest";
    EXPECT_DOUBLE_EQ(model->settings().alignDelaySamples(), 0.0);
    EXPECT_FALSE(card->inlineRepairArea()->isHidden());

    // The switch to the spectrogram asks the model for the window's picture; switching back drops it.
    EXPECT_FALSE(model->settings().repairSpectrogramLoading());
    model->settings().setRepairShowSpectrogram(true);
    settle();
    EXPECT_TRUE(model->settings().repairSpectrogramLoading());
    model->settings().setRepairShowSpectrogram(false);
    settle();
    EXPECT_FALSE(model->settings().repairSpectrogramLoading());

    select(0.5, 1.0);
    const size_t before = undoSteps();
    QTest::mouseClick(card->repairToggle(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(model->settings().repairMode());
    EXPECT_FALSE(model->settings().repairSelectionStart().has_value());
    EXPECT_FALSE(model->settings().repairSelectionEnd().has_value());
    EXPECT_EQ(undoSteps(), before);

    // The Repair Workbench's window places the detached card and its own panel.
    main::ContentView::Hooks detachedHooks;
    detachedHooks.repairPanel = shell::repairPanelFactory(*model);
    auto& detached = shown(std::make_unique<main::ContentView>(*model, nullptr, true, main::ContentController::Actions{},
                                                               std::move(detachedHooks)),
                           QSize(1000, 800));
    ASSERT_NE(detached.detachedWaveformCard(), nullptr);
    EXPECT_NE(qobject_cast<RepairPanelHost*>(detached.detachedRepairPanel()), nullptr);
    EXPECT_NE(&detached.state(), &root.state()) << "each window keeps its own state";
}

}  // namespace repair_tools_panel_test
}  // namespace velmar::ui::repair
