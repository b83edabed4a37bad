#include "ui/studio/processing_navigator.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "model/processing/analyzer_space.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/guided_selection_highlight.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/motion.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_screen.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/main/visible_work.h"
#include "ui/studio/studio_quick_controls.h"
#include "ui/studio/studio_surfaces.h"

namespace velmar::ui::studio {

using kit::Theme;
using main::MainWindowState;
using main::ProcessingTab;
using main::StateMember;

QString studioTabTooltip(ProcessingTab tab) {
    switch (tab) {
    case ProcessingTab::stems:
        return QStringLiteral("The submixes in this session and their trims. They are summed, then mastered as one.");
    case ProcessingTab::direction:
        return QStringLiteral("Smart direction, recommendation details, presets, and the overall starting point for "
                              "the master.");
    case ProcessingTab::tone: return QStringLiteral("Tonal EQ, live spectrum analyzer, and dynamic EQ shaping.");
    case ProcessingTab::stereo:
        return QStringLiteral("Stereo imaging, per-band width, mono safety, and the live stereo field display.");
    case ProcessingTab::character:
        return QStringLiteral("Cleanup, Resonance, and Air. Resonance switches between Adaptive Smoothness and Fixed "
                              "Cuts without linking their settings.");
    case ProcessingTab::color:
        return QStringLiteral("Harmonic saturation. One band, or split into three with their own drive, mix, "
                              "character and trim.");
    case ProcessingTab::dynamics:
        return QStringLiteral("Compression amount, punch/glue behavior, impact shaping, and gain-reduction metering.");
    case ProcessingTab::loudness:
        return QStringLiteral("Loudness target, limiter behavior, true-peak safety, release checks, and export "
                              "readiness.");
    }
    return {};
}

bool studioTabHasAnalyzerSize(ProcessingTab tab) {
    return tab == ProcessingTab::tone || tab == ProcessingTab::stereo || tab == ProcessingTab::color ||
           tab == ProcessingTab::dynamics;
}

StudioSummaryInputs studioSummaryInputs(const document::AppModel& model) {
    StudioSummaryInputs inputs;
    inputs.settings = model.liveSettings();
    inputs.stemCount = model.stems().size();
    inputs.smartIntent = model.smartIntent();
    inputs.adaptiveBalanceActive = model.isAdaptiveBalanceActive();
    inputs.stereoStemEQ = model.settings().stereoStemEQ();
    return inputs;
}

// ---- Tab button ----

StudioTabButton::StudioTabButton(ProcessingTab tab, QWidget* parent)
    : KitButtonBase(parent), tab_(tab), label_(new StudioProcessorLabel(tab, studioTabTooltip(tab), this)) {
    setObjectName(QStringLiteral("studioTab-") + studioTabName(tab));
    setButtonStyle(kit::PlainButtonStyle{});
    setRingRoom(0);
    setKeyboardFocusable(true);
    setAccessibleName(studioTabName(tab));
    kit::tip(this, label_->tipText());
}

void StudioTabButton::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    label_->setSelected(selected);
    refreshLook();
}

void StudioTabButton::setSummary(const StudioModuleSummary& summary) {
    if (label_->summary() == summary) return;
    label_->setSummary(summary);
    kit::tip(this, label_->tipText());
    updateGeometry();
    refreshLook();
}

QString StudioTabButton::accessibleValue() const { return label_->summary().value; }

QSizeF StudioTabButton::contentSize() const { return QSizeF(label_->sizeHint()); }

void StudioTabButton::paintContent(QPainter&, const QRectF&) {}  // the label draws itself

void StudioTabButton::resizeEvent(QResizeEvent* event) {
    KitButtonBase::resizeEvent(event);
    label_->setGeometry(contentRect().toRect());
}

// ---- Tab bar ----

