#include "restore/de_hum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/iir_filter.h"
#include "restore/dynamic_hum.h"
#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace de_hum_test {

constexpr double RATE = 44100.0;

// |H(e^{j 2 pi f / rate})| of b(z) / a(z), evaluated directly.
double response(const dsp::TransferFunction& tf, double f) {
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * f / RATE);
    std::complex<double> num = 0.0, den = 0.0, p = 1.0;
    for (std::size_t k = 0; k < 3; ++k) {
        num += tf.b[k] * p;
        den += tf.a[k] * p;
        p *= z;
    }
    return std::abs(num / den);
}

// "Music": slowly varying low-passed noise plus two steady tones away from the hum lines.
std::vector<double> music(std::size_t n, std::uint32_t seed) {
    const auto noise = test::gaussian(n, 0.05, seed);
    std::vector<double> x(n);
    double state = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        state = 0.9 * state + 0.1 * noise[i] * 3.0;
        x[i] = state + 0.2 * std::sin(2.0 * M_PI * 700.0 * i / RATE) + 0.1 * std::sin(2.0 * M_PI * 1000.0 * i / RATE + 1.0);
    }
    return x;
}

struct Line {
    double hz;
    double amplitude;
};

std::vector<double> hum(std::size_t n, double base, const std::vector<Line>& lines) {
    std::vector<double> x(n, 0.0);
    for (const Line& l : lines) {
        for (std::size_t i = 0; i < n; ++i) x[i] += l.amplitude * std::sin(2.0 * M_PI * l.hz * base / 60.0 * i / RATE + l.hz / 100.0);
    }
    return x;
}

const std::vector<Line> HUM_60 = {{60.0, 0.05}, {120.0, 0.03}, {180.0, 0.02}, {240.0, 0.015}, {300.0, 0.01}};

TEST(DeHum, NotchAndPeakDesign) {
    for (const double f : {50.0, 60.0, 420.0}) {
        const auto notch = hum_notch(f, RATE, HUM_NOTCH_Q);
        const auto peak = hum_peak(f, RATE, HUM_NOTCH_Q);
        EXPECT_LT(response(notch, f), 1e-9) << f;
        EXPECT_NEAR(response(peak, f), 1.0, 1e-9) << f;
        EXPECT_NEAR(response(notch, 0.0), 1.0, 1e-12) << f;
        EXPECT_NEAR(response(notch, 4.0 * f), 1.0, 0.01) << f;
        // Half-power points of notch and peak coincide and lie about f / q apart.
        const double edge = f / HUM_NOTCH_Q / 2.0;
        EXPECT_NEAR(response(notch, f + edge), std::sqrt(0.5), 0.02) << f;
        EXPECT_NEAR(response(peak, f - edge), std::sqrt(0.5), 0.02) << f;
    }
}

TEST(DeHum, RemovesA60HzHumSeriesUnderMusic) {
    const std::size_t n = 5 * 44100;
    const auto left = test::added(music(n, 1), hum(n, 60.0, HUM_60));
    const auto right = test::added(music(n, 2), hum(n, 60.0, HUM_60));
    const AudioBuffer input = test::stereo(left, right);
    const AudioBuffer out = de_hum(input, RATE, 1.0);
    const std::size_t from = 44100;  // after the notches have settled
    for (std::size_t c = 0; c < 2; ++c) {
        // The fundamental's notch is applied fully: at least 20 dB down.
        const double before = test::tone_amplitude(input[c], RATE, 60.0, from, n);
        const double after = test::tone_amplitude(out[c], RATE, 60.0, from, n);
        EXPECT_LT(test::db(after / before), -20.0) << c;
        // Each harmonic's notch is blended in at 70 %: 20 log10(0.3) = -10.5 dB.
        for (const double f : {120.0, 180.0, 240.0, 300.0}) {
            const double reduction = test::db(test::tone_amplitude(out[c], RATE, f, from, n) /
                                              test::tone_amplitude(input[c], RATE, f, from, n));
            EXPECT_NEAR(reduction, -10.46, 0.6) << c << " " << f;
        }
        // The music's tones away from the hum series pass within 0.1 dB.
        for (const double f : {700.0, 1000.0}) {
            const double change = test::db(test::tone_amplitude(out[c], RATE, f, from, n) /
                                           test::tone_amplitude(input[c], RATE, f, from, n));
            EXPECT_NEAR(change, 0.0, 0.1) << c << " " << f;
        }
    }
}

