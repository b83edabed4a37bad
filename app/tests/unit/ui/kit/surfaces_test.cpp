// Surfaces, checked by probes: fills per scheme (recoloured by a scheme change alone), border
// widths measured as the stroke's coverage across an edge, the card's shadow reach and strength,
// and inert layers that still draw but take no click, focus or accessibility.
#include "ui/kit/surfaces.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

#include "ui/kit/env_scope.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace surfaces_test {

using testing::probe;

// How many pixels wide a border is along row `y` from column `x0` inward: the sum over columns of
// each pixel's shift from the plain fill towards the fill under a full stroke.
double borderWidth(const QImage& image, int x0, int y, const QColor& fill, const QColor& stroke) {
    const QColor full = testing::over(stroke, fill);
    const double span = std::abs(fill.red() - full.red()) + std::abs(fill.green() - full.green()) +
                        std::abs(fill.blue() - full.blue());
    double covered = 0.0;
    for (int x = x0; x < x0 + 6; ++x) {
        const QColor pixel = probe(image, x, y);
        covered += (std::abs(fill.red() - pixel.red()) + std::abs(fill.green() - pixel.green()) +
                    std::abs(fill.blue() - pixel.blue())) / span;
    }
    return covered;
}

// Rows below `fromRow` at column `x` whose alpha is not zero.
int shadowReach(const QImage& image, int x, int fromRow) {
    int rows = 0;
    for (int y = fromRow; y < image.height(); ++y) rows += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return rows;
}

class SurfacesTest : public testing::ViewTest {};

