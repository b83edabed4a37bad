// Short-term dynamics on signals whose window levels are known by hand, the timeline step for
// long files, the verdict boundaries and the Uncompress calibration.
#include "restore/dynamics_measurement.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::restore {
namespace dynamics_measurement_test {

// A two-channel buffer at `rate` Hz whose every channel holds `value_per_second[s]` over second s.
AudioBuffer stepped(const std::vector<double>& value_per_second, int rate) {
    AudioBuffer x(2, value_per_second.size() * static_cast<std::size_t>(rate));
    for (std::size_t i = 0; i < x.frames(); ++i) {
        x[0][i] = x[1][i] = value_per_second[i / static_cast<std::size_t>(rate)];
    }
    return x;
}

TEST(MeasureDynamics, LevelsOfThreeSecondWindowsASecondApart) {
    // 12 s: 0.1 for six seconds, then 0.001. Windows start at 0 .. 8 s (start < 12 - 3).
    // Windows 0-3: -20 dB; window 4 holds 2 s of 0.1 and 1 s of 0.001, window 5 the reverse
    // proportion; windows 6-8: -60 dB, more than 20 dB under the loudest, so not kept.
    std::vector<double> values(12, 0.001);
    std::fill(values.begin(), values.begin() + 6, 0.1);
    const DynamicsMeasurement d = measure_dynamics(stepped(values, 1000), 1000);
    ASSERT_TRUE(d.measured);
    const double w4 = 10.0 * std::log10((2.0 * 0.01 + 1e-6) / 3.0);
    const double w5 = 10.0 * std::log10((0.01 + 2e-6) / 3.0);
    // Kept, sorted: w5, w4, -20 x 4. P10 at position 0.5, P95 at 4.75.
    EXPECT_NEAR(d.p10_db, w5 + 0.5 * (w4 - w5), 1e-9);
    EXPECT_NEAR(d.p95_db, -20.0, 1e-9);
    EXPECT_NEAR(d.short_term_spread_db, d.p95_db - d.p10_db, 1e-12);
    const double mean = (4.0 * -20.0 + w4 + w5) / 6.0;
    const double variance =
        (4.0 * (-20.0 - mean) * (-20.0 - mean) + (w4 - mean) * (w4 - mean) + (w5 - mean) * (w5 - mean)) / 6.0;
    EXPECT_NEAR(d.short_term_sd_db, std::sqrt(variance), 1e-9);
    // The timeline holds all nine levels, the quiet ones included, to two decimals.
    const std::vector<double> expected = {-20.0, -20.0, -20.0, -20.0, std::round(w4 * 100) / 100,
                                          std::round(w5 * 100) / 100, -60.0, -60.0, -60.0};
    ASSERT_EQ(d.timeline.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_DOUBLE_EQ(d.timeline[k], expected[k]) << k;
    EXPECT_EQ(d.timeline_hop_sec, 1.0);
}

TEST(MeasureDynamics, LongFilesThinTheTimeline) {
    // 300 s: 297 levels, every second one kept (149 values), two seconds apart.
    const int rate = 800;
    AudioBuffer x(2, 300 * rate);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        x[0][i] = x[1][i] = 0.25 * std::sin(2.0 * std::numbers::pi * 50.0 * static_cast<double>(i) / rate);
    }
    const DynamicsMeasurement d = measure_dynamics(x, rate);
    ASSERT_TRUE(d.measured);
    EXPECT_EQ(d.timeline.size(), 149u);
    EXPECT_EQ(d.timeline_hop_sec, 2.0);
    EXPECT_NEAR(d.timeline.front(), std::round(20.0 * std::log10(0.25 / std::sqrt(2.0)) * 100) / 100, 1e-12);
    EXPECT_NEAR(d.short_term_spread_db, 0.0, 1e-9);
}

TEST(MeasureDynamics, TooShortOrSilentMeasuresNothing) {
    for (const AudioBuffer& x : {stepped(std::vector<double>(5, 0.5), 1000),   // two windows
                                 stepped(std::vector<double>(3, 0.5), 1000),   // none
                                 stepped(std::vector<double>(30, 0.0), 1000),  // all below 1e-6
                                 AudioBuffer(2, 0)}) {
        const DynamicsMeasurement d = measure_dynamics(x, 1000);
        EXPECT_FALSE(d.measured);
        EXPECT_EQ(d.short_term_sd_db, 0.0);
        EXPECT_EQ(d.short_term_spread_db, 0.0);
        EXPECT_TRUE(d.timeline.empty());
    }
}

TEST(DynamicsVerdict, Boundaries) {
    EXPECT_EQ(dynamics_verdict(5.0), "Healthy dynamics");
    EXPECT_EQ(dynamics_verdict(4.99), "Fairly compressed");
    EXPECT_EQ(dynamics_verdict(3.0), "Fairly compressed");
    EXPECT_EQ(dynamics_verdict(2.99), "Heavily compressed");
    EXPECT_EQ(dynamics_verdict(0.0), "Heavily compressed");
}

TEST(CalibratedUncompressAmount, ProportionalToTheRangeGained) {
    EXPECT_EQ(calibrated_uncompress_amount(5.0, 9.0), 0.0);
    EXPECT_NEAR(calibrated_uncompress_amount(2.0, 6.0), 0.7875, 1e-12);  // 3.15 / 4.0
    EXPECT_EQ(calibrated_uncompress_amount(2.0, 2.04), 1.0);             // gains less than 0.05 LU
    EXPECT_EQ(calibrated_uncompress_amount(2.0, 1.0), 1.0);              // a pass that loses range
    EXPECT_EQ(calibrated_uncompress_amount(4.0, 4.5), 1.0);              // 1.15 / 0.5, clamped
    EXPECT_NEAR(calibrated_uncompress_amount(4.9, 20.0), 0.25 / 15.1, 1e-12);
}

}  // namespace
}  // namespace velmar::restore
