#include "ui/help/help_blocks.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/kit/glyphs.h"
#include "ui/kit/motion.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::help {

using kit::Theme;

namespace {

QColor helpBlocksFade(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QPainterPath helpBlocksRounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A box that draws what it is given (tiles, chevrons, key caps) at its own size.
class HelpPaintedBox final : public QWidget {
public:
    using Paint = std::function<void(QPainter&, const QRectF&)>;
    HelpPaintedBox(QSize size, Paint paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {
        setFixedSize(size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter, QRectF(rect()));
    }

private:
    Paint paint_;
};

void helpBlocksChevron(QPainter& painter, const QRectF& rect, double side, const QColor& color, bool turned) {
    painter.save();
    painter.translate(rect.center());
    if (turned) painter.rotate(180);
    kit::Glyphs::paint(painter, QRectF(-side / 2, -side / 2, side, side), QStringLiteral("chevron.down"), color);
    painter.restore();
}

kit::TextLabel* helpBlocksLabel(const QString& text, double size, QFont::Weight weight, const kit::AdaptiveColor& color,
                                QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(size, weight), color, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

void paintHelpSurface(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(helpBlocksRounded(inner, 14), Theme::lift(0.025).resolve());
    painter.setPen(QPen(Theme::stroke.resolve(), 1));
    painter.drawPath(helpBlocksRounded(inner, 14));
    painter.restore();
}

namespace {

class HelpSurfaceFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            QPainter painter(widget);
            paintHelpSurface(painter, QRectF(widget->rect()));
        }
        return false;
    }
};

}  // namespace

void helpSurface(QWidget* widget) {
    widget->installEventFilter(new HelpSurfaceFilter(widget));
    kit::repaintOnThemeChange(widget);
}

HelpPressable::HelpPressable(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

// ---- HelpStep ----

HelpStep::HelpStep(const QString& number, const QString& title, const QString& text, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HelpStep"));
    kit::repaintOnThemeChange(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(PADDING, PADDING, PADDING, PADDING);
    row->setSpacing(14);
    auto* badge = new HelpPaintedBox(QSize(38, 38), [number](QPainter& painter, const QRectF& rect) {
        const QColor accent = Theme::accent.toQColor();
        painter.setPen(Qt::NoPen);
        painter.setBrush(helpBlocksFade(accent, 0.12));
        painter.drawEllipse(rect);
        QFont font = kit::kitFont(11, QFont::Black);
        painter.setFont(font);
        painter.setPen(accent);
        kit::drawTabularText(painter, rect, number, font, Qt::AlignCenter);
    }, this);
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(helpBlocksLabel(title, 14, QFont::Black, Theme::textPrimary, this));
    auto* body = helpBlocksLabel(text, 12, QFont::Medium, Theme::textSecondary, this);
    body->setWrapping(true);
    column->addWidget(body);
    column->addStretch(1);
    row->addLayout(column, 1);
    setMinimumHeight(MIN_ROW_HEIGHT + 2 * PADDING);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void HelpStep::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintHelpSurface(painter, QRectF(rect()));
}

// ---- HelpControl ----

namespace {
constexpr kit::MotionToken HELP_CONTROL_HOVER{kit::MotionToken::Curve::easeOut, 0.14, 0, 0, 0};
constexpr kit::MotionToken HELP_UNFOLD{kit::MotionToken::Curve::easeInOut, 0.22, 0, 0, 0};
constexpr kit::MotionToken SUPPORT_HOVER{kit::MotionToken::Curve::easeOut, 0.16, 0, 0, 0};
}  // namespace

QString HelpControl::previewText(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char('.'));
    for (const QString& piece : pieces) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) return trimmed;
    }
    return text;
}

