// A stem's Resonance and Repair tabs on their own, over a real model holding a stem session
// without an engine: the knobs' typed values, steps and double-click values with one undo step
// each, the choices and their fallbacks, the map's range hint, handle drags and reset
// confirmation, Listen, the readout from given meter values, and a removed stem; the Repair
// tab's Apply label and reason, the mains row, Revert All asking only, busy, and the repair
// commands' stand-in.
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

#include "document/app_model.h"
#include "document/core/stem_repair_preview.h"
#include "settings/history_controller.h"
#include "support/offline_model.h"
#include "unit/bridge/test_support.h"
#include "ui/kit/knob.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/stem_repair/stem_editor_pieces.h"
#include "ui/stem_repair/stem_repair_history.h"
#include "ui/stem_repair/stem_repair_tool_grid.h"
#include "ui/stem_repair/stem_repair_workbench_view.h"
#include "ui/studio/stems/stem_capsule.h"
#include "ui/studio/stems/stem_editor_panel.h"
#include "ui/studio/stems/stem_repair_tab.h"
#include "ui/studio/stems/stem_resonance_rules.h"
#include "ui/studio/stems/stem_resonance_section.h"
#include "ui/viz/repair_region_overlay.h"
#include "view_test.h"

namespace velmar::ui::studio::stems {
namespace stem_editor_tabs_test {

const QString MINUS = QString(QChar(0x2212));

model::Stem makeStem(const std::string& name) {
    model::Stem s;
    s.id = model::Uuid::random();
    s.name = name;
    s.url = QUrl::fromLocalFile(QStringLiteral("/tmp/%1.wav").arg(QString::fromStdString(name)));
    s.sourceURL = s.url;
    s.eq = model::Stem::defaultEQ(s.id);
    return s;
}

class StemEditorTabsTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        state = std::make_unique<main::MainWindowState>(*prefs, false);
        controller = std::make_unique<main::ContentController>(*state, *model, nullptr, main::ContentController::Actions{});
        model->setStems({makeStem("Vox"), makeStem("Bass")});
    }
    void TearDown() override {
        widgets.clear();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        controller.reset();
        state.reset();
        model.reset();
        ViewTest::TearDown();
    }
    template <class W>
    W& make(int index, QSize size = QSize(980, 340)) {
        auto widget = std::make_unique<W>(*controller, model->stems()[size_t(index)]);
        W& shown = *widget;
        widgets.push_back(std::move(widget));
        show(shown, size);
        return shown;
    }
    void edit(int index, const std::function<void(model::Stem&)>& change) {
        auto stems = model->stems();
        change(stems[size_t(index)]);
        model->setStems(stems);
        QCoreApplication::processEvents();
    }
    model::Stem stem(int index) const { return model->stems()[size_t(index)]; }
    size_t undoSteps() const { return model->history().undoStack().size(); }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<main::MainWindowState> state;
    std::unique_ptr<main::ContentController> controller;
    std::vector<std::unique_ptr<QWidget>> widgets;
};

// ---- Resonance ----

TEST_F(StemEditorTabsTest, TypedValuesStoreTheirStepsWithOneUndoStepEach) {
    auto& section = make<StemResonanceSection>(0);
    StemResonanceControls& c = *section.controls();
    ASSERT_TRUE(c.maxCutKnob()->commitEntry(QStringLiteral("4.56")));
    EXPECT_DOUBLE_EQ(stem(0).resonanceMaxReductionDB, 4.6);
    EXPECT_EQ(c.maxCutKnob()->display(), QStringLiteral("4.6 dB"));
    EXPECT_EQ(undoSteps(), 1u);
    // Q 3 is (3 − 1.25) / 3.75 ≈ 0.4667 of the way, stored in hundredths.
    ASSERT_TRUE(c.focusKnob()->commitEntry(QStringLiteral("3")));
    EXPECT_DOUBLE_EQ(stem(0).resonanceFocus, 0.47);
    EXPECT_EQ(c.focusKnob()->display(), QStringLiteral("Q 3.0"));
    EXPECT_EQ(undoSteps(), 2u);
    ASSERT_TRUE(c.sensitivityKnob()->commitEntry(QStringLiteral("0.6")));
    EXPECT_DOUBLE_EQ(stem(0).resonance, 0.01);
    EXPECT_EQ(c.sensitivityKnob()->display(), QStringLiteral("1%"));
    EXPECT_EQ(c.statusText(), QStringLiteral("ACTIVE"));
    // The other stem is untouched.
    EXPECT_DOUBLE_EQ(stem(1).resonanceMaxReductionDB, 3.0);
}

