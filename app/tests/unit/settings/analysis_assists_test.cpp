// Adaptive Balance and the Low-End Leveler's auto detect on a plain store: when Adaptive Balance
// counts as active, the exact way back to the user's Dynamic EQ, the balance layout, the plan
// that corrects nothing, a malformed saved profile, and the leveler's hand-derived settings.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/analysis_assists.h"

namespace velmar::settings {
namespace analysis_assists_test {

using model::DynamicEQBandMode;
using model::DynamicEQBandType;
using model::DynamicEQDirection;
using model::DynamicEQProfile;
using model::DynamicEQResponse;
using model::DynamicEQRouting;
using model::LowEndResponse;

constexpr auto B = DynamicEQBandMode::balance;
constexpr auto D = DynamicEQBandMode::dynamic;
constexpr auto F = DynamicEQBandMode::fixed;

void setAmounts(SettingsStore& store, const std::vector<double>& a) {
    store.setDynEqLowAmt(a[0]);
    store.setDynEqLowMidAmt(a[1]);
    store.setDynEqMidAmt(a[2]);
    store.setDynEqPresenceAmt(a[3]);
    store.setDynEqHighMidAmt(a[4]);
    store.setDynEqHighAmt(a[5]);
}

std::vector<double> amounts(const SettingsStore& store) {
    return {store.dynEqLowAmt(),      store.dynEqLowMidAmt(),  store.dynEqMidAmt(),
            store.dynEqPresenceAmt(), store.dynEqHighMidAmt(), store.dynEqHighAmt()};
}

// A user's own Dynamic EQ that differs from every start value and from the balance layout.
void setUserDynamicEQ(SettingsStore& store) {
    setAmounts(store, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
    store.setDynEqSensitivity({0.1, 0.2, 0.3, 0.4, 0.6, 0.9});
    store.setDynEqRangeDB({2.0, 5.0, 6.0, 7.0, 8.0, 9.0});
    store.setDynEqResponse({DynamicEQResponse::fast, DynamicEQResponse::balanced, DynamicEQResponse::fast,
                            DynamicEQResponse::smooth, DynamicEQResponse::fast, DynamicEQResponse::balanced});
    store.setDynEqQ({1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    store.setDynEqType({DynamicEQBandType::bell, DynamicEQBandType::low_shelf, DynamicEQBandType::bell,
                        DynamicEQBandType::high_shelf, DynamicEQBandType::bell, DynamicEQBandType::bell});
    store.setDynEqMode({D, F, D, F, D, B});
    store.setDynEqFreq({80.0, 250.0, 1200.0, 2500.0, 6000.0, 12000.0});
    model::PrecisionSettings precision = store.precision();
    precision.directions = {DynamicEQDirection::boost, DynamicEQDirection::cut, DynamicEQDirection::boost,
                            DynamicEQDirection::cut,   DynamicEQDirection::cut, DynamicEQDirection::boost};
    precision.routing = {DynamicEQRouting::mid,  DynamicEQRouting::side,   DynamicEQRouting::stereo,
                         DynamicEQRouting::side, DynamicEQRouting::mid,    DynamicEQRouting::side};
    store.setPrecision(precision);
    store.setDynEqSoloBand(2);
    store.setDynEqDeltaListen(true);
}

model::AdaptiveBalancePlan planOf(const std::vector<double>& a, const std::vector<double>& r) {
    model::AdaptiveBalancePlan plan;
    for (size_t i = 0; i < 6; ++i) {
        plan.amounts[i] = a[i];
        plan.rangesDB[i] = r[i];
    }
    return plan;
}

TEST(AdaptiveBalanceState, CountsAsActiveOnlyWhileItCorrects) {
    struct Case {
        const char* name;
        std::vector<DynamicEQBandMode> modes;
        double largestAmount;
        bool saved;
        bool active;
    };
    const std::vector<Case> cases = {
        {"no balance band, saved profile", {D, D, D, D, D, D}, 0.5, true, false},
        {"six balance bands at 0, nothing saved", {B, B, B, B, B, B}, 0.0, false, false},
        {"six balance bands at 0.005, nothing saved", {B, B, B, B, B, B}, 0.005, false, false},
        {"six balance bands at 0.006, nothing saved", {B, B, B, B, B, B}, 0.006, false, true},
        {"one balance band, saved profile", {D, D, B, D, F, D}, 0.0, true, true},
        {"one balance band, nothing saved", {D, D, B, D, D, D}, 0.5, false, false},
        {"five balance bands, nothing saved", {B, B, B, B, B}, 0.5, false, false},
    };
    for (const Case& c : cases) {
        SettingsStore store;
        store.setDynEqMode(c.modes);
        setAmounts(store, {0.0, 0.0, 0.0, c.largestAmount, 0.0, 0.0});
        if (c.saved) store.setAdaptiveBalancePreviousDynamicEQ(currentDynamicEQProfile(SettingsStore{}));
        EXPECT_EQ(isAdaptiveBalanceActive(store), c.active) << c.name;
    }
}

TEST(AdaptiveBalanceState, OnThenOffPutsTheUsersDynamicEQBackExactlyWithOneCheckpointEachWay) {
    SettingsStore store;
    setUserDynamicEQ(store);
    const DynamicEQProfile before = currentDynamicEQProfile(store);
    const model::PrecisionSettings precisionBefore = store.precision();
    int checkpoints = 0;
    const Checkpoint checkpoint = [&] { ++checkpoints; };

    EXPECT_EQ(turnOnAdaptiveBalance(store, planOf({0.3, 0.0, 0.2, 0.0, 0.1, 0.72}, {1.5, 2.0, 2.5, 3.0, 1.5, 2.0}),
                                    checkpoint),
              "Adaptive Balance is set. Watch the moving EQ curve and audition Delta for excess reduction.");
    EXPECT_EQ(checkpoints, 1);
    EXPECT_TRUE(isAdaptiveBalanceActive(store));
    ASSERT_TRUE(store.adaptiveBalancePreviousDynamicEQ());
    EXPECT_EQ(*store.adaptiveBalancePreviousDynamicEQ(), before);
    // The balance layout.
    EXPECT_EQ(amounts(store), (std::vector<double>{0.3, 0.0, 0.2, 0.0, 0.1, 0.72}));
    EXPECT_EQ(store.dynEqRangeDB(), (std::vector<double>{1.5, 2.0, 2.5, 3.0, 1.5, 2.0}));
    EXPECT_EQ(store.dynEqSensitivity(), (std::vector<double>(6, 0.5)));
    EXPECT_EQ(store.dynEqResponse(), (std::vector<DynamicEQResponse>(6, DynamicEQResponse::smooth)));
    EXPECT_EQ(store.dynEqQ(), (std::vector<double>(6, 0.7)));
    EXPECT_EQ(store.dynEqType(),
              (std::vector<DynamicEQBandType>{DynamicEQBandType::low_shelf, DynamicEQBandType::bell,
                                              DynamicEQBandType::bell, DynamicEQBandType::bell,
                                              DynamicEQBandType::bell, DynamicEQBandType::high_shelf}));
    EXPECT_EQ(store.dynEqMode(), (std::vector<DynamicEQBandMode>(6, B)));
    EXPECT_EQ(store.dynEqFreq(), (std::vector<double>{100.0, 300.0, 1500.0, 3000.0, 5000.0, 10000.0}));
    EXPECT_EQ(store.precision().directions, (std::vector<DynamicEQDirection>(6, DynamicEQDirection::cut)));
    EXPECT_EQ(store.precision().routing, (std::vector<DynamicEQRouting>(6, DynamicEQRouting::stereo)));
    EXPECT_EQ(store.dynEqSoloBand(), std::nullopt);
    EXPECT_FALSE(store.dynEqDeltaListen());

    EXPECT_EQ(toggleAdaptiveBalance(store, checkpoint), "Adaptive Balance off. Previous Dynamic EQ settings restored.");
    EXPECT_EQ(checkpoints, 2);
    EXPECT_EQ(currentDynamicEQProfile(store), before);
    EXPECT_EQ(store.precision(), precisionBefore);
    EXPECT_EQ(amounts(store), (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}));
    EXPECT_FALSE(store.adaptiveBalancePreviousDynamicEQ());
    EXPECT_EQ(store.dynEqSoloBand(), std::nullopt);
    EXPECT_FALSE(store.dynEqDeltaListen());
}

TEST(AdaptiveBalanceState, APlanPeakingAtTheIdleAmountChangesNothing) {
    SettingsStore store;
    setUserDynamicEQ(store);
    const DynamicEQProfile before = currentDynamicEQProfile(store);
    int checkpoints = 0;
    EXPECT_EQ(turnOnAdaptiveBalance(store, planOf({0.001, 0.004, 0.0, 0.002, 0.0, 0.0}, {2, 2, 2, 2, 2, 2}),
                                    [&] { ++checkpoints; }),
              "No moving tonal imbalance needs correction.");
    EXPECT_EQ(checkpoints, 0);
    EXPECT_EQ(currentDynamicEQProfile(store), before);
    EXPECT_FALSE(store.adaptiveBalancePreviousDynamicEQ());
    EXPECT_EQ(store.dynEqSoloBand(), 2);
}

TEST(AdaptiveBalanceState, WithoutAnAnalysisTheSwitchOnlyReports) {
    SettingsStore store;
    int checkpoints = 0;
    EXPECT_EQ(toggleAdaptiveBalance(store, [&] { ++checkpoints; }), "Analyze a track before setting Adaptive Balance.");
    EXPECT_EQ(checkpoints, 0);
    EXPECT_EQ(store.dynEqMode(), (std::vector<DynamicEQBandMode>(6, D)));
}

TEST(AdaptiveBalanceState, AMalformedSavedProfileTurnsTheCorrectionOff) {
    SettingsStore store;
    setUserDynamicEQ(store);
    DynamicEQProfile broken = currentDynamicEQProfile(store);
    broken.q.pop_back();  // five entries
    store.setAdaptiveBalancePreviousDynamicEQ(broken);
    const model::PrecisionSettings precision = store.precision();
    int checkpoints = 0;
    EXPECT_EQ(toggleAdaptiveBalance(store, [&] { ++checkpoints; }), "Adaptive Balance off. Dynamic EQ correction disabled.");
    EXPECT_EQ(checkpoints, 1);
    EXPECT_EQ(amounts(store), (std::vector<double>(6, 0.0)));
    EXPECT_EQ(store.dynEqMode(), (std::vector<DynamicEQBandMode>(6, D)));
    EXPECT_EQ(store.dynEqQ(), (std::vector<double>{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}));
    EXPECT_EQ(store.precision(), precision);
    EXPECT_FALSE(store.adaptiveBalancePreviousDynamicEQ());
    EXPECT_EQ(store.dynEqSoloBand(), std::nullopt);
    EXPECT_FALSE(store.dynEqDeltaListen());
    // Restoring it directly does nothing either.
    store.setDynEqQ({0.7, 0.7, 0.7, 0.7, 0.7, 0.7});
    EXPECT_FALSE(restoreDynamicEQProfile(store, broken));
    EXPECT_EQ(store.dynEqQ(), (std::vector<double>(6, 0.7)));
}

TEST(AdaptiveBalanceState, AProfileWithoutDetectorListsRestoresCutAndStereo) {
    SettingsStore store;
    setUserDynamicEQ(store);
    DynamicEQProfile profile = currentDynamicEQProfile(store);
    profile.directions.reset();
    profile.routing.reset();
    ASSERT_TRUE(restoreDynamicEQProfile(store, profile));
    EXPECT_EQ(store.precision().directions, (std::vector<DynamicEQDirection>(6, DynamicEQDirection::cut)));
    EXPECT_EQ(store.precision().routing, (std::vector<DynamicEQRouting>(6, DynamicEQRouting::stereo)));
}

// Low-End Leveler auto detect. The expected numbers are worked by hand from the rule: w from the
// low-end variation ((v - 1.5) / 5) or the larger band dynamic ((d - 10) / 18), the amount as
// (0.34 + 0.2 * base) * w with base = ((sub + low) / 2 - 0.5) / 4.
struct LowEndCase {
    const char* name;
    std::optional<double> variation;
    std::optional<double> dynSub;
    std::optional<double> dynLow;
    double crest;
    double amount;
    double freq;
    double maxReduction;
    LowEndResponse response;
};

model::Analysis lowEndAnalysis(const LowEndCase& c) {
    model::Analysis analysis;
    model::AnalysisFocus focus;
    focus.crestFactorDB = c.crest;
    focus.spectralBalance.sub = 3.0;
    focus.spectralBalance.low = 1.0;
    if (c.dynSub) {
        model::SpectralBalance dynamics;
        dynamics.sub = *c.dynSub;
        dynamics.low = *c.dynLow;
        focus.bandDynamics = dynamics;
    }
    focus.lowEndVariationDB = c.variation;
    analysis.decisionFocus = focus;
    analysis.crestFactorDB = 30.0;  // the whole song's; the focus' wins
    return analysis;
}

TEST(LowEndLevelerAutoDetect, SettingsFromTheAnalysisAlone) {
    // w = 12/18 = 0.667, amount = 0.415 * 0.667 = 0.2767, reduction 5 * 0.2767 + 1.4 = 2.783.
    const std::vector<LowEndCase> cases = {
        {"band dynamics, soft crest", std::nullopt, 22.0, 19.0, 6.0, 0.27667, 100.0, 2.7833, LowEndResponse::natural},
        {"band dynamics, crest 9", std::nullopt, 22.0, 19.0, 9.0, 0.27667, 100.0, 2.7833, LowEndResponse::tight},
        // w = 1 from a variation of 9 dB whatever the dynamics say: amount 0.415, reduction 3.475.
        {"variation 9 dB", 9.0, 10.0, 10.0, 6.0, 0.415, 100.0, 3.475, LowEndResponse::natural},
        // No dynamics: crest 12 stands in, w = 2/18 = 0.111, amount 0.046 -> 0, reduction 3.
        {"crest stands in", std::nullopt, std::nullopt, std::nullopt, 12.0, 0.0, 100.0, 3.0, LowEndResponse::smooth},
    };
    for (const LowEndCase& c : cases) {
        const LowEndLevelerChoice choice = lowEndLevelerChoice(lowEndAnalysis(c));
        EXPECT_NEAR(choice.amount, c.amount, 5e-4) << c.name;
        EXPECT_EQ(choice.freqHz, c.freq) << c.name;
        EXPECT_NEAR(choice.maxReductionDB, c.maxReduction, 5e-3) << c.name;
        EXPECT_EQ(choice.response, c.response) << c.name;
    }
}

TEST(LowEndLevelerAutoDetect, FrequencyFollowsTheLowBalance) {
    struct Case {
        double sub, low, lowMid, freq;
    };
    for (const Case& c : std::vector<Case>{{3.0, 1.4, 0.0, 100.0}, {3.0, 1.5, 3.0, 150.0}, {0.0, 0.0, 2.0, 120.0}}) {
        model::Analysis analysis;  // the whole song's values, no decision focus
        analysis.spectralBalance.sub = c.sub;
        analysis.spectralBalance.low = c.low;
        analysis.spectralBalance.lowMid = c.lowMid;
        EXPECT_EQ(lowEndLevelerChoice(analysis).freqHz, c.freq) << c.sub << " " << c.low << " " << c.lowMid;
    }
}

TEST(LowEndLevelerAutoDetect, TheSuggestionsValuesWinAndAnUnknownResponseFallsBackToTheRule) {
    model::Analysis analysis = lowEndAnalysis({"", std::nullopt, 22.0, 19.0, 9.0, 0, 0, 0, LowEndResponse::natural});
    model::Suggestion suggestion;
    suggestion.bassControlAmount = 0.5;
    suggestion.bassControlFreq = 80.0;
    suggestion.bassControlMaxReductionDB = 4.5;
    suggestion.bassControlResponse = "smooth";
    analysis.suggestion = suggestion;
    LowEndLevelerChoice choice = lowEndLevelerChoice(analysis);
    EXPECT_EQ(choice.amount, 0.5);
    EXPECT_EQ(choice.freqHz, 80.0);
    EXPECT_EQ(choice.maxReductionDB, 4.5);
    EXPECT_EQ(choice.response, LowEndResponse::smooth);

    analysis.suggestion->bassControlResponse = "punchy";
    EXPECT_EQ(lowEndLevelerChoice(analysis).response, LowEndResponse::tight);  // w 0.667, crest 9

    // A suggested amount below 0.05 is stored as 0.
    analysis.suggestion->bassControlAmount = 0.04;
    analysis.suggestion->bassControlMaxReductionDB.reset();
    choice = lowEndLevelerChoice(analysis);
    EXPECT_EQ(choice.amount, 0.0);
    EXPECT_EQ(choice.maxReductionDB, 3.0);
}

}  // namespace analysis_assists_test
}  // namespace velmar::settings
