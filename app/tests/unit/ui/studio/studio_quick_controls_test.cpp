// The quick controls row over a real model without an engine: the stored selection and the
// expanded state, the columns per width class, the Customize toggles at four pinned, the sliders'
// writes and their undo steps, Restore Smart, the badges, and the guidance line the tiles feed.
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <QCheckBox>
#include <QEnterEvent>
#include <memory>

#include "document/app_model.h"
#include "support/offline_model.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/popover.h"
#include "ui/kit/tooltips.h"
#include "ui/main/main_window_state.h"
#include "ui/studio/studio_quick_controls.h"
#include "view_test.h"

namespace velmar::ui::studio {
namespace {

class StudioQuickControlsTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        state = std::make_unique<main::MainWindowState>(*prefs, false);
    }
    void TearDown() override {
        host.reset();
        state.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    // The row inside a Studio scope (with its guidance) or outside one.
    void build(bool studio = true, kit::Theme::Layout::WidthTier tier = kit::Theme::Layout::WidthTier::standard) {
        host = std::make_unique<QWidget>();
        kit::EnvScope::set(host.get(), kit::EnvKey::velmarWidthTier, static_cast<int>(tier));
        if (studio) kit::setStudioGuidance(host.get(), &guidance);
        auto* column = new QVBoxLayout(host.get());
        row = new StudioQuickControls(*model, *state, *prefs, host.get());
        if (studio) row->setGuidance(&guidance);
        column->addWidget(row);
        column->addStretch(1);
        show(*host, QSize(1100, 300));
    }
    void settle() {
        row->flush();
        scheduler().runDue();
        QCoreApplication::processEvents();
    }
    StudioQuickControlTile* tile(StudioControl control) const {
        for (StudioQuickControlTile* t : row->tiles())
            if (t->control() == control) return t;
        return nullptr;
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    void hover(QWidget* widget) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(widget, &enter);
    }
    void leave(QWidget* widget) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &event);
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<main::MainWindowState> state;
    kit::StudioGuidance guidance;
    std::unique_ptr<QWidget> host;
    StudioQuickControls* row = nullptr;
};

TEST_F(StudioQuickControlsTest, DefaultsPinThreeCollapsedAndExpandingShowsTheirTiles) {
    build();
    EXPECT_FALSE(row->expanded());
    EXPECT_EQ(row->pinnedText(), "3 pinned");
    EXPECT_TRUE(row->tiles().empty());
    EXPECT_EQ(row->expandButton()->accessibleName(), "Show quick controls");
    QTest::mouseClick(row->expandButton(), Qt::LeftButton);
    EXPECT_TRUE(prefs->value(StudioQuickControls::EXPANDED_KEY).toBool());
    EXPECT_EQ(row->expandButton()->accessibleName(), "Hide quick controls");
    ASSERT_EQ(row->tiles().size(), 3u);
    EXPECT_EQ(row->tiles()[0]->control(), StudioControl::monoBass);
    EXPECT_EQ(row->tiles()[1]->control(), StudioControl::compression);
    EXPECT_EQ(row->tiles()[2]->control(), StudioControl::limiterDrive);
    EXPECT_EQ(row->columns(), 3);
    EXPECT_FALSE(row->showsHint());
}

