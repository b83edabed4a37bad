#include "ui/main/main_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/activity_toast_strip.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/motion.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/kit/width_tier_reader.h"
#include "ui/main/content_controller.h"
#include "ui/main/cover_fade.h"
#include "ui/main/listening_consoles.h"
#include "ui/main/refresher.h"
#include "ui/main/sticky_scroll_area.h"
#include "ui/main/visible_work.h"
#include "ui/main/waveform_card.h"
#include "ui/main/waveform_card_binding.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::main {

using kit::Theme;
using scheduling::Sleep;
using scheduling::Task;
using scheduling::TaskControl;

namespace {

// The header's bar: a faint fill and a hairline along the bottom.
class MainScreenHeaderBar final : public QWidget {
public:
    explicit MainScreenHeaderBar(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("mainScreenHeader"));
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::chipFill.resolve());
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::hairline.resolve());
    }
};

// A band of the window background (the pinned section, the finish dock).
class MainScreenBand final : public QWidget {
public:
    MainScreenBand(const QString& name, QWidget* parent) : QWidget(parent) {
        setObjectName(name);
        // It fills itself with the opaque background: what it covers (the workspace scrolled under
        // the pinned section) is not painted, and counts as off screen.
        setAttribute(Qt::WA_OpaquePaintEvent);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::bg.resolve()); }
};

// The pinned Guided playback bar's frame: the window background in a rounded shape with a deep
// shadow below.
class MainScreenPlaybackBarFrame final : public QWidget {
public:
    explicit MainScreenPlaybackBarFrame(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("guidedPlaybackBar"));
        setAccessibleName(QStringLiteral("Guided playback"));
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(14, 2, -14, -20);
        QColor shadow = Theme::shadowDeep.resolve();
        for (int i = 0; i < 6; ++i) {
            shadow.setAlphaF(shadow.alphaF() * 0.6 / 6.0);
            QPainterPath layer;
            layer.addRoundedRect(shape.adjusted(-i, 6 - i, i, 6 + i), 14 + i, 14 + i);
            painter.fillPath(layer, shadow);
        }
        QPainterPath path;
        path.addRoundedRect(shape, 14, 14);
        painter.fillPath(path, Theme::bg.resolve());
        painter.setPen(QPen(Theme::stroke.resolve(), 1));
        painter.drawPath(path);
        if (bar_) return;
        painter.setPen(Theme::textSecondary.resolve());
        painter.setFont(kit::kitFont(Theme::Typography::supporting));
        painter.drawText(shape, Qt::AlignCenter, QStringLiteral("Guided playback"));
    }
    void resizeEvent(QResizeEvent*) override {
        if (bar_) bar_->setGeometry(QRectF(rect()).adjusted(14, 2, -14, -20).toRect());
    }

public:
    void setBar(QWidget* bar) {
        bar_ = bar;
        setAccessibleName(QString());
        resizeEvent(nullptr);
        update();
    }

private:
    QWidget* bar_ = nullptr;
};

kit::ActivityToast mainScreenToast(const document::LiveActivityToast& toast) {
    kit::ActivityToast out;
    out.kind = kit::ActivityToast::Kind(int(toast.kind));
    out.title = QString::fromStdString(toast.title);
    if (toast.detail) out.detail = QString::fromStdString(*toast.detail);
    out.progress = toast.progress;
    out.showsCancel = toast.showsCancel;
    return out;
}

}  // namespace

// ---- Placeholders ----

WorkspacePlaceholder::WorkspacePlaceholder(const QString& name, QString title, QString detail, int height,
                                           QWidget* parent)
    : QWidget(parent), title_(std::move(title)), detail_(std::move(detail)) {
    setObjectName(name);
    setAccessibleName(title_);
    setMinimumHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
    kit::repaintOnThemeChange(this);
}

void WorkspacePlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath outline;
    outline.addRoundedRect(card, 18, 18);
    painter.fillPath(outline, Theme::cardFill.resolve());
    QPen dashed(Theme::stroke.resolve(), 1.5, Qt::DashLine);
    dashed.setDashPattern({6, 6});
    painter.setPen(dashed);
    painter.drawPath(outline);
    painter.setPen(Theme::textPrimary.resolve());
    painter.setFont(kit::kitFont(17, QFont::DemiBold));
    const bool roomy = height() >= 64;
    painter.drawText(QRectF(card.left(), card.top(), card.width(), roomy ? card.height() / 2 + 4 : card.height()),
                     roomy ? (Qt::AlignHCenter | Qt::AlignBottom) : Qt::AlignCenter, title_);
    if (roomy) {
        painter.setPen(Theme::textSecondary.resolve());
        painter.setFont(kit::kitFont(Theme::Typography::supporting));
        painter.drawText(QRectF(card.left() + 16, card.center().y() + 10, card.width() - 32, 24), Qt::AlignCenter,
                         detail_);
    }
}

// ---- The screen ----

int MainScreen::columnWidth(WorkspaceMode mode, kit::Theme::Layout::WidthTier tier, bool focus) {
    using Tier = kit::Theme::Layout::WidthTier;
    if (focus) return 1600;
    if (mode == WorkspaceMode::guided) return 1080;
    switch (tier) {
    case Tier::compact: return 1080;
    case Tier::standard: return 1280;
    case Tier::wide: return 1480;
    }
    return 1280;
}

