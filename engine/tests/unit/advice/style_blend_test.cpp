#include "advice/style_blend.h"

#include <gtest/gtest.h>

#include "advice/control_defaults.h"

namespace velmar::master {
namespace style_blend_test {

TEST(StyleBlend, OnlyCloseNeutralStylesBlend) {
    struct Case {
        const char* primary;
        const char* secondary;
        double margin;
        bool expected;
    };
    const Case cases[] = {
        {"universal", "warm", 0.2, true},       {"open", "bright_pop", 0.35999, true},
        {"acoustic", "universal", 0.0, true},   {"universal", "warm", 0.36, false},
        {"universal", "universal", 0.0, false}, {"universal", "punchy", 0.1, false},
        {"lofi", "open", 0.0, false},           {"warm", "edm_club", 0.05, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(should_soft_blend_presets(c.primary, c.secondary, c.margin), c.expected)
            << c.primary << " / " << c.secondary << " at " << c.margin;
    }
}

TEST(StyleBlend, PrimaryWeightGrowsWithTheMargin) {
    const std::pair<double, double> cases[] = {{0.0, 0.5}, {0.18, 0.75}, {0.36, 1.0}, {0.9, 1.0}, {-0.2, 0.5}};
    for (const auto& [margin, weight] : cases) {
        EXPECT_DOUBLE_EQ(soft_blend_primary_weight(margin), weight) << margin;
    }
    EXPECT_GE(soft_blend_primary_weight(0.35928), SOFT_BLEND_FULL_WEIGHT);
    EXPECT_LT(soft_blend_primary_weight(0.3592), SOFT_BLEND_FULL_WEIGHT);
    EXPECT_EQ(soft_blend_primary_weight(0.1, 0.0), 1.0);
    EXPECT_EQ(soft_blend_primary_weight(0.1, -1.0), 1.0);
}

TEST(StyleBlend, CurvesMixPerBandToThreeDecimals) {
    const text::Json mixed = blend_style_curves("universal", "warm", 0.75);
    const text::Json expected{{"sub", -0.875}, {"low", 1.75},  {"low_mid", 0.375}, {"mid", -0.75},
                            {"high_mid", 0.25}, {"presence", 1.125}, {"air", 1.625}};
    EXPECT_EQ(mixed, expected);
    const text::Json third = blend_style_curves("open", "acoustic", 2.0 / 3.0);
    EXPECT_EQ(third["low"], 0.833);  // 2/3 x 1.0 + 1/3 x 0.5
    EXPECT_EQ(third["air"], 2.5);

    const text::Json universal{{"sub", -1.0}, {"low", 1.5},  {"low_mid", 0.0}, {"mid", -1.0},
                             {"high_mid", 0.5}, {"presence", 1.5}, {"air", 2.0}};
    EXPECT_EQ(blend_style_curves("universal", "", 0.5), universal);
    EXPECT_EQ(blend_style_curves("universal", "warm", 0.9995), universal);
    EXPECT_EQ(blend_style_curves("no_such_style", "", 1.0), universal);
    EXPECT_EQ(blend_style_curves("warm", "no_such_style", 0.0), universal);  // weight 0: all secondary
    EXPECT_TRUE(blend_style_curves("universal", "", 1.0)["low_mid"].is_number_float());
}

TEST(StyleBlend, ControlsMixNumbersKeepWinnersAndCombineFlags) {
    const text::Json primary{{"compression", 0.4},
                           {"comp_mode", "punchy"},
                           {"drive", nullptr},
                           {"soothe", false},
                           {"width_pct", 103.0},
                           {"harshness", "n/a"},
                           {"bass_control_amount", 0.06},
                           {"bass_control_max_reduction_db", 1.7},
                           {"dyneq_q", {0.7, 1.0, "x"}},
                           {"dyneq_freq", {100.0, 300.0}},
                           {"bass_mono", 90.0},
                           {"dc_remove", false},
                           {"true_peak_safety_lock", false}};
    const text::Json secondary{{"compression", 0.2},
                             {"comp_mode", "glue"},
                             {"drive", 0.3},
                             {"soothe", 0.2},
                             {"de_ess", 0.1},
                             {"width_pct", 104},
                             {"harshness", 0.2},
                             {"bass_control_amount", 0.02},
                             {"bass_control_max_reduction_db", 1.5},
                             {"dyneq_q", {1.7, 2.0, 3.0}},
                             {"dyneq_freq", {100.0, 300.0, 1500.0}},
                             {"bass_mono", nullptr},
                             {"dc_remove", true}};
    const text::Json out = blend_control_defaults(primary, secondary, 0.5);
    const text::Json expected{{"compression", 0.3},
                            {"comp_mode", "punchy"},
                            {"drive", 0.15},                      // null counts as 0
                            {"soothe", 0.1},                      // false counts as 0
                            {"width_pct", 103.5},                 // blending drops the whole-number rounding
                            {"harshness", "n/a"},                 // not a number: the primary's value stays
                            {"bass_control_amount", 0.0},         // 0.04 is below the 0.05 floor
                            {"bass_control_max_reduction_db", 1.6},
                            {"dyneq_q", {1.2, 1.5, "x"}},
                            {"dyneq_freq", {100.0, 300.0}},       // lengths differ: the primary's list stays
                            {"bass_mono", 90.0},
                            {"dc_remove", true},
                            {"true_peak_safety_lock", true},      // missing in the secondary counts as on
                            {"de_ess", 0.1}};                     // only in the secondary: appended
    EXPECT_EQ(out, expected);
}

TEST(StyleBlend, BlendingTwoControlRecordsKeepsTheRecordShape) {
    const text::Json focus{{"lufs", -12.0},
                         {"crest_factor_db", 11.0},
                         {"correlation", 0.6},
                         {"spectral_balance",
                          {{"sub", -1.0}, {"low", 1.0}, {"low_mid", 0.5}, {"mid", 0.0}, {"high_mid", 0.5}, {"presence", 0.0}, {"air", -1.0}}}};
    const text::Json a = recommended_control_defaults(focus, "open");
    const text::Json b = recommended_control_defaults(focus, "warm");
    const text::Json out = blend_control_defaults(a, b, 0.75);
    ASSERT_EQ(out.size(), CONTROL_KEYS.size());
    std::size_t i = 0;
    for (auto it = out.begin(); it != out.end(); ++it, ++i) {
        EXPECT_EQ(it.key(), CONTROL_KEYS[i]);
    }
    EXPECT_EQ(out["bass_mono"], std::max(a["bass_mono"].get<double>(), b["bass_mono"].get<double>()));
    EXPECT_EQ(out["drive_character"], a["drive_character"]);
    EXPECT_EQ(out["dyneq_type"], a["dyneq_type"]);
    EXPECT_EQ(out["width_pct"], std::nearbyint((0.75 * a["width_pct"].get<double>() + 0.25 * b["width_pct"].get<double>()) * 100) / 100);
    EXPECT_EQ(blend_control_defaults(a, b, 1.0), blend_control_defaults(a, a, 0.3));
}

}  // namespace
}  // namespace velmar::master
