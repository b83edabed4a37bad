// The repair history, its actions, the operation editor with its recipe rows and the FIND &
// REPAIR block over a real model: rows newest first with "Undo" on top, the read-only form, the
// buttons while a job runs, "Revert here" rolling back, "Clear All" only asking, Edit opening the
// window's sheet or the detached window's dialog; the editor's fields at their edges (a comma
// locale too) and Cancel leaving everything as it was; the findings of a fake scan skipped,
// selected and outdated; and on the fake engine Bypass / Enable and Update Repair replaying the
// history.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <fstream>
#include <sstream>

#include "ui/kit/buttons.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "shell/repair_views.h"
#include "ui/main/sheet_host.h"
#include "ui/main/main_window_state.h"
#include "ui/main/workspace_enums.h"
#include "ui/repair/repair_controls.h"
#include "ui/repair/repair_history_actions.h"
#include "ui/repair/repair_history_list.h"
#include "ui/repair/repair_operation_editor.h"
#include "ui/repair/repair_recipe_controls.h"
#include "ui/repair/repair_tools_panel.h"
#include "ui/repair/repair_workbench_view.h"
#include "ui/repair/restore_steps.h"
#include "unit/bridge/test_support.h"
#include "unit/ui/guided/listening_fixture.h"

namespace velmar::ui::repair {
namespace repair_history_views_test {

using listening_fixture::ListeningViewTest;
using model::RepairTool;

class RepairHistoryViewsTest : public ListeningViewTest {
protected:
    void SetUp() override {
        ListeningViewTest::SetUp();
        state = std::make_unique<main::MainWindowState>(*prefs, false);
    }
    void TearDown() override {
        views.clear();
        state.reset();
        detached.reset();
        ListeningViewTest::TearDown();
    }
    template <class View>
    View& shown(std::unique_ptr<View> made, QSize size = QSize(980, 600)) {
        View& view = keep(std::move(made));
        show(view, size);
        settle();
        view.flush();
        return view;
    }
    static model::RepairOperation operation(RepairTool tool, double start, double end, double amount = 0.5) {
        model::RepairOperation op;
        op.id = model::Uuid::random();
        op.tool = tool;
        op.start = start;
        op.end = end;
        op.setAmount(amount);
        return op;
    }
    static model::RepairHistoryEntry entryOf(const model::RepairOperation& op) {
        model::RepairHistoryEntry e;
        e.id = op.id;
        e.tool = op.tool;
        e.amount = op.amount;
        e.regionStart = op.start;
        e.regionEnd = op.end;
        e.operation = op;
        return e;
    }
    static model::RepairHistoryEntry plainEntry(RepairTool tool, double start, double end) {
        model::RepairHistoryEntry e;
        e.id = model::Uuid::random();
        e.tool = tool;
        e.amount = 0.5;
        e.regionStart = start;
        e.regionEnd = end;
        return e;
    }
    static QString tipOf(const QWidget* control) {
        const kit::TipModifier* tip = kit::TipModifier::of(control);
        return tip ? tip->text() : QString();
    }
    void refreshed(QWidget& view) {
        settle();
        if (auto* list = dynamic_cast<RepairHistoryList*>(&view)) list->flush();
        if (auto* bench = dynamic_cast<RepairWorkbenchView*>(&view)) bench->flush();
        if (auto* editor = dynamic_cast<RepairOperationEditor*>(&view)) editor->flush();
    }
    static void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    static model::RepairFinding finding(double start, double end, RepairTool tool = RepairTool::deClick) {
        model::RepairFinding f;
        f.tool = tool;
        f.start = start;
        f.end = end;
        f.confidence = 0.87;
        f.detail = "A click.";
        f.amount = 0.42;
        return f;
    }
    // The scan of the working source found `findings`.
    void scanned(const std::vector<model::RepairFinding>& findings) {
        model->setRepairScanSource(model->effectiveInputURL());
        model->setRepairFindings(findings);
    }

