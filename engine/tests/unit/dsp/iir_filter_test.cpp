#include "dsp/iir_filter.h"

#include <gtest/gtest.h>

#include "unit/dsp/test_signals.h"

#include <array>
#include <cmath>
#include <random>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace iir_filter_test {

using test_signals::noise;

const std::vector<SosSection> TWO_SECTIONS{{0.25, 0.5, 0.25, 1.0, -0.6, 0.2}, {1.0, -2.0, 1.0, 1.0, -1.7, 0.75}};

TEST(OnePole, CoefficientFollowsTimeConstantWithFloor) {
    EXPECT_DOUBLE_EQ(one_pole_coeff(10.0, 48000.0), std::exp(-1.0 / (0.01 * 48000.0)));
    EXPECT_EQ(one_pole_coeff(0.0, 44100.0), one_pole_coeff(0.01, 44100.0));
    EXPECT_EQ(one_pole_coeff(-5.0, 44100.0), one_pole_coeff(0.01, 44100.0));
}

TEST(OnePole, SmootherStartsFromSeed) {
    const auto y = one_pole_smooth(std::vector<double>{1.0, 1.0}, 0.5, 2.0);
    EXPECT_DOUBLE_EQ(y[0], 0.5 * 1.0 + 0.5 * 2.0);
    EXPECT_DOUBLE_EQ(y[1], 0.5 * 1.0 + 0.5 * 1.5);
}

TEST(IirFilters, ChunkedProcessingIsBitIdenticalToWholeSignal) {
    const auto x = noise(10000, 1);
    const std::vector<double> b{0.2, 0.3, 0.2, 0.1, 0.05}, a{1.0, -0.9, 0.5, -0.1, 0.02};
    const auto whole_tf = lfilter(b, a, x);
    const auto whole_sos = sosfilt(TWO_SECTIONS, x);
    IirFilter tf(b, a);
    SosFilter sos(TWO_SECTIONS);
    std::vector<double> chunked_tf(x.size()), chunked_sos(x.size());
    std::size_t pos = 0;
    for (std::size_t len : {1u, 7u, 4096u, 4097u, 333u}) {
        len = std::min(len, x.size() - pos);
        tf.process(std::span(x).subspan(pos, len), std::span(chunked_tf).subspan(pos, len));
        sos.process(std::span(x).subspan(pos, len), std::span(chunked_sos).subspan(pos, len));
        pos += len;
    }
    tf.process(std::span(x).subspan(pos), std::span(chunked_tf).subspan(pos));
    sos.process(std::span(x).subspan(pos), std::span(chunked_sos).subspan(pos));
    EXPECT_EQ(chunked_tf, whole_tf);
    EXPECT_EQ(chunked_sos, whole_sos);
}

// The cascade as its definition states it: one sample at a time through every section in
// row order, transposed direct form II, each section's state carried.
std::vector<double> cascade_by_definition(const std::vector<SosSection>& sos, const std::vector<double>& x) {
    std::vector<std::array<double, 2>> z(sos.size(), {0.0, 0.0});
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        double v = x[i];
        for (std::size_t s = 0; s < sos.size(); ++s) {
            const SosSection& c = sos[s];
            const double out = c[0] * v + z[s][0];
            z[s][0] = c[1] * v - c[4] * out + z[s][1];
            z[s][1] = c[2] * v - c[5] * out;
            v = out;
        }
        y[i] = v;
    }
    return y;
}

TEST(IirFilters, CascadesOfAnyLengthEqualTheSampleBySampleDefinitionBitForBit) {
    // Cascades of 1 to 9 sections (run four or two at a time in vector lanes, the rest alone),
    // fed in pieces shorter than the lanes, across the 4096-frame blocks and in place.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pole(-0.9, 0.9);
    std::vector<SosSection> all;
    for (int s = 0; s < 9; ++s) {
        const double p1 = pole(rng), p2 = pole(rng);
        all.push_back({0.3 + 0.1 * s, pole(rng), pole(rng) * 0.5, 1.0, -(p1 + p2), p1 * p2});
    }
    const auto x = noise(9000, 3);
    for (std::size_t count = 1; count <= all.size(); ++count) {
        const std::vector<SosSection> sos(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
        const auto expected = cascade_by_definition(sos, x);
        SosFilter filter(sos);
        std::vector<double> y = x;
        std::size_t pos = 0;
        for (std::size_t len : {1u, 2u, 3u, 5u, 4096u, 4099u}) {
            len = std::min(len, y.size() - pos);
            filter.process_inplace(std::span(y).subspan(pos, len));
            pos += len;
        }
        filter.process_inplace(std::span(y).subspan(pos));
        EXPECT_EQ(y, expected) << count << " sections";
        std::vector<double> out(x.size());
        SosFilter whole(sos);
        whole.process(x, out);
        EXPECT_EQ(out, expected) << count << " sections, out of place";
        EXPECT_EQ(whole.state().size(), count);
    }
}

TEST(IirFilters, SectionsEqualTheirTransferFunctionAndAreNormalised) {
    // (0.25 + 0.5 z^-1 + 0.25 z^-2) / (1 - 0.6 z^-1 + 0.2 z^-2), given once with a0 = 2.
    const auto x = noise(500, 2);
    const std::vector<SosSection> scaled{{0.5, 1.0, 0.5, 2.0, -1.2, 0.4}};
    const auto y_sos = sosfilt(scaled, x);
    const auto y_tf = lfilter(std::vector<double>{0.5, 1.0, 0.5}, std::vector<double>{2.0, -1.2, 0.4}, x);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(y_sos[i], y_tf[i], 1e-14);
    // Impulse response of a first-order recursion.
    std::vector<double> impulse(5, 0.0);
    impulse[0] = 1.0;
    const auto h = lfilter(std::vector<double>{1.0}, std::vector<double>{1.0, -0.5}, impulse);
    EXPECT_EQ(h, (std::vector<double>{1.0, 0.5, 0.25, 0.125, 0.0625}));
    EXPECT_THROW(lfilter(std::vector<double>{1.0}, std::vector<double>{0.0, 1.0}, impulse), EngineError);
}

TEST(IirFilters, StereoRunsEachChannelExactlyAsAlone) {
    AudioBuffer x(2, 20000);
    x[0] = noise(20000, 3);
    x[1] = noise(20000, 4);
    const std::vector<double> b{0.1, 0.2, 0.1}, a{1.0, -1.1, 0.4};
    const AudioBuffer y = sosfilt_stereo(TWO_SECTIONS, x);
    const AudioBuffer z = lfilter_stereo(b, a, x);
    ASSERT_EQ(y.channel_count(), 2u);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(y[c], sosfilt(TWO_SECTIONS, x[c]));
        EXPECT_EQ(z[c], lfilter(b, a, x[c]));
    }
    EXPECT_EQ(x[0], noise(20000, 3));  // input untouched
}

