#include "live/dsp/saturator_math.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "live/dsp/partitioned_fir.h"

namespace velmar::live {
namespace saturator_math_test {

using namespace SaturatorMath;
using MasteringDSPMath::ColorCurve;
constexpr double PI = std::numbers::pi;

TEST(SaturatorMath, TrimGainIsFlooredAtMinus12AndCappedAtExactly12) {
    struct Case { float trimDB; float expected; };
    const Case cases[] = {{12.0f, 3.981072f}, {30.0f, 3.981072f}, {-20.0f, 0.25118864f}, {-12.0f, 0.25118864f},
                          {0.0f, 1.0f}, {-6.0f, 0.50118723f}, {6.0f, 1.9952623f}};
    for (const Case& c : cases) {
        const BandShaper shaper(0.5f, 1.0f, "tape", c.trimDB, false);
        EXPECT_NEAR(shaper.trimGain, c.expected, 1e-6f) << c.trimDB;
    }
    EXPECT_EQ(BandShaper(0.5f, 1.0f, "tape", 12.0f, false).trimGain, 3.981072f);
}

TEST(SaturatorMath, DoublingDoublesBlendOnlyForWarmAndBothForTape) {
    // Drive setting 1 gives a shaped drive of exactly 1; mix 0.25 keeps the blends below 1.
    // tape: multiplier 3.4, blend maximum 0.9; warm: multiplier 2.75, blend maximum 0.8.
    const BandShaper tape(1.0f, 0.25f, "tape", 0.0f, false);
    const BandShaper tape2(1.0f, 0.25f, "Tape", 0.0f, true);
    EXPECT_FLOAT_EQ(tape.drive, 4.4f);
    EXPECT_FLOAT_EQ(tape2.drive, 7.8f);
    EXPECT_FLOAT_EQ(tape.blend, 0.225f);
    EXPECT_FLOAT_EQ(tape2.blend, 0.45f);
    const BandShaper warm(1.0f, 0.25f, "warm", 0.0f, false);
    const BandShaper warm2(1.0f, 0.25f, "WARM", 0.0f, true);
    EXPECT_FLOAT_EQ(warm.drive, 3.75f);
    EXPECT_FLOAT_EQ(warm2.drive, 3.75f);
    EXPECT_FLOAT_EQ(warm.blend, 0.2f);
    EXPECT_FLOAT_EQ(warm2.blend, 0.4f);
    EXPECT_EQ(warm.curve, ColorCurve::warm);
    // Tape bias maximum 0.02 at full drive; biasShaped is the soft curve at bias x drive.
    const float u = 0.02f * 4.4f;
    EXPECT_FLOAT_EQ(tape.bias, 0.02f);
    EXPECT_NEAR(tape.biasShaped, u / std::sqrt(u * u + 1.0f), 1e-7f);
}

TEST(SaturatorMath, ShaperIsActiveOnlyWithDriveAndMix) {
    EXPECT_FALSE(BandShaper(0.0f, 1.0f, "tape", 0.0f, false).active);
    EXPECT_FALSE(BandShaper(0.5f, 0.0f, "tape", 0.0f, false).active);
    EXPECT_TRUE(BandShaper(0.5f, 0.5f, "tape", 0.0f, false).active);
    EXPECT_FALSE(BandShaper().active);
    EXPECT_EQ(BandShaper().trimGain, 1.0f);
}

TEST(SaturatorMath, AdaaUsesTheDifferenceQuotientOfTheAntiderivative) {
    // soft: F(u) = sqrt(u^2 + 1); from 0 to sqrt 3 the quotient is (2 - 1) / sqrt 3.
    for (int revision : {1, 3}) {
        ADAAState adaa;
        EXPECT_EQ(adaa.process(0.0f, ColorCurve::soft, revision), 0.0f);  // first sample: c(0)
        EXPECT_NEAR(adaa.process(std::sqrt(3.0f), ColorCurve::soft, revision), 1.0 / std::sqrt(3.0), 2e-6);
        // Nearly equal inputs fall back to the plain curve.
        const float u = std::sqrt(3.0f) + 5e-5f;
        EXPECT_FLOAT_EQ(adaa.process(u, ColorCurve::soft, revision), u / std::sqrt(u * u + 1.0f));
    }
    // iron: F = -cos; from 0 to pi/2 the quotient is 2 / pi.
    ADAAState iron;
    iron.process(0.0f, ColorCurve::iron, 3);
    EXPECT_NEAR(iron.process(static_cast<float>(PI / 2.0), ColorCurve::iron, 3), 2.0 / PI, 1e-6);
    iron.reset();
    EXPECT_FALSE(iron.hasPrevious);
    EXPECT_EQ(iron.previous, 0.0f);
}

// Each step against the definition taken afresh: (F(u) - F(p)) / (u - p) with both F evaluated
// for this step, else the plain curve. The walk changes curve and precision between steps, takes
// steps at and inside the 1e-4 fallback, a non-finite input and a reset, after each of which the
// next quotient must not reuse an F taken for another curve, precision or input.
TEST(SaturatorMath, AdaaStepsGiveTheBitsOfTheDefinitionThroughCurveAndPrecisionChanges) {
    struct Step { float u; ColorCurve curve; int revision; bool resetFirst; };
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<Step> walk;
    uint32_t noise = 11u;
    const auto next = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<float>(noise >> 8) / 2097152.0f - 4.0f;  // -4 .. 4
    };
    const ColorCurve curves[] = {ColorCurve::soft, ColorCurve::firm, ColorCurve::hard, ColorCurve::iron, ColorCurve::warm};
    for (int n = 0; n < 400; ++n) {
        // Mostly runs of one curve and revision, now and then a change of either.
        const ColorCurve curve = curves[(n / 37) % 5];
        const int revision = (n / 53) % 2 == 0 ? 3 : 1;
        walk.push_back({next(), curve, revision, n == 200});
        if (n % 41 == 0) walk.push_back({walk.back().u + 1e-4f, curve, revision, false});  // at the fallback's edge
        if (n % 43 == 0) walk.push_back({walk.back().u + 5e-5f, curve, revision, false});  // inside it
    }
    walk.push_back({inf, ColorCurve::soft, 3, false});
    walk.push_back({0.5f, ColorCurve::soft, 3, false});
    walk.push_back({0.7f, ColorCurve::soft, 3, false});
    // The same input under another curve, then another precision.
    walk.push_back({0.9f, ColorCurve::firm, 3, false});
    walk.push_back({1.1f, ColorCurve::firm, 1, false});
    walk.push_back({1.3f, ColorCurve::firm, 3, false});