    std::unique_ptr<main::MainWindowState> state;
    std::unique_ptr<main::MainWindowState> detached;
};

// ---- The history list ----

TEST_F(RepairHistoryViewsTest, OneEntryReadsUndoAndClearAllOnlyAsks) {
    loadSong(2);
    model->setRepairHistory({entryOf(operation(RepairTool::deClick, 0.5, 1.0))});
    auto& list = shown(std::make_unique<RepairHistoryList>(*model, state.get(), true));
    EXPECT_EQ(list.countText(), QStringLiteral("1"));
    ASSERT_EQ(list.rows().size(), 1u);
    RepairButton* revert = list.rows()[0]->revertButton();
    ASSERT_NE(revert, nullptr);
    EXPECT_EQ(revert->title(), QStringLiteral("Undo"));
    EXPECT_EQ(tipOf(revert), QStringLiteral("Undo this repair."));
    ASSERT_NE(list.clearAllButton(), nullptr);
    EXPECT_TRUE(list.clearAllButton()->isVisible());
    QTest::mouseClick(list.clearAllButton(), Qt::LeftButton);
    EXPECT_EQ(state->pendingAppReset(), std::optional<main::AppResetTarget>(main::AppResetTarget::allRepairs));
    EXPECT_EQ(model->repairHistory().size(), 1u) << "nothing is reverted before the confirmation";
}

TEST_F(RepairHistoryViewsTest, ThreeEntriesNewestFirstWithTheirTextsAndTheReadOnlyForm) {
    loadSong(2);
    model::RepairHistoryEntry oldest = plainEntry(RepairTool::deHum, -2.0, 75.3);
    oldest.removedDB = -119.0;
    oldest.amount = 0.004;
    model::RepairHistoryEntry middle = entryOf(operation(RepairTool::deNoise, 0.5, 1.0));
    middle.removedDB = -118.6;
    middle.amount = 0.455;
    model::RepairHistoryEntry newest = entryOf(operation(RepairTool::deClick, 1.0, 1.5));
    model->setRepairHistory({oldest, middle, newest});

    auto& list = shown(std::make_unique<RepairHistoryList>(*model, state.get(), true));
    EXPECT_EQ(list.countText(), QStringLiteral("3"));
    const std::vector<RepairHistoryRow*> rows = list.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->entry().id, newest.id);
    EXPECT_EQ(rows[2]->entry().id, oldest.id);
    EXPECT_EQ(rows[0]->revertButton()->title(), QStringLiteral("Undo"));
    for (size_t i : {size_t(1), size_t(2)}) {
        EXPECT_EQ(rows[i]->revertButton()->title(), QStringLiteral("Revert here")) << i;
        EXPECT_EQ(tipOf(rows[i]->revertButton()),
                  QStringLiteral("Roll back to before this repair, removing it and everything applied after it."));
    }
    // Texts: the title, the region, the amount, the time and the removed level when above −119 dB.
    const QStringList middleTexts = rows[1]->texts();
    ASSERT_EQ(middleTexts.size(), 5);
    EXPECT_EQ(middleTexts[0], QStringLiteral("DE-NOISE"));
    EXPECT_EQ(middleTexts[2], QString::fromUtf8("· 46%"));
    EXPECT_EQ(middleTexts[4], QString::fromUtf8("· removed -119 dB"));
    const QStringList oldestTexts = rows[2]->texts();
    ASSERT_EQ(oldestTexts.size(), 4) << "−119 dB exactly is hidden";
    EXPECT_EQ(oldestTexts[1], QString::fromUtf8("0:00.0 – 1:15.3"));
    EXPECT_EQ(oldestTexts[2], QString::fromUtf8("· 0%"));
    // Only the entries with an operation carry its actions, before the button.
    EXPECT_EQ(rows[2]->actions(), nullptr);
    ASSERT_NE(rows[1]->actions(), nullptr);
    EXPECT_LT(rows[1]->actions()->geometry().right(), rows[1]->revertButton()->geometry().left());

