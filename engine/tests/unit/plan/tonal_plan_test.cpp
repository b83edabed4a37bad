#include "plan/tonal_plan.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"

namespace velmar::master {
namespace tonal_plan_test {

using text::Json;

// A focus record with the given balance and neutral image and dynamics: correlation 0.5,
// crest 10 dB, true peak -3 dBTP (no rumble need, no linear phase).
Json focus_record(const std::map<std::string, double>& balance = {}, double correlation = 0.5,
                  double crest_db = 10.0) {
    Json bal = Json::object();
    for (const char* band : {"sub", "low", "low_mid", "mid", "high_mid", "presence", "air"}) {
        const auto it = balance.find(band);
        bal[band] = it == balance.end() ? 0.0 : it->second;
    }
    return Json{{"lufs", -14.0},          {"true_peak_db", -3.0},      {"crest_factor_db", crest_db},
                {"correlation", correlation}, {"spectral_balance", bal}};
}

const Json& band(const Json& plan, const std::string& id) {
    for (const Json& b : plan["bands"]) {
        if (b["id"] == id) return b;
    }
    throw std::runtime_error("no band " + id);
}

std::map<std::string, double> shaping_gains(const Json& plan) {
    std::map<std::string, double> gains;
    for (const char* id : {"ls", "lm", "m", "pr", "hm", "hs"}) gains[id] = band(plan, id)["gain"].get<double>();
    return gains;
}

TEST(PlanTonal, FlatBalanceTowardsUniversalCurve) {
    struct Case {
        const char* intent;
        double intensity;
        std::map<std::string, double> gains;
        const char* note;
    };
    const Case cases[] = {
        {"balanced", 0.5, {{"ls", 0.0}, {"lm", 0.0}, {"m", 0.0}, {"pr", 0.3}, {"hm", 0.3}, {"hs", 0.7}},
         "Toward Universal curve: hs +0.7 dB"},
        {"balanced", 1.0, {{"ls", 0.0}, {"lm", 0.0}, {"m", 0.0}, {"pr", 0.4}, {"hm", 0.4}, {"hs", 0.9}},
         "Toward Universal curve: hs +0.9 dB"},
        {"balanced", 0.0, {{"ls", 0.0}, {"lm", 0.0}, {"m", 0.0}, {"pr", 0.0}, {"hm", 0.0}, {"hs", 0.5}},
         "Toward Universal curve: hs +0.5 dB"},
        {"transparent", 0.5, {{"ls", 0.0}, {"lm", 0.0}, {"m", 0.0}, {"pr", 0.0}, {"hm", 0.0}, {"hs", 0.6}},
         "Toward Universal curve: hs +0.6 dB"},
        // Intensity beyond 1 counts as 1; an unknown intent counts as balanced.
        {"nonsense", 7.0, {{"ls", 0.0}, {"lm", 0.0}, {"m", 0.0}, {"pr", 0.4}, {"hm", 0.4}, {"hs", 0.9}},
         "Toward Universal curve: hs +0.9 dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.intent) + " " + std::to_string(c.intensity));
        const Json plan = plan_tonal(focus_record(), "universal", c.intensity, c.intent);
        EXPECT_EQ(shaping_gains(plan), c.gains);
        EXPECT_EQ(plan["notes"], Json::array({c.note}));
    }
}

TEST(PlanTonal, RecordLayoutAndTemplates) {
    const Json plan = plan_tonal(focus_record(), "universal");
    std::vector<std::string> keys;
    for (const auto& [key, value] : plan.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"schema", "preset", "style_curve", "bands", "notes"}));
    EXPECT_TRUE(plan["schema"].is_number_integer());
    EXPECT_EQ(plan["schema"], 1);
    EXPECT_EQ(text::dump_json(plan["style_curve"], text::NonFinitePolicy::Refuse),
              R"({"sub": -1.0, "low": 1.5, "low_mid": 0.0, "mid": -1.0, "high_mid": 0.5, "presence": 1.5, "air": 2.0})");
    ASSERT_EQ(plan["bands"].size(), 8u);
    EXPECT_EQ(text::dump_json(plan["bands"][1], text::NonFinitePolicy::Refuse),
              R"({"id": "ls", "type": "lowShelf", "freq": 100.0, "gain": 0.0, "q": 0.707, "enabled": true, )"
              R"("scope": "stereo", "placement": "pre", "linear_phase": false, "scope_routing": "stereo"})");
    const char* ids[] = {"hp", "ls", "lm", "m", "pr", "hm", "hs", "lp"};
    const char* types[] = {"highpass", "lowShelf", "bell", "bell", "bell", "bell", "highShelf", "lowpass"};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(plan["bands"][i]["id"], ids[i]);
        EXPECT_EQ(plan["bands"][i]["type"], types[i]);
    }
    // Without rumble need or a harsh top the cut filters stay off.
    EXPECT_EQ(band(plan, "hp")["enabled"], false);
    EXPECT_EQ(band(plan, "hp")["freq"], 28.0);
    EXPECT_EQ(band(plan, "lp")["enabled"], false);
    EXPECT_EQ(band(plan, "lp")["freq"], 20000.0);
}

