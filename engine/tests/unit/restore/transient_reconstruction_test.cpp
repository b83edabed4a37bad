#include "restore/transient_reconstruction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace transient_reconstruction_test {

constexpr double RATE = 44100.0;
constexpr std::size_t PERIOD = 22050;  // one hit every 0.5 s
constexpr std::size_t HIT = 4410;      // 100 ms
constexpr std::size_t ONSET = 1000;    // first hit
constexpr std::size_t HITS = 4;

// Blunted hits: a 2 kHz tone driven into a hard clip (flat tops) that starts at once and stops
// after 100 ms, scaled to `peak`.
std::vector<double> blunted_hits(double peak) {
    std::vector<double> x(ONSET + HITS * PERIOD, 0.0);
    for (std::size_t h = 0; h < HITS; ++h) {
        for (std::size_t i = 0; i < HIT; ++i) {
            const double v = std::clamp(3.0 * std::sin(2.0 * M_PI * 2000.0 * static_cast<double>(i) / RATE), -1.0, 1.0);
            x[ONSET + h * PERIOD + i] = peak * v;
        }
    }
    return x;
}

double attack_rms(const std::vector<double>& x, std::size_t h) {
    const std::size_t at = ONSET + h * PERIOD;
    return test::rms(x, at, at + static_cast<std::size_t>(0.005 * RATE));
}

double peak_of(const AudioBuffer& x) {
    double p = 0.0;
    for (const auto& c : x.channels) {
        for (const double v : c) p = std::max(p, std::abs(v));
    }
    return p;
}

TEST(TransientReconstruction, AmountZeroAndShortInputsComeBackUnchanged) {
    const AudioBuffer x = test::stereo(blunted_hits(0.5), blunted_hits(0.4));
    EXPECT_EQ(transient_reconstruct(x, RATE, 0.0).channels, x.channels);
    const AudioBuffer brief = test::mono(std::vector<double>(127, 0.3));
    EXPECT_EQ(transient_reconstruct(brief, RATE, 1.0).channels, brief.channels);
}

TEST(TransientReconstruction, LiftsBluntedAttacksWithinTheLargestLift) {
    const AudioBuffer x = test::stereo(blunted_hits(0.5), blunted_hits(0.5));
    const AudioBuffer y = transient_reconstruct(x, RATE, 1.0, 8.0);
    for (std::size_t h = 0; h < HITS; ++h) {
        const double lift = attack_rms(y[0], h) / attack_rms(x[0], h);
        EXPECT_GT(lift, 1.1) << h;
        EXPECT_LT(lift, std::pow(10.0, 8.0 / 20.0)) << h;
        // The body of the hit, 60 ms in, is left as it was.
        const std::size_t body = ONSET + h * PERIOD + static_cast<std::size_t>(0.06 * RATE);
        EXPECT_NEAR(test::rms(y[0], body, body + 441), test::rms(x[0], body, body + 441), 1e-3);
    }
    EXPECT_LE(peak_of(y), 0.999 + 1e-12);
}

TEST(TransientReconstruction, ASustainedToneGetsNoLift) {
    // Faded in over one second, so that it never has an onset.
    const std::size_t n = static_cast<std::size_t>(3.0 * RATE);
    std::vector<double> x = test::sine(n, RATE, 800.0, 0.5);
    for (std::size_t i = 0; i < static_cast<std::size_t>(RATE); ++i) x[i] *= static_cast<double>(i) / RATE;
    const AudioBuffer in = test::mono(x);
    EXPECT_EQ(transient_reconstruct(in, RATE, 1.0, 8.0).channels, in.channels);
}

TEST(TransientReconstruction, PeakBoundAtFullScaleUnlessFloatHeadroom) {
    const AudioBuffer x = test::stereo(blunted_hits(0.999), blunted_hits(0.999));
    EXPECT_EQ(transient_reconstruct(x, RATE, 1.0).channels, x.channels);
    const AudioBuffer y = transient_reconstruct(x, RATE, 1.0, 3.0, 120.0, true);
    EXPECT_GT(peak_of(y), 1.0);
    EXPECT_LE(peak_of(y), 1.6 + 1e-9);
}

TEST(TransientReconstruction, OutOfRangeSettingsActAsTheirLimits) {
    const AudioBuffer x = test::stereo(blunted_hits(0.3), blunted_hits(0.2));
    EXPECT_EQ(transient_reconstruct(x, RATE, 1.0, 20.0, 10.0).channels, transient_reconstruct(x, RATE, 1.0, 8.0, 30.0).channels);
    EXPECT_EQ(transient_reconstruct(x, RATE, 3.0).channels, transient_reconstruct(x, RATE, 1.0).channels);
}

}  // namespace
}  // namespace velmar::restore
