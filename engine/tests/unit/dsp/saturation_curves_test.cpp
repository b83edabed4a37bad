#include "dsp/saturation_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include <numbers>

namespace velmar::dsp {
namespace saturation_curves_test {

constexpr SaturationCurve ALL_CURVES[] = {SaturationCurve::soft, SaturationCurve::firm, SaturationCurve::iron,
                                          SaturationCurve::hard, SaturationCurve::warm};

TEST(SaturationCurves, NamesFallBackToFirm) {
    EXPECT_EQ(saturation_curve_named("soft"), SaturationCurve::soft);
    EXPECT_EQ(saturation_curve_named("iron"), SaturationCurve::iron);
    EXPECT_EQ(saturation_curve_named("hard"), SaturationCurve::hard);
    EXPECT_EQ(saturation_curve_named("warm"), SaturationCurve::warm);
    EXPECT_EQ(saturation_curve_named("firm"), SaturationCurve::firm);
    EXPECT_EQ(saturation_curve_named("velvet"), SaturationCurve::firm);
    EXPECT_EQ(saturation_curve_named(""), SaturationCurve::firm);
}

// Hand-evaluated points of the five shapes.
TEST(SaturationCurves, KnownValues) {
    EXPECT_NEAR(saturation_curve(1.0, SaturationCurve::soft), 1.0 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(saturation_curve(-3.0, SaturationCurve::soft), -3.0 / std::sqrt(10.0), 1e-15);
    EXPECT_NEAR(saturation_curve(0.5, SaturationCurve::firm), 0.46211715726000974, 1e-15);
    EXPECT_NEAR(saturation_curve(0.5, SaturationCurve::iron), 0.479425538604203, 1e-15);
    EXPECT_EQ(saturation_curve(2.0, SaturationCurve::iron), 1.0);
    EXPECT_EQ(saturation_curve(-7.0, SaturationCurve::iron), -1.0);
    // 0.88 tanh(1.6) + 0.12 / 2
    EXPECT_NEAR(saturation_curve(1.0, SaturationCurve::hard), 0.88 * 0.9216685544064713 + 0.06, 1e-15);
    // 1 + 0.42 tanh(1)^2
    EXPECT_NEAR(saturation_curve(1.0, SaturationCurve::warm), 1.0 + 0.42 * 0.7615941559557649 * 0.7615941559557649,
                1e-15);
    for (SaturationCurve c : ALL_CURVES) EXPECT_EQ(saturation_curve(0.0, c), 0.0);
}

// F' = f everywhere, checked by a central difference, including past the iron clamp.
TEST(SaturationCurves, AntiderivativeDifferentiatesToTheCurve) {
    const double h = 1e-5;
    for (SaturationCurve c : ALL_CURVES) {
        for (double s = -6.0; s <= 6.0; s += 0.0625) {
            const double slope = (saturation_antiderivative(s + h, c) - saturation_antiderivative(s - h, c)) / (2 * h);
            EXPECT_NEAR(slope, saturation_curve(s, c), 1e-8) << static_cast<int>(c) << " s " << s;
        }
    }
}

TEST(SaturationCurves, IronAntiderivativeContinuesWithUnitSlope) {
    const SaturationCurve iron = SaturationCurve::iron;
    EXPECT_NEAR(saturation_antiderivative(IRON_LIMIT, iron), 0.0, 1e-15);
    EXPECT_NEAR(saturation_antiderivative(3.0, iron) - saturation_antiderivative(2.0, iron), 1.0, 1e-15);
    EXPECT_NEAR(saturation_antiderivative(-3.0, iron) - saturation_antiderivative(-2.0, iron), 1.0, 1e-15);
    EXPECT_NEAR(saturation_antiderivative(-IRON_LIMIT - 1.0, iron), 1.0, 1e-15);
}

TEST(SaturationCurves, LogCoshNeverOverflows) {
    EXPECT_EQ(log_cosh(0.0), 0.0);
    EXPECT_NEAR(log_cosh(1.0), std::log(std::cosh(1.0)), 1e-15);
    EXPECT_NEAR(log_cosh(-2.5), std::log(std::cosh(2.5)), 1e-14);
    EXPECT_DOUBLE_EQ(log_cosh(1000.0), 1000.0 - std::numbers::ln2);
    EXPECT_DOUBLE_EQ(log_cosh(-1e300), 1e300);
    EXPECT_TRUE(std::isfinite(saturation_antiderivative(1e200, SaturationCurve::hard)));
}

// ADAA of a step from a to b is the mean of f over [a, b]; here against Simpson's rule.
TEST(SaturationAdaa, DifferenceQuotientIsTheMeanOfTheCurveOverTheStep) {
    for (SaturationCurve c : ALL_CURVES) {
        for (const auto& [a, b] : {std::pair{0.1, 0.9}, std::pair{-2.0, 3.0}, std::pair{1.0, 1.5}, std::pair{2.5, -0.5}}) {
            const int steps = 20000;
            double integral = 0.0;
            for (int i = 0; i <= steps; ++i) {
                const double w = (i == 0 || i == steps) ? 1.0 : (i % 2 ? 4.0 : 2.0);
                integral += w * saturation_curve(a + (b - a) * i / steps, c);
            }
            integral *= (b - a) / steps / 3.0;
            const std::vector<double> x = {a, b};
            const auto y = saturation_adaa(x, c);
            EXPECT_EQ(y[0], saturation_curve(a, c));
            // The iron kink at +-pi/2 costs Simpson's rule some accuracy.
            EXPECT_NEAR(y[1], integral / (b - a), 1e-7) << static_cast<int>(c) << " " << a << " " << b;
        }
    }
}

TEST(SaturationAdaa, SmallStepsAndConstantsGiveThePlainCurve) {
    for (SaturationCurve c : ALL_CURVES) {
        const std::vector<double> constant(50, 0.7);
        for (double v : saturation_adaa(constant, c)) EXPECT_EQ(v, saturation_curve(0.7, c));
        const std::vector<double> creep = {0.3, 0.30005, 0.3001, 0.4};
        const auto y = saturation_adaa(creep, c);
        EXPECT_EQ(y[1], saturation_curve(0.30005, c));
        EXPECT_EQ(y[2], saturation_curve(0.3001, c));
        EXPECT_NE(y[3], saturation_curve(0.4, c));
    }
    EXPECT_TRUE(saturation_adaa(std::vector<double>{}, SaturationCurve::soft).empty());
}

// FNV-1a over the bit patterns of the values.
std::uint64_t bits_fingerprint(const std::vector<double>& values) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const double v : values) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int byte = 0; byte < 8; ++byte) {
            h ^= (bits >> (8 * byte)) & 0xFF;
            h *= 0x100000001b3ULL;
        }
    }
    return h;
}

