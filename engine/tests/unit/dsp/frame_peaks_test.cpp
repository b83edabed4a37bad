// The fused per-frame detector and the piecewise whole-channel peaks against the plain
// interpolation they summarise (resample_peak_chunk, kept whole and scanned).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/engine_error.h"
#include "dsp/peak_floor.h"
#include "dsp/true_peak.h"
#include "dsp/true_peak_kernels.h"

namespace velmar::dsp {
namespace frame_peaks_test {

std::vector<double> test_signal(std::size_t n) {
    std::vector<double> x(n);
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        x[i] = (static_cast<double>(state >> 8) / 8388608.0 - 1.0) * (0.2 + 0.8 * ((i / 1500) % 2));
    }
    return x;
}

TEST(InterpolatedFramePeaks, EqualTheLargestInterpolatedSampleOfEachFrame) {
    const auto x = test_signal(6000);
    for (const int factor : {2, 4, 8}) {
        for (const bool single : {false, true}) {
            // A range that starts and ends away from the signal's edges and crosses blocks.
            const std::size_t start = 37, end = 5003;
            std::vector<double> peaks(end - start);
            interpolated_frame_peaks(x, start, end, factor, DENSE_PEAK_KAISER_BETA, single, peaks);
            const std::vector<float> xf(x.begin(), x.end());
            std::vector<float> upf((end - start) * static_cast<std::size_t>(factor));
            std::vector<double> up;
            if (single) {
                resample_peak_chunk(std::span<const float>(xf), start, end, factor, DENSE_PEAK_KAISER_BETA, upf);
            } else {
                up = resample_peak_chunk(x, start, end, factor, DENSE_PEAK_KAISER_BETA);
            }
            for (std::size_t k = 0; k < end - start; ++k) {
                double expected = 0.0;
                for (std::size_t p = 0; p < static_cast<std::size_t>(factor); ++p) {
                    const std::size_t j = k * static_cast<std::size_t>(factor) + p;
                    expected = std::max(expected, single ? static_cast<double>(std::abs(upf[j])) : std::abs(up[j]));
                }
                ASSERT_EQ(peaks[k], expected) << factor << " " << single << " " << k;
            }
        }
    }
}

// Signals where the measurement leaves out most of its runs (a loud burst in quiet noise) or
// none, at the edges of the number range and at lengths that end inside a vector tile.
struct PeakCase {
    const char* name;
    std::vector<double> signal;
    bool fits_float = true;
};

std::vector<PeakCase> peak_cases() {
    std::vector<PeakCase> cases;
    std::vector<double> burst = test_signal(7001);
    for (double& v : burst) v *= 0.05;
    for (std::size_t i = 3100; i < 3180; ++i) burst[i] = 0.9 * std::sin(0.7 * static_cast<double>(i));
    burst[6990] = -0.6;  // a second, lower peak near the end
    cases.push_back({"burst in quiet noise", burst});
    std::vector<double> subnormal = test_signal(3001);
    for (double& v : subnormal) v *= 1e-310;
    cases.push_back({"subnormal", subnormal});
    std::vector<double> full(2051);
    for (std::size_t i = 0; i < full.size(); ++i) full[i] = (i % 2 == 0 ? 1.0 : -1.0) * (i % 7 == 3 ? 0.5 : 1.0);
    cases.push_back({"full scale near Nyquist", full});
    std::vector<double> huge = test_signal(600);
    for (double& v : huge) v *= 1e307;
    cases.push_back({"near the largest double", huge, false});
    for (const std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{53}, std::size_t{2049}}) {
        std::vector<double> x = test_signal(n);
        x[n / 2] = 0.99;
        cases.push_back({"odd length", x});
    }
    return cases;
}

// The peak of the plain interpolation, kept whole and scanned.
template <typename T>
double plain_interpolation_peak(const std::vector<double>& x, int factor, double beta) {
    const std::vector<T> copy(x.begin(), x.end());
    std::vector<T> up(x.size() * static_cast<std::size_t>(factor));
    resample_peak_chunk(std::span<const T>(copy), 0, copy.size(), factor, beta, std::span<T>(up));
    double peak = 0.0;
    for (const T v : up) peak = std::max(peak, static_cast<double>(std::abs(v)));
    return peak;
}

