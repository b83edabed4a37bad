// The waveform's arithmetic by hand-derived numbers: how many bars a width holds and where they
// stand, which value each bar shows, the lanes of the stereo layout, where a position falls in
// the window, the playhead's glow, the seek targets of pointer and keys, the seek throttle, the
// hover label's place and the time text.
#include "ui/viz/waveform_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmar::ui::viz {
namespace waveform_layout_test {

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double INF_VALUE = std::numeric_limits<double>::infinity();

std::vector<float> bins(size_t count, float value) { return std::vector<float>(count, value); }

TEST(WaveformBarLayout, BarCountPitchAndWidthFollowTheViewWidth) {
    struct Case {
        double width;
        size_t values;
        bool detail;
        int count;
        double pitch;
        double barWidth;
    };
    const Case cases[] = {
        {300, 900, false, 100, 3.0, 1.92},   // one bar per 3 points, 0.64 of it filled
        {300, 900, true, 200, 1.5, 1.23},    // detail: one per 1.5 points, 0.82 filled
        {0.5, 900, false, 1, 0.5, 1.0},      // less than one fits: one bar, at least 1 wide
        {1280, 900, false, 426, 1280.0 / 426.0, 1280.0 / 426.0 * 0.64},
        {300, 10, false, 10, 30.0, 19.2},    // never more bars than values
        {2000, 900, true, 900, 2000.0 / 900.0, 2000.0 / 900.0 * 0.82},
    };
    for (const Case& c : cases) {
        const WaveformLaneBars bars = WaveformBarLayout::lane(bins(c.values, 0.5f), c.width, 0, 40, c.detail, std::nullopt);
        SCOPED_TRACE(::testing::Message() << "width " << c.width << " values " << c.values << " detail " << c.detail);
        EXPECT_EQ(bars.count, c.count);
        ASSERT_EQ(bars.bars.size(), static_cast<size_t>(c.count));
        EXPECT_NEAR(bars.pitch, c.pitch, 1e-9);
        EXPECT_NEAR(bars.barWidth, c.barWidth, 1e-9);
        EXPECT_NEAR(bars.radius, c.pitch * 0.3, 1e-9);
    }
}

TEST(WaveformBarLayout, BarsAreCentredInTheirPitchAndInTheirLane) {
    // 300 wide, 100 bars: bar i from 3i + 0.54 to 3i + 2.46; a value 0.5 in a 40-high lane
    // starting at 10 is 17.6 high, from 21.2 to 38.8.
    const WaveformLaneBars bars = WaveformBarLayout::lane(bins(900, 0.5f), 300, 10, 40, false, std::nullopt);
    EXPECT_NEAR(bars.bars[0].left(), 0.54, 1e-9);
    EXPECT_NEAR(bars.bars[0].right(), 2.46, 1e-9);
    EXPECT_NEAR(bars.bars[99].left(), 297.54, 1e-9);
    EXPECT_NEAR(bars.bars[7].top(), 21.2, 1e-6);
    EXPECT_NEAR(bars.bars[7].height(), 17.6, 1e-6);
}

TEST(WaveformBarLayout, EachBarShowsTheLargestValueOfItsShare) {
    // Six values in a 6-wide view: two bars (3 points each), over values 0–2 and 3–5. Heights are
    // 0.88 × 100 × the largest value; negatives count as 0 and the floor is 0.02 (1.76 < 2 → 2).
    const std::vector<float> values{0.1f, 0.9f, -1.0f, -0.5f, 0.0f, 0.01f};
    const WaveformLaneBars bars = WaveformBarLayout::lane(values, 6, 0, 100, false, std::nullopt);
    ASSERT_EQ(bars.count, 2);
    EXPECT_NEAR(bars.bars[0].height(), 79.2, 1e-4);
    EXPECT_NEAR(bars.bars[1].height(), 2.0, 1e-9);
}

TEST(WaveformBarLayout, AWindowShowsOnlyItsPartOfTheWholeTrackList) {
    // Eight values, the window 0.5…1 in a 12-wide view: four bars over values 4, 5, 6 and 7.
    const std::vector<float> values{1, 1, 1, 1, 0.25f, 0.5f, 0.75f, 1.0f};
    const WaveformLaneBars bars =
        WaveformBarLayout::lane(values, 12, 0, 100, false, WaveformWindow{0.5, 1.0});
    ASSERT_EQ(bars.count, 4);
    const double expected[] = {22.0, 44.0, 66.0, 88.0};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(bars.bars[static_cast<size_t>(i)].height(), expected[i], 1e-4) << i;
    // A detail list already covers the window: the window does not cut it again.
    const WaveformLaneBars detail = WaveformBarLayout::lane(values, 12, 0, 100, true, WaveformWindow{0.5, 1.0});
    EXPECT_EQ(detail.count, 8);
    EXPECT_NEAR(detail.bars[0].height(), 88.0, 1e-4);
}

TEST(WaveformBarLayout, LanesOfTheStereoLayout) {
    WaveformSamples onlyLeft;
    onlyLeft.samples = bins(900, 0.5f);
    onlyLeft.left = bins(900, 0.5f);
    EXPECT_FALSE(WaveformBarLayout::stereoLanes(onlyLeft, true));
    ASSERT_EQ(WaveformBarLayout::lanes(onlyLeft, true, 300, 100).size(), 1u);
    EXPECT_EQ(WaveformBarLayout::lanes(onlyLeft, true, 300, 100)[0].height, 100.0);

    // Detail for the left only, both whole-track lists: top lane detail, bottom lane normal.
    WaveformSamples mixed;
    mixed.samples = bins(900, 0.5f);
    mixed.left = bins(900, 0.5f);
    mixed.right = bins(900, 0.4f);
    mixed.detailLeft = bins(600, 0.3f);
    ASSERT_TRUE(WaveformBarLayout::stereoLanes(mixed, true));
    const std::vector<WaveformLane> lanes = WaveformBarLayout::lanes(mixed, true, 300, 100);
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0].values, &*mixed.detailLeft);
    EXPECT_TRUE(lanes[0].detail);
    EXPECT_EQ(lanes[0].top, 1.5);
    EXPECT_EQ(lanes[0].height, 47.0);
    EXPECT_EQ(lanes[1].values, &*mixed.right);
    EXPECT_FALSE(lanes[1].detail);
    EXPECT_EQ(lanes[1].top, 51.5);
    // Not asked for: one lane of the mono list.
    EXPECT_FALSE(WaveformBarLayout::stereoLanes(mixed, false));
}

