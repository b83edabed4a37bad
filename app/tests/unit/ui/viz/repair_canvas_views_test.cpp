// The repair canvas's views driven by the pointer: the region overlay's click and drag and the
// blurred glows of its playhead and dragged handle, the spectrogram's waveform outline, the
// spectral selection's undo steps and amount, the spectrogram card's picture and placeholder
// words, and the minimap's jump.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "ui/kit/spinner.h"
#include "ui/kit/theme.h"
#include "ui/viz/repair_minimap_view.h"
#include "ui/viz/repair_region_overlay.h"
#include "ui/viz/repair_spectrogram_view.h"
#include "ui/viz/spectral_selection_overlay.h"
#include "view_test.h"

namespace velmar::ui::viz {
namespace repair_canvas_views_test {

class RepairCanvasViewsTest : public ui::testing::ViewTest {};

struct RegionHost {
    int beginEdits = 0;
    std::vector<double> seeks;
    std::vector<std::pair<double, double>> commits;
    RepairRegionOverlay::Actions actions() {
        return {[this] { ++beginEdits; }, [this](double t) { seeks.push_back(t); },
                [this](double s, double e) { commits.emplace_back(s, e); }};
    }
};

TEST_F(RepairCanvasViewsTest, RegionOverlayClickSeeksAndDragCommitsOnce) {
    RegionHost host;
    RepairRegionOverlay overlay(host.actions());
    overlay.setInputs({std::nullopt, std::nullopt, 10.0, 0.0, 0.0, std::nullopt});
    show(overlay, QSize(1000, 100));
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(250, 50));
    ASSERT_EQ(host.seeks.size(), 1u);
    EXPECT_NEAR(host.seeks[0], 2.5, 1e-9);
    EXPECT_TRUE(host.commits.empty());
    EXPECT_EQ(host.beginEdits, 1);  // a click records its undo point too
    EXPECT_FALSE(overlay.shownRegion().start.has_value());

    // A drag from 2 s to 4 s; the host's change mid-drag is overwritten at the release.
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(200, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(400, 50), overlay.mapToGlobal(QPointF(400, 50)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&overlay, &move);
    overlay.setInputs({7.0, 8.0, 10.0, 0.0, 0.0, std::nullopt});
    EXPECT_NEAR(*overlay.shownRegion().start, 2.0, 1e-9);
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(400, 50));
    ASSERT_EQ(host.commits.size(), 1u);
    EXPECT_NEAR(host.commits[0].first, 2.0, 1e-9);
    EXPECT_NEAR(host.commits[0].second, 4.0, 1e-9);
    EXPECT_EQ(host.seeks.size(), 1u);
    EXPECT_EQ(host.beginEdits, 2);
}

// The glow under a bar of width w, sampled at a pixel's centre u points from the bar's left edge:
// the bar blurred by a Gaussian of sigma 2 (radius 4), Phi(u / 2) - Phi((u - w) / 2), by hand:
// Phi(1.75) - Phi(0.75) = 0.95994 - 0.77337 = 0.18657, Phi(-0.75) - Phi(-4.75) = 0.22663.
TEST_F(RepairCanvasViewsTest, RegionOverlayPlayheadAndDraggedHandleGlowSoftly) {
    RegionHost host;
    RepairRegionOverlay overlay(host.actions());
    // A region 2…4 s and the playhead at 7 s over 10 s on 1000 points: edges at 200 and 400, the
    // playhead's bar 699…701.
    overlay.setInputs({2.0, 4.0, 10.0, 0.0, 0.0, 7.0});
    show(overlay, QSize(1000, 60));
    const QColor accent = kit::Theme::accent.toQColor();
    const auto glowOver = [&](double alpha, const QColor& under) {
        QColor top = accent;
        top.setAlphaF(float(alpha));
        return testing::over(top, under);
    };
    const QImage idle = grabOpaque(overlay, QStringLiteral("idle"));
    const QColor shade = testing::probe(idle, 800, 30);  // the shade beyond the region, out of every glow's reach
    EXPECT_TRUE(testing::near(testing::probe(idle, 702, 30), glowOver(0.8 * 0.18657, shade), 3));
    EXPECT_TRUE(testing::near(testing::probe(idle, 697, 30), glowOver(0.8 * 0.18657, shade), 3)) << "both sides alike";
    EXPECT_TRUE(testing::near(testing::probe(idle, 692, 30), shade, 1)) << "none 7 points away";
    // No glow at a handle that is not being dragged.
    const QColor leftShade = testing::probe(idle, 100, 30);
    EXPECT_TRUE(testing::near(testing::probe(idle, 194, 30), leftShade, 1));

    // Pressing just inside the left edge grabs it: that handle glows (accent at 0.7) while held.
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(205, 30));
    ASSERT_EQ(overlay.dragMode(), RepairRegionInteraction::Mode::resizeLeft);
    const QImage held = grabOpaque(overlay, QStringLiteral("held"));
    // The handle spans 196…204; the pixel at 194 sits 1.5 points left of it.
    EXPECT_TRUE(testing::near(testing::probe(held, 194, 30), glowOver(0.7 * 0.22663, leftShade), 3));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(205, 30));
}