    ADAAState adaa;
    std::optional<float> previous;
    for (std::size_t i = 0; i < walk.size(); ++i) {
        const Step& s = walk[i];
        if (s.resetFirst) {
            adaa.reset();
            previous.reset();
        }
        float expected = MasteringDSPMath::colorCurveValue(s.curve, s.u);
        if (previous && std::fabs(s.u - *previous) > 1e-4f) {
            float quotient;
            if (s.revision >= 3) {
                const double du = s.u, dp = *previous;
                quotient = static_cast<float>((MasteringDSPMath::colorCurveAntiderivative(s.curve, du) -
                                               MasteringDSPMath::colorCurveAntiderivative(s.curve, dp)) /
                                              (du - dp));
            } else {
                quotient = (MasteringDSPMath::colorCurveAntiderivative(s.curve, s.u) -
                            MasteringDSPMath::colorCurveAntiderivative(s.curve, *previous)) /
                           (s.u - *previous);
            }
            if (std::isfinite(quotient)) expected = quotient;
        }
        previous = s.u;
        const float got = adaa.process(s.u, s.curve, s.revision);
        if (std::isnan(expected)) {
            ASSERT_TRUE(std::isnan(got)) << i;
        } else {
            ASSERT_EQ(got, expected) << i << " u " << s.u;
        }
    }
}

// A channel pair stepped at once keeps each channel's single-step bits: on the firm curve's usual
// step (both side by side), and where either channel leaves it: its first sample, a step inside
// the 1e-4 fallback, past the table's end, a non-finite input, a curve or precision change.
TEST(SaturatorMath, AdaaPairStepsGiveTheBitsOfSingleSteps) {
    const float inf = std::numeric_limits<float>::infinity();
    uint32_t noise = 3u;
    const auto next = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<float>(noise >> 8) / 2097152.0f - 4.0f;  // -4 .. 4
    };
    for (const int revision : {1, 3}) {
        SCOPED_TRACE(revision);
        ADAAState pairL, pairR, singleL, singleR;
        for (int n = 0; n < 600; ++n) {
            float ul = next(), ur = next();
            if (n == 50) ur = singleR.previous + 5e-5f;  // the right channel inside the fallback
            if (n == 60) ul = 30.0f;                     // past the table's end
            if (n == 70) ur = inf;
            if (n == 90) {
                pairL.reset();
                singleL.reset();
            }
            const ColorCurve curve = n >= 400 && n < 450 ? ColorCurve::soft : ColorCurve::firm;
            const int stepRevision = n >= 500 && n < 520 ? 4 - revision : revision;
            const auto [yl, yr] = ADAAState::processPair(pairL, pairR, ul, ur, curve, stepRevision);
            const float el = singleL.process(ul, curve, stepRevision);
            const float er = singleR.process(ur, curve, stepRevision);
            if (std::isnan(el)) {
                ASSERT_TRUE(std::isnan(yl)) << n;
            } else {
                ASSERT_EQ(yl, el) << n;
            }
            if (std::isnan(er)) {
                ASSERT_TRUE(std::isnan(yr)) << n;
            } else {
                ASSERT_EQ(yr, er) << n;
            }
            ASSERT_EQ(pairL.antiderivativeKey, singleL.antiderivativeKey) << n;
            ASSERT_EQ(pairR.antiderivativeKey, singleR.antiderivativeKey) << n;
        }
    }
}