TEST_F(StemEditorTabsTest, DoubleClickValuesSwitchOffAndReturnToDefaultsOneFieldAtATime) {
    edit(0, [](model::Stem& s) {
        s.resonance = 0.6;
        s.resonanceMaxReductionDB = 7.5;
        s.resonanceFocus = 0.9;
    });
    auto& section = make<StemResonanceSection>(0);
    StemResonanceControls& c = *section.controls();
    c.sensitivityKnob()->resetToDefault(false);
    EXPECT_DOUBLE_EQ(stem(0).resonance, 0.0);
    EXPECT_DOUBLE_EQ(stem(0).resonanceMaxReductionDB, 7.5);
    EXPECT_EQ(c.sensitivityKnob()->display(), QStringLiteral("OFF"));
    EXPECT_EQ(c.statusText(), QStringLiteral("OFF"));
    c.maxCutKnob()->resetToDefault(false);
    EXPECT_DOUBLE_EQ(stem(0).resonanceMaxReductionDB, 3.0);
    c.focusKnob()->resetToDefault(false);
    EXPECT_EQ(c.focusKnob()->display(), QStringLiteral("Q 2.0"));
    EXPECT_EQ(undoSteps(), 3u);
    model->undo();
    EXPECT_DOUBLE_EQ(stem(0).resonanceFocus, 0.9);
}

TEST_F(StemEditorTabsTest, PickingAModeIsOneUndoStepAndUnknownModesShowTheDefaultsText) {
    edit(0, [](model::Stem& s) { s.resonanceMode = "surgical"; });
    auto& section = make<StemResonanceSection>(0);
    StemResonanceControls& c = *section.controls();
    // The pills share each row equally; at this width every one still holds its whole word.
    for (kit::PillSelector* selector : {c.detectionSelector(), c.responseSelector()}) {
        for (int i = 0; i < selector->count(); ++i) {
            EXPECT_GE(selector->pill(i)->width(), selector->pill(i)->sizeHint().width()) << i;
        }
    }
    EXPECT_EQ(c.detectionDescription(), QStringLiteral("Musical · balanced detection"));
    EXPECT_EQ(c.detectionSelector()->selectedIndex(), -1);
    EXPECT_EQ(stem(0).resonanceMode, "surgical");
    QTest::mouseClick(c.detectionSelector()->pill(2), Qt::LeftButton);
    EXPECT_EQ(stem(0).resonanceMode, "deep");
    EXPECT_EQ(c.detectionDescription(), QStringLiteral("Sensitive · catches subtler buildup"));
    EXPECT_EQ(undoSteps(), 1u);
    QTest::mouseClick(c.responseSelector()->pill(2), Qt::LeftButton);
    EXPECT_EQ(stem(0).resonanceResponse, "smooth");
    EXPECT_EQ(undoSteps(), 2u);
    model->undo();
    model->undo();
    EXPECT_EQ(stem(0).resonanceMode, "surgical");
}

TEST_F(StemEditorTabsTest, AutoDetectIsDisabledOnlyForTheStemWhoseDetectionRuns) {
    auto& vox = make<StemResonanceSection>(0);
    auto& bass = make<StemResonanceSection>(1);
    model->setLearningResonanceStems({stem(0).id});
    QCoreApplication::processEvents();
    EXPECT_FALSE(vox.controls()->autoDetectButton()->isEnabled());
    EXPECT_EQ(vox.controls()->autoDetectButton()->look().text, QStringLiteral("Detecting"));
    EXPECT_TRUE(bass.controls()->autoDetectButton()->isEnabled());
    EXPECT_EQ(bass.controls()->autoDetectButton()->look().text, QStringLiteral("Auto Detect"));
}

TEST_F(StemEditorTabsTest, ARemovedStemReadsFallbacksWritesNothingAndAPickStillRecordsUndo) {
    edit(0, [](model::Stem& s) { s.resonanceMaxReductionDB = 6.0; });
    auto& section = make<StemResonanceSection>(0);
    model->setStems({stem(1), makeStem("Keys")});
    QCoreApplication::processEvents();
    const auto before = model->stems();
    StemResonanceControls& c = *section.controls();
    EXPECT_EQ(section.index(), -1);
    EXPECT_EQ(c.maxCutKnob()->display(), QStringLiteral("3.0 dB"));
    QTest::mouseClick(c.detectionSelector()->pill(0), Qt::LeftButton);
    EXPECT_EQ(undoSteps(), 1u);
    c.maxCutKnob()->commitEntry(QStringLiteral("8"));
    c.sensitivityKnob()->commitEntry(QStringLiteral("80"));
    EXPECT_EQ(model->stems(), before);
}

TEST_F(StemEditorTabsTest, RangeHintAndResetButtonFollowTheWorkingRange) {
    auto& section = make<StemResonanceSection>(0);
    StemResonanceMonitor& m = *section.monitor();
    EXPECT_EQ(m.rangeHintText(), QStringLiteral("9/9 BANDS"));
    EXPECT_TRUE(m.resetRangeButton()->isHidden());
    edit(0, [](model::Stem& s) { s.resonanceLowHz = 1000; });
    EXPECT_EQ(m.rangeHintText(), QStringLiteral("5/9 BANDS"));
    edit(0, [](model::Stem& s) {
        s.resonanceLowHz = 200;
        s.resonanceHighHz = 7999;
    });
    EXPECT_EQ(m.rangeHintText(), QStringLiteral("8/9 BANDS"));
    EXPECT_FALSE(m.resetRangeButton()->isHidden());
}

