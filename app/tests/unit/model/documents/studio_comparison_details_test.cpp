// The named values of a Studio section's settings and the list of what differs between two sides:
// raw texts decide, display texts are shown, titles come sorted, a missing side reads "Not present".
#include "model/documents/studio_comparisons.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::model {
namespace studio_comparison_details_test {

using Details = std::vector<StudioComparisonDifference>;

StudioProcessorSettings wrap(auto payload) { return StudioProcessorSettings{payload}; }

Details diff(auto a, auto b) { return StudioComparisonDetails::differences(wrap(a), wrap(b)); }

EQBandParam band(std::string id, EQBandType type, double freq, double gain) {
    EQBandParam b;
    b.id = std::move(id);
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    return b;
}

TEST(StudioComparisonDetailsTest, IdenticalSettingsGiveNothing) {
    ToneSettings tone;
    tone.eqBands = {band("b1", EQBandType::bell, 1000, 2)};
    EXPECT_TRUE(diff(tone, tone).empty());
    ToneSettings other = tone;
    other.adaptiveBalancePreviousDynamicEQ = DynamicEQProfile{};
    EXPECT_TRUE(diff(tone, other).empty());
}

TEST(StudioComparisonDetailsTest, RawTextsDecideEvenWhenTheDisplaysAgree) {
    DynamicsSettings a, b;
    a.compression = 0.5;
    b.compression = 0.504;
    EXPECT_EQ(diff(a, b), (Details{{"Compression 1 Amount", "Compression 1 Amount", "50%", "50%"}}));
    // 0 and -0 read as different values.
    LoudnessSettings zero, negativeZero;
    negativeZero.inputGainDB = -0.0;
    EXPECT_EQ(diff(zero, negativeZero), (Details{{"Input Gain", "Input Gain", "0.00 dB", "-0.00 dB"}}));
}

TEST(StudioComparisonDetailsTest, DisplayFormsByUnit) {
    struct Case {
        std::string title;
        std::string display;
    };
    CharacterSettings base;
    CharacterSettings moved = base;
    moved.sootheMaxReductionDB = -1.5;  // dB: two decimals and a space
    moved.deMud = 0.126;                // a fraction as a whole percent
    moved.sootheLowHz = 119.6;          // Hz: no decimals
    moved.sootheMode = "balanced mode";
    const auto list = diff(base, moved);
    for (const Case& c : {Case{"Smoothness Max Reduction", "-1.50 dB"}, Case{"De-Mud", "13%"},
                          Case{"Smoothness Low Frequency", "120 Hz"}, Case{"Smoothness Profile", "Balanced Mode"}}) {
        const auto found = std::find_if(list.begin(), list.end(), [&](const auto& d) { return d.title == c.title; });
        ASSERT_NE(found, list.end()) << c.title;
        EXPECT_EQ(found->b, c.display) << c.title;
    }
    StereoSettings stereo;
    StereoSettings wide = stereo;
    wide.widthPct = 125.0;
    EXPECT_EQ(diff(stereo, wide), (Details{{"Global Width", "Global Width", "100%", "125%"}}));
}

TEST(StudioComparisonDetailsTest, OversampleReadsOffForOneAndATimesSignOtherwise) {
    ColorSettings one, two;
    one.saturatorOversample = 1;
    two.saturatorOversample = 2;
    EXPECT_EQ(diff(one, two), (Details{{"Oversample", "Oversample", "Off", "2\u00d7"}}));
}

TEST(StudioComparisonDetailsTest, AnExtraBandIsNotPresentOnTheOtherSideAndAFilterHasNoGain) {
    ToneSettings a;
    a.eqBands = {band("hp", EQBandType::highpass, 30, 0)};
    ToneSettings b = a;
    b.eqBands.push_back(band("b2", EQBandType::bell, 800, 1.5));
    const auto added = diff(a, b);
    ASSERT_FALSE(added.empty());
    for (const auto& d : added) {
        EXPECT_EQ(d.title.rfind("EQ b2 ", 0), 0u) << d.title;
        EXPECT_EQ(d.a, "Not present");
    }
    const auto gain = std::find_if(added.begin(), added.end(), [](const auto& d) { return d.title == "EQ b2 Gain"; });
    ASSERT_NE(gain, added.end());
    EXPECT_EQ(gain->b, "1.50 dB");

    ToneSettings filterGain = a;
    filterGain.eqBands[0].gain = 6.0;
    EXPECT_TRUE(diff(a, filterGain).empty());
    ToneSettings filterFreq = a;
    filterFreq.eqBands[0].freq = 40.0;
    EXPECT_EQ(diff(a, filterFreq), (Details{{"EQ hp Frequency", "EQ hp Frequency", "30 Hz", "40 Hz"}}));
}

TEST(StudioComparisonDetailsTest, ThreeNotchesAgainstTwoListTheThirdsFiveValues) {
    CharacterSettings a;
    a.resonanceNotches = {ResonanceNotch{}, ResonanceNotch{}, ResonanceNotch{}};
    CharacterSettings b;
    b.resonanceNotches = {ResonanceNotch{}, ResonanceNotch{}};
    const auto list = diff(a, b);
    ASSERT_EQ(list.size(), 5u);
    const std::vector<std::string> titles{"Fixed Cut 3 Depth", "Fixed Cut 3 Enabled", "Fixed Cut 3 Field",
                                          "Fixed Cut 3 Frequency", "Fixed Cut 3 Q"};
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].title, titles[i]);
        EXPECT_EQ(list[i].b, "Not present");
    }
}

TEST(StudioComparisonDetailsTest, TitlesAreSortedAsText) {
    CharacterSettings a;
    CharacterSettings b = a;
    b.airEnabled = !a.airEnabled;
    b.air = 0.7;
    b.dcRemove = !a.dcRemove;
    b.clarity.enabled = !a.clarity.enabled;
    b.clarity.lowHz = 900;
    std::vector<std::string> titles;
    for (const auto& d : diff(a, b)) titles.push_back(d.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Air", "Air Amount", "Clarity", "Clarity Low", "DC Removal"}));
}

TEST(StudioComparisonDetailsTest, SectionNamesReadBack) {
    for (StudioProcessor p : kStudioProcessors) EXPECT_EQ(studioProcessorFromRawValue(studioProcessorRawValue(p)), p);
    EXPECT_EQ(studioProcessorRawValue(StudioProcessor::character), "Character");
    EXPECT_FALSE(studioProcessorFromRawValue("tone").has_value());
}

}  // namespace studio_comparison_details_test
}  // namespace velmar::model
