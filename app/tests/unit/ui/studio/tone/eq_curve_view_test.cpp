// The Tone plot: its grid and labels per range (positions from the axis definitions, the label
// texts and weights), the labels' sides of their lines and the glow by pixel probes, the glow law,
// the node palette, the analyzer kept in place while hidden, the crosshair on the stored gain,
// bad input, a live value repainting only the plot where the curve moved by half a point or more,
// in a few rectangles (neighbouring strips joined while their joint box wastes at most the slack),
// the kept curve drawn again by parts looking as one drawn whole and, drawn whole, as Qt's own
// stroking of the same pens (a level curve's column within the rounding of its layers); and the
// live wrapper: throttled Dynamic EQ values on the manual clock, the sample
// rate, the capture following the analyzer mode even while hidden, and no live values (nor
// analyzer frames) while the plot shows nowhere on screen.
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <limits>

#include "playback/monitoring/monitoring_controls.h"
#include "scrolled_placement.h"
#include "tone_view_fixture.h"
#include "ui/studio/tone/eq_node_palette.h"
#include "ui/studio/tone/live_eq_analyzer.h"
#include "ui/viz/spectrum_analyzer_view.h"

namespace velmar::ui::tone {
namespace eq_curve_view_test {

using model::EQBandType;
using test_support::eqBand;
using test_support::sendMouse;

class EQCurveViewTest : public test_support::ToneViewTest {};

EQCurveInputs withBands(std::vector<model::EQBandParam> bands) {
    EQCurveInputs in;
    in.bands = std::move(bands);
    return in;
}

// `base` with the six Dynamic EQ bands at their default types and frequencies, 6 dB of range,
// revision 3, the given depths, and no live reduction yet.
EQCurveInputs withDynamicEQ(EQCurveInputs base, std::vector<double> depths) {
    base.dynEq.depths = std::move(depths);
    base.dynEq.rangeDB = {6, 6, 6, 6, 6, 6};
    base.dynEq.processingRevision = 3;
    base.dynEq.type = {model::DynamicEQBands::DEFAULT_TYPES.begin(), model::DynamicEQBands::DEFAULT_TYPES.end()};
    base.dynEq.freq = {model::DynamicEQBands::DEFAULT_FREQS.begin(), model::DynamicEQBands::DEFAULT_FREQS.end()};
    base.dynEqGRLive = {0, 0, 0, 0, 0, 0};
    return base;
}

QImage render(const EQPlotScene& scene, kit::ColorScheme scheme = kit::ColorScheme::dark) {
    QImage image(scene.size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EQCurveView::drawContent(painter, scene, scheme);
    return image;
}

TEST_F(EQCurveViewTest, GridLinesAndLabelsFollowTheRange) {
    const QSizeF size(654, 248);  // plot (36, 18) 600 x 200
    struct Case {
        double gain;
        std::vector<double> values;
        std::vector<QString> texts;
    };
    const std::vector<Case> cases = {
        {13, {-24, -12, 0, 12, 24}, {"-24", "-12", " 0", "+12", "+24"}},
        {4, {-12, -6, 0, 6, 12}, {"-12", "-6", " 0", "+6", "+12"}},
    };
    for (const Case& c : cases) {
        const EQPlotScene scene = EQCurveView::makeScene(withBands({eqBand("m", EQBandType::bell, 1000, c.gain)}), size);
        ASSERT_EQ(scene.dbLines.size(), 5u);
        ASSERT_EQ(scene.dbLabels.size(), 5u);
        const double range = c.values.back();
        for (size_t i = 0; i < 5; ++i) {
            const double y = 18 + (range - c.values[i]) / (2 * range) * 200;
            EXPECT_NEAR(scene.dbLines[i].line.y1(), y, 1e-9) << c.values[i];
            EXPECT_NEAR(scene.dbLines[i].line.x1(), 36, 1e-9);
            EXPECT_NEAR(scene.dbLines[i].line.x2(), 636, 1e-9);
            EXPECT_EQ(scene.dbLabels[i].text, c.texts[i]);
            EXPECT_NEAR(scene.dbLabels[i].anchor.y(), y, 1e-9);
            EXPECT_NEAR(scene.dbLabels[i].anchor.x(), 29, 1e-9);
            EXPECT_TRUE(scene.dbLabels[i].alignment & Qt::AlignRight);
            const bool zero = c.values[i] == 0;
            EXPECT_EQ(scene.dbLabels[i].weight, zero ? QFont::Bold : QFont::Medium) << c.texts[i].toStdString();
            EXPECT_EQ(scene.dbLines[i].dashed, !zero);
            EXPECT_EQ(scene.dbLines[i].width, zero ? 1.1 : 0.5);
        }
    }
}

TEST_F(EQCurveViewTest, FrequencyLabelsHangInsideThePlotAtItsEnds) {
    const EQPlotScene scene = EQCurveView::makeScene(withBands({}), QSizeF(654, 248));
    ASSERT_EQ(scene.freqLabels.size(), 10u);
    EXPECT_EQ(scene.freqLabels.front().text, "20");
    EXPECT_EQ(scene.freqLabels.back().text, "20k");
    EXPECT_EQ(scene.freqLabels[5].text, "1k");
    EXPECT_TRUE(scene.freqLabels.front().alignment & Qt::AlignLeft);
    EXPECT_TRUE(scene.freqLabels.back().alignment & Qt::AlignRight);
    EXPECT_TRUE(scene.freqLabels[5].alignment & Qt::AlignHCenter);
    EXPECT_NEAR(scene.freqLabels[5].anchor.x(), 36 + 600 * std::log10(50.0) / 3, 1e-9);
    // Probes: the "20" ink lies right of x = 36, the "20k" ink left of x = 636, in the label row
    // (the faint background tint is all there is on the other sides).
    const QImage image = render(scene);
    const auto ink = [&](int left, int right) { return testing::regionStats(image, QRect(left, 248 - 20, right - left, 14)).max[3]; };
    EXPECT_GT(ink(37, 47), 40);
    EXPECT_LT(ink(22, 35), 15);
    EXPECT_GT(ink(625, 635), 40);
    EXPECT_LT(ink(637, 652), 15);
}

TEST_F(EQCurveViewTest, GlowOnlyWhileTheDynamicEQCutsLive) {
    struct Case {
        std::vector<float> live;
        std::optional<double> opacity;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},          {{0.049f}, std::nullopt},     {{0.051f}, 0.00255},
        {{1.0f}, 0.05},              {{4.0f}, 0.2},                {{6.0f}, 0.2},
        {{-3.0f, -1.0f}, std::nullopt}, {{-3.0f, 2.0f, 0.5f}, 0.1},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = EQCurveView::glowOpacity(c.live);
        ASSERT_EQ(got.has_value(), c.opacity.has_value()) << (c.live.empty() ? 0.0f : c.live.front());
        if (got) {
            EXPECT_NEAR(*got, *c.opacity, 1e-6);
        }
    }
    // The flat curve at y 118: 5 points above it only the glow (width 12) reaches.
    EQCurveInputs quiet = withBands({});
    EQCurveInputs cutting = quiet;
    cutting.dynEqGRLive = {4.0f};
    const QImage without = render(EQCurveView::makeScene(quiet, QSizeF(654, 248)));
    const QImage with = render(EQCurveView::makeScene(cutting, QSizeF(654, 248)));
    EXPECT_LT(testing::probe(without, 300, 113).alpha(), 5);
    const QColor glow = testing::probe(with, 300, 113);
    EXPECT_GT(glow.alpha(), 35);
    EXPECT_GT(glow.green(), glow.red());  // Theme.positive, not the accent
}

TEST_F(EQCurveViewTest, TheGhostShowsTheAssignedDepthWhileTheMeterIsBelowIt) {
    EQCurveInputs in = withBands({});
    in.dynEq.depths = {0, 0, 1, 0, 0, 0};
    in.dynEq.rangeDB = {4, 4, 4, 4, 4, 4};
    in.dynEq.processingRevision = 2;
    in.dynEqGRLive = {0, 0, 0, 0, 0, 0};
    const EQPlotScene idle = EQCurveView::makeScene(in, QSizeF(654, 248));
    ASSERT_EQ(idle.ghost.size(), 1u);
    // The ghost dips 4 dB at 1500 Hz: 4/24 of the plot below the middle; the main curve stays flat.
    double lowest = 0;
    for (const QPointF& p : idle.ghost[0]) lowest = std::max(lowest, p.y());
    EXPECT_NEAR(lowest, 118 + 4.0 / 24.0 * 200, 0.5);
    for (const QPointF& p : idle.main[0]) EXPECT_NEAR(p.y(), 118, 1e-9);
    in.dynEqGRLive = {0, 0, 4, 0, 0, 0};
    const EQPlotScene reaching = EQCurveView::makeScene(in, QSizeF(654, 248));
    EXPECT_TRUE(reaching.ghost.empty());
    double mainLowest = 0;
    for (const QPointF& p : reaching.main[0]) mainLowest = std::max(mainLowest, p.y());
    EXPECT_NEAR(mainLowest, lowest, 1e-6);
}

// The paint regions a widget receives.
class CanvasPaints final : public QObject {
public:
    explicit CanvasPaints(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

TEST_F(EQCurveViewTest, ALiveValueRepaintsOnlyThePlotWhereTheCurveMovesByHalfAPixel) {
    EQCurveView& plot = makeView({});
    EQCurveInputs in = inputs;
    // The band at 1500 Hz may cut 8 dB; cutting 4 dB already, the glow is at its most.
    in.dynEq.depths = {0, 0, 1, 0, 0, 0};
    in.dynEq.rangeDB = {4, 4, 8, 4, 4, 4};
    in.dynEq.processingRevision = 2;
    in.dynEqGRLive = {0, 0, 4, 0, 0, 0};
    plot.setInputs(in);
    QApplication::processEvents();
    const int backdrops = plot.backdropDraws();
    const int curves = plot.curveDraws();
    CanvasPaints paints(plot.canvas());
    // The plot: 36 ... 636 across, 18 ... 218 down (8.33 points a dB); the labels lie outside it.
    const QRect area(35, 17, 602, 202);

    plot.setLiveGainChanges({0, 0, 6, 0, 0, 0});  // 2 dB more: 17 points further down
    QApplication::processEvents();
    ASSERT_FALSE(paints.regions.empty());
    QRegion painted;
    for (const QRegion& region : paints.regions) painted += region;
    EXPECT_TRUE(QRegion(area).contains(painted.boundingRect())) << painted.boundingRect().x() << " " << painted.boundingRect().width();
    EXPECT_LT(painted.boundingRect().width(), 500);  // not the low end, where the bell does not reach
    EXPECT_EQ(plot.backdropDraws(), backdrops);
    EXPECT_EQ(plot.curveDraws(), curves + 1);

    // The same values, and a change that moves no point by half a point: nothing is repainted.
    for (const std::vector<float>& live : {std::vector<float>{0, 0, 6, 0, 0, 0}, std::vector<float>{0, 0, 6.05f, 0, 0, 0}}) {
        paints.regions.clear();
        plot.setLiveGainChanges(live);
        QApplication::processEvents();
        EXPECT_TRUE(paints.regions.empty()) << live[2];  // 0.05 dB: 0.42 points
        EXPECT_EQ(plot.curveDraws(), curves + 1);
    }
    // One that moves it by more is.
    plot.setLiveGainChanges({0, 0, 6.1f, 0, 0, 0});  // 0.83 points
    QApplication::processEvents();
    EXPECT_FALSE(paints.regions.empty());
    EXPECT_EQ(plot.curveDraws(), curves + 2);
    EXPECT_EQ(plot.backdropDraws(), backdrops);
}

TEST_F(EQCurveViewTest, ARepaintOfThePlotOverANodeSendsTheNodeWidgetNoPaintEvent) {
    // The node's widget is its hit area alone; the plot's overlay draws the node. A live value
    // moving the curve through the node repaints the plot there, and the widget over it nothing.
    EQCurveView& plot = makeView({eqBand("m", EQBandType::bell, 1000, 4, true, 1.5)});
    plot.setInputs(withDynamicEQ(inputs, {1, 1, 1, 1, 1, 1}));
    QApplication::processEvents();
    BandHandle* node = plot.handle("m");
    ASSERT_NE(node, nullptr);
    CanvasPaints canvasPaints(plot.canvas());
    CanvasPaints nodePaints(node);
    plot.setLiveGainChanges({3, 3, 3, 3, 3, 3});
    QApplication::processEvents();
    QRegion painted;
    for (const QRegion& region : canvasPaints.regions) painted += region;
    ASSERT_TRUE(painted.intersects(node->geometry()));
    EXPECT_TRUE(nodePaints.regions.empty());
    // The node is still drawn by the plot where it stands.
    const QImage frame = plot.canvas()->grab().toImage();
    const QPoint centre(qRound(node->bx()), qRound(node->by()));
    EXPECT_GT(qAlpha(frame.pixel(centre)), 200);
}

TEST_F(EQCurveViewTest, NeighbouringStripsJoinWhileTheirJointBoxWastesAtMostTheSlack) {
    // Boxes 32 points wide and 10 high; the second one `drop` points lower wastes 64 x drop
    // square points in a joint box.
    ASSERT_EQ(EQCurveView::JOIN_SLACK, 1024);
    const QRect a(0, 0, 32, 10);
    const auto second = [](int drop) { return QRect(32, drop, 32, 10); };
    struct Case {
        const char* name;
        std::vector<QRect> boxes;
        std::vector<QRect> joined;
    };
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"level", {a, second(0)}, {QRect(0, 0, 64, 10)}},
        {"wasting 1024", {a, second(16)}, {QRect(0, 0, 64, 26)}},
        {"wasting 1088", {a, second(17)}, {a, second(17)}},
        // The waste adds up along a joint: a third box level with the second would waste 1536.
        {"a third after 1024", {a, second(16), QRect(64, 16, 32, 10)}, {QRect(0, 0, 64, 26), QRect(64, 16, 32, 10)}},
        {"a third level", {a, second(0), QRect(64, 0, 32, 10)}, {QRect(0, 0, 96, 10)}},
    };
    for (const Case& c : cases) EXPECT_EQ(EQCurveView::joinedStrips(c.boxes), c.joined) << c.name;
}

TEST_F(EQCurveViewTest, ALiveValueThatMovesTheWholeCurveRepaintsItInAFewRectangles) {
    // All six Dynamic EQ bands at full depth move most of the curve. The repaint covers it where
    // it moved, at its old and its new place, inside the plot, as a handful of rectangles (its
    // strips alone made some forty).
    EQCurveView& plot = makeView({eqBand("m", EQBandType::bell, 1000, 4, true, 1.5)});
    plot.setInputs(withDynamicEQ(inputs, {1, 1, 1, 1, 1, 1}));
    QApplication::processEvents();
    CanvasPaints paints(plot.canvas());
    const QRect area(35, 17, 602, 202);
    for (const std::vector<float>& live : {std::vector<float>{1, 1, 1, 1, 1, 1}, std::vector<float>{3, 2, 3, 2, 3, 2},
                                           std::vector<float>{0, 0, 1, 0, 0, 3}}) {
        const EQPlotScene before = plot.scene();
        paints.regions.clear();
        plot.setLiveGainChanges(live);
        QApplication::processEvents();
        const EQPlotScene after = plot.scene();
        QRegion painted;
        for (const QRegion& region : paints.regions) painted += region;
        EXPECT_LE(painted.rectCount(), 16) << live[0];
        EXPECT_TRUE(QRegion(area).contains(painted.boundingRect())) << live[0];
        // Each point that moves by half a point, at both its places.
        ASSERT_EQ(before.main.size(), after.main.size());
        int moved = 0;
        for (size_t i = 0; i < after.main.size(); ++i) {
            ASSERT_EQ(before.main[i].size(), after.main[i].size());
            for (size_t k = 0; k < after.main[i].size(); ++k) {
                const QPointF was = before.main[i][k], now = after.main[i][k];
                if (std::abs(now.y() - was.y()) < 0.5 || !area.contains(now.toPoint())) continue;
                ++moved;
                EXPECT_TRUE(painted.contains(was.toPoint()) && painted.contains(now.toPoint()))
                    << live[0] << " at " << now.x() << ", " << was.y() << " to " << now.y();
            }
        }
        EXPECT_GT(moved, 100) << live[0];
    }
}

TEST_F(EQCurveViewTest, ACurveRedrawnWhereItMovesLooksAsOneDrawnWhole) {
    // Bells and shelves of the tonal EQ under all six Dynamic EQ bands (the shelves exact), live
    // values that move the curve here and there, bring the glow and take it away, show the ghost
    // and hide it: after each, the kept picture drawn again only where the curve moved matches a
    // new plot's drawn at once from the same values (the last step moves only the top octave but
    // lights the glow along the whole curve). A pixel left from an earlier curve, or one
    // not drawn again where the curve came, differs by most of a stroke's colour; what may differ
    // is the drawn curve's sub-pixel lag (a point is taken when it moves by half a pixel).
    const std::vector<model::EQBandParam> tonal = {eqBand("m", EQBandType::bell, 1000, 6, true, 2.0),
                                                   eqBand("l", EQBandType::lowShelf, 100, -3),
                                                   eqBand("h", EQBandType::highShelf, 8000, 2)};
    EQCurveView& plot = makeView(tonal);
    const EQCurveInputs in = withDynamicEQ(inputs, {1, 1, 1, 1, 1, 1});
    plot.setInputs(in);
    QApplication::processEvents();
    const std::vector<std::vector<float>> steps = {{1, 0.5f, 2, 0, 1, 0.3f}, {3, 1, 2.2f, 1, 1, 2}, {0.5f, 0, 0, 0, 0, 0},
                                                   {4, 4, 4, 4, 4, 4},       {4, 4, 1, 4, 4, 4},  {0, 2, 0, 0, 0, 0},
                                                   {0, 0, 0, 0, 0, 0},       {0, 0, 0, 0, 0, 4}};
    EQCurveView fresh(nullptr, std::make_shared<test_support::StillClock>());
    fresh.setActions({});
    show(fresh, QSize(WIDTH, HEIGHT));
    int wholeDraws = 0;
    for (const std::vector<float>& live : steps) {
        const int draws = plot.curveDraws();
        plot.setLiveGainChanges(live);
        QApplication::processEvents();
        // Premultiplied: a faint pixel's colour is as faint as it shows.
        const QImage kept = plot.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(plot.curveDraws(), draws + 1) << live[0];
        EQCurveInputs now = in;
        now.dynEqGRLive = live;
        fresh.setInputs(now);
        QApplication::processEvents();
        const QImage whole = fresh.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ++wholeDraws;
        ASSERT_EQ(kept.size(), whole.size());
        int apart = 0, worst = 0;
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x) {
                const QRgb a = kept.pixel(x, y), b = whole.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                worst = std::max(worst, d);
                apart += d > 40;
            }
        EXPECT_EQ(apart, 0) << "after live " << live[0] << " " << live[2] << ", worst " << worst;
    }
    EXPECT_EQ(fresh.curveDraws(), wholeDraws + 1);
}

TEST_F(EQCurveViewTest, ACurveMovedAwayAndBackIsItsFirstPictureToTheLastBit) {
    // Under all six Dynamic EQ bands, one of which never follows its assigned depth (so the ghost
    // stays where it is beside the curve and under it), live values move the curve by several
    // points here and there and then back. Each point taken on the way out moves as far on the way
    // back and is taken again, so the curve drawn is the first one again and its kept picture,
    // drawn again only where the curve moved, must be the first picture to the last bit: a pixel
    // of the moved curve left behind, or one of the first curve not set again, differs by most of
    // a stroke's colour.
    const std::vector<model::EQBandParam> tonal = {eqBand("m", EQBandType::bell, 1000, 6, true, 2.0),
                                                   eqBand("l", EQBandType::lowShelf, 100, -3),
                                                   eqBand("h", EQBandType::highShelf, 8000, 2)};
    EQCurveView& plot = makeView(tonal);
    EQCurveInputs in = withDynamicEQ(inputs, {1, 1, 1, 1, 1, 1});
    const std::vector<float> first = {0.5f, 0, 1, 0, 0.5f, 0};
    in.dynEqGRLive = first;
    plot.setInputs(in);
    QApplication::processEvents();
    const QImage start = plot.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const std::vector<float>& away : {std::vector<float>{3, 0, 3, 2, 3, 2.5f}, std::vector<float>{0.5f, 0, 1, 0, 3, 3},
                                           std::vector<float>{1.5f, 0, 2.5f, 0.5f, 0.5f, 0}}) {
        const int draws = plot.curveDraws();
        plot.setLiveGainChanges(away);
        QApplication::processEvents();
        EXPECT_EQ(plot.curveDraws(), draws + 1) << away[0];
        EXPECT_FALSE(plot.scene().ghost.empty()) << away[0];
        EXPECT_NE(plot.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), start) << away[0];
        plot.setLiveGainChanges(first);
        QApplication::processEvents();
        EXPECT_EQ(plot.curveDraws(), draws + 2) << away[0];
        const QImage back = plot.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(back.size(), start.size());
        int apart = 0;
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x) apart += back.pixel(x, y) != start.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(apart, 0) << "back from " << away[0] << " " << away[2] << " " << away[4];
    }
}