TEST_F(StemEditorTabsTest, OneHandleDragIsOneUndoStepAndStopsAtHalfTheHighEnd) {
    edit(0, [](model::Stem& s) { s.resonance = 0.4; });
    auto& section = make<StemResonanceSection>(0);
    StemResonanceSpectrum& plot = *section.monitor()->spectrum();
    const QRectF r = plot.plotRect();
    ASSERT_GT(r.width(), 100);
    const double xL = r.left() + resonanceAxisX(200, r.width());
    const int y = int(r.center().y());
    QTest::mousePress(&plot, Qt::LeftButton, {}, QPoint(int(xL), y));
    ASSERT_TRUE(state->draggingResonanceEnd());
    EXPECT_TRUE(state->draggingResonanceEnd()->second);
    for (int x = int(xL) + 10; x < int(r.right()); x += 20) QTest::mouseMove(&plot, QPoint(x, y));
    QTest::mouseMove(&plot, QPoint(int(r.right()) + 40, y));
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, QPoint(int(r.right()) + 40, y));
    EXPECT_DOUBLE_EQ(stem(0).resonanceLowHz, 4000.0);
    EXPECT_DOUBLE_EQ(stem(0).resonanceHighHz, 8000.0);
    EXPECT_FALSE(state->draggingResonanceEnd());
    EXPECT_EQ(undoSteps(), 1u);
    model->undo();
    EXPECT_DOUBLE_EQ(stem(0).resonanceLowHz, 200.0);

    // The high end, dragged past the left edge, stops at twice the low end; a drag left over
    // from another stem's plot does not decide which end this one moves.
    state->setDraggingResonanceEnd(main::StemEnd{stem(1).id, true});
    const double xH = r.left() + resonanceAxisX(8000, r.width());
    QTest::mousePress(&plot, Qt::LeftButton, {}, QPoint(int(xH), y));
    QTest::mouseMove(&plot, QPoint(-30, y));
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, QPoint(-30, y));
    EXPECT_DOUBLE_EQ(stem(0).resonanceHighHz, 400.0);
    EXPECT_DOUBLE_EQ(stem(0).resonanceLowHz, 200.0);
    EXPECT_EQ(undoSteps(), 1u);
}

TEST_F(StemEditorTabsTest, CancellingTheRangeResetChangesNothingAndResetIsOneUndoStep) {
    edit(0, [](model::Stem& s) {
        s.resonanceLowHz = 500;
        s.resonanceHighHz = 6000;
    });
    auto& section = make<StemResonanceSection>(0);
    StemResonanceMonitor& m = *section.monitor();
    QTest::mouseClick(m.resetRangeButton(), Qt::LeftButton);
    ASSERT_EQ(state->pendingResonanceRangeResetStem(), std::optional<model::Uuid>(stem(0).id));
    ASSERT_NE(m.rangeResetAlert(), nullptr);
    EXPECT_EQ(m.rangeResetAlert()->text(), QStringLiteral("Reset Resonance Range?"));
    EXPECT_TRUE(m.rangeResetAlert()->informativeText().contains(QStringLiteral("for Vox to 200 Hz–8 kHz.")));
    for (QAbstractButton* b : m.rangeResetAlert()->buttons())
        if (b->text() == QStringLiteral("Cancel")) b->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(state->pendingResonanceRangeResetStem());
    EXPECT_DOUBLE_EQ(stem(0).resonanceLowHz, 500.0);
    EXPECT_EQ(undoSteps(), 0u);

    state->setPendingResonanceRangeResetStem(stem(0).id);
    ASSERT_NE(m.rangeResetAlert(), nullptr);
    for (QAbstractButton* b : m.rangeResetAlert()->buttons())
        if (b->text() == QStringLiteral("Reset Range")) b->click();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(stem(0).resonanceLowHz, 200.0);
    EXPECT_DOUBLE_EQ(stem(0).resonanceHighHz, 8000.0);
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_TRUE(m.resetRangeButton()->isHidden());
}

