// Filters sharing vector lanes must give exactly the samples of one SosFilter per signal:
// checked section by section and for the two crossover splits built on them, against the
// cascades written out with SosFilter (their defining form).
#include "dsp/sos_lanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/band_split.h"
#include "dsp/biquad.h"
#include "processors/adaptive_limiter.h"

namespace velmar::dsp {
namespace sos_lanes_test {

// Deterministic noise with bursts and a quiet tail, so the filters see every range.
std::vector<double> test_signal(std::size_t n, std::uint32_t seed) {
    std::vector<double> x(n);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
        const double burst = (i / 997) % 3 == 0 ? 0.9 : 0.05;
        x[i] = i > n - n / 8 ? noise * 1e-6 : noise * burst;
    }
    return x;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::vector<double> through(const std::vector<SosSection>& sos, const std::vector<double>& x) {
    SosFilter f(sos);
    std::vector<double> y(x.size());
    f.process(x, y);
    return y;
}

std::vector<double> plus(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> y(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) y[i] = a[i] + b[i];
    return y;
}

// x through the all-pass of one crossover: its low-pass plus its high-pass.
std::vector<double> all_pass(const std::vector<SosSection>& lp, const std::vector<SosSection>& hp,
                             const std::vector<double>& x) {
    return plus(through(lp, x), through(hp, x));
}

TEST(SosLanes, EachLaneIsExactlyItsOwnSosFilter) {
    // Two different cascades, one with a0 != 1 (normalised as SosFilter does).
    const std::vector<SosSection> first = {biquad_section(biquad("peak", 44100.0, 900.0, 4.0, 2.0)),
                                           {0.2, 0.1, -0.05, 2.0, -1.1, 0.4}};
    const std::vector<SosSection> second = lr4(44100.0, 250.0, CrossoverSide::high);
    const auto a = test_signal(20000, 1), b = test_signal(20000, 2);
    CascadePair<2> pair(first, second);
    std::vector<double> ya(a.size()), yb(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const DoublePair y = pair.step(DoublePair{a[i], b[i]});
        ya[i] = y[0];
        yb[i] = y[1];
    }
    EXPECT_TRUE(same_bits(ya, through(first, a)));
    EXPECT_TRUE(same_bits(yb, through(second, b)));
}

TEST(SosLanes, ThreeBandSplitEqualsItsSosFilterCascades) {
    const double fs = 44100.0;
    AudioBuffer x(2, 50000);
    x[0] = test_signal(x.frames(), 3);
    x[1] = test_signal(x.frames(), 4);
    const ThreeBands bands = split_bands(x, fs, 180.0, 3500.0);
    const auto lp_lo = lr4(fs, 180.0, CrossoverSide::low), hp_lo = lr4(fs, 180.0, CrossoverSide::high);
    const auto lp_hi = lr4(fs, 3500.0, CrossoverSide::low), hp_hi = lr4(fs, 3500.0, CrossoverSide::high);
    for (std::size_t c = 0; c < 2; ++c) {
        const auto rest = through(hp_lo, x[c]);
        EXPECT_TRUE(same_bits(bands.low[c], all_pass(lp_hi, hp_hi, through(lp_lo, x[c])))) << c;
        EXPECT_TRUE(same_bits(bands.mid[c], through(lp_hi, rest))) << c;
        EXPECT_TRUE(same_bits(bands.high[c], through(hp_hi, rest))) << c;
    }
}

TEST(SosLanes, AdaptiveFourBandSplitEqualsItsSosFilterCascades) {
    const double fs = 48000.0;
    AudioBuffer x(2, 40000);
    x[0] = test_signal(x.frames(), 5);
    x[1] = test_signal(x.frames(), 6);
    const auto bands = split_adaptive_bands(x, fs);
    std::vector<SosSection> lp[3], hp[3];
    const double crossovers[3] = {120.0, 600.0, 4000.0};
    for (int k = 0; k < 3; ++k) {
        lp[k] = lr4(fs, crossovers[k], CrossoverSide::low);
        hp[k] = lr4(fs, crossovers[k], CrossoverSide::high);
    }
    for (std::size_t c = 0; c < 2; ++c) {
        const auto rest0 = through(hp[0], x[c]);
        const auto rest1 = through(hp[1], rest0);
        const auto low = all_pass(lp[2], hp[2], all_pass(lp[1], hp[1], through(lp[0], x[c])));
        EXPECT_TRUE(same_bits(bands[0][c], low)) << c;
        EXPECT_TRUE(same_bits(bands[1][c], all_pass(lp[2], hp[2], through(lp[1], rest0)))) << c;
        EXPECT_TRUE(same_bits(bands[2][c], through(lp[2], rest1))) << c;
        EXPECT_TRUE(same_bits(bands[3][c], through(hp[2], rest1))) << c;
    }
}

}  // namespace
}  // namespace velmar::dsp
