#include "ui/help/help_guide_view.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "ui/help/help_blocks.h"
#include "ui/help/help_content.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/motion.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/tools/tool_layouts.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::help {

using kit::Theme;

namespace {

QString helpGuideText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The sidebar behind the rows: card fill at the top to the card's lower colour at the bottom.
class HelpSidebar final : public QWidget {
public:
    explicit HelpSidebar(QWidget* parent) : QWidget(parent) { kit::repaintOnThemeChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, Theme::cardFill.resolve());
        gradient.setColorAt(1, Theme::cardBottom.resolve());
        painter.fillRect(rect(), gradient);
    }
};

// The rule between sidebar and page: clear, hairline, clear from top to bottom.
class HelpDivider final : public QWidget {
public:
    explicit HelpDivider(QWidget* parent) : QWidget(parent) {
        setFixedWidth(1);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        QColor hairline = Theme::hairline.resolve();
        QColor clear = hairline;
        clear.setAlphaF(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(0.5, hairline);
        gradient.setColorAt(1, clear);
        painter.fillRect(rect(), gradient);
    }
};

// The page column's shade.
class HelpPageBackground final : public QWidget {
public:
    explicit HelpPageBackground(QWidget* parent) : QWidget(parent) { kit::repaintOnThemeChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::sink(0.045).resolve());
    }
};

// The section header: symbol, eyebrow, title and subtitle over a hairline.
class HelpSectionHeader final : public QWidget {
public:
    HelpSectionHeader(HelpSection section, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("HelpSectionHeader"));
        kit::repaintOnThemeChange(this);
        const HelpSectionInfo& info = helpSectionInfo(section);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 14);
        row->setSpacing(12);
        auto* symbol = new kit::GlyphView(helpGuideText(info.icon), 18, kit::AdaptiveColor{Theme::accent, Theme::accent}, this);
        symbol->setFixedSize(24, 24);
        symbol->setContentsMargins(0, 2, 0, 0);
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* eyebrow = new kit::TextLabel(helpGuideText(info.eyebrow), kit::kitFont(9.5, QFont::Black),
                                           kit::AdaptiveColor{Theme::accent, Theme::accent}, this);
        eyebrow->setObjectName(QStringLiteral("HelpEyebrow"));
        eyebrow->setTracking(1.5);
        texts->addWidget(eyebrow);
        auto* title = new kit::TextLabel(helpGuideText(info.title), kit::kitFont(23, QFont::Black), Theme::textPrimary, this);
        title->setObjectName(QStringLiteral("HelpTitle"));
        texts->addWidget(title);
        auto* subtitle = new kit::TextLabel(helpGuideText(info.subtitle), kit::kitFont(12.5, QFont::Medium),
                                            Theme::textSecondary, this);
        subtitle->setObjectName(QStringLiteral("HelpSubtitle"));
        subtitle->setWrapping(true);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(0, height() - 1, width(), 1), Theme::hairline.resolve());
    }
};

QWidget* helpGuideEntry(const HelpEntry& entry, QWidget* parent) {
    const QString number = helpGuideText(entry.number);
    const QString title = helpGuideText(entry.title);
    const QString icon = helpGuideText(entry.icon);
    const QString text = helpGuideText(entry.text);
    switch (entry.kind) {
    case HelpEntryKind::step: return new HelpStep(number, title, text, parent);
    case HelpEntryKind::control: return new HelpControl(title, icon, text, parent);
    case HelpEntryKind::callout: return new HelpCallout(icon, text, parent);
    case HelpEntryKind::tile: return new ShortcutTile(title, text, parent);
    }
    return nullptr;
}

