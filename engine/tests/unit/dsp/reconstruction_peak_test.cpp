#include "dsp/reconstruction_peak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/audio_buffer.h"
#include "core/engine_error.h"
#include "dsp/true_peak.h"

namespace velmar::dsp {
namespace reconstruction_peak_test {

// A sine of `cycles` per sample faded in and out over `fade` frames (raised cosine), so that
// no edge transient stands above its steady level.
std::vector<double> faded_sine(double cycles, double amplitude, double phase, std::size_t frames, std::size_t fade) {
    std::vector<double> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        out[i] = amplitude * std::sin(2.0 * M_PI * cycles * static_cast<double>(i) + phase);
    }
    for (std::size_t i = 0; i < fade; ++i) {
        const double g = 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(i) / static_cast<double>(fade));
        out[i] *= g;
        out[frames - 1 - i] *= g;
    }
    return out;
}

// The largest |A sin(2 pi f t + phase)| over the 8x grid t = k + q/8 of the steady frames: what
// an ideal reconstruction reads on the grid, from the definition.
double grid_peak(double cycles, double amplitude, double phase, std::size_t first, std::size_t last) {
    double peak = 0.0;
    for (std::size_t k = first; k < last; ++k) {
        for (int q = 0; q < 8; ++q) {
            const double t = static_cast<double>(k) + q / 8.0;
            peak = std::max(peak, std::abs(amplitude * std::sin(2.0 * M_PI * cycles * t + phase)));
        }
    }
    return peak;
}

double db(double x) { return 20.0 * std::log10(x); }

// Up to 97 % of the Nyquist frequency the reconstruction reads what a sine reaches on the 8x
// grid within 0.01 dB, and ceiling_true_peak_db is the larger of it and the export reading.
TEST(ReconstructionPeak, SinesUpTo97PercentOfNyquistReadTheirGridPeak) {
    constexpr std::size_t N = 8192, FADE = 1024;
    for (const double share : {0.05, 0.25, 0.5, 0.8, 0.9, 0.95, 0.97}) {
        const double cycles = share / 2.0;
        const std::vector<double> x = faded_sine(cycles, 0.5, 0.3, N, FADE);
        const double read = reconstruction_peak(x, 0, N);
        EXPECT_NEAR(db(read), db(grid_peak(cycles, 0.5, 0.3, FADE, N - FADE)), 0.01) << share;
        const std::span<const double> mono(x);
        EXPECT_EQ(ceiling_true_peak_db(mono, 44100.0), std::max(true_peak_db(mono, 44100.0), db(read))) << share;
    }
}

// Dense content near Nyquist: forty partials of random phase between 70 % and 95 % of the
// Nyquist frequency, faded in and out. The reference is the definition of an 8x windowed-sinc
// reconstruction (+-64 frames, Kaiser beta 8), evaluated tap by tap; the reconstruction reads
// it within 0.05 dB, the export meter's short interpolation tenths of a dB low.
double direct_windowed_sinc_peak(const std::vector<double>& x) {
    constexpr int R = 64;
    const auto i0 = [](double v) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k) {
            term *= (v / (2.0 * k)) * (v / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    // coefficient[q][j]: the weight of frame k - R + 1 + j for the position k + q/8.
    std::vector<std::vector<double>> coefficient(8, std::vector<double>(2 * R));
    for (int q = 1; q < 8; ++q) {
        for (int j = 0; j < 2 * R; ++j) {
            const double d = static_cast<double>(j - R + 1) - q / 8.0;
            const double w = i0(8.0 * std::sqrt(std::max(0.0, 1.0 - (d / R) * (d / R)))) / i0(8.0);
            coefficient[static_cast<std::size_t>(q)][static_cast<std::size_t>(j)] = std::sin(M_PI * d) / (M_PI * d) * w;
        }
    }
    double peak = 0.0;
    const auto n = static_cast<long>(x.size());
    for (long k = 0; k < n; ++k) {
        peak = std::max(peak, std::abs(x[static_cast<std::size_t>(k)]));
        for (int q = 1; q < 8; ++q) {
            double acc = 0.0;
            for (int j = 0; j < 2 * R; ++j) {
                const long i = k - R + 1 + j;
                if (i >= 0 && i < n) acc += x[static_cast<std::size_t>(i)] * coefficient[static_cast<std::size_t>(q)][static_cast<std::size_t>(j)];
            }
            peak = std::max(peak, std::abs(acc));
        }
    }
    return peak;
}

TEST(ReconstructionPeak, DenseContentNearNyquistReadsAsAnIdealReconstruction) {
    constexpr std::size_t N = 3000, FADE = 400;
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> x(N, 0.0);
    for (int partial = 0; partial < 40; ++partial) {
        const double cycles = (0.70 + 0.25 * unit(gen)) / 2.0;
        const std::vector<double> s = faded_sine(cycles, 0.03, 2.0 * M_PI * unit(gen), N, FADE);
        for (std::size_t i = 0; i < N; ++i) x[i] += s[i];
    }
    const double reference = db(direct_windowed_sinc_peak(x));
    const std::span<const double> mono(x);
    EXPECT_NEAR(db(reconstruction_peak(x, 0, N)), reference, 0.05);
    EXPECT_LT(true_peak_db(mono, 44100.0), reference - 0.1);
    EXPECT_NEAR(ceiling_true_peak_db(mono, 44100.0), reference, 0.05);
}

TEST(ReconstructionPeak, AnyCutOfTheSignalGivesTheWholeSignalsPeak) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<double> x(10000);
    for (double& v : x) v = uniform(gen);
    const double whole = reconstruction_peak(x, 0, x.size());
    for (const std::size_t cut : {std::size_t{1}, std::size_t{133}, std::size_t{2048}, std::size_t{4999}, std::size_t{9999}}) {
        EXPECT_EQ(std::max(reconstruction_peak(x, 0, cut), reconstruction_peak(x, cut, x.size())), whole) << cut;
    }
}

