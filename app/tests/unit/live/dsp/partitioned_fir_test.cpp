#include "live/dsp/partitioned_fir.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::live {
namespace partitioned_fir_test {

// Deterministic noise in -1..1.
std::vector<float> noise(size_t n, uint32_t seed) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
    return v;
}

// Direct convolution, delayed: y[n] = sum_k h[k] x[n - delay - k].
double direct(const std::vector<float>& x, const std::vector<float>& h, long n, long delay) {
    double sum = 0.0;
    for (long k = 0; k < static_cast<long>(h.size()); ++k) {
        const long i = n - delay - k;
        if (i >= 0 && i < static_cast<long>(x.size())) sum += double(h[k]) * double(x[i]);
    }
    return sum;
}

std::vector<VelmarFIROutput> run(PartitionedFIR& fir, const std::vector<float>& left, const std::vector<float>& right) {
    std::vector<VelmarFIROutput> out;
    out.reserve(left.size());
    for (size_t n = 0; n < left.size(); ++n) out.push_back(fir.process(left[n], right[n]));
    return out;
}

TEST(PartitionedFIR, UnitKernelGivesTheInputOneBlockLateLikeTheDryPath) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        auto fir = PartitionedFIR::make(32769, mode);
        ASSERT_TRUE(fir);
        const std::vector<float> one{1.0f};
        ASSERT_TRUE(fir->publish(one, one, 48000.0));
        const auto left = noise(1500, 1), right = noise(1500, 2);
        const auto out = run(*fir, left, right);
        for (size_t n = 0; n < out.size(); ++n) {
            const float l = n >= 256 ? left[n - 256] : 0.0f;
            const float r = n >= 256 ? right[n - 256] : 0.0f;
            ASSERT_NEAR(out[n].wet1Left, l, 1e-6) << n;
            ASSERT_NEAR(out[n].wet1Right, r, 1e-6) << n;
            ASSERT_EQ(out[n].dryLeft, l) << n;
            ASSERT_EQ(out[n].dryRight, r) << n;
            if (mode == 0) {
                ASSERT_EQ(out[n].wet2Left, 0.0f);
                ASSERT_EQ(out[n].wet2Right, 0.0f);
            } else {
                ASSERT_NEAR(out[n].wet2Left, l, 1e-6) << n;
            }
        }
    }
}

TEST(PartitionedFIR, BeforeAnyKernelWetIsSilentAndDryIsOneBlockLate) {
    auto fir = PartitionedFIR::make(1025, 0);
    ASSERT_TRUE(fir);
    const auto x = noise(700, 3);
    const auto out = run(*fir, x, x);
    for (size_t n = 0; n < out.size(); ++n) {
        EXPECT_EQ(out[n].wet1Left, 0.0f);
        EXPECT_EQ(out[n].dryLeft, n >= 256 ? x[n - 256] : 0.0f);
    }
}

TEST(PartitionedFIR, ConvolvesLikeTheDirectSumAcrossPartitions) {
    const auto a = noise(301, 11), b = noise(301, 12);  // two partitions, the second partly filled
    const auto left = noise(2000, 13), right = noise(2000, 14);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        auto fir = PartitionedFIR::make(1025, mode);
        ASSERT_TRUE(fir);
        ASSERT_TRUE(fir->publish(a, b, 44100.0));
        const auto out = run(*fir, left, right);
        for (long n = 0; n < static_cast<long>(out.size()); ++n) {
            ASSERT_NEAR(out[n].wet1Left, direct(left, a, n, 256), 2e-5) << n;
            if (mode == 0) {
                ASSERT_NEAR(out[n].wet1Right, direct(right, b, n, 256), 2e-5) << n;
                ASSERT_EQ(out[n].wet2Left, 0.0f);
                ASSERT_EQ(out[n].wet2Right, 0.0f);
            } else {
                ASSERT_NEAR(out[n].wet1Right, direct(right, a, n, 256), 2e-5) << n;
                ASSERT_NEAR(out[n].wet2Left, direct(left, b, n, 256), 2e-5) << n;
                ASSERT_NEAR(out[n].wet2Right, direct(right, b, n, 256), 2e-5) << n;
            }
            // Dry: delayed by floor(301 / 2) + 256.
            const long d = n - 150 - 256;
            ASSERT_EQ(out[n].dryLeft, d >= 0 ? left[d] : 0.0f) << n;
        }
    }
}

