// The Guided card over a real model without an engine, whose Smart Analysis is a fake that only
// registers a running analysis (the tests end it with or without a result): the heading, the
// workspace menu, the receipts of a re-analysis (pending, completed, expiring after 8 s on the
// manual clock, cancelled, forgotten by a new session), the style cards, the strength and
// loudness choices with the feedback line, the busy rule, the blocks' layout, and the card in
// the main window in place of its stand-in.
#include "ui/guided/guided_mastering_view.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/app_model.h"
#include "support/offline_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/guided_selection_highlight.h"
#include "ui/kit/text.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "unit/comma_locale.h"
#include "view_test.h"

namespace velmar::ui::guided {
namespace guided_mastering_view_test {

// Registers a running analysis and records the style and target each run was given.
class GuidedFakeAnalysis final : public document::SmartAnalysisRun {
public:
    void analyzeAudio(document::AppModel& model, const std::optional<model::CustomPresetSettings>&,
                      const std::optional<std::string>& style, const std::optional<model::MasterTarget>& target) override {
        styles.push_back(style);
        targets.push_back(target);
        model.setIsAnalyzing(true);
    }
    std::vector<std::optional<std::string>> styles;
    std::vector<std::optional<model::MasterTarget>> targets;
};

class GuidedViewTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        document::AppModelServices services = test::offlineModelServices(prefs.get(), &scheduler(), dir.path());
        services.smartAnalysis = analysis;
        model = std::make_unique<document::AppModel>(std::move(services));
        GuidedMasteringActions actions;
        actions.openStudio = [this](main::ProcessingTab tab) { studioTabs.push_back(tab); };
        actions.editAudio = [this] { ++edits; };
        actions.compareSmart = [this] { ++compares; };
        actions.setDetailsExpanded = [this](bool expanded) { details.push_back(expanded); };
        listening = new QWidget;
        listening->setMinimumHeight(60);
        view = std::make_unique<GuidedMasteringView>(*model, nullptr, listening, std::move(actions));
        show(*view, {1080, 900});
        settle();
    }
    void TearDown() override {
        view.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    void settle() {
        scheduler().runDue();
        view->flush();
        QApplication::processEvents();
    }
    // An analysed song is open.
    void analysed() {
        model->setInputURL(dir.filePath("song.wav").toStdString());
        model->settings().setAnalysis(model::Analysis{});
        model->setAnalysisCompletedAt(model::Date{100.0});
        settle();
    }
    // The running analysis ends, with a new result or without one.
    void finishAnalysis(bool withResult) {
        if (withResult) {
            model->setAnalysisCompletedAt(model::Date{model->analysisCompletedAt()->secondsSinceReferenceDate + 1});
            model->finishAnalyze();
        } else {
            model->cancelAnalyze(true);
        }
        settle();
    }
    std::vector<std::pair<QString, bool>> menuItems() {
        std::vector<std::pair<QString, bool>> items;
        for (QAction* action : view->menu()->actions())
            items.emplace_back(action->isSeparator() ? QStringLiteral("—") : action->text(), action->isEnabled());
        return items;
    }
    void click(kit::KitButtonBase* button) {
        ASSERT_NE(button, nullptr);
        button->click();
        settle();
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::shared_ptr<GuidedFakeAnalysis> analysis = std::make_shared<GuidedFakeAnalysis>();
    std::unique_ptr<document::AppModel> model;
    QWidget* listening = nullptr;
    std::unique_ptr<GuidedMasteringView> view;
    std::vector<main::ProcessingTab> studioTabs;
    std::vector<bool> details;
    int edits = 0;
    int compares = 0;
};

TEST_F(GuidedViewTest, TheHeadingFollowsTheFirstAnalysis) {
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("Your mix. Finished."));
    const int before = view->titleLabel()->sizeHint().height();
    ASSERT_TRUE(view->subtitleLabel()->isVisible());
    EXPECT_EQ(view->subtitleLabel()->text(), QStringLiteral("Choose your sound. Listen. Find your finish."));
    EXPECT_EQ(view->listeningSection(), listening);
    EXPECT_EQ(listening->parentWidget(), view.get());
    analysed();
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("Make it yours."));
    // 26 points before, 20 after.
    EXPECT_LT(view->titleLabel()->sizeHint().height(), before);
    EXPECT_FALSE(view->subtitleLabel()->isVisible());
}

