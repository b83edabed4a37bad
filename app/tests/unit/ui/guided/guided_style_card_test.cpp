// The Guided style cards: the artwork's lines (their shape at hand-worked points, their strokes,
// what a drawn artwork shows), the card's emphasis under reduce motion, its borders under
// increased contrast, its accessibility; and the selection highlight that glides between the
// buttons of a group, or jumps with reduce motion on.
#include "ui/guided/guided_style_card.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>

#include "ui/kit/guided_selection_highlight.h"
#include "ui/kit/theme_state.h"
#include "view_test.h"

namespace velmar::ui::guided {
namespace guided_style_card_test {

using testing::regionStats;

class GuidedStyleCardTest : public ui::testing::ViewTest {};

// The path's points, in order.
std::vector<QPointF> guided_style_card_points(const GuidedCharacterRibbon& ribbon, const QRectF& rect) {
    const QPainterPath path = ribbon.path(rect);
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return points;
}

TEST_F(GuidedStyleCardTest, EveryLineOfEveryStyleIs73PointsFromTheLeadingToTheTrailingEdge) {
    const QRectF rect(10, 20, 200, 100);
    for (GuidedStyle style : {GuidedStyle::natural, GuidedStyle::warm, GuidedStyle::open}) {
        for (int line = 0; line < 7; ++line) {
            for (double emphasis : {0.0, 0.5, 1.0}) {
                const std::vector<QPointF> points = guided_style_card_points({style, line, emphasis}, rect);
                ASSERT_EQ(points.size(), 73u);
                EXPECT_DOUBLE_EQ(points.front().x(), 10.0);
                EXPECT_DOUBLE_EQ(points.back().x(), 210.0);
                EXPECT_NEAR(points[36].x(), 110.0, 1e-9);
            }
        }
    }
}

TEST_F(GuidedStyleCardTest, TheLinesHaveTheirShapeAtHandWorkedPoints) {
    // Height 100 about a middle at 50, so a fraction f of the height lies at 50 + 100 f.
    const QRectF rect(0, 0, 144, 100);
    const auto y = [&](GuidedStyle style, int line, double emphasis, int i) {
        return guided_style_card_points({style, line, emphasis}, rect)[size_t(i)].y();
    };
    // Natural's centre line: on the middle at both ends and at the horizontal middle; at a
    // quarter 0.19·sin(π/4) below it, at three quarters as far above.
    EXPECT_NEAR(y(GuidedStyle::natural, 3, 0, 0), 50.0, 1e-9);
    EXPECT_NEAR(y(GuidedStyle::natural, 3, 0, 36), 50.0, 1e-9);
    EXPECT_NEAR(y(GuidedStyle::natural, 3, 0, 72), 50.0, 1e-9);
    EXPECT_NEAR(y(GuidedStyle::natural, 3, 0, 18), 50.0 + 19.0 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(y(GuidedStyle::natural, 3, 0, 54), 50.0 - 19.0 * std::sqrt(0.5), 1e-9);
    // Its lines lie 0.0275 apart at the ends and 0.1045 at the middle.
    EXPECT_NEAR(y(GuidedStyle::natural, 4, 0, 0) - y(GuidedStyle::natural, 3, 0, 0), 2.75, 1e-9);
    EXPECT_NEAR(y(GuidedStyle::natural, 4, 0, 36) - y(GuidedStyle::natural, 3, 0, 36), 10.45, 1e-9);
    // Warm: 0.075 apart everywhere.
    for (int i : {0, 20, 36, 61}) EXPECT_NEAR(y(GuidedStyle::warm, 1, 1, i) - y(GuidedStyle::warm, 0, 1, i), 7.5, 1e-9);
    // Open: its centre line 0.12 above the middle at the middle; lines 0.025 apart at the left
    // end, 0.11 at the right (0.118 when emphasised).
    EXPECT_NEAR(y(GuidedStyle::open, 3, 0, 36), 38.0, 1e-9);
    EXPECT_NEAR(y(GuidedStyle::open, 6, 0, 0) - y(GuidedStyle::open, 5, 0, 0), 2.5, 1e-9);
    EXPECT_NEAR(y(GuidedStyle::open, 6, 0, 72) - y(GuidedStyle::open, 5, 0, 72), 11.0, 1e-9);
    EXPECT_NEAR(y(GuidedStyle::open, 6, 1, 72) - y(GuidedStyle::open, 5, 1, 72), 11.8, 1e-9);
}

TEST_F(GuidedStyleCardTest, TheCentreLineIsWideAndOpaqueAndTheOutermostThinAndFaint) {
    EXPECT_DOUBLE_EQ(guidedRibbonStroke(3).width, 1.8);
    EXPECT_DOUBLE_EQ(guidedRibbonStroke(3).opacity, 1.0);
    for (int line : {0, 6}) {
        EXPECT_DOUBLE_EQ(guidedRibbonStroke(line).width, 0.9);
        EXPECT_NEAR(guidedRibbonStroke(line).opacity, 0.30, 1e-12);
    }
    EXPECT_NEAR(guidedRibbonStroke(2).opacity, 0.58, 1e-12);
    EXPECT_NEAR(guidedRibbonStroke(5).opacity, 0.44, 1e-12);

    // As drawn: Natural at 208 × 52 (lines 200 wide from x = 4). At the horizontal middle the
    // centre line crosses y = 26 and the outermost (line 6) lies 0.055·3·1.9 of 52 below it.
    GuidedStyleArtwork artwork(GuidedStyle::natural);
    show(artwork, {208, 52});
    const QImage image = grab(artwork);
    const double outer = 26.0 + 0.3135 * 52.0;
    const auto peakAlpha = [&](double centreY) {
        return regionStats(image, QRect(100, int(std::floor(centreY)) - 2, 8, 5)).max[3];
    };
    EXPECT_GT(peakAlpha(26.0), 230);
    const int faint = peakAlpha(outer);
    EXPECT_GT(faint, 25);
    EXPECT_LT(faint, 0.36 * 255);
    // Nothing to the left of the inset.
    EXPECT_EQ(regionStats(image, QRect(0, 0, 3, 52)).max[3], 0);
}

TEST_F(GuidedStyleCardTest, ASelectedCardEmphasisesItsArtworkUnlessReduceMotionIsOn) {
    GuidedStyleCard card(GuidedStyle::warm, QStringLiteral("Warm"), QStringLiteral("Rich and smooth"));
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Warm style. Rich and smooth"));
    EXPECT_DOUBLE_EQ(card.artworkOpacity(), 0.64);
    card.setSelected(true);
    EXPECT_TRUE(card.accessibleSelected());
    EXPECT_DOUBLE_EQ(card.emphasis(), 1.0);  // animations off: at once
    EXPECT_DOUBLE_EQ(card.artworkOpacity(), 1.0);
    forceReduceMotion(true);
    EXPECT_DOUBLE_EQ(card.targetEmphasis(), 0.0);
    EXPECT_DOUBLE_EQ(card.emphasis(), 0.0);
    GuidedStyleCard open(GuidedStyle::open, QStringLiteral("Open"), QStringLiteral("Air and presence"));
    open.setSelected(true);
    EXPECT_DOUBLE_EQ(open.emphasis(), 0.0);
    EXPECT_DOUBLE_EQ(open.artworkOpacity(), 1.0);
}

TEST_F(GuidedStyleCardTest, IncreasedContrastDrawsTwoPointBorders) {
    GuidedStyleCard card(GuidedStyle::natural, QStringLiteral("Natural"), QStringLiteral("Close to your mix"));
    EXPECT_DOUBLE_EQ(card.borderWidth(), 1.0);
    EXPECT_EQ(card.borderColor(), kit::Theme::hairline.resolve());
    card.setSelected(true);
    show(card, {240, 140});
    // The border as drawn at the left edge's middle: one point wide, the second column is the
    // card's own fill.
    const int middle = card.height() / 2;
    const QImage thin = grab(card, QStringLiteral("normal"));
    const double fill = testing::probe(thin, 4, middle).redF();
    EXPECT_GT(testing::probe(thin, 0, middle).redF(), fill + 0.2);
    EXPECT_LT(testing::probe(thin, 1, middle).redF(), fill + 0.05);

    forceIncreasedContrast(true);
    EXPECT_DOUBLE_EQ(card.borderWidth(), 2.0);
    EXPECT_EQ(card.borderColor(), kit::Theme::accent.withAlpha(0.55).toQColor());
    const QImage thick = grab(card, QStringLiteral("increased"));
    EXPECT_GT(testing::probe(thick, 1, middle).redF(), fill + 0.2);
    EXPECT_LT(testing::probe(thick, 2, middle).redF(), fill + 0.05);
    card.setSelected(false);
    EXPECT_DOUBLE_EQ(card.borderWidth(), 2.0);
    EXPECT_EQ(card.borderColor(), kit::Theme::idleChipStroke.resolve());
}

class GuidedHighlightTest : public ui::testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        group = std::make_unique<QWidget>();
        for (int i = 0; i < 3; ++i) {
            buttons[i] = new QWidget(group.get());
            buttons[i]->setGeometry(4 + 100 * i, 4, 96, 35);
        }
        highlight = new kit::GuidedSelectionHighlight(QStringLiteral("strength"), group.get());
        show(*group, {310, 43});
    }
    void TearDown() override {
        group.reset();
        ViewTest::TearDown();
    }
    std::unique_ptr<QWidget> group;
    QWidget* buttons[3] = {};
    kit::GuidedSelectionHighlight* highlight = nullptr;
};

TEST_F(GuidedHighlightTest, TheHighlightGlidesToTheNewSelection) {
    forceAnimations(true);
    highlight->follow(buttons[0], kit::Motion::soft);
    EXPECT_TRUE(highlight->isVisible());
    EXPECT_EQ(highlight->geometry(), buttons[0]->geometry());  // nothing selected before: in place
    highlight->follow(buttons[2], kit::Motion::soft);
    EXPECT_TRUE(highlight->gliding());
    scheduler().advanceMs(50);
    const QRect between = highlight->geometry();
    EXPECT_GT(between.left(), buttons[0]->x());
    EXPECT_LT(between.left(), buttons[2]->x());
    scheduler().advanceMs(2000);
    EXPECT_EQ(highlight->geometry(), buttons[2]->geometry());
    EXPECT_FALSE(highlight->gliding());
    // Nothing selected: no highlight at all.
    highlight->follow(nullptr, kit::Motion::soft);
    EXPECT_FALSE(highlight->isVisible());
}

TEST_F(GuidedHighlightTest, WithReduceMotionTheHighlightJumps) {
    forceAnimations(true);
    forceReduceMotion(true);
    highlight->follow(buttons[0], kit::Motion::soft);
    highlight->follow(buttons[1], kit::Motion::soft);
    EXPECT_FALSE(highlight->gliding());
    EXPECT_EQ(highlight->geometry(), buttons[1]->geometry());
    // A button that moves keeps its highlight.
    buttons[1]->move(150, 4);
    EXPECT_EQ(highlight->geometry(), buttons[1]->geometry());
}

}  // namespace guided_style_card_test
}  // namespace velmar::ui::guided