// The range reset's confirmation word for word: its title, the message naming the stem, "Cancel"
// as the default and Escape beside the destructive "Reset Range"; Escape dismisses it unchanged.
TEST_F(StemEditorTabsTest, TheRangeResetAlertsTextsAndButtons) {
    edit(1, [](model::Stem& s) { s.resonanceHighHz = 6000; });
    auto& section = make<StemResonanceSection>(1);
    StemResonanceMonitor& m = *section.monitor();
    QTest::mouseClick(m.resetRangeButton(), Qt::LeftButton);
    QMessageBox* alert = m.rangeResetAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->objectName(), QStringLiteral("stemResonanceRangeAlert"));
    EXPECT_EQ(alert->text(), QStringLiteral("Reset Resonance Range?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("This returns the Resonance working range for ") + QString::fromStdString(stem(1).name) +
                  QStringLiteral(" to 200 Hz\u20138 kHz. Suppression amount and character are not changed."));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    std::vector<std::pair<QString, QMessageBox::ButtonRole>> buttons;
    for (QAbstractButton* b : alert->buttons()) buttons.emplace_back(b->text(), alert->buttonRole(b));
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, (std::vector<std::pair<QString, QMessageBox::ButtonRole>>{
                           {QStringLiteral("Cancel"), QMessageBox::RejectRole},
                           {QStringLiteral("Reset Range"), QMessageBox::DestructiveRole}}));
    ASSERT_NE(alert->defaultButton(), nullptr);
    EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("Cancel"));
    ASSERT_NE(alert->escapeButton(), nullptr);
    EXPECT_EQ(alert->escapeButton()->text(), QStringLiteral("Cancel"));

    QTest::keyClick(alert, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(state->pendingResonanceRangeResetStem());
    EXPECT_DOUBLE_EQ(stem(1).resonanceHighHz, 6000.0);
    EXPECT_EQ(undoSteps(), 0u);
}