TEST_F(EQCurveViewTest, AGlowThatChangesAloneLooksAsOneDrawnWholeToTheLastBit) {
    // A band with no depth moves nothing of the curve however much it reduces, but its live value
    // lights, changes and takes away the glow. Another band's assigned depth that its live value
    // does not reach shows the ghost beside the curve, so some pixels are the ghost's alone and
    // some the curve's over the ghost. Nothing of the curve moved: the kept picture, recoloured,
    // is the new plot's drawn at once from the same values, to the last bit (a pixel left in the
    // old glow differs by its share of the glow's colour, one the ghost alone reaches not at all).
    const std::vector<model::EQBandParam> tonal = {eqBand("m", EQBandType::bell, 1000, 4, true, 1.5)};
    EQCurveView& plot = makeView(tonal);
    const EQCurveInputs in = withDynamicEQ(inputs, {0, 0, 1, 0, 0, 0});
    plot.setInputs(in);
    QApplication::processEvents();
    const QImage start = plot.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EQCurveView fresh(nullptr, std::make_shared<test_support::StillClock>());
    fresh.setActions({});
    show(fresh, QSize(WIDTH, HEIGHT));
    // Glows of 0.1, 0.15 and 0.2 (the most), then none.
    const std::vector<float> reductions = {2.0f, 3.0f, 5.0f, 0.0f};
    for (const float reduction : reductions) {
        const int draws = plot.curveDraws();
        std::vector<float> live = {reduction, 0, 0, 0, 0, 0};
        plot.setLiveGainChanges(live);
        QApplication::processEvents();
        EXPECT_EQ(plot.curveDraws(), draws + 1) << reduction;
        const QImage kept = plot.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EQCurveInputs now = in;
        now.dynEqGRLive = live;
        fresh.setInputs(now);
        QApplication::processEvents();
        const QImage whole = fresh.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(kept.size(), whole.size());
        int apart = 0;
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x) apart += kept.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(apart, 0) << "glow of a reduction of " << reduction;
        // The glow shows: the picture is not the one without it.
        if (reduction > 0.0f) {
            EXPECT_NE(kept, start) << reduction;
        }
    }
    // Without the glow again it is the first picture.
    EXPECT_EQ(plot.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), start);
}

