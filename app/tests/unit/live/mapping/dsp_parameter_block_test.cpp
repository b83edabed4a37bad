#include "live/mapping/dsp_parameter_block.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <tuple>
#include <numbers>

#include <gtest/gtest.h>

namespace velmar::live {
namespace dsp_parameter_block_test {

constexpr double PI = std::numbers::pi;

double magnitude(double b0, double b1, double b2, double a1, double a2, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

double notchMagnitude(const DSPParameterBlock& b, int i, double w) {
    return magnitude(b.notchB0[i], b.notchB1[i], b.notchB2[i], b.notchA1[i], b.notchA2[i], w);
}
double smoothingMagnitude(const DSPParameterBlock& b, int k, double w) {
    return magnitude(b.sootheB0[k], b.sootheB1[k], b.sootheB2[k], b.sootheA1[k], b.sootheA2[k], w);
}

// The filter's gain peaks (at 1) at w0.
void expectPeakAt(const std::function<double(double)>& gain, double w0, double tolerance = 1e-5) {
    EXPECT_NEAR(gain(w0), 1.0, tolerance);
    EXPECT_LT(gain(w0 * 0.99), gain(w0));
    EXPECT_LT(gain(std::min(w0 * 1.01, PI)), gain(w0));
}

template <typename T>
T rawAt(const DSPParameterBlock& block, size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&block) + offset, sizeof value);
    return value;
}

LiveResonanceNotch notch(const char* id, double hz, double depthDB, int field = 0, bool enabled = true) {
    LiveResonanceNotch n;
    n.id = id;
    n.freqHz = hz;
    n.q = 4.0;
    n.depthDB = depthDB;
    n.enabled = enabled;
    n.field = field;
    return n;
}

TEST(DSPParameterBlock, FieldsLandAtTheirTabledOffsets) {
    LiveDSPProperties p;
    p.dsp_ceiling = 0.7f;
    p.dsp_enabled = true;
    p.playingMastered = true;
    p.dsp_monitorModeRaw = 2;
    p.dsp_channelMuteRaw = 1;
    p.dsp_analogDrive2x = true;
    p.dsp_satShapers[2].trimGain = 0.25f;
    const DSPParameterBlock b = packDSPParameters(p);
    EXPECT_EQ(rawAt<float>(b, 1672), 0.7f);
    EXPECT_EQ(rawAt<int32_t>(b, 1844), 1);
    EXPECT_EQ(rawAt<int32_t>(b, 1852), 2);
    EXPECT_EQ(rawAt<int32_t>(b, 1880), 1);
    EXPECT_EQ(rawAt<int32_t>(b, 2148), 1);
    EXPECT_EQ(rawAt<float>(b, 2032 + 8), 0.25f);
    EXPECT_EQ(sizeof(DSPParameterBlock), 2156u);
    EXPECT_EQ(offsetof(LinearEQBlock, sideTaps), 32804u);
}

TEST(DSPParameterBlock, ProcessingRunsOnlyOnTheMasteredSide) {
    struct Case {
        bool enabled, mastered;
        int32_t expected;
    };
    for (const Case c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}, Case{false, false, 0}}) {
        LiveDSPProperties p;
        p.dsp_enabled = c.enabled;
        p.playingMastered = c.mastered;
        EXPECT_EQ(packDSPParameters(p).processingOn, c.expected) << c.enabled << c.mastered;
    }
}

