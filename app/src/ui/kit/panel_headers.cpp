#include "ui/kit/panel_headers.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::kit {

// ---------------------------------------------------------------------------------------------
// ToolPanelTitle

ToolPanelTitle::ToolPanelTitle(const QString& title, const QString& systemImage, const std::optional<QString>& subtitle,
                               QWidget* parent)
    : QWidget(parent), systemImage_(systemImage) {
    // The tile is painted, not a widget of its own: it stays out of the accessibility tree.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(TILE + SPACING, 0, 0, 0);
    column->setSpacing(4);
    column->addStretch(1);
    auto* titleLabel = new TextLabel(title, kitFont(Theme::Typography::dialogTitle), Theme::textPrimary, this);
    column->addWidget(titleLabel);
    if (subtitle) {
        subtitle_ = new TextLabel(*subtitle, kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
        subtitle_->setWrapping(true);
        column->addWidget(subtitle_);
    }
    column->addStretch(1);
    setMinimumHeight(TILE);
    setAccessibleName(title);
    repaintOnThemeChange(this);
}

QRectF ToolPanelTitle::tileRect() const { return QRectF(0, (height() - TILE) / 2.0, TILE, TILE); }

void ToolPanelTitle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.38);
    const QRectF shape = tileRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent.withAlpha(0.1).toQColor());
    painter.drawRoundedRect(shape, 12, 12);
    painter.setPen(QPen(Theme::accent.withAlpha(0.16).toQColor(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    Glyphs::paint(painter, QRectF(shape.center() - QPointF(8.5, 8.5), QSizeF(17, 17)), systemImage_, Theme::accent.toQColor());
}

// ---------------------------------------------------------------------------------------------
// ToolPanelHeader

ToolPanelHeader::ToolPanelHeader(const QString& title, const QString& systemImage, const std::optional<QString>& subtitle,
                                 QWidget* actions, QWidget* parent)
    : QWidget(parent), title_(new ToolPanelTitle(title, systemImage, subtitle, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(0);
    row->addWidget(title_, 1, Qt::AlignVCenter);
    // The gap after the title block is a space of its own, so it stays when there are no actions.
    row->addSpacing(MIN_GAP);
    if (actions != nullptr) {
        actions->setParent(this);
        row->addWidget(actions, 0, Qt::AlignVCenter);
    }
    repaintOnThemeChange(this);
}

void ToolPanelHeader::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = ThemeState::instance().scheme();
    QPainter painter(this);
    painter.fillRect(rect(), Theme::cardFill.resolve(scheme));
    painter.fillRect(QRectF(0, height() - 1.0, width(), 1.0), Theme::hairline.resolve(scheme));
}

// ---------------------------------------------------------------------------------------------
// VelmarDisclosureLabel

VelmarDisclosureLabel::VelmarDisclosureLabel(const QString& title, const QString& systemImage, bool isExpanded,
                                             const std::optional<QString>& detail, bool compact, QWidget* parent)
    : QWidget(parent),
      title_(title),
      systemImage_(systemImage),
      expanded_(isExpanded),
      detail_(detail),
      compact_(compact),
      chevron_([this](double) { update(); }, isExpanded ? 0.0 : -90.0) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
    updateAccessibility();
}

void VelmarDisclosureLabel::setExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    chevron_.animateTo(expanded ? 0.0 : -90.0, Motion::micro);
    updateAccessibility();
    update();
}

void VelmarDisclosureLabel::setDetail(const std::optional<QString>& detail) {
    if (detail_ == detail) return;
    detail_ = detail;
    updateGeometry();
    updateAccessibility();
    update();
}

QString VelmarDisclosureLabel::titleText() const { return compact_ ? title_ : title_.toUpper(); }

QString VelmarDisclosureLabel::stateWord() const { return expanded_ ? tr("Hide") : tr("Show"); }

bool VelmarDisclosureLabel::showsDetail() const { return !compact_ && detail_ && !detail_->isEmpty(); }

void VelmarDisclosureLabel::updateAccessibility() {
    setAccessibleName(tr("%1, %2").arg(title_, expanded_ ? tr("expanded") : tr("collapsed")));
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

namespace {

QFont disclosure_title_font(bool compact) {
    QFont font = kitFont(compact ? 10 : 11, QFont::DemiBold);
    if (!compact) font.setLetterSpacing(QFont::AbsoluteSpacing, 0.65);
    return font;
}

}  // namespace

QSize VelmarDisclosureLabel::sizeHint() const {
    const double spacing = compact_ ? 6 : 7;
    const QFont word = kitFont(9, QFont::DemiBold);
    double width = 9 + spacing + keptAdvance(disclosure_title_font(compact_), titleText());
    if (showsDetail()) width += spacing + keptAdvance(word, *detail_);
    width += spacing + 8 + spacing + std::max(keptAdvance(word, tr("Hide")), keptAdvance(word, tr("Show"))) + spacing + 8;
    return {static_cast<int>(std::ceil(width)), compact_ ? 28 : 32};
}

void VelmarDisclosureLabel::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = ThemeState::instance().scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled()) painter.setOpacity(0.38);
    const double spacing = compact_ ? 6 : 7;
    const double mid = height() / 2.0;
    double x = 0.0;

    const QColor markColor = expanded_ ? Theme::accent.toQColor() : Theme::textSecondary.resolve(scheme);
    Glyphs::paint(painter, QRectF(x, mid - 4.5, 9, 9), systemImage_, markColor);
    x += 9 + spacing;

    const QFont titleFont = disclosure_title_font(compact_);
    const double titleWidth = keptAdvance(titleFont, titleText());
    painter.setFont(titleFont);
    painter.setPen(Theme::textSecondary.resolve(scheme));
    painter.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, titleText());
    x += titleWidth + spacing;

    const QFont smallFont = kitFont(9, QFont::DemiBold);
    const double chevronLeft = width() - 8.0;
    const double wordWidth = keptAdvance(smallFont, stateWord());
    const double wordLeft = chevronLeft - spacing - wordWidth;
    painter.setFont(smallFont);
    painter.setPen(Theme::textDim.resolve(scheme));
    if (showsDetail()) {
        const double room = std::max(0.0, wordLeft - 8.0 - x);
        painter.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         keptElidedText(smallFont, *detail_, Qt::ElideRight, room));
    }
    painter.drawText(QRectF(wordLeft, 0, wordWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, stateWord());

    painter.save();
    painter.translate(chevronLeft + 4.0, mid);
    painter.rotate(chevron_.value());
    Glyphs::paint(painter, QRectF(-4, -4, 8, 8), QStringLiteral("chevron.down"), Theme::textSecondary.resolve(scheme));
    painter.restore();
}

void VelmarDisclosureLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

// ---------------------------------------------------------------------------------------------
// VelmarProcessingHeaderChrome

VelmarProcessingHeaderChrome::VelmarProcessingHeaderChrome(QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, BOTTOM_PADDING);
    column->setSpacing(0);
    auto* row = new QWidget(this);
    row->setMinimumHeight(MIN_ROW_HEIGHT);
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    content->setParent(row);
    rowLayout->addWidget(content, 0, Qt::AlignVCenter);
    column->addWidget(row);
    repaintOnThemeChange(this);
}

void VelmarProcessingHeaderChrome::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1.0, width(), 1.0), Theme::hairline.resolve(ThemeState::instance().scheme()));
}

}  // namespace velmar::ui::kit
