#include "ui/kit/fade_envelope_overlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/kit/buttons.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::kit {

namespace {

using FadeHandle = FadeEnvelopeOverlay::Handle;

// Room around each handle's shape for its glow.
constexpr double FADE_HANDLE_GLOW_ROOM = 7.0;

QColor fade_overlay_alpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

// One handle: its look, drawn centred in a widget that keeps room for the glow around it.
class FadeHandleWidget final : public QWidget {
public:
    FadeHandleWidget(FadeHandle kind, QWidget* parent) : QWidget(parent), kind_(kind) {
        setCursor(kind == FadeHandle::fadeInCurve || kind == FadeHandle::fadeOutCurve ? Qt::SizeVerCursor
                                                                                       : Qt::SizeHorCursor);
        const QSizeF shape = shapeSize();
        if (!label().isEmpty()) setAccessibleName(label());
        setFixedSize(static_cast<int>(std::ceil(shape.width() + 2 * FADE_HANDLE_GLOW_ROOM)),
                     static_cast<int>(std::ceil(shape.height() + 2 * FADE_HANDLE_GLOW_ROOM)));
        repaintOnThemeChange(this);
    }

    static QFont trimFont() {
        QFont font = kitFont(6.8, QFont::Black);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
        return font;
    }
    QString label() const {
        if (kind_ == FadeHandle::trimStart) return QStringLiteral("START");
        if (kind_ == FadeHandle::trimEnd) return QStringLiteral("END");
        return {};
    }
    QSizeF shapeSize() const {
        switch (kind_) {
        case FadeHandle::fadeIn:
        case FadeHandle::fadeOut: return {8, 18};
        case FadeHandle::fadeInCurve:
        case FadeHandle::fadeOutCurve: return {9, 9};
        case FadeHandle::trimStart:
        case FadeHandle::trimEnd: return {std::ceil(QFontMetricsF(trimFont()).horizontalAdvance(label())) + 10, 16};
        }
        return {};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme scheme = ThemeState::instance().scheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF size = shapeSize();
        const QRectF shape(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
        const QColor accent = Theme::accent.toQColor();
        const auto glow = [&](const QPainterPath& path, const QColor& color, double opacity, double radius) {
            painter.setBrush(Qt::NoBrush);
            for (int step = 1; step <= 3; ++step) {
                painter.setPen(QPen(fade_overlay_alpha(color, opacity / 4.0), radius * step / 1.5));
                painter.drawPath(path);
            }
        };
        QPainterPath path;
        switch (kind_) {
        case FadeHandle::fadeIn:
        case FadeHandle::fadeOut: {
            path.addRoundedRect(shape, 3, 3);
            glow(path, accent, 0.55, 6);
            QLinearGradient fill(shape.topLeft(), shape.bottomLeft());
            fill.setColorAt(0, fade_overlay_alpha(Qt::white, 0.95));
            fill.setColorAt(1, accent);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPath(path);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(fade_overlay_alpha(Qt::white, 0.35), 1));
            painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
            break;
        }
        case FadeHandle::fadeInCurve:
        case FadeHandle::fadeOutCurve: {
            path.addEllipse(shape);
            glow(path, accent, 0.55, 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fade_overlay_alpha(Qt::white, 0.92));
            painter.drawEllipse(shape);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(accent, 1.5));
            painter.drawEllipse(shape.adjusted(0.75, 0.75, -0.75, -0.75));
            break;
        }
        case FadeHandle::trimStart:
        case FadeHandle::trimEnd: {
            const QColor positive = Theme::positive.resolve(scheme);
            path.addRoundedRect(shape, 5, 5);
            glow(path, positive, 0.32, 5);
            painter.setPen(Qt::NoPen);
            painter.setBrush(HudFill::color(scheme));
            painter.drawPath(path);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(fade_overlay_alpha(positive, 0.75), 1));
            painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
            painter.setPen(Theme::textPrimary.resolve(scheme));
            painter.setFont(trimFont());
            painter.drawText(shape, Qt::AlignCenter, label());
            break;
        }
        }
    }