TEST(DeHum, BaseIsGivenClampedOrPickedByBandEnergy) {
    const std::size_t n = 3 * 44100;
    const std::size_t from = 44100;
    auto line_reduction = [&](double line_hz, const DeHumSettings& s) {
        const auto x = test::added(music(n, 3), test::sine(n, RATE, line_hz, 0.05));
        const AudioBuffer out = de_hum(test::mono(x), RATE, 1.0, s);
        return test::db(test::tone_amplitude(out[0], RATE, line_hz, from, n) / test::tone_amplitude(x, RATE, line_hz, from, n));
    };
    DeHumSettings s;
    s.harmonics = 1;
    s.base_hz = 100.0;  // used as 70 Hz
    EXPECT_LT(line_reduction(70.0, s), -20.0);
    s.base_hz = 45.0;
    EXPECT_LT(line_reduction(45.0, s), -20.0);
    s.base_hz = 0.0;  // adaptive: the stronger of 50 and 60 Hz
    EXPECT_LT(line_reduction(50.0, s), -20.0);
    EXPECT_LT(line_reduction(60.0, s), -20.0);
    EXPECT_GT(line_reduction(70.0, s), -1.0);
}

TEST(DeHum, PassesThroughAtZeroAmountAndLowRates) {
    const AudioBuffer x = test::mono(test::added(music(44100, 4), hum(44100, 60.0, HUM_60)));
    EXPECT_EQ(de_hum(x, RATE, 0.0).channels, x.channels);
    const AudioBuffer low = test::mono(test::sine(2400, 240.0, 50.0, 0.5));
    EXPECT_EQ(de_hum(low, 240.0, 1.0).channels, low.channels);
}

TEST(DeHum, EnhancedDetectionFindsTheFamilyAndLeavesHumFreeAudioAlone) {
    const std::size_t n = 4 * 44100;
    const AudioBuffer hummy = test::stereo(test::added(music(n, 5), hum(n, 60.0, HUM_60)),
                                           test::added(music(n, 6), hum(n, 60.0, HUM_60)));
    const auto family = detect_hum_family(hummy, RATE, 8);
    ASSERT_TRUE(family.has_value());
    EXPECT_NEAR(family->fundamental_hz, 60.0, 0.05);
    EXPECT_EQ(family->supported, (std::set<int>{1, 2, 3, 4, 5}));

    DeHumSettings enhanced;
    enhanced.enhanced = true;
    const AudioBuffer out = de_hum(hummy, RATE, 1.0, enhanced);
    EXPECT_LT(test::db(test::tone_amplitude(out[0], RATE, 60.0, 44100, n) / test::tone_amplitude(hummy[0], RATE, 60.0, 44100, n)), -20.0);

    // No hum, or a family of two supported harmonics only: nothing changes at all.
    const AudioBuffer clean = test::stereo(music(n, 7), music(n, 8));
    EXPECT_EQ(de_hum(clean, RATE, 1.0, enhanced).channels, clean.channels);
    const std::vector<Line> two = {{60.0, 0.05}, {120.0, 0.03}};
    const AudioBuffer weak = test::mono(test::added(music(n, 9), hum(n, 60.0, two)));
    EXPECT_EQ(de_hum(weak, RATE, 1.0, enhanced).channels, weak.channels);
    // Shorter than a second: unchanged.
    const AudioBuffer brief = test::mono(test::added(music(40000, 10), hum(40000, 60.0, HUM_60)));
    EXPECT_EQ(de_hum(brief, RATE, 1.0, enhanced).channels, brief.channels);
}