TEST_F(EQCurveViewTest, AGlowDriftIsTakenWithEveryFourthLiveValueAndAJumpAtOnce) {
    // The band with no depth moves nothing of the curve, so each redraw counted here is the glow's
    // (0.05 per dB of cut). A new glow repaints the whole curve: a drift of 0.01 or more waits for
    // the fourth live value since the glow was taken, a move of 0.05 or more is taken at once, one
    // under 0.01 never.
    const std::vector<model::EQBandParam> tonal = {eqBand("m", EQBandType::bell, 1000, 4, true, 1.5)};
    EQCurveView& plot = makeView(tonal);
    plot.setInputs(withDynamicEQ(inputs, {0, 0, 1, 0, 0, 0}));
    QApplication::processEvents();
    int draws = plot.curveDraws();
    const auto live = [&](float cut) {
        plot.setLiveGainChanges({cut, 0, 0, 0, 0, 0});
        QApplication::processEvents();
        const bool redrawn = plot.curveDraws() != draws;
        draws = plot.curveDraws();
        return redrawn;
    };
    EXPECT_TRUE(live(1.0f));    // the glow comes: 0.05
    EXPECT_FALSE(live(1.4f));   // 0.07: a drift of 0.02, the first value since
    EXPECT_FALSE(live(1.42f));  // the second
    EXPECT_FALSE(live(1.44f));  // the third
    EXPECT_TRUE(live(1.46f));   // the fourth: 0.073 taken
    // Under 0.01 from the glow taken: kept however many values come.
    for (const float cut : {1.5f, 1.55f, 1.6f, 1.55f, 1.5f, 1.62f}) EXPECT_FALSE(live(cut)) << cut;
    // The jump, on either side of 0.05 (a dB): 0.049 waits, 0.051 is taken at once.
    EXPECT_TRUE(live(2.48f));   // 0.124 (0.051 from 0.073): at once
    EXPECT_FALSE(live(3.46f));  // 0.173 (0.049 from 0.124): the first value since
    EXPECT_FALSE(live(3.2f));   // 0.16: the second
    EXPECT_FALSE(live(3.22f));  // the third
    EXPECT_TRUE(live(3.26f));   // the fourth: 0.163 taken
    // The glow goes at once, and comes back at once.
    EXPECT_TRUE(live(0.0f));
    EXPECT_TRUE(live(2.0f));
}

