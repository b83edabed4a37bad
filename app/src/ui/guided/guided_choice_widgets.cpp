#include "ui/guided/guided_choice_widgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QWidgetItem>

#include <algorithm>
#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/guided_selection_highlight.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::guided {

using kit::Theme;

// ---- Text button ----

namespace {
// The symbol beside a title: as tall as the type's size (kit fonts are sized in pixels).
double guidedTextButtonSymbolSize(const QFont& font) {
    return std::round(font.pixelSize() > 0 ? double(font.pixelSize()) : font.pointSizeF());
}
}  // namespace

GuidedTextButton::GuidedTextButton(const QString& title, const std::optional<QString>& symbol, const QFont& font,
                                   const kit::AdaptiveColor& color, bool capsule, QWidget* parent)
    : KitButtonBase(parent), title_(title), symbol_(symbol), font_(font), color_(color), capsule_(capsule) {
    setButtonStyle(capsule ? kit::KitButtonStyle(kit::QuietChipButtonStyle{}) : kit::KitButtonStyle(kit::PlainButtonStyle{}));
    setAccessibleName(title);
    setKeyboardFocusable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSizeF GuidedTextButton::contentSize() const {
    const QFontMetricsF metrics(font_);
    const double symbol = symbol_ ? guidedTextButtonSymbolSize(font_) + 5 : 0.0;
    const double padX = capsule_ ? 12.0 : 0.0;
    const double padY = capsule_ ? 8.0 : 2.0;
    return {2 * padX + symbol + metrics.horizontalAdvance(title_), 2 * padY + metrics.height()};
}

void GuidedTextButton::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    if (capsule_) {
        QPainterPath capsule;
        capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
        painter.fillPath(capsule, Theme::moduleFill.resolve());
        QPainterPath border;
        border.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), rect.height() / 2 - 0.5, rect.height() / 2 - 0.5);
        painter.setPen(QPen(Theme::hairline.resolve(), 1.0));
        painter.drawPath(border);
    }
    const QColor ink = color_.resolve();
    double x = rect.left() + (capsule_ ? 12.0 : 0.0);
    if (symbol_) {
        const double size = guidedTextButtonSymbolSize(font_);
        kit::Glyphs::paint(painter, QRectF(x, rect.center().y() - size / 2, size, size), *symbol_, ink);
        x += size + 5;
    }
    painter.setFont(font_);
    painter.setPen(ink);
    painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
}

// ---- Choice button ----

namespace {
QFont guidedChoiceFont() { return kit::kitFont(12, QFont::DemiBold); }
}  // namespace

GuidedChoiceButton::GuidedChoiceButton(const QString& title, QWidget* parent) : KitButtonBase(parent), title_(title) {
    setButtonStyle(kit::QuietChipButtonStyle{});
    setRingRoom(0);
    setAccessibleName(title);
    setKeyboardFocusable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("guidedChoice-") + title);
}

void GuidedChoiceButton::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QSizeF GuidedChoiceButton::contentSize() const {
    const QFontMetricsF metrics(guidedChoiceFont());
    return {metrics.horizontalAdvance(title_) + 24, 35};
}

void GuidedChoiceButton::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setFont(guidedChoiceFont());
    painter.setPen((selected_ ? Theme::textPrimary : Theme::textSecondary).resolve());
    painter.drawText(rect, Qt::AlignCenter, title_);
}

// ---- Selector surface ----

