#include "dsp/fft.h"

#include <gtest/gtest.h>

#include "unit/dsp/test_signals.h"

#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace velmar::dsp {
namespace fft_test {

using test_signals::noise;

std::vector<Complex> naive_dft(const std::vector<double>& x) {
    const std::size_t n = x.size();
    std::vector<Complex> out(n / 2 + 1);
    for (std::size_t k = 0; k < out.size(); ++k) {
        Complex acc(0.0, 0.0);
        for (std::size_t j = 0; j < n; ++j) {
            const double ph = -2.0 * std::numbers::pi * static_cast<double>((k * j) % n) / static_cast<double>(n);
            acc += x[j] * Complex(std::cos(ph), std::sin(ph));
        }
        out[k] = acc;
    }
    return out;
}

std::vector<double> direct_convolution(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> y(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) y[i + j] += a[i] * b[j];
    return y;
}

TEST(RealFft, MatchesDirectDftForOddEvenAndPrimeLengths) {
    for (std::size_t n : {1u, 2u, 3u, 7u, 16u, 45u, 97u, 256u}) {
        const auto x = noise(n, static_cast<unsigned>(n));
        const auto want = naive_dft(x);
        const auto got = rfft(x);
        ASSERT_EQ(got.size(), n / 2 + 1);
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].real(), want[k].real(), 1e-12 * static_cast<double>(n)) << n << " " << k;
            EXPECT_NEAR(got[k].imag(), want[k].imag(), 1e-12 * static_cast<double>(n)) << n << " " << k;
        }
        const auto back = irfft(got, n);
        for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(back[i], x[i], 1e-13);
    }
}

TEST(RealFft, ZeroPadsAndIsUnnormalised) {
    const std::vector<double> x{1.0, 2.0, 3.0};
    const auto spectrum = rfft(x, 8);
    ASSERT_EQ(spectrum.size(), 5u);
    EXPECT_DOUBLE_EQ(spectrum[0].real(), 6.0);
    EXPECT_DOUBLE_EQ(spectrum[4].real(), 2.0);  // 1 - 2 + 3
    const RealFft fft(8);
    std::vector<double> back(8);
    fft.inverse(spectrum, back);
    EXPECT_NEAR(back[1], 16.0, 1e-12);
    EXPECT_NEAR(back[5], 0.0, 1e-12);
}

TEST(RealFft, MisalignedArraysGiveBitIdenticalResults) {
    const std::size_t n = 1000;
    const auto x = noise(n, 3);
    const RealFft fft(n);
    FftRealVector aligned_in(x.begin(), x.end());
    FftComplexVector aligned_out(fft.bins());
    fft.forward(aligned_in, aligned_out);

    std::vector<double> shifted(n + 1);
    std::copy(x.begin(), x.end(), shifted.begin() + 1);  // 8-byte offset: not SIMD aligned
    std::vector<Complex> out(fft.bins() + 1);
    fft.forward(std::span<const double>(shifted).subspan(1), std::span<Complex>(out).subspan(1));
    for (std::size_t k = 0; k < fft.bins(); ++k) {
        EXPECT_EQ(out[k + 1], aligned_out[k]);
    }

    FftRealVector back_aligned(n);
    fft.inverse(aligned_out, back_aligned);
    std::vector<double> back_shifted(n + 1);
    fft.inverse(std::span<const Complex>(out).subspan(1), std::span<double>(back_shifted).subspan(1));
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(back_shifted[i + 1], back_aligned[i]);
    // The non-destroying inverse leaves its input alone.
    for (std::size_t k = 0; k < fft.bins(); ++k) EXPECT_EQ(out[k + 1], aligned_out[k]);
}

