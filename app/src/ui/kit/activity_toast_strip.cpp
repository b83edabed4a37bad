#include "ui/kit/activity_toast_strip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::kit {

namespace {

constexpr double TOAST_RADIUS = 14.0;


const AdaptiveColor TOAST_ACCENT{Theme::accent, Theme::accent};
const AdaptiveColor TOAST_WARN{Theme::meterWarn, Theme::meterWarn};

QColor toast_alpha(const AdaptiveColor& color, double factor) {
    QColor c = color.resolve();
    c.setAlphaF(float(c.alphaF() * factor));
    return c;
}

QColor toast_border(ActivityToast::Kind kind) {
    switch (kind) {
    case ActivityToast::Kind::progress: return toast_alpha(TOAST_ACCENT, 0.28);
    case ActivityToast::Kind::success: return toast_alpha(Theme::positive, 0.35);
    case ActivityToast::Kind::info: return Theme::stroke.resolve();
    case ActivityToast::Kind::warning: return toast_alpha(TOAST_WARN, 0.35);
    }
    return Theme::stroke.resolve();
}

QColor toast_glow(ActivityToast::Kind kind) {
    switch (kind) {
    case ActivityToast::Kind::progress: return toast_alpha(TOAST_ACCENT, 0.10);
    case ActivityToast::Kind::success: return toast_alpha(Theme::positive, 0.12);
    default: return Qt::transparent;
    }
}

// A soft shadow of the rounded shape: rings fading out over `radius`, moved down by `offsetY`.
void toast_shadow(QPainter& painter, const QRectF& shape, QColor color, double radius, double offsetY) {
    if (color.alpha() == 0) return;
    const double base = color.alphaF();
    const int steps = 5;
    painter.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        const double grow = radius * i / steps * 0.5;
        color.setAlphaF(float(base / steps));
        painter.setBrush(color);
        painter.drawRoundedRect(shape.translated(0, offsetY).adjusted(-grow, -grow, grow, grow), TOAST_RADIUS + grow,
                                TOAST_RADIUS + grow);
    }
}

}  // namespace

ActivityToastStrip::ActivityToastStrip(const ActivityToast& toast, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), toast_(toast), onCancel_(std::move(onCancel)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
    build();
}

Motion::TransitionPair ActivityToastStrip::transition(double height) {
    const QPointF bottomCentre{0.5, 1.0};
    return {{0.96, bottomCentre, {0, height}}, {1.0, bottomCentre, {0, height}}};
}

void ActivityToastStrip::insertAnimated(const MotionToken& token) {
    // The height it will have: one never placed yet gets its fixed height from its size hint.
    const int height = testAttribute(Qt::WA_Resized) ? this->height() : sizeHint().height();
    transition_.insert(transition(height).insertion, token);
}

void ActivityToastStrip::removeAnimated(const MotionToken& token) { transition_.remove(transition(height()).removal, token); }

void ActivityToastStrip::setToast(const ActivityToast& toast) {
    toast_ = toast;
    build();
}

QRectF ActivityToastStrip::shapeRect() const {
    return QRectF(rect()).adjusted(OUTSIDE_X, OUTSIDE_TOP, -OUTSIDE_X, -OUTSIDE_BOTTOM);
}

void ActivityToastStrip::build() {
    delete layout();
    // Its own children only: a window's tooltip layer may live here too when the view is a window.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (qobject_cast<TooltipLayer*>(child) == nullptr) delete child;
    bar_ = nullptr;
    spinner_ = nullptr;
    cancel_ = nullptr;
    detail_ = nullptr;
    percent_ = nullptr;
    symbol_.clear();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(OUTSIDE_X + 16, OUTSIDE_TOP + 11, OUTSIDE_X + 16, OUTSIDE_BOTTOM + 11);
    row->setSpacing(12);
    using Kind = ActivityToast::Kind;
    switch (toast_.kind) {
    case Kind::progress:
        spinner_ = new Spinner(16.0, this);
        row->addWidget(spinner_, 0, Qt::AlignVCenter);
        break;
    case Kind::success:
        symbol_ = QStringLiteral("checkmark.circle.fill");
        row->addWidget(new GlyphView(symbol_, 16, Theme::positive, this), 0, Qt::AlignVCenter);
        break;
    case Kind::info:
        symbol_ = QStringLiteral("info.circle.fill");
        row->addWidget(new GlyphView(symbol_, 16, TOAST_ACCENT, this), 0, Qt::AlignVCenter);
        break;
    case Kind::warning:
        symbol_ = QStringLiteral("exclamationmark.triangle.fill");
        row->addWidget(new GlyphView(symbol_, 15, Theme::Semantic::warningInk, this), 0, Qt::AlignVCenter);
        break;
    }

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    const AdaptiveColor titleColor = toast_.kind == Kind::warning   ? TOAST_WARN
                                     : toast_.kind == Kind::success ? Theme::positive
                                                                    : Theme::textPrimary;
    column->addWidget(new TextLabel(toast_.title, kitFont(12, QFont::DemiBold), titleColor, this));
    if (toast_.showsDetail()) {
        detail_ = new TextLabel(*toast_.detail, kitFont(10.5, QFont::Medium), Theme::textDim, this);
        column->addWidget(detail_);
    }
    if (toast_.progress) {
        column->addSpacing(2);
        bar_ = new ProgressBar(*toast_.progress, {}, this);
        bar_->setFixedHeight(4);
        column->addWidget(bar_);
    }
    row->addLayout(column, 1);
    // The column stretches; the row's spacing (12) keeps at least 8 before what follows.
    if (toast_.progress) {
        percent_ = new TextLabel(progressPercentLabel(*toast_.progress), kitFont(11, QFont::Bold), TOAST_ACCENT, this);
        percent_->setTabularDigits(true);
        row->addWidget(percent_, 0, Qt::AlignVCenter);
    }
    if (toast_.showsCancel && onCancel_) {
        cancel_ = new VelmarChip(tr("Cancel"), std::nullopt, VelmarChipKind::quiet, true, true, std::nullopt, false, this);
        connect(cancel_, &QAbstractButton::clicked, this, [this] {
            if (onCancel_) onCancel_();
        });
        row->addWidget(cancel_, 0, Qt::AlignVCenter);
    }
    // Children made while the view is shown stay hidden until shown.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (qobject_cast<TooltipLayer*>(child) == nullptr) child->show();

    QStringList value;
    if (toast_.showsDetail()) value.append(*toast_.detail);
    if (toast_.progress) value.append(progressPercentLabel(*toast_.progress));
    setKitAccessibleValue(this, value.join(QStringLiteral(", ")));
    setAccessibleName(toast_.title);
    updateGeometry();
    update();
}

void ActivityToastStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = shapeRect();
    toast_shadow(painter, shape, Theme::shadowDeep.resolve(), 16, 6);
    toast_shadow(painter, shape, toast_glow(toast_.kind), 14, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::overlayFill.resolve());
    painter.drawRoundedRect(shape, TOAST_RADIUS, TOAST_RADIUS);
    painter.setPen(QPen(toast_border(toast_.kind), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), TOAST_RADIUS - 0.5, TOAST_RADIUS - 0.5);
}

}  // namespace velmar::ui::kit
