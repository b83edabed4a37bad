#include "dsp/true_peak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/engine_error.h"
#include "dsp/reconstruction_peak.h"

namespace velmar::dsp {
namespace true_peak_test {

std::vector<double> sine(double cycles_per_sample, double amplitude, double phase_rad, std::size_t frames) {
    std::vector<double> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        out[i] = amplitude * std::sin(2.0 * M_PI * cycles_per_sample * static_cast<double>(i) + phase_rad);
    }
    return out;
}

// The same with raised-cosine fades of `fade` frames, so that no edge transient (Gibbs
// overshoot of the abrupt start) exceeds the steady-state inter-sample peak.
std::vector<double> faded_sine(double cycles_per_sample, double amplitude, double phase_rad, std::size_t frames,
                               std::size_t fade) {
    auto out = sine(cycles_per_sample, amplitude, phase_rad, frames);
    for (std::size_t i = 0; i < fade; ++i) {
        const double g = 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(i) / static_cast<double>(fade));
        out[i] *= g;
        out[frames - 1 - i] *= g;
    }
    return out;
}

std::vector<double> noise(std::size_t frames, double amplitude, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<double> out(frames);
    for (double& v : out) {
        v = amplitude * (static_cast<double>(gen()) / 4294967295.0 * 2.0 - 1.0);
    }
    return out;
}

AudioBuffer stereo(std::vector<double> left, std::vector<double> right) {
    AudioBuffer x;
    x.channels = {std::move(left), std::move(right)};
    return x;
}

// Zero-stuffing by F and a full linear convolution with the centred filter, term by term.
std::vector<double> naive_interpolation(const std::vector<double>& x, int factor, double beta) {
    const auto h = peak_interpolation_filter(factor, beta);
    const auto f = static_cast<std::ptrdiff_t>(factor);
    const auto half = static_cast<std::ptrdiff_t>(h.size() / 2);
    const auto n_out = static_cast<std::ptrdiff_t>(x.size()) * f;
    std::vector<double> y(static_cast<std::size_t>(n_out), 0.0);
    for (std::ptrdiff_t j = 0; j < n_out; ++j) {
        long double acc = 0.0L;
        for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(x.size()); ++i) {
            const std::ptrdiff_t tap = j - i * f + half;
            if (tap >= 0 && tap < static_cast<std::ptrdiff_t>(h.size())) {
                acc += static_cast<long double>(x[static_cast<std::size_t>(i)]) * h[static_cast<std::size_t>(tap)];
            }
        }
        y[static_cast<std::size_t>(j)] = static_cast<double>(acc);
    }
    return y;
}

TEST(PeakInterpolationFilter, LengthSymmetryAndGain) {
    for (int f : {2, 4, 8}) {
        const auto h = peak_interpolation_filter(f, 5.0);
        ASSERT_EQ(h.size(), static_cast<std::size_t>(20 * f + 1));
        double sum = 0.0;
        for (std::size_t i = 0; i < h.size(); ++i) {
            EXPECT_NEAR(h[i], h[h.size() - 1 - i], 1e-15);
            sum += h[i];
        }
        EXPECT_NEAR(sum, f, 1e-12);
    }
}

TEST(ResamplePeakChunk, MatchesAZeroStuffedConvolution) {
    const auto x = noise(97, 0.8, 3);
    for (int f : {1, 3, 4, 8}) {
        const auto expected = naive_interpolation(x, f, 5.0);
        const auto got = resample_peak_chunk(x, 0, x.size(), f, 5.0);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], expected[i], 1e-13) << "factor " << f << " sample " << i;
        }
    }
}

