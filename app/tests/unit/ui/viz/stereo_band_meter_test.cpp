// One stereo band's readings from hand-made sample frames, the readout texts, and the tile's
// low-signal and play-to-analyze gates on a manual scheduler.
#include "ui/viz/stereo_band_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scheduling/manual_scheduler.h"

namespace velmar::ui::viz {
namespace stereo_band_meter_test {

using playback::StereoScopeSample;

std::vector<StereoScopeSample> frame(int n, double mid, double side) {
    return std::vector<StereoScopeSample>(static_cast<size_t>(n), StereoScopeSample{static_cast<float>(mid), static_cast<float>(side)});
}

// A frame of constant mid = side / 0 (mono) at the given RMS in dBFS: RMS = sqrt(mid² / 2).
std::vector<StereoScopeSample> monoAt(double dbfs) { return frame(64, std::sqrt(2.0) * std::pow(10.0, dbfs / 20.0), 0.0); }

TEST(StereoBandMeter, MeasuresHandMadeFrames) {
    const double r = 0.70710678;
    struct Case {
        const char* name;
        std::vector<StereoScopeSample> samples;
        double rms, correlation;
        int width;
        bool reliable;
        double left, right;
    };
    const std::vector<Case> cases{
        {"full-scale mono", frame(64, std::sqrt(2.0), 0.0), 0.0, 1.0, 0, true, 1.0, 1.0},
        {"left only", frame(64, r, r), -3.0103, 0.0, 100, true, 1.0, 0.0},
        {"side half of mid", frame(64, 0.5, 0.25), 20 * std::log10(std::sqrt((0.25 + 0.0625) / 2)), 0.6, 50, true, -1, -1},
        {"anti-phase", frame(64, 0.0, 0.5), 20 * std::log10(0.5 / std::sqrt(2.0)), -1.0, 100, true, -1, -1},
    };
    for (const Case& c : cases) {
        const StereoBandMeter m = StereoBandMeter::measure(c.samples);
        EXPECT_NEAR(m.metrics.rmsDBFS, c.rms, 1e-3) << c.name;
        EXPECT_NEAR(m.metrics.correlation, c.correlation, 1e-6) << c.name;
        EXPECT_EQ(m.metrics.widthPercent, c.width) << c.name;
        EXPECT_EQ(m.metrics.isReliable, c.reliable) << c.name;
        if (c.left >= 0) {
            EXPECT_NEAR(m.left, c.left, 1e-6) << c.name;
        }
        if (c.right >= 0) {
            EXPECT_NEAR(m.right, c.right, 1e-6) << c.name;
        }
    }
}

TEST(StereoBandMeter, ShortOrEmptyFramesGiveNeutralMetrics) {
    EXPECT_EQ(StereoBandMeter::measure({}), StereoBandMeter{});
    const StereoBandMeter neutral;
    EXPECT_DOUBLE_EQ(neutral.metrics.correlation, 1.0);
    EXPECT_DOUBLE_EQ(neutral.metrics.rmsDBFS, -120.0);
    // 63 samples: no metrics, but levels: a -24 dBFS left channel fills half the rail.
    const double leftAmp = std::pow(10.0, -24.0 / 20.0);
    const StereoBandMeter short63 = StereoBandMeter::measure(frame(63, leftAmp / std::sqrt(2.0) * 1.0, leftAmp / std::sqrt(2.0)));
    EXPECT_EQ(short63.metrics, StereoScopeMetrics{});
    EXPECT_NEAR(short63.left, 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(short63.right, 0.0);
    // Digital silence of 64 samples stays neutral too.
    EXPECT_EQ(StereoBandMeter::measure(frame(64, 0.0, 0.0)).metrics, StereoScopeMetrics{});
}

TEST(StereoBandMeter, ReliableFromMinus52) {
    EXPECT_NEAR(StereoBandMeter::measure(monoAt(-52.0)).metrics.rmsDBFS, -52.0, 1e-5);
    EXPECT_TRUE(StereoBandMeter::measure(monoAt(-51.999)).metrics.isReliable);
    EXPECT_FALSE(StereoBandMeter::measure(monoAt(-52.5)).metrics.isReliable);
}

TEST(StereoBandMeter, ReadoutTexts) {
    StereoScopeMetrics m;
    m.widthPercent = 42;
    m.correlation = -0.0;
    EXPECT_EQ(stereoWidthText(m, true), QStringLiteral("WIDTH 42%"));
    EXPECT_EQ(stereoCorrelationText(m, true), QStringLiteral("CORR +0.00"));
    m.correlation = -0.004;
    EXPECT_EQ(stereoCorrelationText(m, true), QStringLiteral("CORR +0.00"));
    m.correlation = -0.5;
    EXPECT_EQ(stereoCorrelationText(m, true), QStringLiteral("CORR -0.50"));
    m.correlation = 0.534;
    EXPECT_EQ(stereoCorrelationText(m, true), QStringLiteral("CORR +0.53"));
    EXPECT_EQ(stereoWidthText(m, false), QStringLiteral("WIDTH —"));
    EXPECT_EQ(stereoCorrelationText(m, false), QStringLiteral("CORR —"));
}

// Readings of a band at `dbfs`, reliable from -52 dBFS as the meter defines it.
StereoScopeMetrics at(double dbfs) { return StereoScopeMetrics{0.8, 30, dbfs, dbfs >= -52.0}; }

struct StereoBandTileGatesTest : ::testing::Test {
    std::shared_ptr<scheduling::ManualScheduler> clock = std::make_shared<scheduling::ManualScheduler>();
    StereoBandTileGates gates{clock};
};

TEST_F(StereoBandTileGatesTest, LowSignalShowsAfterTheDelayWithHysteresis) {
    gates.appear(at(-20), true);
    gates.updateMetrics(at(-60));
    clock->advanceMs(599);
    EXPECT_FALSE(gates.lowSignalVisible());
    clock->advanceMs(1);
    EXPECT_TRUE(gates.lowSignalVisible());
    EXPECT_EQ(gates.overlayTitle(), QStringLiteral("No signal yet"));
    gates.updateMetrics(at(-50));
    clock->advanceMs(1000);
    EXPECT_TRUE(gates.lowSignalVisible());
    gates.updateMetrics(at(-49));
    EXPECT_FALSE(gates.lowSignalVisible());
    // The readings held from before the dip are shown meanwhile.
    EXPECT_NEAR(gates.shownMetrics(at(-60)).rmsDBFS, -49.0, 1e-6);
}

TEST_F(StereoBandTileGatesTest, AShortDipNeverShowsTheOverlay) {
    gates.appear(at(-20), true);
    gates.updateMetrics(at(-57));
    clock->advanceMs(400);
    gates.updateMetrics(at(-53));
    clock->advanceMs(2000);
    EXPECT_FALSE(gates.lowSignalVisible());
    EXPECT_FALSE(gates.lowSignalPending());
}

TEST_F(StereoBandTileGatesTest, StoppingShowsPlayToAnalyzeAndRestartingSoonerNever) {
    gates.appear(at(-20), true);
    EXPECT_TRUE(gates.live(at(-20)));
    gates.updatePlaying(false);
    EXPECT_FALSE(gates.live(at(-20)));
    EXPECT_EQ(stereoWidthText(gates.shownMetrics(at(-20)), gates.live(at(-20))), QStringLiteral("WIDTH —"));
    clock->advanceMs(600);
    EXPECT_TRUE(gates.playToAnalyzeVisible());
    EXPECT_EQ(gates.overlayTitle(), QStringLiteral("Play to analyze"));
    gates.updatePlaying(true);
    EXPECT_FALSE(gates.playToAnalyzeVisible());
    gates.updatePlaying(false);
    clock->advanceMs(300);
    gates.updatePlaying(true);
    clock->advanceMs(2000);
    EXPECT_FALSE(gates.playToAnalyzeVisible());
}

TEST_F(StereoBandTileGatesTest, StoppingHidesTheLowSignalOverlayAtOnce) {
    gates.appear(at(-60), true);
    clock->advanceMs(600);
    ASSERT_TRUE(gates.lowSignalVisible());
    gates.updatePlaying(false);
    EXPECT_FALSE(gates.lowSignalVisible());
}

TEST_F(StereoBandTileGatesTest, UnreliableReadingsNeverReplaceHeldOnes) {
    gates.appear(at(-20), true);
    const StereoScopeMetrics quiet = at(-52.5);
    EXPECT_FALSE(quiet.isReliable);
    gates.updateMetrics(quiet);
    EXPECT_EQ(gates.shownMetrics(quiet), at(-20));
    EXPECT_TRUE(gates.live(quiet));
    // A tile with nothing reliable ever (a missing band) is never live.
    StereoBandTileGates missing(clock);
    missing.appear(StereoScopeMetrics{}, true);
    EXPECT_FALSE(missing.live(StereoScopeMetrics{}));
}

}  // namespace stereo_band_meter_test
}  // namespace velmar::ui::viz
