#include "live/dsp/mastering_dsp_math.h"

#include <cmath>
#include <cstdint>
#include <complex>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::live {
namespace mastering_dsp_math_test {

using namespace MasteringDSPMath;
constexpr double PI = std::numbers::pi;

// |H(e^jw)| of a normalised biquad, evaluated directly from its transfer function.
template <typename C>
double magnitude(const C& c, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2;
    const std::complex<double> den = 1.0 + double(c.a1) * z1 + double(c.a2) * z2;
    return std::abs(num / den);
}
double dB(double linear) { return 20.0 * std::log10(linear); }

TEST(MasteringDSPMath, KWeightingMatchesTheStandardAt48k) {
    const KWeighting k = kWeightingCoefficients(48000.0);
    EXPECT_NEAR(k.shelf.b0, 1.53512486, 1e-7);
    EXPECT_NEAR(k.shelf.b1, -2.69169619, 1e-7);
    EXPECT_NEAR(k.shelf.b2, 1.19839281, 1e-7);
    EXPECT_NEAR(k.shelf.a1, -1.69065929, 1e-7);
    EXPECT_NEAR(k.shelf.a2, 0.73248077, 1e-7);
    EXPECT_EQ(k.highpass.b0, 1.0f);
    EXPECT_EQ(k.highpass.b1, -2.0f);
    EXPECT_EQ(k.highpass.b2, 1.0f);
    EXPECT_NEAR(k.highpass.a1, -1.99004745, 1e-7);
    EXPECT_NEAR(k.highpass.a2, 0.99007225, 1e-7);
    // Below 8 kHz the design holds at 8 kHz.
    EXPECT_EQ(kWeightingCoefficients(4000.0).shelf, kWeightingCoefficients(8000.0).shelf);
}

TEST(MasteringDSPMath, AngularFrequencyRule) {
    EXPECT_EQ(angularFrequency(5000.0, 7000.0), 3.078760800517997);
    EXPECT_EQ(angularFrequency(3920.0, 7000.0), 3.078760800517997);
    EXPECT_DOUBLE_EQ(angularFrequency(1000.0, 7000.0), 2.0 * PI * 1000.0 / 8000.0);
    EXPECT_DOUBLE_EQ(angularFrequency(30000.0, 44100.0), 2.0 * PI * 21609.0 / 44100.0);
    EXPECT_DOUBLE_EQ(angularFrequency(2.0, 48000.0), 2.0 * PI * 10.0 / 48000.0);
    // Any design at 7 kHz is the 8 kHz design.
    EXPECT_EQ(bandpassCoefficientsPrecise(5000.0, 2.0, 7000.0), bandpassCoefficientsPrecise(3920.0, 2.0, 8000.0));
    EXPECT_EQ(eqCoefficientsPrecise(EQBandType::bell, 5000.0, 3.0, 1.0, 6000.0),
              eqCoefficientsPrecise(EQBandType::bell, 3920.0, 3.0, 1.0, 8000.0));
}

TEST(MasteringDSPMath, GainsAreHeldToTwentyFourDecibels) {
    // A low shelf's gain at 0 Hz is A squared.
    const auto shelf30 = eqCoefficientsPrecise(EQBandType::lowShelf, 200.0, 30.0, std::nullopt, 48000.0);
    EXPECT_NEAR(std::sqrt(magnitude(shelf30, 0.0)), 3.9810717055349722, 1e-10);
    EXPECT_EQ(shelf30, eqCoefficientsPrecise(EQBandType::lowShelf, 200.0, 24.0, std::nullopt, 48000.0));
    EXPECT_EQ(eqCoefficientsPrecise(EQBandType::bell, 200.0, -30.0, 2.0, 48000.0),
              eqCoefficientsPrecise(EQBandType::bell, 200.0, -24.0, 2.0, 48000.0));
}

TEST(MasteringDSPMath, CookbookSectionsHaveTheirDefiningGains) {
    const double fs = 48000.0;
    const double w1k = 2.0 * PI * 1000.0 / fs;
    const auto bell = eqCoefficientsPrecise(EQBandType::bell, 1000.0, 6.0, 1.0, fs);
    EXPECT_NEAR(dB(magnitude(bell, w1k)), 6.0, 1e-9);
    EXPECT_NEAR(dB(magnitude(bell, 0.0)), 0.0, 1e-9);
    const auto high = eqCoefficientsPrecise(EQBandType::highShelf, 4000.0, -4.0, std::nullopt, fs);
    EXPECT_NEAR(dB(magnitude(high, PI)), -4.0, 1e-9);
    EXPECT_NEAR(dB(magnitude(high, 0.0)), 0.0, 1e-9);
    EXPECT_NEAR(dB(magnitude(high, 2.0 * PI * 4000.0 / fs)), -2.0, 1e-9);  // half the gain at the corner
    for (EQBandType pass : {EQBandType::highpass, EQBandType::lowpass}) {
        // Butterworth whatever q and gain: -3.01 dB at the corner.
        const auto c = eqCoefficientsPrecise(pass, 1000.0, 12.0, 7.0, fs);
        EXPECT_NEAR(dB(magnitude(c, w1k)), -3.0103, 1e-4);
        EXPECT_EQ(c, eqCoefficientsPrecise(pass, 1000.0, 0.0, std::nullopt, fs));
    }
    EXPECT_NEAR(magnitude(eqCoefficientsPrecise(EQBandType::highpass, 1000.0, 0, std::nullopt, fs), 0.0), 0.0, 1e-12);
    EXPECT_NEAR(magnitude(eqCoefficientsPrecise(EQBandType::lowpass, 1000.0, 0, std::nullopt, fs), PI), 0.0, 1e-12);
    // q of 100 and above acts as 100; the default bell is Q sqrt(2).
    EXPECT_EQ(eqCoefficientsPrecise(EQBandType::bell, 1000.0, 3.0, 500.0, fs),
              eqCoefficientsPrecise(EQBandType::bell, 1000.0, 3.0, 100.0, fs));
    const auto defaultBell = eqCoefficientsPrecise(EQBandType::bell, 1000.0, 3.0, std::nullopt, fs);
    EXPECT_NEAR(defaultBell.a2, eqCoefficientsPrecise(EQBandType::bell, 1000.0, 3.0, 1.41421356237, fs).a2, 1e-12);

    const auto band = bandpassCoefficientsPrecise(2000.0, 4.0, fs);
    EXPECT_NEAR(magnitude(band, 2.0 * PI * 2000.0 / fs), 1.0, 1e-12);
    EXPECT_NEAR(magnitude(band, 0.0), 0.0, 1e-12);
    EXPECT_EQ(band.b1, 0.0);
    EXPECT_EQ(band.b2, -band.b0);
}

TEST(MasteringDSPMath, ColorBiquadsAreUnityShelvesAndButterworthPasses) {
    const double fs = 44100.0;
    for (EQBandType type : {EQBandType::lowShelf, EQBandType::highShelf, EQBandType::bell}) {
        const ColorBiquadCoefficients c(type, 3000.0, fs);
        for (double w : {0.0, 0.3, 1.0, 3.0}) EXPECT_NEAR(magnitude(c.precise, w), 1.0, 1e-12);
        EXPECT_EQ(c.legacy, c.precise.rounded());
    }
    const ColorBiquadCoefficients hp(EQBandType::highpass, 120.0, fs);
    EXPECT_NEAR(dB(magnitude(hp.precise, 2.0 * PI * 120.0 / fs)), -3.0103, 1e-4);
    EXPECT_EQ(hp.legacy.b0, static_cast<float>(hp.precise.b0));
    EXPECT_EQ(ColorBiquadCoefficients::identity.precise, PreciseBiquadCoefficients{});
    EXPECT_EQ(ColorBiquadCoefficients::identity.legacy, BiquadCoefficients{});
}

TEST(MasteringDSPMath, ColorCircuitRows) {
    struct Row {
        const char* name;
        float bandLo, bandHi, biasMax, multiplier, blendMax, highFrequencyGain;
        ColorCurve curve;
    };
    const Row tape{"tape", 120, 9000, 0.02f, 3.4f, 0.9f, 1.0f, ColorCurve::soft};
    const Row tube{"Tube", 80, 11000, 0.21f, 2.7f, 0.86f, 1.0f, ColorCurve::firm};
    const std::vector<Row> rows = {
        tape,
        tube,
        {"TRANSFORMER", 40, 6000, 0.008f, 5.0f, 0.86f, 0.8413951f, ColorCurve::iron},
        {"warm", 80, 8500, 0.0f, 2.75f, 0.8f, 1.0f, ColorCurve::warm},
        {"hot", 60, 12000, 0.11f, 4.4f, 0.98f, 1.0f, ColorCurve::hard},
        {"", tape.bandLo, tape.bandHi, tape.biasMax, tape.multiplier, tape.blendMax, 1.0f, ColorCurve::soft},
        {"vinyl", tape.bandLo, tape.bandHi, tape.biasMax, tape.multiplier, tape.blendMax, 1.0f, ColorCurve::soft},
        {" tube", tape.bandLo, tape.bandHi, tape.biasMax, tape.multiplier, tape.blendMax, 1.0f, ColorCurve::soft},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ColorCircuit c = colorCircuit(row.name);
        EXPECT_EQ(c, (ColorCircuit{row.bandLo, row.bandHi, row.biasMax, row.multiplier, row.blendMax,
                                   row.highFrequencyGain, row.curve}));
    }
    EXPECT_NEAR(dB(0.8413951), -1.5, 1e-6);
}

TEST(MasteringDSPMath, OnlyTheTransformerHasAToneShelf) {
    for (const char* name : {"tape", "tube", "warm", "hot", ""}) {
        EXPECT_EQ(colorShelfCoefficients(name, 1.0f, 48000.0), BiquadCoefficients{}) << name;
    }
    EXPECT_EQ(colorShelfCoefficients("transformer", 0.0f, 48000.0), BiquadCoefficients{});
    for (double fs : {44100.0, 48000.0}) {
        SCOPED_TRACE(fs);
        const BiquadCoefficients full = colorShelfCoefficients("transformer", 1.0f, fs);
        EXPECT_NEAR(dB(magnitude(full, PI)), -1.5, 1e-5);
        EXPECT_NEAR(dB(magnitude(full, 0.0)), 0.0, 1e-5);
        EXPECT_NEAR(dB(magnitude(full, 2.0 * PI * 8000.0 / fs)), -0.75, 1e-5);  // half at the 8 kHz corner
        EXPECT_EQ(colorShelfCoefficients("Transformer", 3.0f, fs), full);       // drive above 1 counts as 1
        EXPECT_NEAR(dB(magnitude(colorShelfCoefficients("transformer", 0.5f, fs), PI)), -0.75, 1e-5);
    }
}

TEST(MasteringDSPMath, TransientGainLaw) {
    struct Case {
        float fast, slow, attack, sustain, expected, tolerance;
    };
    const float full = 1.9952624f;
    const std::vector<Case> cases = {
        {1e-10f, 1e-10f, 1.0f, 1.0f, 1.0f, 0.0f},          // silence
        {0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f},              // steady
        {4.0f, 1.0f, 1.0f, 0.0f, full, 0.0f},               // a 12 dB transient: the full +6 dB, exactly
        {4.0f, 1.0f, 3.0f, 0.0f, full, 0.0f},               // amounts clamp to 1
        {1.0f, 16.0f, 0.0f, 1.0f, full, 0.0f},              // a 24 dB decay with full sustain
        {2.0f, 1.0f, 1.0f, 0.0f, std::sqrt(2.0f), 2e-6f},   // 6.02 dB: half weight, +3.01 dB
        {4.0f, 1.0f, -1.0f, 0.0f, 0.50118723f, 1e-7f},      // -6 dB
        {0.25f, 1.0f, 1.0f, -1.0f, 0.50118723f, 1e-7f},     // decay with sustain -1
        {0.25f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f},              // a decay ignores the attack amount
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fast << " / " << c.slow);
        const float g = transientGain(c.fast, c.slow, c.attack, c.sustain);
        if (c.tolerance == 0.0f) {
            EXPECT_EQ(g, c.expected);
        } else {
            EXPECT_NEAR(g, c.expected, c.tolerance);
        }
    }
    const float twelveDB = static_cast<float>(std::pow(10.0, 12.0 / 20.0));
    EXPECT_EQ(transientGain(twelveDB, 1.0f, 1.0f, 0.0f), full);
}

