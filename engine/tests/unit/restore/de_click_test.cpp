#include "restore/de_click.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace de_click_test {

constexpr double RATE = 44100.0;

// Three-sample clicks (+0.4, -0.3, +0.2) added at `positions`.
std::vector<double> with_clicks(std::vector<double> x, const std::vector<std::size_t>& positions) {
    for (const std::size_t p : positions) {
        x[p] += 0.4;
        x[p + 1] -= 0.3;
        x[p + 2] += 0.2;
    }
    return x;
}

std::vector<std::size_t> click_positions(std::size_t first, std::size_t spacing, std::size_t count) {
    std::vector<std::size_t> p;
    for (std::size_t i = 0; i < count; ++i) p.push_back(first + i * spacing);
    return p;
}

double max_error(const std::vector<double>& a, const std::vector<double>& b, std::size_t from, std::size_t to) {
    double e = 0.0;
    for (std::size_t i = from; i < to; ++i) e = std::max(e, std::abs(a[i] - b[i]));
    return e;
}

TEST(DeClick, RemovesClicksFromA50HzSineAndLeavesTheRestAlone) {
    const std::size_t n = 2 * 44100;
    const auto clean_l = test::sine(n, RATE, 50.0, 0.5);
    const auto clean_r = test::sine(n, RATE, 50.0, 0.5, 1.0);
    const auto clicks = click_positions(4410, 6615, 12);  // every 150 ms from 0.1 s
    const AudioBuffer input = test::stereo(with_clicks(clean_l, clicks), with_clicks(clean_r, clicks));
    const AudioBuffer out = de_click(input, RATE, 1.0);
    ASSERT_EQ(out.channel_count(), 2u);
    ASSERT_EQ(out.frames(), n);
    const std::size_t near = 88;  // 2 ms
    const std::vector<double>* clean[] = {&clean_l, &clean_r};
    for (std::size_t c = 0; c < 2; ++c) {
        for (const std::size_t p : clicks) {
            // The click was 0.4 high; the rebuilt stretch lies within 1 % of full scale of the sine
            // (more than 32 dB below the click).
            EXPECT_LT(max_error(out[c], *clean[c], p - near, p + near), 0.01) << "channel " << c << " click " << p;
        }
        // Away from the clicks nothing changes.
        for (std::size_t i = 0; i < n; ++i) {
            const bool close = std::any_of(clicks.begin(), clicks.end(), [&](std::size_t p) { return i + near >= p && i <= p + near; });
            if (!close) {
                ASSERT_EQ(out[c][i], input[c][i]) << "channel " << c << " frame " << i;
            }
        }
    }
}

TEST(DeClick, NoiseWithoutClicksIsLeftNearlyUntouched) {
    const std::size_t n = 2 * 44100;
    const AudioBuffer input = test::stereo(test::gaussian(n, 0.1, 1), test::gaussian(n, 0.1, 2));
    const AudioBuffer out = de_click(input, RATE, 1.0);
    std::size_t changed = 0;
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < n; ++i) changed += out[c][i] != input[c][i] ? 1 : 0;
    }
    EXPECT_LT(static_cast<double>(changed), 0.001 * 2.0 * static_cast<double>(n));
}

TEST(DeClick, EnhancedVariantPredictsIsolatedRunsAndStrengthScalesTheRepair) {
    // 12-sample noise bursts on a 1 kHz tone: a straight line across the burst is far off the
    // tone; the two-sided prediction follows it.
    const std::size_t n = 44100;
    const auto clean = test::sine(n, RATE, 1000.0, 0.5);
    const std::vector<std::size_t> bursts = {10000, 30000};
    std::vector<double> damaged = clean;
    const auto burst = test::gaussian(12, 0.3, 9);
    for (const std::size_t p : bursts) {
        for (std::size_t i = 0; i < 12; ++i) damaged[p + i] += burst[i];
    }
    const AudioBuffer input = test::mono(damaged);
    const AudioBuffer basic = de_click(input, RATE, 1.0);
    DeClickSettings enhanced;
    enhanced.enhanced = true;
    const AudioBuffer predicted = de_click(input, RATE, 1.0, enhanced);
    for (const std::size_t p : bursts) {
        EXPECT_GT(max_error(basic[0], clean, p - 40, p + 50), 0.1) << p;
        EXPECT_LT(max_error(predicted[0], clean, p - 40, p + 50), 0.01) << p;
    }
    enhanced.strength = 0.25;
    const AudioBuffer quarter = de_click(input, RATE, 1.0, enhanced);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_NEAR(quarter[0][i] - input[0][i], 0.25 * (predicted[0][i] - input[0][i]), 1e-15) << i;
    }
    // Without the enhanced variant the strength does nothing.
    DeClickSettings weak;
    weak.strength = 0.25;
    EXPECT_EQ(de_click(input, RATE, 1.0, weak).channels, basic.channels);
}

TEST(DeClick, ClickInTheFirstFramesAndZeroAmountStayUnchanged) {
    const std::size_t n = 44100;
    const auto clean = test::sine(n, RATE, 50.0, 0.5);
    const AudioBuffer input = test::mono(with_clicks(clean, {5, 20000}));
    const AudioBuffer out = de_click(input, RATE, 1.0);
    for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(out[0][i], input[0][i]) << i;
    EXPECT_LT(max_error(out[0], clean, 19900, 20100), 0.01);
    EXPECT_EQ(de_click(input, RATE, 0.0).channels, input.channels);
    EXPECT_EQ(de_click(test::mono({0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0}), RATE, 1.0).channels[0].size(), 7u);
}

TEST(DeClick, MouthClicksRepairOnlyShortRuns) {
    // A cluster of clicks 40 frames apart spans about 7 ms: De-click rebuilds it as one run by a
    // straight line between its unflagged neighbours; the mouth-click form (runs of at most
    // 4 ms) leaves it alone but still repairs a lone click.
    const std::size_t n = 44100;
    const auto clean = test::sine(n, RATE, 50.0, 0.5);
    std::vector<std::size_t> clicks = click_positions(20000, 40, 8);
    clicks.push_back(35000);
    const AudioBuffer input = test::mono(with_clicks(clean, clicks));
    const AudioBuffer general = de_click(input, RATE, 1.0);
    std::size_t first = 0, last = 0;
    for (std::size_t i = 19000; i < 21000; ++i) {
        if (general[0][i] != input[0][i]) {
            if (first == 0) first = i;
            last = i;
        }
    }
    ASSERT_LE(first, 20000u);
    ASSERT_GE(last, 20282u);
    EXPECT_LT(static_cast<double>(last + 1 - first), 0.012 * RATE);
    const double a = input[0][first - 1], b = input[0][last + 1];
    for (std::size_t i = first; i <= last; ++i) {
        const double w = static_cast<double>(i - (first - 1)) / static_cast<double>(last + 1 - (first - 1));
        ASSERT_NEAR(general[0][i], a + (b - a) * w, 1e-12) << i;
    }
    const AudioBuffer mouth = de_mouth_click(input, RATE, 1.0);
    for (std::size_t i = 19950; i < 20400; ++i) ASSERT_EQ(mouth[0][i], input[0][i]) << i;
    EXPECT_LT(max_error(mouth[0], clean, 34950, 35050), 0.01);
}

}  // namespace
}  // namespace velmar::restore