// Keeps the scrolled page as wide as the view and as high as its blocks need at that width,
// whenever the view is resized or the page lays itself out anew (a section, a block unfolding).
class HelpPageSizer final : public QObject {
public:
    HelpPageSizer(QScrollArea* scroll, QWidget* page, QWidget* column)
        : QObject(scroll), scroll_(scroll), viewport_(scroll->viewport()), page_(page) {
        viewport_->installEventFilter(this);
        page->installEventFilter(this);
        column->installEventFilter(this);
    }
    void fit() {
        const int width = scroll_->viewport()->width();
        const int height = page_->hasHeightForWidth() ? page_->heightForWidth(width) : page_->sizeHint().height();
        page_->resize(width, std::max(height, scroll_->viewport()->height()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The viewport is compared as it was kept: while the scroll area is destroyed its
        // children still send events, and it is no scroll area any more to ask.
        if ((watched == viewport_ && event->type() == QEvent::Resize) ||
            (watched != viewport_ && event->type() == QEvent::LayoutRequest)) {
            // After the page's own layout has taken the request.
            QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QScrollArea* scroll_;
    QWidget* viewport_;
    QWidget* page_;
};

}  // namespace

// ---- Sidebar row ----

namespace {

class HelpSidebarButtonAccessible final : public QAccessibleWidget {
public:
    explicit HelpSidebarButtonAccessible(HelpSidebarButton* button) : QAccessibleWidget(button, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = true;
        state.selectable = true;
        state.selected = static_cast<HelpSidebarButton*>(object())->isSelected();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) static_cast<HelpSidebarButton*>(object())->click();
    }
};

QAccessibleInterface* help_sidebar_accessible(const QString& className, QObject* object) {
    if (className == QLatin1String("velmar::ui::help::HelpSidebarButton") && object != nullptr && object->isWidgetType())
        return new HelpSidebarButtonAccessible(static_cast<HelpSidebarButton*>(object));
    return nullptr;
}

}  // namespace

HelpSidebarButton::HelpSidebarButton(QWidget* parent) : HelpPressable(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(help_sidebar_accessible);
        return true;
    }();
    (void)installed;
}

void HelpSidebarButton::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

HelpSidebarRow::HelpSidebarRow(HelpSection section, QWidget* parent) : QWidget(parent), section_(section) {
    const HelpSectionInfo& info = helpSectionInfo(section);
    setObjectName(QStringLiteral("HelpSidebarRow.") + helpGuideText(info.rawValue));
    kit::repaintOnThemeChange(this);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    button_ = new HelpSidebarButton(this);
    button_->setAccessibleName(helpGuideText(info.title));
    outer->addWidget(button_);
    auto* row = new QHBoxLayout(button_);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* symbol = new kit::GlyphView(helpGuideText(info.icon), 14, Theme::textSecondary, button_);
    symbol->setFixedSize(18, 14);
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(symbol);
    auto* title = new kit::TextLabel(helpGuideText(info.title), kit::kitFont(12, QFont::DemiBold), Theme::textSecondary, button_);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(title, 1);
    inks_ = {symbol, title};
}

void HelpSidebarRow::setCurrent(bool current) {
    current_ = current;
    button_->setSelected(current);
    const kit::AdaptiveColor ink = current ? kit::AdaptiveColor{Theme::accent, Theme::accent} : Theme::textSecondary;
    auto* title = static_cast<kit::TextLabel*>(inks_[1]);
    title->setColor(ink);
    title->setFont(kit::kitFont(12, current ? QFont::Bold : QFont::DemiBold));
    auto* symbol = static_cast<kit::GlyphView*>(inks_[0]);
    auto* replacement = new kit::GlyphView(symbol->name(), 14, ink, button_);
    replacement->setFixedSize(18, 14);
    replacement->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The layout hands back the item that held the old glyph; it is ours to delete.
    delete button_->layout()->replaceWidget(symbol, replacement);
    delete symbol;
    inks_[0] = replacement;
    QAccessibleEvent event(button_, QAccessible::StateChanged);
    QAccessible::updateAccessibility(&event);
    update();
}

void HelpSidebarRow::paintEvent(QPaintEvent*) {
    if (!current_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::accent.toQColor();
    fill.setAlphaF(0.10f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, fill);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(0, height() / 2.0 - 10, 3, 20), 1.5, 1.5);
    painter.fillPath(bar, Theme::accent.toQColor());
}

// ---- Guide ----

HelpGuideView::HelpGuideView(tools::ToolWindowStore* toolWindows, std::optional<tools::ToolWindow> detachedTool,
                             std::function<void()> onClose, Options options, QWidget* parent)
    : QWidget(parent),
      toolWindows_(toolWindows),
      detachedTool_(detachedTool),
      onClose_(std::move(onClose)),
      options_(std::move(options)) {
    setObjectName(QStringLiteral("HelpGuideView"));
    kit::repaintOnThemeChange(this);
    // A sheet inside the main window: its tips draw inside it, over its pages.
    kit::setTooltipRoot(this);
    if (!options_.openURL) options_.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(buildSidebar());
    body->addWidget(new HelpDivider(this));
    body->addWidget(buildPageColumn(), 1);
    column->addLayout(body, 1);
    if (!detachedTool_) setFixedSize(SHEET_WIDTH, SHEET_HEIGHT);
    fade_ = std::make_unique<kit::Animator>([this](double value) {
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(column_->graphicsEffect())) {
            effect->setOpacity(value);
            if (value >= 1.0) column_->setGraphicsEffect(nullptr);
        }
    }, 1.0);
    scrollMotion_ = std::make_unique<kit::Animator>([this](double value) {
        scroll_->verticalScrollBar()->setValue(int(std::lround(value)));
    });
    rebuildPage();
}