    auto& readOnly = shown(std::make_unique<RepairHistoryList>(*model, nullptr, false));
    EXPECT_EQ(readOnly.clearAllButton(), nullptr);
    ASSERT_EQ(readOnly.rows().size(), 3u);
    for (const RepairHistoryRow* row : readOnly.rows()) {
        EXPECT_EQ(row->revertButton(), nullptr);
        EXPECT_EQ(row->actions(), nullptr);
    }
    EXPECT_EQ(readOnly.rows()[1]->texts(), middleTexts);
}

TEST_F(RepairHistoryViewsTest, WhileAJobRunsTheButtonsAreOffButClearAllStaysOn) {
    loadSong(2);
    model->setRepairHistory({entryOf(operation(RepairTool::deClick, 0.5, 1.0)), entryOf(operation(RepairTool::deHum, 1, 1.5))});
    auto& list = shown(std::make_unique<RepairHistoryList>(*model, state.get(), true));
    model->setIsRepairing(true);
    refreshed(list);
    for (const RepairHistoryRow* row : list.rows()) {
        EXPECT_FALSE(row->revertButton()->isEnabled());
        EXPECT_FALSE(row->actions()->isEnabled());
        EXPECT_FALSE(row->actions()->editButton()->isEnabled());
    }
    EXPECT_TRUE(list.clearAllButton()->isEnabled());
    model->setIsRepairing(false);
    refreshed(list);
    EXPECT_TRUE(list.rows()[0]->revertButton()->isEnabled());
    EXPECT_TRUE(list.rows()[0]->actions()->isEnabled());
}

TEST_F(RepairHistoryViewsTest, RevertHereDropsThatRepairAndEveryLaterOne) {
    loadSong(2);
    const model::RepairHistoryEntry first = plainEntry(RepairTool::deClick, 0.1, 0.2);
    const model::RepairHistoryEntry second = plainEntry(RepairTool::deHum, 0.3, 0.4);
    const model::RepairHistoryEntry third = plainEntry(RepairTool::deNoise, 0.5, 0.6);
    model->setRepairHistory({first, second, third});
    auto& list = shown(std::make_unique<RepairHistoryList>(*model, state.get(), true));
    QTest::mouseClick(list.rows()[1]->revertButton(), Qt::LeftButton);  // the second repair
    refreshed(list);
    ASSERT_EQ(model->repairHistory().size(), 1u);
    EXPECT_EQ(model->repairHistory()[0].id, first.id);
    EXPECT_EQ(model->status(), "Rolled back to before DE-HUM.");
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(list.rows()[0]->revertButton()->title(), QStringLiteral("Undo"));
}

TEST_F(RepairHistoryViewsTest, TheToolsPanelPlacesTheInteractiveListAndTheOtherCardTheReadOnlyOne) {
    loadSong(2);
    auto& host = shown(std::make_unique<RepairPanelHost>(*model, *state), QSize(1100, 1200));
    EXPECT_FALSE(host.toolsPanel()->historySlot()->isVisibleTo(&host)) << "no history, no section";
    model->setRepairHistory({entryOf(operation(RepairTool::deClick, 0.5, 1.0))});
    settle();
    host.flush();
    RepairHistoryList* interactive = host.toolsPanel()->historySlot();
    EXPECT_TRUE(interactive->interactive());
    EXPECT_TRUE(interactive->isVisibleTo(host.toolsPanel()));
    EXPECT_FALSE(host.unavailablePanel()->historySlot()->interactive());
    // The Restore tab's block is the workbench.
    EXPECT_NE(host.toolsPanel()->restoreSteps()->workbench(), nullptr);
}

// ---- The actions ----

TEST_F(RepairHistoryViewsTest, EditOpensTheWindowsSheetOrTheDetachedWindowsDialog) {
    loadSong(2);
    model::RepairOperation off = operation(RepairTool::deClick, 0.5, 1.0);
    off.enabled = false;
    model->setRepairHistory({entryOf(off)});
    auto& actions = shown(std::make_unique<RepairHistoryActions>(*model, state.get(), entryOf(off)), QSize(300, 60));
    EXPECT_EQ(actions.bypassButton()->text(), QStringLiteral("Enable"));
    QTest::mouseClick(actions.editButton(), Qt::LeftButton);
    EXPECT_EQ(state->editingRepairOperation(), std::optional<model::Uuid>(off.id));
    EXPECT_EQ(actions.openDialog(), nullptr);

    detached = std::make_unique<main::MainWindowState>(*prefs, true);
    auto& windowed = shown(std::make_unique<RepairHistoryActions>(*model, detached.get(), entryOf(off)), QSize(300, 60));
    QTest::mouseClick(windowed.editButton(), Qt::LeftButton);
    ASSERT_NE(windowed.openDialog(), nullptr);
    EXPECT_EQ(windowed.openDialog()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(windowed.openDialog()->working(), off);
    EXPECT_FALSE(detached->editingRepairOperation());
    windowed.openDialog()->cancel();
    settle();
    EXPECT_EQ(model->repairHistory()[0].operation, std::optional<model::RepairOperation>(off));
}

TEST_F(RepairHistoryViewsTest, TheMainWindowsSheetIsTheEditorOfTheNamedOperationAndClosesAfterUpdate) {
    loadSong(2);
    const model::RepairOperation op = operation(RepairTool::deClick, 0.5, 1.0);
    model->setRepairHistory({entryOf(op)});
    QWidget window;
    window.resize(1000, 700);
    window.show();
    main::SheetHost host(*state, &window, {}, shell::repairSheetFactory(*model));
    state->setEditingRepairOperation(op.id);
    settle();
    EXPECT_EQ(host.current(), std::optional<main::RootSheet>(main::RootSheet::repairOperationEditor));
    auto* editor = qobject_cast<RepairOperationEditor*>(host.dialog());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->working(), op);
    EXPECT_EQ(editor->width(), RepairOperationEditor::WIDTH);
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    // Update Repair hands the copy over (nothing to rebuild with here) and the sheet closes.
    QTest::mouseClick(editor->updateButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(state->editingRepairOperation());
    EXPECT_FALSE(host.current());
    // An operation no longer in the history gets the plain stand-in, closed like any sheet.
    state->setEditingRepairOperation(model::Uuid::random());
    settle();
    EXPECT_NE(qobject_cast<main::PlaceholderSheet*>(host.dialog()), nullptr);
}

// ---- The operation editor ----

TEST_F(RepairHistoryViewsTest, TheEditorsPassageAmountAndSaveRule) {
    loadSong(2);  // two seconds
    auto& uncompress = shown(std::make_unique<RepairOperationEditor>(*model, operation(RepairTool::unCompress, 0, 2), [] {}));
    EXPECT_FALSE(uncompress.startField()->isEnabled());
    EXPECT_FALSE(uncompress.endField()->isEnabled());
    EXPECT_EQ(uncompress.recipe()->rowCount(), 0);
    auto& alignment = shown(std::make_unique<RepairOperationEditor>(*model, operation(RepairTool::alignment, 0, 2), [] {}));
    EXPECT_FALSE(alignment.startField()->isEnabled());

    int closed = 0;
    auto& editor = shown(std::make_unique<RepairOperationEditor>(*model, operation(RepairTool::deClick, 0.5, 1.0, 0.333),
                                                                 [&closed] { ++closed; }));
    EXPECT_EQ(editor.heading()->text(), QStringLiteral("Edit DE-CLICK"));
    bool noted = false;
    for (const kit::TextLabel* label : editor.findChildren<kit::TextLabel*>()) {
        noted = noted || label->text() == QStringLiteral("Later repairs will be rebuilt using these settings.");
    }
    EXPECT_TRUE(noted);
    EXPECT_EQ(editor.amountReadout()->text(), QStringLiteral("33%"));
    EXPECT_TRUE(editor.startField()->isEnabled());
    EXPECT_TRUE(editor.updateButton()->isEnabled());
    type(editor.endField(), QStringLiteral("0.5"));  // end at start
    refreshed(editor);
    EXPECT_FALSE(editor.updateButton()->isEnabled());
    type(editor.startField(), QStringLiteral("3"));
    type(editor.endField(), QStringLiteral("4"));  // wholly beyond the song's end
    refreshed(editor);
    EXPECT_FALSE(editor.updateButton()->isEnabled());
    type(editor.startField(), QStringLiteral("-1"));  // before the song: clamped on replay
    type(editor.endField(), QStringLiteral("1.5"));
    refreshed(editor);
    EXPECT_TRUE(editor.updateButton()->isEnabled());
    EXPECT_EQ(editor.working().start, -1.0) << "kept as typed";
    type(editor.endField(), QStringLiteral("soon"));
    refreshed(editor);
    EXPECT_FALSE(editor.updateButton()->isEnabled()) << "a field that is not a number";
    EXPECT_EQ(editor.working().end, 1.5);
    // A job running.
    type(editor.endField(), QStringLiteral("1.5"));
    model->setIsRepairing(true);
    refreshed(editor);
    EXPECT_FALSE(editor.updateButton()->isEnabled());
    model->setIsRepairing(false);
    refreshed(editor);
    EXPECT_TRUE(editor.updateButton()->isEnabled());
    // The amount at its ends.
    QTest::keyClick(editor.amountSlider(), Qt::Key_End);
    refreshed(editor);
    EXPECT_EQ(editor.amountReadout()->text(), QStringLiteral("100%"));
    EXPECT_EQ(closed, 0);
}

TEST_F(RepairHistoryViewsTest, TypedPassageFollowsACommaLocale) {
    loadSong(2);
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto& editor = shown(std::make_unique<RepairOperationEditor>(*model, operation(RepairTool::deHum, 0.5, 1.25), [] {}));
    EXPECT_EQ(editor.endField()->text(), QStringLiteral("1,25"));
    type(editor.startField(), QStringLiteral("0,75"));
    refreshed(editor);
    EXPECT_EQ(editor.working().start, 0.75);
    QLineEdit* fundamental = editor.recipe()->field(QStringLiteral("Fundamental (Hz; 0 = Auto)"));
    ASSERT_NE(fundamental, nullptr);
    type(fundamental, QStringLiteral("49,5"));
    EXPECT_EQ(editor.working().params.deHumBaseHz, 49.5);
    QLocale::setDefault(before);
}

TEST_F(RepairHistoryViewsTest, CancelAfterMovingEveryControlChangesNothing) {
    loadSong(2);
    const model::RepairOperation op = operation(RepairTool::deNoise, 0.5, 1.0);
    model->setRepairHistory({entryOf(op)});
    const auto history = model->repairHistory();
    const std::optional<std::string> source = model->effectiveInputURL();
    int closed = 0;
    auto& editor = shown(std::make_unique<RepairOperationEditor>(*model, op, [&closed] { ++closed; }));
    editor.enabledSwitch()->click();
    QTest::keyClick(editor.amountSlider(), Qt::Key_Home);
    type(editor.startField(), QStringLiteral("0.1"));
    type(editor.endField(), QStringLiteral("0.9"));
    RepairRecipeControls* recipe = editor.recipe();
    recipe->toggle(QStringLiteral("Adaptive noise tracking"))->click();
    recipe->toggle(QStringLiteral("Multiple resolutions"))->click();
    for (const QString& label : {QStringLiteral("Maximum reduction (dB)"), QStringLiteral("Sensitivity"),
                                 QStringLiteral("Preserve music")}) {
        QTest::keyClick(recipe->slider(label), Qt::Key_End);
    }
    refreshed(editor);
    EXPECT_NE(editor.working(), op);
    EXPECT_EQ(recipe->readout(QStringLiteral("Maximum reduction (dB)"))->text(), QStringLiteral("36.00"));
    QTest::mouseClick(editor.cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(model->repairHistory(), history);
    EXPECT_EQ(model->effectiveInputURL(), source);
    EXPECT_FALSE(model->isRepairing());
}

TEST_F(RepairHistoryViewsTest, RecipeRowsShowTheDefaultTuningAndTheStepperKeepsItsBounds) {
    loadSong(2);
    model::RepairOperation noise = operation(RepairTool::deNoise, 0.5, 1.0);
    noise.params.tuning.reset();
    auto& editor = shown(std::make_unique<RepairOperationEditor>(*model, noise, [] {}));
    RepairRecipeControls* recipe = editor.recipe();
    EXPECT_EQ(recipe->rowCount(), 5);
    EXPECT_TRUE(recipe->toggle(QStringLiteral("Adaptive noise tracking"))->isChecked());
    EXPECT_TRUE(recipe->toggle(QStringLiteral("Multiple resolutions"))->isChecked());
    EXPECT_EQ(recipe->readout(QStringLiteral("Maximum reduction (dB)"))->text(), QStringLiteral("6.00"));
    EXPECT_EQ(recipe->readout(QStringLiteral("Sensitivity"))->text(), QStringLiteral("0.50"));
    EXPECT_EQ(recipe->readout(QStringLiteral("Preserve music"))->text(), QStringLiteral("0.90"));
    recipe->toggle(QStringLiteral("Multiple resolutions"))->click();
    ASSERT_TRUE(editor.working().params.tuning.has_value());
    EXPECT_FALSE(editor.working().params.tuning->noiseMultires);
    EXPECT_EQ(editor.working().params.tuning->noisePreserve, 0.9);

    model::RepairOperation mouth = operation(RepairTool::mouthClick, 0.5, 1.0);
    auto& mouthEditor = shown(std::make_unique<RepairOperationEditor>(*model, mouth, [] {}));
    EXPECT_EQ(mouthEditor.recipe()->rowCount(), 2);
    EXPECT_NE(mouthEditor.recipe()->slider(QStringLiteral("Sensitivity")), nullptr);
    EXPECT_NE(mouthEditor.recipe()->slider(QStringLiteral("Repair strength")), nullptr);
    for (RepairTool none : {RepairTool::dropout, RepairTool::deReverb}) {
        auto& plain = shown(std::make_unique<RepairOperationEditor>(*model, operation(none, 0.5, 1.0), [] {}));
        EXPECT_EQ(plain.recipe()->rowCount(), 0) << model::word(none);
    }

    model::RepairOperation hum = operation(RepairTool::deHum, 0.5, 1.0);
    hum.params.deHumHarmonics = 2;
    auto& humEditor = shown(std::make_unique<RepairOperationEditor>(*model, hum, [] {}));
    RepairRecipeControls* stepper = humEditor.recipe();
    EXPECT_EQ(stepper->stepperLabel()->text(), QStringLiteral("Harmonics: 2"));
    for (int i = 0; i < 3; ++i) {
        if (stepper->stepDown()->isEnabled()) QTest::mouseClick(stepper->stepDown(), Qt::LeftButton);
    }
    EXPECT_EQ(humEditor.working().params.deHumHarmonics, 1);
    EXPECT_FALSE(stepper->stepDown()->isEnabled());
    for (int i = 0; i < 14; ++i) {
        if (stepper->stepUp()->isEnabled()) QTest::mouseClick(stepper->stepUp(), Qt::LeftButton);
    }
    EXPECT_EQ(humEditor.working().params.deHumHarmonics, 12);
    EXPECT_EQ(stepper->stepperLabel()->text(), QStringLiteral("Harmonics: 12"));
    EXPECT_FALSE(stepper->stepUp()->isEnabled());
    // A threshold typed beyond its bounds stays in the copy.
    auto& clip = shown(std::make_unique<RepairOperationEditor>(*model, operation(RepairTool::deClip, 0.5, 1.0), [] {}));
    type(clip.recipe()->field(QStringLiteral("Threshold (dBFS)")), QStringLiteral("3"));
    EXPECT_EQ(clip.working().params.deClipThresholdDB, 3.0);
}

// ---- The workbench (a fake scan) ----

TEST_F(RepairHistoryViewsTest, SkippingTheOnlyFindingLeavesTheManualNote) {
    loadSong(2);
    auto& bench = shown(std::make_unique<RepairWorkbenchView>(*model));
    EXPECT_EQ(bench.scanButton()->text(), QStringLiteral("Scan for Problems"));
    EXPECT_TRUE(bench.scanButton()->isEnabled());
    EXPECT_EQ(bench.resultsMessage(), QString());
    EXPECT_FALSE(bench.findingsArea()->isVisibleTo(&bench));
    scanned({finding(0.4, 0.45)});
    refreshed(bench);
    EXPECT_EQ(bench.scanButton()->text(), QStringLiteral("Re-scan"));
    EXPECT_EQ(bench.countLine()->text(), QStringLiteral("1 passages to review"));
    EXPECT_EQ(bench.inspectorTitle(), QStringLiteral("Choose a passage"));
    ASSERT_EQ(bench.findingRows().size(), 1u);
    EXPECT_EQ(bench.findingRows()[0]->accessibleName(), QStringLiteral("Select DE-CLICK, 0.40 to 0.45 seconds"));
    QTest::mouseClick(bench.findingRows()[0], Qt::LeftButton);
    refreshed(bench);
    EXPECT_EQ(bench.inspectorTitle(), QStringLiteral("DE-CLICK"));
    EXPECT_TRUE(bench.findingRows()[0]->selected());
    // Reviewed: the passage widened by 25 ms each side, the suggested amount set.
    EXPECT_DOUBLE_EQ(*model->settings().repairSelectionStart(), 0.375);
    EXPECT_DOUBLE_EQ(model->repairAmount(RepairTool::deClick), 0.42);
    QTest::mouseClick(bench.inspectorSkip(), Qt::LeftButton);
    refreshed(bench);
    EXPECT_TRUE(model->repairFindings().empty());
    EXPECT_EQ(bench.selectedFindingID(), std::nullopt);
    EXPECT_EQ(bench.resultsMessage(), QStringLiteral("No restoration candidates found. You can still select and repair a passage manually."));
}

TEST_F(RepairHistoryViewsTest, SkippingTheLastOfSeveralSelectsTheNewLastAndAnotherTheOneInItsPlace) {
    loadSong(2);
    const model::RepairFinding a = finding(0.2, 0.25), b = finding(0.6, 0.65), c = finding(1.1, 1.2);
    scanned({a, b, c});
    auto& bench = shown(std::make_unique<RepairWorkbenchView>(*model));
    EXPECT_EQ(bench.countLine()->text(), QStringLiteral("3 passages to review"));
    bench.selectFinding(c);
    bench.skip(c);
    refreshed(bench);
    EXPECT_EQ(bench.selectedFindingID(), std::optional<std::string>(b.id()));
    bench.selectFinding(a);
    bench.skip(a);
    refreshed(bench);
    EXPECT_EQ(bench.selectedFindingID(), std::optional<std::string>(b.id()));
    ASSERT_EQ(bench.findingRows().size(), 1u);
    EXPECT_TRUE(bench.findingRows()[0]->selected());
}

TEST_F(RepairHistoryViewsTest, ANewSourceOrAScanClearsTheSelection) {
    loadSong(2);
    const model::RepairFinding a = finding(0.2, 0.25), b = finding(0.6, 0.65);
    scanned({a, b});
    model->setRepairScanCapped(true);
    auto& bench = shown(std::make_unique<RepairWorkbenchView>(*model));
    EXPECT_TRUE(bench.cappedNote()->isVisibleTo(&bench));
    bench.selectFinding(a);
    refreshed(bench);
    // A scan starts: the selection clears and the old list stays, disabled.
    model->setIsScanningRepairs(true);
    refreshed(bench);
    EXPECT_EQ(bench.selectedFindingID(), std::nullopt);
    EXPECT_TRUE(bench.findingsArea()->isVisibleTo(&bench));
    EXPECT_FALSE(bench.findingsArea()->isEnabled());
    EXPECT_TRUE(bench.cancelButton()->isVisibleTo(&bench));
    EXPECT_FALSE(bench.scanButton()->isVisibleTo(&bench));
    model->setIsScanningRepairs(false);
    refreshed(bench);
    EXPECT_TRUE(bench.findingsArea()->isEnabled());
    // The working source changes (an applied repair): "Audio changed".
    bench.selectFinding(b);
    refreshed(bench);
    model->setRepairedSourceURL(dir.filePath("repaired.wav").toStdString());
    refreshed(bench);
    EXPECT_EQ(bench.selectedFindingID(), std::nullopt);
    EXPECT_EQ(bench.resultsMessage(), QStringLiteral("Audio changed. Re-scan to review the current source."));
    EXPECT_FALSE(bench.findingsArea()->isVisibleTo(&bench));
}

TEST_F(RepairHistoryViewsTest, StopPreviewOnlyForTheInspectedToolAndTheSpectralSwitch) {
    loadSong(2);
    const model::RepairFinding click = finding(0.2, 0.25);
    scanned({click});
    auto& bench = shown(std::make_unique<RepairWorkbenchView>(*model));
    bench.selectFinding(click);
    model->setRepairPreviewActive(true);
    model->settings().setRepairPreviewTool(RepairTool::deHum);
    refreshed(bench);
    EXPECT_TRUE(bench.inspectorPreview()->isVisibleTo(&bench));
    EXPECT_FALSE(bench.inspectorStop()->isVisibleTo(&bench));
    model->settings().setRepairPreviewTool(RepairTool::deClick);
    refreshed(bench);
    EXPECT_FALSE(bench.inspectorPreview()->isVisibleTo(&bench));
    EXPECT_TRUE(bench.inspectorStop()->isVisibleTo(&bench));
    for (const kit::VelmarButton* monitor : bench.monitorButtons()) EXPECT_TRUE(monitor->isEnabled());
    model->setRepairPreviewActive(false);

    // Spectral Selection: on shows rows 3 to 5 and the spectrogram; off hides them, keeping the rest.
    model->setRepairAmount(RepairTool::spectral, 0.5);
    refreshed(bench);
    EXPECT_FALSE(bench.spectralControls()->isVisibleTo(&bench));
    QTest::mouseClick(bench.spectralChip(), Qt::LeftButton);
    refreshed(bench);
    EXPECT_TRUE(model->settings().repairTuning().spectralSelection);
    EXPECT_TRUE(model->settings().repairShowSpectrogram());
    EXPECT_TRUE(bench.spectralControls()->isVisibleTo(&bench));
    EXPECT_TRUE(bench.monitorRow()->isVisibleTo(&bench));
    EXPECT_FALSE(bench.reconstructNote()->isVisibleTo(&bench));
    EXPECT_EQ(bench.bandReadout()->text(), QString::fromUtf8("100–10000 Hz"));
    EXPECT_EQ(bench.amountReadout()->text(), QStringLiteral("50%"));
    for (const kit::VelmarButton* monitor : bench.monitorButtons()) EXPECT_FALSE(monitor->isEnabled());
    QTest::mouseClick(bench.modePills()->pill(1), Qt::LeftButton);
    refreshed(bench);
    EXPECT_TRUE(model->settings().repairTuning().spectralReplace);
    EXPECT_TRUE(bench.reconstructNote()->isVisibleTo(&bench));
    QTest::mouseClick(bench.spectralChip(), Qt::LeftButton);
    refreshed(bench);
    EXPECT_FALSE(bench.spectralControls()->isVisibleTo(&bench));
    EXPECT_FALSE(bench.monitorRow()->isVisibleTo(&bench));
    EXPECT_FALSE(bench.reconstructNote()->isVisibleTo(&bench));
    EXPECT_EQ(model->settings().repairTuning().spectralAmount, 0.5);
    EXPECT_EQ(model->settings().repairTuning().spectralLow, 100.0);
    EXPECT_TRUE(model->settings().repairShowSpectrogram());
}

// ---- On the fake engine: the history replayed ----

class RepairHistoryReplayTest : public RepairHistoryViewsTest {
protected:
    void SetUp() override {
        RepairHistoryViewsTest::SetUp();
        model.reset();
        document::AppModelServices services = test::offlineModelServices(prefs.get(), &scheduler(), dir.path());
        services.playerOptions.outputSampleRate = 8000.0;
        const std::string program = bridge::test::fakeEnginePath();
        const std::string temp = dir.path().toStdString();
        services.makeEngine = [program, temp]() -> std::shared_ptr<const bridge::EngineRunner> {
            return std::make_shared<const bridge::EngineRunner>(program, bridge::PrivateTempFolder::under(temp));
        };
        model = std::make_unique<document::AppModel>(std::move(services));
    }
    // Each engine run copies the song and reports a removed level; the runs are logged.
    void scriptRenders(int count) {
        const std::string song = dir.filePath("Song.wav").toStdString();
        const std::string path = dir.filePath("script.txt").toStdString();
        std::ofstream out(path);
        for (int i = 0; i < count; ++i) out << (i > 0 ? "--\n" : "") << "copy 3 " << song << "\nwrite {\"removed_db\": -20.5}\n";
        scriptEnv.emplace("VELMAR_FAKE_RUN_SCRIPT", path);
        logEnv.emplace("VELMAR_FAKE_RUN_LOG", dir.filePath("runs.log").toStdString());
    }
    size_t repairRuns() const {
        std::ifstream in(dir.filePath("runs.log").toStdString());
        size_t count = 0;
        for (std::string line; std::getline(in, line);) count += line.rfind("repair", 0) == 0 ? 1 : 0;
        return count;
    }
    std::optional<bridge::test::ScopedEnv> scriptEnv;
    std::optional<bridge::test::ScopedEnv> logEnv;
};

TEST_F(RepairHistoryReplayTest, BypassTheOnlyRepairThenEnableItAgain) {
    loadSong(2);
    scriptRenders(1);
    const model::RepairOperation op = operation(RepairTool::deClick, 0.5, 1.0);
    model->setRepairHistory({entryOf(op)});
    auto& list = shown(std::make_unique<RepairHistoryList>(*model, state.get(), true));
    RepairHistoryRow* row = list.rows()[0];
    RepairHistoryActions* actions = row->actions();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->bypassButton()->text(), QStringLiteral("Bypass"));
    // Nothing left to render: the baseline is installed at once.
    QTest::mouseClick(actions->bypassButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !model->isRepairing(); }, 20000));
    refreshed(list);
    EXPECT_EQ(model->status(), "Repair history updated. Later repairs were rebuilt.");
    EXPECT_EQ(repairRuns(), 0u) << "the only enabled repair bypassed: the baseline alone";
    ASSERT_EQ(model->repairHistory().size(), 1u);
    EXPECT_FALSE(model->repairHistory()[0].operation->enabled);
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(list.rows()[0], row) << "the same repair keeps its row (and a focused button its focus)";
    EXPECT_EQ(list.rows()[0]->actions()->bypassButton()->text(), QStringLiteral("Enable"));