TEST_F(EQCurveViewTest, LegendOnlyWhenAsked) {
    EQCurveInputs in = withBands({});
    EXPECT_FALSE(EQCurveView::makeScene(in, QSizeF(654, 248)).legend);
    in.showsAnalyzerLegend = true;
    const std::vector<std::pair<playback::EQAnalyzerMode, QString>> modes = {
        {playback::EQAnalyzerMode::pre, QStringLiteral("PRE \u00B7 BEFORE EQ")},
        {playback::EQAnalyzerMode::post, QStringLiteral("POST \u00B7 AFTER EQ")},
        {playback::EQAnalyzerMode::both, QStringLiteral("LIVE AFTER EQ \u00B7 ORIGINAL UNDERLAY")},
    };
    for (const auto& [mode, text] : modes) {
        in.analyzerMode = mode;
        const auto legend = EQCurveView::makeScene(in, QSizeF(654, 248)).legend;
        ASSERT_TRUE(legend);
        EXPECT_EQ(legend->text, text);
        EXPECT_EQ(legend->anchor, QPointF(46, 30));
    }
}

TEST_F(EQCurveViewTest, NodePalettePerIdEnding) {
    EXPECT_EQ(eqNodePalette("b2"), eqNodePalette("m"));
    EXPECT_EQ(eqNodePalette("stem-1-b2"), eqNodePalette("m"));
    EXPECT_EQ(eqNodePalette("vocals--b1-"), eqNodePalette("lm"));
    EXPECT_EQ(eqNodePalette("hm"), eqNodePalette("x-b3"));
    EXPECT_EQ(eqNodePalette("m").color, (kit::Rgba{0.2, 0.85, 0.7, 1}));
    EXPECT_EQ(eqNodePalette("m").ink.dark, (kit::Rgba{0.2, 0.85, 0.7, 1}));
    EXPECT_EQ(eqNodePalette("m").ink.light, (kit::Rgba{0.05, 0.46, 0.36, 1}));
    EXPECT_EQ(eqNodePalette("hs").color, (kit::Rgba{1, 0.3, 0.52, 1}));
    for (const char* unknown : {"zz", "M", "", "-", "b4"}) {
        EXPECT_EQ(eqNodePalette(unknown).color, kit::Theme::accent) << unknown;
        EXPECT_EQ(eqNodePalette(unknown).ink.light, kit::Theme::accent) << unknown;
    }
}

