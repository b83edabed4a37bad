#include "dsp/saturation_oversampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/resample.h"
#include "unit/dsp/test_signals.h"

namespace velmar::dsp {
namespace saturation_oversampler_test {

using test_signals::noise;

// Block by block, the result is exactly that of resampling the whole signal up, processing it
// and resampling it down, at every length (including shorter than the filter and than a block).
TEST(OversampledProcess, EqualsWholeSignalResampling) {
    const auto cube = [](std::span<double> b) {
        for (double& v : b) v = v * v * v;
    };
    for (long factor : {2L, 3L, 4L}) {
        for (std::size_t n : {std::size_t{1}, std::size_t{5}, std::size_t{100}, std::size_t{4096}, std::size_t{10001}}) {
            const auto x = noise(n, static_cast<unsigned>(n + factor));
            auto up = resample_saturation(x, factor, 1);
            cube(up);
            const auto want = resample_saturation(up, 1, factor);
            const auto got = oversampled_process(x, factor, cube);
            ASSERT_EQ(got.size(), n);
            ASSERT_EQ(want.size(), n);
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(got[i], want[i]) << factor << " " << n << " " << i;
        }
    }
}

TEST(OversampledProcess, BlocksArriveInOrderAndCoverTheUpsampledSignal) {
    const auto x = noise(9000, 3);
    std::size_t seen = 0;
    std::vector<double> collected;
    (void)oversampled_process(x, 4, [&](std::span<double> b) {
        seen += b.size();
        collected.insert(collected.end(), b.begin(), b.end());
    });
    EXPECT_EQ(seen, 4 * x.size());
    EXPECT_EQ(collected, resample_saturation(x, 4, 1));
}

TEST(OversampledProcess, FactorOneProcessesACopyAtTheBaseRate) {
    const auto x = noise(5000, 4);
    const auto y = oversampled_process(x, 1, [](std::span<double> b) {
        for (double& v : b) v *= 2.0;
    });
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y[i], 2.0 * x[i]);
    EXPECT_EQ(oversampled_process(x, 0, [](std::span<double>) {}), x);
    EXPECT_TRUE(oversampled_process(std::vector<double>{}, 2, [](std::span<double>) {}).empty());
}

// Fed in pieces of any size (1 among them, sizes that divide nothing), the stream gives the
// whole-signal samples, bit for bit, with every output given once all input is in.
TEST(OversampledStream, PiecesOfAnySizeGiveTheWholeSignalBits) {
    const auto cube = [](std::span<double> b) {
        for (double& v : b) v = v * v * v;
    };
    for (long factor : {1L, 2L, 4L}) {
        const std::size_t n = 10001;
        const auto x = noise(n, static_cast<unsigned>(7 + factor));
        std::vector<double> want(x.begin(), x.end());
        if (factor > 1) {
            auto up = resample_saturation(x, factor, 1);
            cube(up);
            want = resample_saturation(up, 1, factor);
        } else {
            cube(want);
        }
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4095}, std::size_t{6000}, n}) {
            OversampledStream stream(n, factor, cube);
            std::vector<double> got;
            for (std::size_t a = 0; a < n; a += piece) {
                stream.push(std::span<const double>(x).subspan(a, std::min(piece, n - a)), got);
                ASSERT_LE(got.size(), a + std::min(piece, n - a));
            }
            ASSERT_EQ(got.size(), n) << factor << " " << piece;
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(got[i], want[i]) << factor << " " << piece << " " << i;
        }
    }
}

}  // namespace
}  // namespace velmar::dsp