// The fingerprints were taken when the curves were compiled apart from the loops that call
// them: compiled into those loops, every value keeps its bits. The input sweeps past the iron
// clamp and holds still in places, so the plain-curve branch of the ADAA is taken too.
TEST(SaturationAdaa, CurvesCompiledIntoTheLoopsKeepTheirBits) {
    std::vector<double> s(6000);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i);
        s[i] = (i / 500) % 4 == 3 ? 0.25 : 2.6 * std::sin(0.011 * t) * (1.0 + 0.5 * std::sin(0.0007 * t));
    }
    const std::uint64_t expected[] = {0x575ca87b70b52ea7ULL, 0xe22530b6b801ac7fULL, 0x5a2002b8ba292ddbULL,
                                      0xa46b2ece84b99477ULL, 0x271ca540b71bc7faULL};
    for (std::size_t c = 0; c < 5; ++c) {
        AdaaCurve adaa(ALL_CURVES[c]);
        std::vector<double> out;
        for (const double v : s) {
            out.push_back(adaa(v));
            out.push_back(saturation_antiderivative(v, ALL_CURVES[c]));
        }
        EXPECT_EQ(bits_fingerprint(out), expected[c]) << c;
    }
}

TEST(SaturateCharacters, LookupIgnoresCaseAndFallsBackToTape) {
    EXPECT_EQ(saturate_character("TUBE").name, "tube");
    EXPECT_EQ(saturate_character("Transformer").name, "transformer");
    EXPECT_EQ(saturate_character("hot").curve, SaturationCurve::hard);
    EXPECT_EQ(saturate_character("").name, "tape");
    EXPECT_EQ(saturate_character("cassette").name, "tape");
    EXPECT_EQ(saturate_character("tape").curve, SaturationCurve::soft);
}