TEST_F(EQCurveViewTest, TheAnalyzerStaysInPlaceWhileHidden) {
    EQCurveView& plot = makeView({});
    EQCurveInputs in = inputs;
    in.chromeTop = 48;
    in.analyzerActive = false;
    plot.setInputs(in);
    EXPECT_FALSE(plot.analyzer()->isVisible());
    EXPECT_EQ(plot.analyzer()->geometry(), QRect(0, 48, WIDTH, HEIGHT - 48));
    in.analyzerActive = true;
    plot.setInputs(in);
    EXPECT_TRUE(plot.analyzer()->isVisible());
    EXPECT_EQ(plot.analyzer()->geometry(), QRect(0, 48, WIDTH, HEIGHT - 48));
    EXPECT_TRUE(plot.analyzer()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // No chrome, or chrome that is not a number: no padding, and the plot's top at 18.
    in.chromeTop = std::numeric_limits<double>::quiet_NaN();
    plot.setInputs(in);
    EXPECT_EQ(plot.analyzer()->geometry(), QRect(0, 0, WIDTH, HEIGHT));
    EXPECT_EQ(plot.scene().geometry.plot.top(), 18.0);
}

TEST_F(EQCurveViewTest, NodesForBellsAndShelvesOnlyAndTheCrosshairOnTheStoredGain) {
    EQCurveView& plot = makeView(model::defaultEQBands());
    EXPECT_EQ(plot.handles().size(), 6u);
    EXPECT_EQ(plot.handle("hp"), nullptr);
    EXPECT_EQ(plot.handle("lp"), nullptr);
    // Below full intensity the node and the crosshair keep the stored gain.
    EQCurveInputs in = plot.inputs();
    in.intensity = 0.5;
    in.bands[3].gain = 6;  // "m"
    plot.setInputs(in);
    EXPECT_FALSE(plot.crosshair());
    const QPointF at = nodeCentre("m");
    sendMouse(plot.handle("m"), QEvent::MouseButtonPress, at);
    const auto cross = plot.crosshair();
    ASSERT_TRUE(cross);
    EXPECT_NEAR(cross->second.y1(), 18 + 6.0 / 24.0 * 200, 1e-9);
    EXPECT_NEAR(cross->first.x1(), plot.handle("m")->bx(), 1e-9);
    EXPECT_EQ(cross->first.y1(), 18);
    EXPECT_EQ(cross->first.y2(), 218);
    sendMouse(plot.handle("m"), QEvent::MouseButtonRelease, at);
    EXPECT_FALSE(plot.crosshair());
    EXPECT_FALSE(plot.dragging());
}

TEST_F(EQCurveViewTest, BadInputDrawsNoPathAndRaisesNothing) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    EQCurveView& plot = makeView({eqBand("m", EQBandType::bell, 1000, NaN), eqBand("pr", EQBandType::bell, NaN, 3),
                                  eqBand("hm", EQBandType::bell, 5000, 3, true, NaN), eqBand("ls", EQBandType::lowShelf, 100, 2)});
    EXPECT_EQ(plot.handles().size(), 1u);  // only the finite shelf
    const EQPlotScene scene = plot.scene();
    for (const auto& piece : scene.main) {
        for (const QPointF& p : piece) EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    }
    (void)grab(plot);
    // A plot of no width draws nothing at all.
    const EQPlotScene empty = EQCurveView::makeScene(withBands({eqBand("m", EQBandType::bell, 1000, 6)}), QSizeF(0, 248));
    EXPECT_TRUE(empty.main.empty());
    EXPECT_TRUE(empty.dbLines.empty());
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EQCurveView::drawContent(painter, empty, kit::ColorScheme::dark);
    painter.end();
    EXPECT_EQ(testing::regionStats(image, image.rect()).meanAlpha(), 0.0);
}