TEST(ChunkedPolyphasePeak, EveryKindOfSignalReadsThePlainInterpolationsPeakBitForBit) {
    for (const PeakCase& c : peak_cases()) {
        for (const auto& [factor, beta] : {std::pair{8, DENSE_PEAK_KAISER_BETA}, std::pair{4, BS1770_CLASS_KAISER_BETA}}) {
            EXPECT_EQ(chunked_polyphase_peak(std::span<const double>(c.signal), factor, beta),
                      plain_interpolation_peak<double>(c.signal, factor, beta))
                << c.name << " " << c.signal.size() << " " << factor;
            if (!c.fits_float) continue;
            const std::vector<float> single(c.signal.begin(), c.signal.end());
            EXPECT_EQ(chunked_polyphase_peak(std::span<const float>(single), factor, beta),
                      plain_interpolation_peak<float>(c.signal, factor, beta))
                << c.name << " " << c.signal.size() << " " << factor << " single";
        }
    }
}

// With a floor every frame reads the larger of the floor and its own peak, on both sides of
// a frame's peak and of the burst's, whether or not its run was interpolated.
TEST(InterpolatedFramePeaks, AFloorReadsAsTheLargerOfItAndEachFramesPeak) {
    const std::vector<double> x = peak_cases().front().signal;
    for (const bool single : {false, true}) {
        std::vector<double> exact(x.size());
        interpolated_frame_peaks(x, 0, x.size(), 8, DENSE_PEAK_KAISER_BETA, single, exact);
        const double burst = *std::max_element(exact.begin(), exact.end());
        const double quiet = exact[1000];
        for (const double floor : {0.0, std::nextafter(quiet, 0.0), quiet, std::nextafter(quiet, 1.0), 0.3,
                                   std::nextafter(burst, 0.0), burst, 2.0, std::numeric_limits<double>::quiet_NaN()}) {
            std::vector<double> got(x.size(), -1.0);
            interpolated_frame_peaks(x, 0, x.size(), 8, DENSE_PEAK_KAISER_BETA, single, floor, got);
            const double f = std::isnan(floor) ? 0.0 : floor;
            for (std::size_t k = 0; k < x.size(); ++k) {
                ASSERT_EQ(got[k], std::max(f, exact[k])) << single << " floor " << floor << " frame " << k;
            }
        }
    }
}

// Floors closer to a frame's peak than single precision tells apart, under it and over it:
// the frames read their own peaks under such a floor and the floor over it, in every run.
TEST(InterpolatedFramePeaks, AFloorAHairFromAPeakReadsAsTheLargerOfTheTwo) {
    const std::vector<double> x = test_signal(4096);
    std::vector<double> exact(x.size());
    interpolated_frame_peaks(x, 0, x.size(), 8, DENSE_PEAK_KAISER_BETA, false, exact);
    std::vector<double> got(x.size());
    for (std::size_t run = 0; run < x.size(); run += 512) {
        const double peak = *std::max_element(exact.begin() + static_cast<std::ptrdiff_t>(run),
                                              exact.begin() + static_cast<std::ptrdiff_t>(run + 512));
        for (const double floor : {peak * (1.0 - 1e-6), peak * (1.0 - 1e-9), std::nextafter(peak, 0.0),
                                   std::nextafter(peak, 1.0), peak * (1.0 + 1e-9), peak * (1.0 + 1e-6)}) {
            interpolated_frame_peaks(x, 0, x.size(), 8, DENSE_PEAK_KAISER_BETA, false, floor, got);
            for (std::size_t k = 0; k < x.size(); ++k) {
                ASSERT_EQ(got[k], std::max(floor, exact[k])) << "run " << run << " floor " << floor << " frame " << k;
            }
        }
    }
}

TEST(InterpolatedFramePeaks, RefusesARangeOutsideTheSignal) {
    const auto x = test_signal(100);
    std::vector<double> peaks(10);
    EXPECT_THROW(interpolated_frame_peaks(x, 95, 105, 4, DENSE_PEAK_KAISER_BETA, false, peaks), EngineError);
    EXPECT_THROW(interpolated_frame_peaks(x, 0, 20, 4, DENSE_PEAK_KAISER_BETA, false, peaks), EngineError);
}

