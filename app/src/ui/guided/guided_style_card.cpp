#include "ui/guided/guided_style_card.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::guided {

using kit::Theme;

std::array<QColor, 2> guidedStyleColors(GuidedStyle style) {
    switch (style) {
    case GuidedStyle::warm: return {QColor::fromRgbF(0.98f, 0.49f, 0.39f, 1.0f), Theme::accentStart.toQColor()};
    case GuidedStyle::open: return {QColor::fromRgbF(0.32f, 0.68f, 0.94f, 1.0f), Theme::accentEnd.toQColor()};
    case GuidedStyle::natural: break;
    }
    return {Theme::accentStart.toQColor(), Theme::accentEnd.toQColor()};
}

double GuidedCharacterRibbon::offset(int i) const {
    const double t = double(i) / double(POINTS - 1);
    const double theta = std::numbers::pi * t;
    const double h = double(line - 3);
    const double e = emphasis;
    switch (style) {
    case GuidedStyle::natural:
        return (0.19 + 0.035 * e) * std::sin(theta) * std::sin(2 * theta) + 0.055 * h * (1.4 * std::sin(theta) + 0.5);
    case GuidedStyle::warm:
        return 0.075 * h + (0.25 + 0.035 * e) * std::sin(theta) * std::sin(0.12 * e + 1.6 * theta - 0.6);
    case GuidedStyle::open:
        return ((0.085 + 0.008 * e) * t + 0.025) * h - 0.12 * std::sin(theta) + 0.035 * std::sin(2 * theta);
    }
    return 0.0;
}

QPainterPath GuidedCharacterRibbon::path(const QRectF& rect) const {
    QPainterPath out;
    for (int i = 0; i < POINTS; ++i) {
        // The last point lands exactly on the trailing edge.
        const double x = i == POINTS - 1 ? rect.right() : rect.left() + double(i) / double(POINTS - 1) * rect.width();
        const QPointF point(x, rect.center().y() + offset(i) * rect.height());
        if (i == 0)
            out.moveTo(point);
        else
            out.lineTo(point);
    }
    return out;
}

GuidedRibbonStroke guidedRibbonStroke(int line) {
    const int away = std::abs(line - 3);
    if (away == 0) return {1.8, 1.0};
    return {0.9, 0.3 + 0.14 * double(3 - away)};
}

// ---- Artwork ----

GuidedStyleArtwork::GuidedStyleArtwork(GuidedStyle style, QWidget* parent) : QWidget(parent), style_(style) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(52);
}

void GuidedStyleArtwork::setEmphasis(double emphasis) {
    if (emphasis_ == emphasis) return;
    emphasis_ = emphasis;
    update();
}

QRectF GuidedStyleArtwork::lineRect() const { return QRectF(rect()).adjusted(INSET_X, 0, -INSET_X, 0); }

void GuidedStyleArtwork::paint(QPainter& painter, const QRectF& rect, GuidedStyle style, double emphasis) {
    const QRectF lines = rect.adjusted(INSET_X, 0, -INSET_X, 0);
    const std::array<QColor, 2> colors = guidedStyleColors(style);
    QLinearGradient gradient(lines.left(), 0, lines.right(), 0);
    gradient.setColorAt(0, colors[0]);
    gradient.setColorAt(1, colors[1]);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double base = painter.opacity();
    for (int line = 0; line < 7; ++line) {
        const GuidedRibbonStroke stroke = guidedRibbonStroke(line);
        QPen pen(QBrush(gradient), stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.setOpacity(base * stroke.opacity);
        painter.drawPath(GuidedCharacterRibbon{style, line, emphasis}.path(lines));
    }
    painter.restore();
}

void GuidedStyleArtwork::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), style_, emphasis_);
}

// ---- Card ----

namespace {

constexpr double GUIDED_CARD_INSET_X = 18.0;
constexpr double GUIDED_CARD_INSET_Y = 15.0;
constexpr double GUIDED_CARD_ARTWORK = 52.0;
constexpr double GUIDED_CARD_GAP = 9.0;

QFont guidedCardTitleFont() { return kit::kitFont(15, QFont::DemiBold); }
QFont guidedCardDetailFont() { return kit::kitFont(11, QFont::Normal); }

void guidedCardStrokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width) {
    QPainterPath path;
    const double half = width / 2.0;
    path.addRoundedRect(rect.adjusted(half, half, -half, -half), radius - half, radius - half);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

}  // namespace

GuidedStyleCard::GuidedStyleCard(GuidedStyle style, const QString& title, const QString& detail, QWidget* parent)
    : KitButtonBase(parent),
      style_(style),
      title_(title),
      detail_(detail),
      emphasis_([this](double) { update(); }, 0.0) {
    setButtonStyle(kit::PlainButtonStyle{});
    setRingRoom(0);
    setKeyboardFocusable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title + QStringLiteral(" style. ") + detail);
    setObjectName(QStringLiteral("guidedStyle-") + title);
    connect(&kit::ThemeState::instance(), &kit::ThemeState::changed, this, [this] { followAppearance(); });
}

void GuidedStyleCard::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    emphasis_.animateTo(targetEmphasis(), kit::Motion::settle);
    update();
}

