// Applying a suggestion as a rule over plain settings: what each control gets, the gaps the
// suggestion leaves, the clamps and the older four-band lists; and keeping barred sections.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/suggestion_apply.h"

namespace velmar::settings {
namespace suggestion_apply_test {

model::Analysis suggestionApplyAnalysis() {
    model::Analysis a;
    a.truePeakDB = -3.0;
    a.correlation = 0.5;
    model::Suggestion s;
    s.preset = "neutral";
    s.target = "streaming";
    a.suggestion = s;
    return a;
}

model::LiveSettings applied(const model::Analysis& analysis, model::LiveSettings s = {}) {
    applySuggestionValues(s, analysis, *analysis.suggestion, {}, {});
    return s;
}

TEST(SuggestionApply, TheTargetIsTheBuiltInCDTargetWhateverTheSuggestionSays) {
    const model::LiveSettings s = applied(suggestionApplyAnalysis());
    EXPECT_EQ(s.target.id, "cd");
    EXPECT_EQ(s.selectedPresetID, "neutral");
}

TEST(SuggestionApply, FourBandDynamicEQListsWidenToSixAndAreClamped) {
    model::Analysis a = suggestionApplyAnalysis();
    a.suggestion->dynEqFreq = std::vector<double>{50, 150, 900, 2000};
    a.suggestion->dynEqRangeDB = std::vector<double>{0.5, 20};
    a.suggestion->dynEqQ = std::vector<double>{0.1, 200, 2, 3, 4, 5, 6};
    a.suggestion->dynEqMode = std::vector<std::string>{"fixed", "balance", "loud"};
    a.suggestion->dynEqType = std::vector<std::string>{"high_shelf", "cone", "low_shelf", "high_shelf"};
    const model::LiveSettings s = applied(a);
    EXPECT_EQ(s.dynEqFreq, (std::vector<double>{50, 150, 1500, 1500, 5000, 5000}));
    EXPECT_EQ(s.dynEqRangeDB, (std::vector<double>{1, 12, 4, 4, 4, 4}));
    EXPECT_EQ(s.dynEqQ, (std::vector<double>{0.3, 100, 2, 3, 4, 5}));
    using M = model::DynamicEQBandMode;
    EXPECT_EQ(s.dynEqMode, (std::vector<M>{M::fixed, M::balance, M::dynamic, M::dynamic, M::dynamic, M::dynamic}));
    using T = model::DynamicEQBandType;
    EXPECT_EQ(s.dynEqType, (std::vector<T>{T::high_shelf, T::bell, T::bell, T::low_shelf, T::bell, T::high_shelf}));
}

TEST(SuggestionApply, ListsTheSuggestionLacksKeepOrTakeTheirDefaults) {
    model::LiveSettings before;
    before.dynEqQ = {1, 1, 1, 1, 1, 1};
    before.dynEqSensitivity = {0.9, 0.9, 0.9, 0.9, 0.9, 0.9};
    const model::LiveSettings s = applied(suggestionApplyAnalysis(), before);
    EXPECT_EQ(s.dynEqQ, before.dynEqQ);  // kept
    EXPECT_EQ(s.dynEqSensitivity, (std::vector<double>(6, 0.5)));  // defaults
}

TEST(SuggestionApply, WidthsPastTheLimitsStopAtSixtyAndOneFiftyAndTheOverallWidthIsNeutral) {
    model::Analysis a = suggestionApplyAnalysis();
    a.suggestion->aiLowWidthDelta = -80.0;
    a.suggestion->aiHighWidthDelta = 80.0;
    model::LiveSettings before;
    before.widthPct = 130.0;
    const model::LiveSettings s = applied(a, before);
    EXPECT_EQ(s.widthPct, 100.0);
    EXPECT_EQ(s.widthLowPct, 60.0);
    EXPECT_EQ(s.widthLowMidPct, 100.0);
    EXPECT_EQ(s.widthHighMidPct, 100.0);
    EXPECT_EQ(s.widthHighPct, 150.0);
    EXPECT_EQ(s.bassMono, 0.0);
}

TEST(SuggestionApply, PresenceAndHighMidFollowTheLayoutTheSuggestionWasWrittenIn) {
    model::Analysis older = suggestionApplyAnalysis();
    older.suggestion->dynEqHighMidAmt = 0.4;
    model::LiveSettings s = applied(older);
    EXPECT_EQ(s.dynEqPresenceAmt, 0.4);
    EXPECT_EQ(s.dynEqHighMidAmt, 0.0);
    model::Analysis six = suggestionApplyAnalysis();
    six.suggestion->dynEqPresenceAmt = 0.2;
    s = applied(six);
    EXPECT_EQ(s.dynEqPresenceAmt, 0.2);
    EXPECT_EQ(s.dynEqHighMidAmt, 0.0);
}

TEST(SuggestionApply, LowEndLevelerReductionWithoutASuggestedValue) {
    struct Case {
        double amount;
        double expected;
    };
    for (const Case c : {Case{0.005, 3.0}, Case{0.5, 4.0}, Case{0.1, 1.0}}) {
        model::Analysis a = suggestionApplyAnalysis();
        a.suggestion->bassControlAmount = c.amount;
        EXPECT_EQ(applied(a).bassControlMaxReductionDB, c.expected) << c.amount;
    }
}

TEST(SuggestionApply, UnknownWordsFallBackAndAnUnsupportedOversamplingKeepsTheSetting) {
    model::Analysis a = suggestionApplyAnalysis();
    a.suggestion->saturatorOversample = 8;
    a.suggestion->compressionMode2 = "smash";
    a.suggestion->limiterReleaseStyle = "slow";
    a.suggestion->analogDepthEra = "future";
    a.suggestion->limiterArchitecture = "Adaptive";
    a.suggestion->sootheMode = "extreme";
    model::LiveSettings before;
    before.saturatorOversample = 4;
    const model::LiveSettings s = applied(a, before);
    EXPECT_EQ(s.saturatorOversample, 4);
    EXPECT_EQ(s.compressionMode2, "glue");
    EXPECT_EQ(s.limiterReleaseStyle, model::LimiterReleaseStyle::clean);
    EXPECT_EQ(s.analogDepthEra, model::AnalogDepthEra::console);
    EXPECT_EQ(s.limiterArchitecture, model::LimiterArchitecture::classic);
    EXPECT_EQ(s.sootheMode, "balanced");
    EXPECT_EQ(s.sootheStereo, "linked");
    EXPECT_TRUE(s.analogDepthEnabled);
}

TEST(SuggestionApply, CleanupGapsComeFromTheAnalysis) {
    struct Case {
        const char* name;
        double truePeakDB;
        model::SpectralBalance balance;
        double clickPop, subRumble, harshness;
    };
    model::SpectralBalance heavyLow;
    heavyLow.sub = 5.0;
    heavyLow.low = 3.0;  // m = 4: (4 - 0.8) / 4.2 = 0.76, capped at 0.55
    model::SpectralBalance edgy;
    edgy.highMid = 2.0;
    edgy.presence = 3.0;  // h = 2.5: (2.5 - 1) * 0.25 = 0.375
    const Case cases[] = {
        {"hot peak", -0.3, {}, 0.12, 0.0, 0.0},
        {"peak at the line", -0.4, {}, 0.0, 0.0, 0.0},
        {"heavy low end", -3.0, heavyLow, 0.0, 0.55, 0.0},
        {"edgy top", -3.0, edgy, 0.0, 0.0, 0.375},
    };
    for (const Case& c : cases) {
        model::Analysis a = suggestionApplyAnalysis();
        a.truePeakDB = c.truePeakDB;
        a.spectralBalance = c.balance;
        const model::LiveSettings s = applied(a);
        EXPECT_EQ(s.clickPop, c.clickPop) << c.name;
        EXPECT_DOUBLE_EQ(s.subRumble, c.subRumble) << c.name;
        EXPECT_DOUBLE_EQ(s.harshness, c.harshness) << c.name;
    }
    // The decision focus, when present, gives the balance; the true peak stays the whole song's.
    model::Analysis focused = suggestionApplyAnalysis();
    focused.truePeakDB = -0.1;
    model::AnalysisFocus focus;
    focus.spectralBalance = heavyLow;
    focus.truePeakDB = -6.0;
    focused.decisionFocus = focus;
    const model::LiveSettings s = applied(focused);
    EXPECT_EQ(s.subRumble, 0.55);
    EXPECT_EQ(s.clickPop, 0.12);
}

TEST(SuggestionApply, ToneTargetOffsetsMoveTheNonFilterBands) {
    model::Analysis a = suggestionApplyAnalysis();
    model::TonalPlan plan;
    model::TonalPlanBand hs;
    hs.id = "hs";
    hs.type = "highShelf";
    hs.freq = 10000;
    hs.gain = 4.5;
    hs.enabled = true;
    plan.bands = {hs};
    a.tonalPlan = plan;
    model::SpectralBalance target;
    target.air = 3.0;
    a.toneTarget = target;
    const model::LiveSettings s = applied(a);
    ASSERT_EQ(s.eqBands.size(), 8u);
    EXPECT_EQ(s.eqBands[6].id, "hs");
    EXPECT_GT(s.eqBands[6].gain, 4.5);
    EXPECT_LE(s.eqBands[6].gain, 4.8);
    EXPECT_EQ(s.eqBands[0].gain, 0.0);  // the high-pass takes no offset
}

TEST(SuggestionApply, PrecisionExtensionsStartOverAtSixCutsInStereo) {
    model::LiveSettings before;
    before.precision.directions = {model::DynamicEQDirection::boost};
    before.precision.routing = {model::DynamicEQRouting::side, model::DynamicEQRouting::mid};
    before.precision.stereo.recoverEnabled = true;
    const model::LiveSettings s = applied(suggestionApplyAnalysis(), before);
    EXPECT_EQ(s.precision.directions, std::vector<model::DynamicEQDirection>(6, model::DynamicEQDirection::cut));
    EXPECT_EQ(s.precision.routing, std::vector<model::DynamicEQRouting>(6, model::DynamicEQRouting::stereo));
    EXPECT_TRUE(s.precision.stereo.recoverEnabled);
}

TEST(SuggestionApply, ABarredSectionKeepsItsPriorValues) {
    model::MasteringState prior;
    prior.widthPct = 120.0;
    prior.widthLowPct = 70.0;
    prior.widthHighPct = 140.0;
    prior.bassMono = 90.0;
    prior.stereoEnabled = false;
    prior.intensity = 0.4;
    model::SmartAnalysisPermissions permissions;
    permissions.stereo = false;
    SmartSettings s;
    s.live = applied(suggestionApplyAnalysis());
    s.intensity = 0.9;
    const auto kept = keepBarredSections(s, prior, permissions);
    EXPECT_EQ(kept, std::vector<model::SmartSection>{model::SmartSection::stereo});
    EXPECT_EQ(s.live.widthPct, 120.0);
    EXPECT_EQ(s.live.widthLowPct, 70.0);
    EXPECT_EQ(s.live.widthHighPct, 140.0);
    EXPECT_EQ(s.live.bassMono, 90.0);
    EXPECT_FALSE(s.live.stereoEnabled);
    EXPECT_EQ(s.intensity, 0.9);  // loudness was allowed

    permissions = {};
    permissions.loudness = false;
    permissions.tone = false;
    s.live = applied(suggestionApplyAnalysis());
    const auto keptTwo = keepBarredSections(s, prior, permissions);
    EXPECT_EQ(keptTwo, (std::vector<model::SmartSection>{model::SmartSection::tone, model::SmartSection::loudness}));
    EXPECT_EQ(s.intensity, 0.4);
    EXPECT_EQ(s.live.target, prior.target);
}

// The barred-section step keeps a set of its own: the saturator's bands, crossovers and phase with
// colour and the notches with character, but not Clarity or air; colour is kept before character.
TEST(SuggestionApply, BarredColourAndCharacterKeepTheirOwnSet) {
    model::MasteringState prior;
    prior.drive = 0.7;
    prior.saturatorXover1 = 150.0;
    prior.saturatorXover2 = 4500.0;
    prior.saturatorLinearPhase = true;
    prior.saturatorBands[0].drive = 0.9;
    prior.analogDepthEnabled = false;
    prior.soothe = 0.6;
    prior.sootheStereo = "side";
    model::ResonanceNotch notch;
    notch.id = "n1";
    prior.resonanceNotches = {notch};
    prior.harshness = 0.3;
    prior.air = 0.8;
    prior.airMaxReductionDB = 11.0;
    prior.clarity = model::ClaritySettings{};
    prior.clarity->amount = 0.9;
    model::SmartAnalysisPermissions permissions;
    permissions.character = false;
    permissions.color = false;
    SmartSettings s;
    s.live = applied(suggestionApplyAnalysis());
    const model::LiveSettings suggested = s.live;
    const auto kept = keepBarredSections(s, prior, permissions);
    EXPECT_EQ(kept, (std::vector<model::SmartSection>{model::SmartSection::color, model::SmartSection::character}));
    EXPECT_EQ(s.live.drive, 0.7);
    EXPECT_EQ(s.live.saturatorXover1, 150.0);
    EXPECT_EQ(s.live.saturatorXover2, 4500.0);
    EXPECT_TRUE(s.live.saturatorLinearPhase);
    EXPECT_EQ(s.live.saturatorBands[0].drive, 0.9);
    EXPECT_FALSE(s.live.analogDepthEnabled);
    EXPECT_EQ(s.live.soothe, 0.6);
    EXPECT_EQ(s.live.sootheStereo, "side");
    ASSERT_EQ(s.live.resonanceNotches.size(), 1u);
    EXPECT_EQ(s.live.resonanceNotches[0].id, "n1");
    EXPECT_EQ(s.live.harshness, 0.3);
    // Air and Clarity keep what the suggestion gave them.
    EXPECT_EQ(s.live.air, suggested.air);
    EXPECT_EQ(s.live.airMaxReductionDB, suggested.airMaxReductionDB);
    EXPECT_EQ(s.live.clarity, suggested.clarity);
    // The other sections keep the suggestion's values.
    EXPECT_EQ(s.live.widthLowPct, suggested.widthLowPct);
    EXPECT_EQ(s.live.compression, suggested.compression);
}

}  // namespace suggestion_apply_test
}  // namespace velmar::settings
