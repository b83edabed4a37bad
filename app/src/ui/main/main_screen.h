#pragma once
// What the main window shows while a song is open: one column over a radial background, with the
// header along the top, the scrolling workspace, the activity toast strip and the status bar.
// The workspace holds the Studio waveform card, a pinned section with the Studio listening
// console and the processor navigator, and below it the Guided and Studio layers, stacked: only
// the layer of the mode on show is visible (the other collapses to nothing, without tooltips or
// accessibility) and the Studio layer is built on its first visit and kept until the song closes.
// A change of the stored mode cross-fades the workspace (revealWorkspace); Quick Find scrolls to
// its control and highlights it for 2 s; the Guided playback bar pins over the top of the
// workspace once the Guided listening area has scrolled away. Main thread only.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "scheduling/scheduler.h"
#include "ui/kit/motion.h"
#include "ui/kit/theme.h"
#include "ui/main/stepped_task.h"
#include "ui/main/window_chrome_binding.h"
#include "ui/main/workspace_enums.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class ActivityToastStrip;
class StudioGuidance;
class WidthTierReader;
}  // namespace velmar::ui::kit
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::ui::main {

class AppModelWaveformCard;
class ContentController;
class CoverFade;
class Refresher;
class StickyScrollArea;
class StudioListeningConsole;
class WaveformCard;

// A place of the workspace that a later view fills: a dashed card with a title and a line saying
// what arrives there. Its object name says which place it is.
class WorkspacePlaceholder final : public QWidget {
    Q_OBJECT
public:
    WorkspacePlaceholder(const QString& name, QString title, QString detail, int height, QWidget* parent = nullptr);
    const QString& title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString detail_;
};

// What the Guided workspace's card is built from (by the shell, through ContentViewHooks): the
// window's model, controller and tool-window store (may be null), and the listening view, which
// the card takes into its listening section. The card is made a child of `parent`.
struct GuidedWorkspaceParts {
    document::AppModel& model;
    ContentController& controller;
    tools::ToolWindowStore* toolWindows;
    QWidget* listening;
    QWidget* parent;
};
using GuidedWorkspaceFactory = std::function<QWidget*(const GuidedWorkspaceParts&)>;

// The Guided workspace's views, built above this library by the shell; a place left empty keeps
// its stand-in.
struct GuidedViewFactories {
    // The "Listen and compare" card of the Guided layer (made first: the workspace card holds it).
    std::function<QWidget*(QWidget* parent)> listening;
    // The Guided card around the listening view: heading, menu, the sound choices.
    GuidedWorkspaceFactory workspace;
    // The compact playback bar pinned over the workspace once the card has scrolled away.
    std::function<QWidget*(QWidget* parent)> pinnedPlaybackBar;
    // The bar of the finish dock (its parts carry no listening view).
    GuidedWorkspaceFactory finishBar;
};
// A Guided card that holds its own optional controls names their row "guided-details-heading"
// (the scroll anchor of "open the details"); the stand-ins for the row and the details show only
// under a card without one.

// What the Studio views are built from (by the shell, through ContentViewHooks): the window's
// model, controller and tool-window store (may be null), and the Studio guidance line that the
// Studio layer carries. A view is made a child of `parent`.
struct StudioWorkspaceParts {
    document::AppModel& model;
    ContentController& controller;
    tools::ToolWindowStore* toolWindows;
    kit::StudioGuidance* guidance;
    QWidget* parent;
};
using StudioViewFactory = std::function<QWidget*(const StudioWorkspaceParts&)>;

// The Studio workspace's views, built above this library by the shell; a place left empty keeps
// its stand-in.
struct StudioViewFactories {
    // The processor navigator in the pinned section, below the Studio listening console.
    StudioViewFactory navigator;
    // The workspace column of the Studio layer, built on the first visit of Studio.
    StudioViewFactory workspace;
};

class MainScreen final : public QWidget {
    Q_OBJECT
public:
    // The model, the controller and the store (may be null) must outlive the screen. Without a
    // Guided workspace factory the Guided layer shows stand-ins, and likewise the Studio parts.
    MainScreen(document::AppModel& model, ContentController& controller, tools::ToolWindowStore* toolWindows,
               WindowChromeHooks hooks, GuidedViewFactories guidedViews = {}, QWidget* parent = nullptr,
               StudioViewFactories studioViews = {});
    ~MainScreen() override;

    // The widest the workspace column grows: 1600 in Focus; in Studio 1080, 1280 or 1480 by width
    // tier; 1080 in Guided.
    static int columnWidth(WorkspaceMode mode, kit::Theme::Layout::WidthTier tier, bool focus);
    static constexpr int COLUMN_INSET_X = 16;
    static constexpr int COLUMN_INSET_BOTTOM = 12;

    // The song's name (the window title) and the status line.
    QString headline() const;
    QString status() const;

    WindowHeader* header() const { return header_; }
    StatusBar* statusBar() const { return statusBar_; }
    StickyScrollArea* workspace() const { return scroll_; }
    QWidget* column() const { return column_; }
    CoverFade* cover() const { return cover_; }
    // The pinned section (console and navigator in Studio; an empty band in Guided).
    QWidget* pinnedSection() const { return pinned_; }
    QWidget* processingNavigator() const { return navigator_; }
    QWidget* guidedLayer() const { return guidedLayer_; }
    QWidget* guidedListeningArea() const { return guidedListening_; }
    // The Guided card (the stand-in "guidedChoices" without a factory).
    QWidget* guidedCard() const { return guidedCard_; }
    QWidget* guidedDetailsHeading() const { return guidedDetails_; }
    // Null until Studio is first shown, and again after the song closes.
    QWidget* studioLayer() const { return studioLayer_; }
    // The Studio workspace column inside the Studio layer (the stand-in "processingWorkspace"
    // without a factory); null while the layer is.
    QWidget* studioWorkspace() const { return studioWorkspace_; }
    // The guidance line of the Studio layer and the quick controls.
    kit::StudioGuidance* studioGuidance() const { return studioGuidance_; }
    QWidget* guidedFinishDock() const { return finishDock_; }
    QWidget* guidedPlaybackBar() const { return playbackBar_; }
    kit::ActivityToastStrip* toastStrip() const { return toast_; }
    // The waveform card and the Studio listening console, built when the screen is first shown
    // (null before).
    WaveformCard* waveformCard() const { return card_; }
    StudioListeningConsole* listeningConsole() const { return console_; }
    AppModelWaveformCard* cardModel() const { return cardModel_; }
    // The repair tools panel of the card's repair area, made over the window state; set before
    // the screen is first shown (the card keeps its stand-in without one).
    void setRepairPanelFactory(std::function<QWidget*(QWidget*)> factory) { repairPanel_ = std::move(factory); }
    void setRepairToolbarFactory(std::function<QWidget*(QWidget*)> factory) { repairToolbar_ = std::move(factory); }
    void buildListening();
    // Focus mode: the processor list in Focus, Studio on show, not the detached workbench.
    bool focusMode() const;
    // Applies pending changes now.
    void flush();

    // Quick Find's wait for Studio: up to 50 steps of 20 ms, then 80 ms; the highlight lasts 2 s.
    static constexpr int QUICK_FIND_WAIT_STEPS = 50;
    static constexpr double QUICK_FIND_STEP_SEC = 0.02;
    static constexpr double QUICK_FIND_SETTLE_SEC = 0.08;
    static constexpr double QUICK_FIND_HIGHLIGHT_SEC = 2.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followState(int member);
    void applyLayout();
    void buildStudioLayer();
    void followToast();
    void followPinnedBar();
    void placeOverlays();
    // After one turn, scrolls to `id` along `motion` (none: at once).
    void scrollSoon(const QString& id, bool top, std::optional<kit::MotionToken> motion);
    // Coroutines take their values as copies: a capturing lambda would be gone when they resume.
    scheduling::Task scrollAfterYield(scheduling::TaskControl& control, QString id, bool top,
                                      std::optional<kit::MotionToken> motion);
    scheduling::Task revealWorkspace(scheduling::TaskControl& control, WorkspaceMode target);
    scheduling::Task quickFindScroll(scheduling::TaskControl& control);
    void startReveal();
    void startQuickFind();
    void paintBackground(QPainter& painter, const QRect& area, QPoint origin) const;

    document::AppModel& model_;
    ContentController& controller_;
    QPointer<tools::ToolWindowStore> toolWindows_;
    WindowChromeHooks hooks_;
    AppModelWindowHeader* headerModel_ = nullptr;
    AppModelStatusBar* statusModel_ = nullptr;
    WindowHeader* header_ = nullptr;
    StatusBar* statusBar_ = nullptr;
    StickyScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* column_ = nullptr;
    QWidget* cardSlot_ = nullptr;
    QWidget* pinnedSlot_ = nullptr;
    QWidget* pinned_ = nullptr;
    QWidget* navigator_ = nullptr;
    QWidget* layers_ = nullptr;
    QWidget* guidedLayer_ = nullptr;
    QWidget* guidedListening_ = nullptr;
    QWidget* guidedCard_ = nullptr;
    QWidget* guidedDetails_ = nullptr;
    QWidget* studioLayer_ = nullptr;
    QWidget* studioWorkspace_ = nullptr;
    kit::StudioGuidance* studioGuidance_ = nullptr;
    StudioViewFactories studioViews_;
    std::function<QWidget*(QWidget*)> repairPanel_;
    std::function<QWidget*(QWidget*)> repairToolbar_;
    QWidget* finishDock_ = nullptr;
    QWidget* playbackBar_ = nullptr;
    QWidget* toastRoom_ = nullptr;
    kit::ActivityToastStrip* toast_ = nullptr;
    CoverFade* cover_ = nullptr;
    kit::WidthTierReader* tierReader_ = nullptr;
    AppModelWaveformCard* cardModel_ = nullptr;
    WaveformCard* card_ = nullptr;
    StudioListeningConsole* console_ = nullptr;
    std::shared_ptr<Refresher> layoutRefresher_;
    std::optional<WorkspaceMode> laidOutMode_;
    std::optional<bool> laidOutCompact_;
    SteppedTask switch_;
    SteppedTask quickFind_;
    scheduling::TaskGroup scrolls_;
    bool shownOnce_ = false;
};

}  // namespace velmar::ui::main