TEST_F(EQCurveViewTest, TheCurveIsDrawnWhereTheModelPutsIt) {
    // A +6 dB bell at 1 kHz in the 12 dB range, probed on its flank at 2 kHz (clear of the node).
    const std::vector<model::EQBandParam> bell = {eqBand("m", EQBandType::bell, 1000, 6)};
    EQCurveView& plot = makeView(bell);
    const QImage image = grabOpaque(plot);
    const EQPlotGeometry g = EQPlotGeometry::of(QSizeF(WIDTH, HEIGHT), 0, 12);
    const double level = DisplayEQResponse(bell, 1.0, 48000).gainDB(2000);
    ASSERT_GT(level, 1.0);
    const int x = static_cast<int>(std::lround(g.x(2000)));
    const int y = static_cast<int>(std::lround(g.y(level)));
    const QColor on = testing::probe(image, x, y);
    const QColor off = testing::probe(image, x, y - 12);
    EXPECT_GT(on.red(), off.red() + 60);  // the accent's core stroke
    EXPECT_GT(on.red(), on.green());
}

TEST_F(EQCurveViewTest, TheKeptCurveIsQtsOwnStrokingOfTheScene) {
    // The kept picture sets each pixel from its distance to the curve; Qt's painter strokes the
    // same scene's pens outright. Each case puts the curve where the distances are worked out
    // another way: pass filters climbing steeply from the plot's bottom edge (where the curve
    // runs along the last rows of each column, clipped), the Dynamic EQ's ghost beside and under
    // the glowing curve, a plot a few pixels tall. A pixel whose distance is wrong, one left
    // unset or one set from another column's distances differs by most of a stroke's colour;
    // the two antialiasings differ by a few levels at the edges.
    struct Case {
        const char* name;
        std::vector<model::EQBandParam> bands;
        std::vector<double> depths;
        std::vector<float> live;
        int height;
        double dynamicQ = 0.0;  // 0: the default
    };
    const std::vector<Case> cases = {
        {"pass filters", {eqBand("hp", EQBandType::highpass, 200, 0), eqBand("lp", EQBandType::lowpass, 6000, 0)}, {}, {}, HEIGHT},
        {"ghost and glow", {}, {1, 1, 1, 1, 1, 1}, {5, 0, 3, 0, 1, 0}, HEIGHT},
        {"a plot 3 pixels tall", {eqBand("hp", EQBandType::highpass, 300, 0)}, {}, {}, 51},
        // A narrow live cut: the curve turns sharply at its floor and at its shoulders, where a
        // pixel on the outside of a bend lies past the ends of both parts meeting there.
        {"a sharp dip", {}, {0, 0, 1, 0, 0, 0}, {0, 0, 6, 0, 0, 0}, HEIGHT, 12.0},
    };
    for (const Case& c : cases) {
        EQCurveView& plot = makeView(c.bands);
        EQCurveInputs in = c.depths.empty() ? inputs : withDynamicEQ(inputs, c.depths);
        if (c.dynamicQ > 0.0) in.dynEq.q = std::vector<double>(6, c.dynamicQ);
        if (!c.live.empty()) in.dynEqGRLive = c.live;
        in.plotHeight = c.height;
        plot.setInputs(in);
        show(plot, QSize(WIDTH, c.height));
        QApplication::processEvents();
        ASSERT_TRUE(plot.handles().empty()) << c.name;  // nothing drawn over the curve
        const QImage kept = plot.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const EQPlotScene scene = plot.scene();
        const QImage stroked = render(scene);
        ASSERT_EQ(kept.size(), stroked.size()) << c.name;
        // The plot, whose edges lie on whole pixels here: both clip to it alike.
        const QRect inside = scene.geometry.plot.toAlignedRect();
        ASSERT_EQ(QRectF(inside), scene.geometry.plot) << c.name;
        int apart = 0, worst = 0, inked = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb a = kept.pixel(x, y), b = stroked.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                worst = std::max(worst, d);
                apart += d > 24;
                inked += qAlpha(b) > 60;
            }
        EXPECT_GT(inked, inside.width() / 2) << c.name;  // the curve crosses the plot
        EXPECT_EQ(apart, 0) << c.name << ", worst " << worst;
    }
}