TEST_F(StemEditorTabsTest, SuppressionOffDisablesListenAndListeningMovesFromStemToStem) {
    auto& vox = make<StemResonanceSection>(0);
    auto& bass = make<StemResonanceSection>(1);
    EXPECT_FALSE(vox.monitor()->listenButton()->isEnabled());
    EXPECT_EQ(vox.monitor()->footerText(), QStringLiteral("Raise Suppress to begin detecting resonant buildup."));
    EXPECT_FALSE(vox.monitor()->dragHintShown());
    edit(0, [](model::Stem& s) { s.resonance = 0.3; });
    edit(1, [](model::Stem& s) { s.resonance = 0.3; });
    EXPECT_TRUE(vox.monitor()->dragHintShown());
    QTest::mouseClick(vox.monitor()->listenButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(vox.monitor()->listenButton()->look().text, QStringLiteral("Listening"));
    QTest::mouseClick(bass.monitor()->listenButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->listeningStems(), document::StemSet{stem(1).id});
    EXPECT_EQ(vox.monitor()->listenButton()->look().text, QStringLiteral("Listen"));
    EXPECT_EQ(undoSteps(), 0u);
}

TEST_F(StemEditorTabsTest, ReadoutAndBarsReadTheStemsOwnMeterValues) {
    edit(1, [](model::Stem& s) {
        s.resonance = 0.5;
        s.resonanceLowHz = 1000;
    });
    auto& section = make<StemResonanceSection>(1);
    StemResonanceReadings readings;
    // Position 1 cuts 2.34 dB in total and 3 dB in every band; position 0 would read otherwise.
    readings.totalCutDB = [](int stemIndex) { return stemIndex == 1 ? 2.34 : 9.0; };
    readings.bandCutDB = [](int stemIndex, int) { return stemIndex == 1 ? 0.75 : 9.0; };
    section.setReadings(&readings);
    EXPECT_EQ(section.monitor()->readout()->valueText(), MINUS + QStringLiteral("2.3"));
    EXPECT_TRUE(section.monitor()->readout()->warning());
    // Bands below 1 kHz are outside the range; the others fill half the slot (√(0.75 / 3)).
    EXPECT_FALSE(section.monitor()->spectrum()->bandFill(3));
    EXPECT_DOUBLE_EQ(*section.monitor()->spectrum()->bandFill(4), 0.5);
    readings.totalCutDB = [](int) { return 0.04; };
    section.monitor()->readout()->update();
    EXPECT_EQ(section.monitor()->readout()->valueText(), QStringLiteral("0.0"));
    EXPECT_FALSE(section.monitor()->readout()->warning());
    section.setReadings(nullptr);
}

// ---- Repair ----

TEST_F(StemEditorTabsTest, ApplyNamesItsScopeFromThePassageAndStaysOffWithoutRepairPasses) {
    auto& tab = make<StemRepairTab>(0, QSize(980, 640));
    EXPECT_FALSE(tab.applyButton()->isEnabled());
    EXPECT_EQ(tab.applyReason(), QStringLiteral("Change a repair amount before applying."));
    EXPECT_FALSE(tab.previewButton()->isEnabled());
    model::StemRepair draft;
    draft.deClick = 0.4;
    draft.regionStart = 0.0;
    draft.regionEnd = 0.02;
    model->setStemRepairDraft({{stem(0).id, draft}});
    QCoreApplication::processEvents();
    EXPECT_EQ(tab.applyButton()->look().text, QStringLiteral("Apply to Whole Stem"));
    EXPECT_TRUE(tab.previewButton()->isEnabled());
    // The stand-in runs nothing, so Apply stays off and says why.
    EXPECT_FALSE(tab.applyButton()->isEnabled());
    EXPECT_FALSE(tab.applyReason().isEmpty());
    draft.regionStart = 1.00;
    draft.regionEnd = 1.03;
    model->setStemRepairDraft({{stem(0).id, draft}});
    QCoreApplication::processEvents();
    EXPECT_EQ(tab.applyButton()->look().text, QStringLiteral("Apply to Selection"));
    std::vector<int> applied;
    tab.setCommands({[&applied](int index) { applied.push_back(index); }, {}, {}});
    EXPECT_TRUE(tab.applyButton()->isEnabled());
    QTest::mouseClick(tab.applyButton(), Qt::LeftButton);
    EXPECT_EQ(applied, std::vector<int>{0});
}

TEST_F(StemEditorTabsTest, MainsRowShowsOnlyWhileDeHumActs) {
    auto& tab = make<StemRepairTab>(0, QSize(980, 640));
    model::StemRepair draft;
    draft.deHum = 0.005;
    model->setStemRepairDraft({{stem(0).id, draft}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(tab.mainsRow()->isHidden());
    draft.deHum = 0.006;
    model->setStemRepairDraft({{stem(0).id, draft}});
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab.mainsRow()->isHidden());
    QTest::mouseClick(tab.mainsSelector()->pill(2), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(model->stemRepair(stem(0)).humBaseHz, 60.0);
}

TEST_F(StemEditorTabsTest, RevertAllOnlyAsksAndBusyHidesItWithUndoLast) {
    edit(0, [](model::Stem& s) { s.bakedRepair = model::StemRepair{}; });
    auto& tab = make<StemRepairTab>(0, QSize(980, 640));
    EXPECT_EQ(tab.stateSymbol(), QStringLiteral("checkmark.seal.fill"));
    EXPECT_FALSE(tab.revertButton()->isHidden());
    EXPECT_EQ(tab.revertButton()->text(), QStringLiteral("Revert All"));
    EXPECT_DOUBLE_EQ(tab.revertButton()->horizontalPadding(), 14.0);
    EXPECT_DOUBLE_EQ(tab.revertButton()->verticalPadding(), 7.0);
    EXPECT_FALSE(tab.undoButton()->isHidden());
    // A baked repair with no history: repaired, but no list of passes.
    EXPECT_TRUE(tab.historyPanel()->isHidden());
    const auto before = model->stems();
    QTest::mouseClick(tab.revertButton(), Qt::LeftButton);
    EXPECT_EQ(state->pendingStemRepairRevert(), std::optional<model::Uuid>(stem(0).id));
    EXPECT_EQ(model->stems(), before);
    EXPECT_EQ(undoSteps(), 0u);

    model->setStemRepairBusy({stem(0).id});
    QCoreApplication::processEvents();
    EXPECT_TRUE(tab.revertButton()->isHidden());
    EXPECT_TRUE(tab.undoButton()->isHidden());
    EXPECT_TRUE(tab.cancelButton()->isHidden());
    EXPECT_EQ(tab.stateSymbol(), QStringLiteral("hourglass"));
    EXPECT_EQ(tab.applyButton()->look().text, QStringLiteral("Working…"));
    EXPECT_FALSE(tab.passageBox()->isEnabled());
}

TEST_F(StemEditorTabsTest, PreviewAndStopRunTheModelsPreviewAndCancelShowsWhileThePreviewRenders) {
    auto& tab = make<StemRepairTab>(0, QSize(980, 640));
    model::StemRepair draft;
    draft.deNoise = 0.5;
    model->setStemRepairDraft({{stem(0).id, draft}});
    QCoreApplication::processEvents();
    // Without an engine the preview cannot run: the model says so on the stem, and the tab shows it.
    QTest::mouseClick(tab.previewButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tab.statusLines().contains(QStringLiteral("Choose a valid passage. Spectral Repair needs a selection.")))
        << tab.statusLines().join(QStringLiteral(" | ")).toStdString();
    // The message is in the red-pink of errors, deeper in the light appearance.
    const auto* error = tab.findChild<kit::TextLabel*>(QStringLiteral("stemRepairErrorLine"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->color(), (kit::AdaptiveColor{{1, 0.27, 0.48, 1}, {0.65, 0.10, 0.25, 1}}));

    document::StemRepairPreview preview;
    preview.stemID = stem(0).id;
    model->setStemRepairPreview(preview);
    QCoreApplication::processEvents();
    EXPECT_EQ(tab.previewButton()->look().text, QStringLiteral("Stop"));
    EXPECT_DOUBLE_EQ(tab.statusBorderAlpha(), 0.45);
    QTest::mouseClick(tab.previewButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->stemRepairPreview());
    EXPECT_EQ(tab.previewButton()->look().text, QStringLiteral("Preview"));

    std::vector<model::Uuid> cancelled;
    tab.setCommands({{}, [&cancelled](const model::Stem& s) { cancelled.push_back(s.id); }, {}});
    model->setStemPreviewStemID(stem(0).id);
    model->setStemRepairBusy({stem(0).id});
    QCoreApplication::processEvents();
    ASSERT_FALSE(tab.cancelButton()->isHidden());
    QTest::mouseClick(tab.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled, std::vector<model::Uuid>{stem(0).id});
}

TEST_F(StemEditorTabsTest, ASelectionDraggedOnTheWaveformBecomesTheDraftsPassage) {
    auto& tab = make<StemRepairTab>(0, QSize(980, 640));
    // The waveform read the tab asked for on showing (of a file that is not there) ends first.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    model->setStemDurations({{stem(0).id, 10.0}});
    QCoreApplication::processEvents();
    viz::RepairRegionOverlay& overlay = *tab.regionOverlay();
    ASSERT_GT(overlay.width(), 200);
    const int y = overlay.height() / 2;
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(overlay.width() / 10, y));
    QTest::mouseMove(&overlay, QPoint(overlay.width() / 4, y));
    QTest::mouseMove(&overlay, QPoint(overlay.width() / 2, y));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(overlay.width() / 2, y));
    const model::StemRepair draft = model->stemRepair(stem(0));
    ASSERT_TRUE(draft.regionStart && draft.regionEnd);
    EXPECT_NEAR(*draft.regionStart, 1.0, 0.1);
    EXPECT_NEAR(*draft.regionEnd, 5.0, 0.1);
    // The passage makes Selection the active scope: a check on the accent in place of its symbol.
    const auto active = [](StemCapsule* b) {
        return b->look().accentGradient && b->look().symbol == QStringLiteral("checkmark.circle.fill");
    };
    EXPECT_TRUE(active(tab.selectionButton()));
    EXPECT_FALSE(active(tab.wholeStemButton()));
    EXPECT_EQ(tab.wholeStemButton()->look().symbol, QStringLiteral("rectangle.expand.vertical"));
    EXPECT_EQ(tab.selectionButton()->height(), 24);
    // Selection, though already active, still tells how to choose a passage and keeps it.
    QTest::mouseClick(tab.selectionButton(), Qt::LeftButton);
    EXPECT_EQ(model->status(), "Drag across Vox's waveform to choose the repair passage.");
    EXPECT_TRUE(model->stemRepair(stem(0)).regionStart);
    QTest::mouseClick(tab.wholeStemButton(), Qt::LeftButton);
    EXPECT_FALSE(model->stemRepair(stem(0)).regionStart);
    EXPECT_TRUE(active(tab.wholeStemButton()));
    EXPECT_FALSE(active(tab.selectionButton()));
    EXPECT_EQ(tab.selectionButton()->look().symbol, QStringLiteral("selection.pin.in.out"));
    model->setStatus("");
    QTest::mouseClick(tab.selectionButton(), Qt::LeftButton);
    EXPECT_EQ(model->status(), "Drag across Vox's waveform to choose the repair passage.");
    EXPECT_FALSE(model->stemRepair(stem(0)).regionStart);
}

TEST_F(StemEditorTabsTest, ThePassageRowNamesTheRangeInHeavyDigitsOnlyForARealPassage) {
    auto& tab = make<StemRepairTab>(0, QSize(980, 640));
    const kit::TextLabel& label = *tab.regionLabel();
    EXPECT_EQ(label.textFont().weight(), QFont::Black);
    EXPECT_TRUE(label.tabularDigits());
    const kit::AdaptiveColor accent{kit::Theme::accent, kit::Theme::accent};
    struct Case {
        std::optional<double> start, end;
        const char* text;
        bool accented;
    };
    // 0.02 s apart is no passage, 0.03 is; an end not after 0 is none; end-before-start still is
    // one, named earlier end first; the ends are truncated to whole seconds.
    const Case cases[] = {{std::nullopt, std::nullopt, "Whole stem", false},
                          {0.0, 0.02, "Whole stem", false},
                          {0.0, 0.03, "0:00 \u2013 0:00", true},
                          {-1.0, 0.0, "Whole stem", false},
                          {80.0, 72.9, "1:12 \u2013 1:20", true},
                          {59.99, 61.5, "0:59 \u2013 1:01", true}};
    for (const Case& c : cases) {
        model::StemRepair draft;
        draft.regionStart = c.start;
        draft.regionEnd = c.end;
        model->setStemRepairDraft({{stem(0).id, draft}});
        QCoreApplication::processEvents();
        EXPECT_EQ(label.text(), QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(label.color() == accent, c.accented) << c.text;
        EXPECT_EQ(label.color() == kit::Theme::textDim, !c.accented) << c.text;
    }
}

TEST_F(StemEditorTabsTest, TheRepairTabHoldsTheToolGridWorkbenchAndOneRowPerPassNewestFirst) {
    auto& tab = make<StemRepairTab>(0, QSize(980, 900));
    ASSERT_NE(tab.toolGrid(), nullptr);
    ASSERT_NE(tab.workbenchView(), nullptr);
    EXPECT_TRUE(tab.toolGridSlot()->isAncestorOf(tab.toolGrid()));
    EXPECT_TRUE(tab.workbenchSlot()->isAncestorOf(tab.workbenchView()));
    EXPECT_TRUE(tab.toolGrid()->isVisible());
    EXPECT_TRUE(tab.workbenchView()->isVisible());
    EXPECT_FALSE(tab.historyPanel()->isVisible());
    EXPECT_TRUE(tab.historyActions().empty());

    const auto pass = [](double deClick, std::optional<bool> enabled) {
        model::StemRepairRecord r;
        r.id = model::Uuid::random();
        r.repair.deClick = deClick;
        r.enabled = enabled;
        return r;
    };
    edit(0, [&](model::Stem& s) {
        s.repairHistory = {pass(0.2, std::nullopt), pass(0.3, false), pass(0.4, std::nullopt)};
    });
    EXPECT_TRUE(tab.historyPanel()->isVisible());
    auto rows = tab.historyRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].position, QStringLiteral("3"));
    EXPECT_EQ(rows[1].position, QStringLiteral("2"));
    EXPECT_EQ(rows[2].position, QStringLiteral("1"));
    // Only the newest pass can be current; an older bypassed one still says so, an older
    // enabled one says nothing.
    EXPECT_EQ(rows[0].tag, QStringLiteral("CURRENT"));
    EXPECT_EQ(rows[1].tag, QStringLiteral("BYPASSED"));
    EXPECT_EQ(rows[2].tag, QString());
    // The newest pass's badge alone is filled; the header counts the passes.
    EXPECT_TRUE(rows[0].badgeFilled);
    EXPECT_FALSE(rows[1].badgeFilled);
    EXPECT_FALSE(rows[2].badgeFilled);
    EXPECT_EQ(tab.historyCount(), QStringLiteral("3"));
    const auto actions = tab.historyActions();
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0]->record().id, stem(0).repairHistory[2].id);
    EXPECT_EQ(actions[2]->record().id, stem(0).repairHistory[0].id);

    // Bypassing the newest pass: it shows BYPASSED and no row is current; the rows stay the same
    // widgets, so an open editor would outlive the redraw.
    edit(0, [](model::Stem& s) { s.repairHistory[2].enabled = false; });
    rows = tab.historyRows();
    EXPECT_EQ(rows[0].tag, QStringLiteral("BYPASSED"));
    EXPECT_EQ(rows[2].tag, QString());
    // Bypassed or not, the newest pass keeps the filled badge.
    EXPECT_TRUE(rows[0].badgeFilled);
    EXPECT_FALSE(rows[1].badgeFilled);
    EXPECT_EQ(tab.historyActions(), actions);

    // While the stem is busy the grid and the pass actions are locked.
    EXPECT_TRUE(tab.toolGridSlot()->isEnabled());
    model->setStemRepairBusy({stem(0).id});
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab.toolGrid()->isEnabled());
    for (auto* row : tab.historyActions()) EXPECT_FALSE(row->isEnabled());
    model->setStemRepairBusy({});
    QCoreApplication::processEvents();
    EXPECT_TRUE(tab.toolGrid()->isEnabled());
    for (auto* row : tab.historyActions()) EXPECT_TRUE(row->isEnabled());
}