TEST(WaveformBarLayout, NothingToDrawLeavesTheLaneOut) {
    WaveformSamples empty;
    EXPECT_TRUE(WaveformBarLayout::lanes(empty, false, 300, 100).empty());
    WaveformSamples some;
    some.samples = bins(900, 0.5f);
    EXPECT_TRUE(WaveformBarLayout::lanes(some, false, 1.0, 100).empty());
    EXPECT_TRUE(WaveformBarLayout::lanes(some, false, 300, 1.0).empty());
    EXPECT_EQ(WaveformBarLayout::lanes(some, false, 300, 1.5).size(), 1u);
    EXPECT_TRUE(WaveformBarLayout::lane({}, 300, 0, 100, false, std::nullopt).bars.empty());
}

TEST(WaveformPositions, LocalPositionInTheDrawing) {
    const WaveformWindow quarter{0.25, 0.5};
    struct Case {
        double progress;
        bool illuminated;
        std::optional<WaveformWindow> window;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {0.0, false, std::nullopt, std::nullopt},  // the start shows nothing…
        {0.0, true, std::nullopt, 0.0},            // …unless lit
        {-0.1, true, std::nullopt, std::nullopt},
        {NAN_VALUE, true, std::nullopt, std::nullopt},
        {0.5, false, std::nullopt, 0.5},
        {1.0, false, std::nullopt, 1.0},
        {1.2, false, std::nullopt, std::nullopt},
        {0.375, false, quarter, 0.5},
        {0.5, false, quarter, 1.0},
        {0.2, false, quarter, std::nullopt},  // before the window
        {0.7, false, quarter, std::nullopt},  // after it
    };
    for (const Case& c : cases) {
        const std::optional<double> local = WaveformPositions::local(c.progress, c.illuminated, c.window);
        ASSERT_EQ(local.has_value(), c.expected.has_value()) << c.progress;
        if (local) {
            EXPECT_NEAR(*local, *c.expected, 1e-12) << c.progress;
        }
    }
}

TEST(WaveformPositions, PreviewTimeReplacesTheEnginePositionOnlyWithALength) {
    EXPECT_DOUBLE_EQ(WaveformPositions::live(30.0, 120.0, 0.9), 0.25);
    EXPECT_DOUBLE_EQ(WaveformPositions::live(300.0, 120.0, 0.9), 1.0);
    EXPECT_DOUBLE_EQ(WaveformPositions::live(30.0, 0.0, 0.9), 0.9);
    EXPECT_DOUBLE_EQ(WaveformPositions::live(std::nullopt, 120.0, 0.9), 0.9);
}