    QTest::mouseClick(list.rows()[0]->actions()->bypassButton(), Qt::LeftButton);
    // Drawn at once, without running the event loop: the fake engine's render may land in any
    // turn of it, and the rebuild must be seen while it is still running.
    list.flush();
    EXPECT_TRUE(model->isRepairing());
    EXPECT_FALSE(list.rows()[0]->actions()->editButton()->isEnabled()) << "no Edit during a rebuild";
    EXPECT_EQ(list.rows()[0]->actions()->bypassButton()->text(), QStringLiteral("Enable")) << "not before it lands";
    ASSERT_TRUE(waitUntil([&] { return !model->isRepairing(); }, 20000));
    refreshed(list);
    EXPECT_EQ(repairRuns(), 1u);
    EXPECT_TRUE(model->repairHistory()[0].operation->enabled);
    EXPECT_EQ(list.rows()[0]->actions()->bypassButton()->text(), QStringLiteral("Bypass"));
}

// The window's editor sheet gives the keyboard focus back to the Edit that opened it: after
// Update Repair once the rebuild (which turns Edit off) has ended, after Cancel at once, and to
// the entry's Edit in its new row when the list was rebuilt meanwhile.
TEST_F(RepairHistoryReplayTest, ClosingTheEditorSheetReturnsTheFocusToTheEntrysEdit) {
    loadSong(2);
    scriptRenders(1);
    const model::RepairOperation first = operation(RepairTool::deClick, 0.5, 1.0);
    const model::RepairOperation second = operation(RepairTool::deHum, 1.0, 1.5);
    model->setRepairHistory({entryOf(first), entryOf(second)});
    QWidget window;
    auto* list = new RepairHistoryList(*model, state.get(), true, &window);
    list->setGeometry(0, 0, 980, 600);
    show(window, QSize(1000, 700));
    QApplication::setActiveWindow(&window);
    refreshed(*list);
    main::SheetHost host(*state, &window, {}, shell::repairSheetFactory(*model));
    // Rows are newest first: `first` sits at the bottom.
    const auto editOf = [&](size_t row) { return list->rows().at(row)->actions()->editButton(); };
    const auto openEditor = [&](size_t row) {
        editOf(row)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editOf(row), Qt::Key_Space);
        settle();
        return qobject_cast<RepairOperationEditor*>(host.dialog());
    };

    RepairOperationEditor* editor = openEditor(1);
    ASSERT_NE(editor, nullptr);
    editor->enabledSwitch()->click();
    QTest::mouseClick(editor->updateButton(), Qt::LeftButton);
    ASSERT_TRUE(model->isRepairing());
    // Drawn now, before the fake engine can end the rebuild on a later turn.
    list->flush();
    EXPECT_FALSE(editOf(1)->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !model->isRepairing(); }, 20000));
    refreshed(*list);
    EXPECT_FALSE(host.current());
    EXPECT_EQ(window.focusWidget(), editOf(1));

    editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    refreshed(*list);
    EXPECT_EQ(window.focusWidget(), editOf(0));

    editor = openEditor(1);
    ASSERT_NE(editor, nullptr);
    std::vector<model::RepairHistoryEntry> grown = model->repairHistory();
    grown.push_back(entryOf(operation(RepairTool::deNoise, 1.5, 1.8)));
    model->setRepairHistory(grown);
    refreshed(*list);
    ASSERT_EQ(list->rows().size(), 3u);
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    refreshed(*list);
    EXPECT_EQ(window.focusWidget(), editOf(2)) << "the rebuilt row of the same repair";
}