TEST_F(StemEditorTabsTest, ThePreviewShowsItsMonitoringChoiceAndReadouts) {
    auto& tab = make<StemRepairTab>(0, QSize(980, 900));
    EXPECT_FALSE(tab.monitorRow()->isVisible());
    document::StemRepairPreview preview;
    preview.stemID = stem(0).id;
    preview.removedDB = -95.0;
    preview.removedBelowStemDB = 40.0;
    preview.renderedRange = {72.9, 80.0};
    model->setStemRepairPreview(preview);
    QCoreApplication::processEvents();
    ASSERT_TRUE(tab.monitorRow()->isVisible());
    const kit::TextLabel& level = *tab.levelLabel();
    EXPECT_EQ(level.textFont().weight(), QFont::Black);
    EXPECT_TRUE(level.tabularDigits());
    EXPECT_EQ(tab.monitorLevelLine(), QStringLiteral("These settings remove nothing from Vox"));
    EXPECT_EQ(level.color(), kit::Theme::Semantic::warningInk);
    preview.removedDB = -30.0;
    model->setStemRepairPreview(preview);
    QCoreApplication::processEvents();
    EXPECT_EQ(tab.monitorLevelLine(), QStringLiteral("Removing -30.0 dBFS  \u00b7  40 dB below the stem"));
    EXPECT_EQ(level.color(), (kit::AdaptiveColor{kit::Theme::accent, kit::Theme::accent}));
    EXPECT_EQ(tab.monitorDetailLine(),
              QStringLiteral("Looping 1:12–1:20. Move a control and this updates itself. Nothing is written until you Apply."));
    // Choosing Removed is what the preview then monitors.
    QTest::mouseClick(tab.monitorSelector()->pill(2), Qt::LeftButton);
    ASSERT_TRUE(model->stemRepairPreview());
    EXPECT_EQ(model->stemRepairPreview()->monitoring, model::StemPreviewMonitor::removed);
    EXPECT_EQ(tab.monitorDetailLine(),
              QStringLiteral("Everything the repairs are taking out. Music here means the amounts are too high."));
    model->setStemRepairPreview(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab.monitorRow()->isVisible());
}