TEST(PartitionedFIR, PublishRefusesBadKernels) {
    auto fir = PartitionedFIR::make(1025, 0);
    ASSERT_TRUE(fir);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> good(5, 0.2f);
    std::vector<float> nanA = good, infB = good;
    nanA[2] = nan;
    infB[4] = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        const float* a;
        const float* b;
        int32_t count;
        double rate;
        int32_t expected;
    };
    const std::vector<float> even(4, 0.1f), tooLong(1027, 0.0f);
    const Case cases[] = {
        {"accepted", good.data(), good.data(), 5, 48000.0, 1},
        {"lowest rate", good.data(), good.data(), 5, 8000.0, 1},
        {"highest rate", good.data(), good.data(), 5, 768000.0, 1},
        {"capacity", tooLong.data(), tooLong.data(), 1025, 48000.0, 1},
        {"even count", even.data(), even.data(), 4, 48000.0, 0},
        {"too many taps", tooLong.data(), tooLong.data(), 1027, 48000.0, 0},
        {"rate 7999", good.data(), good.data(), 5, 7999.0, 0},
        {"rate 768001", good.data(), good.data(), 5, 768001.0, 0},
        {"rate not finite", good.data(), good.data(), 5, std::numeric_limits<double>::infinity(), 0},
        {"NaN tap", nanA.data(), good.data(), 5, 48000.0, 0},
        {"infinite tap", good.data(), infB.data(), 5, 48000.0, 0},
        {"no taps", good.data(), good.data(), 0, 48000.0, 0},
        {"null kernel", nullptr, good.data(), 5, 48000.0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velmar_fir_publish(fir->state, c.a, c.b, c.count, c.rate), c.expected) << c.what;
    }
    EXPECT_EQ(velmar_fir_publish(nullptr, good.data(), good.data(), 5, 48000.0), 0);
    EXPECT_FALSE(fir->publish(std::vector<float>(4097, 0.0f), std::vector<float>(4099, 0.0f), 48000.0));
}

TEST(PartitionedFIR, ARefusedPublishKeepsTheAdoptedKernel) {
    auto fir = PartitionedFIR::make(257, 0);
    ASSERT_TRUE(fir);
    ASSERT_TRUE(fir->publish(std::vector<float>{0.5f}, std::vector<float>{0.5f}, 48000.0));
    for (int n = 0; n < 300; ++n) fir->process(1.0f, 1.0f);
    EXPECT_FALSE(fir->publish(std::vector<float>{2.0f, 2.0f}, std::vector<float>{2.0f, 2.0f}, 48000.0));
    for (int n = 0; n < 600; ++n) EXPECT_NEAR(fir->process(1.0f, 1.0f).wet1Left, 0.5f, 1e-6);
}

// Feeds a constant 1 so that the wet output is the sum of the kernel in use; publishes `second`
// at sample 1000 (inside the block 768..1023) after `first`.
std::vector<float> wetAcrossRepublish(const std::vector<float>& first, const std::vector<float>& second, double rate,
                                      int total) {
    auto fir = PartitionedFIR::make(1025, 0);
    EXPECT_TRUE(fir->publish(first, first, rate));
    std::vector<float> wet;
    for (int n = 0; n < total; ++n) {
        if (n == 1000) {
            EXPECT_TRUE(fir->publish(second, second, rate));
        }
        wet.push_back(fir->process(1.0f, 1.0f).wet1Left);
    }
    return wet;
}

TEST(PartitionedFIR, EqualLengthRepublishCrossfadesLinearly) {
    for (auto [rate, blocks] : {std::pair{48000.0, 16}, std::pair{44100.0, 15}}) {
        SCOPED_TRACE(rate);
        const auto wet = wetAcrossRepublish({1.0f}, {-1.0f}, rate, 1024 + blocks * 256 + 512);
        const int ramp = blocks * 256;
        for (int n = 512; n < 1024; ++n) ASSERT_NEAR(wet[n], 1.0f, 1e-6) << n;
        for (int j = 0; j < ramp; ++j) {
            const double expected = 1.0 - 2.0 * (j + 1) / ramp;
            ASSERT_NEAR(wet[1024 + j], expected, 2e-5) << j;
        }
        for (int n = 1024 + ramp; n < static_cast<int>(wet.size()); ++n) ASSERT_NEAR(wet[n], -1.0f, 1e-5) << n;
    }
}

TEST(PartitionedFIR, AnotherLengthSwitchesAtTheNextBlock) {
    const auto wet = wetAcrossRepublish({1.0f}, {0.0f, -1.0f, 0.0f}, 48000.0, 2048);
    for (int n = 512; n < 1024; ++n) ASSERT_NEAR(wet[n], 1.0f, 1e-6) << n;
    for (int n = 1024; n < 2048; ++n) ASSERT_NEAR(wet[n], -1.0f, 1e-6) << n;
}