TEST_F(RepairHistoryReplayTest, RevertHereOnARestoredWorkbenchRebuildsTheRepairsBeforeIt) {
    loadSong(2);
    scriptRenders(1);
    const model::RepairOperation first = operation(RepairTool::deClick, 0.2, 0.4);
    const model::RepairOperation second = operation(RepairTool::deHum, 0.5, 1.0);
    const model::RepairOperation third = operation(RepairTool::deNoise, 1.0, 1.5);
    // A restored workbench: no files between the steps, the history is replayed from its baseline.
    model->setRepairHistory({entryOf(first), entryOf(second), entryOf(third)});
    model->settings().setRepairHistoryNeedsReplay(true);
    auto& list = shown(std::make_unique<RepairHistoryList>(*model, state.get(), true));
    QTest::mouseClick(list.rows()[1]->revertButton(), Qt::LeftButton);  // "Revert here" on the second
    EXPECT_TRUE(model->isRepairing());
    ASSERT_TRUE(waitUntil([&] { return !model->isRepairing(); }, 20000));
    refreshed(list);
    EXPECT_EQ(model->status(), "Repair history updated. Later repairs were rebuilt.");
    EXPECT_EQ(repairRuns(), 1u) << "the first repair alone, rendered from the baseline";
    ASSERT_EQ(model->repairHistory().size(), 1u);
    EXPECT_EQ(model->repairHistory()[0].id, first.id);
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(list.countText(), QStringLiteral("1"));
    EXPECT_EQ(list.rows()[0]->revertButton()->title(), QStringLiteral("Undo"));
}

