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

// The reconstruction from its definition, value by value: frames outside the signal are zero;
// the half-way value after frame k is the sum over j, from 0, of c[j] (x[k - j] + x[k + 1 + j]);
// the doubled signal d holds x[k] at 2k and that value at 2k + 1; phase p of doubled position
// m is the sum over t, from 0, of q[p][t] d[m - 10 + t]. Every product is rounded on its own,
// as in the engine's evaluation, so the peak is the same double.
double direct_reconstruction_peak(const std::vector<double>& x, std::size_t begin, std::size_t end) {
    const std::vector<double> c = reconstruction_half_band();
    const std::vector<std::vector<double>> q = reconstruction_quarter_phases();
    const auto n = static_cast<long>(x.size());
    const auto at = [&](long i) { return i >= 0 && i < n ? x[static_cast<std::size_t>(i)] : 0.0; };
    const auto half = [&](long k) {
        double acc = 0.0;
        for (std::size_t j = 0; j < c.size(); ++j) acc += c[j] * (at(k - static_cast<long>(j)) + at(k + 1 + static_cast<long>(j)));
        return acc;
    };
    // d[m] for the doubled positions 2 begin - 10 .. 2 end + 10.
    const long first = 2 * static_cast<long>(begin) - 10, last = 2 * static_cast<long>(end) + 10;
    std::vector<double> d;
    for (long m = first; m < last; ++m) d.push_back(m % 2 == 0 ? at(m / 2) : half((m - 1) / 2));
    const auto doubled = [&](long m) { return d[static_cast<std::size_t>(m - first)]; };
    double peak = 0.0;
    for (long m = 2 * static_cast<long>(begin); m < 2 * static_cast<long>(end); ++m) {
        peak = std::max(peak, std::abs(doubled(m)));
        for (const std::vector<double>& phase : q) {
            double acc = 0.0;
            for (std::size_t t = 0; t < phase.size(); ++t) acc += phase[t] * doubled(m - 10 + static_cast<long>(t));
            peak = std::max(peak, std::abs(acc));
        }
    }
    return peak;
}

// 601 frames: frames 300 - j and 301 + j, j < the half-band's reach, at `amplitude` times the
// sign of the half-band's tap j (zero elsewhere), so the half-way value after frame 300 is
// `amplitude` times the sum of the taps' magnitudes.
std::vector<double> tap_signs(double amplitude) {
    const std::vector<double> c = reconstruction_half_band();
    std::vector<double> x(601, 0.0);
    for (std::size_t j = 0; j < c.size(); ++j) {
        const double v = c[j] < 0.0 ? -amplitude : amplitude;
        x[300 - j] = v;
        x[301 + j] = v;
    }
    return x;
}

// Signals where most runs of positions are left out (a burst in quiet noise) or none, at the
// edges of the number range and at lengths that end inside a vector tile.
TEST(ReconstructionPeak, EqualsTheDirectFormBitForBit) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const auto noise = [&](std::size_t n, double amplitude) {
        std::vector<double> x(n);
        for (double& v : x) v = amplitude * uniform(gen);
        return x;
    };
    struct Case {
        const char* name;
        std::vector<double> x;
        std::size_t begin, end;
    };
    std::vector<Case> cases;
    std::vector<double> burst = noise(5003, 0.04);
    for (std::size_t i = 2500; i < 2560; ++i) burst[i] = 0.95 * std::sin(2.9 * static_cast<double>(i));
    cases.push_back({"burst in quiet noise", burst, 0, burst.size()});
    cases.push_back({"part of it", burst, 1999, 4444});
    cases.push_back({"subnormal", noise(2100, 1e-310), 0, 2100});
    // Frames far beyond any audio: just inside the range a tile is read in single precision in
    // (its bound, some 1.3 times its largest frame, is not), and beyond float's range.
    std::vector<double> huge = noise(2100, 9e29);
    huge[1000] = 9e29;
    cases.push_back({"huge", huge, 0, huge.size()});
    cases.push_back({"beyond single precision", noise(2100, 1e300), 0, 2100});
    // A short burst at 45 % of the rate whose crests fall between the doubled frames (they read
    // 0.79, the 4x stage 0.857), and a slow bump whose doubled frames read higher (0.82): the
    // bump's run may not hide the burst's.
    std::vector<double> overshoot(400, 0.0);
    for (std::size_t i = 190; i < 210; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i - 190) / 20.0);
        overshoot[i] = w * std::sin(2.0 * M_PI * 0.45 * static_cast<double>(i) + 5.85);
    }
    for (std::size_t i = 280; i < 320; ++i) {
        const double t = static_cast<double>(i) - 300.0;
        overshoot[i] = 0.82 * std::exp(-t * t / 200.0);
    }
    cases.push_back({"overshoot between the doubled frames", overshoot, 0, overshoot.size()});
    // Frames just above and just below the smallest a block's half-way values are screened
    // at before they are summed in full.
    cases.push_back({"tiny, screened", noise(2100, 3e-280), 0, 2100});
    cases.push_back({"tiny, summed at once", noise(2100, 3e-281), 0, 2100});
    // A silent block beside a loud one: the silent block's values are all zero.
    std::vector<double> silence_then_burst(6000, 0.0);
    for (std::size_t i = 4500; i < 4600; ++i) silence_then_burst[i] = 0.9 * std::sin(2.7 * static_cast<double>(i));
    cases.push_back({"silence then a burst", silence_then_burst, 0, silence_then_burst.size()});
    // Every frame the half-way value after frame 300 reads at full scale with its tap's sign:
    // the largest value any half-way sum can reach, and the largest its screening can sum.
    cases.push_back({"every tap at full scale", tap_signs(1.0), 0, 601});
    cases.push_back({"every tap at full scale, negative", tap_signs(-0.999), 0, 601});
    std::vector<double> full(2057);
    for (std::size_t i = 0; i < full.size(); ++i) full[i] = i % 2 == 0 ? 1.0 : -1.0;
    cases.push_back({"full scale at Nyquist", full, 0, full.size()});
    for (const std::size_t n : {std::size_t{1}, std::size_t{5}, std::size_t{301}, std::size_t{2055}}) {
        std::vector<double> x = noise(n, 0.3);
        x[n / 2] = -0.97;
        cases.push_back({"odd length", x, 0, n});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(reconstruction_peak(c.x, c.begin, c.end), direct_reconstruction_peak(c.x, c.begin, c.end))
            << c.name << " " << c.x.size();
    }
}

