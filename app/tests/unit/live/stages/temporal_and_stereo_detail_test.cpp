#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

#include <gtest/gtest.h>

#include "live/stages/stereo_detail_processor.h"
#include "live/stages/temporal_processor.h"

namespace velmar::live {
namespace temporal_and_stereo_detail_test {

constexpr double RATE = 48000.0;

float sine(double hz, int64_t i, double amp) {
    return static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * hz * double(i) / RATE));
}

double magnitude(const MasteringDSPMath::PreciseBiquadCoefficients& c, double hz) {
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * hz / RATE);
    return std::abs((c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z));
}

// Drum-like test material: decaying bursts of a stereo chord every 250 ms.
std::pair<float, float> hits(int64_t i) {
    const double t = double(i % 12000) / RATE;
    const double env = std::exp(-t / 0.03);
    return {static_cast<float>(env * (sine(220.0, i, 0.4) + sine(3300.0, i, 0.2))),
            static_cast<float>(env * (sine(220.0, i, 0.4) - sine(3300.0, i, 0.2)))};
}

TemporalStageSettings enabledTemporal() {
    TemporalStageSettings s;
    s.enabled = true;
    return s;
}

TEST(TemporalProcessor, ShelvesReachTheirGainsAtTheExtremes) {
    // A slope-1 shelf of +3 dB: +3 dB far on its own side, 0 dB far on the other.
    const auto low = temporalLowShelf(3.0, RATE);
    EXPECT_NEAR(20.0 * std::log10(magnitude(low, 10.0)), 3.0, 0.02);
    EXPECT_NEAR(20.0 * std::log10(magnitude(low, 15000.0)), 0.0, 0.02);
    const auto high = temporalHighShelf(-3.0, RATE);
    EXPECT_NEAR(20.0 * std::log10(magnitude(high, 20000.0)), -3.0, 0.1);
    EXPECT_NEAR(20.0 * std::log10(magnitude(high, 20.0)), 0.0, 0.01);
    // Half the gain at the corner (180 Hz and min(0.35 x 48000, 4000) = 4000 Hz).
    EXPECT_NEAR(20.0 * std::log10(magnitude(low, 180.0)), 1.5, 0.05);
    EXPECT_NEAR(20.0 * std::log10(magnitude(high, 4000.0)), -1.5, 0.05);
}

TEST(TemporalProcessor, DisabledPassesTheInputOnceTheMixHasFaded) {
    TemporalProcessor temporal;
    TemporalStageSettings s = enabledTemporal();
    s.transient.trebleDB = 3.0;
    temporal.prepare(s, RATE);
    EXPECT_EQ(temporal.mix, 1.0f);
    for (int64_t i = 0; i < 4800; ++i) temporal.process(hits(i).first, hits(i).second);
    s.enabled = false;
    temporal.prepare(s, RATE);
    int64_t i = 4800;
    int faded = -1;
    for (; i < 48000; ++i) {
        const auto [l, r] = hits(i);
        const auto [ol, orr] = temporal.process(l, r);
        if (temporal.mix == 0.0f) {
            if (faded < 0) faded = static_cast<int>(i - 4800);
            ASSERT_EQ(ol, l);
            ASSERT_EQ(orr, r);
        }
    }
    // From 1 to below 1e-5 with a 10 ms time constant: about 11.5 time constants.
    EXPECT_NEAR(faded, 11.513 * 480.0, 10.0);
}

TEST(TemporalProcessor, EnabledAndNeutralGivesTheInputBack) {
    TemporalProcessor temporal;
    temporal.prepare(enabledTemporal(), RATE);
    double worst = 0.0;
    for (int64_t i = 0; i < 48000; ++i) {
        const auto [l, r] = hits(i);
        const auto [ol, orr] = temporal.process(l, r);
        worst = std::max({worst, std::fabs(double(ol) - l), std::fabs(double(orr) - r)});
    }
    EXPECT_LT(worst, 1e-6);
}

TEST(TemporalProcessor, TransientWidthWidensOnlyTheAttacks) {
    TemporalProcessor temporal;
    TemporalStageSettings s = enabledTemporal();
    s.transient.width = 1.5;
    temporal.prepare(s, RATE);
    double attackWiden = 0.0, tailWiden = 0.0, attackSide = 0.0, tailSide = 0.0;
    for (int64_t i = 0; i < 96000; ++i) {
        const auto [l, r] = hits(i);
        const auto [ol, orr] = temporal.process(l, r);
        const double side = std::fabs(double(l) - r) / 2.0, outSide = std::fabs(double(ol) - orr) / 2.0;
        const int64_t phase = i % 12000;
        if (i < 24000) continue;
        if (phase < 96) {  // the first 2 ms of each hit
            attackSide += side;
            attackWiden += outSide;
        } else if (phase > 4800 && phase < 11000) {  // the decay, 100 ms on
            tailSide += side;
            tailWiden += outSide;
        }
    }
    EXPECT_GT(attackWiden / attackSide, 1.2);
    EXPECT_NEAR(tailWiden / tailSide, 1.0, 0.02);
}

