#include "advice/problem_detectors.h"

#include <string>

#include <gtest/gtest.h>

namespace velmar::master {
namespace problem_detectors_test {

text::Json flat_balance() {
    return text::Json{{"sub", 0.0}, {"low", 0.0},      {"low_mid", 0.0}, {"mid", 0.0},
                    {"high_mid", 0.0}, {"presence", 0.0}, {"air", 0.0}};
}

double score_of(const ProblemScores& scores, const std::string& name) {
    for (const auto& [problem, strength] : scores) {
        if (problem == name) {
            return strength;
        }
    }
    ADD_FAILURE() << "no score for " << name;
    return -1.0;
}

TEST(ProblemDetectors, ScoresComeInDetectorOrder) {
    const ProblemScores scores = score_problem_detectors(text::Json{{"spectral_balance", flat_balance()}});
    const char* expected[] = {"sibilance", "spiky_harsh", "steady_brightness", "steady_mud",
                              "spiky_mud", "low_pump",    "phasey_lows"};
    ASSERT_EQ(scores.size(), 7u);
    for (std::size_t i = 0; i < scores.size(); ++i) {
        EXPECT_EQ(scores[i].first, expected[i]);
    }
}

TEST(ProblemDetectors, FlatRecordWithoutDynamicsLeavesControlsUnchanged) {
    const text::Json record{{"spectral_balance", flat_balance()}, {"correlation", 0.5}};
    for (const auto& [name, strength] : score_problem_detectors(record)) {
        EXPECT_EQ(strength, 0.0) << name;
    }
    const text::Json controls{{"soothe", 0.03}, {"dyneq_high", 0.02}, {"harshness", 0.0}};
    const PrimaryToolResult result = apply_primary_tool_policy(controls, record);
    EXPECT_EQ(result.controls, controls);
    EXPECT_TRUE(result.notes.empty());
}

TEST(ProblemDetectors, LowCorrelationDefaultsAndFallbacks) {
    // No correlation at all reads 0.75: no phasey lows.
    EXPECT_EQ(score_of(score_problem_detectors(text::Json::object()), "phasey_lows"), 0.0);
    // band_correlations.low wins over correlation.
    const text::Json record{{"correlation", 0.9}, {"band_correlations", {{"low", -0.12}}}};
    EXPECT_NEAR(score_of(score_problem_detectors(record), "phasey_lows"), 0.7, 1e-12);
}

TEST(ProblemDetectors, PhaseyLowsLeadsWithoutReductionButFloorsSmallAmounts) {
    const text::Json record{{"spectral_balance", flat_balance()},
                          {"correlation", 0.6},
                          {"band_correlations", {{"low", -0.12}}}};
    const text::Json controls{{"soothe", 0.12},          {"dyneq_mid", 0.03},      {"dyneq_presence", 0.03},
                            {"dyneq_high_mid", 0.02},  {"dyneq_high", 0.02},     {"dyneq_low", 0.04},
                            {"bass_mono", 84.0},       {"click_pop", 0.02}};
    const PrimaryToolResult result = apply_primary_tool_policy(controls, record);
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_EQ(result.notes[0].tag, "Primary tool");
    EXPECT_EQ(result.notes[0].detail, "Primary: mono bass (phasey lows).");
    const text::Json expected{{"soothe", 0.12},         {"dyneq_mid", 0.0},   {"dyneq_presence", 0.0},
                            {"dyneq_high_mid", 0.0},  {"dyneq_high", 0.0},  {"dyneq_low", 0.04},
                            {"bass_mono", 84.0},      {"click_pop", 0.02}};
    EXPECT_EQ(result.controls, expected);
    EXPECT_TRUE(result.controls["dyneq_mid"].is_number_float());
}

TEST(ProblemDetectors, SteadyMudAtFullStrengthSwitchesWeakBassControlOff) {
    text::Json balance = flat_balance();
    balance["low_mid"] = 6.2;
    const text::Json record{{"spectral_balance", balance}, {"correlation", 0.5}};
    EXPECT_EQ(score_of(score_problem_detectors(record), "steady_mud"), 1.0);

    const text::Json controls{{"de_mud", 0.3},
                            {"bass_control_amount", 0.06},
                            {"bass_control_max_reduction_db", 1.7},
                            {"dyneq_low_mid", 0.5}};
    const PrimaryToolResult result = apply_primary_tool_policy(controls, record);
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_EQ(result.notes[0].detail,
              "Primary: de-mud (steady low-mid). Reduced overlapping dyneq_low_mid, bass_control_amount "
              "so one tool leads.");
    const text::Json expected{{"de_mud", 0.3},
                            {"bass_control_amount", 0.0},
                            {"bass_control_max_reduction_db", 3.0},
                            {"dyneq_low_mid", 0.14}};  // 0.5 x (1 - 0.72 x strength 1)
    EXPECT_EQ(result.controls, expected);
}

TEST(ProblemDetectors, NoteListsHeldControlsEvenWhenZero) {
    text::Json balance = flat_balance();
    balance["low_mid"] = 6.2;
    const text::Json record{{"spectral_balance", balance}};
    const text::Json controls{{"bass_control_amount", 0.0}, {"compression", 0.3}};
    const PrimaryToolResult result = apply_primary_tool_policy(controls, record);
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_EQ(result.notes[0].detail,
              "Primary: de-mud (steady low-mid). Reduced overlapping bass_control_amount so one tool leads.");
    EXPECT_EQ(result.controls, controls);
}

struct SelectionCase {
    ProblemScores scores;
    std::vector<std::string> expected;
};

TEST(ProblemDetectors, SelectionTakesTwoStrongestOnePerGroup) {
    const SelectionCase cases[] = {
        {{{"sibilance", 0.6}, {"spiky_harsh", 0.5}}, {"sibilance"}},
        {{{"sibilance", 0.45}, {"low_pump", 0.5}, {"phasey_lows", 0.4}}, {"low_pump", "sibilance"}},
        {{{"steady_mud", 0.32}}, {"steady_mud"}},
        {{{"steady_mud", 0.3199}}, {}},
        {{{"steady_mud", 0.7}, {"spiky_mud", 0.9}, {"steady_brightness", 0.5}}, {"spiky_mud", "steady_brightness"}},
        {{{"sibilance", 0.5}, {"spiky_harsh", 0.5}, {"phasey_lows", 0.5}}, {"sibilance", "phasey_lows"}},
        {{{"low_pump", 0.33}, {"phasey_lows", 0.34}, {"steady_mud", 0.35}}, {"steady_mud", "phasey_lows"}},
    };
    for (const SelectionCase& c : cases) {
        const auto selected = select_primary_problems(c.scores);
        std::vector<std::string> names;
        for (const auto& [name, strength] : selected) {
            names.push_back(name);
        }
        EXPECT_EQ(names, c.expected);
    }
}

TEST(ProblemDetectors, ScaleSecondaryMovesTowardItsShareWithStrength) {
    EXPECT_NEAR(scale_secondary(1.0, 0.42, 0.32), 0.8144, 1e-12);
    EXPECT_NEAR(scale_secondary(1.0, 0.42, 1.0), 0.42, 1e-12);
    EXPECT_NEAR(scale_secondary(1.0, 0.42, 3.0), 0.42, 1e-12);  // strength limited to 1
    EXPECT_NEAR(scale_secondary(0.5, 0.42, -1.0), 0.5, 1e-12);  // never raises
    EXPECT_NEAR(scale_secondary(0.3, 0.42, 0.6), 0.1956, 1e-12);
}

TEST(ProblemDetectors, SpikyBrightMixKeepsOneTopToolAndNamesIt) {
    // Bright, spiky presence and air, spiky lows, phasey low band: several problems compete.
    const text::Json record{
        {"spectral_balance",
         {{"sub", 0.5}, {"low", 1.5}, {"low_mid", -1.0}, {"mid", -1.5}, {"high_mid", 2.5}, {"presence", 3.5}, {"air", 3.0}}},
        {"band_dynamics",
         {{"sub", 22.0}, {"low", 24.0}, {"low_mid", 12.0}, {"mid", 11.0}, {"high_mid", 20.0}, {"presence", 26.0}, {"air", 25.0}}},
        {"correlation", 0.4},
        {"band_correlations", {{"low", 0.1}}}};
    const text::Json controls{{"soothe", 0.3}, {"harshness", 0.25}, {"de_ess", 0.2}, {"de_mud", 0.05},
                            {"dyneq_low", 0.2}, {"dyneq_high_mid", 0.2}, {"dyneq_high", 0.3}};
    const ProblemScores scores = score_problem_detectors(record);
    const auto primaries = select_primary_problems(scores);
    ASSERT_EQ(primaries.size(), 2u);
    EXPECT_EQ(primaries[0].first, "sibilance");
    EXPECT_EQ(primaries[1].first, "low_pump");

    const double sibilance = primaries[0].second;
    const PrimaryToolResult result = apply_primary_tool_policy(controls, record);
    ASSERT_EQ(result.notes.size(), 2u);
    EXPECT_EQ(result.notes[0].detail,
              "Primary: de-ess (sibilance). Reduced overlapping soothe, harshness, dyneq_high, dyneq_high_mid "
              "so one tool leads.");
    EXPECT_EQ(result.notes[1].detail,
              "Primary: bass control (uneven low end). Reduced overlapping dyneq_low so one tool leads.");
    EXPECT_DOUBLE_EQ(result.controls["soothe"].get<double>(), std::nearbyint(0.3 * (1 - sibilance * 0.58) * 100) / 100);
    EXPECT_EQ(result.controls["de_ess"], 0.2);  // the leading tool keeps its amount
    EXPECT_LT(result.controls["dyneq_low"].get<double>(), 0.2);
    // Same keys in the same order.
    auto a = controls.begin();
    for (auto b = result.controls.begin(); b != result.controls.end(); ++a, ++b) {
        EXPECT_EQ(a.key(), b.key());
    }
}

}  // namespace
}  // namespace velmar::master