TEST_F(StemEditorTabsTest, TheStatusSublineKeepsTheRoomOfTwoLinesWhateverItsText) {
    auto& tab = make<StemRepairTab>(0, QSize(980, 900));
    auto* subline = tab.findChild<kit::TextLabel*>(QStringLiteral("stemRepairStatusSubline"));
    ASSERT_NE(subline, nullptr);
    const auto heightWith = [&](const QString& text) {
        subline->setText(text);
        tab.layout()->activate();
        QCoreApplication::processEvents();
        return subline->height();
    };
    const int oneLine = heightWith(QStringLiteral("Ready."));
    ASSERT_EQ(subline->wrappedLines(subline->width()).size(), 1);
    const int twoLines = heightWith(QString(QStringLiteral("Every word of this line asks for room. ")).repeated(12));
    ASSERT_EQ(subline->wrappedLines(subline->width()).size(), 2) << "a long text fills both lines";
    const int none = heightWith(QString());
    EXPECT_EQ(oneLine, twoLines);
    EXPECT_EQ(none, twoLines);
    // Two lines are more than one: a line's height alone would not hold the second.
    EXPECT_GT(twoLines, QFontMetricsF(subline->textFont()).height() * 1.5);
}

// The editor's Repair tab runs its passes through the model: a pass render that writes the file
// stands in for the engine.
class PassModel final : public document::AppModel {
public:
    using AppModel::AppModel;

protected:
    StemPassRender stemPassRender() const override {
        return [](const bridge::EngineRunner&, const std::string&, const std::string& output, const model::StemRepair&,
                  const std::shared_ptr<bridge::RenderProcessHandle>&) { std::ofstream(output) << "pass"; };
    }
};

