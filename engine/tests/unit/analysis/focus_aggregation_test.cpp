#include "analysis/focus_aggregation.h"

#include <gtest/gtest.h>

namespace velmar::master {
namespace focus_aggregation_test {

text::Json balance(double presence, double air) {
    return text::Json{{"sub", -1.0}, {"low", 1.0},  {"low_mid", 0.5},   {"mid", 0.0},
                    {"high_mid", 0.2}, {"presence", presence}, {"air", air}};
}

text::Json focus_record() {
    return text::Json{{"lufs", -11.5},
                    {"crest_factor_db", 10.2},
                    {"correlation", 0.71},
                    {"spectral_balance", balance(0.4, -0.6)},
                    {"band_dynamics", {{"sub", 9.0}, {"high_mid", 11.0}, {"presence", 12.0}, {"air", 13.0}}},
                    {"onset_rate", 1.9},
                    {"low_end_variation_db", 1.1},
                    {"loudness_range", 6.3}};
}

TEST(FocusAggregation, FewerThanTwoUsableSectionsReturnTheFocusUnchanged) {
    const text::Json focus = focus_record();
    const text::Json one_usable = text::Json::array({
        {{"start_sec", 10.0}, {"spectral_balance", balance(3.0, 3.0)}, {"lufs", -8.0}},
        {{"start_sec", 40.0}, {"duration_sec", 0.0}},            // timing fields only
        {{"start_sec", 70.0}, {"spectral_balance", nullptr}},    // not an object
    });
    EXPECT_EQ(aggregate_focus_for_controls(focus, one_usable), focus);
    EXPECT_EQ(aggregate_focus_for_controls(focus, text::Json::array()), focus);
    EXPECT_EQ(aggregate_focus_for_controls(text::Json("text"), one_usable), text::Json("text"));
}

TEST(FocusAggregation, TwoSectionsTakeTheWorstTopAndDensityEvidence) {
    const text::Json focus = focus_record();
    const text::Json sections = text::Json::array({
        {{"start_sec", 12.0},
         {"lufs", -10.0},
         {"crest_factor_db", 9.1},
         {"spectral_balance", balance(1.5, -2.0)},
         {"band_dynamics", {{"high_mid", 14.0}, {"presence", nullptr}, {"air", 10.0}}},
         {"onset_rate", 2.5}},
        {{"start_sec", 61.0},
         {"lufs", -9},
         {"crest_factor_db", 9.8},
         {"spectral_balance", balance(0.9, -1.1)},
         {"band_dynamics", {{"high_mid", 12.0}, {"presence", 15.5}}},
         {"low_end_variation_db", 2.4}},
    });
    const text::Json out = aggregate_focus_for_controls(focus, sections);

    const text::Json expected_balance{{"sub", -1.0}, {"low", 1.0},  {"low_mid", 0.5},  {"mid", 0.0},
                                    {"high_mid", 0.2}, {"presence", 1.5}, {"air", -1.1}};
    EXPECT_EQ(out["spectral_balance"], expected_balance);
    const text::Json expected_dynamics{{"sub", 9.0}, {"high_mid", 14.0}, {"presence", 15.5}, {"air", 10.0}};
    EXPECT_EQ(out["band_dynamics"], expected_dynamics);
    EXPECT_EQ(out["crest_factor_db"], 9.1);
    EXPECT_EQ(out["onset_rate"], 2.5);
    EXPECT_EQ(out["low_end_variation_db"], 2.4);
    EXPECT_TRUE(out["lufs"].is_number_integer());  // the winning value keeps its type
    EXPECT_EQ(out["lufs"], -9);
    EXPECT_EQ(out["correlation"], 0.71);
    EXPECT_EQ(out["loudness_range"], 6.3);

    // Key order of the focus is kept and the focus itself is untouched.
    auto a = focus.begin();
    for (auto b = out.begin(); b != out.end(); ++a, ++b) {
        EXPECT_EQ(a.key(), b.key());
    }
    EXPECT_EQ(focus, focus_record());
}

TEST(FocusAggregation, ValuesNoSectionCarriesStayAsTheFocusHadThem) {
    text::Json focus = focus_record();
    focus.erase("band_dynamics");
    const text::Json sections = text::Json::array({
        {{"spectral_balance", {{"sub", 4.0}}}, {"lufs", nullptr}},
        {{"spectral_balance", {{"mid", 4.0}}}, {"lufs", "loud"}},
    });
    const text::Json out = aggregate_focus_for_controls(focus, sections);
    EXPECT_EQ(out, focus);  // no top band, no dynamics, no numeric section values
}

}  // namespace
}  // namespace velmar::master