StudioTabBar::StudioTabBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("studioTabBar"));
    setAccessibleName(QStringLiteral("Studio processors"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    highlight_ = new kit::GuidedSelectionHighlight(QStringLiteral("studio-processor"), this);
    kit::repaintOnThemeChange(this);
}

StudioTabButton* StudioTabBar::button(ProcessingTab tab) const {
    for (StudioTabButton* b : buttons_) {
        if (b->tab() == tab) return b;
    }
    return nullptr;
}

void StudioTabBar::setTabs(const std::vector<ProcessingTab>& tabs, ProcessingTab shown,
                           const std::vector<StudioModuleSummary>& summaries) {
    bool same = tabs.size() == buttons_.size();
    for (size_t i = 0; same && i < tabs.size(); ++i) same = buttons_[i]->tab() == tabs[i];
    if (!same) {
        for (StudioTabButton* b : buttons_) b->deleteLater();
        buttons_.clear();
        for (ProcessingTab tab : tabs) {
            auto* b = new StudioTabButton(tab, this);
            connect(b, &QAbstractButton::clicked, this, [this, tab] { Q_EMIT tabClicked(tab); });
            b->show();
            buttons_.push_back(b);
        }
        updateGeometry();
    }
    for (size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setSelected(buttons_[i]->tab() == shown);
        if (i < summaries.size()) buttons_[i]->setSummary(summaries[i]);
    }
    const bool moved = shown_ != shown;
    shown_ = shown;
    place();
    // The highlight glides between buttons as the shown tab changes.
    if (moved || highlight_->selected() != button(shown)) highlight_->follow(button(shown), kit::Motion::micro);
    highlight_->lower();
}

int StudioTabBar::buttonHeight() const {
    int height = 0;
    for (StudioTabButton* b : buttons_) height = std::max(height, b->sizeHint().height());
    return height;
}

int StudioTabBar::rowWidth() const {
    const int n = int(buttons_.size());
    return int(std::ceil(n * StudioTabButton::ROW_MINIMUM_WIDTH)) + std::max(0, n - 1) * SPACING + 2 * PADDING;
}

int StudioTabBar::heightForWidth(int width) const {
    const int n = int(buttons_.size());
    if (n == 0) return 2 * PADDING;
    const int rows = width >= rowWidth() ? 1 : (n + GRID_COLUMNS - 1) / GRID_COLUMNS;
    return 2 * PADDING + rows * buttonHeight() + (rows - 1) * SPACING;
}

QSize StudioTabBar::sizeHint() const { return QSize(rowWidth(), heightForWidth(rowWidth())); }

QSize StudioTabBar::minimumSizeHint() const { return QSize(2 * PADDING + GRID_COLUMNS * 10, 0); }

void StudioTabBar::place() {
    const int n = int(buttons_.size());
    if (n == 0) return;
    const int inner = width() - 2 * PADDING;
    const int h = buttonHeight();
    grid_ = width() < rowWidth();
    const int columns = grid_ ? GRID_COLUMNS : n;
    const double cell = double(inner - (columns - 1) * SPACING) / columns;
    for (int i = 0; i < n; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const int x0 = PADDING + int(std::lround(column * (cell + SPACING)));
        const int x1 = PADDING + int(std::lround(column * (cell + SPACING) + cell));
        buttons_[size_t(i)]->setGeometry(x0, PADDING + row * (h + SPACING), x1 - x0, h);
    }
    // A box layout gives a row no height for width: the bar fixes its own height instead.
    const int wanted = heightForWidth(width());
    if (height() != wanted || minimumHeight() != wanted) setFixedHeight(wanted);
}

void StudioTabBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void StudioTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath well;
    well.addRoundedRect(QRectF(rect()), RADIUS, RADIUS);
    painter.fillPath(well, Theme::insetWell.resolve());
}

// ---- Focus chip ----

