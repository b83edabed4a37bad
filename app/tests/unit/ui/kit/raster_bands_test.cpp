// Pictures copied a band of rows at a time give the pixels of one draw clipped to the area, at one
// pixel a point (in bands), at two (an area at once) and under a painter that scales.
#include "ui/kit/raster_bands.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace velmar::ui::kit {
namespace raster_bands_test {

// A translucent picture whose every pixel differs from its neighbours, so a row or column drawn
// from the wrong place, or left out, shows.
QImage patterned(int w, int h, double ratio) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = 40 + (x * 7 + y * 13) % 200;
            image.setPixel(x, y, qRgba((x * 3 + y) % (a + 1), (y * 5) % (a + 1), (x + y * 11) % (a + 1), a));
        }
    image.setDevicePixelRatio(ratio);
    return image;
}

TEST(RasterBands, APictureDrawnInRowBandsEqualsOneWholeDrawClippedToTheArea) {
    struct Case {
        const char* name;
        QRegion area;
    };
    QRegion two(QRect(3, 10, 8, 250));
    two += QRect(40, 130, 50, 65);
    // Bands are 64 rows: heights on each side of one band, one row, and past the picture's edge.
    const std::vector<Case> cases{
        {"the whole picture", QRegion(0, 0, 90, 300)},
        {"one band exactly", QRegion(5, 7, 30, 64)},
        {"one row past a band", QRegion(5, 7, 30, 65)},
        {"a single row", QRegion(0, 299, 90, 1)},
        {"a tall rail and a block", two},
        {"reaching past the picture", QRegion(60, 250, 80, 120)},
    };
    struct Setup {
        const char* name;
        double ratio;  // of the picture and of the device alike
        double scale;  // of the painter
    };
    const Setup setups[] = {{"one pixel a point", 1.0, 1.0}, {"two pixels a point", 2.0, 1.0}, {"a scaled painter", 1.0, 1.5}};
    for (const Setup& setup : setups) {
        const QImage picture = patterned(static_cast<int>(90 * setup.ratio), static_cast<int>(300 * setup.ratio), setup.ratio);
        for (const Case& c : cases) {
            QImage expected(static_cast<int>(180 * setup.ratio), static_cast<int>(520 * setup.ratio),
                            QImage::Format_ARGB32_Premultiplied);
            expected.setDevicePixelRatio(setup.ratio);
            expected.fill(QColor(30, 90, 150));
            QImage banded = expected;
            {
                QPainter painter(&expected);
                painter.scale(setup.scale, setup.scale);
                painter.setClipRegion(c.area);
                painter.drawImage(0, 0, picture);
            }
            {
                QPainter painter(&banded);
                painter.scale(setup.scale, setup.scale);
                drawInRowBands(painter, c.area, picture);
            }
            EXPECT_EQ(banded, expected) << setup.name << ", " << c.name;
        }
    }
}

// A rectangle of a picture drawn elsewhere: the picture's pixels of that rectangle at the target.
TEST(RasterBands, AWholePictureLandsWhereAsked) {
    const QImage picture = patterned(40, 150, 1.0);
    QImage expected(100, 200, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QImage banded = expected;
    {
        QPainter painter(&expected);
        painter.drawImage(QPointF(7, 11), picture);
    }
    {
        QPainter painter(&banded);
        drawInRowBands(painter, QPointF(7, 11), picture);
    }
    EXPECT_EQ(banded, expected);
}

}  // namespace raster_bands_test
}  // namespace velmar::ui::kit
