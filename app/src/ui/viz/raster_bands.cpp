#include "ui/viz/raster_bands.h"

#include <algorithm>
#include <type_traits>

namespace velmar::ui::viz {

namespace {

// The raster engine splits work of about 96 rows or more; 64 stays under that.
constexpr int raster_band_rows = 64;

template <class Picture>
void raster_bands_draw(QPainter& painter, const QRect& area, const Picture& picture) {
    if (area.isEmpty()) return;
    const double ratio = picture.devicePixelRatio();
    const int rows = ratio == 1.0 ? raster_band_rows : area.height();
    for (int top = area.top(); top <= area.bottom(); top += rows) {
        const QRect band(area.left(), top, area.width(), std::min(rows, area.bottom() + 1 - top));
        const QRectF source(QPointF(band.topLeft()) * ratio, QSizeF(band.size()) * ratio);
        if constexpr (std::is_same_v<Picture, QImage>) painter.drawImage(QPointF(band.topLeft()), picture, source);
        else painter.drawPixmap(QPointF(band.topLeft()), picture, source);
    }
}

}  // namespace

void drawInRowBands(QPainter& painter, const QRect& area, const QImage& picture) { raster_bands_draw(painter, area, picture); }
void drawInRowBands(QPainter& painter, const QRect& area, const QPixmap& picture) { raster_bands_draw(painter, area, picture); }
void drawInRowBands(QPainter& painter, const QRegion& area, const QPixmap& picture) {
    for (const QRect& rect : area) raster_bands_draw(painter, rect, picture);
}

}  // namespace velmar::ui::viz
