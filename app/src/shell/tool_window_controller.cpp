#include "shell/tool_window_controller.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>

#include "shell/album_views.h"
#include "shell/headphone_windows.h"
#include "shell/help_windows.h"
#include "shell/home_views.h"
#include "shell/repair_views.h"
#include "shell/compare_views.h"
#include "shell/review_sheets.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/main/content_view.h"
#include "ui/notes/listening_notes_view.h"
#include "ui/reference/reference_versions_view.h"
#include "ui/review/translation_check_view.h"
#include "ui/studio/tone/stereo_stem_eq_card.h"
#include "ui/tools/tool_layouts.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::shell {

using ui::kit::Theme;

namespace {

QString toolWindowControllerText(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The Stem EQ card in its window's slot: its analyzer runs while the window is seen, its plot is
// 320 high and the card grows with what it shows.
void fillStemEQWindow(QWidget& view, ui::tools::ToolWindowStore& store) {
    auto* slot = view.findChild<QWidget*>(QStringLiteral("stereoStemEQCard"));
    if (!slot) return;
    slot->setMinimumHeight(0);
    slot->setMaximumHeight(QWIDGETSIZE_MAX);
    auto* column = new QVBoxLayout(slot);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new ui::tone::StereoStemEQCard(store.model(), &store, true, slot);
    card->setPlotHeight(320);
    column->addWidget(card);
    QPointer<ui::tools::ToolWindowStore> guard(&store);
    const auto follow = [card, guard] {
        card->setAnalyzerActive(guard && guard->visibleTools().contains(ToolWindow::stemEQ));
    };
    QObject::connect(&store, &ui::tools::ToolWindowStore::visibleToolsChanged, card, follow);
    follow();
}

}  // namespace

std::vector<ToolScreen> ToolFrameStore::systemScreens() {
    std::vector<ToolScreen> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) screens.push_back({primary->name(), primary->geometry(), primary->availableGeometry()});
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) screens.push_back({screen->name(), screen->geometry(), screen->availableGeometry()});
    }
    return screens;
}