TEST(ColorDriveCurve, TaperPoints) {
    const std::pair<double, double> points[] = {{0.0, 0.0},    {0.1, 0.2476}, {0.25, 0.5401}, {0.5, 0.8461},
                                                {0.75, 0.9763}, {1.0, 1.0},    {-1.0, 0.0},    {3.0, 1.0}};
    for (const auto& [v, want] : points) EXPECT_NEAR(color_drive_curve(v), want, 5e-5) << v;
}

TEST(ColorParameters, ExtendedDriveDoublesStrengthExceptWarmAndAlwaysDoublesBlend) {
    const ColorParameters tape = color_parameters(1.0, 1.0, saturate_character("tape"), false);
    EXPECT_DOUBLE_EQ(tape.strength, 4.4);
    EXPECT_DOUBLE_EQ(tape.blend, 0.9);
    EXPECT_DOUBLE_EQ(tape.bias, 0.02);
    const ColorParameters tape2 = color_parameters(1.0, 1.0, saturate_character("tape"), true);
    EXPECT_DOUBLE_EQ(tape2.strength, 7.8);
    EXPECT_DOUBLE_EQ(tape2.blend, 1.0);

    const double d = color_drive_curve(0.3);
    const ColorParameters warm = color_parameters(0.3, 0.5, saturate_character("warm"), false);
    const ColorParameters warm2 = color_parameters(0.3, 0.5, saturate_character("warm"), true);
    EXPECT_DOUBLE_EQ(warm.strength, 1.0 + d * 2.75);
    EXPECT_DOUBLE_EQ(warm2.strength, warm.strength);
    EXPECT_DOUBLE_EQ(warm.blend, d * 0.8 * 0.5);
    EXPECT_DOUBLE_EQ(warm2.blend, 2.0 * warm.blend);
    EXPECT_EQ(warm.bias, 0.0);
    // mix outside 0..1 is clamped.
    EXPECT_DOUBLE_EQ(color_parameters(1.0, 7.0, saturate_character("hot"), false).blend, 0.98);
    EXPECT_EQ(color_parameters(1.0, -1.0, saturate_character("hot"), false).blend, 0.0);
}

TEST(ColorShaper, SilenceWithBiasGivesNoResidue) {
    const ColorParameters p = color_parameters(1.0, 1.0, saturate_character("tube"), true);
    ASSERT_GT(p.bias, 0.0);
    ColorShaper shaper(p, SaturationCurve::firm);
    std::vector<double> zeros(100, 0.0), residue(100, 1.0);
    shaper.process(zeros, residue);
    for (double v : residue) EXPECT_EQ(v, 0.0);
}

// y[n] = x[n] - x[n-1] + p y[n-1]: a unit step decays as p^n.
TEST(DcBlocker, StepDecaysWithTheFiveHertzPole) {
    const double fs = 48000.0;
    const double p = std::exp(-2.0 * std::numbers::pi * 5.0 / fs);
    const std::vector<double> step(2000, 1.0);
    const auto y = dc_block_correction(step, fs);
    for (std::size_t n = 0; n < y.size(); n += 97) EXPECT_NEAR(y[n], std::pow(p, static_cast<double>(n)), 1e-12) << n;
    EXPECT_TRUE(dc_block_correction(std::vector<double>{}, fs).empty());
    // A rate below 1 Hz counts as 1 Hz.
    const auto slow = dc_block_correction(std::vector<double>{1.0, 1.0}, 0.5);
    EXPECT_NEAR(slow[1], std::exp(-2.0 * std::numbers::pi * 5.0), 1e-15);
}

TEST(ColorRolloffShelf, SkippedBelowAThousandthOfADecibel) {
    EXPECT_FALSE(color_rolloff_shelf(44100.0, 0.0).has_value());
    EXPECT_FALSE(color_rolloff_shelf(44100.0, -0.0009).has_value());
    EXPECT_TRUE(color_rolloff_shelf(44100.0, -0.001).has_value());
    EXPECT_TRUE(color_rolloff_shelf(44100.0, -1.5).has_value());
}

}  // namespace
}  // namespace velmar::dsp