TEST(ResamplePeakChunk, AnyRangeIsBitIdenticalToTheWholeSignal) {
    const auto x = noise(5000, 0.9, 11);
    const auto whole = resample_peak_chunk(x, 0, x.size(), 8, 5.0);
    // Ranges that start and end inside vector tiles, at the signal's ends and across the
    // internal block size.
    const std::vector<std::pair<std::size_t, std::size_t>> ranges = {
        {0, 1}, {0, 37}, {3, 2061}, {2047, 2049}, {4990, 5000}, {1234, 1234}, {17, 4999}};
    for (const auto& [start, end] : ranges) {
        const auto part = resample_peak_chunk(x, start, end, 8, 5.0);
        ASSERT_EQ(part.size(), (end - start) * 8);
        for (std::size_t i = 0; i < part.size(); ++i) {
            ASSERT_EQ(part[i], whole[start * 8 + i]) << start << ".." << end << " at " << i;
        }
    }
    std::vector<double> small(3);
    EXPECT_THROW(resample_peak_chunk(x, 0, 1, 8, 5.0, small), EngineError);
    EXPECT_THROW(resample_peak_chunk(x, 10, 5001, 8, 5.0), EngineError);
}

TEST(TruePeak, PeakAcrossAChunkBoundaryReadsAsAWholeSignalInterpolation) {
    // An inter-sample peak between frames 131071 and 131072: two equal samples of a sine at
    // fs/4 whose crest lies half-way between them.
    const std::size_t n = 2 * PEAK_CHUNK_FRAMES;
    std::vector<double> x(n, 0.0);
    for (std::size_t i = PEAK_CHUNK_FRAMES - 40; i < PEAK_CHUNK_FRAMES + 40; ++i) {
        const double t = static_cast<double>(i) - (static_cast<double>(PEAK_CHUNK_FRAMES) - 0.5);
        x[i] = 0.9 * std::cos(2.0 * M_PI * 0.25 * t) * std::exp(-t * t / 400.0);
    }
    const auto whole = resample_peak_chunk(x, 0, n, 8, 5.0);
    double expected = 0.0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (std::abs(whole[i]) > expected) {
            expected = std::abs(whole[i]);
            where = i;
        }
    }
    EXPECT_EQ(where / 8, PEAK_CHUNK_FRAMES - 1);  // the crest lies between the two frames
    EXPECT_GT(expected, std::max(std::abs(x[PEAK_CHUNK_FRAMES - 1]), std::abs(x[PEAK_CHUNK_FRAMES])));
    EXPECT_EQ(chunked_polyphase_peak(x, 8, 5.0), expected);
    // The same signal cut at the boundary and measured in two pieces with a 32-frame halo.
    const auto first = resample_peak_chunk(x, 0, PEAK_CHUNK_FRAMES, 8, 5.0);
    const auto second = resample_peak_chunk(x, PEAK_CHUNK_FRAMES, n, 8, 5.0);
    double pieces = 0.0;
    for (double v : first) pieces = std::max(pieces, std::abs(v));
    for (double v : second) pieces = std::max(pieces, std::abs(v));
    EXPECT_EQ(pieces, expected);
    EXPECT_EQ(true_peak_db(stereo(x, std::vector<double>(n, 0.0)), 44100.0),
              true_peak_db(std::span<const double>(x), 44100.0));
}

TEST(TruePeak, EmptySilenceAndShapes) {
    EXPECT_EQ(true_peak_db(AudioBuffer(), 44100.0), -120.0);
    EXPECT_EQ(true_peak_db(std::span<const double>(), 44100.0), -120.0);
    EXPECT_EQ(true_peak_db(AudioBuffer(2, 1000), 44100.0), -240.0);
    EXPECT_EQ(bs1770_class_peak_lin(AudioBuffer()), 0.0);
    const auto x = noise(3000, 0.7, 5);
    AudioBuffer column;
    column.channels = {x};
    EXPECT_EQ(true_peak_db(std::span<const double>(x), 48000.0), true_peak_db(column, 48000.0));
    EXPECT_EQ(true_peak_db(std::span<const double>(x), 48000.0, 4, "FAST"),
              true_peak_db(column, 48000.0, 4, "fast"));
}