GuidedSelectorSurface::GuidedSelectorSurface(const QString& group, const std::vector<QString>& titles, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("guidedSelector-") + group);
    kit::repaintOnThemeChange(this);
    highlight_ = new kit::GuidedSelectionHighlight(group, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(3);
    for (const QString& title : titles) {
        auto* button = new GuidedChoiceButton(title, this);
        buttons_.push_back(button);
        row->addWidget(button, 1);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GuidedSelectorSurface::select(std::optional<size_t> index, const kit::MotionToken& motion) {
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setSelected(index && *index == i);
    highlight_->follow(index && *index < buttons_.size() ? buttons_[*index] : nullptr, motion);
}

void GuidedSelectorSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath well;
    well.addRoundedRect(QRectF(rect()), 11, 11);
    painter.fillPath(well, Theme::insetWell.resolve());
}

// ---- Disclosure ----

namespace {
QFont guidedDisclosureFont() { return kit::kitFont(10, QFont::Normal); }
}  // namespace

GuidedDisclosureButton::GuidedDisclosureButton(const QString& title, QWidget* parent)
    : KitButtonBase(parent), title_(title) {
    setButtonStyle(kit::PlainButtonStyle{});
    setAccessibleName(title);
    setKeyboardFocusable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GuidedDisclosureButton::setExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    update();
}

QString GuidedDisclosureButton::accessibleValue() const {
    return expanded_ ? QStringLiteral("Expanded") : QStringLiteral("Collapsed");
}

QSizeF GuidedDisclosureButton::contentSize() const {
    const QFontMetricsF metrics(guidedDisclosureFont());
    return {10 + 5 + metrics.horizontalAdvance(title_), std::max(14.0, metrics.height())};
}

void GuidedDisclosureButton::paintContent(QPainter& painter, const QRectF& rect) {
    const QColor ink = Theme::textSecondary.resolve();
    const QRectF chevron(rect.left(), rect.center().y() - 5, 10, 10);
    painter.save();
    painter.translate(chevron.center());
    if (!expanded_) painter.rotate(-90);
    painter.translate(-chevron.center());
    kit::Glyphs::paint(painter, chevron, QStringLiteral("chevron.down"), ink);
    painter.restore();
    painter.setFont(guidedDisclosureFont());
    painter.setPen(ink);
    painter.drawText(QRectF(chevron.right() + 5, rect.top(), rect.right() - chevron.right() - 5, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title_);
}

// ---- Blocks layout ----

GuidedChoiceBlocksLayout::GuidedChoiceBlocksLayout(QWidget* first, QWidget* second, int minimumWidth, int spacingX,
                                                   int spacingY, QWidget* parent)
    : QLayout(parent), minimumWidth_(minimumWidth), spacingX_(spacingX), spacingY_(spacingY) {
    setContentsMargins(0, 0, 0, 0);
    addWidget(first);
    addWidget(second);
}

GuidedChoiceBlocksLayout::~GuidedChoiceBlocksLayout() {
    for (QLayoutItem* item : items_) delete item;
}

void GuidedChoiceBlocksLayout::addItem(QLayoutItem* item) { items_.push_back(item); }
QLayoutItem* GuidedChoiceBlocksLayout::itemAt(int index) const {
    return index >= 0 && index < int(items_.size()) ? items_[size_t(index)] : nullptr;
}
QLayoutItem* GuidedChoiceBlocksLayout::takeAt(int index) {
    if (index < 0 || index >= int(items_.size())) return nullptr;
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}
int GuidedChoiceBlocksLayout::count() const { return int(items_.size()); }

int GuidedChoiceBlocksLayout::idealWidth(int index) const {
    return std::max(minimumWidth_, items_[size_t(index)]->sizeHint().width());
}

int GuidedChoiceBlocksLayout::blockHeight(int index, int width) const {
    QLayoutItem* item = items_[size_t(index)];
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

bool GuidedChoiceBlocksLayout::sideBySide(int width) const {
    if (items_.size() < 2) return false;
    return width >= idealWidth(0) + spacingX_ + idealWidth(1);
}

QSize GuidedChoiceBlocksLayout::sizeHint() const {
    if (items_.size() < 2) return {};
    const int width = idealWidth(0) + spacingX_ + idealWidth(1);
    return {width, heightForWidth(width)};
}

QSize GuidedChoiceBlocksLayout::minimumSize() const {
    if (items_.size() < 2) return {};
    const int width = std::max(items_[0]->minimumSize().width(), items_[1]->minimumSize().width());
    return {width, heightForWidth(width)};
}

int GuidedChoiceBlocksLayout::heightForWidth(int width) const {
    if (items_.size() < 2) return 0;
    if (sideBySide(width)) {
        const int each = (width - spacingX_) / 2;
        return std::max(blockHeight(0, each), blockHeight(1, width - spacingX_ - each));
    }
    return blockHeight(0, width) + spacingY_ + blockHeight(1, width);
}

void GuidedChoiceBlocksLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (items_.size() < 2) return;
    if (sideBySide(rect.width())) {
        const int each = (rect.width() - spacingX_) / 2;
        const int second = rect.width() - spacingX_ - each;
        items_[0]->setGeometry(QRect(rect.left(), rect.top(), each, blockHeight(0, each)));
        items_[1]->setGeometry(QRect(rect.left() + each + spacingX_, rect.top(), second, blockHeight(1, second)));
        return;
    }
    const int firstHeight = blockHeight(0, rect.width());
    items_[0]->setGeometry(QRect(rect.left(), rect.top(), rect.width(), firstHeight));
    items_[1]->setGeometry(QRect(rect.left(), rect.top() + firstHeight + spacingY_, rect.width(),
                                 blockHeight(1, rect.width())));
}

}  // namespace velmar::ui::guided
