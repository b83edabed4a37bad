// The fused per-frame detector and the piecewise whole-channel peaks against the plain
// interpolation they summarise (resample_peak_chunk, kept whole and scanned).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/engine_error.h"
#include "dsp/true_peak.h"

namespace velmar::dsp {
namespace frame_peaks_test {

std::vector<double> test_signal(std::size_t n) {
    std::vector<double> x(n);
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        x[i] = (static_cast<double>(state >> 8) / 8388608.0 - 1.0) * (0.2 + 0.8 * ((i / 1500) % 2));
    }
    return x;
}

TEST(InterpolatedFramePeaks, EqualTheLargestInterpolatedSampleOfEachFrame) {
    const auto x = test_signal(6000);
    for (const int factor : {2, 4, 8}) {
        for (const bool single : {false, true}) {
            // A range that starts and ends away from the signal's edges and crosses blocks.
            const std::size_t start = 37, end = 5003;
            std::vector<double> peaks(end - start);
            interpolated_frame_peaks(x, start, end, factor, DENSE_PEAK_KAISER_BETA, single, peaks);
            const std::vector<float> xf(x.begin(), x.end());
            std::vector<float> upf((end - start) * static_cast<std::size_t>(factor));
            std::vector<double> up;
            if (single) {
                resample_peak_chunk(std::span<const float>(xf), start, end, factor, DENSE_PEAK_KAISER_BETA, upf);
            } else {
                up = resample_peak_chunk(x, start, end, factor, DENSE_PEAK_KAISER_BETA);
            }
            for (std::size_t k = 0; k < end - start; ++k) {
                double expected = 0.0;
                for (std::size_t p = 0; p < static_cast<std::size_t>(factor); ++p) {
                    const std::size_t j = k * static_cast<std::size_t>(factor) + p;
                    expected = std::max(expected, single ? static_cast<double>(std::abs(upf[j])) : std::abs(up[j]));
                }
                ASSERT_EQ(peaks[k], expected) << factor << " " << single << " " << k;
            }
        }
    }
}

TEST(InterpolatedFramePeaks, RefusesARangeOutsideTheSignal) {
    const auto x = test_signal(100);
    std::vector<double> peaks(10);
    EXPECT_THROW(interpolated_frame_peaks(x, 95, 105, 4, DENSE_PEAK_KAISER_BETA, false, peaks), EngineError);
    EXPECT_THROW(interpolated_frame_peaks(x, 0, 20, 4, DENSE_PEAK_KAISER_BETA, false, peaks), EngineError);
}

TEST(ChunkedPolyphasePeak, ManyPiecesGiveThePeakOfTheWholeInterpolation) {
    // Long enough for several pieces; the loudest frame sits in a late one.
    auto x = test_signal(700000);
    x[650001] = 1.5;
    const auto up = resample_peak_chunk(x, 0, x.size(), 4, DENSE_PEAK_KAISER_BETA);
    double expected = 0.0;
    for (const double v : up) expected = std::max(expected, std::abs(v));
    EXPECT_EQ(chunked_polyphase_peak(std::span<const double>(x), 4, DENSE_PEAK_KAISER_BETA), expected);
    // A NaN anywhere, in any piece, makes the peak NaN.
    x[400000] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(chunked_polyphase_peak(std::span<const double>(x), 4, DENSE_PEAK_KAISER_BETA)));
}

}  // namespace
}  // namespace velmar::dsp