HelpGuideView::~HelpGuideView() = default;

kit::MotionToken HelpGuideView::pageSwitchMotion(bool reduceMotion) {
    return kit::Motion::effective(kit::Motion::micro, reduceMotion);
}

QAbstractButton* HelpGuideView::closeButton() const { return closeButton_; }

QWidget* HelpGuideView::buildHeader() {
    auto* actions = new QWidget(this);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    detach_ = new tools::DetachToolButton(toolWindows_.data(), detachedTool_, tools::ToolWindow::help,
                                          [this] { handOver(); }, std::nullopt, actions);
    row->addWidget(detach_);
    auto* close = new kit::VelmarIconButton(QStringLiteral("Close Velmar Guide"), QStringLiteral("xmark"), actions);
    close->setObjectName(QStringLiteral("HelpGuideClose"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (onClose_) onClose_();
    });
    closeButton_ = close;
    row->addWidget(close);
    return new kit::ToolPanelHeader(QStringLiteral("Velmar Guide"), QStringLiteral("questionmark.circle"), std::nullopt,
                                    actions, this);
}

QWidget* HelpGuideView::buildSidebar() {
    auto* sidebar = new HelpSidebar(this);
    sidebar->setObjectName(QStringLiteral("HelpSidebar"));
    sidebar->setFixedWidth(188);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(4);
    for (HelpSection section : allHelpSections) {
        auto* row = new HelpSidebarRow(section, sidebar);
        connect(row->button(), &QAbstractButton::clicked, this, [this, section] { selectSection(section); });
        rows_.push_back(row);
        column->addWidget(row);
    }
    column->addStretch(1);
    support_ = new SupportButton(options_.supportAddress, options_.openURL, sidebar);
    column->addWidget(support_);
    return sidebar;
}

