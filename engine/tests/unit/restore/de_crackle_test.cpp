#include "restore/de_crackle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace de_crackle_test {

constexpr double RATE = 44100.0;

// Energy above 8 kHz (4th-order high-pass) over the whole signal.
double top_energy(const std::vector<double>& x) {
    const auto sos = dsp::butter_sos(4, dsp::ButterType::highpass, 8000.0 / (RATE / 2.0));
    double e = 0.0;
    for (const double v : dsp::sosfilt(sos, x)) e += v * v;
    return e;
}

// A low tone with dense surface crackle: a random spike every `step` samples (every 40: some
// 1100 a second, each standing out of the top band around it; every 5, the spikes are the top
// band, as dense as a cymbal's noise, and no longer stand out of it).
std::vector<double> crackled(std::vector<double> x, std::uint32_t seed, std::size_t step = 40) {
    const auto spikes = test::gaussian(x.size(), 0.2, seed);
    for (std::size_t i = 0; i < x.size(); i += step) x[i] += spikes[i];
    return x;
}

TEST(DeCrackle, LowersTheCrackleWithOneReductionForAllChannels) {
    const std::size_t n = 44100;
    const auto tone = test::sine(n, RATE, 220.0, 0.4);
    const AudioBuffer input = test::stereo(crackled(tone, 1), crackled(tone, 2));
    const AudioBuffer out = de_crackle(input, RATE, 1.0);
    // Output = x - hi x r: the top band (2nd-order Butterworth high-pass at 5250 Hz for bias 0.5)
    // scaled down by one reduction r in 0 .. 0.96, the same in both channels.
    const auto hp = dsp::butter_ba(2, dsp::ButterType::highpass, 5250.0 / (RATE / 2.0));
    const auto hi_l = dsp::lfilter(hp.b, hp.a, input[0]);
    const auto hi_r = dsp::lfilter(hp.b, hp.a, input[1]);
    std::size_t compared = 0;
    for (std::size_t t = 0; t < n; ++t) {
        if (std::abs(hi_l[t]) < 0.02 || std::abs(hi_r[t]) < 0.02) continue;
        const double r_l = (input[0][t] - out[0][t]) / hi_l[t];
        const double r_r = (input[1][t] - out[1][t]) / hi_r[t];
        ASSERT_NEAR(r_l, r_r, 1e-9) << t;
        ASSERT_GE(r_l, -1e-9) << t;
        ASSERT_LE(r_l, 0.96 + 1e-9) << t;
        ++compared;
    }
    EXPECT_GT(compared, 1000u);
    // The crackle's energy above 8 kHz drops by several dB (measured: 6.8; no more than about 7
    // even at the cap, see below); the 220 Hz tone passes.
    EXPECT_LT(top_energy(out[0]), 0.5 * top_energy(input[0]));
    EXPECT_NEAR(test::tone_amplitude(out[0], RATE, 220.0, 4410, n), 0.4, 0.004);
    // A crackle-free low tone is returned exactly once the top band's onset transient is over.
    const AudioBuffer pure = de_crackle(test::mono(tone), RATE, 1.0);
    for (std::size_t t = 441; t < n; ++t) ASSERT_EQ(pure[0][t], tone[t]) << t;
}