TEST(PartitionedFIR, APublishDuringACrossfadeRestartsItFromWhereItIs) {
    auto fir = PartitionedFIR::make(1025, 0);
    ASSERT_TRUE(fir->publish(std::vector<float>{1.0f}, std::vector<float>{1.0f}, 48000.0));
    std::vector<float> wet;
    for (int n = 0; n < 1024 + 4 * 256 + 16 * 256 + 256; ++n) {
        if (n == 1000) fir->publish(std::vector<float>{-1.0f}, std::vector<float>{-1.0f}, 48000.0);
        if (n == 1024 + 4 * 256 - 10) fir->publish(std::vector<float>{3.0f}, std::vector<float>{3.0f}, 48000.0);
        wet.push_back(fir->process(1.0f, 1.0f).wet1Left);
    }
    // After four of sixteen blocks the active kernel stands at 1 - 2 x 4/16 = 0.5; from there a
    // full sixteen-block ramp to 3.
    const int start = 1024 + 4 * 256;
    EXPECT_NEAR(wet[start - 1], 0.5f, 1e-5);
    for (int j = 0; j < 16 * 256; ++j) ASSERT_NEAR(wet[start + j], 0.5 + 2.5 * (j + 1) / 4096.0, 3e-5) << j;
    EXPECT_NEAR(wet.back(), 3.0f, 1e-5);
}

TEST(PartitionedFIR, ResetClearsHistoryAndAdoptsTheNewestKernelAtOnce) {
    auto fir = PartitionedFIR::make(1025, 1);
    ASSERT_TRUE(fir->publish(std::vector<float>{1.0f}, std::vector<float>{1.0f}, 48000.0));
    for (int n = 0; n < 600; ++n) fir->process(1.0f, 1.0f);
    ASSERT_TRUE(fir->publish(std::vector<float>{-1.0f, 0.5f, -1.0f}, std::vector<float>{0.0f, 2.0f, 0.0f}, 48000.0));
    for (int n = 0; n < 700; ++n) fir->process(1.0f, 1.0f);  // crossfade under way
    fir->reset();
    const auto x = noise(1024, 21);
    const auto out = run(*fir, x, x);
    const std::vector<float> a{-1.0f, 0.5f, -1.0f};
    for (long n = 0; n < 1024; ++n) {
        if (n < 256) {
            ASSERT_EQ(out[n].wet1Left, 0.0f) << n;
            ASSERT_EQ(out[n].wet2Right, 0.0f) << n;
        }
        ASSERT_NEAR(out[n].wet1Left, direct(x, a, n, 256), 1e-5) << n;
        // The three-tap kernel's dry delay: 1 + 256.
        ASSERT_EQ(out[n].dryLeft, n >= 257 ? x[n - 257] : 0.0f) << n;
    }
    velmar_fir_reset(nullptr);
}

TEST(PartitionedFIR, CreationLimitsAndNullState) {
    EXPECT_EQ(velmar_fir_create(0, 0), nullptr);
    EXPECT_EQ(velmar_fir_create(65538, 0), nullptr);
    EXPECT_EQ(PartitionedFIR::make(-3, 1), nullptr);
    PartitionedFIRState* largest = velmar_fir_create(65537, 1);
    EXPECT_NE(largest, nullptr);
    velmar_fir_destroy(largest);
    velmar_fir_destroy(nullptr);
    const VelmarFIROutput out = velmar_fir_process(nullptr, 0.25f, -0.5f);
    EXPECT_EQ(out.wet1Left, 0.25f);
    EXPECT_EQ(out.wet2Right, -0.5f);
    EXPECT_EQ(out.dryLeft, 0.25f);
    EXPECT_EQ(out.dryRight, -0.5f);
}

TEST(PrecisionFIRDesign, PowerOfTwoRule) {
    struct Case {
        double length;
        int ceiling, expected;
    };
    const Case cases[] = {
        {8160.0, 32768, 8192},
        {100.0, 32768, 512},
        {40000.0, 32768, 32768},
        {std::numeric_limits<double>::quiet_NaN(), 32768, 32768},
        {48000.0 * 0.17, 32768, 8192},
        {192000.0 * 0.17, 32768, 32768},
        {1024.0, 32768, 1024},
        {1025.0, 32768, 2048},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrecisionFIRDesign::powerOfTwo(c.length, c.ceiling), c.expected) << c.length;
    }
}

TEST(PrecisionStereoDelay, ReadsThePairDelayBehind) {
    PrecisionStereoDelay delay;
    EXPECT_EQ(delay.left.size(), 33025u);
    for (int n = 0; n < 33030; ++n) {
        const float in = n == 3 ? 1.0f : 0.0f;
        const auto [l, r] = delay.process(in, -in, 33024);
        EXPECT_EQ(l, n == 3 + 33024 ? 1.0f : 0.0f) << n;
        EXPECT_EQ(r, n == 3 + 33024 ? -1.0f : 0.0f) << n;
    }
    const auto [now, nowRight] = delay.process(0.5f, 0.25f, 0);
    EXPECT_EQ(now, 0.5f);
    EXPECT_EQ(nowRight, 0.25f);
}

}  // namespace
}  // namespace velmar::live
