#pragma once

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegion>

namespace velmar::ui::kit {

// Copies the pixels of `area` (logical coordinates, shared by the painter's device and the
// picture) from `picture` to the same place, a band of rows at a time. One copy of a tall area is
// spread by the raster engine over the global thread pool while the calling thread waits: many
// thread wake-ups a frame for a plain copy. Bands short enough stay on the calling thread and
// give the same pixels. Band edges fall on whole pixels only at one pixel a point, so other
// ratios copy each area at once.
void drawInRowBands(QPainter& painter, const QRect& area, const QImage& picture);
void drawInRowBands(QPainter& painter, const QRect& area, const QPixmap& picture);
void drawInRowBands(QPainter& painter, const QRegion& area, const QPixmap& picture);
void drawInRowBands(QPainter& painter, const QRegion& area, const QImage& picture);
// The whole of `picture` with its top left at `at`, a band of rows at a time.
void drawInRowBands(QPainter& painter, const QPointF& at, const QImage& picture);

}  // namespace velmar::ui::kit
