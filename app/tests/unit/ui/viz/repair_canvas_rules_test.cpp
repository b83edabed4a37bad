// The repair canvas's arithmetic by hand-derived numbers: which drag a press on the region overlay
// starts, what a drag shows and commits, the minimap's envelope and window drags, the spectrogram's
// colour ramp, picture and ticks, and the spectral selection's axes and drags.
#include "model/source/repair_spectrogram.h"
#include "ui/viz/repair_minimap_rules.h"
#include "ui/viz/repair_region_rules.h"
#include "ui/viz/repair_spectrogram_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace velmar::ui::viz {
namespace repair_canvas_rules_test {

using Mode = RepairRegionInteraction::Mode;
using Region = RepairRegionDrag::Region;

TEST(RepairRegionInteraction, ModeOfAPressFollowsTheEdgeZones) {
    struct Case {
        double lower, upper, at;
        Mode mode;
    };
    const Case cases[] = {
        {100, 300, 110, Mode::resizeLeft},  {100, 300, 295, Mode::resizeRight}, {100, 300, 200, Mode::move},
        {100, 300, 90, Mode::resizeLeft},   {100, 300, 316, Mode::resizeRight}, {100, 300, 317, Mode::create},
        {100, 300, 84, Mode::resizeLeft},   {100, 300, 83.9, Mode::create},     {100, 300, 115.9, Mode::resizeLeft},
        {100, 300, 116, Mode::move},        {100, 300, 284, Mode::move},        {100, 300, 284.1, Mode::resizeRight},
        // a 40-point region: zones of 10 points, strict inside
        {100, 140, 109, Mode::resizeLeft},  {100, 140, 110, Mode::move},        {100, 140, 130, Mode::move},
        {100, 140, 131, Mode::resizeRight},
        // a 10-point region: the lower edge reaches 16 points outside first
        {100, 110, 115, Mode::resizeLeft},  {100, 110, 126, Mode::resizeRight}, {100, 110, 127, Mode::create},
        // an empty region
        {100, 100, 100, Mode::move},        {100, 100, 116, Mode::resizeLeft},  {100, 100, 117, Mode::create},
        {100, 100, 84, Mode::resizeLeft},   {100, 100, 83, Mode::create},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lower << "…" << c.upper << " at " << c.at);
        EXPECT_EQ(RepairRegionInteraction::mode(c.at, c.lower, c.upper), c.mode);
        EXPECT_EQ(RepairRegionInteraction::mode(c.at, c.upper, c.lower), c.mode);  // either order
    }
}

TEST(RepairRegionAxis, MapsSecondsOntoTheWindowOrTheWholeTrack) {
    const RepairRegionAxis whole{100.0, 0.0, 0.0};
    EXPECT_DOUBLE_EQ(whole.xPos(25.0, 1000.0), 250.0);
    EXPECT_DOUBLE_EQ(whole.timeAt(250.0, 1000.0), 25.0);
    EXPECT_DOUBLE_EQ(whole.timeAt(1200.0, 1000.0), 100.0);  // beyond the edge: the track's end
    EXPECT_DOUBLE_EQ(whole.timeAt(-5.0, 1000.0), 0.0);
    const RepairRegionAxis reversed{100.0, 30.0, 20.0};  // a reversed window shows the whole track
    EXPECT_DOUBLE_EQ(reversed.xPos(25.0, 1000.0), 250.0);
    const RepairRegionAxis zoomed{100.0, 10.0, 20.0};
    EXPECT_DOUBLE_EQ(zoomed.xPos(15.0, 1000.0), 500.0);
    EXPECT_DOUBLE_EQ(zoomed.timeAt(500.0, 1000.0), 15.0);
    // A region wholly outside the window collapses onto the nearer edge.
    EXPECT_DOUBLE_EQ(zoomed.xPos(30.0, 1000.0), 1000.0);
    EXPECT_DOUBLE_EQ(zoomed.xPos(40.0, 1000.0), 1000.0);
    EXPECT_DOUBLE_EQ(zoomed.xPos(2.0, 1000.0), 0.0);
    const RepairRegionAxis empty{0.0, 0.0, 0.0};
    EXPECT_DOUBLE_EQ(empty.xPos(5.0, 1000.0), 0.0);
    EXPECT_DOUBLE_EQ(whole.timeAt(10.0, 0.0), 0.0);
    // The minimum length: 0.05 s up to 50 s, a thousandth beyond.
    EXPECT_DOUBLE_EQ((RepairRegionAxis{49.0, 0, 0}.minimumLength()), 0.05);
    EXPECT_DOUBLE_EQ((RepairRegionAxis{100.0, 0, 0}.minimumLength()), 0.1);
}

