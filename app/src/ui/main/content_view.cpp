#include "ui/main/content_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "document/session/recent_session_store.h"
#include "model/records/file_url.h"
#include "ui/kit/buttons.h"
#include "ui/kit/motion.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/progress_overlay_card.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/main/app_bus.h"
#include "ui/main/confirmed_reset.h"
#include "ui/main/main_screen.h"
#include "ui/main/session_sync.h"
#include "ui/main/waveform_card.h"
#include "ui/main/waveform_card_binding.h"
#include "ui/main/import_analysis_sheet.h"
#include "ui/main/observation.h"
#include "playback/output/playback_coordinator.h"
#include "ui/tools/shared_tool_transport.h"
#include "ui/tools/tool_layouts.h"

namespace velmar::ui::main {

using kit::Theme;

namespace {

// Local files among dropped URLs, in order; none when any item is not a local file.
std::vector<std::string> contentViewLocalFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (data == nullptr || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return {};
        files.push_back(model::localFilePath(url));
    }
    return files;
}

// The plain window background shown while import work covers a window with no song.
class ContentViewBackground final : public QWidget {
public:
    explicit ContentViewBackground(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("background"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::bg.resolve());
    }
};

}  // namespace

// ---- The root ----

ContentView::ContentView(document::AppModel& model, tools::ToolWindowStore* toolWindows, bool detachedRepair,
                         ContentController::Actions actions, Hooks hooks, QWidget* parent)
    : QWidget(parent),
      model_(model),
      toolWindows_(toolWindows),
      hooks_(std::move(hooks)),
      state_(std::make_unique<MainWindowState>(model.preferences(), detachedRepair)) {
    setObjectName(detachedRepair ? QStringLiteral("detachedRepairWorkspace") : QStringLiteral("contentView"));
    if (!actions.performConfirmedReset) {
        document::AppModel* target = &model;
        actions.performConfirmedReset = [target](AppResetTarget reset) { performConfirmedReset(*target, reset); };
    }
    controller_ = new ContentController(*state_, model_, toolWindows, std::move(actions), this);
    refresher_ = std::make_unique<Refresher>([this] { refresh(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresher_->request(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this] { refresher_->request(); });
    connect(state_.get(), &MainWindowState::changed, this, [this](StateMember member) {
        if (member == StateMember::pendingAppReset) followResetAlert();
        refresher_->request();
    });
    if (toolWindows_) {
        connect(toolWindows_, &tools::ToolWindowStore::openToolsChanged, this, [this] { refresher_->request(); });
    }
    if (detachedRepair) {
        buildDetached();
    } else {
        buildRoot();
    }
    refresh();
}

ContentView::~ContentView() {
    if (resetAlert_) resetAlert_->deleteLater();
    // The host and the pages read the window state and the controller, which would otherwise go
    // before the children do: closing the window hides the pages, and their handlers run then.
    delete sheets_;
    sheets_ = nullptr;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    mainScreen_ = nullptr;
}

void ContentView::buildRoot() {
    setAcceptDrops(true);
    pages_ = new QStackedLayout(this);
    pages_->setContentsMargins(0, 0, 0, 0);
    ImportScreen::Actions importActions = hooks_.importActions;
    if (!importActions.openAlbum) {
        importActions.openAlbum = [this] {
            if (toolWindows_) {
                toolWindows_->show(tools::ToolWindow::album);
            } else {
                state_->setShowingAlbum(true);
            }
        };
    }
    if (!importActions.openSupportLink) {
        // Only the built-in https address, and only through the desktop's browser.
        importActions.openSupportLink = [] {
            const QUrl address = ImportScreen::supportAddress();
            if (address.isValid() && address.scheme() == QStringLiteral("https")) QDesktopServices::openUrl(address);
        };
    }
    importScreen_ = new ImportScreen(*state_,
                                     hooks_.recentSessions ? *hooks_.recentSessions
                                                           : document::RecentSessionStore::shared(),
                                     std::move(importActions), this, hooks_.recentColumn);
    mainScreen_ = new MainScreen(model_, *controller_, toolWindows_, hooks_.chrome, hooks_.guidedViews, this,
                                 hooks_.studioViews);
    if (hooks_.repairPanel) {
        MainWindowState* state = state_.get();
        Hooks::RepairPanelFactory factory = hooks_.repairPanel;
        mainScreen_->setRepairPanelFactory([state, factory](QWidget* parent) { return factory(*state, parent); });
    }
    if (hooks_.repairToolbar) mainScreen_->setRepairToolbarFactory(hooks_.repairToolbar);
    background_ = new ContentViewBackground(this);
    pages_->addWidget(importScreen_);
    pages_->addWidget(mainScreen_);
    pages_->addWidget(background_);
    sessionSync_ = new SessionSync(*controller_, toolWindows_, this);
    // The main screen re-runs its visual work when playback starts or stops.
    visibleWork_ = new PlaybackVisibleWorkObserver(model_, [this] { syncVisibleWork(); }, mainScreen_);

    // The one Escape of the window: closes the topmost open thing, or leaves processor Focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { controller_->handleEscape(); });

    importSheet_ = new ImportAnalysisSheetModifier(model_, this);

    // The sheets, one at a time; their Escape is the window's.
    SheetActions sheetActions = hooks_.sheetActions;
    QPointer<ContentController> controller(controller_);
    if (!sheetActions.chooseQuickFind) {
        sheetActions.chooseQuickFind = [controller](QuickFindDestination destination) {
            if (controller) controller->navigateQuickFind(destination);
        };
    }
    if (!sheetActions.presentReview) {
        sheetActions.presentReview = [controller](tools::ReviewPage page) {
            if (controller) controller->presentReview(page);
        };
    }
    if (!sheetActions.closeReviewsForExport) {
        sheetActions.closeReviewsForExport = [controller] {
            if (controller) controller->closeReviewsForExport();
        };
    }
    sheets_ = new SheetHost(*state_, this, std::move(sheetActions), hooks_.sheetFactory, this);
    sheets_->setEscapeHandler([controller] { return controller && controller->handleEscape(); });
    // One sheet at a time: the import question and the window's sheets wait for each other. The
    // next one opens on the next turn, once the closing sheet has let go of the keyboard.
    QPointer<ImportAnalysisSheetModifier> importSheet(importSheet_);
    QPointer<SheetHost> sheets(sheets_);
    // An application alert (a session's "Locate…", a failed open) comes first as well.
    sheets_->setOtherSheet([this, importSheet] { return alertShowing() || (importSheet && importSheet->sheet()); });
    importSheet_->setOtherSheet([this, sheets] { return alertShowing() || (sheets && sheets->current().has_value()); });
    connect(importSheet_, &ImportAnalysisSheetModifier::closed, sheets_, &SheetHost::otherSheetClosed,
            Qt::QueuedConnection);
    connect(sheets_, &SheetHost::idle, importSheet_, &ImportAnalysisSheetModifier::otherSheetClosed,
            Qt::QueuedConnection);
    controller_->observe(AppBus::shared());
}

void ContentView::buildDetached() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    returnChip_ = new kit::VelmarChip(QStringLiteral("Return to workspace"), QStringLiteral("arrow.down.left.square"),
                                      kit::VelmarChipKind::quiet, false, true, std::nullopt, false);
    connect(returnChip_, &QAbstractButton::clicked, this, [this] {
        if (toolWindows_) toolWindows_->close(tools::ToolWindow::repair);
    });
    column->addWidget(new kit::ToolPanelHeader(QStringLiteral("Repair Workbench"), QStringLiteral("bandage"),
                                               std::nullopt, returnChip_, this));
    column->addWidget(new tools::SharedToolTransport(model_, false, true, playback::PlaybackCoordinator::shared(), this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);
    repairOffText_ = new kit::TextLabel(QStringLiteral("Enable Repair in the workspace to continue."),
                                        kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, body);
    repairOffText_->setObjectName(QStringLiteral("repairOffText"));
    stack->addWidget(repairOffText_, 0, Qt::AlignHCenter);
    // The waveform, the overview strip and the tools arrive with their own views.
    repairOnContent_ = new QWidget(body);
    auto* parts = new QVBoxLayout(repairOnContent_);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(16);
    // The waveform card's detached form holds the canvas, the overview strip and the repair
    // listening console; the window has no fades of its own.
    detachedCardModel_ = new AppModelWaveformCard(model_, *controller_, {}, nullptr, this);
    ListeningParts cardParts = detachedCardModel_->parts();
    cardParts.makeFadeControls = {};
    cardParts.makeRepairToolbar = hooks_.repairToolbar;
    detachedCard_ = new WaveformCard(*detachedCardModel_, std::move(cardParts), repairOnContent_);
    parts->addWidget(detachedCard_);
    if (hooks_.repairPanel) {
        detachedPanel_ = hooks_.repairPanel(*state_, repairOnContent_);
    } else {
        detachedPanel_ = tools::makeToolLayoutSlot(QStringLiteral("repairToolsPanel"), 320, repairOnContent_);
    }
    parts->addWidget(detachedPanel_);
    stack->addWidget(repairOnContent_);
    stack->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

RootPage ContentView::page() const { return controller_->rootPage(); }

void ContentView::flush() { refresher_->flush(); }

void ContentView::syncVisibleWork() {
    if (sessionSync_) sessionSync_->syncVisibleWork();
}

void ContentView::alertBegins() {
    ++alertDepth_;
    if (alertDepth_ == 1 && sheets_) sheets_->stepBackForAlert();
}

void ContentView::alertEnds() {
    if (alertDepth_ == 0) return;
    if (--alertDepth_ > 0) return;
    // On the next turn: a panel that follows the alert at once (Locate… and its file panel)
    // counts as the same interruption.
    QPointer<SheetHost> sheets(sheets_);
    QPointer<ImportAnalysisSheetModifier> importSheet(importSheet_);
    QMetaObject::invokeMethod(
        this,
        [sheets, importSheet] {
            if (sheets) sheets->otherSheetClosed();
            if (importSheet) importSheet->otherSheetClosed();
        },
        Qt::QueuedConnection);
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (sessionSync_ && !appeared_) {
        appeared_ = true;
        sessionSync_->appear();
    }
}

void ContentView::refresh() {
    if (state_->detachedRepair()) {
        refreshDetached();
        return;
    }
    switch (controller_->rootPage()) {
    case RootPage::importScreen: pages_->setCurrentWidget(importScreen_); break;
    case RootPage::mainScreen: pages_->setCurrentWidget(mainScreen_); break;
    case RootPage::background: pages_->setCurrentWidget(background_); break;
    }
    refreshOverlay();
}

void ContentView::refreshOverlay() {
    const bool blocking = controller_->isBlockingImportWork();
    if (blocking && !wasBlocking_) {
        // Nothing keeps typing under the card: the window's focused field lets go (next turn).
        QPointer<ContentView> guard(this);
        kit::uiScheduler().schedule(0.0, [guard] {
            if (!guard) return;
            if (QWidget* focused = guard->window()->focusWidget()) focused->clearFocus();
        });
    }
    wasBlocking_ = blocking;
    if (!blocking) {
        if (overlay_) {
            overlay_->hide();
            overlay_->deleteLater();
            overlay_ = nullptr;
        }
        return;
    }
    const ImportOverlayContent content = controller_->importOverlay();
    const bool sameCard = overlay_ && content.title == overlayContent_.title &&
                          content.caption == overlayContent_.caption && content.fileName == overlayContent_.fileName &&
                          content.showsCancel == overlayContent_.showsCancel;
    overlayContent_ = content;
    if (sameCard) {
        overlay_->setProgress(content.progress);
        return;
    }
    if (overlay_) {
        overlay_->hide();
        overlay_->deleteLater();
    }
    // The card outlives the state while the view is torn down (children go last).
    QPointer<MainWindowState> state(state_.get());
    kit::ProgressOverlayCard::PulseBinding pulse{[state] { return state && state->analysisPulse(); },
                                                 [state](bool on) {
                                                     if (state) state->setAnalysisPulse(on);
                                                 }};
    QPointer<ContentController> controller(controller_);
    overlay_ = new kit::ProgressOverlayCard(content.icon, content.title, content.fileName, content.caption,
                                            content.progress, content.showsCancel, pulse,
                                            [controller] {
                                                if (controller) controller->cancelImportOverlay();
                                            },
                                            this);
    overlay_->setObjectName(QStringLiteral("importOverlay"));
    overlay_->setGeometry(rect());
    overlay_->show();
    overlay_->raise();
}

void ContentView::refreshDetached() {
    const bool repairOn = model_.settings().repairMode();
    repairOffText_->setVisible(!repairOn);
    repairOnContent_->setVisible(repairOn);
}

void ContentView::followResetAlert() {
    const auto target = state_->pendingAppReset();
    if (!target) {
        if (resetAlert_) {
            QMessageBox* alert = resetAlert_;
            resetAlert_ = nullptr;
            alert->disconnect(this);
            alert->close();
            alert->deleteLater();
        }
        return;
    }
    if (resetAlert_) {
        resetAlert_->setText(QString::fromUtf8(resetTitle(*target).data(), qsizetype(resetTitle(*target).size())));
        resetAlert_->setInformativeText(
            QString::fromUtf8(resetMessage(*target).data(), qsizetype(resetMessage(*target).size())));
        return;
    }
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("resetAlert"));
    alert->setIcon(QMessageBox::Warning);
    alert->setText(QString::fromUtf8(resetTitle(*target).data(), qsizetype(resetTitle(*target).size())));
    alert->setInformativeText(QString::fromUtf8(resetMessage(*target).data(), qsizetype(resetMessage(*target).size())));
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* reset = alert->addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    alert->setWindowModality(Qt::WindowModal);
    resetAlert_ = alert;
    // Any way the alert closes clears the pending reset; only "Reset" resets first.
    connect(alert, &QMessageBox::finished, this, [this, alert, reset] {
        if (resetAlert_ != alert) return;
        resetAlert_ = nullptr;
        alert->deleteLater();
        if (alert->clickedButton() == reset) {
            controller_->confirmPendingReset();
        } else {
            controller_->cancelPendingReset();
        }
    });
    alert->open();
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (overlay_) overlay_->setGeometry(rect());
}

void ContentView::dragEnterEvent(QDragEnterEvent* event) {
    if (!contentViewLocalFiles(event->mimeData()).empty()) {
        event->acceptProposedAction();
        state_->setDropTargeted(true);
    }
}

void ContentView::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    state_->setDropTargeted(false);
}

void ContentView::dropEvent(QDropEvent* event) {
    state_->setDropTargeted(false);
    const std::vector<std::string> files = contentViewLocalFiles(event->mimeData());
    if (files.empty()) return;
    event->acceptProposedAction();
    // Opened on the next turn: a question it asks must not hold the file manager's drag open.
    QPointer<ContentView> guard(this);
    kit::uiScheduler().schedule(0.0, [guard, files] {
        if (guard && guard->hooks_.openDropped) guard->hooks_.openDropped(files);
    });
}

}  // namespace velmar::ui::main
