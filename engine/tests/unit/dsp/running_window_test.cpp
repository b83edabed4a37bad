#include "dsp/running_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

namespace velmar::dsp {
namespace running_window_test {

// Direct definition: window of L covering floor(L/2) before and L - 1 - floor(L/2) after,
// edge values repeated.
std::vector<double> direct_average(const std::vector<double>& v, std::size_t window) {
    const auto n = static_cast<std::ptrdiff_t>(v.size());
    const auto before = static_cast<std::ptrdiff_t>(window / 2);
    const auto after = static_cast<std::ptrdiff_t>(window) - 1 - before;
    std::vector<double> out(v.size());
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        double sum = 0.0;
        for (std::ptrdiff_t j = k - before; j <= k + after; ++j) sum += v[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(j, 0, n - 1))];
        out[static_cast<std::size_t>(k)] = sum / static_cast<double>(window);
    }
    return out;
}

TEST(CentredMovingAverage, MatchesTheCentredDefinitionForOddAndEvenWindows) {
    const std::vector<double> v{3.0, 1.0, 4.0, 1.0, 5.0, 9.0, 2.0, 6.0, 5.0, 3.0, 5.0};
    for (std::size_t window : {1u, 2u, 3u, 4u, 5u, 6u, 11u, 30u}) {
        const auto got = centred_moving_average(v, window);
        const auto want = direct_average(v, window);
        ASSERT_EQ(got.size(), v.size());
        for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "L=" << window << " i=" << i;
    }
    // Hand values for L = 4 (two before, one after): frame 0 averages 3, 3, 3, 1.
    const auto four = centred_moving_average(v, 4);
    EXPECT_DOUBLE_EQ(four[0], 10.0 / 4.0);
    EXPECT_DOUBLE_EQ(four[10], (5.0 + 3.0 + 5.0 + 5.0) / 4.0);
}

TEST(CentredMovingAverage, AWindowOfZerosIsExactlyZeroAfterABurst) {
    std::vector<double> v(200, 0.0);
    for (std::size_t i = 10; i < 20; ++i) v[i] = 0.1 * static_cast<double>(i) + 1e-9;  // values that leave rounding
    const auto avg = centred_moving_average(v, 7);
    for (std::size_t i = 30; i < v.size(); ++i) EXPECT_EQ(avg[i], 0.0) << i;
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(avg[i], 0.0) << i;
    EXPECT_GT(avg[15], 0.0);
    EXPECT_TRUE(centred_moving_average(std::vector<double>{}, 5).empty());
}

// A sequence with zero stretches, bursts and uneven values, from a fixed recurrence.
std::vector<double> uneven_sequence(std::size_t n) {
    std::vector<double> v(n, 0.0);
    unsigned state = 12345u;
    for (std::size_t i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        if ((i / 700) % 3 != 1) v[i] = static_cast<double>(state >> 8) / 16777216.0 * 0.37 + 1e-9;
    }
    return v;
}

TEST(CentredMovingAverageStream, AnySplitIntoPiecesGivesTheWholeRunsBits) {
    const std::vector<double> v = uneven_sequence(5000);
    for (std::size_t window : {1u, 2u, 7u, 64u, 1001u, 6000u}) {
        const std::vector<double> whole = centred_moving_average(v, window);
        const std::vector<double> direct = direct_average(v, window);
        for (std::size_t i = 0; i < v.size(); ++i) ASSERT_NEAR(whole[i], direct[i], 1e-9) << "L=" << window << " i=" << i;
        for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 999u, 5000u}) {
            CentredMovingAverageStream stream(window);
            std::vector<double> got;
            for (std::size_t begin = 0; begin < v.size(); begin += piece) {
                const std::size_t count = std::min(piece, v.size() - begin);
                stream.push(std::span<const double>(v).subspan(begin, count), got);
                // Averages come out as soon as their windows are complete, never later.
                const std::size_t complete = begin + count > window ? begin + count - window / 2 : 0;
                ASSERT_GE(got.size() + 1, std::min(complete, v.size())) << "L=" << window << " piece=" << piece;
            }
            stream.finish(got);
            ASSERT_EQ(got.size(), v.size());
            for (std::size_t i = 0; i < v.size(); ++i) {
                ASSERT_EQ(got[i], whole[i]) << "L=" << window << " piece=" << piece << " i=" << i;
            }
        }
    }
}

TEST(CentredMovingAverageStream, SequencesShorterThanTheWindowRepeatTheirEnds) {
    // L = 5 over {2, 4}: frame 0 sees 2, 2, 2, 4, 4 and frame 1 sees 2, 2, 4, 4, 4.
    CentredMovingAverageStream stream(5);
    std::vector<double> got;
    stream.push(std::vector<double>{2.0}, got);
    stream.push(std::vector<double>{4.0}, got);
    EXPECT_TRUE(got.empty());
    stream.finish(got);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[0], 14.0 / 5.0);
    EXPECT_DOUBLE_EQ(got[1], 16.0 / 5.0);

    CentredMovingAverageStream empty(5);
    std::vector<double> none;
    empty.finish(none);
    EXPECT_TRUE(none.empty());
}

TEST(CentredMovingAverage, LongSequencesFedInPiecesStillMatchTheDefinition) {
    const std::vector<double> v = uneven_sequence(200000);
    const std::vector<double> got = centred_moving_average(v, 9);
    const std::vector<double> want = direct_average(v, 9);
    ASSERT_EQ(got.size(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-12) << i;
}

}  // namespace running_window_test
}  // namespace velmar::dsp