private:
    FadeHandle kind_;
};

}  // namespace

FadeEnvelopeGeometry::FadeEnvelopeGeometry(const FadeEnvelope& e, double durationSec, double w, double h)
    : width(w), height(h) {
    duration = std::max(durationSec, 0.01);
    keptLength = std::max(duration - e.trimStart - e.trimEnd, MINIMUM_KEPT_SEC);
    longestFade = std::min(keptLength, LONGEST_FADE_SEC);
    trimStartX = width * e.trimStart / duration;
    trimEndX = width * (duration - e.trimEnd) / duration;
    keptWidth = std::max(trimEndX - trimStartX, 1.0);
    fadeInWidth = std::min(keptWidth * e.fadeIn / keptLength, keptWidth);
    fadeOutWidth = std::min(keptWidth * e.fadeOut / keptLength, keptWidth);
    fadeInEndX = trimStartX + fadeInWidth;
    fadeOutStartX = trimEndX - fadeOutWidth;
    fadeInExponent = std::pow(4.0, std::clamp(e.fadeInShape, -1.0, 1.0));
    fadeOutExponent = std::pow(4.0, -std::clamp(e.fadeOutShape, -1.0, 1.0));
}

double FadeEnvelopeGeometry::fadeInGain(double t) const {
    return std::pow(std::sin(std::numbers::pi / 2.0 * t), fadeInExponent);
}

double FadeEnvelopeGeometry::fadeOutGain(double t) const {
    return std::pow(std::cos(std::numbers::pi / 2.0 * t), fadeOutExponent);
}

std::array<QPointF, FadeEnvelopeGeometry::CURVE_POINTS> FadeEnvelopeGeometry::fadeInCurve() const {
    std::array<QPointF, CURVE_POINTS> points;
    for (int i = 0; i < CURVE_POINTS; ++i) {
        const double t = i / double(CURVE_POINTS - 1);
        points[static_cast<size_t>(i)] = {trimStartX + fadeInWidth * t, height * (1.0 - fadeInGain(t))};
    }
    return points;
}

std::array<QPointF, FadeEnvelopeGeometry::CURVE_POINTS> FadeEnvelopeGeometry::fadeOutCurve() const {
    std::array<QPointF, CURVE_POINTS> points;
    for (int i = 0; i < CURVE_POINTS; ++i) {
        const double t = i / double(CURVE_POINTS - 1);
        points[static_cast<size_t>(i)] = {fadeOutStartX + fadeOutWidth * t, height * (1.0 - fadeOutGain(t))};
    }
    return points;
}

FadeEnvelopeOverlay::FadeEnvelopeOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    for (const Handle which : {Handle::fadeIn, Handle::fadeOut, Handle::fadeInCurve, Handle::fadeOutCurve,
                               Handle::trimStart, Handle::trimEnd}) {
        auto* widget = new FadeHandleWidget(which, this);
        widget->installEventFilter(this);
        tip(widget, tipText(which));
        handles_[static_cast<size_t>(which)] = widget;
    }
    repaintOnThemeChange(this);
    placeHandles();
}

QString FadeEnvelopeOverlay::tipText(Handle which) {
    switch (which) {
    case Handle::fadeIn:
        return QStringLiteral("Fade-in duration. Drag left or right to change where the fade reaches full volume.");
    case Handle::fadeOut: return QStringLiteral("Fade-out duration. Drag left or right to change where the fade begins.");
    case Handle::fadeInCurve:
        return QStringLiteral("Fade-in curve. Drag vertically to make the fade rise faster or more gradually.");
    case Handle::fadeOutCurve:
        return QStringLiteral("Fade-out curve. Drag vertically to make the fade fall faster or more gradually.");
    case Handle::trimStart: return QStringLiteral("Trim start. Drag horizontally to remove audio before this point.");
    case Handle::trimEnd: return QStringLiteral("Trim end. Drag horizontally to remove audio after this point.");
    }
    return {};
}

void FadeEnvelopeOverlay::setEnvelope(const FadeEnvelope& envelope) {
    if (envelope_ == envelope) return;
    envelope_ = envelope;
    placeHandles();
    update();
}