TEST(SaturatorMath, SilenceGivesExactlyZeroCorrectionAndInactiveResetsAdaa) {
    for (const char* character : {"tape", "tube", "transformer", "warm", "hot"}) {
        const BandShaper shaper(1.0f, 1.0f, character, 6.0f, true);
        ADAAState adaa;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(shaper.shapeCorrection(0.0f, adaa, 1), 0.0f) << character;
    }
    ADAAState adaa;
    adaa.process(0.3f, ColorCurve::firm, 1);
    EXPECT_EQ(BandShaper().shapeCorrection(0.7f, adaa, 1), 0.0f);
    EXPECT_FALSE(adaa.hasPrevious);
}

TEST(SaturatorMath, ButterworthAtQuarterRateMatchesHandDesign) {
    // w = pi / 2: cos 0, alpha = 1 / sqrt 2.
    const double alpha = 1.0 / std::sqrt(2.0);
    const ButterworthCoefficients lp = ButterworthCoefficients::lowpass(12000.0f, 48000.0f);
    EXPECT_FLOAT_EQ(lp.b0, static_cast<float>(1.0 / (2.0 * (1.0 + alpha))));
    EXPECT_FLOAT_EQ(lp.b1, static_cast<float>(1.0 / (1.0 + alpha)));
    EXPECT_EQ(lp.b2, lp.b0);
    EXPECT_NEAR(lp.a1, 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(lp.a2, static_cast<float>((1.0 - alpha) / (1.0 + alpha)));
    const ButterworthCoefficients hp = ButterworthCoefficients::highpass(12000.0f, 48000.0f);
    EXPECT_FLOAT_EQ(hp.b1, -lp.b1);
    // Frequencies beyond Nyquist hold at 0.4995 x rate.
    EXPECT_EQ(ButterworthCoefficients::lowpass(90000.0f, 48000.0f), ButterworthCoefficients::lowpass(23976.0f, 48000.0f));
    EXPECT_EQ(ButterworthCoefficients::highpass(0.0f, 48000.0f), ButterworthCoefficients::highpass(4.8f, 48000.0f));
}

TEST(SaturatorMath, RecursiveSplitSumsToAnAllPass) {
    const float rate = 48000.0f;
    const SplitCoefficients c{ButterworthCoefficients::lowpass(200.0f, rate), ButterworthCoefficients::highpass(200.0f, rate),
                              ButterworthCoefficients::lowpass(3000.0f, rate), ButterworthCoefficients::highpass(3000.0f, rate)};
    Splitter splitter;
    // An all-pass keeps the energy of an impulse: the sum of squares of its response is 1.
    double energy = 0.0;
    double lowEnergy = 0.0;
    for (int i = 0; i < 48000; ++i) {
        const Bands b = splitter.process(i == 0 ? 1.0f : 0.0f, c);
        const double s = double(b.low) + b.mid + b.high;
        energy += s * s;
        lowEnergy += double(b.low) * b.low;
    }
    EXPECT_NEAR(energy, 1.0, 1e-4);
    EXPECT_GT(lowEnergy, 0.0);
    splitter.reset();
    const Bands silent = splitter.process(0.0f, c);
    EXPECT_EQ(silent.low, 0.0f);
    EXPECT_EQ(silent.mid, 0.0f);
    EXPECT_EQ(silent.high, 0.0f);
}

TEST(SaturatorMath, ShortLinearPhaseSplitSumsToInputDelayed256) {
    const std::vector<float> k1 = makeLowpassKernel(200.0f, 48000.0f, 513);
    const std::vector<float> k2 = makeLowpassKernel(3000.0f, 48000.0f, 513);
    FIRState fir;
    std::vector<float> input(2000);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(std::sin(0.05 * i) + 0.3 * std::sin(0.7 * i));
    for (std::size_t i = 0; i < input.size(); ++i) {
        const Bands b = fir.process(input[i], std::span<const float, 513>(k1.data(), 513),
                                    std::span<const float, 513>(k2.data(), 513));
        const float expected = i >= 256 ? input[i - 256] : 0.0f;
        EXPECT_NEAR(b.low + b.mid + b.high, expected, 2e-6f) << i;
    }
    // An impulse comes out of the low band as the kernel itself.
    fir.reset();
    EXPECT_EQ(fir.write, 0);
    for (int i = 0; i < 513; ++i) {
        const Bands b = fir.process(i == 0 ? 1.0f : 0.0f, std::span<const float, 513>(k1.data(), 513),
                                    std::span<const float, 513>(k2.data(), 513));
        ASSERT_EQ(b.low, k1[static_cast<std::size_t>(i)]) << i;
    }
}

TEST(SaturatorMath, PrecisionBandsSumToTheDryOutput) {
    const float values[][3] = {{0.25f, 0.75f, 1.0f}, {-0.5f, 0.125f, 0.5f}, {0.0f, 0.0f, -0.375f}};
    for (const auto& v : values) {
        const Bands b = precisionBands(v[0], v[1], v[2]);
        EXPECT_EQ(b.low + b.mid + b.high, v[2]);
        EXPECT_EQ(b.low, v[0]);
    }
}

TEST(SaturatorMath, LowpassKernelIsSymmetricWithUnityDcGain) {
    EXPECT_TRUE(makeLowpassKernel(1000.0f, 48000.0f, 0).empty());
    const std::vector<float> k = makeLowpassKernel(1000.0f, 48000.0f, 513);
    ASSERT_EQ(k.size(), 513u);
    double sum = 0.0;
    for (std::size_t i = 0; i < k.size(); ++i) {
        sum += k[i];
        EXPECT_EQ(k[i], k[512 - i]);
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
    // Blackman window ends at exactly 0.
    EXPECT_NEAR(k[0], 0.0f, 1e-9f);
    // Stop band: |H| at 4 kHz (four times the cut-off) below -60 dB.
    std::complex<double> h = 0.0;
    const double w = 2.0 * PI * 4000.0 / 48000.0;
    for (std::size_t i = 0; i < k.size(); ++i) h += double(k[i]) * std::polar(1.0, -w * double(i));
    EXPECT_LT(std::abs(h), 1e-3);
    // A single tap is the identity.
    EXPECT_EQ(makeLowpassKernel(1000.0f, 48000.0f, 1), std::vector<float>{1.0f});
}

TEST(SaturatorMath, PrecisionKernelsAreCentredOnHalfTheirLength) {
    struct Case { float frequency, rate; std::size_t length, shortLength; };
    // N = 8192 at 44.1 and 48 kHz, 16384 at 96 kHz; the short kernel is the power of two near
    // 6 x rate / frequency (at least 512) plus one.
    const Case cases[] = {{100.0f, 48000.0f, 8193, 4097}, {10000.0f, 48000.0f, 8193, 513},
                          {20.0f, 44100.0f, 8193, 8193}, {800.0f, 96000.0f, 16385, 1025}};
    for (const Case& c : cases) {
        const std::vector<float> k = makePrecisionLowpassKernel(c.frequency, c.rate);
        ASSERT_EQ(k.size(), c.length);
        const std::size_t offset = (c.length - c.shortLength) / 2;
        const std::vector<float> inner = makeLowpassKernel(c.frequency, c.rate, static_cast<int>(c.shortLength));
        for (std::size_t i = 0; i < k.size(); ++i) {
            const float expected = (i >= offset && i < offset + c.shortLength) ? inner[i - offset] : 0.0f;
            ASSERT_EQ(k[i], expected) << c.frequency << " " << i;
            ASSERT_EQ(k[i], k[k.size() - 1 - i]);
        }
    }
}

}  // namespace
}  // namespace velmar::live