TEST(MasteringDSPMath, CurvesAndTheirAntiderivatives) {
    EXPECT_FLOAT_EQ(colorCurveValue(ColorCurve::soft, 1.0f), static_cast<float>(1.0 / std::sqrt(2.0)));
    EXPECT_FLOAT_EQ(colorCurveValue(ColorCurve::firm, 0.5f), static_cast<float>(std::tanh(0.5)));
    EXPECT_FLOAT_EQ(colorCurveValue(ColorCurve::hard, 0.3f),
                    static_cast<float>(0.88 * std::tanh(0.48) + 0.12 * 0.3 / 1.3));
    EXPECT_EQ(colorCurveValue(ColorCurve::iron, 2.0f), 1.0f);
    EXPECT_EQ(colorCurveValue(ColorCurve::iron, -2.0f), -1.0f);
    EXPECT_FLOAT_EQ(colorCurveValue(ColorCurve::iron, 0.5f), static_cast<float>(std::sin(0.5)));
    EXPECT_FLOAT_EQ(colorCurveValue(ColorCurve::warm, -1.0f),
                    static_cast<float>(-1.0 + 0.42 * std::tanh(1.0) * std::tanh(1.0)));
    // warm is asymmetric: c(u) + c(-u) = 0.84 tanh^2 u.
    EXPECT_NEAR(colorCurveValue(ColorCurve::warm, 0.7f) + colorCurveValue(ColorCurve::warm, -0.7f),
                0.84 * std::pow(std::tanh(0.7), 2), 1e-6);

    // F' = c, by central differences in double precision.
    for (ColorCurve curve : {ColorCurve::soft, ColorCurve::firm, ColorCurve::hard, ColorCurve::iron, ColorCurve::warm}) {
        for (double u : {-3.0, -1.2, -0.3, 0.1, 0.8, 1.4, 2.5}) {
            SCOPED_TRACE(testing::Message() << int(curve) << " at " << u);
            const double h = 1e-5;
            const double slope =
                (colorCurveAntiderivative(curve, u + h) - colorCurveAntiderivative(curve, u - h)) / (2.0 * h);
            EXPECT_NEAR(slope, colorCurveValue(curve, static_cast<float>(u)), 2e-6);
            EXPECT_NEAR(colorCurveAntiderivative(curve, static_cast<float>(u)), colorCurveAntiderivative(curve, u),
                        1e-5);
        }
    }
    // The overflow-safe ln cosh stays finite far out.
    EXPECT_NEAR(colorCurveAntiderivative(ColorCurve::firm, 1000.0), 1000.0 - std::log(2.0), 1e-9);
    EXPECT_TRUE(std::isfinite(colorCurveAntiderivative(ColorCurve::hard, -1e6f)));

    EXPECT_EQ(colorCurve(0), ColorCurve::soft);
    EXPECT_EQ(colorCurve(4), ColorCurve::warm);
    EXPECT_EQ(colorCurve(5), std::nullopt);
    EXPECT_EQ(colorCurve(-1), std::nullopt);
}