TEST_F(StudioQuickControlsTest, TheGridOpensAndShutsWithTheMicroMotionAndKeepsItsTilesWhileShutting) {
    forceAnimations(true);
    build();
    ASSERT_EQ(row->reveal(), 0.0);
    row->setExpanded(true);
    // The header changes at once; the grid starts shut and opens over the motion's 0.14 s.
    EXPECT_EQ(row->expandButton()->accessibleName(), "Hide quick controls");
    ASSERT_EQ(row->tiles().size(), 3u);
    QWidget* grid = row->findChild<QWidget*>(QStringLiteral("studioQuickControlsGrid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_LT(row->reveal(), 1.0);
    EXPECT_LT(grid->maximumHeight(), grid->sizeHint().height());
    scheduler().advanceMs(70);
    EXPECT_GT(row->reveal(), 0.0);
    EXPECT_LT(row->reveal(), 1.0);
    scheduler().advanceMs(200);
    EXPECT_EQ(row->reveal(), 1.0);
    EXPECT_EQ(grid->maximumHeight(), QWIDGETSIZE_MAX);

    row->setExpanded(false);
    EXPECT_EQ(row->expandButton()->accessibleName(), "Show quick controls");
    EXPECT_EQ(row->tiles().size(), 3u);  // still shutting
    EXPECT_TRUE(grid->isVisibleTo(row));
    scheduler().advanceMs(300);
    EXPECT_EQ(row->reveal(), 0.0);
    EXPECT_TRUE(row->tiles().empty());
    EXPECT_FALSE(grid->isVisibleTo(row));

    // With animations off the grid opens and shuts at once.
    forceAnimations(false);
    row->setExpanded(true);
    EXPECT_EQ(row->reveal(), 1.0);
    EXPECT_EQ(grid->maximumHeight(), QWIDGETSIZE_MAX);
    row->setExpanded(false);
    EXPECT_TRUE(row->tiles().empty());
}

TEST_F(StudioQuickControlsTest, NoKnownNameShowsNothingPinnedAndTheHint) {
    prefs->setValue(StudioQuickControls::SELECTION_KEY, QStringLiteral("Air, width,x"));
    build();
    EXPECT_EQ(row->pinnedText(), "0 pinned");
    row->setExpanded(true);
    EXPECT_TRUE(row->tiles().empty());
    EXPECT_EQ(row->columns(), 1);
    EXPECT_TRUE(row->showsHint());
    EXPECT_EQ(StudioQuickControls::hintText(), "Choose up to four controls in Customize.");
}

TEST_F(StudioQuickControlsTest, ThreePinnedTakeTwoColumnsWhenCompactAndThreeOtherwise) {
    prefs->setValue(StudioQuickControls::EXPANDED_KEY, true);
    build(true, kit::Theme::Layout::WidthTier::compact);
    EXPECT_EQ(row->columns(), 2);
    build(true, kit::Theme::Layout::WidthTier::wide);
    EXPECT_EQ(row->columns(), 3);
}

TEST_F(StudioQuickControlsTest, FourPinnedDisableTheOtherEightTogglesUntilOneIsUnpinned) {
    prefs->setValue(StudioQuickControls::EXPANDED_KEY, true);
    build();
    state->setStudioQuickCustomizing(true);
    ASSERT_NE(row->customizePopover(), nullptr);
    ASSERT_EQ(row->customizeToggles().size(), 12u);
    for (QCheckBox* box : row->customizeToggles()) EXPECT_TRUE(box->isEnabled());
    row->customizeToggles()[8]->click();  // Air
    EXPECT_EQ(prefs->value(StudioQuickControls::SELECTION_KEY).toString(), "monoBass,compression,limiterDrive,air");
    EXPECT_EQ(row->tiles().size(), 4u);
    int enabled = 0;
    for (QCheckBox* box : row->customizeToggles()) enabled += box->isEnabled() ? 1 : 0;
    EXPECT_EQ(enabled, 4);
    EXPECT_FALSE(row->customizeToggles()[1]->isEnabled());
    EXPECT_TRUE(row->customizeToggles()[0]->isChecked());
    row->customizeToggles()[0]->click();  // unpin Mono Bass
    EXPECT_EQ(tile(StudioControl::monoBass), nullptr);
    for (QCheckBox* box : row->customizeToggles()) EXPECT_TRUE(box->isEnabled());
    state->setStudioQuickCustomizing(false);
    EXPECT_EQ(row->customizePopover(), nullptr);
}

TEST_F(StudioQuickControlsTest, DraggingMonoBassLeftWritesOffInOneUndoStepAndEachKeyStepTakesOne) {
    prefs->setValue(StudioQuickControls::EXPANDED_KEY, true);
    model->settings().setBassMono(240.0);
    build();
    StudioQuickControlTile* bass = tile(StudioControl::monoBass);
    ASSERT_NE(bass, nullptr);
    kit::MiniSlider* slider = bass->slider();
    const size_t before = undoSteps();
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, y));
    QTest::mouseMove(slider, QPoint(slider->width() / 4, y));
    QTest::mouseMove(slider, QPoint(0, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(0, y));
    settle();
    EXPECT_EQ(model->settings().bassMono(), 0.0);
    EXPECT_EQ(bass->valueText(), "Off");
    EXPECT_EQ(undoSteps(), before + 1);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    QTest::keyClick(slider, Qt::Key_Left);
    settle();
    EXPECT_EQ(undoSteps(), before + 3);
    EXPECT_EQ(model->settings().bassMono(), 495.0);
}

TEST_F(StudioQuickControlsTest, RestoreSmartWritesTheRecommendedValueExactly) {
    prefs->setValue(StudioQuickControls::EXPANDED_KEY, true);
    build();
    StudioQuickControlTile* bass = tile(StudioControl::monoBass);
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(bass->restoreSmartTitle(), std::nullopt);
    EXPECT_EQ(bass->smartMarkRect(), std::nullopt);
    model::SmartRecommendationState recommendation;
    recommendation.bassMono = 117.3;
    model->setSmartRecommendationState(recommendation);
    settle();
    EXPECT_EQ(bass->restoreSmartTitle(), "Restore Smart: 117 Hz");
    EXPECT_TRUE(bass->tipText().endsWith(" Smart: 117 Hz."));
    ASSERT_TRUE(bass->smartMarkRect().has_value());
    const size_t before = undoSteps();
    bass->restoreSmart();
    EXPECT_EQ(model->settings().bassMono(), 117.3);
    EXPECT_EQ(undoSteps(), before + 1);
    model->setSmartAnalysisBlockedSections({model::SmartSection::stereo});
    settle();
    EXPECT_EQ(bass->restoreSmartTitle(), std::nullopt);
    EXPECT_EQ(bass->smartMarkRect(), std::nullopt);
    EXPECT_EQ(bass->tipText(), studioControlGuidance(StudioControl::monoBass));
}

TEST_F(StudioQuickControlsTest, ASwitchedOffStageKeepsItsSliderAndShowsItsBadge) {
    prefs->setValue(StudioQuickControls::EXPANDED_KEY, true);
    prefs->setValue(StudioQuickControls::SELECTION_KEY, QStringLiteral("color,compression"));
    build();
    EXPECT_EQ(tile(StudioControl::compression)->badgeText(), "");
    model->settings().setDynamicsEnabled(false);
    model->settings().setSaturatorMultiband(true);
    settle();
    EXPECT_EQ(tile(StudioControl::compression)->badgeText(), "Bypassed");
    EXPECT_EQ(tile(StudioControl::color)->badgeText(), "Single Band");
    kit::MiniSlider* slider = tile(StudioControl::compression)->slider();
    EXPECT_TRUE(slider->isEnabled());
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, slider->height() / 2));
    EXPECT_EQ(model->settings().compression(), 1.0);
}

