#include "processors/de_sizzle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "dsp/biquad.h"
#include "dsp/fft.h"
#include "dsp/iir_filter.h"
#include "dsp/spectral.h"
#include "unit/processors/signal_fixtures.h"

namespace velmar::dsp {
namespace de_sizzle_test {

using fixtures::buffer_of;
using fixtures::sine;

constexpr double FS = 44100.0;

TEST(AirCentres, TwelveGeometricCentresUpToTheRatesTop) {
    const auto full = air_centres(44100.0);
    EXPECT_EQ(full.front(), 6000.0);
    EXPECT_EQ(full.back(), 20000.0);
    for (std::size_t k = 1; k < full.size(); ++k) EXPECT_NEAR(full[k] / full[k - 1], std::pow(20000.0 / 6000.0, 1.0 / 11.0), 1e-12);
    EXPECT_EQ(air_centres(96000.0).back(), 20000.0);
    EXPECT_EQ(air_centres(32000.0).back(), 15360.0);
    EXPECT_EQ(air_centres(16000.0).back(), 8000.0);
    EXPECT_EQ(air_centres(8000.0).back(), 8000.0);
}

// A bed of white noise carrying a 60 Hz sine that keeps the linked level smooth, so the onset
// gate stays mostly open; with `flutter` the noise is amplitude-modulated at 40 Hz by +-90 %.
AudioBuffer air_test_signal(std::size_t n, bool flutter) {
    std::vector<std::vector<double>> channels;
    for (unsigned c = 0; c < 2; ++c) {
        auto noise = fixtures::gaussian_noise(n, 0.02, 30 + c);
        if (flutter) {
            const auto am = sine(n, FS, 40.0, 0.9, c * 0.5);
            for (std::size_t i = 0; i < n; ++i) noise[i] *= 1.0 + am[i];
        }
        fixtures::add_to(noise, sine(n, FS, 60.0, 0.5));
        channels.push_back(noise);
    }
    return buffer_of(channels);
}

// A high band (noise through a 10 kHz band-pass of Q 3) amplitude-modulated at 45 Hz by
// +-50 %, over the same smooth 60 Hz carrier.
AudioBuffer fluttering_high_band(std::size_t n) {
    const SosSection band[] = {biquad_section(biquad("bandpass", FS, 10000.0, 0.0, 3.0))};
    std::vector<std::vector<double>> channels;
    for (unsigned c = 0; c < 2; ++c) {
        auto high = sosfilt(band, fixtures::gaussian_noise(n, 0.05, 40 + c));
        const auto am = sine(n, FS, 45.0, 0.5);
        for (std::size_t i = 0; i < n; ++i) high[i] *= 1.0 + am[i];
        fixtures::add_to(high, sine(n, FS, 60.0, 0.5));
        channels.push_back(high);
    }
    return buffer_of(channels);
}

// Level of the 6-20 kHz part of x[first ..] in dB (Welch power summed over the band).
double top_band_db(const std::vector<double>& x, std::size_t first) {
    const std::vector<double> part(x.begin() + static_cast<std::ptrdiff_t>(first), x.end());
    const WelchPsd psd = welch_psd(part, FS, 2048);
    double power = 0.0;
    for (std::size_t k = 0; k < psd.density.size(); ++k) {
        const double f = psd.frequency_hz(k);
        if (f >= 6000.0 && f <= 20000.0) power += psd.density[k];
    }
    return 10.0 * std::log10(power);
}

TEST(DeSizzle, SteadyNoiseIsLeftAlone) {
    const std::size_t n = 6 * 44100;
    const AudioBuffer x = air_test_signal(n, false);
    const AudioBuffer y = de_sizzle(x, FS, 0.5);
    // After the envelopes have settled the change stays 60 dB below the audio.
    double diff = 0.0, level = 0.0;
    for (std::size_t i = 44100; i < n; ++i) {
        diff += (y[0][i] - x[0][i]) * (y[0][i] - x[0][i]);
        level += x[0][i] * x[0][i];
    }
    EXPECT_LT(10.0 * std::log10(diff / level), -60.0);
    EXPECT_NEAR(top_band_db(y[0], 44100), top_band_db(x[0], 44100), 0.05);
}

TEST(DeSizzle, FlutterIsCutByAtMostTheMaximum) {
    const std::size_t n = 6 * 44100;
    const AudioBuffer x = fluttering_high_band(n);
    for (double max_db : {3.0, 6.0}) {
        const AudioBuffer y = de_sizzle(x, FS, 1.0, 0.5, max_db);
        const double cut_db = top_band_db(x[0], 44100) - top_band_db(y[0], 44100);
        // Every band sees the flutter, so the combined limit shares the ceiling among them.
        EXPECT_GT(cut_db, 0.1 * max_db) << max_db;
        EXPECT_LE(cut_db, max_db) << max_db;
    }
}

// The bank's combined response, measured: H(f) = sum Y X* / sum |X|^2 over Hann-windowed
// segments of input and output. Per frame the output is x minus the band copies times their
// cuts; with the cuts limited to a combined W = 1 - 10^(-max/20), every frame's response lies in
// the disk through 1 and 1 - W, so |H| <= 1 (no boost) and Re H >= 1 - W (no inversion).
TEST(DeSizzle, AtItsStrongestTheBankNeverBoostsOrInverts) {
    const std::size_t n = 8 * 44100;
    const AudioBuffer x = air_test_signal(n, true);
    const double floor_gain = std::pow(10.0, -12.0 / 20.0);
    for (double selectivity : {0.0, 1.0}) {
        const AudioBuffer y = de_sizzle(x, FS, 1.0, selectivity, 12.0);
        constexpr std::size_t L = 1024;
        const auto window = periodic_hann(L);
        std::vector<std::complex<double>> cross(L / 2 + 1), auto_power(L / 2 + 1);
        std::vector<double> a(L), b(L);
        for (std::size_t start = 44100; start + L <= n; start += L / 2) {
            for (std::size_t i = 0; i < L; ++i) {
                a[i] = x[0][start + i] * window[i];
                b[i] = y[0][start + i] * window[i];
            }
            const auto sa = rfft(a), sb = rfft(b);
            for (std::size_t k = 0; k < sa.size(); ++k) {
                cross[k] += sb[k] * std::conj(sa[k]);
                auto_power[k] += std::norm(sa[k]);
            }
        }
        double deepest = 1.0;
        for (std::size_t k = 0; k < cross.size(); ++k) {
            const double f = static_cast<double>(k) * FS / L;
            if (f < 5000.0 || f > 21000.0) continue;
            const std::complex<double> h = cross[k] / auto_power[k];
            EXPECT_LE(std::abs(h), 1.02) << f << " Hz, selectivity " << selectivity;
            EXPECT_GE(h.real(), floor_gain - 0.03) << f << " Hz, selectivity " << selectivity;
            deepest = std::min(deepest, std::abs(h));
        }
        EXPECT_LT(deepest, 0.9) << "the bank must actually be cutting";
    }
}

TEST(DeSizzle, ASharpHiHatOnsetPassesWithLittleCut) {
    // A noise burst with a 50 ms decay over a steady 60 Hz tone, at the strongest amount.
    const std::size_t n = 3 * 44100, hit = 2 * 44100;
    const auto base = sine(n, FS, 60.0, 0.3);
    const auto noise = fixtures::gaussian_noise(n, 0.2, 9);
    auto with_hat = base;
    for (std::size_t i = hit; i < n; ++i) with_hat[i] += noise[i] * std::exp(-static_cast<double>(i - hit) / (FS * 0.05));
    const AudioBuffer x = buffer_of({with_hat, with_hat});
    const AudioBuffer y = de_sizzle(x, FS, 1.0);
    double before = 0.0, after = 0.0;
    for (std::size_t i = hit; i < hit + 441; ++i) {  // its first 10 ms
        before += (x[0][i] - base[i]) * (x[0][i] - base[i]);
        after += (y[0][i] - base[i]) * (y[0][i] - base[i]);
    }
    EXPECT_GT(10.0 * std::log10(after / before), -1.0);
}

TEST(DeSizzle, AQuietBandAfterItsEnvelopesSettleIsBitIdentical) {
    // A steady tone far below the bands: once the start-up cuts have recovered, nothing changes.
    const std::size_t n = 6 * 44100;
    const auto tone = sine(n, FS, 500.0, 0.5);
    const AudioBuffer x = buffer_of({tone, tone});
    const AudioBuffer y = de_sizzle(x, FS, 1.0);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 4 * 44100; i < n; ++i) ASSERT_EQ(y[c][i], x[c][i]) << c << " " << i;
    }
}

}  // namespace
}  // namespace velmar::dsp