TEST(WaveformPositions, GlowFollowsTheOutputPeak) {
    EXPECT_DOUBLE_EQ(WaveformPositions::activity(true, false, true, 0.0f), 1.0);
    EXPECT_DOUBLE_EQ(WaveformPositions::activity(true, false, true, -24.0f), 0.5);
    EXPECT_DOUBLE_EQ(WaveformPositions::activity(true, false, true, -48.0f), 0.0);
    EXPECT_DOUBLE_EQ(WaveformPositions::activity(true, false, true, -96.0f), 0.0);
    EXPECT_DOUBLE_EQ(WaveformPositions::activity(true, false, true, 6.0f), 1.0);
    EXPECT_DOUBLE_EQ(WaveformPositions::activity(true, false, true, std::numeric_limits<float>::quiet_NaN()), 0.0);
    EXPECT_DOUBLE_EQ(WaveformPositions::activity(true, true, true, 0.0f), 0.0);   // reduce motion
    EXPECT_DOUBLE_EQ(WaveformPositions::activity(true, false, false, 0.0f), 0.0); // paused
    EXPECT_DOUBLE_EQ(WaveformPositions::activity(false, false, true, 0.0f), 0.0); // plain playhead
}

TEST(WaveformPositions, PointerTargets) {
    const WaveformWindow quarter{0.25, 0.5};
    EXPECT_DOUBLE_EQ(WaveformPositions::timelineAt(200, 400, quarter), 0.375);
    EXPECT_DOUBLE_EQ(WaveformPositions::timelineAt(-50, 400, quarter), 0.25);
    EXPECT_DOUBLE_EQ(WaveformPositions::timelineAt(900, 400, quarter), 0.5);
    EXPECT_DOUBLE_EQ(WaveformPositions::timelineAt(NAN_VALUE, 400, quarter), 0.25);
    EXPECT_DOUBLE_EQ(WaveformPositions::timelineAt(100, 0, quarter), 0.25);
    EXPECT_DOUBLE_EQ(WaveformPositions::timelineAt(100, 400, WaveformWindow{0, 1}), 0.25);
    EXPECT_DOUBLE_EQ(WaveformPositions::dragTarget(200, 400, quarter), 0.375);
    EXPECT_DOUBLE_EQ(WaveformPositions::dragTarget(500, 400, quarter), 0.5);
    EXPECT_DOUBLE_EQ(WaveformPositions::dragTarget(-5, 400, std::nullopt), 0.0);
    EXPECT_DOUBLE_EQ(WaveformPositions::dragTarget(100, 400, std::nullopt), 0.25);
}

TEST(WaveformPositions, KeyStepsMoveFiveSecondsOfTheWholeTrack) {
    EXPECT_DOUBLE_EQ(WaveformPositions::stepTarget(3.0 / 180.0, 180.0, -5.0), 0.0);
    EXPECT_DOUBLE_EQ(WaveformPositions::stepTarget(178.0 / 180.0, 180.0, 5.0), 1.0);
    EXPECT_NEAR(WaveformPositions::stepTarget(0.5, 150.0, 5.0), 80.0 / 150.0, 1e-12);
    EXPECT_DOUBLE_EQ(WaveformPositions::stepTarget(0.5, 0.0, 5.0), 0.0);
    EXPECT_DOUBLE_EQ(WaveformPositions::stepTarget(0.5, INF_VALUE, 5.0), 0.0);
    EXPECT_DOUBLE_EQ(WaveformPositions::stepTarget(NAN_VALUE, 150.0, -5.0), 0.0);
}

TEST(WaveformSeekScratch, OnlyATargetMovedMoreThanTheThresholdGoesOut) {
    WaveformSeekScratch scratch;
    EXPECT_TRUE(scratch.offer(0.0));  // the first always goes out, 0 included
    EXPECT_FALSE(scratch.offer(0.0));
    EXPECT_FALSE(scratch.offer(0.001));
    EXPECT_TRUE(scratch.offer(0.0016));
    EXPECT_EQ(scratch.lastTarget, 0.0016);
    EXPECT_FALSE(scratch.offer(0.0006));  // 0.001 back: still within
}

TEST(WaveformPositions, TheHoverLabelStaysInsideTheSurface) {
    EXPECT_DOUBLE_EQ(WaveformPositions::hoverLabelX(200, 400), 166.0);
    EXPECT_DOUBLE_EQ(WaveformPositions::hoverLabelX(10, 400), 0.0);
    EXPECT_DOUBLE_EQ(WaveformPositions::hoverLabelX(395, 400), 332.0);
    EXPECT_DOUBLE_EQ(WaveformPositions::hoverLabelX(40, 50), 0.0);  // narrower than the label
}

TEST(WaveformTimelinePosition, TimeText) {
    const std::pair<double, const char*> cases[] = {
        {-1.0, "0:00"},     {NAN_VALUE, "0:00"},  {INF_VALUE, "0:00"},   {-INF_VALUE, "0:00"},
        {0.0, "0:00"},      {5.0, "0:05"},        {59.9, "0:59"},        {754.0, "12:34"},
        {3599.99, "59:59"}, {3600.0, "1:00:00"},  {3723.0, "1:02:03"},   {359999.0, "99:59:59"},
        {400000.0, "99:59:59"}, {1e300, "99:59:59"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(WaveformTimelinePosition::time(seconds).toStdString(), text) << seconds;
}

}  // namespace waveform_layout_test
}  // namespace velmar::ui::viz
