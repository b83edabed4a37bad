// Linear-phase EQ kernels against reference kernels computed independently from their
// definition (engine/tests/data/dsp/make_eq_kernel_reference.py: complex biquad responses
// summed in dB, explicit cosine sums, the two-sided Tukey window written out).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "dsp/linear_phase.h"

namespace velmar::dsp {
namespace {

// Taps are of order 1 (centre) down to 1e-6; the reference sums ~4000 cosines per tap.
// Observed up to 8e-15.
constexpr double kTapTol = 1e-13;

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
        EXPECT_LT(max_err, kTapTol) << "case " << cases;
        ++cases;
    }
    EXPECT_EQ(cases, 2);
}

}  // namespace
}  // namespace velmar::dsp