void GuidedStyleCard::followAppearance() {
    // Reduce motion switched on: the emphasised shape goes away at once.
    if (emphasis_.target() != targetEmphasis()) emphasis_.jumpTo(targetEmphasis());
    update();
}

double GuidedStyleCard::targetEmphasis() const {
    return selected_ && !kit::ThemeState::instance().reduceMotion() ? 1.0 : 0.0;
}

double GuidedStyleCard::borderWidth() const { return kit::ThemeState::instance().increasedContrast() ? 2.0 : 1.0; }

QColor GuidedStyleCard::borderColor() const {
    if (selected_) return Theme::accent.withAlpha(0.55).toQColor();
    return kit::ThemeState::instance().increasedContrast() ? Theme::idleChipStroke.resolve() : Theme::hairline.resolve();
}

QSizeF GuidedStyleCard::contentSize() const {
    const QFontMetricsF title(guidedCardTitleFont());
    const QFontMetricsF detail(guidedCardDetailFont());
    const double width = std::max(title.horizontalAdvance(title_), detail.horizontalAdvance(detail_)) + 24 +
                         2 * GUIDED_CARD_INSET_X;
    const double height = 2 * GUIDED_CARD_INSET_Y + GUIDED_CARD_ARTWORK + 2 * GUIDED_CARD_GAP + title.height() +
                          detail.height();
    return {std::max(160.0, width), std::ceil(height)};
}

QRectF GuidedStyleCard::artworkRect() const {
    return QRectF(GUIDED_CARD_INSET_X, GUIDED_CARD_INSET_Y, width() - 2 * GUIDED_CARD_INSET_X, GUIDED_CARD_ARTWORK);
}

void GuidedStyleCard::paintContent(QPainter& painter, const QRectF& rect) {
    const bool enabled = isEnabled();
    const bool hovering = enabled && hovered();
    const bool pressed = enabled && isDown();
    const bool reduce = kit::ThemeState::instance().reduceMotion();
    painter.setRenderHint(QPainter::Antialiasing);
    if (pressed) {
        painter.setOpacity(painter.opacity() * 0.9);
        if (!reduce) {
            painter.translate(rect.center());
            painter.scale(0.99, 0.99);
            painter.translate(-rect.center());
        }
    }
    QPainterPath shape;
    shape.addRoundedRect(rect, RADIUS, RADIUS);
    painter.fillPath(shape, Theme::moduleFill.resolve());
    const std::array<QColor, 2> colors = guidedStyleColors(style_);
    QLinearGradient tint(rect.topLeft(), rect.bottomRight());
    QColor first = colors[0];
    QColor second = colors[1];
    first.setAlphaF(float(selected_ ? 0.13 : 0.035));
    second.setAlphaF(float(selected_ ? 0.09 : 0.025));
    tint.setColorAt(0, first);
    tint.setColorAt(1, second);
    painter.fillPath(shape, tint);
    guidedCardStrokeInside(painter, rect, RADIUS, borderColor(), borderWidth());

    // The content: artwork, title row, detail.
    painter.save();
    painter.setOpacity(painter.opacity() * artworkOpacity());
    GuidedStyleArtwork::paint(painter, artworkRect().translated(rect.topLeft()), style_, emphasis_.value());
    painter.restore();
    const QFontMetricsF titleMetrics(guidedCardTitleFont());
    const double titleTop = rect.top() + GUIDED_CARD_INSET_Y + GUIDED_CARD_ARTWORK + GUIDED_CARD_GAP;
    const QRectF titleRow(rect.left() + GUIDED_CARD_INSET_X, titleTop, rect.width() - 2 * GUIDED_CARD_INSET_X,
                          titleMetrics.height());
    painter.setFont(guidedCardTitleFont());
    painter.setPen(Theme::textPrimary.resolve());
    painter.drawText(titleRow, Qt::AlignLeft | Qt::AlignVCenter, title_);
    const QRectF check(titleRow.right() - 13, titleRow.center().y() - 6.5, 13, 13);
    if (selected_) {
        kit::Glyphs::paint(painter, check, QStringLiteral("checkmark.circle.fill"), Theme::Semantic::monitoring.resolve());
    } else {
        QColor dim = Theme::textDim.resolve();
        dim.setAlphaF(dim.alphaF() * 0.5f);
        kit::Glyphs::paint(painter, check, QStringLiteral("circle"), dim);
    }
    const QFontMetricsF detailMetrics(guidedCardDetailFont());
    const QRectF detailRow(titleRow.left(), titleRow.bottom() + GUIDED_CARD_GAP, titleRow.width(), detailMetrics.height());
    const kit::FittedText fitted = kit::fitText(detail_, guidedCardDetailFont(), detailRow.width(), 0.85);
    painter.setFont(fitted.font);
    painter.setPen(Theme::textSecondary.resolve());
    painter.drawText(detailRow, Qt::AlignLeft | Qt::AlignVCenter, fitted.text);

    // Hover: a faint lift and the idle chip border.
    if (hovering) {
        painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.025f));
        guidedCardStrokeInside(painter, rect, RADIUS, Theme::idleChipStroke.resolve(), 1.0);
    }
}

}  // namespace velmar::ui::guided
