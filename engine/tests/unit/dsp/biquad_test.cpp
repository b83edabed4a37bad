#include "dsp/biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace biquad_test {

double response_db(const BiquadCoefficients& c, double f_hz, double rate) {
    const std::complex<double> z1 = std::exp(std::complex<double>(0.0, -2.0 * std::numbers::pi * f_hz / rate));
    const auto h = (c.b[0] + c.b[1] * z1 + c.b[2] * z1 * z1) / (c.a[0] + c.a[1] * z1 + c.a[2] * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

TEST(Biquad, ResponsesAtKeyFrequencies) {
    const double fs = 48000.0;
    struct Case { const char* kind; double f0, gain, q, at_hz, want_db; };
    const Case cases[] = {
        {"peak", 1000, 6, 1, 1000, 6},           {"peak", 250, -9.5, 4, 250, -9.5},
        {"peak", 1000, 6, 1, 0, 0},              {"peak", 1000, 6, 1, 24000, 0},
        {"lowshelf", 120, 4, 0.707, 0, 4},       {"lowshelf", 120, 4, 0.707, 24000, 0},
        {"lowshelf", 120, 4, 0.707, 120, 2},     {"highshelf", 8000, -3, 0.707, 24000, -3},
        {"highshelf", 8000, -3, 0.707, 0, 0},    {"highshelf", 8000, -3, 0.707, 8000, -1.5},
        {"highpass", 80, 0, 0.707, 80, 20 * std::log10(0.707)}, {"highpass", 80, 12, 0.707, 24000, 0},
        {"lowpass", 5000, 0, 0.5, 5000, 20 * std::log10(0.5)},  {"lowpass", 5000, 0, 0.707, 0, 0},
        {"bandpass", 2000, 9, 2, 2000, 0},
    };
    for (const Case& c : cases) {
        const auto bq = biquad(c.kind, fs, c.f0, c.gain, c.q);
        EXPECT_EQ(bq.a[0], 1.0);
        EXPECT_NEAR(response_db(bq, c.at_hz, fs), c.want_db, 1e-9) << c.kind << " at " << c.at_hz;
    }
    // Zeros at 0 Hz and Nyquist.
    EXPECT_LT(response_db(biquad("highpass", fs, 80, 0, 0.707), 0.0, fs), -200.0);
    EXPECT_LT(response_db(biquad("bandpass", fs, 2000, 0, 2), 24000.0, fs), -200.0);
}

TEST(Biquad, MagnitudeFormulaMatchesDirectEvaluation) {
    for (const char* kind : {"peak", "lowshelf", "highshelf", "bandpass", "highpass", "lowpass"}) {
        const auto bq = biquad(kind, 44100.0, 300.0, 7.0, 2.5);
        for (double f : {1.0, 20.0, 300.0, 1000.0, 15000.0, 22049.0}) {
            const double direct = std::pow(10.0, response_db(bq, f, 44100.0) / 10.0);
            const double w = 2.0 * std::numbers::pi * f / 44100.0;
            EXPECT_NEAR(biquad_magnitude_squared(bq, w), direct, 1e-10 * std::max(1.0, direct)) << kind << " " << f;
        }
    }
    // Large coefficients near Nyquist (a +24 dB high shelf): no cancellation there either.
    const auto shelf = biquad("highshelf", 44100.0, 21000.0, 24.0, 0.707);
    for (double f : {21500.0, 22000.0, 0.499999 * 44100.0}) {
        const double direct = std::pow(10.0, response_db(shelf, f, 44100.0) / 10.0);
        EXPECT_NEAR(biquad_magnitude_squared(shelf, 2.0 * std::numbers::pi * f / 44100.0), direct, 1e-13 * direct) << f;
    }
}

TEST(Biquad, DesignBoundsApplyAtDesignTime) {
    const auto same = [](const BiquadCoefficients& x, const BiquadCoefficients& y) { return x.b == y.b && x.a == y.a; };
    // 22 kHz on a 32 kHz source is designed at 0.49 * 32000 = 15680 Hz.
    EXPECT_TRUE(same(biquad("peak", 32000, 22000, 6, 1), biquad("peak", 32000, 15680, 6, 1)));
    EXPECT_TRUE(same(biquad("peak", 44100, 5, 6, 1), biquad("peak", 44100, 10, 6, 1)));
    // Below 8 kHz the design rate is 8 kHz.
    EXPECT_TRUE(same(biquad("lowpass", 4000, 1000, 0, 0.707), biquad("lowpass", 8000, 1000, 0, 0.707)));
    EXPECT_TRUE(same(biquad("lowshelf", 48000, 100, 40, 0.707), biquad("lowshelf", 48000, 100, 24, 0.707)));
    EXPECT_TRUE(same(biquad("peak", 48000, 100, 3, 0), biquad("peak", 48000, 100, 3, 0.05)));
    EXPECT_TRUE(same(biquad("peak", 48000, 100, 3, 500), biquad("peak", 48000, 100, 3, 100)));
    const auto p = eq_design_parameters(4000, 5000, -30, 0.01);
    EXPECT_EQ(p.rate_hz, 8000.0);
    EXPECT_EQ(p.f0_hz, 3920.0);
    EXPECT_EQ(p.gain_db, -24.0);
    EXPECT_EQ(p.q, 0.05);
}

TEST(Biquad, BadInputsFailWithTheirMessages) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double fs, f0, gain, q; };
    for (const Case c : {Case{0, 100, 0, 1}, Case{-44100, 100, 0, 1}, Case{44100, 100, nan, 1},
                         Case{44100, inf, 0, 1}, Case{nan, 100, 0, 1}, Case{44100, 100, 0, -inf}}) {
        try {
            biquad("peak", c.fs, c.f0, c.gain, c.q);
            FAIL();
        } catch (const EngineError& e) {
            EXPECT_EQ(e.kind(), "ValueError");
            EXPECT_EQ(e.message(), "EQ sample rate and parameters must be finite, with a positive sample rate");
        }
    }
    try {
        biquad("notch", 44100, 100, 0, 1);
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(), "unknown biquad kind 'notch'");
    }
}

}  // namespace
}  // namespace velmar::dsp