// A 10 s track across 1000 points: one point is 0.01 s.
const RepairRegionAxis TEN_SECONDS{10.0, 0.0, 0.0};
constexpr double WIDTH = 1000.0;

TEST(RepairRegionDrag, AClickSeeksAndLeavesNoRegion) {
    RepairRegionDrag drag;
    ASSERT_TRUE(drag.begin(500, WIDTH, TEN_SECONDS, {}));
    EXPECT_EQ(drag.mode(), Mode::create);
    drag.apply(503, WIDTH, TEN_SECONDS);
    const auto release = drag.end(503, 3.9, WIDTH, TEN_SECONDS, {});
    ASSERT_TRUE(release.seekTo.has_value());
    EXPECT_NEAR(*release.seekTo, 5.03, 1e-12);
    EXPECT_FALSE(release.commit.has_value());
    EXPECT_EQ(drag.live(), Region{});
    EXPECT_FALSE(drag.active());
}

TEST(RepairRegionDrag, ShortRegionsWidenToTheMinimumInsideTheTrack) {
    struct Case {
        double duration, width, fromX, toX, moved, low, high;
    };
    const Case cases[] = {
        {10.0, 1000, 500, 504, 4.0, 4.995, 5.045},      // 0.04 s drawn: 0.05 s about its centre
        {100.0, 1000, 500, 500, 10.0, 49.95, 50.05},    // a vertical drag: a thousandth of 100 s
        {10.0, 1000, 1000, 1000, 5.0, 9.95, 10.0},      // against the end
        {10.0, 1000, 0, 0, 5.0, 0.0, 0.05},             // against the start
        {0.03, 300, 0, 300, 300.0, 0.0, 0.03},          // a track under 0.05 s: all of it
        {10.0, 1000, 200, 400, 200.0, 2.0, 4.0},        // long enough: as drawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.duration << " s from " << c.fromX << " to " << c.toX);
        const RepairRegionAxis axis{c.duration, 0.0, 0.0};
        RepairRegionDrag drag;
        ASSERT_TRUE(drag.begin(c.fromX, c.width, axis, {}));
        drag.apply(c.toX, c.width, axis);
        const auto release = drag.end(c.toX, c.moved, c.width, axis, {});
        ASSERT_TRUE(release.commit.has_value());
        EXPECT_FALSE(release.seekTo.has_value());
        EXPECT_NEAR(*release.commit->start, c.low, 1e-9);
        EXPECT_NEAR(*release.commit->end, c.high, 1e-9);
    }
}

TEST(RepairRegionDrag, MovesAndResizesStopAtTheEndsAndTheMinimum) {
    const Region bound{2.0, 4.0};  // 200…400 points
    struct Case {
        double pressX;
        Mode mode;
        double toX, start, end;
    };
    const Case cases[] = {
        {300, Mode::move, 1000, 8.0, 10.0},       // keeps its length at the end
        {300, Mode::move, 0, 0.0, 2.0},           // and at the start
        {300, Mode::move, 350, 2.5, 4.5},
        {205, Mode::resizeLeft, 900, 3.95, 4.0},  // past the other edge: the minimum
        {205, Mode::resizeLeft, 0, 0.0, 4.0},     // below 0: 0
        {205, Mode::resizeLeft, 255, 2.5, 4.0},   // keeps the 5-point grab offset
        {395, Mode::resizeRight, 1000, 2.0, 10.0},
        {395, Mode::resizeRight, 0, 2.0, 2.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "press " << c.pressX << " to " << c.toX);
        RepairRegionDrag drag;
        ASSERT_TRUE(drag.begin(c.pressX, WIDTH, TEN_SECONDS, bound));
        EXPECT_EQ(drag.mode(), c.mode);
        drag.apply(c.toX, WIDTH, TEN_SECONDS);
        ASSERT_TRUE(drag.live().start && drag.live().end);
        EXPECT_NEAR(*drag.live().start, c.start, 1e-9);
        EXPECT_NEAR(*drag.live().end, c.end, 1e-9);
    }
}

