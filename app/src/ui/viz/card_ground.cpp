#include "ui/viz/card_ground.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "ui/kit/raster_bands.h"
#include "ui/kit/theme.h"

namespace velmar::ui::viz {

using kit::Theme;

CardGround::CardGround(QWidget* view, kit::CardSurface* card, QWidget* tile, Painter paintTile, Painter paintOwn)
    : QObject(view),
      view_(view),
      tile_(tile && paintTile ? tile : nullptr),
      card_(card),
      paintTile_(tile_ ? paintTile : nullptr),
      paintOwn_(paintOwn) {
    // A move or resize of any of them can move the view over the card; an effect switched on or
    // off makes the view see-through or opaque again.
    for (QWidget* w = view; w && w != card; w = w->parentWidget()) {
        w->installEventFilter(this);
        if (QGraphicsEffect* effect = w->graphicsEffect()) {
            effects_.push_back(effect);
            connect(effect, &QGraphicsEffect::enabledChanged, this, [this] { follow(); });
            // Only forgotten: an effect goes with its widget, when the card may be going too.
            connect(effect, &QObject::destroyed, this, [this, effect] { std::erase(effects_, effect); });
        }
    }
    card->installEventFilter(this);
    follow();
}

CardGround* CardGround::onCard(QWidget* view, QWidget* tile, Painter paintTile, Painter paintOwn) {
    for (QWidget* w = view->parentWidget(); w; w = w->parentWidget())
        if (auto* card = qobject_cast<kit::CardSurface*>(w)) return new CardGround(view, card, tile, paintTile, paintOwn);
    return nullptr;
}

bool CardGround::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Paint:
        if (watched == view_ && view_->testAttribute(Qt::WA_OpaquePaintEvent)) {
            QPainter p(view_);
            kit::drawInRowBands(p, static_cast<QPaintEvent*>(event)->region(), picture());
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        follow();
        break;
    default: break;
    }
    return false;
}

void CardGround::follow() {
    bool opaque = card_->fillCovers(QRect(view_->mapTo(card_, QPoint(0, 0)), view_->size()));
    for (const QGraphicsEffect* effect : effects_) opaque = opaque && !effect->isEnabled();
    if (view_->testAttribute(Qt::WA_OpaquePaintEvent) != opaque) view_->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

const QImage& CardGround::picture() {
    const Key key{card_->fillLook(),
                  view_->mapTo(card_, QPoint(0, 0)),
                  tile_ ? tile_->mapTo(card_, QPoint(0, 0)) : QPoint(),
                  view_->size(),
                  tile_ ? tile_->size() : QSize(),
                  view_->devicePixelRatioF(),
                  Theme::sink(0.18).resolve().rgba(),
                  Theme::sink(0.28).resolve().rgba(),
                  Theme::ink(0.045).resolve().rgba(),
                  Theme::moduleFill.resolve().rgba(),
                  Theme::stroke.resolve().rgba()};
    if (key == key_ && !picture_.isNull()) return picture_;
    key_ = key;
    // The card's fill is drawn as the card draws itself, over its whole width (a gradient's steps
    // along a row are counted from where the row's fill begins and ends), the tile over it as the
    // tile draws itself, the view's still parts over them, and the part under the view kept.
    const qreal ratio = key.ratio;
    QImage rows(QSize(qRound(std::max(card_->width(), key.at.x() + key.size.width()) * ratio),
                      qRound(key.size.height() * ratio)),
                QImage::Format_RGB32);
    if (rows.isNull()) return picture_;
    rows.setDevicePixelRatio(ratio);
    {
        QPainter q(&rows);
        q.translate(0, -key.at.y());
        card_->paintFill(q);
        if (paintTile_) {
            q.save();
            q.translate(key.tileAt);
            paintTile_(q, key.tileSize);
            q.restore();
        }
        if (paintOwn_) {
            q.translate(key.at.x(), key.at.y());
            paintOwn_(q, key.size);
        }
    }
    picture_ = rows.copy(QRect(QPoint(qRound(key.at.x() * ratio), 0), QSize(qRound(key.size.width() * ratio), rows.height())));
    picture_.setDevicePixelRatio(ratio);
    return picture_;
}

}  // namespace velmar::ui::viz
