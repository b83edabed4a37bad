#include "live/dsp/float_log_exp.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::live {
namespace float_log_exp_test {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// The logarithm's stated bound: 2.5e-7 absolute or 2^-22 relative, whichever is larger.
long double logBound(long double exact) { return std::fmax(2.5e-7L, std::fabs(exact) * 0x1p-22L); }

// Arguments spanning the float range: every octave from the smallest subnormal to the largest
// float, each at its edges and at fractions across it (sqrt 2, the fold, among them), plus the
// decibel levels the detectors see.
std::vector<float> logArguments() {
    std::vector<float> xs;
    for (int e = -149; e <= 127; ++e) {
        for (const double f : {1.0, 1.0 + 1e-7, 1.1, 1.25, 1.4142134, 1.4142137, 1.4142140, 1.5, 1.75, 1.9999999}) {
            const auto x = static_cast<float>(std::ldexp(f, e));
            if (x > 0.0f && x < kInf) xs.push_back(x);
        }
    }
    for (double db = -180.0; db <= 24.0; db += 0.37) xs.push_back(static_cast<float>(std::pow(10.0, db / 20.0)));
    xs.push_back(std::numeric_limits<float>::max());
    xs.push_back(std::numeric_limits<float>::denorm_min());
    xs.push_back(std::nextafter(1.0f, 0.0f));
    xs.push_back(std::nextafter(1.0f, 2.0f));
    return xs;
}

TEST(FloatLogExp, Log2StaysWithinItsBoundOverTheFloatRange) {
    long double worst = 0.0L;
    for (const float x : logArguments()) {
        const long double exact = std::log2(static_cast<long double>(x));
        const long double error = std::fabs(static_cast<long double>(log2Float(x)) - exact);
        ASSERT_LE(error, logBound(exact)) << x;
        worst = std::fmax(worst, error / logBound(exact));
    }
    // The bound is not loose by orders of magnitude (a wrong coefficient would blow it).
    EXPECT_GT(worst, 0.05L);
    // Exact powers of two give their exponent exactly.
    for (const int e : {-149, -127, -126, -1, 0, 1, 23, 127})
        EXPECT_EQ(log2Float(static_cast<float>(std::ldexp(1.0, e))), static_cast<float>(e)) << e;
}

TEST(FloatLogExp, Log2OfZeroNegativesInfinityAndNaNAreStdLog2s) {
    EXPECT_EQ(log2Float(0.0f), -kInf);
    EXPECT_EQ(log2Float(-0.0f), -kInf);
    EXPECT_EQ(log2Float(kInf), kInf);
    for (const float x : {-1.0f, -1e-40f, -kInf, kNaN}) EXPECT_TRUE(std::isnan(log2Float(x))) << x;
}

// The power's arguments: from below the underflow to above the overflow, dense across the range
// a gain computer asks for (0 down to -30 dB over 6.02 dB an octave), and each integer's
// neighbours, where the rounding to the nearest integer turns.
std::vector<float> expArguments() {
    std::vector<float> ys;
    for (int n = -126; n <= 127; ++n) {
        for (const float d : {-0.5f, -0.49999997f, -0.25f, -0.1f, 0.0f, 1e-7f, 0.1f, 0.3f, 0.49999997f, 0.5f}) {
            const float y = static_cast<float>(n) + d;
            if (y >= -126.0f && y < 127.5f) ys.push_back(y);
        }
    }
    for (float y = -6.0f; y <= 0.0f; y += 0.000731f) ys.push_back(y);
    ys.push_back(-1e-30f);
    ys.push_back(1e-30f);
    ys.push_back(-0.0f);
    return ys;
}

TEST(FloatLogExp, Exp2StaysWithinItsBoundFromTheUnderflowToTheOverflow) {
    long double worst = 0.0L;
    for (const float y : expArguments()) {
        const long double exact = std::exp2(static_cast<long double>(y));
        const long double relative = std::fabs(static_cast<long double>(exp2Float(y)) - exact) / exact;
        // Results below 2^-126 are subnormal and lose places of their own; the bound is for the rest.
        if (exact < 0x1p-126L) {
            ASSERT_LE(std::fabs(static_cast<long double>(exp2Float(y)) - exact), 0x1p-149L) << y;
            continue;
        }
        ASSERT_LE(relative, 4e-7L) << y;
        worst = std::fmax(worst, relative);
    }
    EXPECT_GT(worst, 2e-8L);
    for (const int n : {-126, -20, -1, 0, 1, 64, 127})
        EXPECT_EQ(exp2Float(static_cast<float>(n)), static_cast<float>(std::ldexp(1.0, n))) << n;
    EXPECT_EQ(exp2Float(0.0f), 1.0f);
    EXPECT_EQ(exp2Float(-0.0f), 1.0f);
}

// Each side of the two ends: at -126 still 2^-126, below it 0; below 127.5 finite, from it on
// infinity.
TEST(FloatLogExp, Exp2UnderflowsToZeroAndOverflowsToInfinity) {
    EXPECT_EQ(exp2Float(-126.0f), std::ldexp(1.0f, -126));
    EXPECT_EQ(exp2Float(std::nextafter(-126.0f, -kInf)), 0.0f);
    EXPECT_EQ(exp2Float(-1000.0f), 0.0f);
    EXPECT_EQ(exp2Float(-kInf), 0.0f);
    EXPECT_LT(exp2Float(std::nextafter(127.5f, 0.0f)), kInf);
    EXPECT_EQ(exp2Float(127.5f), kInf);
    EXPECT_EQ(exp2Float(128.0f), kInf);
    EXPECT_EQ(exp2Float(1e30f), kInf);
    EXPECT_EQ(exp2Float(kInf), kInf);
    EXPECT_TRUE(std::isnan(exp2Float(kNaN)));
}

// Every lane of the lane forms carries the scalar form's bits, in every position and beside any
// neighbours, the special values included.
TEST(FloatLogExp, TheLaneFormsGiveTheScalarFormsBitsLaneForLane) {
    std::vector<float> values = logArguments();
    for (const float y : expArguments()) values.push_back(y);
    for (const float v : {0.0f, -0.0f, kInf, -kInf, kNaN, -1.0f, -1e-40f, 1e-40f, -127.0f, 200.0f, 1e30f, -1e30f})
        values.push_back(v);
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> anyBits;
    for (int k = 0; k < 20000; ++k) values.push_back(std::bit_cast<float>(anyBits(random)));
    for (size_t i = 0; i < values.size(); ++i) {
        const size_t lane = i % 4;
        FloatLanes x = {values[(i + 1) % values.size()], values[(i + 2) % values.size()],
                        values[(i + 3) % values.size()], values[(i + 5) % values.size()]};
        x[lane] = values[i];
        const FloatLanes logs = log2Lanes(x), powers = exp2Lanes(x);
        for (size_t j = 0; j < 4; ++j) {
            const float scalarLog = log2Float(x[j]), scalarPower = exp2Float(x[j]);
            // NaNs are compared as NaNs: their payload is the hardware's.
            if (std::isnan(scalarLog)) ASSERT_TRUE(std::isnan(logs[j])) << x[j];
            else ASSERT_EQ(bits(logs[j]), bits(scalarLog)) << x[j];
            if (std::isnan(scalarPower)) ASSERT_TRUE(std::isnan(powers[j])) << x[j];
            else ASSERT_EQ(bits(powers[j]), bits(scalarPower)) << x[j];
        }
    }
}

}  // namespace float_log_exp_test
}  // namespace velmar::live