TEST(ColorHalfBand, TablesFollowTheKaiserRule) {
    const auto& h = ColorHalfBand::taps;
    EXPECT_EQ(h[31], 0.5f);
    // The reference taps, to within single-precision rounding.
    EXPECT_NEAR(h[30], 0.317072839, 3e-8);
    EXPECT_NEAR(h[28], -0.102442503, 1e-8);
    EXPECT_NEAR(h[26], 0.05772404, 1e-8);
    EXPECT_NEAR(h[0], -2.40152513e-05, 2e-12);
    const auto& p = ColorHalfBand::precisionTaps;
    EXPECT_EQ(p[63], 0.5f);
    EXPECT_NEAR(p[62], 0.317929953, 3e-8);
    EXPECT_NEAR(p[60], -0.104967736, 1e-8);
    EXPECT_NEAR(p[58], 0.0617854819, 1e-8);
    EXPECT_NEAR(p[0], -1.79440713e-06, 2e-13);
    // Unity gain at 0 Hz: the taps sum to 1.
    double sum = 0.0, precisionSum = 0.0;
    for (float tap : h) sum += tap;
    for (float tap : p) precisionSum += tap;
    EXPECT_NEAR(sum, 1.0, 1e-7);
    EXPECT_NEAR(precisionSum, 1.0, 1e-7);
    for (int n = 0; n < 63; ++n) {
        EXPECT_EQ(h[n], h[62 - n]);
        if ((n - 31) % 2 == 0 && n != 31) {
            EXPECT_EQ(h[n], 0.0f) << n;
        }
    }
    for (int n = 0; n < 127; ++n) {
        EXPECT_EQ(p[n], p[126 - n]);
        if ((n - 63) % 2 == 0 && n != 63) {
            EXPECT_EQ(p[n], 0.0f) << n;
        }
    }
}