TEST_F(RepairHistoryReplayTest, UpdateRepairWithEnabledOffKeepsTheOperationAndTheReplaySkipsIt) {
    loadSong(2);
    scriptRenders(2);
    const model::RepairOperation first = operation(RepairTool::deClick, 0.5, 1.0);
    const model::RepairOperation second = operation(RepairTool::deHum, 1.0, 1.5);
    model->setRepairHistory({entryOf(first), entryOf(second)});
    int closed = 0;
    auto& editor = shown(std::make_unique<RepairOperationEditor>(*model, first, [&closed] { ++closed; }));
    editor.enabledSwitch()->click();
    QTest::keyClick(editor.updateButton(), Qt::Key_Return);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(model->isRepairing());
    ASSERT_TRUE(waitUntil([&] { return !model->isRepairing(); }, 20000));
    EXPECT_EQ(model->status(), "Repair history updated. Later repairs were rebuilt.");
    ASSERT_EQ(model->repairHistory().size(), 2u);
    EXPECT_EQ(model->repairHistory()[0].operation->id, first.id);
    EXPECT_FALSE(model->repairHistory()[0].operation->enabled);
    EXPECT_EQ(repairRuns(), 1u) << "only the enabled De-hum renders";
}

}  // namespace repair_history_views_test
}  // namespace velmar::ui::repair
