#include "dsp/band_dynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace velmar::dsp {
namespace band_dynamics_test {

constexpr double FS = 44100.0;

std::size_t band_index(std::string_view name) {
    for (std::size_t b = 0; b < SPECTRAL_BAND_COUNT; ++b) {
        if (SPECTRAL_BANDS[b].name == name) return b;
    }
    return SPECTRAL_BAND_COUNT;
}

std::vector<double> tone(double freq_hz, double amplitude, std::size_t n) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = amplitude * std::sin(2.0 * M_PI * freq_hz * static_cast<double>(i) / FS);
    }
    return x;
}

// Short 5 kHz bursts of `burst_frames` with a Hann envelope (no broadband click at either
// end), one every `period_frames`.
void add_bursts(std::vector<double>& x, std::size_t period_frames, std::size_t burst_frames, double amplitude) {
    for (std::size_t start = period_frames / 2; start + burst_frames < x.size(); start += period_frames) {
        for (std::size_t i = 0; i < burst_frames; ++i) {
            const double envelope =
                0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(burst_frames));
            x[start + i] += amplitude * envelope * std::sin(2.0 * M_PI * 5000.0 * static_cast<double>(i) / FS);
        }
    }
}

AudioBuffer mono(std::vector<double> x) {
    AudioBuffer b;
    b.channels = {std::move(x)};
    return b;
}

TEST(TemporalDynamics, TooShortGivesZeros) {
    const auto r = temporal_dynamics(mono(tone(440.0, 0.5, 2047)), FS);
    for (double v : r.band_dynamics) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(r.onset_rate, 0.0);
    EXPECT_EQ(r.low_end_variation_db, 0.0);
    EXPECT_EQ(temporal_dynamics(AudioBuffer(), FS).onset_rate, 0.0);
}

TEST(TemporalDynamics, SteadyBandsReadFlatAndBurstyBandsHigh) {
    auto x = tone(600.0, 0.3, 10 * 44100);
    add_bursts(x, 22050, 4410, 0.3);  // 100 ms bursts twice a second
    const auto r = temporal_dynamics(mono(x), FS);
    EXPECT_LT(r.band_dynamics[band_index("mid")], 1.0);
    EXPECT_GT(r.band_dynamics[band_index("presence")], 15.0);
    // Two onsets a second (the bursts); the steady tone adds none.
    EXPECT_NEAR(r.onset_rate, 2.0, 0.25);
    // Far below the loudest frames (no energy at all): 0.0.
    EXPECT_EQ(r.band_dynamics[band_index("sub")], 0.0);
    for (double v : r.band_dynamics) EXPECT_EQ(v, std::nearbyint(v * 100.0) / 100.0);
}

TEST(TemporalDynamics, BandMoreThan45DbDownReadsZero) {
    auto x = tone(600.0, 0.5, 5 * 44100);
    // Levels compare as root-mean-power per bin: the band's own bins against all bins.
    auto faint = tone(5000.0, 0.5 * std::pow(10.0, -60.0 / 20.0), 5 * 44100);
    add_bursts(faint, 22050, 4410, 0.5 * std::pow(10.0, -60.0 / 20.0));
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += faint[i];
    const auto r = temporal_dynamics(mono(x), FS);
    EXPECT_EQ(r.band_dynamics[band_index("presence")], 0.0);
}

TEST(TemporalDynamics, OnlyTheFirst90SecondsCount) {
    const std::size_t n90 = 90 * 44100;
    auto x = tone(600.0, 0.3, n90 + 10 * 44100);
    // Bursts only after 90 s: no onsets, and the result equals that of the first 90 s.
    std::vector<double> tail(x.begin() + static_cast<std::ptrdiff_t>(n90), x.end());
    add_bursts(tail, 22050, 4410, 0.5);
    std::copy(tail.begin(), tail.end(), x.begin() + static_cast<std::ptrdiff_t>(n90));
    const auto whole = temporal_dynamics(mono(x), FS);
    const auto head = temporal_dynamics(mono(std::vector<double>(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n90))), FS);
    EXPECT_EQ(whole.band_dynamics, head.band_dynamics);
    EXPECT_EQ(whole.onset_rate, head.onset_rate);
    EXPECT_EQ(whole.low_end_variation_db, head.low_end_variation_db);
    // The tone's abrupt start is the one onset, counted over 90 s.
    EXPECT_EQ(whole.onset_rate, 0.01);
}

TEST(TemporalDynamics, LowEndVariationSeesBassMovingAgainstTheMix) {
    const std::size_t n = 20 * 44100;
    std::vector<double> steady(n), moving(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / FS;
        const double mids = 0.5 * std::sin(2.0 * M_PI * 1000.0 * t);
        const double bass = 0.2 * std::sin(2.0 * M_PI * 70.0 * t);
        steady[i] = mids + bass;
        // The bass swells and fades over 4 s (a 20 dB swing) under steady mids.
        const double swell = 0.55 + 0.45 * std::sin(2.0 * M_PI * 0.25 * t);
        moving[i] = mids + swell * bass;
    }
    const auto flat = temporal_dynamics(mono(steady), FS);
    const auto swelling = temporal_dynamics(mono(moving), FS);
    EXPECT_LT(flat.low_end_variation_db, 0.5);
    EXPECT_GT(swelling.low_end_variation_db, 8.0);
    // Without any low end: 0.0.
    EXPECT_EQ(temporal_dynamics(mono(tone(2000.0, 0.5, n)), FS).low_end_variation_db, 0.0);
}

}  // namespace
}  // namespace velmar::dsp