#if defined(__x86_64__)
// The window sum as the colour kernels' AVX builds take it: inline in a function built for AVX.
__attribute__((target("avx"))) float precisionWindowSumWithAvx(const float* oldest) {
    return ColorHalfBand::precisionWindowSum(oldest);
}
#endif

// The revision-3 window sum adds in one order whatever the build: eight running sums, sum i
// taking the products of window positions i, i + 8, ... oldest first, then sums i and i + 4
// added, and those four as (0 + 1) + (2 + 3). Here one float step at a time in that order, on
// windows of noise whose magnitudes span six decades, so a sum taken in any other order (one
// running sum, the halves paired another way) misses it by a rounding on some window.
TEST(ColorHalfBand, ThePrecisionWindowSumTakesOneOrderOnEveryBuild) {
    const auto& w = ColorHalfBand::precisionWindowTaps;
    for (std::size_t j = 0; j < 64; ++j) ASSERT_EQ(w[j], ColorHalfBand::precisionTaps[2 * j]) << j;
    uint32_t noise = 3u;
    const auto next = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        const float unit = static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
        return unit * std::pow(10.0f, static_cast<float>((noise >> 4) % 7) - 3.0f);
    };
#if defined(__x86_64__)
    const bool avx = __builtin_cpu_supports("avx") != 0;
