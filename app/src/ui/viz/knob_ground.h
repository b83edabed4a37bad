#pragma once
// Lets a knob on a card paint opaquely: a drag step would otherwise repaint, under the knob, the
// card (its shadow and gradient), the tile the knob sits on and every widget between them, each
// time the pointer moves. The knob's ground (the card's fill, with the tile over it drawn as the
// tile draws itself) is kept as a picture and drawn before the knob paints. The knob is opaque
// only while the card's fill shows under all of it and no widget between them draws through an
// opacity effect (a dimmed body is composed over what lies under it, which must then be painted);
// the widgets between the knob and the card, but for the tile, paint nothing. Main thread only.
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>

#include <vector>

#include "ui/kit/surfaces.h"

class QGraphicsEffect;
class QPainter;
class QWidget;

namespace velmar::ui::kit {
class Knob;
}

namespace velmar::ui::viz {

class KnobGround final : public QObject {
public:
    // Draws a tile of `size` as the tile draws itself, from its top left.
    using TilePainter = void (*)(QPainter&, QSize);
    // `tile` and `paintTile`: the tile between the knob and the card (none: the card's fill alone
    // lies under the knob). The opacity effects of the widgets between them are those set now.
    KnobGround(kit::Knob* knob, kit::CardSurface* card, QWidget* tile = nullptr, TilePainter paintTile = nullptr);
    // The same under the knob's nearest card; nothing when the knob sits on none.
    static KnobGround* onCard(kit::Knob* knob);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        kit::CardSurface::FillLook card;
        QPoint at, tileAt;
        QSize size, tileSize;
        qreal ratio = 0;
        QRgb sink = 0, module = 0, stroke = 0;
        bool operator==(const Key&) const = default;
    };
    void follow();
    const QImage& picture();

    kit::Knob* knob_;
    QWidget* tile_;
    kit::CardSurface* card_;
    TilePainter paintTile_;
    std::vector<QGraphicsEffect*> effects_;
    Key key_;
    QImage picture_;
};

}  // namespace velmar::ui::viz
