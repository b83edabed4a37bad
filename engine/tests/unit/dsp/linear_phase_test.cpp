#include "dsp/linear_phase.h"

#include <gtest/gtest.h>

#include "unit/dsp/test_signals.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "core/engine_error.h"
#include "dsp/biquad.h"

namespace velmar::dsp {
namespace linear_phase_test {

using test_signals::noise;

EqBand band(const char* kind, double freq, double gain, double q = 0.707) {
    EqBand b;
    b.kind = kind;
    b.freq = freq;
    b.gain = gain;
    b.q = q;
    b.linear_phase = true;
    return b;
}

// Centred convolution by definition: out[n] = sum_j k[j] x[n + c - j].
std::vector<double> centred_direct(const std::vector<double>& x, const std::vector<double>& k) {
    const long c = static_cast<long>((k.size() - 1) / 2);
    std::vector<double> y(x.size(), 0.0);
    for (long n = 0; n < static_cast<long>(x.size()); ++n) {
        double acc = 0.0;
        for (long j = 0; j < static_cast<long>(k.size()); ++j) {
            const long i = n + c - j;
            if (i >= 0 && i < static_cast<long>(x.size())) acc += k[static_cast<std::size_t>(j)] * x[static_cast<std::size_t>(i)];
        }
        y[static_cast<std::size_t>(n)] = acc;
    }
    return y;
}

double kernel_response_db(const std::vector<double>& k, double f_hz, double fs) {
    std::complex<double> acc(0.0, 0.0);
    const double c = static_cast<double>(k.size() / 2);
    for (std::size_t i = 0; i < k.size(); ++i) {
        acc += k[i] * std::exp(std::complex<double>(0.0, -2.0 * std::numbers::pi * f_hz / fs * (static_cast<double>(i) - c)));
    }
    return 20.0 * std::log10(std::abs(acc));
}

TEST(LinearPhaseKernel, SizeTable) {
    struct Case { double fs; std::vector<EqBand> bands; std::size_t taps, fft; };
    const Case cases[] = {
        {44100, {band("peak", 1000, 3, 1), band("highshelf", 8000, -2)}, 8193, 32768},
        {44100, {}, 8193, 32768},
        {44100, {band("lowshelf", 30, 3, 0.707)}, 16385, 65536},
        {44100, {band("peak", 20, 3, 100)}, 2097153, 4194304},
        {96000, {band("peak", 1000, 3, 1)}, 16385, 65536},
        {192000, {band("peak", 10, 3, 100)}, 8388609, 16777216},
        {4000, {band("peak", 1000, 3, 1)}, 2049, 8192},  // designed at 8 kHz
    };
    for (const Case& c : cases) {
        const auto size = linear_phase_eq_kernel_size(c.fs, c.bands);
        EXPECT_EQ(size.tap_count, c.taps) << c.fs;
        EXPECT_EQ(size.fft_size, c.fft) << c.fs;
    }
    // Inactive bands (near-0 dB peak, disabled narrow band) do not lengthen the kernel.
    auto narrow = band("peak", 20, 3, 100);
    narrow.enabled = false;
    EXPECT_EQ(linear_phase_eq_kernel_size(44100, std::vector<EqBand>{band("peak", 20, 0.0005, 100), narrow}).tap_count, 8193u);
    // A highpass is active at any gain.
    EXPECT_EQ(linear_phase_eq_kernel_size(44100, std::vector<EqBand>{band("highpass", 10, 0, 0.707)}).tap_count, 32769u);
    // A given size is kept.
    EXPECT_EQ(linear_phase_eq_kernel_size(44100, std::vector<EqBand>{band("peak", 20, 3, 100)}, 8193, 32768).tap_count, 8193u);
}

TEST(LinearPhaseKernel, IsExactlySymmetricAndMatchesTheBandMagnitudes) {
    const double fs = 44100.0;
    const std::vector<EqBand> bands{band("peak", 1000, 6, 1), band("lowshelf", 100, -4), band("highpass", 30, 0)};
    const auto k = linear_phase_eq_kernel(fs, bands);
    ASSERT_EQ(k.size() % 2, 1u);
    for (std::size_t i = 0; i < k.size() / 2; ++i) ASSERT_EQ(k[i], k[k.size() - 1 - i]) << i;
    for (double f : {60.0, 200.0, 1000.0, 3000.0, 12000.0}) {
        double want = 0.0;
        for (const auto& b : bands) {
            want += 10.0 * std::log10(biquad_magnitude_squared(biquad(b.kind, fs, b.freq, b.gain, b.q), 2 * std::numbers::pi * f / fs));
        }
        EXPECT_NEAR(kernel_response_db(k, f, fs), want, 0.05) << f;
    }
}

TEST(LinearPhaseKernel, NoActiveBandGivesACentredUnitImpulse) {
    auto off = band("peak", 1000, 6, 1);
    off.enabled = false;
    for (const auto& bands : {std::vector<EqBand>{}, std::vector<EqBand>{off}, std::vector<EqBand>{band("peak", 500, 0.0005)}}) {
        const auto k = linear_phase_eq_kernel(48000, bands, 8193, 32768);
        ASSERT_EQ(k.size(), 8193u);
        for (std::size_t i = 0; i < k.size(); ++i) ASSERT_EQ(k[i], i == 4096 ? 1.0 : 0.0);
    }
    EXPECT_THROW(linear_phase_eq_kernel(48000, std::vector<EqBand>{}, 8192, 32768), EngineError);
}

TEST(LinearPhaseKernel, LongKernelsThroughTheCosineTransformKeepTheShape) {
    // 20 Hz, q 100 peak: 2097153 taps designed by the half-length cosine transform.
    const double fs = 44100.0;
    const std::vector<EqBand> bands{band("peak", 20, 6, 100)};
    const auto k = linear_phase_eq_kernel(fs, bands);
    ASSERT_EQ(k.size(), 2097153u);
    for (std::size_t i = 0; i < k.size() / 2; i += 997) ASSERT_EQ(k[i], k[k.size() - 1 - i]);
    EXPECT_NEAR(kernel_response_db(k, 20.0, fs), 6.0, 0.1);
    EXPECT_NEAR(kernel_response_db(k, 1000.0, fs), 0.0, 0.01);
}

TEST(LinearPhaseFilter, CentredConvolutionWithoutDelay) {
    const auto x = noise(3000, 1);
    const auto k = noise(257, 2);
    const auto want = centred_direct(x, k);
    const auto got = linear_phase_filter(x, k);
    ASSERT_EQ(got.size(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-10);
    // An impulse through a real EQ kernel peaks where it went in, symmetric around it.
    std::vector<double> impulse(20000, 0.0);
    impulse[9000] = 1.0;
    const auto eq = linear_phase_eq_kernel(44100, std::vector<EqBand>{band("peak", 2000, 6, 2)});
    const auto y = linear_phase_filter(impulse, eq);
    std::size_t peak = 0;
    for (std::size_t i = 0; i < y.size(); ++i) if (std::abs(y[i]) > std::abs(y[peak])) peak = i;
    EXPECT_EQ(peak, 9000u);
    for (std::size_t d = 1; d < 4096; d += 37) EXPECT_NEAR(y[9000 - d], y[9000 + d], 1e-15);
    // The identity kernel returns the input up to rounding.
    const auto id = linear_phase_filter(x, linear_phase_eq_kernel(44100, std::vector<EqBand>{}));
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(id[i], x[i], 1e-13);
}

TEST(PartitionedFilter, EqualsDirectConvolutionForAnyBlockSize) {
    const auto x = noise(5000, 3);
    for (std::size_t klen : {1u, 301u, 1001u, 7001u}) {  // 7001: kernel longer than the signal
        const auto k = noise(klen, static_cast<unsigned>(klen));
        const auto want = centred_direct(x, k);
        for (std::size_t block : {1u, 64u, 100u, 1000u, 4096u, 262144u}) {
            if (block == 1 && klen > 301) continue;  // keep the test fast
            const auto got = partitioned_linear_phase_filter(x, k, block);
            ASSERT_EQ(got.size(), x.size());
            double err = 0.0;
            for (std::size_t i = 0; i < x.size(); ++i) err = std::max(err, std::abs(got[i] - want[i]));
            EXPECT_LT(err, 1e-9) << "kernel " << klen << " block " << block;
        }
    }
    EXPECT_TRUE(partitioned_linear_phase_filter(std::vector<double>{}, noise(11, 1), 4).empty());
    AudioBuffer stereo(2, 700);
    stereo[0] = noise(700, 5);
    stereo[1] = noise(700, 6);
    const auto k = noise(333, 7);
    const AudioBuffer y = partitioned_linear_phase_filter(stereo, k, 128);
    EXPECT_EQ(y[1], partitioned_linear_phase_filter(stereo[1], k, 128));
}

}  // namespace
}  // namespace velmar::dsp

namespace velmar::dsp {
namespace linear_phase_test {

TEST(LinearPhaseKernel, CosineTransformPathEqualsInverseFftPath) {
    // Broad bands keep the window at 512 taps, so kernels of 262145 (inverse FFT) and 262147
    // taps (half-length cosine transform) hold the same non-zero taps around their centres.
    const std::vector<EqBand> bands{band("peak", 2000, 5, 1), band("highshelf", 8000, -3)};
    const auto fft_path = linear_phase_eq_kernel(48000, bands, 262145, 1048576);
    const auto dct_path = linear_phase_eq_kernel(48000, bands, 262147, 1048576);
    for (std::size_t d = 0; d <= 256; ++d) {
        EXPECT_NEAR(dct_path[131073 + d], fft_path[131072 + d], 1e-15) << d;
    }
    EXPECT_EQ(dct_path[131073 + 300], 0.0);
}

}  // namespace
}  // namespace velmar::dsp