namespace {

// Wayland places windows itself: a window there keeps only its size.
bool toolWindowControllerSizeOnly() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace

// ---- Frames ----

ToolFrameStore::ToolFrameStore(QSettings& preferences, std::function<std::vector<ToolScreen>()> screens)
    : preferences_(preferences), screens_(screens ? std::move(screens) : std::function(systemScreens)) {}

QString ToolFrameStore::frameKey(ToolWindow tool) {
    return QStringLiteral("VelmarTool.") + toolWindowControllerText(toolWindowInfo(tool).identifier);
}

QString ToolFrameStore::screenKey(ToolWindow tool) { return frameKey(tool) + QStringLiteral(".screen"); }

QRectF ToolFrameStore::placedFrame(ToolWindow tool) const {
    const ToolWindowInfo& info = toolWindowInfo(tool);
    return placedToolFrame(preferences_.value(frameKey(tool)).toString(), preferences_.value(screenKey(tool)).toString(),
                           QSizeF(info.defaultSize), QSizeF(info.minimumSize), screens_());
}

void ToolFrameStore::remember(ToolWindow tool, const QWidget& window) {
    QRectF frame = window.geometry();
    QString name;
    if (const QScreen* screen = window.screen()) {
        frame.translate(-QPointF(screen->geometry().topLeft()));
        name = screen->name();
    }
    preferences_.setValue(frameKey(tool), toolFrameText(frame));
    preferences_.setValue(screenKey(tool), name);
}

// ---- Content ----

ToolWindowContent::ToolWindowContent(ToolWindow tool, ui::tools::ToolWindowStore& store, QWidget* parent,
                                     FilePanels* panels)
    : QWidget(parent), tool_(tool) {
    ui::kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    switch (tool) {
    case ToolWindow::meters:
        view_ = new ui::tools::DetachedMetersView(store.model(), &store, this);
        break;
    case ToolWindow::stemEQ:
        view_ = new ui::tools::StemEQWindowView(store.model(), &store, this);
        fillStemEQWindow(*view_, store);
        break;
    case ToolWindow::review:
        view_ = makeReviewWorkspacePage(store.model(), store, this);
        break;
    case ToolWindow::help:
        view_ = makeHelpGuidePage(store, this);
        break;
    case ToolWindow::headphones:
        view_ = makeHeadphoneWindowPage(store, this);
        break;
    case ToolWindow::translation:
        view_ = new ui::review::TranslationCheckView(store.model(), &store, this);
        break;
    case ToolWindow::notes:
        view_ = new ui::notes::ListeningNotesView(store.model(), &store, this);
        break;
    case ToolWindow::referenceVersions: {
        QPointer<ui::tools::ToolWindowStore> guard(&store);
        view_ = new ui::reference::ReferenceVersionsView(store.model(), &store, [guard] {
            if (guard) guard->close(ToolWindow::referenceVersions);
        }, this);
        break;
    }
    case ToolWindow::history:
        view_ = makeChangeHistoryView(store.model(), &store, this);
        break;
    case ToolWindow::album:
        view_ = makeAlbumToolPage(store.model(), store, panels, this);
        break;
    case ToolWindow::comparisons:
        view_ = makeSmartComparisonPage(store.model(), store, this);
        break;
    case ToolWindow::repair:
        // The Repair Workbench is a second root view with its own window state.
    {
        ui::main::ContentViewHooks hooks;
        hooks.repairPanel = repairPanelFactory(store.model());
        hooks.repairToolbar = repairToolbarFactory(store.model());
        view_ = new ui::main::ContentView(store.model(), &store, true, {}, std::move(hooks), this);
    }
        break;
    default:
        // The tool's own view arrives with its owner.
        view_ = new ui::tools::ToolPlaceholderView(tool, this);
        break;
    }
    column->addWidget(view_);
    // Escape closes the window as its close button would.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    QPointer<ui::tools::ToolWindowStore> guard(&store);
    connect(escape, &QShortcut::activated, this, [guard, tool] {
        if (guard) guard->close(tool);
    });
}

void ToolWindowContent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
}

// ---- Window ----

ToolWindowController::ToolWindowController(ToolWindow tool, ui::tools::ToolWindowStore& store, QSettings& preferences,
                                           const QList<QAction*>& shortcuts,
                                           std::function<std::vector<ToolScreen>()> screens, FilePanels* panels)
    : QWidget(nullptr, Qt::Window), tool_(tool), store_(&store), frames_(preferences, std::move(screens)) {
    const ToolWindowInfo& info = toolWindowInfo(tool);
    setWindowTitle(toolWindowControllerText(info.title) + QStringLiteral(" — Velmar"));
    setObjectName(QStringLiteral("VelmarTool.") + toolWindowControllerText(info.identifier));
    setMinimumSize(info.minimumSize);
    content_ = new ToolWindowContent(tool, store, this, panels);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    addActions(shortcuts);
    const QRect frame = frames_.placedFrame(tool).toRect();
    if (toolWindowControllerSizeOnly()) {
        resize(frame.size());
    } else {
        setGeometry(frame);
    }
    placed_ = true;
}

void ToolWindowController::rememberFrame() {
    if (placed_ && isVisible() && !isMinimized()) frames_.remember(tool_, *this);
}

void ToolWindowController::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    rememberFrame();
}

void ToolWindowController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rememberFrame();
}

void ToolWindowController::closeEvent(QCloseEvent* event) {
    rememberFrame();
    placed_ = false;
    event->accept();
    // The hosted views leave first and run their own teardown, then the registry runs the tool's.
    delete content_;
    content_ = nullptr;
    if (store_) store_->didClose(tool_);
}

}  // namespace velmar::shell