TEST_F(GuidedViewTest, TheMenuListsItsItemsAndOnlyToolsStaysOnDuringAnalysis) {
    EXPECT_EQ(view->menuButton()->accessibleName(), QStringLiteral("More mastering options"));
    using Items = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(menuItems(), (Items{{"Edit audio in Studio", true},
                                  {"Tools", true},
                                  {"—", true},
                                  {"Reanalyze and replace settings", true},
                                  {"All controls in Studio", true}}));
    model->setHasSmartRecommendationChanges(true);
    model->settings().setStemAnalysisStaleVisible(true);
    model->setIsAnalyzing(true);
    settle();
    EXPECT_EQ(menuItems(), (Items{{"Edit audio in Studio", false},
                                  {"Tools", true},
                                  {"—", true},
                                  {"Restore Smart recommendation", false},
                                  {"Recheck stems", false},
                                  {"All controls in Studio", false}}));
    model->setIsAnalyzing(false);
    settle();
    for (QAction* action : view->menu()->actions())
        if (action->text() == QStringLiteral("All controls in Studio")) action->trigger();
    for (QAction* action : view->menu()->actions())
        if (action->text() == QStringLiteral("Edit audio in Studio")) action->trigger();
    EXPECT_EQ(studioTabs, std::vector<main::ProcessingTab>{main::ProcessingTab::direction});
    EXPECT_EQ(edits, 1);
}

TEST_F(GuidedViewTest, AReanalysisIsPendingUntilItsRunEndsThenCompletedFor8Seconds) {
    analysed();
    view->analyzeGuided();
    settle();
    ASSERT_TRUE(view->pendingChange());
    EXPECT_EQ(view->pendingChange()->title, "Smart settings");
    EXPECT_FALSE(view->completedChange());
    EXPECT_EQ(view->feedbackText(), QStringLiteral("Updating Smart settings…"));
    EXPECT_TRUE(view->cancelButton()->isVisible());
    // The run kept the style and the target.
    ASSERT_EQ(analysis->styles.size(), 1u);
    EXPECT_EQ(analysis->styles[0], std::optional<std::string>("universal"));
    EXPECT_EQ(analysis->targets[0]->id, "streaming");

    finishAnalysis(true);
    EXPECT_FALSE(view->pendingChange());
    ASSERT_TRUE(view->completedChange());
    EXPECT_EQ(view->completedChange()->title, "Smart settings");
    EXPECT_EQ(view->feedbackText(), QStringLiteral("Smart settings · Ready to compare"));
    scheduler().advanceMs(7900);
    settle();
    EXPECT_TRUE(view->completedChange());
    scheduler().advanceMs(200);
    settle();
    EXPECT_FALSE(view->completedChange());
    EXPECT_EQ(view->feedbackText(), QString());
}

TEST_F(GuidedViewTest, ANewerChoiceReplacesTheCompletedReceiptAndRestartsItsWait) {
    analysed();
    view->analyzeGuided();
    finishAnalysis(true);
    scheduler().advanceMs(5000);
    view->setTarget("club");
    settle();
    ASSERT_TRUE(view->completedChange());
    EXPECT_EQ(view->completedChange()->title, "Club");
    scheduler().advanceMs(4000);  // 9 s after the first, 4 s after the newer
    settle();
    ASSERT_TRUE(view->completedChange());
    EXPECT_EQ(view->completedChange()->title, "Club");
    scheduler().advanceMs(4100);
    settle();
    EXPECT_FALSE(view->completedChange());
}

TEST_F(GuidedViewTest, ACancelledReanalysisLeavesNeitherReceipt) {
    analysed();
    const size_t undo = model->history().undoStack().size();
    view->analyzeGuided();
    settle();
    ASSERT_TRUE(view->pendingChange());
    click(view->cancelButton());
    EXPECT_FALSE(model->isAnalyzing());
    EXPECT_EQ(model->status(), "Analysis cancelled.");
    EXPECT_FALSE(view->pendingChange());
    EXPECT_FALSE(view->completedChange());
    EXPECT_EQ(model->history().undoStack().size(), undo);
}

