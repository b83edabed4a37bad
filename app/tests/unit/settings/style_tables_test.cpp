// The style tables: a style's EQ from its tilt curve, the stereo band recommendation and the
// tonal plan as EQ bands. Expected figures are worked out by hand from the tables' definitions.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "settings/eq_scope_routing.h"
#include "settings/style_tables.h"

namespace velmar::settings {
namespace style_tables_test {

TEST(StyleTables, UniversalStyleEQDropsTheNearZeroBands) {
    // ls (-1*0.4 + 1.5*0.6)*0.55 = 0.275; m (-0.45 + 0.275)*0.55 = -0.096 (dropped);
    // pr = hm = 1.5*0.5*0.55 = 0.4125; hs 2*0.85*0.55 = 0.935.
    const PresetEQ eq = presetEQ("universal");
    const std::map<std::string, double> expected = {{"ls", 0.3}, {"pr", 0.4}, {"hm", 0.4}, {"hs", 0.9}};
    EXPECT_EQ(eq.gains, expected);
    EXPECT_FALSE(eq.hpFreq.has_value());
    EXPECT_FALSE(eq.lpFreq.has_value());
}

TEST(StyleTables, LofiStyleEQRoundsHalvesAwayFromZeroAndHasBothFilters) {
    // lm 1.5*0.55 = 0.825; pr = hm = -2*0.5*0.55 = -0.55 -> -0.6; hs -3*0.85*0.55 = -1.4025;
    // ls (-0.8 + 0.6)*0.55 = -0.11 (dropped).
    const PresetEQ eq = presetEQ("lofi");
    const std::map<std::string, double> expected = {{"lm", 0.8}, {"pr", -0.6}, {"hm", -0.6}, {"hs", -1.4}};
    EXPECT_EQ(eq.gains, expected);
    EXPECT_EQ(eq.hpFreq, std::optional<double>(35.0));
    EXPECT_EQ(eq.lpFreq, std::optional<double>(12500.0));
}

TEST(StyleTables, AnUnknownStyleHasNoEQAndItsBandsAreTheDefaults) {
    EXPECT_EQ(presetEQ("My Custom Sound"), PresetEQ{});
    EXPECT_EQ(presetEQBands(presetEQ("My Custom Sound")), model::defaultEQBands());
    const auto podcast = presetEQBands(presetEQ("podcast"));
    EXPECT_EQ(podcast.front().id, "hp");
    EXPECT_EQ(podcast.front().freq, 75.0);
    EXPECT_TRUE(podcast.front().enabled);
    EXPECT_EQ(podcast.back().freq, 18000.0);
    EXPECT_TRUE(podcast.back().enabled);
}

// A new session's bands and a style's bands are installed as they are; an undo or a saved state
// brings them back through the normalisation, which must then change nothing.
TEST(StyleTables, TheDefaultAndEveryStylesBandsAreAlreadyNormalized) {
    EXPECT_EQ(normalizedEQScopeRouting(model::defaultEQBands()), model::defaultEQBands());
    for (const char* style : {"universal", "open", "punchy", "vintage", "lofi", "podcast", "My Custom Sound"}) {
        const auto bands = presetEQBands(presetEQ(style));
        EXPECT_EQ(normalizedEQScopeRouting(bands), bands) << style;
    }
}

struct StereoCase {
    const char* name;
    double widthPct;
    double bassMono;
    std::optional<model::AnalysisFocus> focus;
    const char* style;
    double low, lowMid, highMid, high;
};

model::AnalysisFocus styleTablesFocus(double correlation) {
    model::AnalysisFocus focus;
    focus.correlation = correlation;
    return focus;
}

model::AnalysisFocus styleTablesFocusWithBands(double correlation, double bl, double blm, double bhm, double bh) {
    model::AnalysisFocus focus = styleTablesFocus(correlation);
    focus.bandCorrelations = model::BandCorrelations{bl, blm, bhm, bh};
    return focus;
}

TEST(StyleTables, StereoBandRecommendation) {
    const StereoCase cases[] = {
        {"neutral", 100, 0, std::nullopt, "universal", 100, 100, 100, 100},
        // d = 20: 104, 109.6, 117.2, 121.
        {"wider", 120, 0, std::nullopt, "universal", 104, 110, 117, 121},
        {"wider open", 120, 0, std::nullopt, "open", 104, 110, 122, 129},
        // d = 100: 120, 148, 186 and 205 clamped to 150.
        {"widest", 200, 0, std::nullopt, "neutral", 120, 148, 150, 150},
        {"mono bass 110", 100, 110, std::nullopt, "neutral", 68, 96, 100, 100},
        {"mono bass 109", 100, 109, std::nullopt, "neutral", 78, 96, 100, 100},
        // d = 50: 110, 124, 143, 152.5, each capped by the low correlation.
        {"low correlation", 150, 0, styleTablesFocus(0.1), "neutral", 72, 90, 105, 110},
        // Correlation above 0.84 widens the top: 100, 100, 107, 111.
        {"high correlation", 100, 0, styleTablesFocus(0.9), "neutral", 100, 100, 107, 111},
        // Band correlations: low 0.05 caps at 66, low-mid 0.2 at 94, high-mid 0.95 with c 0.7
        // adds 6, high -0.1 caps at 92.
        {"band correlations", 100, 0, styleTablesFocusWithBands(0.7, 0.05, 0.2, 0.95, -0.1), "neutral", 66, 94, 106, 92},
        {"club", 120, 0, std::nullopt, "edm_club", 76, 96, 117, 126},
        {"warm", 100, 0, std::nullopt, "warm", 100, 100, 96, 92},
        // Clamped below: d = -100 gives 80, 52, 14 -> 50 and -5 -> 50.
        {"narrowest", 0, 0, std::nullopt, "neutral", 80, 52, 50, 50},
    };
    for (const StereoCase& c : cases) {
        const model::StereoBandWidths w = recommendedStereoBands(c.widthPct, c.bassMono, c.focus, c.style);
        EXPECT_EQ(w.low, c.low) << c.name;
        EXPECT_EQ(w.lowMid, c.lowMid) << c.name;
        EXPECT_EQ(w.highMid, c.highMid) << c.name;
        EXPECT_EQ(w.high, c.high) << c.name;
    }
}

TEST(StyleTables, TonalPlanBecomesTheEightBandsClampedAndInterpreted) {
    model::TonalPlan plan;
    model::TonalPlanBand ls;
    ls.id = "ls";
    ls.type = "shelf-ish";  // not a band type: the default's type stays
    ls.freq = 90.0;
    ls.gain = 6.0;
    ls.q = 250.0;
    ls.enabled = true;
    ls.placement = "post";
    ls.scope = "side";
    ls.scopeRouting = "perBand";
    ls.phaseMode = "linear";
    model::TonalPlanBand m;
    m.id = "m";
    m.type = "highShelf";
    m.freq = 30000.0;
    m.gain = -7.0;
    m.enabled = false;
    m.scope = "Side";  // wrong case: no scope
    model::TonalPlanBand stray;
    stray.id = "extra";
    stray.type = "bell";
    plan.bands = {ls, m, stray};

    const auto bands = eqBandsFromTonalPlan(plan);
    ASSERT_EQ(bands.size(), 8u);
    // The bands the plan leaves out keep the defaults' filter values; the list-wide routing and
    // phase fields are the plan's to give (installing the list writes them into every band).
    auto defaults = model::defaultEQBands();
    for (auto& band : defaults) {
        band.scopeRouting.reset();
        band.linearPhase.reset();
        band.phaseMode.reset();
    }
    EXPECT_EQ(bands[0], defaults[0]);  // no "hp" in the plan: 30 Hz, off
    EXPECT_EQ(bands[1].type, model::EQBandType::lowShelf);
    EXPECT_EQ(bands[1].freq, 90.0);
    EXPECT_EQ(bands[1].gain, 4.8);
    EXPECT_EQ(bands[1].q, std::optional<double>(100.0));
    EXPECT_EQ(bands[1].placement, model::EQBandPlacement::post);
    EXPECT_EQ(bands[1].scope, model::EQScopeMode::side);
    EXPECT_EQ(bands[1].scopeRouting, model::EQScopeRoutingMode::perBand);
    EXPECT_EQ(bands[1].linearPhase, std::optional<bool>(false));
    EXPECT_EQ(bands[1].phaseMode, model::EQPhaseMode::linear);
    EXPECT_EQ(bands[3].type, model::EQBandType::highShelf);
    EXPECT_EQ(bands[3].freq, 22000.0);
    EXPECT_EQ(bands[3].gain, -4.8);
    EXPECT_FALSE(bands[3].enabled);
    EXPECT_FALSE(bands[3].scope.has_value());
    EXPECT_FALSE(bands[3].q.has_value());
    EXPECT_EQ(bands[3].placement, model::EQBandPlacement::pre);
    for (size_t i : {2u, 4u, 5u, 6u, 7u}) EXPECT_EQ(bands[i], defaults[i]) << i;
}

}  // namespace style_tables_test
}  // namespace velmar::settings