MainScreen::MainScreen(document::AppModel& model, ContentController& controller, tools::ToolWindowStore* toolWindows,
                       WindowChromeHooks hooks, GuidedViewFactories guidedViews, QWidget* parent,
                       StudioViewFactories studioViews)
    : QWidget(parent),
      model_(model),
      controller_(controller),
      toolWindows_(toolWindows),
      hooks_(hooks),
      studioGuidance_(new kit::StudioGuidance(this)),
      studioViews_(std::move(studioViews)) {
    setObjectName(QStringLiteral("mainScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    kit::repaintOnThemeChange(this);
    headerModel_ = new AppModelWindowHeader(model, controller, std::move(hooks), this);
    statusModel_ = new AppModelStatusBar(model, this);
    MainWindowState& state = controller_.state();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new MainScreenHeaderBar(this);
    auto* barRow = new QVBoxLayout(bar);
    barRow->setContentsMargins(22, 13, 22, 13);
    header_ = new WindowHeader(*headerModel_, state, bar);
    barRow->addWidget(header_);
    outer->addWidget(bar);

    // The scrolling workspace: the column centred in the full width.
    scroll_ = new StickyScrollArea(this);
    scroll_->setObjectName(QStringLiteral("workspaceScroll"));
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("workspaceContent"));
    content_->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(content_);
    centring->setContentsMargins(COLUMN_INSET_X, 0, COLUMN_INSET_X, COLUMN_INSET_BOTTOM);
    centring->setSpacing(0);
    column_ = new QWidget(content_);
    column_->setObjectName(QStringLiteral("workspaceColumn"));
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(0);
    centring->addWidget(column_, 1);
    centring->addStretch(0);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    // The Studio waveform card's place (the card arrives with buildListening()).
    cardSlot_ = new QWidget(column_);
    cardSlot_->setObjectName(QStringLiteral("waveformCardSlot"));
    auto* cardColumn = new QVBoxLayout(cardSlot_);
    cardColumn->setContentsMargins(0, 8, 0, 0);
    cardColumn->setSpacing(0);
    stack->addWidget(cardSlot_);
    // The pinned section's place; the section itself lies over the view.
    pinnedSlot_ = new QWidget(column_);
    pinnedSlot_->setObjectName(QStringLiteral("pinnedSectionSlot"));
    stack->addWidget(pinnedSlot_);
    pinned_ = new MainScreenBand(QStringLiteral("pinnedSection"), nullptr);
    auto* pinnedColumn = new QVBoxLayout(pinned_);
    pinnedColumn->setContentsMargins(0, 8, 0, 8);
    pinnedColumn->setSpacing(8);
    if (studioViews_.navigator)
        navigator_ = studioViews_.navigator({model_, controller_, toolWindows_, studioGuidance_, pinned_});
    if (!navigator_) {
        navigator_ = new WorkspacePlaceholder(QStringLiteral("processing-navigator"),
                                              QStringLiteral("Processor navigator"), QString(), 44, pinned_);
    }
    pinnedColumn->addWidget(navigator_);
    // The two workspace layers, top-aligned.
    layers_ = new QWidget(column_);
    layers_->setObjectName(QStringLiteral("workspaceLayers"));
    auto* layerStack = new QVBoxLayout(layers_);
    layerStack->setContentsMargins(0, 0, 0, 0);
    layerStack->setSpacing(0);
    guidedLayer_ = new QWidget(layers_);
    guidedLayer_->setObjectName(QStringLiteral("guided-workspace"));
    guidedLayer_->setAccessibleName(QStringLiteral("Guided workspace"));
    auto* guided = new QVBoxLayout(guidedLayer_);
    guided->setContentsMargins(0, 0, 0, 0);
    guided->setSpacing(12);
    if (guidedViews.listening) {
        guidedListening_ = guidedViews.listening(guidedLayer_);
    } else {
        guidedListening_ = new WorkspacePlaceholder(QStringLiteral("guidedListeningArea"), QStringLiteral("Guided listening"),
                                                    QStringLiteral("Playback, the waveform and the before and after "
                                                                   "comparison of the Guided workspace arrive here."),
                                                    220, guidedLayer_);
    }
    // The card takes the listening view into its listening section.
    if (guidedViews.workspace)
        guidedCard_ = guidedViews.workspace({model_, controller_, toolWindows_, guidedListening_, guidedLayer_});
    if (guidedCard_) {
        guided->addWidget(guidedCard_);
    } else {
        guided->addWidget(guidedListening_);
        guidedCard_ = new WorkspacePlaceholder(QStringLiteral("guidedChoices"), QStringLiteral("Guided choices"),
                                               QStringLiteral("Direction, loudness and the few high-level choices "
                                                              "arrive here."),
                                               260, guidedLayer_);
        guided->addWidget(guidedCard_);
    }
    guidedDetails_ = guidedCard_->findChild<QWidget*>(QStringLiteral("guided-details-heading"));
    if (!guidedDetails_) {
        guidedDetails_ = new WorkspacePlaceholder(QStringLiteral("guided-details-heading"), QStringLiteral("Details"),
                                                  QString(), 40, guidedLayer_);
        guided->addWidget(guidedDetails_);
        guided->addWidget(new WorkspacePlaceholder(QStringLiteral("guidedDetails"), QStringLiteral("Guided details"),
                                                   QStringLiteral("Fine tune and the loudness details arrive here."),
                                                   200, guidedLayer_));
    }
    layerStack->addWidget(guidedLayer_);
    stack->addWidget(layers_);
    stack->addStretch(1);
    scroll_->setWidget(content_);
    scroll_->setPinned(pinned_, pinnedSlot_);
    ScrollAnchors& anchors = scroll_->anchors();
    anchors.set(QStringLiteral("guided-workspace"), guidedLayer_);
    anchors.set(QStringLiteral("guided-details-heading"), guidedDetails_);
    outer->addWidget(scroll_, 1);

    // The Guided finish dock sits below the scrolling content, inside the workspace's fade.
    finishDock_ = new MainScreenBand(QStringLiteral("guidedFinishDock"), this);
    auto* dockRow = new QHBoxLayout(finishDock_);
    dockRow->setContentsMargins(16, 8, 16, 8);
    QWidget* finishBar = guidedViews.finishBar
                             ? guidedViews.finishBar({model_, controller_, toolWindows_, nullptr, finishDock_})
                             : nullptr;
    if (!finishBar) {
        finishBar = new WorkspacePlaceholder(QStringLiteral("guidedFinishBar"), QStringLiteral("Finish"), QString(), 52,
                                             finishDock_);
    }
    finishBar->setMaximumWidth(1080);
    dockRow->addWidget(finishBar);
    outer->addWidget(finishDock_);

    toastRoom_ = new QWidget(this);
    toastRoom_->setObjectName(QStringLiteral("toastRoom"));
    auto* toastColumn = new QVBoxLayout(toastRoom_);
    toastColumn->setContentsMargins(0, 0, 0, 0);
    toastRoom_->hide();
    outer->addWidget(toastRoom_);

    statusBar_ = new StatusBar(*statusModel_, this);
    outer->addWidget(statusBar_);

    // Over the scroll view: the pinned playback bar, then the cover that fades the workspace.
    playbackBar_ = new MainScreenPlaybackBarFrame(scroll_);
    playbackBar_->hide();
    if (guidedViews.pinnedPlaybackBar)
        static_cast<MainScreenPlaybackBarFrame*>(playbackBar_)->setBar(guidedViews.pinnedPlaybackBar(playbackBar_));
    cover_ = new CoverFade([this](double opacity) { controller_.state().setWorkspaceOpacity(opacity); },
                           [this](QPainter& painter, const QRect& area) {
                               paintBackground(painter, area, cover_->mapTo(this, QPoint(0, 0)));
                           },
                           this);

    tierReader_ = new kit::WidthTierReader(this);
    connect(tierReader_, &kit::WidthTierReader::tierChanged, this, [this] { layoutRefresher_->request(); });

    layoutRefresher_ = std::make_shared<Refresher>([this] { applyLayout(); });
    connect(&state, &MainWindowState::changed, this, [this](StateMember member) { followState(int(member)); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::repairMode) layoutRefresher_->request();
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this] { followToast(); });
    if (toolWindows_) {
        connect(toolWindows_, &tools::ToolWindowStore::openToolsChanged, this, [this] { layoutRefresher_->request(); });
    }
    connect(scroll_, &StickyScrollArea::viewMoved, this, [this] { followPinnedBar(); });
    applyLayout();
    followToast();
}