TEST(RepairRegionDrag, AHostChangeDuringADragIsOverwrittenAtItsEnd) {
    RepairRegionDrag drag;
    drag.follow({2.0, 4.0});
    ASSERT_TRUE(drag.begin(300, WIDTH, TEN_SECONDS, {2.0, 4.0}));
    drag.apply(400, WIDTH, TEN_SECONDS);
    drag.follow({7.0, 8.0});  // the host's change arrives mid-drag: not copied
    EXPECT_NEAR(*drag.live().start, 3.0, 1e-9);
    const auto release = drag.end(400, 100, WIDTH, TEN_SECONDS, {7.0, 8.0});
    ASSERT_TRUE(release.commit.has_value());
    EXPECT_NEAR(*release.commit->start, 3.0, 1e-9);
    EXPECT_NEAR(*release.commit->end, 5.0, 1e-9);
    drag.follow({});  // between drags the live region follows, cleared included
    EXPECT_EQ(drag.live(), Region{});
}

TEST(RepairRegionDrag, NothingStartsOnAnEmptyTrackOrWidth) {
    RepairRegionDrag drag;
    EXPECT_FALSE(drag.begin(10, WIDTH, RepairRegionAxis{0.0, 0, 0}, {}));
    EXPECT_FALSE(drag.begin(10, 0.0, TEN_SECONDS, {}));
    EXPECT_FALSE(drag.active());
    const auto release = drag.end(10, 0, WIDTH, RepairRegionAxis{0.0, 0, 0}, {});
    EXPECT_FALSE(release.seekTo.has_value());
}

TEST(RepairRegionLog, LinesTruncateTimesAndMarkMissingOnes) {
    EXPECT_EQ(RepairRegionLog::beginLine(Mode::move, 300.7, {2.0, 4.0015}),
              QStringLiteral("begin mode=move x=300 sel=2000…4001ms"));
    EXPECT_EQ(RepairRegionLog::beginLine(Mode::create, -0.5, {}), QStringLiteral("begin mode=create x=0 sel=-1…-1ms"));
    EXPECT_EQ(RepairRegionLog::endLine(Mode::resizeRight, 12.9, {std::nullopt, 1.5}),
              QStringLiteral("end mode=resizeRight moved=12 live=-1…1500ms"));
}

TEST(RepairRegionLog, AnyValueOfTheVariableTurnsTheLogOn) {
    EXPECT_TRUE(RepairRegionLog::enabledBy("1"));
    EXPECT_TRUE(RepairRegionLog::enabledBy(""));   // present but empty still counts
    EXPECT_TRUE(RepairRegionLog::enabledBy("0"));  // not read as a switch-off
    EXPECT_FALSE(RepairRegionLog::enabledBy(nullptr));
}

TEST(RepairRegionLog, TheVariableIsReadOnceAProcess) {
    const bool first = RepairRegionLog::enabled();
    const char* before = std::getenv("VELMAR_REPAIRLOG");
    const std::string saved = before ? before : "";
    if (first)
        ::unsetenv("VELMAR_REPAIRLOG");
    else
        ::setenv("VELMAR_REPAIRLOG", "", 1);
    EXPECT_EQ(RepairRegionLog::enabled(), first);  // a later change of the environment is not seen
    if (before)
        ::setenv("VELMAR_REPAIRLOG", saved.c_str(), 1);
    else
        ::unsetenv("VELMAR_REPAIRLOG");
}