TEST_F(StudioQuickControlsTest, TheGuidanceLineShowsTheHoveredTileOverAFocusedKnobAndKeepsTheLastText) {
    prefs->setValue(StudioQuickControls::EXPANDED_KEY, true);
    build();
    StudioGuidanceLine* line = row->guidanceLine();
    EXPECT_EQ(line->shownText(), "Control tips");
    // Before anything was published a click opens the introduction.
    QTest::mouseClick(line, Qt::LeftButton);
    EXPECT_EQ(line->presentedTip(), StudioQuickControls::introduction());
    const QUuid knob = QUuid::createUuid();
    guidance.show(QStringLiteral("Knob focus text"), knob, true);
    EXPECT_EQ(line->shownText(), "Knob focus text");
    StudioQuickControlTile* bass = tile(StudioControl::monoBass);
    hover(bass);
    EXPECT_EQ(line->shownText(), studioControlGuidance(StudioControl::monoBass));
    leave(bass);
    EXPECT_EQ(line->shownText(), "Knob focus text");
    guidance.clear(knob, true);
    EXPECT_EQ(line->shownText(), "Control tips");
    QTest::mouseClick(line, Qt::LeftButton);
    EXPECT_EQ(line->presentedTip(), "Knob focus text");
    // Unpinning a hovered tile withdraws what it said.
    hover(bass);
    row->toggle(StudioControl::monoBass);
    EXPECT_EQ(guidance.text(), std::nullopt);
}

TEST_F(StudioQuickControlsTest, OutsideTheStudioATileHoverPublishesNothing) {
    prefs->setValue(StudioQuickControls::EXPANDED_KEY, true);
    build(false);
    StudioQuickControlTile* bass = tile(StudioControl::monoBass);
    ASSERT_NE(bass, nullptr);
    hover(bass);
    EXPECT_EQ(kit::StudioGuidance::of(bass), nullptr);
    EXPECT_EQ(guidance.text(), std::nullopt);
    EXPECT_EQ(row->guidanceLine()->shownText(), "Control tips");
}

}  // namespace
}  // namespace velmar::ui::studio