TEST(PlanTonal, LargeErrorsAreSoftenedAndLimited) {
    // Air -5 dB against the universal +2 dB: error -4.84 dB (not -7), hs +1.7 dB.
    Json plan = plan_tonal(focus_record({{"air", -5.0}}), "universal");
    EXPECT_EQ(band(plan, "hs")["gain"], 1.7);
    EXPECT_EQ(plan["notes"][0], "Toward Universal curve: hs +1.7 dB");

    // A huge low-end excess is cut by at most 3.6 dB; the note carries the sign.
    plan = plan_tonal(focus_record({{"sub", 30.0}, {"low", 30.0}}), "universal", 1.0);
    EXPECT_EQ(band(plan, "ls")["gain"], -3.6);
    EXPECT_EQ(plan["notes"][0], "Toward Universal curve: ls -3.6 dB");

    // pr and hm always carry the same gain.
    plan = plan_tonal(focus_record({{"presence", 4.0}}), "universal", 0.8);
    EXPECT_EQ(band(plan, "pr")["gain"], band(plan, "hm")["gain"]);
    EXPECT_LT(band(plan, "pr")["gain"].get<double>(), 0.0);
}

TEST(PlanTonal, TinyMovesBecomeZeroAndTheBandStaysEnabled) {
    // A style curve equal to the measured balance except in air: raw air error e gives an
    // hs gain of -0.4204 * 0.85 * e; e = -0.81 gives +0.2894 dB, dropped to 0.0.
    const Json curve = Json{{"sub", 0.0}, {"low", 0.0}, {"low_mid", 0.0}, {"mid", 0.0},
                            {"high_mid", 0.0}, {"presence", 0.0}, {"air", 0.81}};
    const Json plan = plan_tonal(focus_record(), "universal", 0.5, "balanced", &curve);
    EXPECT_EQ(band(plan, "hs")["gain"], 0.0);
    EXPECT_FALSE(std::signbit(band(plan, "hs")["gain"].get<double>()));
    EXPECT_EQ(band(plan, "hs")["enabled"], true);
    EXPECT_EQ(plan["notes"][0], "Already close to the Universal style curve: minimal tonal EQ.");
    // The given curve is the target, with every value a float; the label stays the preset's.
    EXPECT_EQ(plan["style_curve"]["air"], 0.81);
}

TEST(PlanTonal, GivenStyleCurveFillsMissingBandsWithZero) {
    const Json curve = Json{{"air", 3.0}};
    const Json plan = plan_tonal(focus_record(), "warm", 0.5, "balanced", &curve);
    EXPECT_EQ(plan["style_curve"]["sub"], 0.0);
    EXPECT_EQ(plan["style_curve"]["air"], 3.0);
    EXPECT_EQ(plan["preset"], "warm");
    // hs = 0.4204 * 0.85 * (2.2 + 0.8 * 0.55) = 0.943 -> +0.9
    EXPECT_EQ(plan["notes"][0], "Toward Warm curve: hs +0.9 dB");
    // An empty curve object means "no curve given": the preset's own curve is used.
    const Json empty = Json::object();
    EXPECT_EQ(plan_tonal(focus_record(), "warm", 0.5, "balanced", &empty)["style_curve"]["low"], 2.5);
}

TEST(PlanTonal, UnknownPresetActsAsUniversalButKeepsItsId) {
    const Json plan = plan_tonal(focus_record(), "no_such_style");
    EXPECT_EQ(plan["preset"], "no_such_style");
    EXPECT_EQ(plan["style_curve"]["air"], 2.0);
    EXPECT_EQ(plan["notes"][0], "Toward Universal curve: hs +0.7 dB");
}

