// The six-band dynamic EQ and Clarity against reference outputs computed from their rules
// with plain Python floats (engine/tests/data/processors/make_dyneq_clarity_reference.py:
// direct-form-I biquads over the whole signal, the 32-bit detector emulated by rounding every
// operation, the gliding shelf written sample by sample, a radix-2 FFT and frame-by-frame
// overlap-add for Clarity). The inputs are rebuilt here from the generator's recipes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "processors/dynamic_eq_four_band.h"
#include "processors/spectral_clarity.h"

namespace velmar::dsp {
namespace dyneq_clarity_reference_test {

constexpr double PI = std::numbers::pi;

// The generator stores 12 significant digits; the dynamic EQ's 32-bit detector may round a
// value the other way where the two biquad forms differ in the last bit.
constexpr double DYNEQ_TOL = 1e-7;
constexpr double DYNEQ_DB_TOL = 1e-5;
constexpr double CLARITY_TOL = 1e-9;

nlohmann::json reference() {
    std::ifstream in(std::string(VELMAR_TEST_DATA_DIR) + "/processors/dyneq_clarity_reference.json");
    return nlohmann::json::parse(in);
}

// The generator's linear-congruential noise in -0.5 .. 0.5.
struct Lcg {
    std::uint32_t state;
    double operator()() {
        state = 1664525u * state + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    }
};

AudioBuffer dyneq_signal(double fs, std::size_t n) {
    Lcg noise{77};
    AudioBuffer x(2, n);
    for (std::size_t t = 0; t < n; ++t) {
        const double s = static_cast<double>(t) / fs;
        const double swell = 0.02 + 0.5 * std::pow(std::max(0.0, std::sin(2 * PI * 7.0 * s)), 3.0);
        double bed = 0.0;
        for (double f : DYNEQ_FREQS) bed += 0.04 * std::sin(2 * PI * f * s + f);
        const double z = noise();
        x[0][t] = bed + swell * std::sin(2 * PI * 1400 * s) + 0.3 * swell * z;
        x[1][t] = 0.7 * bed - 0.6 * swell * std::sin(2 * PI * 2900 * s) + 0.2 * z + 0.3 * swell * std::sin(2 * PI * 95 * s);
    }
    return x;
}

AudioBuffer clarity_signal(double fs, std::size_t n) {
    Lcg noise{5};
    AudioBuffer x(2, n);
    for (std::size_t t = 0; t < n; ++t) {
        const double s = static_cast<double>(t) / fs;
        const double hit = s >= 0.22 ? 0.6 : 0.0;
        const double v = 0.3 * std::sin(2 * PI * 440 * s) + 0.02 * std::sin(2 * PI * 1250 * s) +
                         0.1 * std::sin(2 * PI * 2300 * s) + hit * std::exp(-(s - 0.22) / 0.03) * std::sin(2 * PI * 700 * s);
        const double z = noise();
        x[0][t] = v + 0.004 * z;
        x[1][t] = 0.8 * v - 0.05 * std::sin(2 * PI * 3100 * s) + 0.003 * noise();
    }
    return x;
}

template <class T>
std::vector<T> list_or_empty(const nlohmann::json& settings, const char* key) {
    return settings.contains(key) ? settings.at(key).get<std::vector<T>>() : std::vector<T>{};
}

double worst_difference(const AudioBuffer& y, const nlohmann::json& c, std::size_t step) {
    double worst = 0.0;
    const char* keys[] = {"left", "right"};
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const auto want = c.at(keys[ch]).get<std::vector<double>>();
        EXPECT_EQ(want.size(), (y.frames() + step - 1) / step);
        for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(y[ch][i * step] - want[i]));
    }
    return worst;
}

TEST(DynamicEqReference, OutputsAndReductionsMatchTheRules) {
    const auto doc = reference().at("dyneq");
    const double fs = doc.at("fs");
    const std::size_t step = doc.at("step");
    const AudioBuffer x = dyneq_signal(fs, doc.at("frames"));
    int cases = 0;
    for (const auto& c : doc.at("cases")) {
        const auto& s = c.at("settings");
        DynamicEqSettings settings;
        settings.amounts = list_or_empty<double>(s, "amounts");
        settings.sensitivities = list_or_empty<double>(s, "sensitivities");
        settings.ranges_db = list_or_empty<double>(s, "ranges_db");
        settings.responses = list_or_empty<std::string>(s, "responses");
        settings.qs = list_or_empty<double>(s, "qs");
        settings.centers = list_or_empty<double>(s, "centers");
        settings.modes = list_or_empty<std::string>(s, "modes");
        settings.directions = list_or_empty<std::string>(s, "directions");
        settings.routing = list_or_empty<std::string>(s, "routing");
        settings.processing_revision = s.at("revision");
        const std::string name = s.at("name");
        for (std::size_t chunk : {DYNAMIC_EQ_CHUNK_FRAMES, std::size_t{3000}}) {
            const DynamicEqResult r = dynamic_eq_four_band(x, fs, settings, chunk);
            EXPECT_LT(worst_difference(r.audio, c, step), DYNEQ_TOL) << name << " chunk " << chunk;
            const auto want = c.at("reduction_db").get<std::vector<double>>();
            for (std::size_t b = 0; b < DYNEQ_BANDS; ++b) {
                EXPECT_NEAR(r.reduction_db[b], want[b], DYNEQ_DB_TOL) << name << " band " << b;
            }
        }
        ++cases;
    }
    EXPECT_EQ(cases, 3);
}

TEST(ClarityReference, OutputsMatchTheRules) {
    const auto doc = reference().at("clarity");
    const double fs = doc.at("fs");
    const std::size_t step = doc.at("step");
    const AudioBuffer x = clarity_signal(fs, doc.at("frames"));
    int cases = 0;
    for (const auto& c : doc.at("cases")) {
        const auto& s = c.at("settings");
        const ClaritySettings settings{.amount = s.at("amount"),
                                       .tilt = s.at("tilt"),
                                       .max_boost_db = s.at("boost"),
                                       .max_cut_db = s.at("cut"),
                                       .low_hz = s.at("low"),
                                       .high_hz = s.at("high"),
                                       .match_curve = s.at("curve").get<std::vector<double>>(),
                                       .processing_revision = s.at("revision")};
        const AudioBuffer y = spectral_clarity(x, fs, settings);
        EXPECT_LT(worst_difference(y, c, step), CLARITY_TOL) << s.at("name").get<std::string>();
        EXPECT_GT(worst_difference(x, c, step), 1e-3) << "the case changes the audio";
        ++cases;
    }
    EXPECT_EQ(cases, 2);
}

}  // namespace
}  // namespace velmar::dsp
