// The Direction card's words over plain settings: the confidence borders, the four tiles' texts
// and facts on each side of their thresholds, the hero's states, the Sound Context choices, the
// boundaries' "Allow all" and the preset name proposal.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "ui/studio/direction/direction_texts.h"

namespace velmar::ui::studio::direction {
namespace {

using model::MusicGenreFamily;

model::LiveSettings fresh() {
    settings::SettingsStore store;
    return store.liveSettings();
}

model::EQBandParam band(const std::string& id, model::EQBandType type, double freq, double gain, bool enabled = true) {
    model::EQBandParam b;
    b.id = id;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.enabled = enabled;
    return b;
}

model::EQBandParam bell(const std::string& id, double freq, double gain) {
    return band(id, model::EQBandType::bell, freq, gain);
}

TEST(DirectionTexts, ConfidenceLevelsMeetAtTheirLowerBorders) {
    const struct {
        double confidence;
        const char* word;
    } cases[] = {{0.72, "High"},       {0.7199, "Moderate"},   {0.71, "Moderate"}, {0.46, "Moderate"},
                 {0.4599, "Exploratory"}, {0.45, "Exploratory"}, {1.0, "High"},      {0.0, "Exploratory"}};
    for (const auto& c : cases) {
        EXPECT_EQ(confidenceWord(confidenceLevel(c.confidence)), QString::fromLatin1(c.word)) << c.confidence;
    }
}

TEST(DirectionTexts, ProbabilityShowsWholePercentAndItsShareOfTheBar) {
    EXPECT_EQ(probabilityPercent(0.125), 13);  // 12.5 rounds away from zero
    EXPECT_EQ(probabilityPercent(0.124), 12);
    EXPECT_DOUBLE_EQ(probabilityBarFraction(0.125), 0.125);
    EXPECT_DOUBLE_EQ(probabilityBarFraction(1.4), 1.0);
    EXPECT_DOUBLE_EQ(probabilityBarFraction(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST(DirectionTexts, ToneSummaryCountsMovesFromAQuarterDecibel) {
    auto s = fresh();
    EXPECT_EQ(toneSummary(s, false), "Pending");
    EXPECT_EQ(toneDetail(s, false), "EQ + cleanup");

    s.eqBands = {bell("x1", 100, -0.2499)};
    EXPECT_EQ(toneSummary(s, true), "Flat EQ");
    s.eqBands = {bell("x1", 100, -0.25)};
    EXPECT_EQ(toneSummary(s, true), "1 move · X1 -0.2");  // "%.1f" of -0.25 keeps the minus sign
    s.eqBands = {bell("pr", 100, 0.25)};
    EXPECT_EQ(toneSummary(s, true), "1 move · Presence +0.2");
    // Equal magnitudes name the earlier band; filters and switched-off bands are no moves.
    s.eqBands = {band("hp", model::EQBandType::highpass, 30, 6), bell("x1", 200, -1.5), bell("x2", 3000, 1.5),
                 band("x3", model::EQBandType::bell, 5000, 4, false)};
    EXPECT_EQ(toneSummary(s, true), "2 moves · X1 -1.5");
}

TEST(DirectionTexts, ToneDetailNamesOnlyTheEnabledPassFilters) {
    auto s = fresh();
    const struct {
        std::vector<model::EQBandParam> bands;
        const char* detail;
    } cases[] = {
        {{band("lp", model::EQBandType::lowpass, 19950, 0)}, "LP 20k"},
        {{band("lp", model::EQBandType::lowpass, 19949, 0)}, "LP 19.9k"},
        {{band("lp", model::EQBandType::lowpass, 18000, 0)}, "LP 18.0k"},
        {{band("hp", model::EQBandType::highpass, 30.5, 0)}, "HP 31 Hz"},
        {{band("hp", model::EQBandType::highpass, 30.4, 0), bell("b1", 1000, 3),
          band("lp", model::EQBandType::lowpass, 18000, 0)},
         "HP 30 Hz · LP 18.0k"},
        {{band("hp", model::EQBandType::highpass, 30, 0, false), band("lp", model::EQBandType::lowpass, 18000, 0, false),
          bell("b1", 1000, 3)},
         "No filters"},
    };
    for (const auto& c : cases) {
        s.eqBands = c.bands;
        EXPECT_EQ(toneDetail(s, true), QString::fromUtf8(c.detail));
    }
}

TEST(DirectionTexts, ToneReadoutShowsTheFourLargestByFrequency) {
    auto s = fresh();
    s.eqBands = {bell("a", 8000, 1.0), bell("b", 100, -3.0), bell("c", 500, 0.5), bell("d", 2000, 2.0),
                 bell("e", 4000, -2.0), band("hp", model::EQBandType::highpass, 30, 9)};
    const auto readout = settingReadout(model::SmartSection::tone, s);
    EXPECT_EQ(readout.title, "EQ BAND GAINS");
    const std::vector<SettingFact> expected = {
        {"B", "-3.0 dB"}, {"D", "+2.0 dB"}, {"E", "-2.0 dB"}, {"A", "+1.0 dB"}};
    EXPECT_EQ(readout.facts, expected);
}

TEST(DirectionTexts, StereoSummaryFollowsCorrelationThenWidths) {
    auto s = fresh();
    EXPECT_EQ(stereoSummary(s, std::nullopt), "Pending");
    const struct {
        double correlation, lowMid, highMid;
        const char* text;
    } cases[] = {
        {0.5, 98, 104, "Natural"},     {0.5, 97.9, 104, "Tighter lows"}, {0.5, 98, 104.1, "Wider highs"},
        {0.5, 97, 106, "Band-shaped"}, {0.1799, 97, 106, "Stabilized"},  {0.8601, 97, 106, "Opened"},
        {0.18, 98, 104, "Natural"},    {0.86, 97, 104, "Tighter lows"},
    };
    for (const auto& c : cases) {
        s.widthLowMidPct = c.lowMid;
        s.widthHighMidPct = c.highMid;
        EXPECT_EQ(stereoSummary(s, c.correlation), QString::fromLatin1(c.text)) << c.correlation;
    }
}

TEST(DirectionTexts, StereoCorrelationPrefersTheDecisionFocus) {
    model::Analysis analysis;
    analysis.correlation = 0.9;
    EXPECT_EQ(stereoCorrelation(analysis), 0.9);
    analysis.decisionFocus = model::AnalysisFocus{};
    analysis.decisionFocus->correlation = 0.3;
    EXPECT_EQ(stereoCorrelation(analysis), 0.3);
    EXPECT_EQ(stereoCorrelation(std::nullopt), std::nullopt);
}

TEST(DirectionTexts, DynamicsNamesItsActiveProcessors) {
    auto s = fresh();
    s.compression = 0;
    s.compression2 = 0;
    s.bassControlAmount = 0;
    s.impactLowAttack = s.impactLowSustain = s.impactMidAttack = s.impactMidSustain = s.impactHighAttack =
        s.impactHighSustain = 0;
    EXPECT_EQ(dynamicsSummary(s), "Off");
    s.bassControlAmount = 0.5;
    EXPECT_EQ(dynamicsSummary(s), "Leveler");
    EXPECT_EQ(dynamicsDetail(s), "Leveler");
    s.compression2 = 0.0101;
    EXPECT_EQ(dynamicsSummary(s), "2 processors");
    EXPECT_EQ(dynamicsDetail(s), "Compression · Leveler");
    s.impactHighSustain = -0.02;
    EXPECT_EQ(dynamicsSummary(s), "3 processors");
    s.dynamicsEnabled = false;
    EXPECT_EQ(dynamicsSummary(s), "Off");
    EXPECT_EQ(dynamicsDetail(s), "No dynamics moves");
}

TEST(DirectionTexts, LoudnessFactsCutTheTargetTowardZero) {
    auto s = fresh();
    s.target.lufs = -10.5;
    s.target.ceilingDBTP = -1.0;
    s.inputGainDB = 1.25;
    const auto readout = settingReadout(model::SmartSection::loudness, s);
    const std::vector<SettingFact> expected = {
        {"Target", "-10 LUFS"}, {"Ceiling", "-1.0 dBTP"}, {"Input", "+1.2 dB"}};
    EXPECT_EQ(readout.facts, expected);
    EXPECT_EQ(loudnessDetail(0.0, "TOO HOT"), "+0.0 dB in · Too Hot");
    EXPECT_EQ(loudnessDetail(-2.0, "WAITING"), "-2.0 dB in · Waiting");
}

TEST(DirectionTexts, WidthAndDynamicsFactsAreWholeNumbersAndNonFiniteReadsADash) {
    auto s = fresh();
    s.widthLowPct = 90.5;
    s.widthLowMidPct = 99.4;
    s.widthHighMidPct = std::numeric_limits<double>::quiet_NaN();
    s.widthHighPct = 110;
    const std::vector<SettingFact> widths = {{"Low", "91%"}, {"Low-mid", "99%"}, {"High-mid", "—"}, {"High", "110%"}};
    EXPECT_EQ(settingReadout(model::SmartSection::stereo, s).facts, widths);
    s.compression = 0.125;
    s.compression2 = 0.4;
    s.bassControlAmount = 0.3;
    s.impactLowAttack = 0.2;
    s.impactLowSustain = -0.15;
    const std::vector<SettingFact> dynamics = {{"Compression 1 / 2", "13% / 40%"},
                                               {"Low-End Leveler", "30%"},
                                               {"Low attack", "+20%"},
                                               {"Low body", "-15%"}};
    EXPECT_EQ(settingReadout(model::SmartSection::dynamics, s).facts, dynamics);
    EXPECT_TRUE(settingReadout(model::SmartSection::character, s).title.isEmpty());
}

TEST(DirectionTexts, TileGridIsFourColumnsUnlessWide) {
    EXPECT_EQ(tileGridShape(false).columns, 4);
    EXPECT_FALSE(tileGridShape(false).showsFacts);
    EXPECT_EQ(tileGridShape(true).columns, 2);
    EXPECT_TRUE(tileGridShape(true).showsFacts);
}

TEST(DirectionTexts, HeroStates) {
    const auto fresh = heroState({});
    EXPECT_EQ(fresh.subtitle, "Choose a strength, then analyze");
    EXPECT_EQ(fresh.analyseTitle, "Perform Smart Analysis");
    EXPECT_EQ(fresh.analyseSymbol, "wand.and.stars");
    EXPECT_TRUE(fresh.analyseIsPrimary);
    EXPECT_FALSE(fresh.showsRevert);
    EXPECT_TRUE(fresh.intentsEnabled);

    const auto applied = heroState({.analysed = true});
    EXPECT_EQ(applied.subtitle, "Smart settings applied");
    EXPECT_EQ(applied.analyseTitle, "Recheck Analysis");
    EXPECT_EQ(applied.analyseSymbol, "arrow.clockwise");
    EXPECT_FALSE(applied.analyseIsPrimary);
    EXPECT_FALSE(applied.showsRevert);

    const auto edited = heroState({.analysed = true, .hasSmartChanges = true});
    EXPECT_EQ(edited.subtitle, "Your adjustments · Smart starting point");
    EXPECT_TRUE(edited.showsRevert);

    for (const HeroInputs busy : {HeroInputs{.analyzing = true}, HeroInputs{.analysed = true, .initialProcessing = true}}) {
        const auto state = heroState(busy);
        EXPECT_FALSE(state.intentsEnabled);
        EXPECT_FALSE(state.analyseEnabled);
        EXPECT_EQ(state.analyseTip, "Smart Analysis is still running.");
    }
    EXPECT_EQ(intentTip(model::SmartIntent::competitive, true), "Intent is locked while Smart Analysis is running.");
    EXPECT_EQ(intentTip(model::SmartIntent::competitive, false), "Denser when the mix can take it");
    EXPECT_EQ(intentLabel(model::SmartIntent::transparent), "Gentle");
}

TEST(DirectionTexts, AllowAllIsOfferedUnlessEveryFieldIsOn) {
    auto p = model::SmartAnalysisPermissions::all();
    EXPECT_FALSE(allowAllEnabled(p));
    p.stems = false;
    EXPECT_TRUE(allowAllEnabled(p));
    p = model::SmartAnalysisPermissions::all();
    p.suggestRepairs = false;
    EXPECT_TRUE(allowAllEnabled(p));
    p = model::SmartAnalysisPermissions::all();
    p.color = false;
    EXPECT_TRUE(allowAllEnabled(p));
}

TEST(DirectionTexts, FamilyTapsKeepAtMostTwoInfluences) {
    const auto A = MusicGenreFamily::jazz, B = MusicGenreFamily::rockMetal, C = MusicGenreFamily::vocalPop;
    model::SmartGenreGuidance g;
    g = guidanceAfterTapping(g, A);
    EXPECT_EQ(g.primary, A);
    EXPECT_EQ(g.secondary, std::nullopt);
    g = guidanceAfterTapping(g, B);
    EXPECT_EQ(g.primary, A);
    EXPECT_EQ(g.secondary, B);
    EXPECT_DOUBLE_EQ(g.primaryWeight, 0.5);
    g.primaryWeight = 0.7;
    g = guidanceAfterTapping(g, C);  // replaces the secondary, keeps the blend
    EXPECT_EQ(g.primary, A);
    EXPECT_EQ(g.secondary, C);
    EXPECT_DOUBLE_EQ(g.primaryWeight, 0.7);
    g = guidanceAfterTapping(g, A);  // deselecting the primary promotes the secondary
    EXPECT_EQ(g.primary, C);
    EXPECT_EQ(g.secondary, std::nullopt);
    EXPECT_DOUBLE_EQ(g.primaryWeight, 0.5);
    g = guidanceAfterTapping(g, B);
    g.primaryWeight = 0.3;
    g = guidanceAfterTapping(g, B);  // deselecting the secondary
    EXPECT_EQ(g.primary, C);
    EXPECT_EQ(g.secondary, std::nullopt);
    EXPECT_DOUBLE_EQ(g.primaryWeight, 0.5);
}

TEST(DirectionTexts, ContextApplyButton) {
    const auto noFile = contextApplyState(false, false, false);
    EXPECT_FALSE(noFile.enabled);
    EXPECT_EQ(noFile.title, "Analyze with Context");
    EXPECT_EQ(noFile.disabledReason, "Load an audio file before analyzing.");
    const auto busy = contextApplyState(true, true, true);
    EXPECT_FALSE(busy.enabled);
    EXPECT_EQ(busy.title, "Apply & Recheck");
    EXPECT_EQ(busy.tip, "Smart Analysis is still running.");
    const auto ready = contextApplyState(true, false, false);
    EXPECT_TRUE(ready.enabled);
    EXPECT_TRUE(ready.disabledReason.isEmpty());
    EXPECT_EQ(ready.tip, "Run Smart Analysis with the selected Sound Context.");
    EXPECT_EQ(contextApplyState(true, false, true).tip, "Apply this Sound Context and recheck analysis.");
}

TEST(DirectionTexts, SuggestedPresetName) {
    model::Preset warm;
    warm.id = "warm";
    warm.label = "Warm";
    const std::vector<model::Preset> presets = {warm};
    EXPECT_EQ(suggestedCustomPresetName(std::nullopt, presets, "warm"), "Warm Preset");
    EXPECT_EQ(suggestedCustomPresetName(std::nullopt, presets, "other"), "Mastering Preset");
    EXPECT_EQ(suggestedCustomPresetName(std::nullopt, {}, "warm"), "Mastering Preset");
    model::CustomPreset mine;
    mine.name = "My  Loud";
    EXPECT_EQ(suggestedCustomPresetName(mine, presets, "warm"), "My  Loud");
}

}  // namespace
}  // namespace velmar::ui::studio::direction
