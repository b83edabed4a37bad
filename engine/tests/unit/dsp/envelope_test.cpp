#include "dsp/envelope.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dsp/iir_filter.h"

namespace velmar::dsp {
namespace envelope_test {

TEST(AsymEnvelope, RisesWithAttackAndFallsNoFasterThanRelease) {
    const double fs = 1000.0;
    std::vector<double> det(400, 0.0);
    for (std::size_t i = 0; i < 100; ++i) det[i] = 1.0;
    const auto env = asym_envelope(det, fs, 5.0, 50.0);
    const double a_att = one_pole_coeff(5.0, fs);
    // Rising: the fast path alone, 1 - a_att^(n+1).
    for (std::size_t n : {0u, 4u, 20u}) EXPECT_NEAR(env[n], 1.0 - std::pow(a_att, n + 1), 1e-12);
    const double a_rel = one_pole_coeff(50.0, fs);
    const double slow_at_fall = one_pole_smooth(one_pole_smooth(det, a_att), a_rel)[99];
    for (std::size_t k = 1; k < 300; ++k) {
        EXPECT_GE(env[99 + k], slow_at_fall * std::pow(a_rel, static_cast<double>(k)) * (1.0 - 1e-12)) << k;
        EXPECT_LE(env[99 + k], env[99 + k - 1]);
    }
    EXPECT_TRUE(asym_envelope(std::vector<double>{}, fs, 1.0, 1.0).empty());
}

TEST(OnePoleEnvelope, CoefficientNeverBelowOneSampleAndComputedInFloat) {
    // fs * rise below 1: coefficient exp(-1); a unit impulse gives 1 - exp(-1) on the rise path.
    const std::vector<double> impulse{1.0, 0.0};
    const auto env = one_pole_envelope(impulse, 1000.0, 0.0002, 1.0);
    const float c = static_cast<float>(std::exp(-1.0));
    EXPECT_NEAR(c, 0.3679f, 1e-4f);
    const float cf = static_cast<float>(std::exp(-1.0 / 1000.0));
    const float rise0 = (1.0f - c) * 1.0f + c * 0.0f, fall0 = (1.0f - cf) * 1.0f + cf * 0.0f;
    const float rise1 = (1.0f - c) * 0.0f + c * rise0, fall1 = (1.0f - cf) * 0.0f + cf * fall0;
    EXPECT_EQ(env[0], std::max(rise0, fall0));
    EXPECT_EQ(env[1], std::max(rise1, fall1));
}

TEST(OnePoleEnvelope, ChunksWithCarriedStateMatchOneCall) {
    std::vector<float> x(1000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::abs(std::sin(0.01 * static_cast<double>(i * i))));
    const auto whole = one_pole_envelope(std::span<const float>(x), 44100.0, 0.005, 0.08);
    OnePoleEnvelopeState state;
    auto first = one_pole_envelope(std::span<const float>(x).first(333), 44100.0, 0.005, 0.08, &state);
    const auto second = one_pole_envelope(std::span<const float>(x).subspan(333), 44100.0, 0.005, 0.08, &state);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, whole);
    // double input is rounded to float first: same result as float input.
    const std::vector<double> xd(x.begin(), x.end());
    EXPECT_EQ(one_pole_envelope(xd, 44100.0, 0.005, 0.08), whole);
}

}  // namespace
}  // namespace velmar::dsp