// A block that repeats the one before it scaled a hair up or down, closer than single
// precision tells apart: the peak read is the louder block's, either way round. Noise, and
// short bursts at 45 % of the rate whose crests fall between the doubled frames (the 4x stage
// reads them some 8 % higher) over a quiet tone that the 2x stage's far taps read.
TEST(ReconstructionPeak, ABlockAHairLouderThanTheOneBeforeItReadsItsOwnPeak) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> uniform(-0.9, 0.9);
    std::vector<std::vector<double>> blocks(1, std::vector<double>(2048));
    for (double& v : blocks[0]) v = uniform(gen);
    for (const double phase : {5.85, 1.3}) {
        std::vector<double> first(2048);
        for (std::size_t i = 0; i < first.size(); ++i) first[i] = 0.1 * std::sin(2.0 * M_PI * 0.47 * static_cast<double>(i));
        for (std::size_t i = 990; i < 1010; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i - 990) / 20.0);
            first[i] += w * std::sin(2.0 * M_PI * 0.45 * static_cast<double>(i) + phase);
        }
        blocks.push_back(first);
    }
    for (std::size_t block = 0; block < blocks.size(); ++block) {
        for (const double scale : {1.0 - 1e-9, 1.0 - 1e-12, 1.0 + 1e-12, 1.0 + 1e-9}) {
            std::vector<double> x = blocks[block];
            for (const double v : blocks[block]) x.push_back(v * scale);
            EXPECT_EQ(reconstruction_peak(x, 0, x.size()), direct_reconstruction_peak(x, 0, x.size()))
                << "block " << block << " scale " << scale;
        }
    }
}

// A floor is raised to the peak when the peak is higher and otherwise left as it is, on both
// sides of the peak; pieces raising one floor in any order give the whole signal's peak.
TEST(ReconstructionPeak, AFloorIsRaisedToThePeakOnly) {
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> uniform(-0.1, 0.1);
    std::vector<double> x(9000);
    for (double& v : x) v = uniform(gen);
    x[6100] = 0.8;
    const double peak = reconstruction_peak(x, 0, x.size());
    for (const double start : {0.0, 0.05, std::nextafter(peak, 0.0), peak, std::nextafter(peak, 1.0), 3.0}) {
        PeakFloor floor(start);
        EXPECT_TRUE(raise_to_reconstruction_peak(x, 0, x.size(), floor));
        EXPECT_EQ(floor.value(), std::max(start, peak)) << start;
    }
    PeakFloor shared;
    for (const std::size_t first : {8000u, 6000u, 4000u, 2000u, 0u}) {
        EXPECT_TRUE(raise_to_reconstruction_peak(x, first, std::min<std::size_t>(x.size(), first + 2000), shared));
    }
    EXPECT_EQ(shared.value(), peak);
    x[100] = std::numeric_limits<double>::infinity();
    PeakFloor poisoned;
    EXPECT_FALSE(raise_to_reconstruction_peak(x, 0, 50, poisoned));
}

// Where the half-way values reach the largest sum of the taps, a floor a hair, a part in ten
// thousand or a few parts in a thousand under the peak (within what the screening of the
// half-way values is off by) is still raised to the peak.
TEST(ReconstructionPeak, AFloorJustUnderTheLargestHalfWayValueIsRaisedToIt) {
    for (const double amplitude : {1.0, -0.7}) {
        const std::vector<double> x = tap_signs(amplitude);
        const double peak = direct_reconstruction_peak(x, 0, x.size());
        for (const double start : {std::nextafter(peak, 0.0), peak * (1.0 - 1e-4), peak * (1.0 - 3e-3)}) {
            PeakFloor floor(start);
            EXPECT_TRUE(raise_to_reconstruction_peak(x, 0, x.size(), floor));
            EXPECT_EQ(floor.value(), peak) << amplitude << " " << start;
        }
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