HelpControl::HelpControl(const QString& title, const QString& icon, const QString& text, QWidget* parent)
    : QWidget(parent), icon_(icon), text_(text) {
    setObjectName(QStringLiteral("HelpControl"));
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);

    button_ = new HelpPressable(this);
    button_->setAccessibleName(title);
    auto* row = new QHBoxLayout(button_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new HelpPaintedBox(QSize(36, 36), [this](QPainter& painter, const QRectF& rect) {
        const QColor accent = Theme::accent.toQColor();
        painter.fillPath(helpBlocksRounded(rect, 11), helpBlocksFade(accent, iconTileOpacity()));
        kit::Glyphs::paint(painter, QRectF(rect.center() - QPointF(8, 8), QSizeF(16, 16)), icon_, accent);
    }, button_));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(helpBlocksLabel(title, 13.5, QFont::Black, Theme::textPrimary, button_));
    preview_ = helpBlocksLabel(previewText(), 11.5, QFont::Medium, Theme::textSecondary, button_);
    preview_->setMinimumScale(1.0);
    preview_->setMinimumWidth(10);
    texts->addWidget(preview_);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(new HelpPaintedBox(QSize(24, 24), [this](QPainter& painter, const QRectF& rect) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::lift(expanded_ ? 0.09 : 0.05).resolve());
        painter.drawEllipse(rect);
        helpBlocksChevron(painter, rect, 10, expanded_ ? Theme::accent.toQColor() : Theme::textDim.resolve(), expanded_);
    }, button_));
    column->addWidget(button_);

    hairline_ = new HelpPaintedBox(QSize(1, 1), [](QPainter& painter, const QRectF& rect) {
        painter.fillRect(rect, Theme::hairline.resolve());
    }, this);
    hairline_->setMinimumWidth(0);
    hairline_->setMaximumWidth(QWIDGETSIZE_MAX);
    hairline_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addSpacing(12);
    column->addWidget(hairline_);
    column->addSpacing(12);
    full_ = helpBlocksLabel(text, 12, QFont::Medium, Theme::textSecondary, this);
    full_->setWrapping(true);
    column->addWidget(full_);
    column->addStretch(1);
    connect(button_, &QAbstractButton::clicked, this, &HelpControl::toggle);
    hairline_->hide();
    full_->hide();
    // The spacings around the hairline only while expanded.
    column->itemAt(1)->spacerItem()->changeSize(0, 0);
    column->itemAt(3)->spacerItem()->changeSize(0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    hover_ = std::make_unique<kit::Animator>([this](double) { update(); }, 0.0);
    // The full text unfolds; once it has folded again the preview returns.
    reveal_ = std::make_unique<kit::HeightReveal>(full_, false, [this] { showFolded(true); });
}

void HelpControl::toggle() {
    expanded_ = !expanded_;
    if (expanded_) showFolded(false);
    reveal_->setOpen(expanded_, HELP_UNFOLD);
    updateGeometry();
    update();
}

void HelpControl::showFolded(bool folded) {
    preview_->setVisible(folded);
    hairline_->setVisible(!folded);
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->itemAt(1)->spacerItem()->changeSize(0, folded ? 0 : 12);
    column->itemAt(3)->spacerItem()->changeSize(0, folded ? 0 : 12);
    column->invalidate();
    updateGeometry();
}

void HelpControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintHelpSurface(painter, QRectF(rect()));
    if (hover_->value() > 0.0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(helpBlocksFade(Theme::accent.toQColor(), 0.24 * hover_->value()), 1));
        painter.drawPath(helpBlocksRounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16));
    }
}

void HelpControl::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovering_ = true;
    hover_->animateTo(1.0, HELP_CONTROL_HOVER);
}

void HelpControl::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovering_ = false;
    hover_->animateTo(0.0, HELP_CONTROL_HOVER);
}

// ---- HelpCallout ----

int HelpCallout::perceivedLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

