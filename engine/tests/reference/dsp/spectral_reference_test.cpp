// STFT and Welch power spectra against a direct DFT written out term by term from the
// framing convention (windows, padding, scaling), on small signals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "dsp/band_dynamics.h"
#include "dsp/spectral.h"
#include "dsp/spectral_balance.h"

namespace velmar::dsp {
namespace spectral_reference_test {

std::vector<double> test_signal(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = static_cast<double>(gen()) / 4294967295.0 - 0.5 + 0.3 * std::sin(0.7 * static_cast<double>(i));
    }
    return x;
}

double hann(std::size_t i, std::size_t n) {
    return n == 1 ? 1.0 : 0.5 * (1.0 - std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n)));
}

std::complex<long double> dft_bin(const std::vector<long double>& frame, std::size_t bin) {
    std::complex<long double> acc = 0.0L;
    const auto n = static_cast<long double>(frame.size());
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const long double angle = -2.0L * static_cast<long double>(M_PI) * static_cast<long double>(bin) *
                                  static_cast<long double>(i) / n;
        acc += frame[i] * std::complex<long double>(std::cos(angle), std::sin(angle));
    }
    return acc;
}

struct StftCase {
    std::size_t length, window, hop, fft_size;
    StftFraming framing;
};

TEST(StftReference, MatchesADirectDftOfTheCentredAndPaddedFrames) {
    const std::vector<StftCase> cases = {
        {37, 8, 3, 8, StftFraming::centred},   // end padding to a whole hop
        {40, 8, 2, 12, StftFraming::centred},  // FFT size above the window
        {33, 7, 2, 7, StftFraming::centred},   // odd window
        {5, 16, 4, 16, StftFraming::centred},  // shorter than the window
        {37, 8, 3, 8, StftFraming::uncentred},
    };
    for (const auto& c : cases) {
        const auto x = test_signal(c.length, static_cast<std::uint32_t>(c.length + c.window));
        // Extended signal, written out from the convention.
        std::vector<double> ext;
        std::size_t lead = 0;
        if (c.framing == StftFraming::centred) {
            lead = c.window / 2;
            ext.assign(lead, 0.0);
            ext.insert(ext.end(), x.begin(), x.end());
            ext.insert(ext.end(), lead, 0.0);
            while (ext.size() < c.window || (ext.size() - c.window) % c.hop != 0) {
                ext.push_back(0.0);
            }
        } else {
            ext = x;
        }
        std::size_t frames = 0;
        while (frames * c.hop + c.window <= ext.size()) {
            ++frames;
        }
        double w_sum = 0.0;
        for (std::size_t i = 0; i < c.window; ++i) {
            w_sum += hann(i, c.window);
        }
        const Stft z = stft(x, c.window, c.hop, c.fft_size, c.framing);
        ASSERT_EQ(z.frames, frames) << c.length << "/" << c.window;
        ASSERT_EQ(z.bins, c.fft_size / 2 + 1);
        for (std::size_t k = 0; k < frames; ++k) {
            std::vector<long double> frame(c.fft_size, 0.0L);
            for (std::size_t i = 0; i < c.window; ++i) {
                frame[i] = static_cast<long double>(ext[k * c.hop + i]) * hann(i, c.window);
            }
            for (std::size_t b = 0; b < z.bins; ++b) {
                const auto expected = dft_bin(frame, b) / static_cast<long double>(w_sum);
                EXPECT_NEAR(z.at(k, b).real(), static_cast<double>(expected.real()), 1e-13) << k << "," << b;
                EXPECT_NEAR(z.at(k, b).imag(), static_cast<double>(expected.imag()), 1e-13) << k << "," << b;
            }
        }
    }
}

TEST(WelchReference, MatchesADirectDftOfDetrendedSegments) {
    const double fs = 1000.0;
    for (std::size_t len : {16u, 15u, 50u, 1u}) {
        const auto x = test_signal(50, static_cast<std::uint32_t>(len));
        const std::size_t hop = len - len / 2;
        double w_energy = 0.0;
        for (std::size_t i = 0; i < len; ++i) {
            w_energy += hann(i, len) * hann(i, len);
        }
        const std::size_t bins = len / 2 + 1;
        std::vector<long double> expected(bins, 0.0L);
        std::size_t segments = 0;
        for (std::size_t start = 0; start + len <= x.size(); start += hop, ++segments) {
            long double mean = 0.0L;
            for (std::size_t i = 0; i < len; ++i) {
                mean += x[start + i];
            }
            mean /= static_cast<long double>(len);
            std::vector<long double> seg(len);
            for (std::size_t i = 0; i < len; ++i) {
                seg[i] = (x[start + i] - mean) * hann(i, len);
            }
            for (std::size_t b = 0; b < bins; ++b) {
                const bool nyquist = len % 2 == 0 && b == len / 2;
                const long double factor = (b == 0 || nyquist) ? 1.0L : 2.0L;
                expected[b] += factor * std::norm(dft_bin(seg, b)) / (fs * w_energy);
            }
        }
        const WelchPsd psd = welch_psd(x, fs, len);
        ASSERT_EQ(psd.segments, segments) << len;
        ASSERT_EQ(psd.density.size(), bins);
        EXPECT_DOUBLE_EQ(psd.bin_hz, fs / static_cast<double>(len));
        for (std::size_t b = 0; b < bins; ++b) {
            EXPECT_NEAR(psd.density[b], static_cast<double>(expected[b] / static_cast<long double>(segments)), 1e-15)
                << len << " bin " << b;
        }
    }
}

