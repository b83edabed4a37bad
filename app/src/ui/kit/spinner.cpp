#include "ui/kit/spinner.h"

#include <QPainter>

#include <cmath>

#include "ui/kit/kit_accessibility.h"
#include "ui/kit/motion.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::kit {

Spinner::Spinner(double diameter, QWidget* parent) : QWidget(parent), diameter_(diameter) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setKitAccessibleValue(this, {});
    setAccessibleName(tr("In progress"));
    repaintOnThemeChange(this);
    connect(&ThemeState::instance(), &ThemeState::changed, this, &Spinner::follow);
}

Spinner::~Spinner() {
    if (pending_ != 0) uiScheduler().cancel(pending_);
}

QSize Spinner::sizeHint() const {
    const int side = static_cast<int>(std::ceil(diameter_));
    return {side, side};
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    follow();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    follow();
}

// Turns while visible and animations run; otherwise drops its pending frame.
void Spinner::follow() {
    const bool run = isVisible() && ThemeState::instance().animationsEnabled();
    if (run && pending_ == 0) {
        pending_ = uiScheduler().schedule(FRAME_SEC, [this] { step(); });
    } else if (!run && pending_ != 0) {
        uiScheduler().cancel(pending_);
        pending_ = 0;
    }
}

void Spinner::step() {
    pending_ = 0;
    angle_ = std::fmod(angle_ + 360.0 * FRAME_SEC / TURN_SEC, 360.0);
    // Covered whole (a page over it, an opaque view laid on it), the spinner has no pixel to
    // redraw: asking anyway costs the window a paint pass and a flush of nothing every frame.
    // Uncovered, it is painted by the exposure, at the angle it has reached by then.
    if (!visibleRegion().isEmpty()) update();
    follow();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min<double>(std::min(width(), height()), diameter_);
    const double pen = std::max(1.5, side / 8.0);
    const QRectF box(width() / 2.0 - side / 2.0 + pen / 2.0, height() / 2.0 - side / 2.0 + pen / 2.0, side - pen,
                     side - pen);
    QColor track = Theme::textSecondary.resolve();
    track.setAlphaF(track.alphaF() * 0.22f);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(box);
    QPen arc(Theme::textSecondary.resolve(), pen);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts sixteenths of a degree from three o'clock, counter-clockwise.
    const double start = 90.0 - angle_;
    painter.drawArc(box, static_cast<int>(std::lround(start * 16.0)), static_cast<int>(std::lround(-ARC_DEGREES * 16.0)));
}

}  // namespace velmar::ui::kit