// A block that repeats the one before it scaled a hair up or down, closer than single
// precision tells apart: the peak read is the louder block's, whether the quieter one comes
// first or second.
TEST(ChunkedPolyphasePeak, ABlockAHairLouderThanTheOneBeforeItReadsItsOwnPeak) {
    // Blocks of different content, each followed by its scaled copy.
    const std::vector<double> signal = test_signal(4 * 2048);
    for (std::size_t at = 0; at < signal.size(); at += 2048) {
        const std::vector<double> first(signal.begin() + static_cast<std::ptrdiff_t>(at),
                                        signal.begin() + static_cast<std::ptrdiff_t>(at + 2048));
        for (const double scale : {1.0 - 1e-6, 1.0 - 1e-9, 1.0 - 1e-12, 1.0 + 1e-12, 1.0 + 1e-9, 1.0 + 1e-6}) {
            std::vector<double> x = first;
            for (const double v : first) x.push_back(v * scale);
            for (const auto& [factor, beta] :
                 {std::pair{8, DENSE_PEAK_KAISER_BETA}, std::pair{4, BS1770_CLASS_KAISER_BETA}}) {
                EXPECT_EQ(chunked_polyphase_peak(std::span<const double>(x), factor, beta),
                          plain_interpolation_peak<double>(x, factor, beta))
                    << "block " << at << " scale " << scale << " factor " << factor;
            }
        }
    }
}

TEST(ChunkedPolyphasePeak, ManyPiecesGiveThePeakOfTheWholeInterpolation) {
    // Long enough for several pieces; the loudest frame sits in a late one.
    auto x = test_signal(700000);
    x[650001] = 1.5;
    const auto up = resample_peak_chunk(x, 0, x.size(), 4, DENSE_PEAK_KAISER_BETA);
    double expected = 0.0;
    for (const double v : up) expected = std::max(expected, std::abs(v));
    EXPECT_EQ(chunked_polyphase_peak(std::span<const double>(x), 4, DENSE_PEAK_KAISER_BETA), expected);
    // A NaN anywhere, in any piece, makes the peak NaN.
    x[400000] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(chunked_polyphase_peak(std::span<const double>(x), 4, DENSE_PEAK_KAISER_BETA)));
}


// The block kernels read tiles they cannot leave out at ever finer bounds (in integers, then
// in single precision) before interpolating them; whatever a bound leaves out, every result
// must be the plain interpolation's. Floors straddle each block's peak at the distances the
// cheap readings are off by (a few 1e-4 of the largest input in integers, 1e-6 in single
// precision) and at the nearest doubles, on blocks at the edges of the integer reading's
// range, and on one built so that its integer sum is as large as the taps allow.
namespace kernel_bound {

constexpr std::size_t TAPS = PEAK_KERNEL_TAPS;

// Phase p weighs padded[k + t] with h[(2 REACH - t) F + p] (0 past the filter's end): output
// k F + p of the interpolation, centred on input frame k.
std::vector<double> polyphase(int factor, double beta) {
    const std::vector<double> h = peak_interpolation_filter(factor, beta);
    const auto f = static_cast<std::size_t>(factor);
    std::vector<double> bank(f * TAPS, 0.0);
    for (std::size_t p = 0; p < f; ++p) {
        for (std::size_t t = 0; t < TAPS; ++t) {
            const std::size_t i = (2 * PEAK_KERNEL_REACH - t) * f + p;
            if (i < h.size()) bank[p * TAPS + t] = h[i];
        }
    }
    return bank;
}

// Frame k's largest magnitude by the definition: each phase's products in tap order from 0.
std::vector<double> direct_frame_peaks(const std::vector<double>& padded, std::size_t count,
                                       const std::vector<double>& bank, std::size_t factor) {
    std::vector<double> out(count, 0.0);
    for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t p = 0; p < factor; ++p) {
            double acc = 0.0;
            for (std::size_t t = 0; t < TAPS; ++t) acc += bank[p * TAPS + t] * padded[k + t];
            out[k] = std::max(out[k], std::abs(acc));
        }
    }
    return out;
}

struct Block {
    const char* name;
    std::vector<double> padded;  // PEAK_KERNEL_BLOCK frames and the reach on both sides
};