TEST(RepairMinimapRules, DownsampleKeepsEachBucketsPeak) {
    const std::vector<float> five{0.1f, 0.5f, 0.2f, 0.9f, 0.3f};
    EXPECT_EQ(RepairMinimapRules::downsample(five, 2), (std::vector<float>{0.5f, 0.9f}));  // buckets 0–1, 2–4
    EXPECT_EQ(RepairMinimapRules::downsample(five, 5), five);
    EXPECT_EQ(RepairMinimapRules::downsample(five, 9), five);
    EXPECT_EQ(RepairMinimapRules::downsample(five, 0), five);
    EXPECT_EQ(RepairMinimapRules::downsample({-0.5f, -0.2f, -0.1f}, 2), (std::vector<float>{0.0f, 0.0f}));
    std::vector<float> many(1000, 0.25f);
    many[999] = 1.0f;
    const auto reduced = RepairMinimapRules::downsample(many, RepairMinimapRules::ENVELOPE_VALUES);
    ASSERT_EQ(reduced.size(), 260u);
    EXPECT_EQ(reduced.back(), 1.0f);
    EXPECT_EQ(reduced.front(), 0.25f);
}

using Window = RepairMinimapDrag::Window;
using MapMode = RepairMinimapDrag::Mode;

TEST(RepairMinimapDrag, APressGrabsAnEdgePansOrJumps) {
    // 128 points wide: 11 points are 0.0859375 of the track, exactly.
    constexpr double W = 128.0;
    struct Case {
        Window window;
        double at;
        MapMode mode;
        std::optional<Window> jump;
    };
    const Case cases[] = {
        {{0.375, 0.4375}, 0.40625, MapMode::resizeLeft, std::nullopt},  // both in reach, a tie: left
        {{0.375, 0.4375}, 0.4140625, MapMode::resizeRight, std::nullopt},
        {{0.375, 0.4375}, 0.3984375, MapMode::resizeLeft, std::nullopt},
        {{0.25, 0.75}, 0.25 + 11.0 / W, MapMode::resizeLeft, std::nullopt},
        {{0.25, 0.75}, 0.25 + 12.0 / W, MapMode::pan, std::nullopt},
        {{0.25, 0.75}, 0.75 + 11.0 / W, MapMode::resizeRight, std::nullopt},
        {{0.25, 0.75}, 0.75 + 12.0 / W, MapMode::pan, Window{0.5, 1.0}},  // jumps, held at the end
        {{0.25, 0.75}, 0.25 - 12.0 / W, MapMode::pan, Window{0.0, 0.5}},
        {{0.0, 0.25}, 0.625, MapMode::pan, Window{0.5, 0.75}},            // centred on the press
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.window.start << "…" << c.window.end << " at " << c.at);
        RepairMinimapDrag drag;
        EXPECT_EQ(drag.begin(c.at, W, c.window), c.jump);
        EXPECT_EQ(drag.mode(), c.mode);
    }
}