TEST_F(SurfacesTest, ACardRepaintedOverAPartDrawsThePixelsOfAWholeRepaintThere) {
    QWidget window;
    auto* card = new CardSurface(16, false, &window);
    card->setGeometry(0, 0, 240, 420);
    show(window, {240, 420});
    QImage whole(card->size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    card->render(&whole, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // A level rail's height along the right edge and a strip across the bottom shadow.
    QRegion part(QRect(200, 20, 38, 380));
    part += QRect(10, 400, 220, 20);
    QImage repainted(card->size(), QImage::Format_ARGB32_Premultiplied);
    repainted.fill(Qt::transparent);
    // render() puts the part's bounding rectangle at the offset given: the card's own place here.
    card->render(&repainted, part.boundingRect().topLeft(), part, QWidget::DrawWindowBackground);
    int differing = 0;
    for (const QRect& rect : part)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) differing += repainted.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // The shadow is there to compare: the strip below the shape is not empty.
    EXPECT_GT(qAlpha(whole.pixel(120, static_cast<int>(card->shapeRect().bottom()) + 2)), 0);
}

// A child that paints opaquely over a card relies on the card's fill alone showing under all of
// it. On a 300 × 200 card of radius 16 the shape runs from (6, 4) to (294, 192); a border at its
// widest (1.75) leaves whole fill pixels from column 8 to 291 and row 6 to 189, and the rounded
// corners stay within the 16-pixel squares at the shape's corners.
TEST_F(SurfacesTest, TheFillCoversAreasClearOfTheBorderAndTheRoundedCorners) {
    forceIncreasedContrast(true);
    QWidget window;
    auto* card = new CardSurface(16, false, &window);
    card->setGeometry(0, 0, 300, 200);
    show(window, {300, 200});
    const QImage image = grab(*card);
    const QColor fill = Theme::cardFill.resolve(ColorScheme::dark);
    struct Case {
        const char* name;
        QRect area;
        bool covers;
        bool edge;  // beside the straight border, where the drawing itself shows it
    };
    const Case cases[] = {
        {"inside, clear of the corners", QRect(QPoint(22, 20), QPoint(277, 173)), true, false},
        {"the whole-pixel band by the left edge", QRect(8, 40, 4, 100), true, true},
        {"one column into the left border", QRect(7, 40, 4, 100), false, true},
        {"the last whole column on the right", QRect(QPoint(280, 40), QPoint(291, 140)), true, true},
        {"one column into the right border", QRect(QPoint(280, 40), QPoint(292, 140)), false, true},
        {"the first whole row at the top", QRect(40, 6, 200, 4), true, true},
        {"one row into the top border", QRect(40, 5, 200, 4), false, true},
        {"the last whole row at the bottom", QRect(QPoint(40, 180), QPoint(240, 189)), true, true},
        {"one row into the bottom border", QRect(QPoint(40, 180), QPoint(240, 190)), false, true},
        {"a pixel into the top left corner's square", QRect(QPoint(21, 19), QPoint(100, 100)), false, false},
        {"a pixel into the bottom right corner's square", QRect(QPoint(100, 100), QPoint(278, 176)), false, false},
        {"nothing", QRect(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(card->fillCovers(c.area), c.covers);
        if (!c.edge) continue;
        // The answer agrees with the drawing: the fill's colour at every pixel, or not.
        bool allFill = true;
        for (int y = c.area.top(); y <= c.area.bottom(); ++y)
            for (int x = c.area.left(); x <= c.area.right(); ++x) allFill = allFill && image.pixel(x, y) == fill.rgb();
        EXPECT_EQ(allFill, c.covers);
    }
}

// The fill a child draws from is the card's own: drawn alone into a picture of the card it gives
// the card's pixels wherever it covers.
TEST_F(SurfacesTest, TheFillAloneDrawsTheCardsPixelsWhereItCovers) {
    // Emphasized in the Studio look: a gradient of some levels from the top left to the bottom right.
    QWidget window;
    auto* card = new CardSurface(16, true, &window);
    EnvScope::set(card, EnvKey::velmarStudioSurface, true);
    card->setGeometry(0, 0, 320, 240);
    show(window, {320, 240});
    QImage whole(card->size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    card->render(&whole, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    QImage fill(card->size(), QImage::Format_ARGB32_Premultiplied);
    fill.fill(Qt::transparent);
    {
        QPainter painter(&fill);
        card->paintFill(painter);
    }
    const QRect inside(QPoint(22, 20), QPoint(297, 213));
    ASSERT_TRUE(card->fillCovers(inside));
    int differing = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) differing += fill.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    EXPECT_NE(whole.pixel(inside.topLeft()), whole.pixel(inside.bottomRight()));
    // The look it is drawn from follows the card.
    const CardSurface::FillLook look = card->fillLook();
    EXPECT_TRUE(look.emphasized);
    EXPECT_TRUE(look.studio);
    EXPECT_EQ(look.scheme, ColorScheme::dark);
    EXPECT_EQ(look.size, QSize(320, 240));
}

TEST_F(SurfacesTest, ASchemeChangeAloneRecoloursAShownCard) {
    QWidget window;
    auto* card = new CardSurface(16, false, &window);
    card->setGeometry(0, 0, 200, 100);
    show(window, {200, 100});
    const QPoint centre = card->shapeRect().center().toPoint();
    const int below = static_cast<int>(card->shapeRect().bottom()) + 1;
    QImage image = grab(*card, QStringLiteral("dark"));
    EXPECT_TRUE(testing::near(probe(image, centre.x(), centre.y()), QColor(19, 19, 24), 1));  // (0.075, 0.075, 0.095)
    EXPECT_TRUE(testing::near(probe(image, centre.x(), below).toRgb(), QColor(0, 0, 0, probe(image, centre.x(), below).alpha()), 1));
    forceScheme(ColorScheme::light);
    image = grab(*card, QStringLiteral("light"));
    EXPECT_TRUE(testing::near(probe(image, centre.x(), centre.y()), QColor(252, 251, 254), 1));  // (0.988, 0.984, 0.996)
    // The shadow took the light scheme's tinted colour too (no sprite of the dark scheme kept).
    const QColor shadow = probe(image, centre.x(), below);
    EXPECT_GT(shadow.alpha(), 0);
    EXPECT_GT(shadow.blue(), shadow.green());
}

TEST_F(SurfacesTest, CardAndModuleBordersWidenWithIncreasedContrast) {
    forceScheme(ColorScheme::light);
    const QColor cardFill = Theme::cardFill.resolve(ColorScheme::light);
    const QColor stroke = Theme::stroke.resolve(ColorScheme::light);
    const QColor moduleFill = Theme::moduleFill.resolve(ColorScheme::light);
    const QColor hairline = Theme::hairline.resolve(ColorScheme::light);
    CardSurface card(16);
    ModuleSurface module(14);
    show(card, {200, 120});
    show(module, {200, 120});
    const int left = CardSurface::shadowMargins().left();
    EXPECT_NEAR(borderWidth(grab(card, QStringLiteral("card-normal")), left, 60, cardFill, stroke), 1.0, 0.2);
    EXPECT_NEAR(borderWidth(grab(module, QStringLiteral("module-normal")), 0, 60, moduleFill, hairline), 1.0, 0.2);
    forceIncreasedContrast(true);
    EXPECT_NEAR(borderWidth(grab(card, QStringLiteral("card-contrast")), left, 60, cardFill, stroke), 1.75, 0.2);
    EXPECT_NEAR(borderWidth(grab(module, QStringLiteral("module-contrast")), 0, 60, moduleFill, hairline), 1.75, 0.2);
}

TEST_F(SurfacesTest, TheModuleBorderShowsInTheStudioLookOnlyWithIncreasedContrast) {
    forceScheme(ColorScheme::light);
    QWidget studio;
    EnvScope::set(&studio, EnvKey::velmarStudioSurface, true);
    auto* module = new ModuleSurface(14, Theme::moduleFill, &studio);
    module->setGeometry(0, 0, 200, 120);
    show(studio, {200, 120});
    const QColor fill = Theme::moduleFill.resolve(ColorScheme::light);
    const QColor hairline = Theme::hairline.resolve(ColorScheme::light);
    EXPECT_NEAR(borderWidth(grab(*module, QStringLiteral("studio")), 0, 60, fill, hairline), 0.0, 0.1);
    forceIncreasedContrast(true);
    EXPECT_NEAR(borderWidth(grab(*module, QStringLiteral("studio-contrast")), 0, 60, fill, hairline), 1.75, 0.2);
}

TEST_F(SurfacesTest, CardShadowReachesFurtherInTheDarkAndIsFainterInTheStudioLook) {
    QWidget plain;
    auto* card = new CardSurface(16, false, &plain);
    card->setGeometry(0, 0, 200, 120);
    QWidget studio;
    EnvScope::set(&studio, EnvKey::velmarStudioSurface, true);
    auto* studioCard = new CardSurface(16, false, &studio);
    studioCard->setGeometry(0, 0, 200, 120);
    show(plain, {200, 120});
    show(studio, {200, 120});
    const int below = static_cast<int>(card->shapeRect().bottom()) + 1;
    const int x = 100;
    // 2 points down, then a blur of 6 (dark) or 4 (light) points: its faintest last rows may
    // round to nothing.
    const QImage dark = grab(*card, QStringLiteral("dark"));
    const int darkReach = shadowReach(dark, x, below);
    EXPECT_GE(darkReach, 6 + 2 - 2);
    EXPECT_LE(darkReach, 6 + 2);
    const QImage darkStudio = grab(*studioCard, QStringLiteral("dark-studio"));
    const QRect band(60, below, 80, 4);
    const double ratio = testing::regionStats(darkStudio, band).meanAlpha() / testing::regionStats(dark, band).meanAlpha();
    EXPECT_NEAR(ratio, 0.35, 0.05);
    forceScheme(ColorScheme::light);
    const int lightReach = shadowReach(grab(*card, QStringLiteral("light")), x, below);
    EXPECT_GE(lightReach, 4 + 2 - 2);
    EXPECT_LE(lightReach, 4 + 2);
    EXPECT_EQ(darkReach - lightReach, 2);
}

TEST_F(SurfacesTest, StemPanelsUseTheirOwnFillPerScheme) {
    StemPanelSurface panel(14);
    show(panel, {120, 80});
    EXPECT_TRUE(testing::near(probe(grab(panel), 60, 40), QColor::fromRgbF(0.078f, 0.074f, 0.108f), 1));
    forceScheme(ColorScheme::light);
    EXPECT_TRUE(testing::near(probe(grab(panel), 60, 40), QColor::fromRgbF(1.0f, 0.998f, 1.0f), 1));
}

TEST_F(SurfacesTest, AnInactiveLayerDrawsButTakesNoClickFocusOrAccessibility) {
    QWidget window;
    auto* below = new QPushButton(QStringLiteral("Below"), &window);
    below->setGeometry(20, 20, 120, 40);
    auto* layer = new CardSurface(16, false, &window);
    layer->setGeometry(0, 0, 200, 120);
    auto* column = new QVBoxLayout(layer);
    auto* inside = new QPushButton(QStringLiteral("Inside"), layer);
    column->addWidget(inside);
    show(window, {200, 120});
    int insideClicks = 0;
    int belowClicks = 0;
    QObject::connect(inside, &QPushButton::clicked, [&] { ++insideClicks; });
    QObject::connect(below, &QPushButton::clicked, [&] { ++belowClicks; });
    const QPoint target = inside->mapTo(&window, inside->rect().center());
    ASSERT_TRUE(below->geometry().contains(target));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, target);
    EXPECT_EQ(insideClicks, 1);

    const QColor drawn = probe(grab(*layer, QStringLiteral("active")), 100, 10);
    velmarActiveSurface(layer, false);
    EXPECT_FALSE(isVelmarActiveSurface(layer));
    EXPECT_EQ(probe(grab(*layer, QStringLiteral("inactive")), 100, 10), drawn);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, target);
    EXPECT_EQ(insideClicks, 1);
    EXPECT_EQ(belowClicks, 1);  // the click went through to what lies below

    below->setFocus();
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window, Qt::Key_Tab);
        EXPECT_FALSE(layer->isAncestorOf(QApplication::focusWidget()));
    }

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(layer);
    ASSERT_NE(access, nullptr);
    EXPECT_TRUE(access->state().invisible);
    EXPECT_EQ(access->childCount(), 0);

    velmarActiveSurface(layer, true);
    access = QAccessible::queryAccessibleInterface(layer);
    EXPECT_FALSE(access->state().invisible);
    EXPECT_GE(access->childCount(), 1);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, target);
    EXPECT_EQ(insideClicks, 2);
}

}  // namespace surfaces_test
}  // namespace velmar::ui::kit
