#include "ui/kit/quick_find_target.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/env_scope.h"
#include "ui/kit/theme.h"

namespace velmar::ui::kit {

QuickFindTarget::QuickFindTarget(QWidget* panel, const QString& rawValue)
    : QWidget(panel), opacity_([this](double) { showOutline(); }) {
    setObjectName(identity(rawValue));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Not an element of its own for assistive technology.
    setAccessibleName(QString());
    panel->installEventFilter(this);
    setGeometry(panel->rect());
    raise();
    EnvScope::watch(this, EnvKey::quickFindHighlight, [this] { follow(); });
    highlighted_ = EnvScope::quickFindHighlight(this) == identity();
    opacity_.jumpTo(highlighted_ ? 1.0 : 0.0);
    showOutline();
}

void QuickFindTarget::showOutline() {
    // It stays shown, since the window scrolls to it by name, but it takes no paint passes while
    // it has nothing to draw: laid over the whole panel, it would otherwise be painted again
    // wherever anything in the panel repaints. Updates are switched off after the pass that
    // clears the last outline was asked for.
    const bool drawn = opacity_.value() > 0.0;
    if (drawn) setUpdatesEnabled(true);
    update();
    if (!drawn) setUpdatesEnabled(false);
}

void QuickFindTarget::follow() {
    const bool now = EnvScope::quickFindHighlight(this) == identity();
    if (now == highlighted_) return;
    highlighted_ = now;
    opacity_.animateTo(now ? 1.0 : 0.0, Motion::micro);
}

bool QuickFindTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void QuickFindTarget::paintEvent(QPaintEvent*) {
    const double opacity = opacity_.value();
    if (opacity <= 0.0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    QPainterPath outline;
    // Stroked inside the edge.
    outline.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 13, 13);
    painter.strokePath(outline, QPen(Theme::accent.toQColor(), 2));
}

}  // namespace velmar::ui::kit