TEST(DSPParameterBlock, RegionIsTheLoopOrTheAuditionPassage) {
    struct Case {
        const char* what;
        double loopStart, loopEnd;
        bool passage;
        float start, end;
        uint8_t auditionFlag;
    };
    const Case cases[] = {
        {"a loop of 0.4 ms is unused", 10.0, 10.0004, true, 2.0f, 5.5f, 1},
        {"no loop, no passage", 10.0, 10.0004, false, 0.0f, 0.0f, 0},
        {"a real loop wins over the passage", 10.0, 12.0, true, 10.0f, 12.0f, 0},
        {"an inverted loop is unused", 12.0, 10.0, true, 2.0f, 5.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveDSPProperties p;
        p.dsp_loopStart = c.loopStart;
        p.dsp_loopEnd = c.loopEnd;
        if (c.passage) p.audibleAuditionRegion = AuditionRegion{2.0, 5.5};
        const DSPParameterBlock b = packDSPParameters(p);
        EXPECT_EQ(b.regionStart, c.start);
        EXPECT_EQ(b.regionEnd, c.end);
        EXPECT_EQ(b.auditionRegion, c.auditionFlag);
        EXPECT_EQ(rawAt<uint8_t>(b, 1669) | rawAt<uint8_t>(b, 1670) | rawAt<uint8_t>(b, 1671), 0);
    }
}

TEST(DSPParameterBlock, AtMostFourFixedNotchesOfMoreThanAHundredthDecibel) {
    LiveDSPProperties p;
    p.songSampleRate = 48000.0;
    p.dsp_resonanceNotches = {notch("a", 200, 2.0, 1), notch("skip", 300, 0.01), notch("off", 350, 3.0, 0, false),
                              notch("b", 400, 2.0, 2), notch("c", 800, 2.0), notch("d", 1600, 2.0, 1),
                              notch("e", 3200, 2.0)};
    const DSPParameterBlock b = packDSPParameters(p);
    EXPECT_EQ(b.notchCount, 4.0f);
    const double hz[4] = {200, 400, 800, 1600};
    const float field[4] = {1, 2, 0, 1};
    const double cut = std::pow(10.0, -2.0 / 20.0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const double w0 = 2.0 * PI * hz[i] / 48000.0;
        EXPECT_NEAR(notchMagnitude(b, i, w0), cut, 1e-5);
        EXPECT_NEAR(notchMagnitude(b, i, 0.0), 1.0, 1e-5);
        EXPECT_EQ(b.notchB1[i], b.notchA1[i]);
        EXPECT_EQ(b.notchField[i], field[i]);
    }
    EXPECT_EQ(b.listenNotchActive, 0.0f);
    EXPECT_EQ(b.listenNotch[0], 1.0f);
    EXPECT_EQ(b.listenNotch[3], 0.0f);

    p.dsp_resonanceNotches = {notch("skip", 300, 0.01)};
    const DSPParameterBlock none = packDSPParameters(p);
    EXPECT_EQ(none.notchCount, 0.0f);
    EXPECT_EQ(none.notchB0[0], 0.0f);
}

TEST(DSPParameterBlock, TheListenedNotchIsOnlyTheListenFilter) {
    LiveDSPProperties p;
    p.songSampleRate = 44100.0;
    p.dsp_resonanceNotches = {notch("a", 500, 3.0), notch("heard", 2500, 6.0, 2), notch("b", 5000, 3.0)};
    p.dsp_resonanceListen = notch("heard", 2500, 6.0, 2);
    const DSPParameterBlock b = packDSPParameters(p);
    EXPECT_EQ(b.notchCount, 2.0f);
    EXPECT_NEAR(notchMagnitude(b, 0, 2.0 * PI * 500 / 44100.0), std::pow(10.0, -3.0 / 20.0), 1e-5);
    EXPECT_NEAR(notchMagnitude(b, 1, 2.0 * PI * 5000 / 44100.0), std::pow(10.0, -3.0 / 20.0), 1e-5);
    EXPECT_EQ(b.listenNotchActive, 1.0f);
    EXPECT_EQ(b.listenNotchField, 2.0f);
    const float* l = b.listenNotch;
    EXPECT_NEAR(magnitude(l[0], l[1], l[2], l[3], l[4], 2.0 * PI * 2500 / 44100.0), std::pow(10.0, -6.0 / 20.0), 1e-5);

    p.dsp_resonanceListen = notch("heard", 2500, 0.01, 2);
    const DSPParameterBlock shallow = packDSPParameters(p);
    EXPECT_EQ(shallow.notchCount, 2.0f);  // still left out of the fixed notches
    EXPECT_EQ(shallow.listenNotchActive, 0.0f);
    EXPECT_EQ(shallow.listenNotchField, 0.0f);
    EXPECT_EQ(shallow.listenNotch[0], 1.0f);
    EXPECT_EQ(shallow.listenNotch[2], 0.0f);
}

TEST(DSPParameterBlock, SmoothingBandsSitWhereTheRateAllows) {
    EXPECT_NEAR(smoothingBandCentreHz(0), 120.0, 1e-12);
    EXPECT_NEAR(smoothingBandCentreHz(23), 18000.0, 1e-6);
    struct Case {
        std::optional<double> song;
        double designRate, band23Hz;
    };
    const Case cases[] = {
        {std::nullopt, 44100.0, 18000.0},
        {22050.0, 22050.0, 10804.5},
        {48000.0, 48000.0, 18000.0},
        {6000.0, 8000.0, 3920.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.band23Hz);
        LiveDSPProperties p;
        p.songSampleRate = c.song;
        p.dsp_sootheSelectivity = 0.5f;
        const DSPParameterBlock b = packDSPParameters(p);
        expectPeakAt([&](double w) { return smoothingMagnitude(b, 23, w); }, 2.0 * PI * c.band23Hz / c.designRate);
        expectPeakAt([&](double w) { return smoothingMagnitude(b, 0, w); }, 2.0 * PI * 120.0 / c.designRate);
        for (int k = 0; k < 24; ++k) EXPECT_EQ(b.sootheB1[k], 0.0f);
    }
    // Selectivity 1 and above gives Q 8: the -3 dB points lie f0/Q apart.
    LiveDSPProperties sharp;
    sharp.songSampleRate = 48000.0;
    sharp.dsp_sootheSelectivity = 1.0f;
    const DSPParameterBlock b = packDSPParameters(sharp);
    const double f0 = smoothingBandCentreHz(10);
    const double halfWidth = f0 / 8.0 / 2.0;
    const double lower = std::sqrt(halfWidth * halfWidth + f0 * f0) - halfWidth;
    EXPECT_NEAR(smoothingMagnitude(b, 10, 2.0 * PI * lower / 48000.0), std::sqrt(0.5), 5e-3);
}

TEST(DSPParameterBlock, AirBandsSpanSixKilohertzToTheTop) {
    for (auto [song, rate, top] : {std::tuple{std::optional<double>(), 44100.0, 20000.0},
                                   std::tuple{std::optional<double>(32000.0), 32000.0, 15360.0},
                                   std::tuple{std::optional<double>(4000.0), 8000.0, 3840.0}}) {
        SCOPED_TRACE(rate);
        LiveDSPProperties p;
        p.songSampleRate = song;
        p.dsp_airSelectivity = 0.2f;
        const DSPParameterBlock b = packDSPParameters(p);
        const auto gain = [&](int k, double w) {
            const VelmarAirCoefficients& c = b.airBank[k];
            return magnitude(c.b0, c.b1, c.b2, c.a1, c.a2, w);
        };
        const double lowest = std::min(6000.0, 0.49 * rate);
        expectPeakAt([&](double w) { return gain(0, w); }, 2.0 * PI * lowest / rate);
        expectPeakAt([&](double w) { return gain(11, w); }, 2.0 * PI * top / rate);
    }
}

TEST(DSPParameterBlock, PrecisionValuesAreMapped) {
    LiveDSPProperties p;
    p.dsp_precision.boost = {true, false, false, true, false, false};
    p.dsp_precision.routing = {0, 1, 2, 0, 1, 2};
    p.dsp_precision.recover = 0.3;
    p.dsp_precision.recoverEnabled = false;
    p.dsp_precision.stereoize = 0.4;
    p.dsp_precision.stereoizeEnabled = true;
    p.dsp_precision.sustain.width = 1.25;
    p.dsp_precision.matchCurve[63] = -2.5f;
    p.dsp_limiterArchitectureAdaptive = true;
    p.dynEqPresenceAmt = 0.75f;
    const DSPParameterBlock b = packDSPParameters(p);
    const int32_t directions[6] = {1, -1, -1, 1, -1, -1};
    for (int band = 0; band < 6; ++band) {
        EXPECT_EQ(b.dynEqDirection[band], directions[band]);
        EXPECT_EQ(b.dynEqRouting[band], band % 3);
    }
    EXPECT_EQ(b.stereoRecover, 0.0f);
    EXPECT_EQ(b.stereoStereoize, 0.4f);
    EXPECT_EQ(b.temporalSustain[3], 1.25f);
    EXPECT_EQ(b.matchCurve[63], -2.5f);
    EXPECT_EQ(b.adaptiveLimiter, 1);
    EXPECT_EQ(b.dynEqAmount[3], 0.75f);
    EXPECT_EQ(b.gainRampSeconds, 0.0f);
}

TEST(DSPParameterBlock, PublishHandsTheBlockToTheRenderThread) {
    RealtimeState* state = velmar_realtime_state_create();
    ASSERT_NE(state, nullptr);
    LiveDSPProperties p;
    p.dsp_gain = 0.5f;
    p.dsp_resonanceNotches = {notch("a", 700, 4.0)};
    publishDSPParameters(state, p);
    const DSPParameterBlock read = velmar_realtime_read_dsp_parameters(state);
    const DSPParameterBlock packed = packDSPParameters(p);
    EXPECT_EQ(std::memcmp(&read, &packed, sizeof read), 0);
    velmar_realtime_state_destroy(state);
}

}  // namespace
}  // namespace velmar::live