// A stereo test mix, written so that an independent program can rebuild it sample for sample:
// a 700 Hz tone (louder on the left), a 55 Hz bass swelling at 0.7 Hz, 50 ms noise bursts
// every 0.37 s, low noise, and optionally a steady 3000 Hz tone (a bin exactly on the
// "high_mid"/"presence" edge at 48 kHz).
AudioBuffer measurement_mix(double fs, std::size_t n, bool edge_tone) {
    std::uint32_t state = 12345;
    const auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state) / 4294967296.0 - 0.5;
    };
    AudioBuffer x(2, n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / fs;
        const double swell = 0.5 + 0.5 * std::sin(2 * M_PI * 0.7 * t);
        const double burst = std::fmod(t, 0.37) < 0.05 ? 1.0 : 0.0;
        const double n1 = uniform(), n2 = uniform(), n3 = uniform();
        const double mid = 0.2 * std::sin(2 * M_PI * 700 * t);
        const double bass = 0.3 * swell * std::sin(2 * M_PI * 55 * t + 0.3);
        const double edge = edge_tone ? 0.05 * std::sin(2 * M_PI * 3000 * t) : 0.0;
        x[0][i] = mid + bass + edge + burst * n1 * 0.4 + 0.01 * n2;
        x[1][i] = 0.5 * mid + bass + edge + burst * n3 * 0.4 + 0.01 * n2;
    }
    return x;
}

struct MeasurementCase {
    double fs;
    std::size_t frames;
    bool edge_tone;
    BandLevels band_power, balance, band_dynamics;
    double onset_rate, low_end_variation_db;
};

// Expected figures from engine/tests/data/dsp/make_measurement_reference.py, a separate
// plain-Python implementation of the measurement rules (textbook FFT, explicit padding,
// sorting percentiles). Tolerance: one unit of the second decimal, for a rounding tie
// decided differently.
TEST(MeasurementReference, BandLevelsAndTemporalDynamicsOfATestMix) {
    const std::vector<MeasurementCase> cases = {
        {22050.0, 88200, false,
         {-17.26, -48.62, -46.35, -19.49, -36.8, -32.9, -35.07},
         {16.52, -14.83, -12.57, 14.29, -3.02, 0.88, -1.28},
         {5.27, 5.19, 26.93, 0.11, 27.96, 28.15, 28.13},
         2.75, 6.18},
        // 48 kHz: 2048-point bin 128 and 8192-point bin 512 lie exactly on 3000 Hz and count
        // as "presence"; the low-end smoothing spans round(46.875) = 47 frames.
        {48000.0, 192000, true,
         {-17.38, -37.22, -49.82, -19.49, -35.53, -29.14, -33.63},
         {14.36, -5.48, -18.08, 12.26, -3.79, 2.61, -1.89},
         {5.19, 5.16, 24.63, 0.1, 5.54, 3.55, 28.81},
         3.0, 6.64},
    };
    for (const auto& c : cases) {
        const AudioBuffer x = measurement_mix(c.fs, c.frames, c.edge_tone);
        const BandLevels power = band_power(x, c.fs);
        const BandLevels balance = spectral_balance(x, c.fs);
        const TemporalDynamics dyn = temporal_dynamics(x, c.fs);
        for (std::size_t b = 0; b < SPECTRAL_BAND_COUNT; ++b) {
            const auto band = SPECTRAL_BANDS[b].name;
            EXPECT_NEAR(power[b], c.band_power[b], 0.0101) << c.fs << " " << band;
            EXPECT_NEAR(balance[b], c.balance[b], 0.0101) << c.fs << " " << band;
            EXPECT_NEAR(dyn.band_dynamics[b], c.band_dynamics[b], 0.0101) << c.fs << " " << band;
        }
        EXPECT_NEAR(dyn.onset_rate, c.onset_rate, 0.0101) << c.fs;
        EXPECT_NEAR(dyn.low_end_variation_db, c.low_end_variation_db, 0.0101) << c.fs;
    }
}

}  // namespace
}  // namespace velmar::dsp