TEST(PlanTonal, ReadsTheDecisionFocusOfAnAnalysisRecord) {
    Json analysis = focus_record({{"air", 5.0}});  // whole song would call for a cut
    analysis["decision_focus"] = focus_record();
    EXPECT_EQ(band(plan_tonal(analysis, "universal"), "hs")["gain"], 0.7);
    // An empty focus counts as none.
    analysis["decision_focus"] = Json::object();
    EXPECT_LT(band(plan_tonal(analysis, "universal"), "hs")["gain"].get<double>(), 0.0);
}

TEST(PlanTonal, SparseRecordReadsNeutralValues) {
    const Json plan = plan_tonal(Json::object(), "universal");
    EXPECT_EQ(shaping_gains(plan), shaping_gains(plan_tonal(focus_record(), "universal")));
    // True peak -6 dBTP by default: no rumble need.
    EXPECT_EQ(band(plan, "hp")["enabled"], false);
}

TEST(PlanTonal, StyleCutFilters) {
    struct Case {
        const char* preset;
        std::map<std::string, double> balance;
        double hp_freq;
        bool hp_on;
        double lp_freq;
        bool lp_on;
    };
    const std::map<std::string, double> calm = {};
    const std::map<std::string, double> rumble = {{"sub", 3.5}};
    const std::map<std::string, double> harsh = {{"air", 4.5}};
    const std::map<std::string, double> deep_rumble = {{"sub", 4.5}};
    const Case cases[] = {
        {"podcast", calm, 75.0, true, 20000.0, false},
        {"podcast", harsh, 75.0, true, 18000.0, true},
        {"vintage", calm, 28.0, false, 16500.0, true},
        {"lofi", calm, 35.0, true, 12500.0, true},
        {"open", calm, 25.0, false, 20000.0, false},
        {"open", rumble, 25.0, true, 20000.0, false},
        {"punchy", calm, 32.0, true, 20000.0, false},
        {"universal", rumble, 28.0, true, 20000.0, false},
        {"universal", deep_rumble, 34.0, true, 20000.0, false},
        {"universal", harsh, 28.0, false, 18500.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        const Json plan = plan_tonal(focus_record(c.balance), c.preset);
        EXPECT_EQ(band(plan, "hp")["freq"], c.hp_freq);
        EXPECT_EQ(band(plan, "hp")["enabled"], c.hp_on);
        EXPECT_EQ(band(plan, "hp")["gain"], 0.0);
        EXPECT_EQ(band(plan, "lp")["freq"], c.lp_freq);
        EXPECT_EQ(band(plan, "lp")["enabled"], c.lp_on);
    }
    // A true peak above -0.4 dBTP also asks for the rumble filter; so does sub far above low.
    Json hot = focus_record();
    hot["true_peak_db"] = -0.3;
    EXPECT_EQ(band(plan_tonal(hot, "open"), "hp")["enabled"], true);
    EXPECT_EQ(band(plan_tonal(focus_record({{"sub", 2.0}, {"low", -0.5}}), "open"), "hp")["enabled"], true);
}

TEST(PlanTonal, LinearPhaseForSeveralGentleMovesOnly) {
    // presence -1 dB: pr and hm +0.5, hs +0.7: three active moves.
    const std::map<std::string, double> dull = {{"presence", -1.0}};
    struct Case {
        const char* name;
        Json record;
        const char* preset;
        bool expected;
    };
    Json hot = focus_record(dull, 0.9, 10.0);
    hot["true_peak_db"] = 0.0;  // rumble need switches the high-pass on
    const Case cases[] = {
        {"gentle moves, wide open mix", focus_record(dull, 0.9, 10.0), "universal", true},
        {"correlation too low", focus_record(dull, 0.87, 10.0), "universal", false},
        {"crest too low", focus_record(dull, 0.9, 9.4), "universal", false},
        {"only one move", focus_record({}, 0.9, 10.0), "universal", false},
        {"enabled cut filter", hot, "universal", false},
        {"style high-pass always on", focus_record(dull, 0.9, 10.0), "podcast", false},
        {"a move above 2.6 dB", focus_record({{"presence", -1.0}, {"air", -20.0}}, 0.9, 10.0), "universal", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json plan = plan_tonal(c.record, c.preset);
        for (const Json& b : plan["bands"]) EXPECT_EQ(b["linear_phase"], c.expected) << b["id"];
    }
}

TEST(PlanTonal, ResonantCutsGetNarrowerBells) {
    // Low-mid excess: lm is cut; low_mid band dynamics of 19 dB give resonance 0.5, q 3.5.
    Json record = focus_record({{"low_mid", 3.0}});
    record["band_dynamics"] = Json{{"low_mid", 19.0}, {"high_mid", 30.0}};
    Json plan = plan_tonal(record, "universal");
    ASSERT_LT(band(plan, "lm")["gain"].get<double>(), -0.25);
    EXPECT_EQ(band(plan, "lm")["q"], 3.5);
    // m is not a cut, so its resonant region leaves its q alone.
    EXPECT_EQ(band(plan, "m")["q"], 1.0);
    // Resonance is capped at 1: q 6.0.
    record["band_dynamics"]["low_mid"] = 100.0;
    EXPECT_EQ(band(plan_tonal(record, "universal"), "lm")["q"], 6.0);
    // 12.25 dB: resonance 0.125, q exactly 1.625, rounded half to even: 1.62.
    record["band_dynamics"]["low_mid"] = 12.25;
    EXPECT_EQ(band(plan_tonal(record, "universal"), "lm")["q"], 1.62);
}

TEST(PlanTonal, ScopeFollowsBandCorrelations) {
    // Without band correlations everything stays stereo.
    Json plan = plan_tonal(focus_record({{"low_mid", 3.0}, {"air", -5.0}}), "universal");
    for (const Json& b : plan["bands"]) {
        EXPECT_EQ(b["scope"], "stereo");
        EXPECT_EQ(b["scope_routing"], "stereo");
    }

    struct Case {
        const char* name;
        std::map<std::string, double> balance;
        Json band_corr;
        double corr;
        std::map<std::string, std::string> scopes;  // bands expected off stereo
    };
    const Case cases[] = {
        {"decorrelated low-mid cut goes to the side", {{"low_mid", 3.0}},
         Json{{"low", 0.9}, {"low_mid", 0.2}, {"high_mid", 0.9}, {"high", 0.9}}, 0.8, {{"lm", "side"}}},
        {"mono low-mid cut goes to the mid", {{"low_mid", 3.0}},
         Json{{"low", 0.9}, {"low_mid", 0.95}, {"high_mid", 0.95}, {"high", 0.9}}, 0.8, {{"lm", "mid"}}},
        {"air lift on a narrow, correlated top goes to the side", {{"air", -5.0}},
         Json{{"low", 0.9}, {"low_mid", 0.9}, {"high_mid", 0.9}, {"high", 0.95}}, 0.8, {{"hs", "side"}}},
        {"same lift with a low overall correlation stays stereo", {{"air", -5.0}},
         Json{{"low", 0.9}, {"low_mid", 0.9}, {"high_mid", 0.9}, {"high", 0.95}}, 0.7, {}},
        {"enabled high-pass on a wide low end", {{"sub", 3.5}},
         Json{{"low", 0.3}, {"low_mid", 0.9}, {"high_mid", 0.9}, {"high", 0.9}}, 0.8, {{"hp", "side"}}},
        {"enabled low-pass and the air cut on a wide top", {{"air", 4.5}},
         Json{{"low", 0.9}, {"low_mid", 0.9}, {"high_mid", 0.9}, {"high", 0.2}}, 0.8,
         {{"hs", "side"}, {"lp", "side"}}},
        {"missing entries read as the overall correlation", {{"low_mid", 3.0}}, Json{{"low", 0.9}}, 0.25,
         {{"lm", "side"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json record = focus_record(c.balance, c.corr);
        record["band_correlations"] = c.band_corr;
        plan = plan_tonal(record, "universal");
        const std::string routing = c.scopes.empty() ? "stereo" : "perBand";
        for (const Json& b : plan["bands"]) {
            const auto it = c.scopes.find(b["id"].get<std::string>());
            EXPECT_EQ(b["scope"], it == c.scopes.end() ? "stereo" : it->second) << b["id"];
            EXPECT_EQ(b["scope_routing"], routing);
        }
    }
}

// --- engine EQ conversion ---

TEST(TonalPlanToEngineEq, KeepsAudibleBandsInEngineForm) {
    // Flat balance, universal: pr, hm and hs move; ls, lm and m are 0.0 and dropped, the
    // disabled cut filters too.
    const Json eq = tonal_plan_to_engine_eq(plan_tonal(focus_record(), "universal"));
    EXPECT_EQ(text::dump_json(eq, text::NonFinitePolicy::Refuse),
              R"([{"kind": "peak", "freq": 3000.0, "gain": 0.3, "q": 1.0, "scope": "stereo", "placement": "pre", )"
              R"("linear_phase": false}, {"kind": "peak", "freq": 5000.0, "gain": 0.3, "q": 1.0, "scope": "stereo", )"
              R"("placement": "pre", "linear_phase": false}, {"kind": "highshelf", "freq": 10000.0, "gain": 0.7, )"
              R"("q": 0.707, "scope": "stereo", "placement": "pre", "linear_phase": false}])");
}

TEST(TonalPlanToEngineEq, EntryRules) {
    const Json plan = Json{
        {"bands",
         Json::array({
             "not a map",
             Json{{"type", "bell"}, {"gain", 0.2}, {"enabled", true}},           // too small: dropped
             Json{{"type", "bell"}, {"gain", 2.0}, {"enabled", false}},          // disabled: dropped
             Json{{"type", "notch"}, {"gain", 2.0}, {"enabled", true}},          // unknown type: dropped
             Json{{"type", "highpass"}, {"freq", 5.0}, {"enabled", true}, {"placement", "post"},
                  {"linear_phase", true}},                                       // cut filter: pre, kept
             Json{{"type", "bell"}, {"gain", -1.234}, {"enabled", true}, {"placement", "POST"},
                  {"linear_phase", true}, {"scope", "Side"}, {"q", 0}},          // post: no linear phase
             Json{{"type", "lowShelf"}, {"gain", 1.0}, {"enabled", true}, {"freq", 50000},
                  {"q", 500.0}, {"scope", "left"}, {"placement", "middle"}},    // clamps, fallbacks
             Json{{"type", "lowpass"}, {"gain", nullptr}, {"enabled", 1}, {"q", nullptr}},
         })}};
    const Json eq = tonal_plan_to_engine_eq(plan);
    ASSERT_EQ(eq.size(), 4u);
    EXPECT_EQ(text::dump_json(eq[0], text::NonFinitePolicy::Refuse),
              R"({"kind": "highpass", "freq": 20.0, "gain": 0.0, "q": 0.707, "scope": "stereo", "placement": "pre", )"
              R"("linear_phase": true})");
    EXPECT_EQ(text::dump_json(eq[1], text::NonFinitePolicy::Refuse),
              R"({"kind": "peak", "freq": 1000.0, "gain": -1.23, "q": 1.0, "scope": "side", "placement": "post", )"
              R"("linear_phase": false})");
    EXPECT_EQ(text::dump_json(eq[2], text::NonFinitePolicy::Refuse),
              R"({"kind": "lowshelf", "freq": 22000.0, "gain": 1.0, "q": 100.0, "scope": "stereo", "placement": "pre", )"
              R"("linear_phase": false})");
    EXPECT_EQ(text::dump_json(eq[3], text::NonFinitePolicy::Refuse),
              R"({"kind": "lowpass", "freq": 1000.0, "gain": 0.0, "q": 0.707, "scope": "stereo", "placement": "pre", )"
              R"("linear_phase": false})");
}

TEST(TonalPlanToEngineEq, NoBandsAndBadNumbers) {
    EXPECT_EQ(tonal_plan_to_engine_eq(Json::object()), Json::array());
    EXPECT_EQ(tonal_plan_to_engine_eq(Json{{"bands", nullptr}}), Json::array());
    // A numeric text reads as its number; other values fail the conversion.
    EXPECT_EQ(tonal_plan_to_engine_eq(Json{{"bands", {{{"type", "bell"}, {"gain", " 1.5 "}, {"enabled", true}}}}})
                  [0]["gain"],
              1.5);
    try {
        tonal_plan_to_engine_eq(Json{{"bands", {{{"type", "bell"}, {"gain", "loud"}, {"enabled", true}}}}});
        FAIL() << "expected a failure";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), "ValueError");
        EXPECT_EQ(e.message(), "could not convert string to float: 'loud'");
    }
    try {
        tonal_plan_to_engine_eq(Json{{"bands", {{{"type", "bell"}, {"gain", Json::array()}, {"enabled", true}}}}});
        FAIL() << "expected a failure";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), "TypeError");
    }
}

}  // namespace
}  // namespace velmar::master