#endif
    for (int window = 0; window < 300; ++window) {
        std::vector<float> x(64);
        for (float& v : x) v = next();
        float lanes[8] = {};
        for (std::size_t j = 0; j < 64; ++j) lanes[j % 8] = lanes[j % 8] + w[j] * x[j];
        float halves[4];
        for (std::size_t i = 0; i < 4; ++i) halves[i] = lanes[i] + lanes[i + 4];
        const float expected = (halves[0] + halves[1]) + (halves[2] + halves[3]);
        ASSERT_EQ(ColorHalfBand::precisionWindowSum(x.data()), expected) << window;
#if defined(__x86_64__)
        if (avx) {
            ASSERT_EQ(precisionWindowSumWithAvx(x.data()), expected) << window;
        }
#endif
    }
}

// Impulse through upsample then downsample: the half-band convolved with itself (times 2 for
// the interpolation gain), sampled at even positions: y[n] = 2 sum_i h[i] h[2n - i].
template <std::size_t N>
void checkRoundTrip(const std::array<float, N>& h, int revision, int latency) {
    ColorOversampler o;
    std::vector<float> y;
    for (int n = 0; n < 2 * latency + 10; ++n) {
        const auto [a, b] = o.upsample(n == 0 ? 1.0f : 0.0f, revision);
        y.push_back(o.downsample(a, b, revision));
    }
    for (int n = 0; n < static_cast<int>(y.size()); ++n) {
        double expected = 0.0;
        for (int i = 0; i < static_cast<int>(N); ++i) {
            const int j = 2 * n - i;
            if (j >= 0 && j < static_cast<int>(N)) expected += 2.0 * double(h[i]) * double(h[j]);
        }
        EXPECT_NEAR(y[n], expected, 2e-7) << n;
    }
    int peak = 0;
    for (int n = 1; n < static_cast<int>(y.size()); ++n) {
        if (y[n] > y[peak]) peak = n;
    }
    EXPECT_EQ(peak, latency);

    ColorOversampler dry;
    for (int n = 0; n < 2 * latency; ++n) {
        EXPECT_EQ(dry.delayDry(n == 0 ? 1.0f : 0.0f, revision), n == latency ? 1.0f : 0.0f) << n;
    }
}

