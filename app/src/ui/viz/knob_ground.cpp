#include "ui/viz/knob_ground.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "ui/kit/knob.h"
#include "ui/kit/raster_bands.h"
#include "ui/kit/theme.h"

namespace velmar::ui::viz {

using kit::Theme;

KnobGround::KnobGround(kit::Knob* knob, kit::CardSurface* card, QWidget* tile, TilePainter paintTile)
    : QObject(knob), knob_(knob), tile_(tile && paintTile ? tile : nullptr), card_(card), paintTile_(tile_ ? paintTile : nullptr) {
    // A move or resize of any of them can move the knob over the card; an effect switched on or
    // off makes the knob see-through or opaque again.
    for (QWidget* w = knob; w && w != card; w = w->parentWidget()) {
        w->installEventFilter(this);
        if (QGraphicsEffect* effect = w->graphicsEffect()) {
            effects_.push_back(effect);
            connect(effect, &QGraphicsEffect::enabledChanged, this, [this] { follow(); });
            connect(effect, &QObject::destroyed, this, [this, effect] {
                std::erase(effects_, effect);
                follow();
            });
        }
    }
    card->installEventFilter(this);
    follow();
}

KnobGround* KnobGround::onCard(kit::Knob* knob) {
    for (QWidget* w = knob->parentWidget(); w; w = w->parentWidget())
        if (auto* card = qobject_cast<kit::CardSurface*>(w)) return new KnobGround(knob, card);
    return nullptr;
}

bool KnobGround::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Paint:
        if (watched == knob_ && knob_->testAttribute(Qt::WA_OpaquePaintEvent)) {
            QPainter p(knob_);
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

void KnobGround::follow() {
    bool opaque = card_->fillCovers(QRect(knob_->mapTo(card_, QPoint(0, 0)), knob_->QWidget::size()));
    for (const QGraphicsEffect* effect : effects_) opaque = opaque && !effect->isEnabled();
    if (knob_->testAttribute(Qt::WA_OpaquePaintEvent) != opaque) knob_->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

const QImage& KnobGround::picture() {
    const Key key{card_->fillLook(),
                  knob_->mapTo(card_, QPoint(0, 0)),
                  tile_ ? tile_->mapTo(card_, QPoint(0, 0)) : QPoint(),
                  knob_->QWidget::size(),
                  tile_ ? tile_->size() : QSize(),
                  knob_->devicePixelRatioF(),
                  Theme::sink(0.18).resolve().rgba(),
                  Theme::moduleFill.resolve().rgba(),
                  Theme::stroke.resolve().rgba()};
    if (key == key_ && !picture_.isNull()) return picture_;
    key_ = key;
    // The card's fill is drawn as the card draws itself, over its whole width (a gradient's steps
    // along a row are counted from where the row's fill begins and ends), the tile over it as the
    // tile draws itself, and the part under the knob kept.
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
            q.translate(key.tileAt);
            paintTile_(q, key.tileSize);
        }
    }
    picture_ = rows.copy(QRect(QPoint(qRound(key.at.x() * ratio), 0), QSize(qRound(key.size.width() * ratio), rows.height())));
    picture_.setDevicePixelRatio(ratio);
    return picture_;
}

}  // namespace velmar::ui::viz