TEST(TruePeak, QuarterRateSineAt45DegreesReadsFullScale) {
    const auto x = faded_sine(0.25, 1.0, M_PI / 4.0, 4096, 256);
    const auto buffer = stereo(x, x);
    EXPECT_NEAR(sample_peak_db(buffer), -3.0103, 1e-3);
    const double dense = 20.0 * std::log10(polyphase_peak_lin(buffer, 8));
    const double bs1770 = 20.0 * std::log10(bs1770_class_peak_lin(buffer));
    EXPECT_NEAR(dense, 0.015, 0.01);
    EXPECT_NEAR(bs1770, 0.0, 0.005);
    EXPECT_EQ(true_peak_db(buffer, 48000.0), std::max(dense, bs1770));
    // A request for 4x still gets the 8x dense estimate in export precision.
    EXPECT_EQ(true_peak_db(buffer, 48000.0, 4), true_peak_db(buffer, 48000.0, 8));
    // Fast precision: the dense estimator alone, in single precision.
    EXPECT_NEAR(true_peak_db(buffer, 48000.0, 8, "Fast"), dense, 1e-4);
    EXPECT_NEAR(true_peak_db(buffer, 48000.0, 1, "fast"), -3.0103, 1e-3);
    EXPECT_NEAR(true_peak_db(buffer, 48000.0, 0, "fast"), -3.0103, 1e-3);
}

// A lone sample just under a quarter-rate sine's peak, then the sine, phased so that its peak
// falls on the last phase of the interpolation and every other phase reads at least a step
// below the lone sample. The lone sample's run is read first and sets the running peak; the
// sine's runs are bounded above it by their samples, so only a reading of every phase, the last
// one included, finds the higher peak there. Odd and even factors, as the phases are taken in
// pairs and alone.
TEST(TruePeak, APeakOnTheLastPhaseIsFoundBehindALouderLoneSample) {
    for (const int factor : {2, 3, 5, 8}) {
        SCOPED_TRACE("factor " + std::to_string(factor));
        const double phase = M_PI / 2.0 - M_PI * static_cast<double>(factor - 1) / (2.0 * factor);
        std::vector<double> x(2048, 0.0);
        x[40] = 0.99;
        const auto burst = faded_sine(0.25, 1.0, phase, 1600, 64);
        std::copy(burst.begin(), burst.end(), x.begin() + 200);
        const auto y = naive_interpolation(x, factor, DENSE_PEAK_KAISER_BETA);
        double expected = 0.0;
        for (const double v : y) expected = std::max(expected, std::abs(v));
        ASSERT_GT(expected, 0.995);
        EXPECT_NEAR(chunked_polyphase_peak(std::span<const double>(x), factor, DENSE_PEAK_KAISER_BETA), expected,
                    1e-12);
        // Per frame, with the lone sample's level as the floor.
        const double floor = 0.99;
        std::vector<double> got(x.size());
        interpolated_frame_peaks(x, 0, x.size(), factor, DENSE_PEAK_KAISER_BETA, false, floor, got);
        for (std::size_t k = 0; k < x.size(); ++k) {
            double peak = floor;
            const auto f = static_cast<std::size_t>(factor);
            for (std::size_t p = 0; p < f; ++p) peak = std::max(peak, std::abs(y[k * f + p]));
            ASSERT_NEAR(got[k], peak, 1e-12) << "frame " << k;
        }
    }
}

TEST(TruePeak, NonFiniteSamplesGiveNonFiniteResults) {
    auto x = noise(500, 0.5, 9);
    x[100] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(std::isfinite(true_peak_db(std::span<const double>(x), 44100.0)));
    EXPECT_TRUE(std::isnan(sample_peak_db(std::span<const double>(x))));
    x[100] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(std::isfinite(true_peak_db(std::span<const double>(x), 44100.0, 4, "fast")));
}

