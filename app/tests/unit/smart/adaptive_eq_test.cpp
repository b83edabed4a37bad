// The Smart tonal EQ against hand-worked songs: the gain rules and their quantising, the two
// pass filters, the Q of a cut, the stereo scope and the phase mode; and which on-device models
// the Smart controls find.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "smart/adaptive_eq.h"
#include "smart/model_availability.h"

namespace adaptive_eq_test {

using namespace velmar;
using model::EQBandParam;

model::AnalysisFocus flatFocus() {
    model::AnalysisFocus f;
    f.truePeakDB = -3.0;
    f.correlation = 0.5;
    f.crestFactorDB = 8.0;
    return f;
}

model::SpectralBalance balance(double sub, double low, double lowMid, double mid, double highMid, double presence,
                               double air) {
    return model::SpectralBalance{sub, low, lowMid, mid, highMid, presence, air};
}

const EQBandParam& bandOf(const std::vector<EQBandParam>& bands, const std::string& id) {
    for (const EQBandParam& band : bands) {
        if (band.id == id) return band;
    }
    throw std::runtime_error("no band " + id);
}

std::map<std::string, double> gainsOf(const std::vector<EQBandParam>& bands) {
    std::map<std::string, double> gains;
    for (const EQBandParam& band : bands) {
        if (!band.isFilter()) gains[band.id] = band.gain;
    }
    return gains;
}

TEST(SmartAdaptiveEQ, AFlatSongWithAnUnknownStyleGetsTheNeutralBands) {
    const auto bands = smart::smartAdaptiveEQBands(flatFocus(), {}, "no-such-style");
    ASSERT_EQ(bands.size(), 8u);
    const char* ids[] = {"hp", "ls", "lm", "m", "pr", "hm", "hs", "lp"};
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(bands[i].id, ids[i]);
        EXPECT_EQ(bands[i].gain, 0.0);
        EXPECT_FALSE(bands[i].q);
        EXPECT_FALSE(bands[i].placement);
        EXPECT_EQ(bands[i].scope, model::EQScopeMode::stereo);
        EXPECT_EQ(bands[i].scopeRouting, model::EQScopeRoutingMode::stereo);
        EXPECT_EQ(bands[i].phaseMode, model::EQPhaseMode::minimum);
        EXPECT_EQ(bands[i].linearPhase, false);
    }
    EXPECT_FALSE(bands[0].enabled);
    EXPECT_EQ(bands[0].freq, 28.0);
    EXPECT_FALSE(bands[7].enabled);
    EXPECT_EQ(bands[7].freq, 20000.0);
    EXPECT_EQ(bands[3].freq, 1500.0);
}

TEST(SmartAdaptiveEQ, GainsAreHeldDroppedAndRoundedToATenth) {
    const std::pair<double, double> cases[] = {
        {0.24, 0.0}, {-0.24, 0.0}, {0.25, 0.3}, {-0.25, -0.3}, {1.04, 1.0}, {4.83, 4.8},
        {4.8, 4.8},  {9.0, 4.8},   {-4.8, -4.8}, {-5.2, -4.8}, {-1.15, -1.2}, {0.0, 0.0},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_DOUBLE_EQ(smart::smartEQQuantizedGain(in), out);
    }
    EXPECT_EQ(smart::smartEQClamp(NAN, -3.0, 2.0), -3.0);
}

