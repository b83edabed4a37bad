#include "ui/main/sticky_scroll_area.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace velmar::ui::main {

void ScrollAnchors::set(const QString& id, QWidget* widget) { places_[id] = widget; }

void ScrollAnchors::remove(const QString& id) { places_.erase(id); }

QWidget* ScrollAnchors::find(const QString& id) const {
    const auto found = places_.find(id);
    if (found == places_.end() || !found->second) return nullptr;
    return found->second;
}

StickyScrollArea::StickyScrollArea(QWidget* parent)
    : QScrollArea(parent), scroller_([this](double value) { verticalScrollBar()->setValue(qRound(value)); }) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { placePinned(); });
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { stopScrolling(); });
}

void StickyScrollArea::stopScrolling() {
    // From where the view is now; nothing moves.
    if (scroller_.running()) scroller_.jumpTo(verticalScrollBar()->value());
}

bool StickyScrollArea::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Wheel) stopScrolling();
    return QScrollArea::viewportEvent(event);
}

void StickyScrollArea::setPinned(QWidget* pinned, QWidget* slot) {
    pinned_ = pinned;
    slot_ = slot;
    pinned->setParent(viewport());
    pinned->installEventFilter(this);
    slot->installEventFilter(this);
    if (widget()) widget()->installEventFilter(this);
    pinned->show();
    placePinned();
}

QRect StickyScrollArea::viewRect(const QWidget* w) const {
    if (!w || !widget()) return {};
    return QRect(w->mapTo(viewport(), QPoint(0, 0)), w->size());
}

bool StickyScrollArea::pinnedStuck() const {
    return pinned_ && slot_ && viewRect(slot_).top() < 0;
}

void StickyScrollArea::placePinned() {
    if (!pinned_ || !slot_ || placing_) return;
    placing_ = true;
    // The slot holds the section's height in the content.
    const int height = std::max(pinned_->sizeHint().height(), pinned_->minimumSizeHint().height());
    if (slot_->minimumHeight() != height || slot_->maximumHeight() != height) slot_->setFixedHeight(height);
    const QRect place = viewRect(slot_);
    pinned_->setGeometry(place.left(), std::max(place.top(), 0), place.width(), height);
    pinned_->raise();
    placing_ = false;
    Q_EMIT viewMoved();
}

std::optional<int> StickyScrollArea::offsetFor(const QString& id, ScrollAnchors::Anchor anchor) const {
    QWidget* target = anchors_.find(id);
    // A panel's Quick Find outline names itself; the places registered by hand come first.
    if (!target && widget()) target = widget()->findChild<QWidget*>(id);
    if (!target || !widget() || !target->isVisibleTo(widget())) return std::nullopt;
    // A place inside the pinned section is reached through its slot.
    QWidget* inContent = target;
    QPoint offsetInPinned(0, 0);
    if (pinned_ && (target == pinned_ || pinned_->isAncestorOf(target))) {
        offsetInPinned = target->mapTo(pinned_, QPoint(0, 0));
        inContent = slot_;
    }
    if (!inContent) return std::nullopt;
    const int top = inContent->mapTo(widget(), QPoint(0, 0)).y() + offsetInPinned.y();
    const QScrollBar* bar = verticalScrollBar();
    int value = 0;
    if (anchor == ScrollAnchors::Anchor::top) {
        // The pinned section covers the top of the view once it sticks; a place inside it comes
        // to the top with its slot.
        const bool isPinnedPlace = inContent == slot_.data();
        value = isPinnedPlace ? top - offsetInPinned.y() : top - (pinned_ ? pinned_->height() : 0);
    } else {
        value = top + target->height() / 2 - viewport()->height() / 2;
    }
    return std::clamp(value, bar->minimum(), bar->maximum());
}

bool StickyScrollArea::scrollToAnchor(const QString& id, ScrollAnchors::Anchor anchor,
                                      std::optional<kit::MotionToken> motion) {
    // The content's layout as it will be drawn next, so the range and the place are current.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto value = offsetFor(id, anchor);
    if (!value) return false;
    // The animation starts from where the view is, whoever moved it last.
    scroller_.jumpTo(verticalScrollBar()->value());
    if (motion) {
        scroller_.animateTo(*value, *motion);
    } else {
        scroller_.jumpTo(*value);
    }
    return true;
}

void StickyScrollArea::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    placePinned();
}

void StickyScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placePinned();
}

bool StickyScrollArea::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == pinned_ && event->type() == QEvent::Move) break;
        if (watched == pinned_ && event->type() == QEvent::Resize) break;
        placePinned();
        break;
    default: break;
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace velmar::ui::main