// Each reading is its own measurement's largest value over the channels: the export reading
// the larger estimator's, the reconstruction its own, though they are measured side by side.
// Bright noise in one channel, where the reconstruction reads above both estimators, and a
// low tone under a little of that noise in the other.
TEST(TruePeak, ReadingsAreEachMeasurementsLargestOverChannels) {
    auto bright = noise(12000, 0.6, 31);
    auto low = faded_sine(0.01, 0.2, 0.4, 12000, 3000);
    for (std::size_t i = 0; i < low.size(); ++i) low[i] += 0.02 * bright[i];
    const AudioBuffer x = stereo(bright, low);
    const auto largest_of = [&](const auto& read) { return std::max(read(bright), read(low)); };
    const double dense = largest_of([](const std::vector<double>& ch) {
        return chunked_polyphase_peak(std::span<const double>(ch), 8, DENSE_PEAK_KAISER_BETA);
    });
    const double bs1770 = largest_of([](const std::vector<double>& ch) {
        return chunked_polyphase_peak(std::span<const double>(ch), BS1770_CLASS_FACTOR, BS1770_CLASS_KAISER_BETA);
    });
    const double reconstruction =
        largest_of([](const std::vector<double>& ch) { return reconstruction_peak(ch, 0, ch.size()); });
    ASSERT_GT(reconstruction, std::max(dense, bs1770));
    const TruePeakReadings readings = true_peak_readings(x, 44100.0);
    EXPECT_EQ(readings.export_dbtp, 20.0 * std::log10(std::max(dense, bs1770)));
    EXPECT_EQ(readings.reconstruction_dbtp, 20.0 * std::log10(reconstruction));
    EXPECT_EQ(true_peak_db(x, 44100.0), readings.export_dbtp);
    EXPECT_EQ(polyphase_peak_lin(x, 8), dense);
    EXPECT_EQ(bs1770_class_peak_lin(x), bs1770);
}

// Runs cut anywhere (shorter than the reach, across the loudest frames) and measured in any
// order give the whole-song readings bit for bit; a non-finite sample makes both readings
// non-finite, and nothing measured reads as an empty buffer.
TEST(TruePeakRuns, AnyCutAndOrderGiveTheWholeSongReadings) {
    auto bright = noise(12000, 0.6, 31);
    auto low = faded_sine(0.01, 0.2, 0.4, 12000, 3000);
    for (std::size_t i = 0; i < low.size(); ++i) low[i] += 0.02 * bright[i];
    bright[6000] = 0.99;  // the loudest frame, inside a run of one frame below
    const AudioBuffer x = stereo(bright, low);
    const TruePeakReadings want = true_peak_readings(x, 44100.0);
    const std::vector<std::vector<std::size_t>> cuts = {
        {0, 12000}, {0, 5999, 6000, 6001, 12000}, {0, 7, 140, 141, 4096, 8191, 11999, 12000}};
    for (const auto& cut : cuts) {
        TruePeakRuns runs;
        // Backwards, the second channel first.
        for (std::size_t r = cut.size() - 1; r > 0; --r) {
            for (std::size_t c = x.channel_count(); c-- > 0;) runs.measure(x[c], cut[r - 1], cut[r]);
        }
        EXPECT_EQ(runs.readings().export_dbtp, want.export_dbtp) << cut.size();
        EXPECT_EQ(runs.readings().reconstruction_dbtp, want.reconstruction_dbtp) << cut.size();
    }
    EXPECT_EQ(TruePeakRuns().readings().export_dbtp, TRUE_PEAK_EMPTY_DB);
    EXPECT_EQ(TruePeakRuns().readings().reconstruction_dbtp, TRUE_PEAK_EMPTY_DB);

    auto broken = bright;
    broken[300] = std::numeric_limits<double>::infinity();
    TruePeakRuns runs;
    runs.measure(broken, 0, 5000);
    runs.measure(broken, 5000, broken.size());
    EXPECT_TRUE(std::isnan(runs.readings().export_dbtp));
    EXPECT_TRUE(std::isnan(runs.readings().reconstruction_dbtp));
    EXPECT_THROW(runs.measure(broken, 10, 5), EngineError);
    EXPECT_THROW(runs.measure(broken, 0, broken.size() + 1), EngineError);
}

TEST(SamplePeak, LargestAbsoluteSampleOverChannels) {
    EXPECT_THROW(sample_peak_db(AudioBuffer()), EngineError);
    EXPECT_THROW(sample_peak_db(std::span<const double>()), EngineError);
    EXPECT_EQ(sample_peak_db(AudioBuffer(2, 10)), -240.0);
    const auto x = stereo({0.1, -0.2, 0.0}, {0.05, 0.3, -0.5});
    EXPECT_DOUBLE_EQ(sample_peak_db(x), 20.0 * std::log10(0.5));
}