TEST(TemporalProcessor, ColourSaturatesAndSettingsAreSanitised) {
    TemporalColorState state;
    // Steady input: tanh(u) / d.
    EXPECT_NEAR(state.process(0.5, 2.0), std::tanh(1.0) / 2.0, 1e-12);
    EXPECT_NEAR(state.process(0.5, 2.0), std::tanh(1.0) / 2.0, 1e-12);
    // A step: the mean slope of ln cosh between the two driven values.
    const double expected = (std::log(std::cosh(3.0)) - std::log(std::cosh(1.0))) / 2.0 / 2.0;
    EXPECT_NEAR(state.process(1.5, 2.0), expected, 1e-12);
    EXPECT_TRUE(std::isfinite(TemporalColorState{}.process(1e6, 4.0)));

    TemporalStageSettings s;
    s.sensitivity = NAN;
    s.transient = {9.0, -9.0, 2.0, 0.1};
    s.sustain = {NAN, INFINITY, NAN, NAN};
    const TemporalStageSettings t = s.sanitized();
    EXPECT_EQ(t.sensitivity, 0.5);
    EXPECT_EQ(t.transient, (TemporalChannelStageSettings{3.0, -3.0, 0.5, 0.5}));
    EXPECT_EQ(t.sustain, (TemporalChannelStageSettings{0.0, 0.0, 0.0, 1.0}));
}

TEST(TemporalProcessor, ResetReturnsToTheUnconfiguredNeutralState) {
    TemporalProcessor temporal;
    TemporalStageSettings s = enabledTemporal();
    s.sustain.bassDB = 2.0;
    temporal.prepare(s, RATE);
    for (int64_t i = 0; i < 4800; ++i) temporal.process(hits(i).first, hits(i).second);
    temporal.reset();
    EXPECT_FALSE(temporal.ready);
    EXPECT_EQ(temporal.mix, 0.0f);
    EXPECT_EQ(temporal.sustain.bass, MasteringDSPMath::PreciseBiquadCoefficients{});
    EXPECT_EQ(temporal.sustain.lowL.z1, 0.0);
    EXPECT_FALSE(temporal.sustain.previousL.has_value());
    temporal.prepare(s, RATE);  // the first configuration takes its targets at once
    EXPECT_EQ(temporal.sustain.bass, temporal.sustain.bassTarget);
    EXPECT_EQ(temporal.mix, 1.0f);
}

StereoDetailStageSettings detail(double recover, double stereoize) {
    return {recover > 0.0, recover, stereoize > 0.0, stereoize};
}

TEST(StereoDetailProcessor, WithBothAmountsZeroTheInputPasses) {
    StereoDetailProcessor p;
    p.prepare(detail(0.0, 0.0), RATE);
    for (int64_t i = 0; i < 4800; ++i) {
        const auto [l, r] = hits(i);
        const auto [ol, orr] = p.process(l, r, 0.3f * l);
        ASSERT_EQ(ol, l);
        ASSERT_EQ(orr, r);
    }
}

TEST(StereoDetailProcessor, StereoizeOnMonoAddsASideThatCancelsInMono) {
    StereoDetailProcessor p;
    p.prepare(detail(0.0, 0.5), RATE);
    double side = 0.0, monoError = 0.0, lowSide = 0.0;
    for (int64_t i = 0; i < 48000; ++i) {
        const float x = sine(1500.0, i, 0.5);
        const auto [l, r] = p.process(x, x, 0.0f);
        if (i < 4800) continue;
        side = std::max(side, std::fabs(double(l) - r) / 2.0);
        monoError = std::max(monoError, std::fabs((double(l) + r) / 2.0 - x));
    }
    StereoDetailProcessor q;
    q.prepare(detail(0.0, 0.5), RATE);
    for (int64_t i = 0; i < 48000; ++i) {
        const float x = sine(40.0, i, 0.5);
        const auto [l, r] = q.process(x, x, 0.0f);
        if (i > 4800) lowSide = std::max(lowSide, std::fabs(double(l) - r) / 2.0);
    }
    EXPECT_GT(side, 0.05);
    EXPECT_LT(monoError, 1e-6);
    EXPECT_LT(lowSide, 0.2 * side);  // the bass stays centred (250 Hz high-pass)
}

