// The Studio frame in the main window's root over a real model without an engine: the tab bar
// (seven or eight tabs, the fallback from Stems, the grid of a narrow window), the Focus switch,
// the bypass dimming and panel per section, the changed filter, the parked Tone and Stereo layers,
// the layers while Guided shows, the Smart-apply flash and the scroll memory of the real list.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cmath>
#include <memory>
#include <vector>

#include <sndfile.h>

#include "document/app_model.h"
#include "settings/analysis_assists.h"
#include "shell/studio_views.h"
#include "support/offline_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/frame_pace.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/knob.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/main/sticky_scroll_area.h"
#include "ui/studio/processing_navigator.h"
#include "ui/studio/studio_changed_controls.h"
#include "ui/studio/studio_quick_controls.h"
#include "ui/studio/studio_surfaces.h"
#include "ui/studio/studio_workspace.h"
#include "ui/studio/temporal_panel.h"
#include "ui/kit/quick_find_target.h"
#include "ui/studio/tone/band_handle.h"
#include "ui/studio/tone/dynamic_eq_section.h"
#include "ui/studio/tone/eq_card.h"
#include "ui/studio/tone/live_eq_analyzer.h"
#include "ui/studio/tone/tone_processing_content.h"
#include "view_test.h"

namespace velmar::ui::studio {
namespace {

using main::ContentView;
using main::MainScreen;
using main::MainWindowState;
using main::ProcessingTab;
using testing::probe;

void writeTone(const QString& path, int seconds) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(size_t(2 * 44100 * seconds));
    for (size_t i = 0; i < frames.size() / 2; ++i) {
        const float v = 0.2f * float(std::sin(2.0 * M_PI * 220.0 * double(i) / 44100.0));
        frames[2 * i] = v;
        frames[2 * i + 1] = v;
    }
    sf_writef_float(file, frames.data(), sf_count_t(frames.size() / 2));
    sf_close(file);
}

class StudioWorkspaceTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
    }
    void TearDown() override {
        view.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    void open(const QString& mode, QSize size = QSize(1280, 880)) {
        prefs->setValue(QStringLiteral("velmar.workspaceMode"), mode);
        ContentView::Hooks hooks;
        hooks.studioViews = shell::studioViewFactories();
        view = std::make_unique<ContentView>(*model, nullptr, false, main::ContentController::Actions{}, std::move(hooks));
        show(*view, size);
        const QString path = dir.filePath("Song.wav");
        writeTone(path, 3);
        model->load(path.toStdString(), std::nullopt, std::nullopt, false);
        settle();
    }
    void settle() {
        for (int i = 0; i < 2; ++i) {
            view->flush();
            screen()->flush();
            if (navigator()) navigator()->flush();
            if (workspace()) workspace()->flush();
            scheduler().runDue();
            QCoreApplication::processEvents();
        }
    }
    void switchMode(const QString& mode) {
        state().setWorkspaceModeRaw(mode);
        scheduler().advanceMs(400);
        settle();
    }
    MainScreen* screen() const { return view->mainScreen(); }
    MainWindowState& state() const { return view->state(); }
    ProcessingNavigator* navigator() const { return qobject_cast<ProcessingNavigator*>(screen()->processingNavigator()); }
    StudioWorkspace* workspace() const { return qobject_cast<StudioWorkspace*>(screen()->studioWorkspace()); }
    std::vector<ProcessingTab> shownTabs() const {
        std::vector<ProcessingTab> tabs;
        for (StudioTabButton* b : navigator()->tabBar()->buttons()) tabs.push_back(b->tab());
        return tabs;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<ContentView> view;
};

TEST_F(StudioWorkspaceTest, TheRealFrameReplacesTheStandInsAndShowsSevenTabsWithoutStems) {
    open(QStringLiteral("Studio"));
    ASSERT_NE(navigator(), nullptr);
    ASSERT_NE(workspace(), nullptr);
    EXPECT_EQ(navigator()->objectName(), QStringLiteral("processing-navigator"));
    EXPECT_EQ(workspace()->objectName(), QStringLiteral("processingWorkspace"));
    EXPECT_TRUE(navigator()->isVisible());
    EXPECT_EQ(screen()->findChildren<main::WorkspacePlaceholder*>(QStringLiteral("processingWorkspace")).size(), 0);
    EXPECT_EQ(navigator()->tabBar()->accessibleName(), QStringLiteral("Studio processors"));
    // The row is as tall as the bar: nothing stretches the navigator.
    EXPECT_FALSE(navigator()->tabBar()->showsGrid());
    EXPECT_EQ(navigator()->tabBar()->height(), navigator()->tabBar()->heightForWidth(navigator()->tabBar()->width()));
    EXPECT_EQ(navigator()->height(), navigator()->sizeHint().height())
        << navigator()->tabBar()->height() << " " << navigator()->quickControls()->height();
    EXPECT_EQ(shownTabs(), (std::vector<ProcessingTab>{ProcessingTab::direction, ProcessingTab::tone,
                                                       ProcessingTab::stereo, ProcessingTab::character,
                                                       ProcessingTab::color, ProcessingTab::dynamics,
                                                       ProcessingTab::loudness}));
    // The summaries of a fresh document, as the buttons' values and in their tips.
    StudioTabButton* tone = navigator()->tabBar()->button(ProcessingTab::tone);
    EXPECT_EQ(tone->accessibleName(), QStringLiteral("Tone"));
    EXPECT_EQ(tone->accessibleValue(), QStringLiteral("On \u00B7 Neutral"));
    EXPECT_EQ(kit::TipModifier::of(navigator()->tabBar()->button(ProcessingTab::loudness))->text(),
              studioTabTooltip(ProcessingTab::loudness) + QStringLiteral(" Streaming"));
    // A summary follows the settings.
    model->settings().setDynamicsEnabled(true);
    model->settings().setCompressionEnabled(true);
    model->settings().setCompression(0.5);
    settle();
    EXPECT_EQ(navigator()->tabBar()->button(ProcessingTab::dynamics)->accessibleValue(), QStringLiteral("Compression"));
    model->settings().setCompression(0.0);
    model->settings().setCompression2(0.0);
    settle();
    EXPECT_EQ(navigator()->tabBar()->button(ProcessingTab::dynamics)->accessibleValue(),
              QStringLiteral("On \u00B7 Neutral"));
    // The Direction card's place, nothing overlapping the navigator.
    ASSERT_NE(workspace()->lightContent(), nullptr);
    EXPECT_EQ(workspace()->lightContent()->objectName(), QStringLiteral("soundDirectionCard"));
    EXPECT_TRUE(workspace()->lightContent()->isVisible());
}

TEST_F(StudioWorkspaceTest, StemsSelectedWithoutStemsShowsDirectionMarkedAndReselectingRecordsNothing) {
    open(QStringLiteral("Studio"));
    state().setSelectedProcessingTab(ProcessingTab::stems);
    settle();
    EXPECT_EQ(workspace()->displayedTab(), ProcessingTab::direction);
    StudioTabButton* direction = navigator()->tabBar()->button(ProcessingTab::direction);
    EXPECT_TRUE(direction->selected());
    EXPECT_TRUE(direction->accessibleSelected());
    EXPECT_EQ(navigator()->tabBar()->button(ProcessingTab::stems), nullptr);
    main::ProcessorScrollMemory& memory = state().processorScrollMemory();
    ASSERT_FALSE(memory.restoring);
    direction->click();
    EXPECT_FALSE(memory.restoring) << "the tab on show: no offset recorded, nothing to restore";
    navigator()->tabBar()->button(ProcessingTab::color)->click();
    EXPECT_TRUE(memory.restoring);
    EXPECT_EQ(state().selectedProcessingTab(), ProcessingTab::color);
    // A stem session shows all eight.
    model::Stem stem;
    stem.id = model::Uuid::random();
    stem.name = "Drums";
    model->setStems({stem});
    settle();
    EXPECT_EQ(shownTabs().size(), 8u);
    EXPECT_EQ(shownTabs().front(), ProcessingTab::stems);
    EXPECT_EQ(navigator()->tabBar()->button(ProcessingTab::stems)->accessibleValue(), QStringLiteral("1 stems"));
}

TEST_F(StudioWorkspaceTest, ATabBarNarrowerThanTheRowShowsTheGridOfFourColumns) {
    open(QStringLiteral("Studio"));
    model::Stem stem;
    stem.id = model::Uuid::random();
    model->setStems({stem});
    settle();
    StudioTabBar* bar = navigator()->tabBar();
    const int row = 8 * 125 + 7 * StudioTabBar::SPACING + 2 * StudioTabBar::PADDING;
    ASSERT_EQ(bar->rowWidth(), row);
    bar->resize(row, bar->heightForWidth(row));
    EXPECT_FALSE(bar->showsGrid());
    EXPECT_GE(bar->buttons()[0]->width(), 125);
    EXPECT_EQ(bar->buttons()[7]->y(), bar->buttons()[0]->y());
    bar->resize(row - 1, bar->heightForWidth(row - 1));
    EXPECT_TRUE(bar->showsGrid());
    EXPECT_EQ(bar->buttons()[4]->x(), bar->buttons()[0]->x());
    EXPECT_GT(bar->buttons()[4]->y(), bar->buttons()[0]->y());
    EXPECT_EQ(bar->buttons()[3]->y(), bar->buttons()[0]->y());
    EXPECT_GT(bar->heightForWidth(row - 1), bar->heightForWidth(row));
}

TEST_F(StudioWorkspaceTest, TheFocusChipSwitchesTitleValueAndTheColumn) {
    open(QStringLiteral("Studio"));
    StudioFocusChip* chip = navigator()->focusChip();
    EXPECT_EQ(chip->title(), QStringLiteral("Focus"));
    EXPECT_EQ(chip->accessibleValue(), QStringLiteral("Normal workspace"));
    EXPECT_TRUE(kit::TipModifier::of(chip)->text().endsWith(QStringLiteral("Ctrl+Shift+F.")));
    EXPECT_EQ(navigator()->focusShortcut()->key(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    chip->click();
    settle();
    EXPECT_TRUE(state().processorFocused());
    EXPECT_EQ(chip->title(), QStringLiteral("Exit Focus"));
    EXPECT_EQ(chip->accessibleValue(), QStringLiteral("Focused"));
    // The longer title gets its room, inside the navigator.
    EXPECT_GE(chip->width(), chip->sizeHint().width());
    EXPECT_LE(chip->geometry().right(), navigator()->width() - 1);
    EXPECT_EQ(screen()->column()->maximumWidth(), 1600);
    chip->click();
    settle();
    EXPECT_FALSE(state().processorFocused());
    EXPECT_EQ(chip->title(), QStringLiteral("Focus"));
}

TEST_F(StudioWorkspaceTest, ASwitchedOffSectionIsDimmedBelow56WithItsPanelAtItsOffset) {
    open(QStringLiteral("Studio"));
    struct Case {
        ProcessingTab tab;
        std::function<void(bool)> setOn;
        int offset;
    };
    settings::SettingsStore& s = model->settings();
    const Case cases[] = {
        {ProcessingTab::tone, [&](bool on) { s.setToneEnabled(on); }, 170},
        {ProcessingTab::stereo, [&](bool on) { s.setStereoEnabled(on); }, 360},
        {ProcessingTab::loudness, [&](bool on) { s.setLoudnessEnabled(on); }, 92},
    };
    for (const Case& c : cases) {
        state().setSelectedProcessingTab(c.tab);
        settle();
        EXPECT_FALSE(workspace()->dimming()->isVisible());
        c.setOn(false);
        settle();
        EXPECT_TRUE(workspace()->showsBypass());
        ASSERT_TRUE(workspace()->dimming()->isVisible()) << int(c.tab);
        const QWidget* host = workspace()->bypassedPanel()->parentWidget();
        // The section's header stays clear: the shade starts 56 points down and reaches the bottom.
        EXPECT_EQ(workspace()->dimming()->y(), 56);
        EXPECT_EQ(workspace()->dimming()->height(), workspace()->contentArea()->height() - 56);
        EXPECT_LE(host->width(), 280);
        EXPECT_EQ(host->y(), c.offset);
        EXPECT_EQ(workspace()->bypassedPanel()->state(), kit::VelmarWorkspaceState::bypassed);
        EXPECT_TRUE(host->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The changed filter hides both.
        state().setStudioChangedOnly(true);
        settle();
        EXPECT_FALSE(workspace()->dimming()->isVisible());
        EXPECT_FALSE(host->isVisible());
        EXPECT_TRUE(workspace()->changedControls()->isVisible());
        EXPECT_FALSE(workspace()->layers()->isVisible());
        state().setStudioChangedOnly(false);
        c.setOn(true);
        settle();
        EXPECT_FALSE(workspace()->dimming()->isVisible());
    }
}

TEST_F(StudioWorkspaceTest, TheSwitchFadesTheDimmingButATabChangeShowsItAtOnce) {
    open(QStringLiteral("Studio"));
    state().setSelectedProcessingTab(ProcessingTab::tone);
    settle();
    forceAnimations(true);
    model->settings().setToneEnabled(false);
    settle();
    EXPECT_LT(workspace()->bypassOpacity(), 1.0);
    scheduler().advanceMs(60);
    const double midway = workspace()->bypassOpacity();
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, 1.0);
    EXPECT_TRUE(workspace()->dimming()->isVisible());
    scheduler().advanceMs(200);
    EXPECT_EQ(workspace()->bypassOpacity(), 1.0);
    // To Stereo (on): gone at once; back to Tone (still off): there at once.
    state().setSelectedProcessingTab(ProcessingTab::stereo);
    settle();
    EXPECT_EQ(workspace()->bypassOpacity(), 0.0);
    EXPECT_FALSE(workspace()->dimming()->isVisible());
    state().setSelectedProcessingTab(ProcessingTab::tone);
    settle();
    EXPECT_EQ(workspace()->bypassOpacity(), 1.0);
    // Switched on again: it fades out, then hides.
    model->settings().setToneEnabled(true);
    settle();
    EXPECT_TRUE(workspace()->dimming()->isVisible());
    scheduler().advanceMs(300);
    EXPECT_EQ(workspace()->bypassOpacity(), 0.0);
    EXPECT_FALSE(workspace()->dimming()->isVisible());
}

TEST_F(StudioWorkspaceTest, StemsDirectionAndTheSectionsWithoutASwitchNeverDim) {
    open(QStringLiteral("Studio"));
    model::Stem stem;
    stem.id = model::Uuid::random();
    model->setStems({stem});
    settings::SettingsStore& s = model->settings();
    s.setToneEnabled(false);
    s.setStereoEnabled(false);
    s.setLoudnessEnabled(false);
    s.setCharacterEnabled(false);
    s.setColorEnabled(false);
    s.setDynamicsEnabled(false);
    state().setStudioChangedOnly(true);
    for (ProcessingTab tab : {ProcessingTab::stems, ProcessingTab::direction}) {
        state().setSelectedProcessingTab(tab);
        settle();
        EXPECT_FALSE(workspace()->toolbar()->isVisible()) << int(tab);
        EXPECT_FALSE(workspace()->dimming()->isVisible()) << int(tab);
        EXPECT_FALSE(workspace()->changedControls()->isVisible()) << int(tab);
        EXPECT_TRUE(workspace()->layers()->isVisible()) << int(tab);
    }
    state().setStudioChangedOnly(false);
    for (ProcessingTab tab : {ProcessingTab::character, ProcessingTab::color, ProcessingTab::dynamics}) {
        state().setSelectedProcessingTab(tab);
        settle();
        EXPECT_TRUE(workspace()->toolbar()->isVisible()) << int(tab);
        EXPECT_FALSE(workspace()->enableSwitch().has_value()) << int(tab);
        EXPECT_FALSE(workspace()->dimming()->isVisible()) << int(tab);
    }
    // The stem EQ on the Tone tab: no toolbar, and the changed filter does not apply.
    state().setSelectedProcessingTab(ProcessingTab::tone);
    state().setShowStereoStemEQ(true);
    state().setStudioChangedOnly(true);
    settle();
    EXPECT_FALSE(workspace()->toolbar()->isVisible());
    EXPECT_FALSE(workspace()->changedFilterActive());
    EXPECT_FALSE(workspace()->changedControls()->isVisible());
    EXPECT_TRUE(workspace()->toneLayer()->isVisible());
}

TEST_F(StudioWorkspaceTest, ToneAndStereoStayParkedAndGuidedLeavesEveryLayerInactive) {
    open(QStringLiteral("Studio"));
    state().setSelectedProcessingTab(ProcessingTab::tone);
    settle();
    QWidget* toneContent = workspace()->toneLayer()->findChild<QWidget*>(QStringLiteral("toneProcessingContent"));
    ASSERT_NE(toneContent, nullptr);
    toneContent->setProperty("probe", 42);  // stands for the section's own state
    EXPECT_TRUE(kit::isVelmarActiveSurface(workspace()->toneLayer()));
    EXPECT_EQ(workspace()->lightContentID(), QStringLiteral("parked"));
    state().setSelectedProcessingTab(ProcessingTab::stereo);
    settle();
    EXPECT_FALSE(workspace()->toneLayer()->isVisible());
    EXPECT_FALSE(kit::isVelmarActiveSurface(workspace()->toneLayer()));
    EXPECT_FALSE(kit::EnvScope::tooltipsEnabled(workspace()->toneLayer()));
    EXPECT_TRUE(workspace()->stereoLayer()->isVisible());
    state().setSelectedProcessingTab(ProcessingTab::tone);
    settle();
    EXPECT_EQ(workspace()->toneLayer()->findChild<QWidget*>(QStringLiteral("toneProcessingContent")), toneContent);
    EXPECT_EQ(toneContent->property("probe").toInt(), 42);
    EXPECT_TRUE(workspace()->toneLayer()->isVisible());
    // The other layer is rebuilt per tab.
    state().setSelectedProcessingTab(ProcessingTab::loudness);
    settle();
    EXPECT_EQ(workspace()->lightContentID(), QStringLiteral("Loudness"));
    EXPECT_EQ(workspace()->lightContent()->objectName(), QStringLiteral("loudnessCardBody"));
    EXPECT_TRUE(workspace()->lightContent()->isVisible());
    // While Guided shows, no layer is active or has tooltips, the selected one included.
    switchMode(QStringLiteral("Guided"));
    for (QWidget* layer : {workspace()->toneLayer(), workspace()->stereoLayer(), workspace()->lightLayer()}) {
        EXPECT_FALSE(kit::isVelmarActiveSurface(layer)) << layer->objectName().toStdString();
        EXPECT_FALSE(kit::EnvScope::tooltipsEnabled(layer)) << layer->objectName().toStdString();
    }
    EXPECT_FALSE(navigator()->isVisible());
    switchMode(QStringLiteral("Studio"));
    EXPECT_TRUE(kit::isVelmarActiveSurface(workspace()->lightLayer()));
}

TEST_F(StudioWorkspaceTest, TheResetAsksForTheTabsSectionAndNothingOnDirection) {
    open(QStringLiteral("Studio"));
    workspace()->requestReset();
    EXPECT_EQ(state().pendingAppReset(), std::nullopt);
    state().setSelectedProcessingTab(ProcessingTab::color);
    model->settings().setSaturatorMultiband(true);
    settle();
    workspace()->requestReset();
    EXPECT_EQ(state().pendingAppReset(), main::AppResetTarget::colorMultiband);
    state().setPendingAppReset(std::nullopt);
    model->settings().setSaturatorMultiband(false);
    workspace()->requestReset();
    EXPECT_EQ(state().pendingAppReset(), main::AppResetTarget::colorSingle);
}

TEST_F(StudioWorkspaceTest, ATabChangeClearsTheGuidanceLineOfTheLayer) {
    open(QStringLiteral("Studio"));
    kit::StudioGuidance* guidance = screen()->studioGuidance();
    ASSERT_NE(guidance, nullptr);
    EXPECT_EQ(kit::StudioGuidance::of(workspace()->lightContent()), guidance);
    EXPECT_EQ(kit::StudioGuidance::of(navigator()->quickControls()), guidance);
    guidance->show(QStringLiteral("Hovered hint"), QUuid::createUuid(), false);
    guidance->show(QStringLiteral("Focused hint"), QUuid::createUuid(), true);
    state().setSelectedProcessingTab(ProcessingTab::tone);
    settle();
    EXPECT_FALSE(guidance->text().has_value());
    EXPECT_FALSE(guidance->hover().has_value());
    EXPECT_FALSE(guidance->focus().has_value());
}

TEST_F(StudioWorkspaceTest, ATabOrFocusChangeFadesTheSectionInAndLeavesNoOpacityPassAtRest) {
    forceAnimations(true);
    open(QStringLiteral("Studio"));
    QWidget* layers = workspace()->findChild<QWidget*>(QStringLiteral("studioToneLayer"))->parentWidget();
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(workspace()->tabFadeOpacity(), 1.0);
    EXPECT_EQ(layers->graphicsEffect(), nullptr);

    state().setSelectedProcessingTab(ProcessingTab::tone);
    settle();
    EXPECT_LT(workspace()->tabFadeOpacity(), 0.5);
    EXPECT_NE(layers->graphicsEffect(), nullptr);
    scheduler().advanceMs(90);  // half of the 0.18 s tab fade
    EXPECT_GT(workspace()->tabFadeOpacity(), 0.0);
    EXPECT_LT(workspace()->tabFadeOpacity(), 1.0);
    scheduler().advanceMs(300);
    EXPECT_EQ(workspace()->tabFadeOpacity(), 1.0);
    EXPECT_EQ(layers->graphicsEffect(), nullptr);

    state().setProcessorFocused(true);
    EXPECT_LT(workspace()->tabFadeOpacity(), 1.0);
    scheduler().advanceMs(300);
    EXPECT_EQ(workspace()->tabFadeOpacity(), 1.0);

    // With animations off the new tab shows at once.
    forceAnimations(false);
    state().setSelectedProcessingTab(ProcessingTab::stereo);
    settle();
    EXPECT_EQ(workspace()->tabFadeOpacity(), 1.0);
    EXPECT_EQ(layers->graphicsEffect(), nullptr);
}

TEST_F(StudioWorkspaceTest, SmartApplyFlashesTheBorderAndFillThenFades) {
    open(QStringLiteral("Studio"));
    ASSERT_EQ(workspace()->flashOpacity(), 0.0);
    model->flashSmartApply();
    settle();
    EXPECT_EQ(workspace()->flashOpacity(), 1.0);
    // Along the left edge, half way down: the accent border at 0.42 drawn in the outer 1.5 points.
    const QImage image = grab(*workspace()->flashOverlay());
    const int y = image.height() / 2;
    EXPECT_NEAR(probe(image, 0, y).alphaF(), 0.42, 0.04);
    EXPECT_NEAR(probe(image, 10, y).alphaF(), 0.07, 0.02);
    EXPECT_TRUE(workspace()->flashOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    scheduler().advanceMs(400);
    settle();
    EXPECT_EQ(workspace()->flashOpacity(), 0.0);
    const QImage after = grab(*workspace()->flashOverlay());
    EXPECT_EQ(probe(after, 0, y).alpha(), 0);
}

TEST_F(StudioWorkspaceTest, TheListReturnsToEachTabsOffsetAndANewSongStartsAtTheTop) {
    open(QStringLiteral("Studio"), QSize(1280, 700));
    state().setSelectedProcessingTab(ProcessingTab::tone);
    settle();
    scheduler().advanceMs(300);
    QScrollBar* bar = screen()->workspace()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(300);
    navigator()->tabBar()->button(ProcessingTab::character)->click();
    settle();
    scheduler().advanceMs(240);
    settle();
    EXPECT_EQ(bar->value(), 0) << "Character was never visited";
    navigator()->tabBar()->button(ProcessingTab::tone)->click();
    settle();
    scheduler().advanceMs(240);
    settle();
    EXPECT_EQ(bar->value(), 300);
    EXPECT_FALSE(state().processorScrollMemory().restoring);
    state().processorScrollMemory().resetForNewSession();
    EXPECT_EQ(bar->value(), 0);
}


TEST_F(StudioWorkspaceTest, TheToneTabHostsTheEQCardBoundToTheModel) {
    open(QStringLiteral("Studio"));
    state().setSelectedProcessingTab(ProcessingTab::tone);
    settle();
    tone::ToneProcessingContent* content = workspace()->toneContent();
    ASSERT_NE(content, nullptr);
    tone::EQCard* card = content->card();
    content->flush();
    EXPECT_TRUE(card->inputs().analyzerActive);
    // No reference analysed: no reference button.
    EXPECT_TRUE(card->referenceButton()->isHidden());
    // A typed gain reaches the bands as one undo step.
    ASSERT_EQ(card->bandEditor()->labelText(), QStringLiteral("MID"));
    const bool couldUndo = model->canUndo();
    ASSERT_TRUE(card->bandEditor()->gainKnob()->commitEntry(QStringLiteral("3")));
    EXPECT_NEAR(model->settings().eqBands()[3].gain, 3.0, 1e-9);
    EXPECT_TRUE(model->canUndo());
    model->undo();
    EXPECT_NEAR(model->settings().eqBands()[3].gain, 0.0, 1e-9);
    EXPECT_EQ(model->canUndo(), couldUndo);
    // Routing through the toolbar's menu: every band per band, the rows show their scopes.
    std::unique_ptr<QMenu> menu(card->toolbar()->routingMenu()->buildMenu());
    menu->actions()[3]->trigger();
    content->flush();
    EXPECT_EQ(model->globalEQScope(), model::EQScopeRoutingMode::perBand);
    EXPECT_TRUE(card->highPassRow()->showsScope());
    // The analyzer switch is the window's stored preference and stops the capture.
    card->toolbar()->analyzerToggle()->click();
    content->flush();
    EXPECT_FALSE(state().toneAnalyzerEnabled());
    EXPECT_FALSE(card->inputs().analyzerActive);
    EXPECT_FALSE(card->analyzerOffPanel()->isHidden());
}

// Every paint event a widget of `window` receives while it lives: the widget and its region in
// the window's coordinates.
class WindowPaints final : public QObject {
public:
    explicit WindowPaints(QWidget& window) : window_(window) { QApplication::instance()->installEventFilter(this); }
    ~WindowPaints() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != &window_ && !window_.isAncestorOf(widget)) return false;
        const QRegion region = static_cast<QPaintEvent*>(event)->region();
        if (region.isEmpty()) return false;
        painted.emplace_back(widget, region.translated(widget->mapTo(&window_, QPoint(0, 0))));
        return false;
    }
    std::vector<std::pair<QWidget*, QRegion>> painted;

private:
    QWidget& window_;
};

void sendDragMouse(QWidget* target, QEvent::Type type, QPointF global) {
    const bool release = type == QEvent::MouseButtonRelease;
    QMouseEvent event(type, target->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      release ? Qt::MouseButtons() : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST_F(StudioWorkspaceTest, ANodeDragStepRepaintsOnlyThePlotAndTheBandEditor) {
    // The section refreshes after every edit of the document; a drag edits it with every step, so
    // a refresh that repainted the whole layer, the section's toolbar, the editor switch or a clear
    // overlay (the Smart-apply flash, the Quick Find outline) would repaint most of the window a
    // step. A tall window shows the plot and the editor under it at once.
    open(QStringLiteral("Studio"), QSize(1280, 1500));
    state().setSelectedProcessingTab(ProcessingTab::tone);
    settle();
    scheduler().advanceMs(400);
    settle();
    tone::EQCard* card = workspace()->toneContent()->card();
    tone::BandHandle* node = card->plot()->curve()->handle("m");
    ASSERT_NE(node, nullptr);
    screen()->workspace()->ensureWidgetVisible(card->plot(), 0, 0);
    settle();
    QApplication::processEvents();
    ASSERT_FALSE(card->plot()->visibleRegion().isEmpty());
    ASSERT_FALSE(card->bandEditor()->gainKnob()->visibleRegion().isEmpty());
    QWidget* canvas = card->plot()->curve()->canvas();
    const QPointF start = QPointF(canvas->mapToGlobal(QPoint(0, 0))) + QPointF(node->bx(), node->by());
    sendDragMouse(node, QEvent::MouseButtonPress, start);
    // The node writes a drag's steps once a display frame: each move here comes a frame on.
    const double frameMs = 1000.0 * kit::FramePace::FRAME_SEC + 1.0;
    for (const double dy : {-6.0, -12.0}) {
        scheduler().advanceMs(frameMs);
        sendDragMouse(node, QEvent::MouseMove, start + QPointF(0, dy));
        settle();
        QApplication::processEvents();
    }
    const double gainBefore = model->settings().eqBands()[3].gain;

    scheduler().advanceMs(frameMs);
    settle();
    QApplication::processEvents();
    WindowPaints paints(*view);
    sendDragMouse(node, QEvent::MouseMove, start + QPointF(0, -24));
    settle();
    QApplication::processEvents();
    sendDragMouse(node, QEvent::MouseButtonRelease, start + QPointF(0, -24));

    // The step edited the band and the plot and the editor's readouts showed it.
    EXPECT_GT(model->settings().eqBands()[3].gain, gainBefore);
    const auto inside = [](QWidget* widget, QWidget* area) { return widget == area || area->isAncestorOf(widget); };
    QWidget* plotArea = card->plot()->parentWidget();
    bool plotPainted = false, editorPainted = false;
    const auto placeOf = [this](QWidget* widget) { return QRect(widget->mapTo(view.get(), QPoint(0, 0)), widget->size()); };
    // Within the section, only the plot (with its toolbar) and the editor; what lies outside the
    // section is not this test's.
    const QRegion allowed = QRegion(placeOf(plotArea)) + placeOf(card->bandEditor()) +
                            (QRegion(view->rect()) - placeOf(workspace()));
    for (const auto& [widget, region] : paints.painted) {
        plotPainted = plotPainted || inside(widget, card->plot());
        editorPainted = editorPainted || inside(widget, card->bandEditor());
        const QString name = QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
        const QRect out = (region - allowed).boundingRect();
        EXPECT_TRUE((region - allowed).isEmpty()) << name.toStdString() << " painted outside the plot and the editor, at "
                                                   << out.x() << "," << out.y() << " " << out.width() << "x" << out.height();
        EXPECT_EQ(qobject_cast<kit::QuickFindTarget*>(widget), nullptr) << name.toStdString();
        EXPECT_NE(widget, workspace()->flashOverlay()) << name.toStdString();
        EXPECT_FALSE(inside(widget, workspace()->toolbar())) << name.toStdString();
    }
    EXPECT_TRUE(plotPainted);
    EXPECT_TRUE(editorPainted);
}

TEST_F(StudioWorkspaceTest, DynamicEQSectionAndTransientSustainPanelAreBoundToTheModel) {
    open(QStringLiteral("Studio"));
    state().setSelectedProcessingTab(ProcessingTab::tone);
    settle();
    tone::ToneProcessingContent* content = workspace()->toneContent();
    ASSERT_NE(content, nullptr);
    tone::DynamicEQSection* section = content->card()->dynamicEQSection();
    ASSERT_NE(section, nullptr);
    settings::SettingsStore& s = model->settings();
    // A shaped Dynamic EQ and other precision parts, set without an undo step.
    s.setDynEqMidAmt(0.49);
    s.setDynEqHighAmt(0.2);
    s.setDynEqRangeDB({6, 4, 8, 4, 4, 2});
    s.setDynEqMode(std::vector<model::DynamicEQBandMode>(6, model::DynamicEQBandMode::fixed));
    model::PrecisionSettings precision = s.precision();
    precision.directions[2] = model::DynamicEQDirection::boost;
    precision.temporal.sensitivity = 0.8;
    precision.stereo.recover = 0.35;
    s.setPrecision(precision);
    std::vector<model::EQBandParam> bands = s.eqBands();
    bands[3].gain = 2.5;
    s.setEqBands(bands);
    content->flush();
    EXPECT_EQ(section->depthKnob(2)->display(), QStringLiteral("49%"));
    const bool couldUndo = model->canUndo();
    // Solo is monitoring only: the live setting, no undo step.
    section->soloButton(5)->click();
    EXPECT_EQ(s.dynEqSoloBand(), std::optional<int>(5));
    EXPECT_EQ(model->canUndo(), couldUndo);
    // The reset: every band off with the defaults, the rest kept, one undo step back.
    section->selectBand(3);
    section->resetDynamicEQ();
    content->flush();
    EXPECT_EQ(s.dynEqMidAmt(), 0.0);
    EXPECT_EQ(s.dynEqHighAmt(), 0.0);
    EXPECT_EQ(s.dynEqRangeDB(), std::vector<double>(6, 4.0));
    EXPECT_EQ(s.dynEqMode(), std::vector<model::DynamicEQBandMode>(6, model::DynamicEQBandMode::dynamic));
    EXPECT_EQ(s.precision().directions[2], model::DynamicEQDirection::cut);
    EXPECT_EQ(s.precision().temporal.sensitivity, 0.8);
    EXPECT_EQ(s.precision().stereo.recover, 0.35);
    EXPECT_EQ(s.eqBands()[3].gain, 2.5);
    EXPECT_FALSE(s.dynEqSoloBand().has_value());
    EXPECT_EQ(section->selectedBand(), 3);
    EXPECT_EQ(section->depthKnob(2)->display(), QStringLiteral("OFF"));
    model->undo();
    content->flush();
    EXPECT_EQ(s.dynEqMidAmt(), 0.49);
    EXPECT_EQ(s.dynEqRangeDB(), (std::vector<double>{6, 4, 8, 4, 4, 2}));
    EXPECT_EQ(s.dynEqMode()[0], model::DynamicEQBandMode::fixed);
    EXPECT_EQ(s.precision().directions[2], model::DynamicEQDirection::boost);
    EXPECT_EQ(section->depthKnob(2)->display(), QStringLiteral("49%"));
    EXPECT_EQ(model->canUndo(), couldUndo);

    // Adaptive Balance counts as on while a saved profile and a balance mode remain: the button
    // reads "Balance On" until every band has been set to another mode by hand.
    s.setDynEqMode(std::vector<model::DynamicEQBandMode>(6, model::DynamicEQBandMode::balance));
    s.setAdaptiveBalancePreviousDynamicEQ(settings::currentDynamicEQProfile(s));
    content->flush();
    EXPECT_EQ(section->adaptiveBalanceText(), QStringLiteral("Balance On"));
    for (int band = 0; band < 6; ++band) {
        section->selectBand(band);
        section->editor()->chooseMode(model::DynamicEQBandMode::dynamic);
        content->flush();
        EXPECT_EQ(section->adaptiveBalanceText(),
                  band < 5 ? QStringLiteral("Balance On") : QStringLiteral("Adaptive Balance"))
            << band;
    }
    EXPECT_TRUE(s.adaptiveBalancePreviousDynamicEQ().has_value());  // a hand-set mode keeps the profile

    // The Dynamics card's Transient / Sustain sub-tab; switching it on turns Dynamics on.
    s.setDynamicsEnabled(false);
    state().setSelectedProcessingTab(ProcessingTab::dynamics);
    state().setSelectedDynamicsSubtab(main::DynamicsSubtab::temporal);
    settle();
    auto* temporal = workspace()->findChild<TemporalPanel*>();
    ASSERT_NE(temporal, nullptr);
    EXPECT_TRUE(temporal->isVisible());
    EXPECT_EQ(temporal->sensitivityValue()->text(), QStringLiteral("80%"));
    temporal->bypassChip()->click();
    EXPECT_TRUE(s.precision().temporal.enabled);
    EXPECT_TRUE(s.dynamicsEnabled());
    model->undo();
    settle();
    EXPECT_FALSE(s.precision().temporal.enabled);
    EXPECT_FALSE(temporal->bypassChip()->processorEnabled());
}

}  // namespace
}  // namespace velmar::ui::studio