// The ceiling holds by the reading it is judged by, ceiling_true_peak_db (noise reaches Nyquist,
// where that reading stands above export precision's).
TEST(TruePeakCeiling, TrimsAMasterOverTheCeilingByOneGain) {
    const auto x = noise(20000, 1.0, 21);
    const auto buffer = stereo(x, noise(20000, 0.5, 22));
    const double measured = ceiling_true_peak_db(buffer, 44100.0, 8);
    const double ceiling = measured - 0.3;
    const auto result = enforce_true_peak_ceiling(buffer, 44100.0, ceiling);
    EXPECT_NEAR(result.gain_db, -0.3, 1e-9);
    EXPECT_DOUBLE_EQ(result.true_peak_dbtp, measured + result.gain_db);
    const double gain = std::pow(10.0, result.gain_db / 20.0);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(result.audio[c][i], buffer[c][i] * gain);
        }
    }
    EXPECT_LE(ceiling_true_peak_db(result.audio, 44100.0, 8), ceiling + 1e-9);
}

TEST(TruePeakCeiling, UnderOrBarelyOverTheCeilingComesBackUnchanged) {
    const auto buffer = stereo(noise(5000, 0.3, 1), noise(5000, 0.3, 2));
    const double measured = ceiling_true_peak_db(buffer, 48000.0, 8);
    for (double ceiling : {measured + 1.0, measured, measured - 5e-10}) {
        const auto result = enforce_true_peak_ceiling(buffer, 48000.0, ceiling);
        EXPECT_EQ(result.gain_db, 0.0);
        EXPECT_EQ(result.true_peak_dbtp, measured);
        EXPECT_EQ(result.audio.channels, buffer.channels);
    }
    const auto empty = enforce_true_peak_ceiling(AudioBuffer(), 48000.0);
    EXPECT_TRUE(empty.audio.empty());
    EXPECT_EQ(empty.gain_db, 0.0);
    EXPECT_EQ(empty.true_peak_dbtp, -120.0);
}

// A caller's reading of these very samples stands for the measurement: the trim follows it alone
// (a reading 9 dB above the samples' own), over a song longer than one piece of the trim; a
// reading that is no number is measured afresh.
TEST(TruePeakCeiling, AGivenReadingStandsForTheMeasurement) {
    const auto long_song = stereo(noise(300000, 0.1, 31), noise(300000, 0.1, 32));
    const auto held = enforce_true_peak_ceiling(long_song, 44100.0, -1.0, 8, "export", 0.0);
    EXPECT_EQ(held.gain_db, -1.0);
    EXPECT_EQ(held.true_peak_dbtp, -1.0);
    const double gain = std::pow(10.0, -1.0 / 20.0);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < long_song.frames(); ++i) ASSERT_EQ(held.audio[c][i], long_song[c][i] * gain) << i;
    }
    const auto buffer = stereo(noise(5000, 0.8, 33), noise(5000, 0.8, 34));
    const auto measured = enforce_true_peak_ceiling(buffer, 44100.0, -1.0);
    ASSERT_LT(measured.gain_db, 0.0);
    for (const double reading : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const auto result = enforce_true_peak_ceiling(buffer, 44100.0, -1.0, 8, "export", reading);
        EXPECT_EQ(result.gain_db, measured.gain_db) << reading;
        EXPECT_EQ(result.audio.channels, measured.audio.channels) << reading;
    }
}

TEST(TruePeakCeiling, NonFiniteSamplesAreZeroedBeforeMeasuring) {
    auto left = noise(3000, 0.2, 4);
    left[10] = std::numeric_limits<double>::quiet_NaN();
    left[20] = -std::numeric_limits<double>::infinity();
    const auto buffer = stereo(left, noise(3000, 0.2, 5));
    auto clean = buffer;
    clean[0][10] = 0.0;
    clean[0][20] = 0.0;
    const auto result = enforce_true_peak_ceiling(buffer, 44100.0, 0.0);  // no trim needed
    EXPECT_EQ(result.gain_db, 0.0);
    EXPECT_EQ(result.audio.channels, clean.channels);
    EXPECT_EQ(result.true_peak_dbtp, ceiling_true_peak_db(clean, 44100.0, 8));
}

}  // namespace
}  // namespace velmar::dsp