TEST(DeHum, NotchLimitsOfThePlainAndEnhancedVariants) {
    // Plain: 50 Hz with 12 harmonics notches up to 550 Hz (600 is not below 600), so it equals
    // 11 harmonics. Enhanced with an explicit base and 60 harmonics: up to 2950 Hz, so it equals
    // 59 harmonics and differs from 58.
    const std::size_t n = 2 * 44100;
    const AudioBuffer x = test::mono(test::added(music(n, 11), test::sine(n, RATE, 550.0, 0.02)));
    auto run = [&](bool enhanced, int harmonics) {
        DeHumSettings s;
        s.base_hz = 50.0;
        s.enhanced = enhanced;
        s.harmonics = harmonics;
        return de_hum(x, RATE, 1.0, s).channels;
    };
    // Each setting runs once; the comparisons share the results.
    const auto plain_12 = run(false, 12);
    const auto plain_11 = run(false, 11);
    const auto enhanced_59 = run(true, 59);
    EXPECT_EQ(plain_12, plain_11);
    EXPECT_NE(plain_11, run(false, 10));
    EXPECT_EQ(run(true, 60), enhanced_59);
    EXPECT_NE(enhanced_59, run(true, 58));
    // The 550 Hz line gets its 70 % notch.
    const auto& out = plain_12;
    EXPECT_NEAR(test::db(test::tone_amplitude(out[0], RATE, 550.0, 44100, n) / test::tone_amplitude(x[0], RATE, 550.0, 44100, n)),
                -10.46, 0.6);
}

TEST(DynamicHum, WindowsCallTheStaticRoutineWithoutRecursion) {
    // A three-second file: windows at 0 s and 1 s, two seconds long; the first window's first
    // second and the last window's last second weigh 1, so an identity notch returns the input.
    const std::size_t n = 3 * 44100;
    const AudioBuffer x = test::mono(test::added(music(n, 12), hum(n, 60.0, HUM_60)));
    std::vector<std::size_t> lengths;
    std::vector<bool> dynamic_flags;
    const HumNotch identity = [&](const AudioBuffer& a, double, double, const DeHumSettings& s) {
        lengths.push_back(a.frames());
        dynamic_flags.push_back(s.dynamic);
        return a;
    };
    const AudioBuffer out = dynamic_hum(x, RATE, 60.0, 8, 1.0, identity);
    EXPECT_EQ(lengths, (std::vector<std::size_t>{88200, 88200 + 19845}));  // the second with 0.45 s lead-in
    EXPECT_EQ(dynamic_flags, (std::vector<bool>{false, false}));
    for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(out[0][i], x[0][i], 1e-15) << i;

    // The full tool with the dynamic variant finishes (it never calls itself again).
    DeHumSettings dynamic;
    dynamic.dynamic = true;
    EXPECT_EQ(de_hum(x, RATE, 1.0, dynamic).frames(), n);
}

TEST(DynamicHum, FollowsAHumOffItsNominalFrequency) {
    // A 60.7 Hz hum series with the base given as 60 Hz: the static notches miss the upper
    // harmonics; each dynamic window measures 60.7 Hz and notches it.
    const std::size_t n = 6 * 44100;
    const double actual = 60.7;
    const AudioBuffer x = test::mono(test::added(music(n, 13), hum(n, actual, HUM_60)));
    DeHumSettings fixed;
    fixed.base_hz = 60.0;
    DeHumSettings dynamic = fixed;
    dynamic.dynamic = true;
    const AudioBuffer still = de_hum(x, RATE, 1.0, fixed);
    const AudioBuffer moving = de_hum(x, RATE, 1.0, dynamic);
    const double third = 3.0 * actual;
    const double before = test::tone_amplitude(x[0], RATE, third, 44100, n);
    // Static: the 180 Hz notch (bandwidth 6.4 Hz) is 2.1 Hz off the line, so |H| = 0.55 and the
    // 70 % blend leaves |0.3 + 0.7 H| = 0.60 of it, about -4.4 dB.
    const double still_db = test::db(test::tone_amplitude(still[0], RATE, third, 44100, n) / before);
    EXPECT_GT(still_db, -6.0);
    EXPECT_LT(still_db, -3.0);
    EXPECT_LT(test::db(test::tone_amplitude(moving[0], RATE, third, 44100, n) / before), -9.0);
    EXPECT_LT(test::db(test::tone_amplitude(moving[0], RATE, actual, 44100, n) /
                       test::tone_amplitude(x[0], RATE, actual, 44100, n)),
              -20.0);
}

}  // namespace
}  // namespace velmar::restore
