#include "dsp/butterworth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace butterworth_test {

using C = std::complex<double>;

C response(const std::vector<double>& b, const std::vector<double>& a, double w) {
    // w: fraction of Nyquist.
    const C z1 = std::exp(C(0.0, -std::numbers::pi * w));
    C num(0.0, 0.0), den(0.0, 0.0), zk(1.0, 0.0);
    for (std::size_t k = 0; k < std::max(b.size(), a.size()); ++k) {
        if (k < b.size()) num += b[k] * zk;
        if (k < a.size()) den += a[k] * zk;
        zk *= z1;
    }
    return num / den;
}

double sos_magnitude(const std::vector<SosSection>& sos, double w) {
    double mag = 1.0;
    for (const auto& s : sos) mag *= std::abs(response({s[0], s[1], s[2]}, {s[3], s[4], s[5]}, w));
    return mag;
}

// Exact magnitude of a bilinear-transform Butterworth design with pre-warped edges.
double expected_magnitude(int order, ButterType type, double lo, double hi, double w) {
    const double t = std::tan(std::numbers::pi * w / 2.0);
    const double tl = std::tan(std::numbers::pi * lo / 2.0);
    double ratio = 0.0;
    switch (type) {
        case ButterType::lowpass: ratio = t / tl; break;
        case ButterType::highpass: ratio = tl / t; break;
        case ButterType::bandpass: {
            const double th = std::tan(std::numbers::pi * hi / 2.0);
            ratio = (t * t - tl * th) / (t * (th - tl));
            break;
        }
    }
    return 1.0 / std::sqrt(1.0 + std::pow(ratio, 2.0 * order));
}

TEST(Butterworth, MagnitudeMatchesTheAnalyticResponse) {
    struct Case { int order; ButterType type; double lo, hi; };
    const Case cases[] = {
        {1, ButterType::lowpass, 0.2, 0}, {2, ButterType::lowpass, 180.0 / 22050.0, 0},
        {4, ButterType::lowpass, 0.3, 0}, {5, ButterType::highpass, 0.05, 0},
        {2, ButterType::highpass, 0.6, 0}, {1, ButterType::highpass, 0.01, 0},
        {2, ButterType::bandpass, 0.1, 0.3}, {3, ButterType::bandpass, 0.02, 0.5},
    };
    for (const Case& c : cases) {
        const auto ba = butter_ba(c.order, c.type, c.lo, c.hi);
        const auto sos = butter_sos(c.order, c.type, c.lo, c.hi);
        ASSERT_EQ(ba.a.front(), 1.0);
        const std::size_t order = static_cast<std::size_t>(c.type == ButterType::bandpass ? 2 * c.order : c.order);
        EXPECT_EQ(ba.a.size(), order + 1);
        EXPECT_EQ(sos.size(), (order + 1) / 2);
        for (double w : {0.001, 0.01, 0.05, 0.1, 0.2, 0.3, 0.5, 0.7, 0.9, 0.99}) {
            const double want = expected_magnitude(c.order, c.type, c.lo, c.hi, w);
            EXPECT_NEAR(std::abs(response(ba.b, ba.a, w)), want, 1e-9 + 1e-9 * want) << c.order << " " << w;
            EXPECT_NEAR(sos_magnitude(sos, w), want, 1e-10 + 1e-10 * want) << c.order << " " << w;
        }
    }
}

TEST(Butterworth, SecondOrderLowPassIsTheQ707Biquad) {
    // RBJ low-pass at q = 1/sqrt(2) is the same second-order Butterworth filter.
    const double w0 = std::numbers::pi * 0.1, c = std::cos(w0), alpha = std::sin(w0) / (2.0 / std::sqrt(2.0));
    const double a0 = 1.0 + alpha;
    const auto sos = butter_sos(2, ButterType::lowpass, 0.1);
    ASSERT_EQ(sos.size(), 1u);
    const double want[6] = {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, 1.0, -2 * c / a0, (1 - alpha) / a0};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(sos[0][static_cast<std::size_t>(i)], want[i], 1e-14);
}

// Distance to the unit circle of the most resonant pole of a section's denominator
// 1 + a1 z^-1 + a2 z^-2 (the roots of z^2 + a1 z + a2).
double closest_pole_distance(const SosSection& s) {
    const C disc = std::sqrt(C(s[4] * s[4] - 4.0 * s[5], 0.0));
    const C r1 = (-s[4] + disc) / 2.0, r2 = (-s[4] - disc) / 2.0;
    return std::min(std::abs(1.0 - std::abs(r1)), std::abs(1.0 - std::abs(r2)));
}

TEST(Butterworth, OddOrderGivesOneFirstOrderSection) {
    // b2 = a2 = 0 in exactly one section, so the zero-phase padding is 3 * 2N.
    const auto first = butter_sos(1, ButterType::lowpass, 0.2);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0][2], 0.0);
    EXPECT_EQ(first[0][5], 0.0);
    EXPECT_EQ(sosfiltfilt_padlen(first), 6u);
    const auto third = butter_sos(3, ButterType::highpass, 0.2);
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(sosfiltfilt_padlen(third), 12u);
    EXPECT_EQ((third[0][5] == 0.0) + (third[1][5] == 0.0), 1);
}

TEST(Butterworth, SectionsRunFromTheLeastToTheMostResonantPoles) {
    struct Case { int order; ButterType type; double lo, hi; };
    const Case cases[] = {
        {3, ButterType::highpass, 0.2, 0}, {3, ButterType::lowpass, 0.05, 0}, {4, ButterType::lowpass, 0.3, 0},
        {5, ButterType::highpass, 0.05, 0}, {6, ButterType::lowpass, 0.6, 0}, {3, ButterType::bandpass, 0.02, 0.5},
    };
    for (const Case& c : cases) {
        const auto sos = butter_sos(c.order, c.type, c.lo, c.hi);
        ASSERT_GE(sos.size(), 2u);
        for (std::size_t k = 1; k < sos.size(); ++k) {
            EXPECT_GE(closest_pole_distance(sos[k - 1]), closest_pole_distance(sos[k]))
                << c.order << " section " << k;
        }
        // The last section is strictly the most resonant: Butterworth poles of one design lie at
        // different distances from the unit circle.
        EXPECT_GT(closest_pole_distance(sos.front()), closest_pole_distance(sos.back()) + 1e-6) << c.order;
    }
    // Third order: the real pole (pole radius |a1| of the first-order section) is the one
    // farthest from the unit circle, so that section comes first.
    const auto third = butter_sos(3, ButterType::highpass, 0.2);
    EXPECT_EQ(third[0][5], 0.0);
    EXPECT_NE(third[1][5], 0.0);
}

TEST(Butterworth, RejectsBadEdges) {
    EXPECT_THROW(butter_sos(2, ButterType::lowpass, 0.0), EngineError);
    EXPECT_THROW(butter_sos(2, ButterType::lowpass, 1.0), EngineError);
    EXPECT_THROW(butter_sos(2, ButterType::bandpass, 0.3, 0.2), EngineError);
    EXPECT_THROW(butter_sos(0, ButterType::highpass, 0.3), EngineError);
}

}  // namespace
}  // namespace velmar::dsp