TEST_F(GuidedViewTest, ANewSessionForgetsBothReceiptsAndClosesTheDetails) {
    analysed();
    view->chooseStyle(GuidedStyle::warm);
    settle();
    ASSERT_TRUE(view->completedChange());
    view->analyzeGuided();
    settle();
    ASSERT_TRUE(view->pendingChange());
    model->setSessionGeneration(model->sessionGeneration() + 1);
    settle();
    EXPECT_FALSE(view->pendingChange());
    EXPECT_FALSE(view->completedChange());
    EXPECT_EQ(details, std::vector<bool>{false});
}

TEST_F(GuidedViewTest, RestoringTheSmartRecommendationIsOneUndoableChoice) {
    analysed();
    model->captureSmartRecommendationState();
    model->checkpoint();
    model->settings().setDrive(0.6);
    settle();
    ASSERT_TRUE(model->hasSmartRecommendationChanges());
    QAction* restore = nullptr;
    for (QAction* action : view->menu()->actions())
        if (action->text() == QStringLiteral("Restore Smart recommendation")) restore = action;
    ASSERT_NE(restore, nullptr);
    restore->trigger();
    settle();
    EXPECT_DOUBLE_EQ(model->settings().drive(), 0.0);
    ASSERT_TRUE(view->completedChange());
    EXPECT_EQ(view->feedbackText(), QStringLiteral("Smart recommendation · Ready to compare"));
    click(view->undoButton());
    EXPECT_DOUBLE_EQ(model->settings().drive(), 0.6);
    EXPECT_FALSE(view->completedChange());
}

TEST_F(GuidedViewTest, TheStyleHeadingNamesTheCharacterAStudioPresetOrACustomSound) {
    EXPECT_TRUE(view->styleCard(GuidedStyle::natural)->isSelected());
    EXPECT_FALSE(view->styleCard(GuidedStyle::warm)->isSelected());
    EXPECT_EQ(view->styleDetailLabel()->text(), QStringLiteral("Overall character"));
    model::Preset bright;
    bright.id = "bright";
    bright.label = "Bright Pop";
    model->setPresets({bright});
    model->setSelectedPresetID("bright");
    settle();
    for (GuidedStyle style : {GuidedStyle::natural, GuidedStyle::warm, GuidedStyle::open})
        EXPECT_FALSE(view->styleCard(style)->isSelected());
    EXPECT_EQ(view->styleDetailLabel()->text(), QStringLiteral("Bright Pop"));
    model->setSelectedPresetID("mystery");
    settle();
    EXPECT_EQ(view->styleDetailLabel()->text(), QStringLiteral("Custom Studio sound"));
}

TEST_F(GuidedViewTest, ChoosingWarmCompletesAtOnceAndItsUndoRestoresTheStyle) {
    click(view->styleCard(GuidedStyle::warm));
    EXPECT_EQ(model->selectedPresetID(), "warm");
    EXPECT_TRUE(view->styleCard(GuidedStyle::warm)->isSelected());
    EXPECT_EQ(view->feedbackText(), QStringLiteral("Warm selected"));
    ASSERT_TRUE(view->undoButton()->isVisible());
    click(view->undoButton());
    EXPECT_EQ(model->selectedPresetID(), "universal");
    EXPECT_FALSE(view->completedChange());
    EXPECT_EQ(view->feedbackText(), QString());
    // Re-choosing the style on show makes no receipt and no undo step.
    const size_t undo = model->history().undoStack().size();
    click(view->styleCard(GuidedStyle::natural));
    EXPECT_FALSE(view->completedChange());
    EXPECT_EQ(model->history().undoStack().size(), undo);
    // After an analysis the line invites a comparison.
    analysed();
    click(view->styleCard(GuidedStyle::open));
    EXPECT_EQ(view->feedbackText(), QStringLiteral("Open · Ready to compare"));
}

TEST_F(GuidedViewTest, BoldOnAnAnalysedSongReanalysesKeepingStyleAndTarget) {
    analysed();
    view->chooseStyle(GuidedStyle::warm);
    view->setTarget("club");
    settle();
    click(view->choiceButton(QStringLiteral("Bold")));
    ASSERT_TRUE(model->isAnalyzing());
    EXPECT_EQ(model->smartIntent(), model::SmartIntent::competitive);
    EXPECT_EQ(view->feedbackText(), QStringLiteral("Updating Bold…"));
    EXPECT_TRUE(view->cancelButton()->isVisible());
    EXPECT_FALSE(view->undoButton()->isVisible());
    ASSERT_EQ(analysis->styles.size(), 1u);
    EXPECT_EQ(analysis->styles[0], std::optional<std::string>("warm"));
    EXPECT_EQ(analysis->targets[0]->id, "club");
    EXPECT_TRUE(view->choiceButton(QStringLiteral("Bold"))->accessibleSelected());
    finishAnalysis(true);
    EXPECT_EQ(view->feedbackText(), QStringLiteral("Bold · Ready to compare"));
}