std::vector<Block> blocks(const std::vector<double>& bank, std::size_t factor, double gain) {
    const std::size_t n = PEAK_KERNEL_BLOCK + 2 * PEAK_KERNEL_REACH;
    std::vector<Block> out;
    const std::vector<double> noise = test_signal(n);
    const auto scaled = [&](double s) {
        std::vector<double> x = noise;
        for (double& v : x) v *= s;
        return x;
    };
    out.push_back({"noise", scaled(0.5)});
    // Inputs just above and just below the smallest the integer reading scales (1e-280), and
    // first bounds just below and just above the largest it reads (1e30).
    double largest = 0.0;
    for (const double v : noise) largest = std::max(largest, std::abs(v));
    out.push_back({"largest input 2e-280", scaled(2e-280 / largest)});
    out.push_back({"largest input 5e-281", scaled(5e-281 / largest)});
    out.push_back({"subnormal", scaled(1e-310 / largest)});
    out.push_back({"first bound under 1e30", scaled(1e30 / gain / largest * (1.0 - 1e-6))});
    out.push_back({"first bound over 1e30", scaled(1e30 / gain / largest * (1.0 + 1e-6))});
    out.push_back({"silence", std::vector<double>(n, 0.0)});
    std::vector<double> nyquist(n);
    for (std::size_t i = 0; i < n; ++i) nyquist[i] = i % 2 == 0 ? 1.0 : -1.0;
    out.push_back({"full scale at Nyquist", nyquist});
    // Samples at 0.7 / sqrt 2 whose interpolation peaks at 0.7 between them: under a floor
    // near that peak every tile's own samples are, and only the interpolated values are not.
    std::vector<double> overs(n);
    for (std::size_t i = 0; i < n; ++i) overs[i] = 0.7 * std::sin(M_PI / 2.0 * static_cast<double>(i) + M_PI / 4.0);
    out.push_back({"inter-sample overs", overs});
    // The phase with the largest tap magnitudes, met at one frame by inputs of the taps'
    // signs: the integer sum of that frame is the largest the integer range allows for.
    std::size_t widest = 0;
    double widest_sum = 0.0;
    for (std::size_t p = 0; p < factor; ++p) {
        double sum = 0.0;
        for (std::size_t t = 0; t < TAPS; ++t) sum += std::abs(bank[p * TAPS + t]);
        if (sum > widest_sum) widest = p, widest_sum = sum;
    }
    std::vector<double> matched = scaled(0.01);
    for (std::size_t t = 0; t < TAPS; ++t) matched[1000 + t] = bank[widest * TAPS + t] < 0.0 ? -0.9 : 0.9;
    out.push_back({"inputs of the taps' signs", matched});
    return out;
}

TEST(PeakKernels, FloorsAtTheCheapReadingsDistancesFromThePeakReadThePlainInterpolation) {
    for (const auto& [factor_int, beta] :
         {std::pair{8, DENSE_PEAK_KAISER_BETA}, std::pair{4, BS1770_CLASS_KAISER_BETA}}) {
        const auto factor = static_cast<std::size_t>(factor_int);
        const std::vector<double> bank = polyphase(factor_int, beta);
        const double gain = peak_gain_bound(std::span<const double>(bank), TAPS);
        for (const Block& b : blocks(bank, factor, gain)) {
            const std::size_t count = PEAK_KERNEL_BLOCK;
            const std::vector<double> exact = direct_frame_peaks(b.padded, count, bank, factor);
            const double peak = *std::max_element(exact.begin(), exact.end());
            for (const double floor : {0.0, peak * (1.0 - 1e-2), peak * (1.0 - 2e-4), peak * (1.0 - 1e-6),
                                       std::nextafter(peak, 0.0), peak, std::nextafter(peak, 2.0 * peak + 1.0),
                                       peak * (1.0 + 1e-2)}) {
                EXPECT_EQ(peak_above_in_block(b.padded.data(), count, bank.data(), factor, gain, floor),
                          std::max(floor, peak))
                    << b.name << " factor " << factor << " floor " << floor << " peak " << peak;
                std::vector<double> got(count, -1.0);
                frame_peaks_in_block(b.padded.data(), count, bank.data(), factor, gain, floor, got.data());
                for (std::size_t k = 0; k < count; ++k) {
                    ASSERT_EQ(got[k], std::max(floor, exact[k]))
                        << b.name << " factor " << factor << " floor " << floor << " frame " << k;
                }
            }
        }
    }
}

}  // namespace kernel_bound
}  // namespace
}  // namespace velmar::dsp