MainScreen::~MainScreen() = default;

QString MainScreen::headline() const {
    return model_.inputURL() ? QString::fromStdString(model_.fileName()) : QString();
}

QString MainScreen::status() const { return QString::fromStdString(model_.status()); }

bool MainScreen::focusMode() const {
    return controller_.state().processorFocused() && controller_.studioWorkspaceVisible() &&
           !controller_.state().detachedRepair();
}

void MainScreen::showEvent(QShowEvent* event) {
    buildListening();
    QWidget::showEvent(event);
    if (!shownOnce_) {
        // The first showing fixes the displayed mode without a fade and runs Quick Find once.
        shownOnce_ = true;
        startReveal();
        startQuickFind();
    }
}

void MainScreen::buildListening() {
    if (card_) return;
    cardModel_ = new AppModelWaveformCard(model_, controller_, hooks_.openAudio,
                                          hooks_.outputDevices ? hooks_.outputDevices() : nullptr, this);
    ListeningParts cardParts = cardModel_->parts();
    cardParts.makeRepairPanel = repairPanel_;
    cardParts.makeRepairToolbar = repairToolbar_;
    card_ = new WaveformCard(*cardModel_, std::move(cardParts), cardSlot_);
    cardSlot_->layout()->addWidget(card_);
    console_ = new StudioListeningConsole(*cardModel_, cardModel_->parts(), pinned_);
    static_cast<QVBoxLayout*>(pinned_->layout())->insertWidget(0, console_);
    ScrollAnchors& anchors = scroll_->anchors();
    anchors.set(QStringLiteral("workspace-waveform"), card_);
    connect(cardModel_, &WaveformCardModel::stateChanged, this, [this] { layoutRefresher_->request(); });
    applyLayout();
}

void MainScreen::flush() {
    layoutRefresher_->flush();
    if (card_) {
        card_->flush();
        console_->flush();
    }
    applyLayout();
}

void MainScreen::followState(int member) {
    switch (StateMember(member)) {
    case StateMember::workspaceModeRaw:
        startReveal();
        break;
    case StateMember::quickFindRequest:
        startQuickFind();
        break;
    case StateMember::workspaceOpacity: break;  // the cover paints it
    case StateMember::workspaceTransitioning:
        cover_->setBlocking(controller_.state().workspaceTransitioning());
        break;
    case StateMember::guidedDetailsRequest:
        scrollSoon(QStringLiteral("guided-details-heading"), false, kit::Motion::tabFade);
        break;
    case StateMember::guidedPlaybackPinned:
    case StateMember::dropTargeted:
    case StateMember::displayedWorkspaceMode:
    case StateMember::processorFocused:
    case StateMember::compactWaveformWorkspace:
    case StateMember::studioWorkspaceLoaded:
    case StateMember::quickFindHighlight:
    case StateMember::selectedProcessingTab:
        applyLayout();
        break;
    default: break;
    }
    if (StateMember(member) == StateMember::workspaceOpacity) {
        // A song closed mid-switch: the cover follows the state.
        const double opacity = controller_.state().workspaceOpacity();
        if (!cover_->fading() && opacity != cover_->opacity()) cover_->setOpacity(opacity);
        cover_->update();
    }
}