TEST(ColorOversampler, RoundTripLinesUpWithTheDryDelay) {
    checkRoundTrip(ColorHalfBand::taps, 1, 31);
    checkRoundTrip(ColorHalfBand::taps, 2, 31);
    checkRoundTrip(ColorHalfBand::precisionTaps, 3, 63);
    checkRoundTrip(ColorHalfBand::precisionTaps, 7, 63);  // above 3 acts as 3
}

TEST(ColorOversampler, UpsampleGivesEvenAndOddPhases) {
    ColorOversampler o;
    const auto& h = ColorHalfBand::taps;
    for (int n = 0; n < 40; ++n) {
        const auto [even, odd] = o.upsample(n == 0 ? 1.0f : 0.0f, 1);
        EXPECT_FLOAT_EQ(even, n < 32 ? 2.0f * h[2 * n] : 0.0f) << n;
        EXPECT_EQ(odd, n == 15 ? 1.0f : 0.0f) << n;
    }
    o.reset();
    EXPECT_EQ(o.upWrite, 0);
    EXPECT_EQ(o.upsample(0.0f, 1).second, 0.0f);
}

TEST(ColorOversampler, AChannelPairGivesTheSingleFormsBits) {
    for (const int revision : {1, 2, 3}) {
        SCOPED_TRACE(revision);
        // The right channel starts 5 samples on, so the two write positions differ.
        ColorOversampler singleL, singleR, pairL, pairR;
        uint32_t noise = 7u;
        const auto next = [&noise] {
            noise = noise * 1664525u + 1013904223u;
            return static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
        };
        for (int n = 0; n < 5; ++n) {
            const float x = next();
            singleR.downsample(singleR.upsample(x, revision).first, x, revision);
            pairR.downsample(pairR.upsample(x, revision).first, x, revision);
        }
        for (int n = 0; n < 400; ++n) {
            const float xl = next(), xr = next(), shapeL = next(), shapeR = next();
            const auto upL = singleL.upsample(xl, revision);
            const auto upR = singleR.upsample(xr, revision);
            const ColorOversampler::PairUpsample up = ColorOversampler::upsamplePair(pairL, pairR, xl, xr, revision);
            ASSERT_EQ(up.l, upL) << n;
            ASSERT_EQ(up.r, upR) << n;
            const float downL = singleL.downsample(upL.first * shapeL, upL.second, revision);
            const float downR = singleR.downsample(upR.first * shapeR, upR.second, revision);
            const auto down = ColorOversampler::downsamplePair(pairL, pairR, up.l.first * shapeL, up.l.second,
                                                               up.r.first * shapeR, up.r.second, revision);
            ASSERT_EQ(down.first, downL) << n;
            ASSERT_EQ(down.second, downR) << n;
        }
    }
}

