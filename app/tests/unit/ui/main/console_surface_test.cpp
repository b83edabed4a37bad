// The Studio console's surface painted for part of a console (what a moving meter asks for): its
// pixels there must be those of the whole surface painted at once, at the rounded corners and
// along the border as well as inside, focused or not, with a thin and a thick border. Qt's own
// gradient steps by one level between a whole and a clipped fill, so one level is allowed.
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/main/listening_consoles.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace console_surface_test {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

QImage painted(bool focused, const QRegion& exposed) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A paint event's painter is clipped to the region it repaints.
    painter.setClipRegion(exposed);
    paintStudioConsoleSurface(painter, QRectF(0, 0, kWidth, kHeight), focused, exposed);
    return image;
}

// The largest difference of one channel of one pixel of `region` between the two images.
int largestDifference(const QImage& a, const QImage& b, const QRegion& region) {
    int largest = 0;
    for (const QRect& r : region)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                    largest = std::max(largest, std::abs(d));
            }
    return largest;
}

struct Patch {
    const char* name;
    QRegion region;
};

class ConsoleSurfaceTest : public testing::ViewTest {};

TEST_F(ConsoleSurfaceTest, APatchHasTheWholeSurfacesPixels) {
    // The outline's corners have a radius of 18; its border is 1 or 2 wide inside the edge.
    QRegion twoMeters(QRect(30, 60, 120, 40));
    twoMeters += QRect(170, 120, 100, 30);
    const std::vector<Patch> patches = {
        {"the middle", QRect(60, 50, 200, 100)},
        {"a left strip beside the border", QRect(2, 18, 40, kHeight - 36)},
        {"a left strip over the border", QRect(0, 18, 40, kHeight - 36)},
        {"a left strip with one border column", QRect(1, 18, 40, kHeight - 36)},
        {"a top strip beside the border", QRect(18, 2, kWidth - 36, 30)},
        {"a bottom strip over the border", QRect(18, kHeight - 30, kWidth - 36, 30)},
        {"the top-left corner", QRect(0, 0, 30, 30)},
        {"the top-left corner beside the border", QRect(2, 2, 30, 30)},
        {"just into the bottom-right corner", QRect(kWidth - 40, kHeight - 40, 23, 23)},
        {"a strip one row into the corners", QRect(2, 17, kWidth - 4, 20)},
        {"two meters", twoMeters},
        {"one meter inside, one over the border", QRegion(QRect(40, 40, 60, 60)) + QRect(kWidth - 20, 80, 20, 40)},
    };
    for (const bool thick : {false, true}) {
        forceIncreasedContrast(thick);
        for (const bool focused : {false, true}) {
            const QRegion whole(0, 0, kWidth, kHeight);
            const QImage reference = painted(focused, whole);
            for (const Patch& patch : patches) {
                SCOPED_TRACE(std::string(patch.name) + (focused ? ", focused" : "") + (thick ? ", thick border" : ""));
                EXPECT_LE(largestDifference(reference, painted(focused, patch.region), patch.region), 1);
            }
        }
    }
}

TEST_F(ConsoleSurfaceTest, TheWholeSurfaceHasItsCornersAndBorder) {
    // The reference above is only worth comparing against when it is the rounded, outlined
    // surface: transparent beyond the corners' curve, opaque inside, the border unlike the fill.
    const QImage image = painted(false, QRegion(0, 0, kWidth, kHeight));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(kWidth - 1, kHeight - 1)), 0);
    EXPECT_GT(qAlpha(image.pixel(kWidth / 2, kHeight / 2)), 0);
    EXPECT_NE(image.pixel(0, kHeight / 2), image.pixel(10, kHeight / 2));
}

}  // namespace console_surface_test
}  // namespace velmar::ui::main