TEST_F(GuidedViewTest, AStrengthOnANeverAnalysedSongChangesTheIntentWithoutARun) {
    click(view->choiceButton(QStringLiteral("Bold")));
    EXPECT_EQ(model->smartIntent(), model::SmartIntent::competitive);
    EXPECT_FALSE(model->isAnalyzing());
    EXPECT_TRUE(analysis->styles.empty());
    EXPECT_EQ(view->feedbackText(), QStringLiteral("Bold selected"));
    EXPECT_EQ(view->strengthDescription()->text(), QStringLiteral("A denser, more forward finish."));
}

TEST_F(GuidedViewTest, ACancelledStrengthRunLeavesNoReceiptNoUndoEntryAndTheRedoHistory) {
    analysed();
    model->checkpoint();
    model->settings().setDrive(0.3);
    model->undo();
    const size_t undo = model->history().undoStack().size();
    const std::vector<model::MasteringState> redo = model->history().redoStack();
    ASSERT_FALSE(redo.empty());
    click(view->choiceButton(QStringLiteral("Gentle")));
    ASSERT_TRUE(model->isAnalyzing());
    click(view->cancelButton());
    EXPECT_FALSE(view->pendingChange());
    EXPECT_FALSE(view->completedChange());
    EXPECT_EQ(model->smartIntent(), model::SmartIntent::balanced);
    EXPECT_TRUE(view->choiceButton(QStringLiteral("Balanced"))->accessibleSelected());
    EXPECT_EQ(model->history().undoStack().size(), undo);
    EXPECT_TRUE(model->history().redoStack() == redo);
    EXPECT_TRUE(model->canRedo());
}

TEST_F(GuidedViewTest, CompareIsOffBeforeTheFirstAnalysisAndWhileExporting) {
    EXPECT_FALSE(view->compareButton()->isEnabled());
    EXPECT_EQ(view->compareButton()->accessibleName(), QStringLiteral("Compare strengths"));
    analysed();
    EXPECT_TRUE(view->compareButton()->isEnabled());
    click(view->compareButton());
    EXPECT_EQ(compares, 1);
    model->setIsExporting(true);
    settle();
    EXPECT_FALSE(view->compareButton()->isEnabled());
}

TEST_F(GuidedViewTest, TargetDetailsShowTheFiguresOfEachLoudness) {
    click(view->targetDetailsButton());
    ASSERT_TRUE(view->targetFiguresLabel()->isVisible());
    struct Case {
        const char* title;
        const char* figures;
        const char* description;
    };
    for (const Case& c : {Case{"Loud", "Target -9 LUFS · -0.3 dBTP ceiling", "A louder, more forward finish."},
                          Case{"Club", "Target -7 LUFS · -0.3 dBTP ceiling", "A high-intensity finish for club playback."},
                          Case{"Streaming", "Target -14 LUFS · -1.0 dBTP ceiling",
                               "A relaxed level with more room for dynamics."}}) {
        click(view->choiceButton(QString::fromUtf8(c.title)));
        EXPECT_EQ(view->targetFiguresLabel()->text(), QString::fromUtf8(c.figures)) << c.title;
        EXPECT_EQ(view->loudnessDescription()->text(), QString::fromUtf8(c.description)) << c.title;
        EXPECT_TRUE(view->choiceButton(QString::fromUtf8(c.title))->accessibleSelected()) << c.title;
    }
    EXPECT_EQ(view->completedChange()->title, "Streaming");
    // A Studio target: the loudness to whole LUFS; no choice selected.
    model::MasterTarget studio = *model::MasterTarget::withID("streaming");
    studio.id = "custom";
    studio.label = "Custom";
    studio.lufs = -10.4;
    studio.ceilingDBTP = -0.8;
    model->settings().setTarget(studio);
    settle();
    EXPECT_EQ(view->targetFiguresLabel()->text(), QStringLiteral("Target -10 LUFS · -0.8 dBTP ceiling"));
    EXPECT_EQ(view->loudnessDescription()->text(), QStringLiteral("Your custom delivery target from Studio."));
    click(view->targetDetailsButton());
    EXPECT_FALSE(view->targetFiguresLabel()->isVisible());
}

