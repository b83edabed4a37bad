#include "restore/mix_dereverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace mix_dereverb_test {

constexpr double RATE = 44100.0;

// Noise bursts of 50 ms every 0.5 s, each followed by a noise tail decaying 60 dB in 0.8 s.
std::vector<double> reverberant(std::size_t n, std::uint32_t seed) {
    const auto noise = test::gaussian(n, 0.2, seed);
    std::vector<double> x(n, 0.0);
    const std::size_t period = 22050, burst = 2205;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t t = i % period;
        const double since = t < burst ? 0.0 : static_cast<double>(t - burst) / RATE;
        x[i] = noise[i] * std::pow(10.0, -3.0 * since / 0.8);
    }
    return x;
}

// Energy over the tails (from 30 ms after each burst to the next burst) and over the bursts.
struct Parts {
    double tails = 0.0;
    double bursts = 0.0;
};
Parts parts(const std::vector<double>& x) {
    Parts p;
    for (std::size_t i = 22050; i + 22050 < x.size(); ++i) {
        const std::size_t t = i % 22050;
        if (t >= 3528) p.tails += x[i] * x[i];
        if (t >= 220 && t < 2205) p.bursts += x[i] * x[i];
    }
    return p;
}

TEST(MixDereverb, LagFollowsTheRate) {
    EXPECT_EQ(dereverb_lag_frames(44100.0, 512), 5u);
    EXPECT_EQ(dereverb_lag_frames(48000.0, 512), 6u);
    EXPECT_EQ(dereverb_lag_frames(192000.0, 512), 22u);
    EXPECT_EQ(dereverb_lag_frames(8000.0, 512), 1u);
}

TEST(MixDereverb, LowersTailsWithinTheLimitAndSparesAttacks) {
    const std::size_t n = 4 * 44100;
    const AudioBuffer input = test::stereo(reverberant(n, 1), reverberant(n, 2));
    const Parts before = parts(input[0]);
    const AudioBuffer six = mix_dereverb(input, RATE, 1.0);
    MixDereverbSettings deep;
    deep.max_db = 30.0;  // clamped to 18
    const AudioBuffer eighteen = mix_dereverb(input, RATE, 1.0, deep);
    const double tail_six = 10.0 * std::log10(parts(six[0]).tails / before.tails);
    const double tail_deep = 10.0 * std::log10(parts(eighteen[0]).tails / before.tails);
    // The tails fall, never by more than the gain floor allows.
    EXPECT_LT(tail_six, -1.0);
    EXPECT_GT(tail_six, -6.0);
    EXPECT_LT(tail_deep, tail_six - 0.5);
    EXPECT_GT(tail_deep, -18.0);
    // The bursts themselves lose far less.
    EXPECT_GT(10.0 * std::log10(parts(six[0]).bursts / before.bursts), -1.0);
}

TEST(MixDereverb, UnlinkedStereoIsTwoMonoRuns) {
    const std::size_t n = 2 * 44100;
    const AudioBuffer input = test::stereo(reverberant(n, 3), reverberant(n, 4));
    MixDereverbSettings unlinked;
    unlinked.linked = false;
    const AudioBuffer out = mix_dereverb(input, RATE, 0.7, unlinked);
    EXPECT_EQ(out[0], mix_dereverb(test::mono(input[0]), RATE, 0.7).channels[0]);
    EXPECT_EQ(out[1], mix_dereverb(test::mono(input[1]), RATE, 0.7).channels[0]);
    EXPECT_NE(out.channels, mix_dereverb(input, RATE, 0.7).channels);
}

TEST(MixDereverb, PassThroughCases) {
    const AudioBuffer x = test::mono(reverberant(44100, 5));
    EXPECT_EQ(mix_dereverb(x, RATE, 0.0).channels, x.channels);
    const AudioBuffer brief = test::mono(reverberant(2047, 6));
    EXPECT_EQ(mix_dereverb(brief, RATE, 1.0).channels, brief.channels);
}

}  // namespace
}  // namespace velmar::restore
