// Zero-phase filtering, polyphase resampling and Kaiser FIR design against reference vectors
// computed independently (engine/tests/data/dsp/make_filter_reference.py: direct form I with
// an explicit steady-state history, literal zero-stuffing and full convolution, series I0).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "dsp/fir_design.h"
#include "dsp/iir_filter.h"
#include "dsp/resample.h"

namespace velmar::dsp {
namespace dsp_filter_reference_test {

const nlohmann::json& reference() {
    static const nlohmann::json doc = [] {
        std::ifstream in(std::string(VELMAR_TEST_DATA_DIR) + "/dsp/filter_reference.json");
        return nlohmann::json::parse(in);
    }();
    return doc;
}

std::vector<double> vec(const nlohmann::json& j) { return j.get<std::vector<double>>(); }

void expect_close(const std::vector<double>& got, const std::vector<double>& want, double tol, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " at " << i;
}

// Signals are of order 1; differences come from summation order and the state formulation.
constexpr double FILTER_TOL = 1e-12;  // observed up to 2e-14
constexpr double RESAMPLE_TOL = 1e-14;  // observed up to 8e-16
constexpr double TAP_TOL = 1e-15;  // observed up to 1.4e-16

TEST(FilterReference, FiltfiltMatchesDirectFormReference) {
    int n = 0;
    for (const auto& c : reference().at("filtfilt")) {
        expect_close(filtfilt(vec(c.at("b")), vec(c.at("a")), vec(c.at("x"))), vec(c.at("y")), FILTER_TOL,
                     "filtfilt case " + std::to_string(n++));
    }
    EXPECT_EQ(n, 4);
}

TEST(FilterReference, SosfiltfiltMatchesDirectFormReference) {
    int n = 0;
    for (const auto& c : reference().at("sosfiltfilt")) {
        std::vector<SosSection> sos;
        for (const auto& row : c.at("sos")) {
            const auto r = vec(row);
            sos.push_back({r[0], r[1], r[2], r[3], r[4], r[5]});
        }
        expect_close(sosfiltfilt(sos, vec(c.at("x"))), vec(c.at("y")), FILTER_TOL, "sosfiltfilt case " + std::to_string(n++));
    }
    EXPECT_EQ(n, 3);
}

TEST(FilterReference, PolyphaseResamplerMatchesZeroStuffAndConvolve) {
    for (const auto& c : reference().at("resample_poly")) {
        const long up = c.at("up"), down = c.at("down");
        expect_close(resample_poly_stereo(vec(c.at("x")), up, down), vec(c.at("y")), RESAMPLE_TOL,
                     "resample " + std::to_string(up) + "/" + std::to_string(down));
    }
    for (const auto& c : reference().at("resample_saturation")) {
        const long up = c.at("up"), down = c.at("down");
        expect_close(resample_saturation(vec(c.at("x")), up, down), vec(c.at("y")), RESAMPLE_TOL,
                     "saturation resample " + std::to_string(up) + "/" + std::to_string(down));
    }
}

TEST(FilterReference, KaiserLowPassMatchesSeriesReference) {
    for (const auto& c : reference().at("kaiser_lowpass")) {
        const std::size_t taps = c.at("taps");
        expect_close(kaiser_lowpass(taps, c.at("cutoff"), c.at("beta")), vec(c.at("h")), TAP_TOL,
                     "kaiser " + std::to_string(taps));
    }
}

}  // namespace
}  // namespace velmar::dsp
