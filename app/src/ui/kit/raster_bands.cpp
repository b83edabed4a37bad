#include "ui/kit/raster_bands.h"

#include <algorithm>
#include <type_traits>

namespace velmar::ui::kit {

namespace {

// The raster engine splits work of about 96 rows or more; 64 stays under that.
constexpr int raster_band_rows = 64;

// `area` of the picture (logical coordinates) drawn with its top left at `at`.
template <class Picture>
void raster_bands_draw(QPainter& painter, const QPointF& at, const QRect& area, const Picture& picture) {
    if (area.isEmpty()) return;
    const double ratio = picture.devicePixelRatio();
    const int rows = ratio == 1.0 ? raster_band_rows : area.height();
    for (int top = area.top(); top <= area.bottom(); top += rows) {
        const QRect band(area.left(), top, area.width(), std::min(rows, area.bottom() + 1 - top));
        const QRectF source(QPointF(band.topLeft()) * ratio, QSizeF(band.size()) * ratio);
        const QPointF target = at + QPointF(band.topLeft() - area.topLeft());
        if constexpr (std::is_same_v<Picture, QImage>) painter.drawImage(target, picture, source);
        else painter.drawPixmap(target, picture, source);
    }
}

template <class Picture>
void raster_bands_draw(QPainter& painter, const QRect& area, const Picture& picture) {
    raster_bands_draw(painter, QPointF(area.topLeft()), area, picture);
}

}  // namespace

void drawInRowBands(QPainter& painter, const QRect& area, const QImage& picture) { raster_bands_draw(painter, area, picture); }
void drawInRowBands(QPainter& painter, const QRect& area, const QPixmap& picture) { raster_bands_draw(painter, area, picture); }
void drawInRowBands(QPainter& painter, const QRegion& area, const QPixmap& picture) {
    for (const QRect& rect : area) raster_bands_draw(painter, rect, picture);
}
void drawInRowBands(QPainter& painter, const QRegion& area, const QImage& picture) {
    for (const QRect& rect : area) raster_bands_draw(painter, rect, picture);
}
void drawInRowBands(QPainter& painter, const QPointF& at, const QImage& picture) {
    raster_bands_draw(painter, at, QRect(QPoint(0, 0), picture.deviceIndependentSize().toSize()), picture);
}

}  // namespace velmar::ui::kit
