// Linear-phase EQ kernels against reference kernels computed independently from their
// definition (engine/tests/data/dsp/make_eq_kernel_reference.py: complex biquad responses
// summed in dB, explicit cosine sums, the two-sided Tukey window written out).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <fstream>
#include <nlohmann/json.hpp>

#include "dsp/linear_phase.h"

namespace velmar::dsp {
namespace eq_kernel_reference_test {

// Taps are of order 1 (centre) down to 1e-6; the reference sums ~4000 cosines per tap.
// Observed up to 8e-15.
constexpr double TAP_TOL = 1e-13;

TEST(EqKernelReference, KernelsMatchTheirDefinition) {
    std::ifstream in(std::string(VELMAR_TEST_DATA_DIR) + "/dsp/eq_kernel_reference.json");
    const auto doc = nlohmann::json::parse(in);
    int cases = 0;
    for (const auto& c : doc.at("kernels")) {
        std::vector<EqBand> bands;
        for (const auto& b : c.at("bands")) {
            EqBand band;
            band.kind = b.at(0).get<std::string>();
            band.freq = b.at(1);
            band.gain = b.at(2);
            band.q = b.at(3);
            band.linear_phase = true;
            bands.push_back(band);
        }
        const std::size_t taps = c.at("tap_count"), fft = c.at("fft_size");
        const auto k = linear_phase_eq_kernel(c.at("fs"), bands, taps, fft);
        ASSERT_EQ(k.size(), taps);
        const std::size_t first = c.at("first");
        const auto want = c.at("taps").get<std::vector<double>>();
        double max_err = 0.0;
        for (std::size_t i = 0; i < k.size(); ++i) {
            const double w = (i >= first && i < first + want.size()) ? want[i - first] : 0.0;
            max_err = std::max(max_err, std::abs(k[i] - w));
        }
        EXPECT_LT(max_err, TAP_TOL) << "case " << cases;
        ++cases;
    }
    EXPECT_EQ(cases, 2);
}

// Spans above 262144 taps use the narrow 1/32 taper and the half-length cosine transform: a
// 20 Hz, q 100 peak at 44.1 kHz (2097153 taps, 4194304-point design, span 2^21) checked at taps
// inside both possible tapers against a compensated cosine sum of complex biquad magnitudes.
TEST(EqKernelReference, LongSpanUsesTheNarrowTaper) {
    EqBand band;
    band.kind = "peak";
    band.freq = 20.0;
    band.gain = 6.0;
    band.q = 100.0;
    band.linear_phase = true;
    const std::vector<EqBand> bands{band};
    const auto k = linear_phase_eq_kernel(44100.0, bands);
    ASSERT_EQ(k.size(), 2097153u);
    const std::size_t m = 4194304, span = 2097152, centre = k.size() / 2;
    const double rate = 44100.0, w0 = 2.0 * std::numbers::pi * 20.0 / rate, a = std::pow(10.0, 6.0 / 40.0);
    const double alpha = std::sin(w0) / 200.0, c = std::cos(w0);
    std::vector<double> mags(m / 2 + 1);
    for (std::size_t i = 0; i <= m / 2; ++i) {
        const double f = std::min(static_cast<double>(i) * rate / static_cast<double>(m), 0.499999 * rate);
        const std::complex<double> z1 = std::exp(std::complex<double>(0.0, -2.0 * std::numbers::pi * f / rate));
        const auto h = (1.0 + alpha * a - 2.0 * c * z1 + (1.0 - alpha * a) * z1 * z1) /
                       (1.0 + alpha / a - 2.0 * c * z1 + (1.0 - alpha / a) * z1 * z1);
        mags[i] = std::pow(10.0, std::clamp(20.0 * std::log10(std::max(std::abs(h), 1e-6)), -120.0, 24.0) / 20.0);
    }
    for (const double p : {0.01, 0.05}) {  // 1/32 taper: w = 0.23 and 1; a 1/8 taper would give 0.016 and 0.34
        const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(span));
        const std::size_t lag = centre - i;
        double sum = mags[0] + (lag % 2 ? -mags[m / 2] : mags[m / 2]), carry = 0.0;
        for (std::size_t j = 1; j < m / 2; ++j) {
            const double term = 2.0 * mags[j] * std::cos(2.0 * std::numbers::pi * static_cast<double>((j * lag) % m) /
                                                         static_cast<double>(m)) - carry;
            const double next = sum + term;
            carry = (next - sum) - term;
            sum = next;
        }
        const double pf = static_cast<double>(i) / static_cast<double>(span), e = 1.0 / 32.0;
        const double w = pf < e ? 0.5 * (1.0 + std::cos(std::numbers::pi * (pf / e - 1.0))) : 1.0;
        const double want = sum / static_cast<double>(m) * w;
        EXPECT_NEAR(k[i], want, 1e-15 + 1e-6 * std::abs(want)) << "p " << p;
    }
    EXPECT_EQ(k.front(), 0.0);
    EXPECT_EQ(k.back(), 0.0);
}

}  // namespace
}  // namespace velmar::dsp