TEST(IirFilters, OneChannelBufferKeepsItsShape) {
    AudioBuffer mono(1, 300);
    mono[0] = noise(300, 5);
    const AudioBuffer y = lfilter_stereo(std::vector<double>{0.5, 0.5}, std::vector<double>{1.0}, mono);
    ASSERT_EQ(y.channel_count(), 1u);
    ASSERT_EQ(y.frames(), 300u);
    EXPECT_DOUBLE_EQ(y[0][1], 0.5 * (mono[0][0] + mono[0][1]));
    const std::vector<double> flat = sosfilt_stereo(TWO_SECTIONS, std::span<const double>(mono[0]));
    EXPECT_EQ(flat, sosfilt(TWO_SECTIONS, mono[0]));
}

TEST(ZeroPhase, PaddingFollowsTheLongerCoefficientCount) {
    EXPECT_EQ(filtfilt_padlen(std::vector<double>(3), std::vector<double>(3)), 9u);
    EXPECT_EQ(filtfilt_padlen(std::vector<double>(2), std::vector<double>(2)), 6u);
    EXPECT_EQ(filtfilt_padlen(std::vector<double>(5), std::vector<double>(2)), 15u);
    EXPECT_EQ(sosfiltfilt_padlen(std::vector<SosSection>{{1, 2, 1, 1, 0.1, 0.2}}), 9u);
    EXPECT_EQ(sosfiltfilt_padlen(std::vector<SosSection>{{1, 1, 0, 1, -0.5, 0}}), 6u);
    EXPECT_EQ(sosfiltfilt_padlen(TWO_SECTIONS), 15u);
}

TEST(ZeroPhase, ConstantPassesWithoutStartUpTransient) {
    // Steady-state initial conditions: a constant comes out as the constant times |H(0)|^2
    // from the very first sample, in both forms.
    const std::vector<double> b{0.0200833656, 0.0401667312, 0.0200833656}, a{1.0, -1.5610180758, 0.6413515381};
    const double dc = (b[0] + b[1] + b[2]) / (a[0] + a[1] + a[2]);
    const std::vector<double> flat(50, 0.7);
    for (double v : filtfilt(b, a, flat)) EXPECT_NEAR(v, 0.7 * dc * dc, 1e-12);
    const double dc2 = (0.25 + 0.5 + 0.25) / (1.0 - 0.6 + 0.2) * (1.0 - 2.0 + 1.0 + 1e-3) / (1.0 - 1.7 + 0.75);
    const std::vector<SosSection> sos{TWO_SECTIONS[0], {1.0, -2.0, 1.0 + 1e-3, 1.0, -1.7, 0.75}};
    for (double v : sosfiltfilt(sos, flat)) EXPECT_NEAR(v, 0.7 * dc2 * dc2, 1e-12);
}

TEST(ZeroPhase, SignalNoLongerThanThePaddingIsRefused) {
    const std::vector<double> b{1.0, 0.5, 0.2}, a{1.0, -0.3, 0.1};
    try {
        filtfilt(b, a, std::vector<double>(9, 1.0));
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(), "The length of the input vector x must be greater than padlen, which is 9.");
    }
    EXPECT_EQ(filtfilt(b, a, std::vector<double>(10, 1.0)).size(), 10u);
}

TEST(ZeroPhase, BufferFormsFilterEveryChannel) {
    AudioBuffer x(2, 100);
    x[0] = noise(100, 8);
    x[1] = noise(100, 9);
    const AudioBuffer y = sosfiltfilt(TWO_SECTIONS, x);
    EXPECT_EQ(y[1], sosfiltfilt(TWO_SECTIONS, x[1]));
}

}  // namespace
}  // namespace velmar::dsp