TEST(RepairMinimapDrag, PansKeepTheWidthAndResizesKeepTheMinimumSpan) {
    struct Case {
        double at, to;
        Window window;
    };
    const Window start{0.25, 0.5};
    const double minSpan = 0.0625;
    const Case cases[] = {
        {0.375, 0.5, {0.375, 0.625}},  // pan
        {0.375, 2.0, {0.75, 1.0}},     // stops at the end, width kept
        {0.375, -1.0, {0.0, 0.25}},    // and at the start
        {0.25, 0.125, {0.125, 0.5}},   // the left edge follows the pointer
        {0.25, 0.5, {0.4375, 0.5}},    // never narrower than minSpan
        {0.25, -0.5, {0.0, 0.5}},
        {0.5, 0.75, {0.25, 0.75}},     // the right edge
        {0.5, 0.0, {0.25, 0.3125}},
        {0.5, 1.5, {0.25, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "press " << c.at << " to " << c.to);
        RepairMinimapDrag drag;
        drag.begin(c.at, 200.0, start);
        EXPECT_EQ(drag.apply(c.to, minSpan), c.window);
    }
    // After a jump the drag pans on from the jumped window.
    RepairMinimapDrag drag;
    ASSERT_EQ(drag.begin(0.875, 200.0, {0.0, 0.25}), (Window{0.75, 1.0}));
    EXPECT_EQ(drag.apply(0.625, minSpan), (Window{0.5, 0.75}));
    drag.end();
    EXPECT_EQ(drag.mode(), MapMode::none);
    EXPECT_FALSE(drag.apply(0.5, minSpan).has_value());
}

using Rgb = std::array<std::uint8_t, 3>;

TEST(RepairSpectrogramPicture, TheRampTruncatesItsStopsToBytes) {
    struct Case {
        double position;
        Rgb rgb;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0.0, {8, 7, 17}},    {1.0, {255, 224, 237}}, {-3.0, {8, 7, 17}},   {nan, {8, 7, 17}},
        {7.0, {255, 224, 237}}, {0.32, {38, 20, 76}}, {0.55, {119, 33, 132}}, {82.0 / 255.0, {38, 20, 76}},
        {0.9, {249, 119, 132}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(model::RepairSpectrogram::color(c.position), c.rgb);
    }
}

TEST(RepairSpectrogramPicture, ImagesAreFlippedAndRefuseMisSizedGrids) {
    const auto one = model::RepairSpectrogram::makeImage(1, 1, {82});
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->width, 1);
    EXPECT_EQ(one->height, 1);
    EXPECT_EQ(one->rgba, (std::vector<std::uint8_t>{38, 20, 76, 255}));
    // Two rows, one column: the highest row (byte 255) is the top pixel.
    const auto two = model::RepairSpectrogram::makeImage(2, 1, {0, 255});
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->rgba, (std::vector<std::uint8_t>{255, 224, 237, 255, 8, 7, 17, 255}));
    EXPECT_FALSE(model::RepairSpectrogram::makeImage(2, 3, std::vector<std::uint8_t>(5, 0)).has_value());
    EXPECT_FALSE(model::RepairSpectrogram::makeImage(0, 3, {}).has_value());
    EXPECT_FALSE(model::RepairSpectrogram::makeImage(3, -1, {}).has_value());
}

TEST(RepairSpectrogramTicks, TicksStandOnALogAxisInsideTheRange) {
    const auto ticks = RepairSpectrogramTicks::standard();
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[0].label, QStringLiteral("100"));
    EXPECT_EQ(ticks[1].label, QStringLiteral("1k"));
    EXPECT_EQ(ticks[2].label, QStringLiteral("10k"));
    // 30 Hz…22050 Hz over 100 points: ln 22050 − ln 30 = 6.599869.
    const double expected[] = {81.7576, 46.869, 11.9809};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto y = RepairSpectrogramTicks::lineY(ticks[i].hz, 30.0, 22050.0, 100.0);
        ASSERT_TRUE(y.has_value());
        EXPECT_NEAR(*y, expected[i], 0.01);
    }
    EXPECT_FALSE(RepairSpectrogramTicks::lineY(100.0, 100.0, 22050.0, 100.0).has_value());  // at fMin
    EXPECT_FALSE(RepairSpectrogramTicks::lineY(10000.0, 30.0, 10000.0, 100.0).has_value());  // at fMax
    EXPECT_TRUE(RepairSpectrogramTicks::lineY(100.5, 100.0, 22050.0, 100.0).has_value());
    EXPECT_DOUBLE_EQ(RepairSpectrogramTicks::labelY(4.0), 0.0);
    EXPECT_DOUBLE_EQ(RepairSpectrogramTicks::labelY(46.5), 36.5);
}

// 200 × 100 points over 10…14 s, 20 Hz…20 kHz (no spectrogram): 1000× over the height.
const SpectralSelectionAxes CARD = SpectralSelectionAxes::of(200, 100, std::nullopt, std::nullopt, 10.0, 14.0);