TEST(RealFft, ConcurrentUseFromManyThreadsMatchesSerialResults) {
    const std::vector<std::size_t> sizes{64, 100, 4096, 12345, 65536};
    std::vector<std::vector<Complex>> serial;
    std::vector<std::vector<double>> inputs;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        inputs.push_back(noise(sizes[i], static_cast<unsigned>(i + 10)));
    }
    for (const auto& x : inputs) serial.push_back(rfft(x));
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                for (std::size_t i = 0; i < inputs.size(); ++i) {
                    const std::size_t pick = (i + static_cast<std::size_t>(t)) % inputs.size();
                    // Fresh sizes are planned while other threads execute.
                    const RealFft fresh(1000 + static_cast<std::size_t>(t * 7 + round));
                    if (rfft(inputs[pick]) != serial[pick]) ++mismatches[static_cast<std::size_t>(t)];
                    (void)fresh;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

TEST(Dct1, MatchesDefinition) {
    for (std::size_t n : {2u, 3u, 9u, 17u}) {
        const auto x = noise(n, 7);
        std::vector<double> y(n);
        Dct1(n).transform(x, y);
        for (std::size_t k = 0; k < n; ++k) {
            double want = x[0] + ((k % 2) ? -x[n - 1] : x[n - 1]);
            for (std::size_t j = 1; j + 1 < n; ++j) {
                want += 2.0 * x[j] * std::cos(std::numbers::pi * static_cast<double>(j * k) / static_cast<double>(n - 1));
            }
            EXPECT_NEAR(y[k], want, 1e-12 * static_cast<double>(n));
        }
    }
}

TEST(FftConvolve, EqualsDirectConvolutionAcrossBlockingRegimes) {
    struct Case { std::size_t na, nb; };
    // single block, overlap-add with short kernel, kernel longer than signal, equal lengths
    for (const Case c : {Case{1, 1}, Case{5, 3}, Case{300, 40}, Case{20000, 17}, Case{40, 3000}, Case{2500, 2500}}) {
        const auto a = noise(c.na, 1);
        const auto b = noise(c.nb, 2);
        const auto want = direct_convolution(a, b);
        const auto got = fft_convolve(a, b);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-11) << c.na << "x" << c.nb;
    }
    EXPECT_TRUE(fft_convolve(std::vector<double>{}, std::vector<double>{1.0}).empty());
}

TEST(FftConvolve, RangeIsASliceOfTheFullConvolution) {
    const auto a = noise(20000, 4);
    const auto b = noise(301, 5);
    const auto full = fft_convolve(a, b);
    const auto mid = fft_convolve_range(a, b, 150, 20000);
    for (std::size_t i = 0; i < mid.size(); ++i) EXPECT_EQ(mid[i], full[150 + i]);
    const auto past_end = fft_convolve_range(a, b, full.size() - 2, 5);
    EXPECT_EQ(past_end[0], full[full.size() - 2]);
    EXPECT_EQ(past_end[1], full[full.size() - 1]);
    EXPECT_EQ(past_end[2], 0.0);
    EXPECT_EQ(past_end[4], 0.0);
}

// The stream hands out fft_convolve_range's samples bit for bit, whatever the runs it is asked
// for, reading each signal sample once, in order, and never one below the samples it has
// handed out: a centred filter may write its output over its input as it goes. The cases: many
// transform blocks (kernel 301, transforms of 2048), one transform, a kernel longer than the
// signal, and a range reaching past the end of the full convolution.
TEST(ConvolutionRangeStream, HandsOutTheRangeBitForBitAndReadsNothingItGaveBack) {
    struct Case {
        std::size_t signal, kernel, first, count;
    };
    for (const Case c : {Case{20000, 301, 150, 20000}, Case{300, 40, 19, 300}, Case{40, 3000, 1499, 40},
                         Case{9000, 257, 0, 9300}}) {
        const auto kernel = noise(c.kernel, 7);
        for (const std::size_t run : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            SCOPED_TRACE(std::to_string(c.signal) + " x " + std::to_string(c.kernel) + ", runs of " + std::to_string(run));
            const auto original = noise(c.signal, 8);
            const auto want = fft_convolve_range(original, kernel, c.first, c.count);
            // Written over as the output comes, where the output lands in the signal's range.
            auto signal = original;
            std::size_t given = 0, read_to = 0;
            bool in_order = true, ahead_of_output = true;
            ConvolutionRangeStream stream(kernel, c.signal, c.first, c.count, [&](std::size_t start, std::span<double> out) {
                in_order = in_order && start == read_to;
                ahead_of_output = ahead_of_output && given <= (start > c.first ? start - c.first : 0);
                std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(start), out.size(), out.begin());
                read_to = start + out.size();
            });
            std::vector<double> got;
            std::vector<double> piece;
            while (got.size() < c.count) {
                piece.resize(std::min(run, c.count - got.size()));
                stream.next(piece);
                for (std::size_t i = 0; i < piece.size(); ++i) {
                    if (given + i < signal.size()) signal[given + i] = piece[i];
                }
                given += piece.size();
                got.insert(got.end(), piece.begin(), piece.end());
            }
            EXPECT_TRUE(got == want);
            EXPECT_TRUE(in_order);
            EXPECT_TRUE(ahead_of_output);
            EXPECT_EQ(read_to, c.signal);
        }
    }
}

}  // namespace
}  // namespace velmar::dsp