TEST_F(EQCurveViewTest, AFlatCurveTakesEachPensShareAtEachDistanceFromIt) {
    // A plot with no band draws the 0 dB line at y 118, a pixel edge, so the pixels of a column
    // lie at 0.5, 1.5, 2.5 ... points from it: inside every pen, at the edges of the thin ones,
    // where only the 8-point pen and the glow (12 points) reach, and beyond them all, where the
    // picture is the backdrop's. Qt strokes a level line's edges exactly, so the kept picture's
    // column matches its stroking within the rounding of five layers; a pixel set from another
    // distance, or one whose distance is kept short of its reach, differs by a pen's share of
    // a stroke's colour (18 to 50 levels at the outer pens).
    struct Case {
        const char* name;
        std::vector<float> live;
    };
    const std::vector<Case> cases = {{"no glow", {0, 0, 0, 0, 0, 0}}, {"the fullest glow", {4, 0, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        EQCurveView& plot = makeView({});
        EQCurveInputs in = withDynamicEQ(inputs, {0, 0, 0, 0, 0, 0});
        in.dynEqGRLive = c.live;
        plot.setInputs(in);
        QApplication::processEvents();
        const EQPlotScene scene = plot.scene();
        ASSERT_FALSE(scene.main.empty()) << c.name;
        ASSERT_TRUE(scene.ghost.empty()) << c.name;
        for (const QPointF& p : scene.main.front()) ASSERT_NEAR(p.y(), 118.0, 1e-9) << c.name;
        const QImage kept = plot.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage stroked = render(scene);
        for (int y = 100; y < 136; ++y) {
            const QRgb a = kept.pixel(WIDTH / 2, y), b = stroked.pixel(WIDTH / 2, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            EXPECT_LE(d, 3) << c.name << ", row " << y;
        }
    }
}

// ---- The live wrapper ----

class LiveEQAnalyzerTest : public test_support::ToneViewTest {};

TEST_F(LiveEQAnalyzerTest, TakesTheDynamicEQStreamAtMostOncePer33Milliseconds) {
    playback::MonitoringControls player(playback::MonitoringHost{});
    double rate = 0;
    LiveEQAnalyzer live(player, [&] { return rate; }, nullptr, std::make_shared<test_support::StillClock>());
    EXPECT_EQ(live.dynEqGRLive(), std::vector<float>(6, 0.0f));
    EXPECT_EQ(live.sampleRate(), 48000.0);
    show(live, QSize(WIDTH, HEIGHT));
    EXPECT_EQ(live.curve()->inputs().chromeTop, 48.0);
    EXPECT_FALSE(live.curve()->inputs().showsAnalyzerLegend);

    Q_EMIT player.dynEqGRLiveStream({1, 0, 0, 0, 0, 0});
    EXPECT_EQ(live.dynEqGRLive()[0], 1.0f);  // the first value at once
    Q_EMIT player.dynEqGRLiveStream({2, 0, 0, 0, 0, 0});
    Q_EMIT player.dynEqGRLiveStream({3, 0, 0, 0, 0, 0});
    scheduler().advanceMs(20);
    EXPECT_EQ(live.dynEqGRLive()[0], 1.0f);
    scheduler().advanceMs(14);
    EXPECT_EQ(live.dynEqGRLive()[0], 3.0f);  // the latest, at the window's end
    EXPECT_EQ(live.curve()->inputs().dynEqGRLive[0], 3.0f);
    scheduler().advanceMs(40);
    Q_EMIT player.dynEqGRLiveStream({4, 0, 0, 0, 0, 0});
    EXPECT_EQ(live.dynEqGRLive()[0], 4.0f);  // a quiet window passed: at once again

    live.takeSampleRate(0);
    EXPECT_EQ(live.sampleRate(), 48000.0);
    live.takeSampleRate(44100);
    EXPECT_EQ(live.sampleRate(), 44100.0);
    EXPECT_EQ(live.curve()->inputs().sampleRate, 44100.0);
}

TEST_F(LiveEQAnalyzerTest, TheCaptureFollowsTheModeEvenWhileHidden) {
    playback::MonitoringControls player(playback::MonitoringHost{});
    LiveEQAnalyzer live(player, [] { return 96000.0; }, nullptr, std::make_shared<test_support::StillClock>());
    EQCurveInputs in;
    in.analyzerActive = false;
    in.analyzerMode = playback::EQAnalyzerMode::post;
    live.setInputs(in);
    show(live, QSize(WIDTH, HEIGHT));
    EXPECT_EQ(live.sampleRate(), 96000.0);  // read on appear
    EXPECT_FALSE(player.spectrumCapturePre());

    in.analyzerMode = playback::EQAnalyzerMode::pre;
    live.setInputs(in);
    EXPECT_FALSE(live.curve()->analyzer()->isVisible());
    EXPECT_EQ(player.requestedSpectrumMode(), playback::EQAnalyzerMode::pre);
    EXPECT_TRUE(player.spectrumCapturePre());
    EXPECT_FALSE(player.spectrumCapturePost());

    // Becoming active asks again (the engine may have been told otherwise meanwhile).
    player.setSpectrumAnalyzerMode(playback::EQAnalyzerMode::post);
    in.analyzerActive = true;
    live.setInputs(in);
    EXPECT_EQ(player.requestedSpectrumMode(), playback::EQAnalyzerMode::pre);
    EXPECT_TRUE(live.curve()->analyzer()->isVisible());
    // Going inactive asks nothing.
    player.setSpectrumAnalyzerMode(playback::EQAnalyzerMode::both);
    in.analyzerActive = false;
    live.setInputs(in);
    EXPECT_EQ(player.requestedSpectrumMode(), playback::EQAnalyzerMode::both);
}

// Where the plot sits in a scrolled view 400 points high: its content moved so the plot's top is at
// `top`, under an opaque band `band` points high (the pinned section), or hidden.
struct PlotPlacement {
    const char* name;
    int top;
    int band;
    bool hidden;
    bool onScreen;
    bool analyzerOnScreen;  // the analyzer lies under the plot's top 48 points of chrome
};

TEST_F(LiveEQAnalyzerTest, APlotOffScreenTakesNoLiveValuesAndItsAnalyzerDrawsNoFrames) {
    constexpr int VIEW = 400, PLOT = 248;
    const PlotPlacement placements[] = {
        {"in the view", 100, 0, false, true, true},
        {"one row showing at the bottom", VIEW - 1, 0, false, true, false},
        {"its analyzer's first row showing at the bottom", VIEW - 49, 0, false, true, true},
        {"scrolled below the view", VIEW, 0, false, false, false},
        {"scrolled above the view", -PLOT, 0, false, false, false},
        {"one row showing at the top", -PLOT + 1, 0, false, true, true},
        {"under the pinned band", 40, 40 + PLOT, false, false, false},
        {"one row below the pinned band", 40, 40 + PLOT - 1, false, true, true},
        {"hidden", 100, 0, true, false, false},
    };
    for (const PlotPlacement& place : placements) {
        SCOPED_TRACE(place.name);
        playback::MonitoringControls player(playback::MonitoringHost{});
        testing::ScrolledPlacement page(700, VIEW, place.top, place.band);
        QWidget& window = page.window;
        auto* live = new LiveEQAnalyzer(player, [] { return 48000.0; }, page.content(), std::make_shared<test_support::StillClock>());
        EQCurveInputs in;
        in.analyzerActive = true;
        in.plotHeight = PLOT;
        live->setInputs(in);
        page.place(live, 640, PLOT);
        show(window, window.size());
        if (place.hidden) live->hide();
        QApplication::processEvents();

        // The first band's live value (none before the engine has given any).
        const auto first = [](const std::vector<float>& values) { return values.empty() ? 0.0f : values[0]; };
        Q_EMIT player.dynEqGRLiveStream({1, 0, 0, 0, 0, 0});
        EXPECT_EQ(first(live->dynEqGRLive()), place.onScreen ? 1.0f : 0.0f);
        EXPECT_EQ(first(live->curve()->inputs().dynEqGRLive), place.onScreen ? 1.0f : 0.0f);
        EXPECT_EQ(live->curve()->analyzer()->drawable(), place.analyzerOnScreen);
        if (place.onScreen) continue;
        // Back in the view it takes the stream again.
        page.scrollTo(100);
        page.uncover();
        live->show();
        QApplication::processEvents();
        scheduler().advanceMs(40);
        Q_EMIT player.dynEqGRLiveStream({2, 0, 0, 0, 0, 0});
        EXPECT_EQ(first(live->dynEqGRLive()), 2.0f);
        EXPECT_TRUE(live->curve()->analyzer()->drawable());
    }
}

}  // namespace eq_curve_view_test
}  // namespace velmar::ui::tone