TEST(StereoDetailProcessor, RecoverNeedsALostSide) {
    StereoDetailProcessor p;
    p.prepare(detail(0.5, 0.0), RATE);
    double withoutLost = 0.0, withLost = 0.0;
    for (int64_t i = 0; i < 24000; ++i) {
        const auto [l, r] = hits(i);
        const auto [ol, orr] = p.process(l, r, 0.0f);
        withoutLost = std::max({withoutLost, std::fabs(double(ol) - l), std::fabs(double(orr) - r)});
    }
    StereoDetailProcessor q;
    q.prepare(detail(0.5, 0.0), RATE);
    for (int64_t i = 0; i < 24000; ++i) {
        const auto [l, r] = hits(i);
        const auto [ol, orr] = q.process(l, r, (l - r) / 2.0f);
        withLost = std::max(withLost, std::fabs((double(ol) + orr) / 2.0 - (double(l) + r) / 2.0));
    }
    EXPECT_LT(withoutLost, 1e-6);
    EXPECT_GT(withLost, 0.01);
}

// The processor against its steps written out: the 250 Hz high-pass of the mid and of the lost
// side (double transposed direct form II), the all-passes, the amounts' glides and the rebuilt
// pair. Both amounts glide from their first targets to new ones, and the lost side differs from
// the mid, so a memory taken for the other filter shows.
TEST(StereoDetailProcessor, GivesTheBitsOfItsStepsWrittenOut) {
    StereoDetailProcessor p;
    p.prepare(detail(0.2, 0.4), RATE);
    p.prepare(detail(0.45, 0.1), RATE);
    const MasteringDSPMath::PreciseBiquadCoefficients c = stereoDetailHighpass(RATE);
    const float a1 = firstOrderAllpassCoefficient(700.0, RATE), a2 = firstOrderAllpassCoefficient(2300.0, RATE);
    const float step = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * RATE)));
    double mz1 = 0.0, mz2 = 0.0, lz1 = 0.0, lz2 = 0.0;
    float ap1 = 0.0f, ap2 = 0.0f, apL = 0.0f, recover = 0.2f, stereoize = 0.4f;
    const auto highpass = [&c](double x, double& z1, double& z2) {
        const double y = z1 + c.b0 * x;
        z1 = z2 + c.b1 * x - c.a1 * y;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    };
    const auto allpass = [](float a, float& state, float x) {
        const float y = a * x + state;
        state = x - a * y;
        return y;
    };
    for (int64_t i = 0; i < 6000; ++i) {
        const auto [l, r] = hits(i);
        const float lost = 0.3f * sine(900.0, i, 0.5) - 0.2f * r;
        recover += step * (0.45f - recover);
        stereoize += step * (0.1f - stereoize);
        const float mid = (l + r) / 2.0f;
        const float m = static_cast<float>(highpass(mid, mz1, mz2));
        const float q = static_cast<float>(highpass(lost, lz1, lz2));
        const float m1 = allpass(a1, ap1, m);
        const float m2 = allpass(a2, ap2, m1);
        const float q1 = allpass(a1, apL, q);
        const float newMid = mid + recover * q1;
        const float newSide = (l - r) / 2.0f + stereoize * (m2 - m) / 2.0f;
        const auto [ol, orr] = p.process(l, r, lost);
        ASSERT_EQ(std::bit_cast<uint32_t>(ol), std::bit_cast<uint32_t>(newMid + newSide)) << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(orr), std::bit_cast<uint32_t>(newMid - newSide)) << i;
    }
}

TEST(StereoDetailProcessor, AmountsGlideAndAreClamped) {
    StereoDetailProcessor p;
    p.prepare(detail(0.3, 0.0), RATE);
    EXPECT_FLOAT_EQ(p.recover, 0.3f);
    p.prepare(detail(0.9, 0.0), RATE);
    EXPECT_FLOAT_EQ(p.targetRecover, 0.5f);
    for (int i = 0; i < 960; ++i) p.process(0.0f, 0.0f, 0.0f);  // one 20 ms time constant
    EXPECT_NEAR(p.recover, 0.5f - 0.2f * std::exp(-1.0f), 1e-3f);
    EXPECT_NEAR(firstOrderAllpassCoefficient(700.0, RATE),
                (std::tan(700.0 * std::numbers::pi / RATE) - 1.0) / (std::tan(700.0 * std::numbers::pi / RATE) + 1.0),
                1e-7);
    p.reset();
    EXPECT_FALSE(p.ready);
}

}  // namespace
}  // namespace velmar::live