HelpCallout::HelpCallout(const QString& icon, const QString& text, QWidget* parent)
    : HelpPressable(parent), long_(perceivedLength(text) > LONG_AFTER) {
    setObjectName(QStringLiteral("HelpCallout"));
    setAccessibleName(text);
    kit::repaintOnThemeChange(this);
    if (!long_) setCursor(Qt::ArrowCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* symbol = new HelpPaintedBox(QSize(18, 18), [icon](QPainter& painter, const QRectF& rect) {
        kit::Glyphs::paint(painter, rect.adjusted(2, 2, -2, -2), icon, Theme::positive.resolve());
    }, this);
    row->addWidget(symbol, 0, Qt::AlignTop);
    label_ = helpBlocksLabel(text, 11.75, QFont::Medium, Theme::textSecondary, this);
    label_->setWrapping(true);
    if (long_) label_->setMaximumLines(2);
    row->addWidget(label_, 1, Qt::AlignTop);
    row->addSpacing(8);
    if (long_) {
        chevron_ = new HelpPaintedBox(QSize(12, 12), [this](QPainter& painter, const QRectF& rect) {
            helpBlocksChevron(painter, rect, 9, Theme::textDim.resolve(), expanded_);
        }, this);
        chevron_->setContentsMargins(0, 2, 0, 0);
        row->addWidget(chevron_, 0, Qt::AlignTop);
        connect(this, &QAbstractButton::clicked, this, [this] {
            expanded_ = !expanded_;
            label_->setMaximumLines(expanded_ ? 0 : 2);
            chevron_->update();
            updateGeometry();
        });
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void HelpCallout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor positive = Theme::positive.resolve();
    painter.fillPath(helpBlocksRounded(inner, 13), helpBlocksFade(positive, 0.065));
    painter.setPen(QPen(helpBlocksFade(positive, 0.14), 1));
    painter.drawPath(helpBlocksRounded(inner, 13));
}

// ---- ShortcutTile ----

ShortcutTile::ShortcutTile(const QString& keys, const QString& action, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ShortcutTile"));
    kit::repaintOnThemeChange(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* cap = new HelpPaintedBox(QSize(72, 34), [](QPainter& painter, const QRectF& rect) {
        const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.fillPath(helpBlocksRounded(inner, 11), Theme::lift(0.08).resolve());
        painter.setPen(QPen(Theme::stroke.resolve(), 1));
        painter.drawPath(helpBlocksRounded(inner, 11));
    }, this);
    auto* capLayout = new QHBoxLayout(cap);
    capLayout->setContentsMargins(0, 0, 0, 0);
    keys_ = helpBlocksLabel(keys, 12, QFont::Black, Theme::textPrimary, cap);
    keys_->setMinimumScale(KEY_MIN_SCALE);
    keys_->setAlignment(Qt::AlignCenter);
    keys_->setMinimumWidth(0);
    capLayout->addWidget(keys_);
    row->addWidget(cap);
    action_ = helpBlocksLabel(action, 12, QFont::DemiBold, Theme::textSecondary, this);
    action_->setWrapping(true);
    action_->setMaximumLines(2);
    row->addWidget(action_, 1, Qt::AlignVCenter);
    setMinimumHeight(58 + 24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void ShortcutTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintHelpSurface(painter, QRectF(rect()));
}

// ---- SupportButton ----

const QString& SupportButton::tipText() {
    static const QString text =
        QStringLiteral("Opens Velmar’s support page in your web browser. Thank you for helping keep Velmar going!");
    return text;
}

SupportButton::SupportButton(QUrl address, std::function<void(const QUrl&)> open, QWidget* parent)
    : HelpPressable(parent), address_(std::move(address)), open_(std::move(open)) {
    setObjectName(QStringLiteral("SupportButton"));
    setAccessibleName(QStringLiteral("Support Velmar"));
    kit::repaintOnThemeChange(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(9);
    row->addWidget(new HelpPaintedBox(QSize(18, 14), [](QPainter& painter, const QRectF& rect) {
        kit::Glyphs::paint(painter, rect, QStringLiteral("cup.and.saucer.fill"), Theme::accent.toQColor());
    }, this));
    row->addWidget(helpBlocksLabel(QStringLiteral("Support Velmar"), 11.5, QFont::DemiBold, Theme::textSecondary, this), 1);
    row->addWidget(new HelpPaintedBox(QSize(10, 10), [this](QPainter& painter, const QRectF& rect) {
        kit::Glyphs::paint(painter, rect, QStringLiteral("arrow.up.forward"),
                           helpBlocksFade(Theme::accent.toQColor(), 0.6 + 0.35 * hover_->value()));
    }, this));
    new kit::TipModifier(this, tipText());
    hover_ = std::make_unique<kit::Animator>([this](double) { update(); }, 0.0);
    setVisible(!address_.isEmpty());
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (address_.isValid() && !address_.isRelative() && open_) open_(address_);
    });
}

void SupportButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(helpBlocksRounded(QRectF(rect()), 10),
                     helpBlocksFade(Theme::accent.toQColor(), 0.04 + 0.06 * hover_->value()));
}

void SupportButton::enterEvent(QEnterEvent* event) {
    HelpPressable::enterEvent(event);
    hovering_ = true;
    hover_->animateTo(1.0, SUPPORT_HOVER);
    // The arrow is a child box: it repaints with the row.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->update();
}

void SupportButton::leaveEvent(QEvent* event) {
    HelpPressable::leaveEvent(event);
    hovering_ = false;
    hover_->animateTo(0.0, SUPPORT_HOVER);
}

}  // namespace velmar::ui::help