class StemEditorRepairTest : public StemEditorTabsTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // The passes' working folder is in the user's caches folder: the test one here.
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        document::AppModelServices services = test::offlineModelServices(prefs.get(), &scheduler(), dir.path());
        const std::string temp = dir.path().toStdString();
        services.makeEngine = [temp]() -> std::shared_ptr<const bridge::EngineRunner> {
            return std::make_shared<const bridge::EngineRunner>(bridge::test::fakeEnginePath(),
                                                                bridge::PrivateTempFolder::under(temp));
        };
        model = std::make_unique<PassModel>(std::move(services));
        state = std::make_unique<main::MainWindowState>(*prefs, false);
        controller = std::make_unique<main::ContentController>(*state, *model, nullptr, main::ContentController::Actions{});
        model::Stem vox = makeStem("Vox");
        vox.url = QUrl::fromLocalFile(dir.filePath("vox.wav"));
        vox.sourceURL = vox.url;
        std::ofstream(vox.url.toLocalFile().toStdString()) << "dropped";
        model->setStems({vox});
        model->setStemDurations({{vox.id, 1.0}});
    }
    void TearDown() override {
        StemEditorTabsTest::TearDown();
        QStandardPaths::setTestModeEnabled(false);
    }
    void finish() {
        for (int i = 0; i < 6; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            scheduler().advanceMs(60);
        }
    }
};

TEST_F(StemEditorRepairTest, ApplyAddsAPassAndUndoLastTakesItBack) {
    auto& panel = make<StemEditorPanel>(0, QSize(980, 900));
    StemRepairTab& tab = *panel.repairTab();
    EXPECT_FALSE(tab.applyButton()->isEnabled());
    model::StemRepair draft = document::AppModel::freshStemRepair();
    draft.deClick = 0.4;
    model->setStemRepairDraft({{stem(0).id, draft}});
    QCoreApplication::processEvents();
    EXPECT_EQ(tab.applyButton()->look().text, QStringLiteral("Apply to Whole Stem"));
    ASSERT_TRUE(tab.applyButton()->isEnabled());
    tab.applyButton()->click();
    EXPECT_EQ(model->stemRepairBusy().count(stem(0).id), 1u);
    finish();
    EXPECT_TRUE(model->stemRepairError().empty());
    ASSERT_EQ(stem(0).repairHistory.size(), 1u);
    EXPECT_NEAR(stem(0).repairHistory[0].repair.deClick, 0.4, 1e-12);
    EXPECT_NE(stem(0).url, stem(0).sourceURL);
    ASSERT_EQ(tab.historyRows().size(), 1u);
    EXPECT_EQ(tab.historyRows()[0].position, QStringLiteral("1"));
    EXPECT_EQ(tab.historyRows()[0].tag, QStringLiteral("CURRENT"));

    ASSERT_FALSE(tab.undoButton()->isHidden());
    tab.undoButton()->click();
    finish();
    EXPECT_TRUE(stem(0).repairHistory.empty());
    EXPECT_EQ(stem(0).url, stem(0).sourceURL);
    EXPECT_TRUE(tab.historyRows().empty());
}

}  // namespace stem_editor_tabs_test
}  // namespace velmar::ui::studio::stems