void MainScreen::applyLayout() {
    MainWindowState& state = controller_.state();
    const WorkspaceMode mode = controller_.effectiveMode();
    const bool studio = mode == WorkspaceMode::studio;
    const bool focus = focusMode();
    const bool compact = controller_.waveformIsCompact();

    column_->setMaximumWidth(columnWidth(mode, kit::EnvScope::widthTier(this), focus));
    kit::EnvScope::set(this, kit::EnvKey::velmarProcessorFocus, focus);
    kit::EnvScope::set(this, kit::EnvKey::quickFindHighlight,
                       state.quickFindHighlight() ? QVariant(*state.quickFindHighlight()) : QVariant());

    if (card_) {
        card_->setDropTargeted(state.dropTargeted());
        cardSlot_->setVisible(studio && !compact && !focus);
        console_->setVisible(studio);
        console_->setAccessibleName(focus ? QStringLiteral("Focus listening console")
                                          : QStringLiteral("Studio listening console"));
    } else {
        cardSlot_->setVisible(false);
    }
    navigator_->setVisible(studio);
    // The console carries "workspace-waveform" while the card is away.
    if (card_) {
        scroll_->anchors().set(QStringLiteral("workspace-waveform"),
                               cardSlot_->isVisibleTo(column_) ? static_cast<QWidget*>(card_) : console_);
    }

    // The layers: only the one on show is visible; the Studio layer is built on its first visit
    // and kept until the song closes.
    if (!state.studioWorkspaceLoaded() && studioLayer_) {
        // The song closed: the next one builds its Studio workspace afresh.
        studioLayer_->hide();
        studioLayer_->deleteLater();
        studioLayer_ = nullptr;
        studioWorkspace_ = nullptr;
    }
    if (studio && !studioLayer_) buildStudioLayer();
    guidedLayer_->setVisible(!studio);
    kit::EnvScope::set(guidedLayer_, kit::EnvKey::tooltipsEnabled, !studio);
    if (studioLayer_) {
        studioLayer_->setVisible(studio);
        kit::EnvScope::set(studioLayer_, kit::EnvKey::tooltipsEnabled, studio);
    }
    finishDock_->setVisible(!studio);
    // The Studio processor list remembers its offset per tab in this scroll view.
    const ProcessingTab shownTab = displayedProcessingTab(state.selectedProcessingTab(), !model_.stems().empty());
    state.processorScrollMemory().attach(scroll_->verticalScrollBar(), shownTab, studio, focus);
    playbackBar_->setVisible(!studio && state.guidedPlaybackPinned());
    // The Guided card's own bar leaves accessibility to the pinned copy while that one shows.
    guidedListening_->setProperty("playbackPinned", !studio && state.guidedPlaybackPinned());
    scroll_->placePinned();
    placeOverlays();

    // Scroll resets after a change of layout.
    if (laidOutCompact_ && *laidOutCompact_ != compact) {
        scrollSoon(QStringLiteral("workspace-waveform"), true, kit::Motion::soft);
    }
    laidOutCompact_ = compact;
    if (laidOutMode_ && *laidOutMode_ != mode) {
        if (!studio) {
            state.setProcessorFocused(false);
            // Straight to the top: the workspace is covered while it flips.
            scrollSoon(QStringLiteral("guided-workspace"), true, std::nullopt);
        }
    }
    laidOutMode_ = mode;
}