QWidget* HelpGuideView::buildPageColumn() {
    auto* background = new HelpPageBackground(this);
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(background);
    scroll_->setObjectName(QStringLiteral("HelpScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    column_ = new QWidget(holder);
    column_->setMaximumWidth(820);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(30, 22, 30, 30);
    columnLayout_->setSpacing(16);
    auto* anchor = new QWidget(column_);
    anchor->setObjectName(QStringLiteral("help-top"));
    anchor->setFixedHeight(0);
    columnLayout_->addWidget(anchor);
    columnLayout_->addStretch(1);
    // The column is at most 820 wide, centred; the page grows downwards from the top.
    // Every level keeps at least the height its blocks ask for, so the scroll area scrolls.
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    centre->addStretch(0);
    centre->addWidget(column_, 1);
    centre->addStretch(0);
    scroll_->setWidget(holder);
    sizer_ = new HelpPageSizer(scroll_, holder, column_);
    layout->addWidget(scroll_);
    return background;
}

void HelpGuideView::rebuildPage() {
    if (header_) {
        columnLayout_->removeWidget(header_);
        delete header_;
    }
    if (page_) {
        columnLayout_->removeWidget(page_);
        delete page_;
    }
    header_ = new HelpSectionHeader(section_, column_);
    columnLayout_->insertWidget(1, header_);
    page_ = new QWidget(column_);
    page_->setObjectName(QStringLiteral("HelpPage.") + helpGuideText(helpSectionInfo(section_).rawValue));
    page_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    pageLayout_ = new QVBoxLayout(page_);
    pageLayout_->setContentsMargins(0, 0, 0, 0);
    const HelpPage& content = helpPage(section_);
    pageLayout_->setSpacing(content.spacing);
    for (const HelpBlock& block : content.blocks) {
        if (!block.isGrid) {
            pageLayout_->addWidget(helpGuideEntry(block.entry, page_));
            continue;
        }
        auto* grid = new QWidget(page_);
        grid->setObjectName(QStringLiteral("HelpGrid"));
        grid->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        auto* rows = new QVBoxLayout(grid);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(content.spacing);
        for (const HelpEntry& entry : block.grid) rows->addWidget(helpGuideEntry(entry, grid));
        pageLayout_->addWidget(grid);
    }
    columnLayout_->insertWidget(2, page_);
    for (HelpSidebarRow* row : rows_) row->setCurrent(row->section() == section_);
    // Shown now (not on the layout's next turn), so the page measures its blocks at once.
    header_->show();
    page_->show();
    column_->layout()->activate();
    static_cast<HelpPageSizer*>(sizer_)->fit();
}

void HelpGuideView::selectSection(HelpSection section) {
    if (section == section_) {
        for (HelpSidebarRow* row : rows_) row->setCurrent(row->section() == section_);
        return;
    }
    section_ = section;
    rebuildPage();
    auto* effect = new QGraphicsOpacityEffect(column_);
    effect->setOpacity(0.0);
    column_->setGraphicsEffect(effect);
    fade_->jumpTo(0.0);
    fade_->animateTo(1.0, pageSwitchMotion(kit::ThemeState::instance().reduceMotion()));
    // A new page shows from its top (the anchor "help-top").
    scrollMotion_->jumpTo(scroll_->verticalScrollBar()->value());
    scrollMotion_->animateTo(0.0, kit::MotionToken{kit::MotionToken::Curve::easeOut, 0.22, 0, 0, 0});
}

void HelpGuideView::handOver() {
    if (toolWindows_) {
        toolWindows_->helpSectionSnapshot = std::string(helpSectionInfo(section_).rawValue);
    }
    if (onClose_) onClose_();
}

void HelpGuideView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_) return;
    appeared_ = true;
    if (detachedTool_ != tools::ToolWindow::help || !toolWindows_) return;
    const std::optional<std::string> snapshot = toolWindows_->helpSectionSnapshot;
    if (!snapshot || snapshot->empty()) return;
    if (const auto section = helpSectionFromRaw(*snapshot)) {
        section_ = *section;
        rebuildPage();
        toolWindows_->helpSectionSnapshot.reset();
    }
}

void HelpGuideView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRadialGradient gradient(QPointF(0, 0), 900);
    gradient.setColorAt(0, Theme::bgTop.resolve());
    gradient.setColorAt(1, Theme::bg.resolve());
    painter.fillRect(rect(), gradient);
}

}  // namespace velmar::ui::help