TEST(SpectralSelectionRules, ADragWritesTimesAndBandEitherWay) {
    const auto forward = SpectralSelectionRules::drag(CARD, 50, 20, 150, 80);
    const auto backward = SpectralSelectionRules::drag(CARD, 150, 80, 50, 20);
    ASSERT_TRUE(forward && backward);
    for (const auto& w : {*forward, *backward}) {
        EXPECT_NEAR(w.start, 11.0, 1e-9);
        EXPECT_NEAR(w.end, 13.0, 1e-9);
        EXPECT_NEAR(w.highHz, 5023.773, 0.001);  // 20 × 1000^0.8
        EXPECT_NEAR(w.lowHz, 79.621, 0.001);     // 20 × 1000^0.2
    }
}

TEST(SpectralSelectionRules, LeavingTheCardClampsToItsEdges) {
    struct Case {
        double ax, ay, x, y;
        double start, end, low, high;
    };
    const Case cases[] = {
        {50, 50, 150, -30, 11.0, 13.0, 20.0 * std::pow(1000.0, 0.5), 20000.0},  // through the top
        {50, 50, 150, 130, 11.0, 13.0, 20.0, 20.0 * std::pow(1000.0, 0.5)},     // through the bottom
        {50, 50, -20, 60, 10.0, 11.0, 20.0 * std::pow(1000.0, 0.4), 20.0 * std::pow(1000.0, 0.5)},
        {50, 50, 250, 60, 11.0, 14.0, 20.0 * std::pow(1000.0, 0.4), 20.0 * std::pow(1000.0, 0.5)},
        {0, 0, 200, 100, 10.0, 14.0, 20.0, 20000.0},  // the full card
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        const auto w = SpectralSelectionRules::drag(CARD, c.ax, c.ay, c.x, c.y);
        ASSERT_TRUE(w.has_value());
        EXPECT_NEAR(w->start, c.start, 1e-9);
        EXPECT_NEAR(w->end, c.end, 1e-9);
        EXPECT_NEAR(w->lowHz, c.low, 1e-6);
        EXPECT_NEAR(w->highHz, c.high, 1e-6);
    }
    // An engine spectrogram's range: 30 Hz and half the rate.
    const auto engine = SpectralSelectionAxes::of(200, 100, 30.0, 22050.0, 10.0, 14.0);
    const auto full = SpectralSelectionRules::drag(engine, 0, 0, 200, 100);
    ASSERT_TRUE(full.has_value());
    EXPECT_NEAR(full->lowHz, 30.0, 1e-9);
    EXPECT_NEAR(full->highHz, 22050.0, 1e-6);
    EXPECT_FALSE(SpectralSelectionRules::drag(SpectralSelectionAxes::of(0, 100, {}, {}, 0, 1), 0, 0, 5, 5));
    EXPECT_FALSE(SpectralSelectionRules::drag(SpectralSelectionAxes::of(100, 0, {}, {}, 0, 1), 0, 0, 5, 5));
}

TEST(SpectralSelectionRules, PatchAndAmount) {
    const QRectF patch = SpectralSelectionRules::patch(CARD, 11.0, 13.0, 20.0 * std::pow(1000.0, 0.2),
                                                       20.0 * std::pow(1000.0, 0.8));
    EXPECT_NEAR(patch.x(), 50.0, 1e-9);
    EXPECT_NEAR(patch.y(), 20.0, 1e-9);
    EXPECT_NEAR(patch.width(), 100.0, 1e-9);
    EXPECT_NEAR(patch.height(), 60.0, 1e-9);
    // A band wholly below fMin: a 1-point strip centred on the bottom edge.
    const QRectF low = SpectralSelectionRules::patch(CARD, 11.0, 13.0, 5.0, 10.0);
    EXPECT_NEAR(low.y(), 99.5, 1e-9);
    EXPECT_NEAR(low.height(), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(SpectralSelectionRules::amountAfterDrag(0.3), 0.3);
    EXPECT_DOUBLE_EQ(SpectralSelectionRules::amountAfterDrag(0.0), 0.5);
}

}  // namespace repair_canvas_rules_test
}  // namespace velmar::ui::viz