void MainScreen::buildStudioLayer() {
    studioLayer_ = new QWidget(layers_);
    studioLayer_->setObjectName(QStringLiteral("studioWorkspace"));
    studioLayer_->setAccessibleName(QStringLiteral("Studio workspace"));
    kit::EnvScope::set(studioLayer_, kit::EnvKey::velmarStudioSurface, true);
    // Knobs and tips inside report their guidance to the Studio line instead of a bubble.
    kit::setStudioGuidance(studioLayer_, studioGuidance_);
    auto* column = new QVBoxLayout(studioLayer_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (studioViews_.workspace)
        studioWorkspace_ = studioViews_.workspace({model_, controller_, toolWindows_, studioGuidance_, studioLayer_});
    if (!studioWorkspace_) {
        studioWorkspace_ = new WorkspacePlaceholder(QStringLiteral("processingWorkspace"),
                                                    QStringLiteral("Studio processors"),
                                                    QStringLiteral("The tab bar and every processor of the chain "
                                                                   "arrive here."),
                                                    420, studioLayer_);
    }
    column->addWidget(studioWorkspace_);
    static_cast<QVBoxLayout*>(layers_->layout())->addWidget(studioLayer_);
    controller_.markStudioWorkspaceLoaded();
}

void MainScreen::followToast() {
    const auto toast = model_.liveActivityToast();
    if (!toast) {
        if (toast_) {
            toast_->deleteLater();
            toast_ = nullptr;
        }
        toastRoom_->hide();
        return;
    }
    const kit::ActivityToast shown = mainScreenToast(*toast);
    if (toast_) {
        if (!(toast_->toast() == shown)) toast_->setToast(shown);
        return;
    }
    QPointer<MainScreen> guard(this);
    toast_ = new kit::ActivityToastStrip(shown, shown.showsCancel ? std::function<void()>([guard] {
                                                                        if (guard) guard->model_.cancelExport();
                                                                    })
                                                                  : std::function<void()>(),
                                         toastRoom_);
    toastRoom_->layout()->addWidget(toast_);
    toastRoom_->show();
    toast_->insertAnimated();
}

void MainScreen::followPinnedBar() {
    // Pinned exactly while the Guided listening area's bottom edge is above the top of the view.
    const bool studio = controller_.effectiveMode() == WorkspaceMode::studio;
    const QRect place = scroll_->viewRect(guidedListening_);
    const bool pinned = !studio && guidedListening_->isVisibleTo(content_) && place.bottom() + 1 <= 0;
    if (pinned != controller_.state().guidedPlaybackPinned()) controller_.state().setGuidedPlaybackPinned(pinned);
}

void MainScreen::placeOverlays() {
    const QRect view = scroll_->viewport()->geometry();
    const int width = std::min(1024, std::max(0, view.width() - 88));
    playbackBar_->setGeometry(view.left() + (view.width() - width) / 2, view.top() + 8 - 2, width, 64 + 20);
    playbackBar_->raise();
    // The cover spans the scrolling workspace and the finish dock.
    QRect covered = scroll_->geometry();
    if (finishDock_->isVisible()) covered = covered.united(finishDock_->geometry());
    cover_->setGeometry(covered);
    cover_->raise();
}

void MainScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
    // The viewport's height is what the Studio analyzers size themselves by.
    const int height = scroll_->viewport()->height();
    if (height > 0) controller_.state().setWorkspaceViewportHeight(double(height));
}

void MainScreen::scrollSoon(const QString& id, bool top, std::optional<kit::MotionToken> motion) {
    scrolls_.start(
        [this, id, top, motion](TaskControl& control) { return scrollAfterYield(control, id, top, motion); });
}

Task MainScreen::scrollAfterYield(TaskControl& control, QString id, bool top, std::optional<kit::MotionToken> motion) {
    // One yield, so the layout the change caused is in place.
    if (const bool goOn = co_await Sleep(kit::uiScheduler(), control, 0.0); !goOn) co_return;
    flush();
    scroll_->scrollToAnchor(id, top ? ScrollAnchors::Anchor::top : ScrollAnchors::Anchor::center, motion);
}

void MainScreen::startReveal() {
    const WorkspaceMode target = controller_.state().workspaceModeRaw() == QLatin1String("Studio")
                                     ? WorkspaceMode::studio
                                     : WorkspaceMode::guided;
    switch_.restart([this, target](TaskControl& control) { return revealWorkspace(control, target); });
}

