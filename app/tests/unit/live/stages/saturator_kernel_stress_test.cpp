#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "live/stages/multiband_saturator.h"

namespace velmar::live {
namespace saturator_kernel_stress_test {

// The writer republishes kernels whose taps all carry one value; the reader must always see a
// whole kernel (all 513 taps of one publish), never a mix of two.
TEST(MultibandSaturator, RepublishedKernelsAreNeverTorn) {
    MultibandSaturator sat;
    MultibandSaturatorParameters p;
    p.multiband = true;
    p.linearPhase = true;
    p.sampleRate = 48000.0;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<float> lower(513), upper(513);
        for (int generation = 1; generation <= 20000; ++generation) {
            std::fill(lower.begin(), lower.end(), static_cast<float>(generation));
            std::fill(upper.begin(), upper.end(), static_cast<float>(-generation));
            sat.publishKernels(lower, upper);
        }
        done.store(true);
    });
    int torn = 0;
    float last = 0.0f;
    bool monotonic = true;
    while (!done.load()) {
        sat.beginBuffer(p);
        const SaturatorKernels& k = sat.kernelsInUse();
        for (std::size_t i = 0; i < 513; ++i) {
            if (k.lower[i] != k.lower[0] || k.upper[i] != -k.lower[0]) ++torn;
        }
        if (k.lower[0] < last) monotonic = false;
        last = k.lower[0];
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_TRUE(monotonic);
}

}  // namespace
}  // namespace velmar::live
