#pragma once
// Lets a view on a card paint opaquely: a new frame or a drag step would otherwise repaint, under
// the view, the card (its shadow and gradient), the tile the view sits on and every widget between
// them. The view's ground (the card's fill, the tile over it drawn as the tile draws itself, and
// the view's own still parts as the view draws them) is kept as a picture and drawn before the
// view paints; the view then draws only what moves. The view is opaque only while the card's fill
// shows under all of it and no widget between them draws through an opacity effect (a dimmed body
// is composed over what lies under it, which must then be painted); the widgets between the view
// and the card, but for the tile, paint nothing. Main thread only.
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>

#include <vector>

#include "ui/kit/surfaces.h"

class QGraphicsEffect;
class QPainter;
class QWidget;

namespace velmar::ui::viz {

class CardGround final : public QObject {
public:
    // Draws a widget of `size` as it draws itself (or its still parts), from its top left.
    using Painter = void (*)(QPainter&, QSize);
    // `tile` and `paintTile`: the tile between the view and the card (none: the card's fill alone
    // lies under the view); `paintOwn`: the view's still parts, drawn into the ground over the
    // rest (none: the view draws all of itself). The opacity effects of the widgets between the
    // view and the card are those set now.
    CardGround(QWidget* view, kit::CardSurface* card, QWidget* tile = nullptr, Painter paintTile = nullptr,
               Painter paintOwn = nullptr);
    // The same under the view's nearest card; nothing when the view sits on none.
    static CardGround* onCard(QWidget* view, QWidget* tile = nullptr, Painter paintTile = nullptr,
                              Painter paintOwn = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        kit::CardSurface::FillLook card;
        QPoint at, tileAt;
        QSize size, tileSize;
        qreal ratio = 0;
        QRgb sink = 0, deepSink = 0, ink = 0, module = 0, stroke = 0;
        bool operator==(const Key&) const = default;
    };
    void follow();
    const QImage& picture();

    QWidget* view_;
    QWidget* tile_;
    kit::CardSurface* card_;
    Painter paintTile_;
    Painter paintOwn_;
    std::vector<QGraphicsEffect*> effects_;
    Key key_;
    QImage picture_;
};

}  // namespace velmar::ui::viz