void MainScreen::startQuickFind() {
    quickFind_.restart([this](TaskControl& control) { return quickFindScroll(control); });
}

Task MainScreen::revealWorkspace(TaskControl& control, WorkspaceMode target) {
    MainWindowState& state = controller_.state();
    scheduling::Scheduler& scheduler = kit::uiScheduler();
    const bool reduced = kit::ThemeState::instance().reduceMotion();
    if (!state.displayedWorkspaceMode()) {
        // The first run after the screen shows: no cross-fade.
        state.setDisplayedWorkspaceMode(target);
        co_return;
    }
    if (*state.displayedWorkspaceMode() == target) {
        // Finishes a switch an earlier run left half done.
        cover_->fadeTo(1.0, reduced ? 0.08 : 0.18);
        state.setWorkspaceTransitioning(false);
        co_return;
    }
    state.setWorkspaceTransitioning(true);
    kit::TooltipCenter::shared().dismissAll();
    cover_->fadeTo(0.0, reduced ? 0.06 : 0.11);
    if (const bool goOn = co_await Sleep(scheduler, control, reduced ? 0.07 : 0.12); !goOn) co_return;
    // The flip, while the workspace is covered.
    ProcessorScrollMemory& memory = state.processorScrollMemory();
    memory.recordCurrentOffset();
    memory.restoring = true;
    state.setGuidedPlaybackPinned(false);
    state.setDisplayedWorkspaceMode(target);
    if (const bool goOn = co_await Sleep(scheduler, control, 0.0); !goOn) co_return;
    if (const bool goOn = co_await Sleep(scheduler, control, 0.025); !goOn) co_return;
    cover_->fadeTo(1.0, reduced ? 0.08 : 0.2);
    if (const bool goOn = co_await Sleep(scheduler, control, reduced ? 0.09 : 0.21); !goOn) co_return;
    if (!control.cancelled()) state.setWorkspaceTransitioning(false);
}

Task MainScreen::quickFindScroll(TaskControl& control) {
    MainWindowState& state = controller_.state();
    scheduling::Scheduler& scheduler = kit::uiScheduler();
    const std::optional<QuickFindDestination> destination = state.quickFindDestination();
    if (!destination) co_return;
    if (const bool goOn = co_await Sleep(scheduler, control, 0.0); !goOn) co_return;
    for (int step = 0; step < QUICK_FIND_WAIT_STEPS; ++step) {
        if (controller_.effectiveMode() == WorkspaceMode::studio && !state.workspaceTransitioning()) break;
        if (const bool goOn = co_await Sleep(scheduler, control, QUICK_FIND_STEP_SEC); !goOn) co_return;
    }
    if (const bool goOn = co_await Sleep(scheduler, control, QUICK_FIND_SETTLE_SEC); !goOn) co_return;
    const std::optional<ProcessingTab> tab = quickFindTab(*destination);
    if (control.cancelled() || controller_.effectiveMode() != WorkspaceMode::studio || !tab ||
        state.selectedProcessingTab() != *tab || !model_.inputURL()) {
        co_return;
    }
    const std::string_view raw = model::EnumWords<QuickFindDestination>::words[size_t(*destination)];
    const QString id = QStringLiteral("quick-find-") + QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    flush();
    scroll_->scrollToAnchor(id, ScrollAnchors::Anchor::center, kit::Motion::tabFade);
    state.setQuickFindHighlight(id);
    if (const bool goOn = co_await Sleep(scheduler, control, QUICK_FIND_HIGHLIGHT_SEC); !goOn) co_return;
    state.setQuickFindHighlight(std::nullopt);
}

void MainScreen::paintBackground(QPainter& painter, const QRect& area, QPoint origin) const {
    // A radial gradient centred on the screen's top-leading corner, 900 points out.
    QRadialGradient gradient(QPointF(-origin), 900.0);
    gradient.setColorAt(0, Theme::bgTop.resolve());
    gradient.setColorAt(1, Theme::bg.resolve());
    painter.fillRect(area, gradient);
}

void MainScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBackground(painter, rect(), QPoint(0, 0));
}

}  // namespace velmar::ui::main