void FadeEnvelopeOverlay::setDuration(double durationSec) {
    if (duration_ == durationSec) return;
    duration_ = durationSec;
    placeHandles();
    update();
}

FadeEnvelopeGeometry FadeEnvelopeOverlay::envelopeGeometry() const {
    return FadeEnvelopeGeometry(envelope_, duration_, width(), height());
}

QPointF FadeEnvelopeOverlay::handleCentre(Handle which) const {
    const FadeEnvelopeGeometry g = envelopeGeometry();
    const double w = width();
    const double h = height();
    switch (which) {
    case Handle::fadeIn: return {std::max(g.fadeInEndX, 5.0), 8.0};
    case Handle::fadeOut: return {std::min(g.fadeOutStartX, w - 5.0), 8.0};
    case Handle::fadeInCurve:
        return {g.trimStartX + g.fadeInWidth / 2.0, h * (1.0 - std::pow(std::sqrt(0.5), g.fadeInExponent))};
    case Handle::fadeOutCurve:
        return {g.fadeOutStartX + g.fadeOutWidth / 2.0, h * (1.0 - std::pow(std::sqrt(0.5), g.fadeOutExponent))};
    case Handle::trimStart: return {std::max(g.trimStartX, 7.0), h - 11.0};
    case Handle::trimEnd: return {std::min(g.trimEndX, w - 7.0), h - 11.0};
    }
    return {};
}

void FadeEnvelopeOverlay::placeHandles() {
    const FadeEnvelopeGeometry g = envelopeGeometry();
    for (size_t i = 0; i < handles_.size(); ++i) {
        const Handle which = static_cast<Handle>(i);
        QWidget* widget = handles_[i];
        const QPointF centre = handleCentre(which);
        int left = static_cast<int>(std::round(centre.x() - widget->width() / 2.0));
        // A child widget is clipped to the overlay, so a trim handle at either end would lose half
        // its label ("TART"): it slides inward just enough to show whole.
        if (which == Handle::trimStart || which == Handle::trimEnd)
            left = std::clamp(left, 0, std::max(width() - widget->width(), 0));
        widget->move(left, static_cast<int>(std::round(centre.y() - widget->height() / 2.0)));
        if (which == Handle::fadeInCurve) widget->setVisible(g.fadeInWidth > 12.0);
        else if (which == Handle::fadeOutCurve) widget->setVisible(g.fadeOutWidth > 12.0);
        else widget->setVisible(true);
    }
}

void FadeEnvelopeOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHandles();
}

double FadeEnvelopeOverlay::valueOf(Handle which) const {
    switch (which) {
    case Handle::fadeIn: return envelope_.fadeIn;
    case Handle::fadeOut: return envelope_.fadeOut;
    case Handle::fadeInCurve: return envelope_.fadeInShape;
    case Handle::fadeOutCurve: return envelope_.fadeOutShape;
    case Handle::trimStart: return envelope_.trimStart;
    case Handle::trimEnd: return envelope_.trimEnd;
    }
    return 0.0;
}

void FadeEnvelopeOverlay::setValueOf(Handle which, double value) {
    switch (which) {
    case Handle::fadeIn: envelope_.fadeIn = value; break;
    case Handle::fadeOut: envelope_.fadeOut = value; break;
    case Handle::fadeInCurve: envelope_.fadeInShape = value; break;
    case Handle::fadeOutCurve: envelope_.fadeOutShape = value; break;
    case Handle::trimStart: envelope_.trimStart = value; break;
    case Handle::trimEnd: envelope_.trimEnd = value; break;
    }
}