StudioFocusChip::StudioFocusChip(QWidget* parent) : KitButtonBase(parent) {
    setObjectName(QStringLiteral("studioFocusChip"));
    setButtonStyle(kit::QuietChipButtonStyle{});
    setKeyboardFocusable(true);
    setAccessibleName(title());
}

void StudioFocusChip::setFocusActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    setAccessibleName(title());
    updateGeometry();
    refreshLook();
}

QString StudioFocusChip::title() const { return active_ ? QStringLiteral("Exit Focus") : QStringLiteral("Focus"); }

QString StudioFocusChip::symbol() const {
    return active_ ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                   : QStringLiteral("arrow.up.left.and.arrow.down.right");
}

QString StudioFocusChip::accessibleValue() const {
    return active_ ? QStringLiteral("Focused") : QStringLiteral("Normal workspace");
}

QSizeF StudioFocusChip::contentSize() const {
    const QFont font = kit::kitFont(12, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    return {14 + 11 + 6 + metrics.horizontalAdvance(title()) + 14, std::max(metrics.height(), 11.0) + 14};
}

void StudioFocusChip::paintContent(QPainter& painter, const QRectF& rect) {
    if (active_) {
        QPainterPath capsule;
        capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
        painter.fillPath(capsule, Theme::accent.withAlpha(0.1).toQColor());
    }
    kit::paintChipSurface(painter, rect, kit::VelmarChipKind::quiet, false);
    const QColor ink = kit::chipInk(kit::VelmarChipKind::quiet).resolve();
    kit::Glyphs::paint(painter, QRectF(rect.left() + 14, rect.center().y() - 5.5, 11, 11), symbol(), ink);
    painter.setPen(ink);
    painter.setFont(kit::kitFont(12, QFont::DemiBold));
    painter.drawText(QRectF(rect.left() + 31, rect.top(), rect.width() - 31, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title());
}

// ---- Navigator ----

QString ProcessingNavigator::focusTooltip() {
    return QStringLiteral("Give the current processor more room. Playback, comparison, and meters stay available. ") +
           QKeySequence(QStringLiteral("Ctrl+Shift+F")).toString(QKeySequence::NativeText) + QStringLiteral(".");
}

ProcessingNavigator::ProcessingNavigator(document::AppModel& model, main::ContentController& controller,
                                         QWidget* parent)
    : QWidget(parent), model_(model), controller_(controller) {
    setObjectName(QStringLiteral("processing-navigator"));
    setAccessibleName(QStringLiteral("Processor navigator"));
    // As tall as its rows: room the pinned section has to spare is not the navigator's.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    tabBar_ = new StudioTabBar(this);
    row->addWidget(tabBar_, 1);
    sizeButton_ = new kit::VelmarChip(QString::fromUtf8(model::AnalyzerSizeMenuModel::LABEL.data()),
                                      QString::fromUtf8(model::AnalyzerSizeMenuModel::SYMBOL.data()),
                                      kit::VelmarChipKind::quiet, true, true, std::nullopt, true, this);
    sizeButton_->setObjectName(QStringLiteral("analyzerSizeMenu"));
    kit::tip(sizeButton_, QString::fromUtf8(model::AnalyzerSizeMenuModel::TOOL_TIP.data()));
    sizeMenu_ = new QMenu(this);
    sizeMenu_->setObjectName(QStringLiteral("analyzerSizeMenuEntries"));
    row->addWidget(sizeButton_, 0, Qt::AlignVCenter);
    focusChip_ = new StudioFocusChip(this);
    kit::tip(focusChip_, focusTooltip());
    row->addWidget(focusChip_, 0, Qt::AlignVCenter);
    column->addLayout(row);
    quickControls_ = new StudioQuickControls(model_, controller_.state(), model_.preferences(), this);
    column->addWidget(quickControls_);

    // The view's own key: active only while the navigator is on show.
    focusShortcut_ = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F")), this);
    focusShortcut_->setContext(Qt::WindowShortcut);
    connect(focusShortcut_, &QShortcut::activated, this, [this] { toggleFocus(); });
    connect(focusChip_, &QAbstractButton::clicked, this, [this] { toggleFocus(); });
    connect(tabBar_, &StudioTabBar::tabClicked, this, [this](ProcessingTab tab) { selectTab(tab); });
    connect(sizeButton_, &QAbstractButton::clicked, this, [this] {
        rebuildSizeMenu();
        sizeMenu_->popup(sizeButton_->mapToGlobal(QPoint(0, sizeButton_->height())));
    });

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this] { refresher_->request(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresher_->request(); });
    connect(&controller_.state(), &MainWindowState::changed, this, [this](StateMember member) {
        switch (member) {
        case StateMember::selectedProcessingTab:
        case StateMember::processorFocused:
        case StateMember::displayedWorkspaceMode:
        case StateMember::workspaceModeRaw:
            refresher_->request();
            break;
        default: break;
        }
    });
    refresh();
}

ProcessingNavigator::~ProcessingNavigator() = default;

ProcessingTab ProcessingNavigator::shownTab() const {
    return main::displayedProcessingTab(controller_.state().selectedProcessingTab(), !model_.stems().empty());
}

bool ProcessingNavigator::focusActive() const {
    const MainWindowState& state = controller_.state();
    return state.processorFocused() && controller_.studioWorkspaceVisible() && !state.detachedRepair();
}

void ProcessingNavigator::flush() { refresher_->flush(); }

void ProcessingNavigator::refresh() {
    const std::vector<ProcessingTab> tabs = main::visibleProcessingTabs(!model_.stems().empty());
    const StudioSummaryInputs inputs = studioSummaryInputs(model_);
    std::vector<StudioModuleSummary> summaries;
    summaries.reserve(tabs.size());
    for (ProcessingTab tab : tabs) summaries.push_back(StudioModuleSummary::make(tab, inputs));
    const ProcessingTab shown = shownTab();
    tabBar_->setTabs(tabs, shown, summaries);
    sizeButton_->setVisible(studioTabHasAnalyzerSize(shown));
    if (sizeButton_->isVisibleTo(this)) {
        const model::AnalyzerSizeMenuModel menu(model::AnalyzerPreferences::shared(), studioTabName(shown));
        sizeButton_->setAccessibleName(menu.accessibilityLabel());
        kit::setKitAccessibleValue(sizeButton_, menu.accessibilityValue());
    }
    focusChip_->setFocusActive(focusActive());
}

void ProcessingNavigator::rebuildSizeMenu() {
    sizeMenu_->clear();
    const QString section = studioTabName(shownTab());
    auto menu = std::make_shared<model::AnalyzerSizeMenuModel>(model::AnalyzerPreferences::shared(), section);
    for (const auto& entry : menu->entries()) {
        QAction* action = sizeMenu_->addAction(entry.title);
        action->setCheckable(true);
        action->setChecked(entry.checked);
        const model::AnalyzerSpace size = entry.size;
        connect(action, &QAction::triggered, this, [this, menu, size] {
            menu->choose(size);
            refresher_->request();
        });
    }
}

void ProcessingNavigator::toggleFocus() {
    main::ProcessorScrollMemory& memory = controller_.state().processorScrollMemory();
    memory.recordCurrentOffset();
    memory.restoring = true;
    kit::TooltipCenter::shared().dismissAll();
    controller_.state().setProcessorFocused(!controller_.state().processorFocused());
}

void ProcessingNavigator::selectTab(ProcessingTab tab) {
    MainWindowState& state = controller_.state();
    if (tab != shownTab()) {
        main::ProcessorScrollMemory& memory = state.processorScrollMemory();
        memory.recordCurrentOffset();
        memory.restoring = true;
        kit::TooltipCenter::shared().dismissAll();
    }
    state.setSelectedProcessingTab(tab);
}

}  // namespace velmar::ui::studio