TEST_F(GuidedViewTest, TheTargetDetailsOpenAndCloseAlongTheDisclosureMotion) {
    forceAnimations(true);
    QWidget* content = view->targetFiguresLabel()->parentWidget();
    click(view->targetDetailsButton());
    scheduler().advanceMs(34);
    settle();
    EXPECT_TRUE(content->isVisible());
    const int early = content->maximumHeight();
    EXPECT_LT(early, 30);
    scheduler().advanceMs(3000);
    settle();
    EXPECT_EQ(content->maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_GT(content->height(), early);
    click(view->targetDetailsButton());
    scheduler().advanceMs(3000);
    settle();
    EXPECT_FALSE(content->isVisible());
}

TEST_F(GuidedViewTest, ACustomTargetSelectsNoLoudnessAndBypassedLoudnessSaysSo) {
    model->settings().setTarget(*model::MasterTarget::withID("apple"));
    settle();
    for (const char* title : {"Streaming", "Loud", "Club"})
        EXPECT_FALSE(view->choiceButton(QString::fromUtf8(title))->accessibleSelected()) << title;
    EXPECT_FALSE(view->highlight(QStringLiteral("loudness"))->isVisible());
    EXPECT_EQ(view->loudnessDescription()->text(), QStringLiteral("Your custom delivery target from Studio."));
    model->settings().setLoudnessEnabled(false);
    settle();
    EXPECT_EQ(view->loudnessDescription()->text(), QStringLiteral("Loudness processing is bypassed in Studio."));
    // An unknown target identifier changes nothing.
    view->setTarget("nowhere");
    EXPECT_EQ(model->settings().target().id, "apple");
    EXPECT_FALSE(view->completedChange());
}

TEST(GuidedTargetFigures, AreTheSameUnderACommaLocale) {
    test::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale (app/tests/make_comma_locale.sh into LOCPATH)";
    EXPECT_EQ(guidedTargetFigures(*model::MasterTarget::withID("streaming")),
              QStringLiteral("Target -14 LUFS · -1.0 dBTP ceiling"));
    EXPECT_EQ(guidedTargetFigures(*model::MasterTarget::withID("cd")), QStringLiteral("Target -9 LUFS · -0.3 dBTP ceiling"));
}

TEST_F(GuidedViewTest, NarrowerThanBothBlocksTheyStack22Apart) {
    QWidget* strength = view->strengthBlock();
    QWidget* loudness = view->loudnessBlock();
    ASSERT_EQ(strength->parentWidget(), loudness->parentWidget());
    QWidget* blocks = strength->parentWidget();
    // Wide: side by side, 28 apart, top-aligned, sharing the width.
    EXPECT_EQ(loudness->y(), strength->y());
    EXPECT_EQ(loudness->x(), strength->geometry().right() + 1 + 28);
    EXPECT_EQ(loudness->geometry().right(), blocks->width() - 1);
    // Just narrower than the two ideal widths and the spacing: stacked.
    const int ideal = std::max(320, strength->sizeHint().width()) + 28 + std::max(320, loudness->sizeHint().width());
    const int outside = view->width() - blocks->width();
    view->resize(ideal - 1 + outside, view->height());
    settle();
    ASSERT_EQ(blocks->width(), ideal - 1);
    EXPECT_EQ(loudness->x(), strength->x());
    EXPECT_EQ(loudness->y(), strength->geometry().bottom() + 1 + 22);
    EXPECT_EQ(strength->width(), blocks->width());
    view->resize(ideal + outside, view->height());
    settle();
    EXPECT_EQ(loudness->y(), strength->y());
}

TEST_F(GuidedViewTest, WhileBusyTheChoicesDoNothingAndTheCardsAreOff) {
    for (int which = 0; which < 3; ++which) {
        model->setIsInitialProcessing(which == 0);
        model->setIsSummingStems(which == 1);
        model->setIsAnalyzing(which == 2);
        settle();
        EXPECT_TRUE(view->busy()) << which;
        EXPECT_FALSE(view->styleRow()->isEnabled()) << which;
        EXPECT_FALSE(view->strengthSelector()->isEnabled()) << which;
        EXPECT_FALSE(view->loudnessSelector()->isEnabled()) << which;
        view->chooseStyle(GuidedStyle::warm);
        view->setStrength(model::SmartIntent::competitive);
        view->setTarget("club");
        view->analyzeGuided();
        view->restoreSmartRecommendation();
        EXPECT_EQ(model->selectedPresetID(), "universal") << which;
        EXPECT_EQ(model->smartIntent(), model::SmartIntent::balanced) << which;
        EXPECT_EQ(model->settings().target().id, "streaming") << which;
        EXPECT_TRUE(analysis->styles.empty()) << which;
        EXPECT_FALSE(view->completedChange()) << which;
        EXPECT_EQ(view->feedbackText(), QStringLiteral("Analyzing your mix…")) << which;
        EXPECT_EQ(view->cancelButton()->isVisible(), which == 2) << which;
    }
    model->setIsAnalyzing(false);
    settle();
    EXPECT_TRUE(view->styleRow()->isEnabled());
}

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The card as one page of a shown window's stack: while another page is shown it neither lays
// itself out again for an edit nor paints; shown again, or read, it holds the new values at once.
TEST_F(GuidedViewTest, WhileAnotherPageIsShownTheCardWaitsAndCatchesUpWhenShown) {
    GuidedMasteringView* card = view.release();
    QStackedWidget stack;
    auto* studio = new QWidget;
    stack.addWidget(card);
    stack.addWidget(studio);
    show(stack, {1080, 900});
    PaintCounter counter;
    card->installEventFilter(&counter);
    const auto turn = [this] {
        scheduler().runDue();
        QApplication::processEvents();
    };
    const QString before = QStringLiteral("Your mix. Finished.");
    const QString after = QStringLiteral("Make it yours.");
    ASSERT_EQ(card->titleLabel()->text(), before);

    // Shown, the card follows an edit on the next turn by itself.
    model->setInputURL(dir.filePath("song.wav").toStdString());
    model->settings().setAnalysis(model::Analysis{});
    turn();
    EXPECT_EQ(card->titleLabel()->text(), after);

    // Under the other page: the edit back waits, and nothing of the card is painted.
    stack.setCurrentWidget(studio);
    turn();
    counter.paints = 0;
    model->settings().setAnalysis(std::nullopt);
    turn();
    EXPECT_EQ(card->titleLabel()->text(), after);
    EXPECT_EQ(counter.paints, 0);

    // Shown again, it is up to date before its first paint.
    stack.setCurrentWidget(card);
    EXPECT_EQ(card->titleLabel()->text(), before);
    turn();
    EXPECT_GT(counter.paints, 0);

    // A read of a hidden card brings it up to date as well.
    stack.setCurrentWidget(studio);
    model->settings().setAnalysis(model::Analysis{});
    turn();
    EXPECT_EQ(card->titleLabel()->text(), before);
    card->flush();
    EXPECT_EQ(card->titleLabel()->text(), after);
    card->removeEventFilter(&counter);
}

// The card in the main window, in place of the stand-in, holding the listening area.
class GuidedWindowTest : public testing::ViewTest {
protected:
    void TearDown() override {
        window.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<main::ContentView> window;
};

TEST_F(GuidedWindowTest, TheMainWindowShowsTheCardAroundItsListeningArea) {
    prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
    model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
    main::ContentViewHooks hooks;
    hooks.guidedViews.workspace = makeGuidedMasteringView;
    window = std::make_unique<main::ContentView>(*model, nullptr, false, main::ContentController::Actions{}, hooks);
    show(*window, {1280, 880});
    main::MainScreen* screen = window->mainScreen();
    auto* card = qobject_cast<GuidedMasteringView*>(screen->guidedCard());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->listeningSection(), screen->guidedListeningArea());
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("guidedChoices")), nullptr);
    // A new session closes the details through the window state.
    window->state().setGuidedDetailsExpanded(true);
    model->setSessionGeneration(model->sessionGeneration() + 1);
    EXPECT_FALSE(window->state().guidedDetailsExpanded());
}

}  // namespace guided_mastering_view_test
}  // namespace velmar::ui::guided
