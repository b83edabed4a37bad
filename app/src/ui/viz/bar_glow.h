#pragma once
// The soft glow under a full-height bar (a playhead, a region's edge handle): the bar's shape
// blurred by a Gaussian, as a one-row strip worked out once per bar width, blur radius and colour
// and stretched down the bar's height when painted, so no frame runs a blur. The bars span their
// layer's full height, so their glow only spreads sideways. Main thread only.
#include <QColor>
#include <QImage>

class QPainter;

namespace velmar::ui::viz {

struct BarGlow {
    BarGlow() = delete;
    // The strip for a bar `barWidth` points wide under a blur of `radius` points (the Gaussian's
    // sigma is half the radius): `margin(radius)` columns of falling glow each side of the bar,
    // one column per point, alpha premultiplied.
    static const QImage& strip(double barWidth, double radius, const QColor& color);
    static int margin(double radius);
    // Paints the glow of a bar centred at `centreX`, from y 0 down `height` points.
    static void paint(QPainter& painter, double centreX, double barWidth, double height, double radius,
                      const QColor& color);
};

}  // namespace velmar::ui::viz
