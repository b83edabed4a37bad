// The section toolbar over a real model without an engine: the A/B slots of a section never
// switched, the first switch, reselecting, the differences after an edit, the Restore Smart item,
// the power controls' undo steps, the Color menu and the toolbar while analysis runs.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "document/app_model.h"
#include "support/offline_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/popover.h"
#include "ui/main/main_window_state.h"
#include "ui/studio/studio_processor_toolbar.h"
#include "view_test.h"

namespace velmar::ui::studio {
namespace {

using model::StudioABSlot;
using model::StudioProcessor;

class StudioProcessorToolbarTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        state = std::make_unique<main::MainWindowState>(*prefs, false);
        toolbar = std::make_unique<StudioProcessorToolbar>(*model, *state, [this] { ++resets; });
        show(*toolbar, QSize(1100, 60));
    }
    void TearDown() override {
        toolbar.reset();
        state.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    void settle() {
        toolbar->flush();
        scheduler().runDue();
        QCoreApplication::processEvents();
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    static QStringList titles(QMenu* menu) {
        QStringList list;
        for (QAction* action : menu->actions()) list << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    }
    static QAction* item(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text) return action;
        return nullptr;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<main::MainWindowState> state;
    std::unique_ptr<StudioProcessorToolbar> toolbar;
    int resets = 0;
};

TEST_F(StudioProcessorToolbarTest, ANeverSwitchedSectionShowsASelectedAndTheSameSettings) {
    toolbar->setProcessor(StudioProcessor::stereo);
    EXPECT_EQ(toolbar->comparisons().selected(StudioProcessor::stereo), StudioABSlot::a);
    EXPECT_EQ(toolbar->slotButton(StudioABSlot::a)->text(), "Stereo A");
    EXPECT_EQ(toolbar->slotButton(StudioABSlot::b)->accessibleName(), "Stereo comparison B");
    EXPECT_EQ(toolbar->differencesButton()->title(), "Same settings");
    EXPECT_EQ(titles(toolbar->optionsMenu()).front(), "Copy A to B");
    EXPECT_EQ(toolbar->accessibleName(), "Stereo actions");
}

TEST_F(StudioProcessorToolbarTest, TheFirstSwitchMakesIdenticalSlotsWithoutAnUndoStepAndReselectingDoesNothing) {
    toolbar->setProcessor(StudioProcessor::stereo);
    const size_t before = undoSteps();
    QTest::mouseClick(toolbar->slotButton(StudioABSlot::a), Qt::LeftButton);
    EXPECT_EQ(toolbar->comparisons().selected(StudioProcessor::stereo), StudioABSlot::a);
    QTest::mouseClick(toolbar->slotButton(StudioABSlot::b), Qt::LeftButton);
    EXPECT_EQ(toolbar->comparisons().selected(StudioProcessor::stereo), StudioABSlot::b);
    EXPECT_EQ(toolbar->differencesButton()->title(), "Same settings");
    EXPECT_EQ(titles(toolbar->optionsMenu()).front(), "Copy B to A");
    EXPECT_EQ(undoSteps(), before);
    QTest::mouseClick(toolbar->slotButton(StudioABSlot::b), Qt::LeftButton);
    EXPECT_EQ(toolbar->comparisons().selected(StudioProcessor::stereo), StudioABSlot::b);
    EXPECT_EQ(undoSteps(), before);
}

TEST_F(StudioProcessorToolbarTest, AfterBIsEditedChoosingABringsABackAndCountsTheDifferences) {
    toolbar->setProcessor(StudioProcessor::stereo);
    QTest::mouseClick(toolbar->slotButton(StudioABSlot::b), Qt::LeftButton);
    model->settings().setBassMono(150.0);
    QTest::mouseClick(toolbar->slotButton(StudioABSlot::a), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->settings().bassMono(), 0.0);
    EXPECT_EQ(toolbar->differencesButton()->title(), "1 difference");
    QTest::mouseClick(toolbar->slotButton(StudioABSlot::b), Qt::LeftButton);
    EXPECT_EQ(model->settings().bassMono(), 150.0);
    model->settings().setWidthPct(130.0);
    QTest::mouseClick(toolbar->slotButton(StudioABSlot::a), Qt::LeftButton);
    settle();
    EXPECT_EQ(toolbar->differencesButton()->title(), "2 differences");
    EXPECT_EQ(studioDifferencesLabel(12), "12 differences");
}

TEST_F(StudioProcessorToolbarTest, RestoreSmartNeedsARecommendationAndAnOpenSection) {
    toolbar->setProcessor(StudioProcessor::dynamics);
    toolbar->rebuildMenus();
    ASSERT_NE(item(toolbar->resetMenu(), "Restore Smart recommendation"), nullptr);
    EXPECT_FALSE(item(toolbar->resetMenu(), "Restore Smart recommendation")->isEnabled());
    model->setSmartRecommendationState(model::SmartRecommendationState{});
    toolbar->rebuildMenus();
    EXPECT_TRUE(item(toolbar->resetMenu(), "Restore Smart recommendation")->isEnabled());
    model->setSmartAnalysisBlockedSections({model::SmartSection::dynamics});
    toolbar->rebuildMenus();
    EXPECT_FALSE(item(toolbar->resetMenu(), "Restore Smart recommendation")->isEnabled());
    QAction* reset = item(toolbar->resetMenu(), QString::fromUtf8("Reset Dynamics to defaults\u2026"));
    ASSERT_NE(reset, nullptr);
    reset->trigger();
    EXPECT_EQ(resets, 1);
}

TEST_F(StudioProcessorToolbarTest, APowerToggleTakesOneCheckpointBeforeTheChange) {
    toolbar->setProcessor(StudioProcessor::tone);
    ASSERT_TRUE(toolbar->powerChip()->isVisible());
    const size_t before = undoSteps();
    QTest::mouseClick(toolbar->powerChip(), Qt::LeftButton);
    EXPECT_FALSE(model->settings().toneEnabled());
    EXPECT_EQ(undoSteps(), before + 1);
    model->undo();
    EXPECT_TRUE(model->settings().toneEnabled());

    toolbar->setProcessor(StudioProcessor::dynamics);
    EXPECT_FALSE(toolbar->powerChip()->isVisible());
    QAction* compression = item(toolbar->powerMenu(), "Compression");
    ASSERT_NE(compression, nullptr);
    EXPECT_TRUE(compression->isChecked());
    const size_t again = undoSteps();
    compression->trigger();
    EXPECT_FALSE(model->settings().compressionEnabled());
    EXPECT_EQ(undoSteps(), again + 1);
    model->undo();
    EXPECT_TRUE(model->settings().compressionEnabled());
}

TEST_F(StudioProcessorToolbarTest, TheColorMenuHasNoSectionItemAndTheOthersStartWithTheirs) {
    toolbar->setProcessor(StudioProcessor::color);
    EXPECT_EQ(titles(toolbar->powerMenu()), QStringList({"Saturation", "Analog Depth"}));
    toolbar->setProcessor(StudioProcessor::character);
    EXPECT_EQ(titles(toolbar->powerMenu()),
              QStringList({"Character section", "-", "Cleanup", "Smoothness", "Fixed Cuts", "Clarity", "Air"}));
    toolbar->setProcessor(StudioProcessor::dynamics);
    EXPECT_EQ(titles(toolbar->powerMenu()).front(), "Dynamics section");
}

TEST_F(StudioProcessorToolbarTest, EverythingIsOffWhileAnalysisOrTheFirstMasterRuns) {
    toolbar->setProcessor(StudioProcessor::loudness);
    EXPECT_TRUE(toolbar->isEnabled());
    model->setIsAnalyzing(true);
    settle();
    EXPECT_FALSE(toolbar->isEnabled());
    EXPECT_FALSE(toolbar->changedChip()->isEnabled());
    model->setIsAnalyzing(false);
    model->setIsInitialProcessing(true);
    settle();
    EXPECT_FALSE(toolbar->isEnabled());
    model->setIsInitialProcessing(false);
    settle();
    EXPECT_TRUE(toolbar->isEnabled());
}

TEST_F(StudioProcessorToolbarTest, TheChangedChipFlipsTheWindowFilterAndHelpOpensTheCard) {
    QTest::mouseClick(toolbar->changedChip(), Qt::LeftButton);
    EXPECT_TRUE(state->studioChangedOnly());
    settle();
    EXPECT_TRUE(toolbar->changedChip()->isOn());
    QTest::mouseClick(toolbar->helpChip(), Qt::LeftButton);
    ASSERT_NE(toolbar->helpPopover(), nullptr);
    EXPECT_TRUE(toolbar->helpPopover()->isOpen());
}

TEST_F(StudioProcessorToolbarTest, ANarrowWindowPutsTheUtilityGroupUnderTheComparisonGroup) {
    toolbar->setProcessor(StudioProcessor::dynamics);
    const int needed = toolbar->oneRowWidth();
    show(*toolbar, QSize(needed, 60));
    EXPECT_FALSE(toolbar->showsTwoRows());
    EXPECT_EQ(toolbar->comparisonGroup()->y(), toolbar->utilityGroup()->y());
    show(*toolbar, QSize(needed - 1, 120));
    EXPECT_TRUE(toolbar->showsTwoRows());
    EXPECT_EQ(toolbar->utilityGroup()->x(), toolbar->comparisonGroup()->x());
    EXPECT_GE(toolbar->utilityGroup()->y(), toolbar->comparisonGroup()->geometry().bottom() + 10);
}

}  // namespace
}  // namespace velmar::ui::studio