// The precision half-band on noise, against its definition taken in double: the 2x stream's even
// sample 2 sum_k h[2k] x[n - k] and odd sample x[n - 31] (the centre tap's phase); decimation
// sum_i h[i] s[2n - i] over the 2x stream s. A float sum of N products is within N x 2^-24 of the
// sum of their magnitudes, whatever the order it takes them in; a window read one place off, or
// the odd 2x samples taken for the even ones, misses by a hundred times that.
TEST(ColorOversampler, ThePrecisionHalfBandIsItsConvolutionOnNoise) {
    const auto& h = ColorHalfBand::precisionTaps;
    uint32_t noise = 5u;
    const auto next = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
    };
    ColorOversampler o;
    std::vector<float> x, s;  // inputs, and the 2x stream fed to the decimator
    for (int n = 0; n < 700; ++n) {
        x.push_back(next());
        const auto [even, odd] = o.upsample(x.back(), 3);
        double expected = 0.0, magnitude = 0.0;
        for (int k = 0; k < 64 && k <= n; ++k) {
            expected += 2.0 * double(h[static_cast<std::size_t>(2 * k)]) * x[static_cast<std::size_t>(n - k)];
            magnitude += std::fabs(2.0 * double(h[static_cast<std::size_t>(2 * k)]) * x[static_cast<std::size_t>(n - k)]);
        }
        ASSERT_NEAR(even, expected, 64.0 * 0x1p-24 * magnitude) << n;
        ASSERT_EQ(odd, n >= 31 ? x[static_cast<std::size_t>(n - 31)] : 0.0f) << n;

        s.push_back(next());
        s.push_back(next());
        const float y = o.downsample(s[s.size() - 2], s.back(), 3);
        const int at = 2 * n;  // the position of the pair's first sample
        double sum = 0.0, sumMagnitude = 0.0;
        for (int i = 0; i < 127 && i <= at; ++i) {
            const double term = double(h[static_cast<std::size_t>(i)]) * s[static_cast<std::size_t>(at - i)];
            sum += term;
            sumMagnitude += std::fabs(term);
        }
        ASSERT_NEAR(y, sum, 65.0 * 0x1p-24 * sumMagnitude) << n;
    }
}

// Revisions 1 and 2 decimate with the 63-tap half-band as a plain single-precision convolution
// over the 2x stream, the taps in ascending order: its odd taps bar the centre are exactly 0 and
// add nothing, so the decimator's sum of the other 32 gives the same bits. Run past the ring's
// length on noise, a first or second sample read one pair off changes the sum.
TEST(ColorOversampler, TheLegacyDecimatorIsItsConvolutionToTheBit) {
    const auto& h = ColorHalfBand::taps;
    for (const int revision : {1, 2}) {
        SCOPED_TRACE(revision);
        uint32_t noise = 11u;
        const auto next = [&noise] {
            noise = noise * 1664525u + 1013904223u;
            return static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
        };
        ColorOversampler o;
        std::vector<float> s;  // the 2x stream fed to the decimator
        for (int n = 0; n < 300; ++n) {
            s.push_back(next());
            s.push_back(next());
            const float y = o.downsample(s[s.size() - 2], s.back(), revision);
            const int at = 2 * n;  // the position of the pair's first sample
            float sum = 0.0f;
            for (int i = 0; i < 63; ++i) {
                const float sample = i <= at ? s[static_cast<std::size_t>(at - i)] : 0.0f;
                sum += h[static_cast<std::size_t>(i)] * sample;
            }
            ASSERT_EQ(y, sum) << n;
        }
    }
}

TEST(ColorFourTimesDryDelay, DelaysThenAddsHalfASample) {
    for (auto [revision, delay] : {std::pair{1, 46}, std::pair{2, 46}, std::pair{3, 94}}) {
        SCOPED_TRACE(revision);
        ColorFourTimesDryDelay d;
        std::vector<float> y;
        for (int n = 0; n < delay + 4; ++n) y.push_back(d.process(n == 0 ? 1.0f : 0.0f, revision));
        for (int n = 0; n < delay; ++n) EXPECT_EQ(y[n], 0.0f);
        // All-pass (1/3 + z^-1) / (1 + z^-1 / 3): impulse response 1/3, 8/9, -8/27, ...
        EXPECT_FLOAT_EQ(y[delay], 1.0f / 3.0f);
        EXPECT_FLOAT_EQ(y[delay + 1], 8.0f / 9.0f);
        EXPECT_FLOAT_EQ(y[delay + 2], -8.0f / 27.0f);
        d.reset();
        EXPECT_EQ(d.process(0.0f, revision), 0.0f);
    }
}

}  // namespace
}  // namespace velmar::live