TEST_F(RepairCanvasViewsTest, SpectralSelectionMakesOneUndoStepPerDrag) {
    int checkpoints = 0;
    std::vector<SpectralSelectionOverlay::Written> writes;
    SpectralSelectionOverlay overlay({[&] { ++checkpoints; },
                                      [&](const SpectralSelectionOverlay::Written& w) { writes.push_back(w); }});
    SpectralSelectionOverlay::Inputs in;
    in.viewStart = 10.0;
    in.viewEnd = 14.0;
    in.spectralAmount = 0.0;
    overlay.setInputs(in);
    show(overlay, QSize(200, 100));
    const auto moveTo = [&](QPoint p) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), overlay.mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(&overlay, &move);
    };
    // A press moving 1 point does nothing.
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(50, 20));
    moveTo(QPoint(51, 20));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(51, 20));
    EXPECT_EQ(checkpoints, 0);
    EXPECT_TRUE(writes.empty());
    // One long drag: one checkpoint, many writes.
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(50, 20));
    for (int x = 60; x <= 150; x += 10) moveTo(QPoint(x, 80));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(150, 80));
    EXPECT_EQ(checkpoints, 1);
    ASSERT_EQ(writes.size(), 10u);
    EXPECT_NEAR(writes.back().start, 11.0, 1e-9);
    EXPECT_NEAR(writes.back().end, 13.0, 1e-9);
    EXPECT_DOUBLE_EQ(writes.back().amount, 0.5);  // 0 becomes 0.5
    // A second drag, with an amount set: a second checkpoint, the amount kept.
    in.spectralAmount = 0.3;
    overlay.setInputs(in);
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(150, 80));
    moveTo(QPoint(50, 20));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(checkpoints, 2);
    EXPECT_DOUBLE_EQ(writes.back().amount, 0.3);
    EXPECT_NEAR(writes.back().start, 11.0, 1e-9);  // the reversed drag gives the same patch
}

TEST_F(RepairCanvasViewsTest, SpectrogramCardShowsItsPictureOrItsWords) {
    RepairSpectrogramView view;
    show(view, QSize(320, 140));
    EXPECT_EQ(view.placeholderText(), QStringLiteral("Spectrogram of the visible window"));
    view.setLoading(true);
    EXPECT_EQ(view.placeholderText(), QStringLiteral("Analysing…"));
    EXPECT_FALSE(view.spinner()->isVisible());
    model::RepairSpectrogram s;
    s.image = *model::RepairSpectrogram::makeImage(1, 1, {255});
    s.fMin = 30.0;
    s.fMax = 22050.0;
    view.setSpectrogram(s);
    ASSERT_FALSE(view.image().isNull());
    EXPECT_EQ(view.image().size(), QSize(1, 1));
    EXPECT_EQ(view.image().pixel(0, 0), qRgba(255, 224, 237, 255));
    EXPECT_TRUE(view.placeholderText().isEmpty());
    EXPECT_TRUE(view.spinner()->isVisible());  // the old picture stays under the spinner
    view.setLoading(false);
    EXPECT_FALSE(view.spinner()->isVisible());
    view.setSpectrogram(std::nullopt);
    EXPECT_EQ(view.placeholderText(), QStringLiteral("Spectrogram of the visible window"));
}

TEST_F(RepairCanvasViewsTest, SpectrogramCardOutlinesTheWaveformOverItsPicture) {
    RepairSpectrogramView view;
    show(view, QSize(320, 140));
    model::RepairSpectrogram s;
    s.image = *model::RepairSpectrogram::makeImage(1, 1, {0});  // one dark cell, (8, 7, 17)
    s.fMin = 30.0;
    s.fMax = 22050.0;
    view.setSpectrogram(s);
    // A steady half-height waveform: the outline spans 6 + 128 / 4 = 38 … 102 points down.
    view.setWave(std::vector<float>(50, 0.5f));
    const QImage drawn = grabOpaque(view, QStringLiteral("wave"));
    const QColor inside = testing::probe(drawn, 160, 70);
    const QColor outside = testing::probe(drawn, 160, 20);
    // Dark scheme: white at 0.14 over the picture inside the outline, the bare picture outside it.
    EXPECT_TRUE(testing::near(inside, testing::over(QColor::fromRgbF(1, 1, 1, 0.14f), outside), 3))
        << inside.name().toStdString() << " vs " << outside.name().toStdString();
    EXPECT_GT(testing::probe(drawn, 160, 38).red(), inside.red() + 40) << "the stroke along the top edge";
    view.setWave({});
    EXPECT_TRUE(testing::near(testing::probe(grabOpaque(view, QStringLiteral("bare")), 160, 70), outside, 1))
        << "no peaks, no outline";
}

TEST_F(RepairCanvasViewsTest, MinimapPressAwayFromTheWindowCentresIt) {
    std::vector<std::pair<double, double>> windows;
    RepairMinimapView minimap([&](double s, double e) { windows.emplace_back(s, e); });
    RepairMinimapView::Inputs in;
    in.peaks = std::vector<float>(1000, 0.5f);
    in.viewStart = 0.0;
    in.viewEnd = 0.25;
    in.minSpan = 0.01;
    minimap.setInputs(in);
    EXPECT_EQ(minimap.envelope().size(), 260u);
    show(minimap, QSize(400, 34));
    QTest::mousePress(&minimap, Qt::LeftButton, {}, QPoint(250, 17));  // 0.625
    ASSERT_FALSE(windows.empty());
    EXPECT_DOUBLE_EQ(windows.front().first, 0.5);
    EXPECT_DOUBLE_EQ(windows.front().second, 0.75);
    EXPECT_EQ(minimap.mode(), RepairMinimapDrag::Mode::pan);
    QTest::mouseRelease(&minimap, Qt::LeftButton, {}, QPoint(250, 17));
    EXPECT_EQ(minimap.mode(), RepairMinimapDrag::Mode::none);
    // New values at the same count keep the envelope.
    in.peaks = std::vector<float>(1000, 1.0f);
    minimap.setInputs(in);
    EXPECT_EQ(minimap.envelope().front(), 0.5f);
}

}  // namespace repair_canvas_views_test
}  // namespace velmar::ui::viz