// Songs worked by hand through the six rules (no style, no band dynamics or correlations).
TEST(SmartAdaptiveEQ, TheMeasuredBalanceSetsEachBand) {
    struct Case {
        const char* name;
        model::SpectralBalance b;
        std::map<std::string, double> gains;
        bool lpOn;
        double lpFreq;
    };
    const Case cases[] = {
        // lowAvg 1.5, lowMidBlend 2.1, excess 4.5, highMidBlend -0.7, half presence -1, topAvg -3:
        // ls -0.84, lm -1.302 - 1.89, m 0.21, pr 0.38, hm 0.36, hs 0.512 + 1.76.
        {"muddy", balance(2, 1, 3, 0, -1, -2, -4), {{"ls", -0.8}, {"lm", -3.2}, {"m", 0.0}, {"pr", 0.4}, {"hm", 0.4}, {"hs", 2.3}},
         false, 20000.0},
        // lowAvg -2.5 (+0.406), lowMidBlend -2.05 (+0.07), half presence -2 (+0.17), topAvg -4.5:
        // ls 1.4 + 0.406, lm 1.271 + 0.07, m 0.09, pr 0.76 + 0.17, hm 0.72, hs 0.992 + 2.2 = 3.192.
        {"dull and thin", balance(-3, -2, -2.5, -1, 0, -4, -5),
         {{"ls", 1.8}, {"lm", 1.3}, {"m", 0.0}, {"pr", 0.9}, {"hm", 0.7}, {"hs", 3.2}}, false, 20000.0},
        // topAvg 6: hm -1.08 - 1.024, pr -1.14, hs -2.64 - 1.176; the low-pass comes on at 18.5 kHz.
        {"bright", balance(0, 0, 0, 0, 0, 6, 6), {{"ls", 0.0}, {"lm", 0.0}, {"m", 0.0}, {"pr", -1.1}, {"hm", -2.1}, {"hs", -3.8}},
         true, 18500.0},
        // lowAvg 1.65, excess 2, midContrast (−2 − 2 − 2)/3 − (3.3 + 3)/2 = −5.15, air 3:
        // ls -0.924 - 0.176, lm 0.372 - 0.84, m 0.6 + 0.636, pr 0.38, hm 0.36, hs -1.32.
        {"scooped", balance(3.3, 0, 0, -2, -2, -2, 3), {{"ls", -1.1}, {"lm", -0.5}, {"m", 1.2}, {"pr", 0.4}, {"hm", 0.4}, {"hs", -1.3}},
         false, 20000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::AnalysisFocus f = flatFocus();
        f.spectralBalance = c.b;
        const auto bands = smart::smartAdaptiveEQBands(f, {}, "none");
        const auto gains = gainsOf(bands);
        for (const auto& [id, gain] : c.gains) {
            SCOPED_TRACE(id);
            EXPECT_DOUBLE_EQ(gains.at(id), gain);
        }
        EXPECT_EQ(bandOf(bands, "lp").enabled, c.lpOn);
        EXPECT_EQ(bandOf(bands, "lp").freq, c.lpFreq);
    }
}

TEST(SmartAdaptiveEQ, AStyleGivesASixthOfItsCurve) {
    smart::SmartStyleEQ style;
    style.gains = {{"m", 6.25}, {"hs", -12.5}};  // 1.0 and -2.0 dB after the share
    const auto gains = gainsOf(smart::smartAdaptiveEQBands(flatFocus(), style, "custom"));
    EXPECT_DOUBLE_EQ(gains.at("m"), 1.0);
    EXPECT_DOUBLE_EQ(gains.at("hs"), -2.0);
    EXPECT_DOUBLE_EQ(gains.at("ls"), 0.0);
}

TEST(SmartAdaptiveEQ, ThePassFilters) {
    struct Case {
        const char* name;
        model::SpectralBalance b;
        double truePeak;
        std::optional<double> styleHP, styleLP;
        const char* styleID;
        bool hpOn;
        double hpFreq;
        bool lpOn;
        double lpFreq;
    };
    const Case cases[] = {
        {"heavy sub", balance(4.5, 0, 0, 0, 0, 0, 0), -3.0, {}, {}, "x", true, 34.0, false, 20000.0},
        {"some sub", balance(3.5, 0, 0, 0, 0, 0, 0), -3.0, {}, {}, "x", true, 28.0, false, 20000.0},
        {"hot peaks", balance(1, 0, 0, 0, 0, 0, 0), -0.2, {}, {}, "x", true, 28.0, false, 20000.0},
        {"style high-pass", balance(0, 0, 0, 0, 0, 0, 0), -3.0, 35.0, {}, "acoustic", true, 35.0, false, 20000.0},
        {"airy", balance(0, 0, 0, 0, 0, 0, 4.5), -3.0, {}, {}, "x", false, 28.0, true, 18500.0},
        {"bright with style low-pass", balance(0, 0, 0, 0, 0, 4.5, 4.5), -3.0, {}, 16500.0, "x", false, 28.0, true, 16500.0},
        {"vintage keeps its low-pass", balance(0, 0, 0, 0, 0, 3, 3), -3.0, {}, 16500.0, "vintage", false, 28.0, true, 16500.0},
        {"another style does not", balance(0, 0, 0, 0, 0, 3, 3), -3.0, {}, 16500.0, "podcast", false, 28.0, false, 20000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::AnalysisFocus f = flatFocus();
        f.spectralBalance = c.b;
        f.truePeakDB = c.truePeak;
        smart::SmartStyleEQ style;
        style.hpFreq = c.styleHP;
        style.lpFreq = c.styleLP;
        const auto bands = smart::smartAdaptiveEQBands(f, style, c.styleID);
        EXPECT_EQ(bandOf(bands, "hp").enabled, c.hpOn);
        EXPECT_EQ(bandOf(bands, "hp").freq, c.hpFreq);
        EXPECT_EQ(bandOf(bands, "lp").enabled, c.lpOn);
        EXPECT_EQ(bandOf(bands, "lp").freq, c.lpFreq);
    }
}

TEST(SmartAdaptiveEQ, ACutNarrowsWithItsBandsMovement) {
    struct Case {
        double styleGain;  // "lm", before the 0.16 share
        double lowMidDynamics;
        std::optional<double> q;
    };
    const Case cases[] = {
        {-12.5, 28.0, 6.0},            // -2 dB, strongest movement: Q 6
        {-12.5, 19.0, 1.41421356237 + 4.58578643763 * 0.5},
        {-12.5, 10.0, std::nullopt},   // weight 0
        {-1.25, 28.0, std::nullopt},   // -0.2 dB: no cut to narrow
        {12.5, 28.0, std::nullopt},    // a boost keeps the default Q
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lowMidDynamics);
        model::AnalysisFocus f = flatFocus();
        f.bandDynamics = model::SpectralBalance{};
        f.bandDynamics->lowMid = c.lowMidDynamics;
        smart::SmartStyleEQ style;
        style.gains = {{"lm", c.styleGain}};
        const EQBandParam lm = bandOf(smart::smartAdaptiveEQBands(f, style, "x"), "lm");
        ASSERT_EQ(lm.q.has_value(), c.q.has_value());
        if (c.q) {
            EXPECT_NEAR(*lm.q, *c.q, 1e-9);
        }
    }
}

TEST(SmartAdaptiveEQ, AWideLowCutMovesToTheSideAndTheEQRoutesPerBand) {
    model::AnalysisFocus f = flatFocus();
    f.bandCorrelations = model::BandCorrelations{0.2, 0.6, 0.6, 0.6};
    smart::SmartStyleEQ style;
    style.gains = {{"ls", -6.25}};  // -1.0 dB
    const auto bands = smart::smartAdaptiveEQBands(f, style, "x");
    EXPECT_EQ(bandOf(bands, "ls").gain, -1.0);
    EXPECT_EQ(bandOf(bands, "ls").scope, model::EQScopeMode::side);
    for (const EQBandParam& band : bands) {
        SCOPED_TRACE(band.id);
        if (band.id != "ls") {
            EXPECT_EQ(band.scope, model::EQScopeMode::stereo);
        }
        EXPECT_EQ(band.scopeRouting, model::EQScopeRoutingMode::perBand);
    }
    // A narrow low end keeps the same cut on both channels.
    f.bandCorrelations->low = 0.5;
    for (const EQBandParam& band : smart::smartAdaptiveEQBands(f, style, "x")) {
        EXPECT_EQ(band.scope, model::EQScopeMode::stereo);
        EXPECT_EQ(band.scopeRouting, model::EQScopeRoutingMode::stereo);
    }
}

TEST(SmartAdaptiveEQ, GentleMovesOnACorrelatedDynamicSongRunLinearPhase) {
    model::AnalysisFocus f = flatFocus();
    f.correlation = 0.9;
    f.crestFactorDB = 10.0;
    smart::SmartStyleEQ style;
    style.gains = {{"m", 6.25}, {"pr", -9.375}};  // +1 and -1.5 dB
    auto bands = smart::smartAdaptiveEQBands(f, style, "x");
    for (const EQBandParam& band : bands) {
        SCOPED_TRACE(band.id);
        EXPECT_EQ(band.phaseMode, model::EQPhaseMode::linear);
        EXPECT_EQ(band.linearPhase, band.usesLinearPhase(model::EQPhaseMode::linear));
    }
    EXPECT_EQ(bandOf(bands, "m").linearPhase, true);
    // A sub of 3.5 turns the high-pass on: minimum phase.
    f.spectralBalance.sub = 3.5;
    bands = smart::smartAdaptiveEQBands(f, style, "x");
    EXPECT_TRUE(bandOf(bands, "hp").enabled);
    EXPECT_EQ(bandOf(bands, "m").phaseMode, model::EQPhaseMode::minimum);
    // One audible band is not enough.
    f.spectralBalance.sub = 0.0;
    style.gains = {{"m", 6.25}};
    EXPECT_EQ(bandOf(smart::smartAdaptiveEQBands(f, style, "x"), "m").phaseMode, model::EQPhaseMode::minimum);
}

TEST(SmartModelAvailability, EachMissingModelSaysWhy) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("velmar-models-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const nn::ModelLocator locator({folder.string()});
    auto found = smart::smartModelAvailability(locator);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], (smart::SmartModelAvailability{
                            "VelmarMusicContextCore", false,
                            "Sound Context needs the on-device music-context model, which is not installed."}));
    EXPECT_EQ(found[1], (smart::SmartModelAvailability{"VelmarMusicNN", false,
                                                       "The second music-context model is not installed."}));
    EXPECT_EQ(found[2].name, "VelmarMasteringAdvisor");
    EXPECT_FALSE(found[2].installed);
    EXPECT_FALSE(found[2].reason.empty());

    std::ofstream(folder / "VelmarMusicNN.vnn") << "model";
    found = smart::smartModelAvailability(locator);
    EXPECT_EQ(found[1], (smart::SmartModelAvailability{"VelmarMusicNN", true, ""}));
    EXPECT_FALSE(found[0].installed);
    std::filesystem::remove_all(folder);
}

}  // namespace adaptive_eq_test