TEST(DeCrackle, APlainRepairCutsTheWholeTopBandOfLoneTicks) {
    // Single-sample ticks of 0.3, 10 ms apart, on a low tone. The high-passed tick (0.585 x 0.3,
    // ringing for a few samples) stands some seven times above its threshold (4 x the 2 ms mean of
    // the top band, which the tick lifts to about 0.006, + 0.003), so at full strength the cut
    // reaches its cap of 0.96: the output above 8 kHz is then what x - 0.96 hi leaves (the part
    // of a tick under the 2nd-order cut-off falls only 6 dB an octave, so that is about 7 dB
    // down). Spread over 0.8 ms, the cut of a one-sample tick reached about 0.03 and took 0.6 dB.
    const std::size_t n = 44100;
    const auto tone = test::sine(n, RATE, 220.0, 0.4);
    auto ticked = tone;
    for (std::size_t t = 220; t < n; t += 441) ticked[t] += (t / 441) % 2 ? 0.3 : -0.3;
    const AudioBuffer input = test::stereo(ticked, ticked);
    const auto hp = dsp::butter_ba(2, dsp::ButterType::highpass, 5250.0 / (RATE / 2.0));
    const auto hi = dsp::lfilter(hp.b, hp.a, ticked);
    std::vector<double> capped(n);
    for (std::size_t t = 0; t < n; ++t) capped[t] = ticked[t] - 0.96 * hi[t];
    const double whole_cut_db = test::db(std::sqrt(top_energy(capped) / top_energy(ticked)));
    ASSERT_LT(whole_cut_db, -6.0);
    double previous = 0.0;
    for (const double amount : {0.25, 0.5, 1.0}) {
        const AudioBuffer out = de_crackle(input, RATE, amount);
        const double cut_db = test::db(std::sqrt(top_energy(out[0]) / top_energy(ticked)));
        EXPECT_LE(cut_db, previous) << amount;
        previous = cut_db;
        EXPECT_NEAR(test::tone_amplitude(out[0], RATE, 220.0, 4410, n), 0.4, 0.004);
    }
    EXPECT_NEAR(previous, whole_cut_db, 0.5);
}

TEST(DeCrackle, EnhancedVariantRebuildsTheSpikes) {
    const std::size_t n = 44100;
    const auto tone = test::sine(n, RATE, 220.0, 0.4);
    const AudioBuffer input = test::stereo(crackled(tone, 1), crackled(tone, 2));
    DeCrackleSettings enhanced;
    enhanced.enhanced = true;
    const AudioBuffer out = de_crackle(input, RATE, 1.0, enhanced);
    // More than 15 dB off the crackle's top band (measured: 20 dB), where the plain variant's
    // cut takes about 7.
    EXPECT_LT(top_energy(out[0]), 0.0316 * top_energy(input[0]));
    EXPECT_LT(top_energy(out[1]), 0.0316 * top_energy(input[1]));
    EXPECT_NEAR(test::tone_amplitude(out[0], RATE, 220.0, 4410, n), 0.4, 0.004);
}

TEST(DeCrackle, SpikesAsDenseAsNoiseDoNotStandOutOfTheTopBand) {
    // A spike every 5 samples fills the top band like a cymbal's noise: a peak must stand four
    // times above the band's 2 ms mean to count, at every strength, so the cut stays shallow
    // (under 1 dB) in both variants instead of following the band sample by sample.
    const std::size_t n = 44100;
    const auto tone = test::sine(n, RATE, 220.0, 0.4);
    const AudioBuffer input = test::stereo(crackled(tone, 1, 5), crackled(tone, 2, 5));
    DeCrackleSettings enhanced;
    enhanced.enhanced = true;
    for (const bool variant : {false, true}) {
        const AudioBuffer out = de_crackle(input, RATE, 1.0, variant ? enhanced : DeCrackleSettings{});
        EXPECT_GT(top_energy(out[0]), 0.8 * top_energy(input[0])) << variant;
    }
}

TEST(DeCrackle, PassesThroughAtLowRatesAndZeroAmount) {
    for (const double rate : {8000.0, 10000.0}) {
        const AudioBuffer x = test::mono(crackled(test::sine(8000, rate, 220.0, 0.4), 3));
        EXPECT_EQ(de_crackle(x, rate, 1.0).channels, x.channels) << rate;
    }
    const AudioBuffer x = test::mono(crackled(test::sine(8000, RATE, 220.0, 0.4), 3));
    EXPECT_EQ(de_crackle(x, RATE, 0.0).channels, x.channels);
}

}  // namespace
}  // namespace velmar::restore
