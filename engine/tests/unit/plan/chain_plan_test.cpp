#include "plan/chain_plan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "plan/tonal_plan.h"

namespace velmar::master {
namespace chain_plan_test {

using text::Json;

Json flat_balance() {
    return Json{{"sub", 0.0}, {"low", 0.0}, {"low_mid", 0.0}, {"mid", 0.0},
                {"high_mid", 0.0}, {"presence", 0.0}, {"air", 0.0}};
}

// A whole-song analysis record with a focus record of crest `focus_crest_db`.
Json analysis_record(double focus_crest_db = 12.0, double focus_corr = 0.5) {
    Json focus = Json{{"lufs", -12.0},
                      {"sample_peak_db", -1.5},
                      {"true_peak_db", -1.2},
                      {"crest_factor_db", focus_crest_db},
                      {"correlation", focus_corr},
                      {"spectral_balance", flat_balance()}};
    return Json{{"lufs", -14.0},         {"sample_peak_db", -1.5},         {"true_peak_db", -1.2},
                {"crest_factor_db", 14.5}, {"rms_db", -16.0},              {"correlation", 0.6},
                {"spectral_balance", flat_balance()}, {"decision_focus", focus}};
}

std::vector<std::string> keys_of(const Json& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    return keys;
}

TEST(PlanChain, DefaultPlanLayoutAndNotes) {
    const Json plan = plan_chain(analysis_record(), "streaming", 0.5);
    EXPECT_EQ(keys_of(plan), (std::vector<std::string>{"eq", "notes", "preset", "preset_label", "comp_amount",
                                                       "comp_amount_2", "comp_mode_2", "source_peak_db",
                                                       "source_rms_db", "width", "target_lufs", "ceiling_db",
                                                       "target_label"}));
    // The EQ is the style-target EQ of the focus (flat balance: pr, hm, hs).
    EXPECT_EQ(plan["eq"], tonal_plan_to_engine_eq(plan_tonal(analysis_record()["decision_focus"], "universal")));
    EXPECT_EQ(plan["eq"].size(), 3u);
    // Automatic depth from the focus crest: (12 - 10) / 12 * 0.5^0.8 * 1.0 = 0.0957.
    EXPECT_EQ(plan["comp_amount"], 0.1);
    EXPECT_EQ(plan["notes"], Json::array({"Applied 3 Smart style-target EQ moves (Universal).",
                                          "Crest 12.0 dB -> multiband compression depth 0.10.",
                                          "Targeting -14 LUFS, -1.0 dBTP ceiling."}));
    EXPECT_EQ(plan["preset"], "universal");
    EXPECT_EQ(plan["preset_label"], "Universal");
    EXPECT_EQ(plan["comp_amount_2"], 0.0);
    EXPECT_EQ(plan["comp_mode_2"], "punchy");
    EXPECT_EQ(plan["source_peak_db"], -1.5);
    EXPECT_EQ(plan["source_rms_db"], -16.0);
    EXPECT_EQ(plan["target_lufs"], -14.0);
    EXPECT_EQ(plan["ceiling_db"], -1.0);
    EXPECT_EQ(plan["target_label"], "Streaming (-14 LUFS)");
}

TEST(PlanChain, SkippedCorrectiveEq) {
    const Json plan = plan_chain(analysis_record(), "cd", 0.5, "universal", std::nullopt, 0.0, "punchy", true);
    EXPECT_EQ(plan["eq"], Json::array());
    EXPECT_EQ(plan["notes"][0], "Tonal EQ deferred to live UI settings (engine corrective curve skipped).");
    EXPECT_EQ(plan["target_lufs"], -9.0);
    EXPECT_EQ(plan["ceiling_db"], -0.3);
    EXPECT_EQ(plan["notes"].back(), "Targeting -9 LUFS, -0.3 dBTP ceiling.");
}

TEST(PlanChain, EqMatchingTheCurveLeavesTheMinimalNote) {
    Json analysis = analysis_record();
    // The focus balance equals the warm curve: no move at all.
    analysis["decision_focus"]["spectral_balance"] = Json{{"sub", -0.5}, {"low", 2.5}, {"low_mid", 1.5}, {"mid", 0.0},
                                                          {"high_mid", -0.5}, {"presence", 0.0}, {"air", 0.5}};
    const Json plan = plan_chain(analysis, "streaming", 0.5, "warm");
    EXPECT_EQ(plan["eq"], Json::array());
    EXPECT_EQ(plan["notes"][0], "Tonal balance already matches the Warm curve: minimal EQ.");
}

TEST(PlanChain, CompressionAmounts) {
    struct Case {
        const char* name;
        double crest_db;
        double intensity;
        const char* preset;
        std::optional<double> compression;
        double compression_2;
        double comp_amount;
        double comp_amount_2;
        const char* crest_note;
    };
    const Case cases[] = {
        {"given amount wins over the crest", 20.0, 0.5, "universal", 0.35, 0.0, 0.35, 0.0,
         "Crest 20.0 dB -> multiband compression depth 0.35."},
        {"crest 16, intensity 1, podcast multiplier 1.5", 16.0, 1.0, "podcast", std::nullopt, 0.0, 0.75, 0.0,
         "Crest 16.0 dB -> multiband compression depth 0.75."},
        {"depth capped at 1", 40.0, 1.0, "podcast", std::nullopt, 0.0, 1.0, 0.0,
         "Crest 40.0 dB -> multiband compression depth 1.00."},
        {"dense source gets none", 8.0, 1.0, "universal", std::nullopt, 0.0, 0.0, 0.0,
         "Crest 8.0 dB -> multiband compression depth 0.00."},
        {"given amount clamped; second stage scaled by strength", 12.0, 0.5, "universal", 1.7, 0.4, 1.0, 0.23,
         "Crest 12.0 dB -> multiband compression depth 1.00."},
        {"unknown preset acts as universal", 16.0, 1.0, "mystery", std::nullopt, 2.0, 0.5, 1.0,
         "Crest 16.0 dB -> multiband compression depth 0.50."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json plan =
            plan_chain(analysis_record(c.crest_db), "streaming", c.intensity, c.preset, c.compression, c.compression_2);
        EXPECT_EQ(plan["comp_amount"], c.comp_amount);
        EXPECT_EQ(plan["comp_amount_2"], c.comp_amount_2);
        EXPECT_EQ(plan["notes"][1], c.crest_note);
    }
    EXPECT_EQ(plan_chain(analysis_record(), "streaming", 0.5, "mystery")["preset_label"], "Universal");
    EXPECT_EQ(plan_chain(analysis_record(), "streaming", 0.5, "mystery")["preset"], "mystery");
}

TEST(PlanChain, SecondStageMode) {
    for (const auto& [given, expected] : std::vector<std::pair<const char*, const char*>>{
             {"glue", "glue"}, {"punchy", "punchy"}, {"Glue", "punchy"}, {"", "punchy"}}) {
        EXPECT_EQ(plan_chain(analysis_record(), "streaming", 0.5, "universal", std::nullopt, 0.0, given)["comp_mode_2"],
                  expected);
    }
}

TEST(PlanChain, ImageNotes) {
    const auto image_notes = [](double corr) {
        const Json notes = plan_chain(analysis_record(12.0, corr), "streaming", 0.5)["notes"];
        return std::vector<Json>(notes.begin() + 2, notes.end() - 1);
    };
    EXPECT_EQ(image_notes(0.9), std::vector<Json>{"Narrow image detected: gentle widening."});
    EXPECT_EQ(image_notes(0.1), std::vector<Json>{"Very wide/low correlation: slight narrowing for mono safety."});
    EXPECT_TRUE(image_notes(0.85).empty());
    EXPECT_TRUE(image_notes(0.2).empty());
}

TEST(PlanChain, SourceLevelsComeFromTheWholeSongWithFallbacks) {
    Json analysis = analysis_record();
    analysis.erase("sample_peak_db");
    analysis.erase("rms_db");
    Json plan = plan_chain(analysis, "streaming", 0.5);
    EXPECT_EQ(plan["source_peak_db"], -1.2);         // true peak
    EXPECT_EQ(plan["source_rms_db"], -1.2 - 14.5);   // peak minus the whole song's crest
    analysis.erase("true_peak_db");
    analysis.erase("crest_factor_db");
    plan = plan_chain(analysis, "streaming", 0.5);
    EXPECT_EQ(plan["source_peak_db"], -6.0);
    EXPECT_EQ(plan["source_rms_db"], -20.0);
    // An integer level passes through as given.
    analysis["sample_peak_db"] = 0;
    EXPECT_TRUE(plan_chain(analysis, "streaming", 0.5)["source_peak_db"].is_number_integer());
}

TEST(PlanChain, RecordWithoutFocusIsItsOwnDecision) {
    Json analysis = analysis_record();
    analysis.erase("decision_focus");
    // Whole-song crest 14.5: (4.5 / 12) * 0.5^0.8 = 0.2154.
    EXPECT_EQ(plan_chain(analysis, "streaming", 0.5)["comp_amount"], 0.22);
}

TEST(PlanChain, Failures) {
    const auto expect_key_error = [](const Json& analysis, const char* target, const char* message) {
        try {
            plan_chain(analysis, target, 0.5);
            FAIL() << "expected KeyError " << message;
        } catch (const EngineError& e) {
            EXPECT_EQ(e.kind(), "KeyError");
            EXPECT_EQ(e.message(), message);
        }
    };
    expect_key_error(analysis_record(), "radio", "unknown target 'radio'; expected one of: streaming, apple, youtube, cd, club, ultra");
    for (const char* key : {"spectral_balance", "crest_factor_db", "correlation"}) {
        Json analysis = analysis_record();
        analysis["decision_focus"].erase(key);
        expect_key_error(analysis, "streaming", (std::string("'") + key + "'").c_str());
    }
}

}  // namespace
}  // namespace velmar::master