TEST(ReconstructionPeak, EmptyRangeNonFiniteSamplesAndBadRanges) {
    const std::vector<double> x(300, 0.25);
    EXPECT_EQ(reconstruction_peak(x, 10, 10), 0.0);
    std::vector<double> poisoned = x;
    poisoned[150] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(reconstruction_peak(poisoned, 0, 100)));  // within reach of frame 99
    EXPECT_FALSE(std::isnan(reconstruction_peak(poisoned, 0, 10)));
    EXPECT_THROW(reconstruction_peak(x, 20, 10), EngineError);
    EXPECT_THROW(reconstruction_peak(x, 0, 301), EngineError);
}

// The filters: the half-band sums to unity at 0 Hz (the half-way value of a constant is the
// constant), and every phase of the 4x stage too.
TEST(ReconstructionPeak, FiltersHaveUnitGainAtZeroHertz) {
    double half = 0.0;
    for (const double c : reconstruction_half_band()) half += 2.0 * c;
    EXPECT_NEAR(half, 1.0, 1e-12);
    const auto phases = reconstruction_quarter_phases();
    ASSERT_EQ(phases.size(), 3u);
    for (const auto& phase : phases) {
        double sum = 0.0;
        for (const double c : phase) sum += c;
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

// The ceiling holds by the stricter reading: a bright master is trimmed until the
// reconstruction reads the ceiling; a master the export reading already reads right (content
// well below Nyquist) is trimmed exactly as by export precision alone.
TEST(ReconstructionPeak, CeilingTrimHoldsByTheStricterReadingOnly) {
    constexpr std::size_t N = 8192, FADE = 1024;
    AudioBuffer bright(2, N), plain(2, N);
    bright[0] = bright[1] = faded_sine(0.47, 0.98, 0.4, N, FADE);
    plain[0] = plain[1] = faded_sine(0.02, 0.98, 0.4, N, FADE);

    const TruePeakCeilingResult held = enforce_true_peak_ceiling(bright, 44100.0, -1.0, 8, "export");
    EXPECT_NEAR(db(reconstruction_peak(held.audio[0], 0, N)), -1.0, 1e-9);
    EXPECT_NEAR(held.true_peak_dbtp, -1.0, 1e-12);

    const double export_db = true_peak_db(plain, 44100.0, 8, "export");
    const TruePeakCeilingResult same = enforce_true_peak_ceiling(plain, 44100.0, -1.0, 8, "export");
    EXPECT_EQ(same.gain_db, -1.0 - export_db);
    const double gain = std::pow(10.0, (-1.0 - export_db) / 20.0);
    for (std::size_t i = 0; i < N; ++i) ASSERT_EQ(same.audio[0][i], plain[0][i] * gain) << i;
}

}  // namespace reconstruction_peak_test
}  // namespace velmar::dsp