void FadeEnvelopeOverlay::dragTo(Drag& drag, const QPointF& point) {
    const QPointF translation = point - drag.press;
    if (!drag.start) {
        if (std::hypot(translation.x(), translation.y()) < DRAG_THRESHOLD) return;
        emit editStarted();
        drag.start = valueOf(drag.handle);
    }
    const FadeEnvelopeGeometry& g = drag.geometry;
    // Seconds per point of the width the drag began with (a zero width moves nothing).
    const double secondsPerPoint = g.width > 0 ? g.duration / g.width : 0.0;
    const double dx = translation.x();
    const double start = *drag.start;
    double value = start;
    switch (drag.handle) {
    case Handle::fadeIn: value = std::min(std::max(start + secondsPerPoint * dx, 0.0), g.longestFade); break;
    case Handle::fadeOut: value = std::min(std::max(start - secondsPerPoint * dx, 0.0), g.longestFade); break;
    case Handle::trimStart: {
        const double bound = std::max(g.duration - envelope_.trimEnd - FadeEnvelopeGeometry::MINIMUM_KEPT_SEC, 0.0);
        value = std::min(std::max(start + secondsPerPoint * dx, 0.0), bound);
        break;
    }
    case Handle::trimEnd: {
        const double bound = std::max(g.duration - envelope_.trimStart - FadeEnvelopeGeometry::MINIMUM_KEPT_SEC, 0.0);
        value = std::min(std::max(start - secondsPerPoint * dx, 0.0), bound);
        break;
    }
    case Handle::fadeInCurve:
    case Handle::fadeOutCurve:
        value = std::clamp(start + SHAPE_DRAG_GAIN * translation.y() / std::max(g.height, 1.0), -1.0, 1.0);
        break;
    }
    setValueOf(drag.handle, value);
    placeHandles();
    update();
    emit valueEdited(drag.handle, value);
}

bool FadeEnvelopeOverlay::eventFilter(QObject* watched, QEvent* event) {
    const auto found = std::find(handles_.begin(), handles_.end(), watched);
    if (found == handles_.end()) return QWidget::eventFilter(watched, event);
    const Handle which = static_cast<Handle>(found - handles_.begin());
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        drag_ = Drag{which, mapFromGlobal(mouse->globalPosition()), std::nullopt, envelopeGeometry()};
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!drag_ || drag_->handle != which || !(mouse->buttons() & Qt::LeftButton)) return false;
        dragTo(*drag_, mapFromGlobal(mouse->globalPosition()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !drag_) return false;
        drag_.reset();
        return true;
    }
    default: return false;
    }
}

void FadeEnvelopeOverlay::paintEvent(QPaintEvent*) {
    if (!(duration_ > 0)) return;
    const FadeEnvelopeGeometry g = envelopeGeometry();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const QColor shade(0, 0, 0, static_cast<int>(std::round(0.54 * 255)));
    if (g.trimStartX > 0.5) painter.fillRect(QRectF(0, 0, g.trimStartX, h), shade);
    if (g.trimEndX < w - 0.5) painter.fillRect(QRectF(g.trimEndX, 0, w - g.trimEndX, h), shade);

    const QColor accent = Theme::accent.toQColor();
    const QColor fill = fade_overlay_alpha(accent, 0.12);
    QPen curvePen(fade_overlay_alpha(accent, 0.9), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    const auto drawCurve = [&](const std::array<QPointF, FadeEnvelopeGeometry::CURVE_POINTS>& points) {
        QPainterPath curve;
        curve.moveTo(points[0]);
        for (size_t i = 1; i < points.size(); ++i) curve.lineTo(points[i]);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(curvePen);
        painter.drawPath(curve);
    };
    if (g.fadeInWidth > 0.5) {
        QPainterPath triangle;
        triangle.moveTo(g.trimStartX, 0);
        triangle.lineTo(g.fadeInEndX, 0);
        triangle.lineTo(g.trimStartX, h);
        triangle.closeSubpath();
        painter.fillPath(triangle, fill);
        drawCurve(g.fadeInCurve());
    }
    if (g.fadeOutWidth > 0.5) {
        QPainterPath triangle;
        triangle.moveTo(g.trimEndX, 0);
        triangle.lineTo(g.trimEndX, h);
        triangle.lineTo(g.fadeOutStartX, 0);
        triangle.closeSubpath();
        painter.fillPath(triangle, fill);
        drawCurve(g.fadeOutCurve());
    }
}

}  // namespace velmar::ui::kit
