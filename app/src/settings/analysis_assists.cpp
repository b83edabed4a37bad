// Adaptive Balance and the Low-End Leveler's auto detect over the settings store.
#include "settings/analysis_assists.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace velmar::settings {

namespace {

using model::DynamicEQBandMode;
using model::DynamicEQBandType;
using model::DynamicEQDirection;
using model::DynamicEQProfile;
using model::DynamicEQResponse;
using model::DynamicEQRouting;
namespace Bands = model::DynamicEQBands;

constexpr std::size_t ANALYSIS_ASSISTS_BANDS = Bands::BAND_COUNT;

std::array<double, ANALYSIS_ASSISTS_BANDS> analysisAssistsAmounts(const SettingsStore& store) {
    return {store.dynEqLowAmt(),      store.dynEqLowMidAmt(),  store.dynEqMidAmt(),
            store.dynEqPresenceAmt(), store.dynEqHighMidAmt(), store.dynEqHighAmt()};
}

template <class Amounts>
void analysisAssistsSetAmounts(SettingsStore& store, const Amounts& a) {
    store.setDynEqLowAmt(a[0]);
    store.setDynEqLowMidAmt(a[1]);
    store.setDynEqMidAmt(a[2]);
    store.setDynEqPresenceAmt(a[3]);
    store.setDynEqHighMidAmt(a[4]);
    store.setDynEqHighAmt(a[5]);
}

template <class T, std::size_t N>
std::vector<T> analysisAssistsList(const std::array<T, N>& values) {
    return std::vector<T>(values.begin(), values.end());
}

// The precision settings with new detector directions and routing, sanitised.
void analysisAssistsSetDetectors(SettingsStore& store, std::vector<DynamicEQDirection> directions,
                                 std::vector<DynamicEQRouting> routing) {
    model::PrecisionSettings precision = store.precision();
    precision.directions = std::move(directions);
    precision.routing = std::move(routing);
    store.setPrecision(precision.sanitized());
}

}  // namespace

bool isAdaptiveBalanceActive(const SettingsStore& store) {
    const std::vector<DynamicEQBandMode>& modes = store.dynEqMode();
    const auto isBalance = [](DynamicEQBandMode mode) { return mode == DynamicEQBandMode::balance; };
    if (std::none_of(modes.begin(), modes.end(), isBalance)) return false;
    if (store.adaptiveBalancePreviousDynamicEQ()) return true;
    if (modes.size() != ANALYSIS_ASSISTS_BANDS || !std::all_of(modes.begin(), modes.end(), isBalance)) return false;
    const auto amounts = analysisAssistsAmounts(store);
    return *std::max_element(amounts.begin(), amounts.end()) > ADAPTIVE_BALANCE_IDLE_AMOUNT;
}

DynamicEQProfile currentDynamicEQProfile(const SettingsStore& store) {
    DynamicEQProfile profile;
    profile.amounts = analysisAssistsList(analysisAssistsAmounts(store));
    profile.sensitivity = store.dynEqSensitivity();
    profile.rangesDB = store.dynEqRangeDB();
    profile.response = store.dynEqResponse();
    profile.q = store.dynEqQ();
    profile.types = store.dynEqType();
    profile.modes = store.dynEqMode();
    profile.frequencies = store.dynEqFreq();
    const model::PrecisionSettings precision = store.precision().sanitized();
    profile.directions = precision.directions;
    profile.routing = precision.routing;
    return profile;
}

bool restoreDynamicEQProfile(SettingsStore& store, const DynamicEQProfile& profile) {
    if (!profile.isWellFormed()) return false;
    analysisAssistsSetAmounts(store, profile.amounts);
    store.setDynEqSensitivity(profile.sensitivity);
    store.setDynEqRangeDB(profile.rangesDB);
    store.setDynEqResponse(profile.response);
    store.setDynEqQ(profile.q);
    store.setDynEqType(profile.types);
    store.setDynEqMode(profile.modes);
    store.setDynEqFreq(profile.frequencies);
    analysisAssistsSetDetectors(
        store, profile.directions.value_or(std::vector<DynamicEQDirection>(ANALYSIS_ASSISTS_BANDS, DynamicEQDirection::cut)),
        profile.routing.value_or(std::vector<DynamicEQRouting>(ANALYSIS_ASSISTS_BANDS, DynamicEQRouting::stereo)));
    return true;
}

model::AdaptiveBalancePlan adaptiveBalancePlan(const model::Analysis& analysis) {
    const model::SpectralBalance& source =
        analysis.decisionFocus ? analysis.decisionFocus->spectralBalance : analysis.spectralBalance;
    const std::optional<model::SpectralBalance> target =
        analysis.tonalPlan ? analysis.tonalPlan->styleCurve : std::nullopt;
    std::vector<model::SpectralBalance> sections;
    if (analysis.decisionSections) {
        for (const model::DecisionSection& section : *analysis.decisionSections) {
            if (section.spectralBalance) sections.push_back(*section.spectralBalance);
        }
    }
    const std::optional<model::SpectralBalance> dynamics =
        analysis.decisionFocus ? analysis.decisionFocus->bandDynamics : std::nullopt;
    return model::AdaptiveBalancePlan::make(source, target, sections, dynamics);
}

std::string turnOffAdaptiveBalance(SettingsStore& store, const Checkpoint& checkpoint) {
    checkpoint();
    std::string status;
    const std::optional<DynamicEQProfile> saved = store.adaptiveBalancePreviousDynamicEQ();
    if (saved && restoreDynamicEQProfile(store, *saved)) {
        status = "Adaptive Balance off. Previous Dynamic EQ settings restored.";
    } else {
        analysisAssistsSetAmounts(store, std::array<double, ANALYSIS_ASSISTS_BANDS>{});
        store.setDynEqMode(analysisAssistsList(Bands::DEFAULT_MODE));
        status = "Adaptive Balance off. Dynamic EQ correction disabled.";
    }
    store.setAdaptiveBalancePreviousDynamicEQ(std::nullopt);
    store.setDynEqSoloBand(std::nullopt);
    store.setDynEqDeltaListen(false);
    return status;
}

std::string turnOnAdaptiveBalance(SettingsStore& store, const model::AdaptiveBalancePlan& plan,
                                  const Checkpoint& checkpoint) {
    if (*std::max_element(plan.amounts.begin(), plan.amounts.end()) <= ADAPTIVE_BALANCE_IDLE_AMOUNT) {
        return "No moving tonal imbalance needs correction.";
    }
    checkpoint();
    store.setAdaptiveBalancePreviousDynamicEQ(currentDynamicEQProfile(store));
    analysisAssistsSetAmounts(store, plan.amounts);
    store.setDynEqRangeDB(analysisAssistsList(plan.rangesDB));
    store.setDynEqSensitivity(analysisAssistsList(Bands::DEFAULT_SENSITIVITY));
    store.setDynEqResponse(std::vector<DynamicEQResponse>(ANALYSIS_ASSISTS_BANDS, DynamicEQResponse::smooth));
    store.setDynEqQ(analysisAssistsList(Bands::DEFAULT_Q));
    store.setDynEqType(analysisAssistsList(Bands::DEFAULT_TYPES));
    store.setDynEqMode(std::vector<DynamicEQBandMode>(ANALYSIS_ASSISTS_BANDS, DynamicEQBandMode::balance));
    store.setDynEqFreq(analysisAssistsList(Bands::DEFAULT_FREQS));
    analysisAssistsSetDetectors(store, std::vector<DynamicEQDirection>(ANALYSIS_ASSISTS_BANDS, DynamicEQDirection::cut),
                                std::vector<DynamicEQRouting>(ANALYSIS_ASSISTS_BANDS, DynamicEQRouting::stereo));
    store.setDynEqSoloBand(std::nullopt);
    store.setDynEqDeltaListen(false);
    return "Adaptive Balance is set. Watch the moving EQ curve and audition Delta for excess reduction.";
}

std::string toggleAdaptiveBalance(SettingsStore& store, const Checkpoint& checkpoint) {
    if (isAdaptiveBalanceActive(store)) return turnOffAdaptiveBalance(store, checkpoint);
    if (!store.analysis()) return "Analyze a track before setting Adaptive Balance.";
    return turnOnAdaptiveBalance(store, adaptiveBalancePlan(*store.analysis()), checkpoint);
}

LowEndLevelerChoice lowEndLevelerChoice(const model::Analysis& analysis) {
    const std::optional<model::AnalysisFocus>& focus = analysis.decisionFocus;
    const double crest = focus ? focus->crestFactorDB : analysis.crestFactorDB;
    const model::SpectralBalance& balance = focus ? focus->spectralBalance : analysis.spectralBalance;
    const std::optional<model::SpectralBalance> dynamics = focus ? focus->bandDynamics : std::nullopt;
    const std::optional<double> variation = focus ? focus->lowEndVariationDB : std::nullopt;

    LowEndLevelerChoice choice;
    double& w = choice.variationStrength;
    if (variation) {
        w = std::clamp((*variation - 1.5) / 5.0, 0.0, 1.0);
    } else {
        const double movement = dynamics ? std::max(dynamics->sub, dynamics->low) : crest;
        w = std::clamp((movement - 10.0) / 18.0, 0.0, 1.0);
    }

    const std::optional<model::Suggestion>& suggestion = analysis.suggestion;
    if (suggestion && suggestion->bassControlAmount) {
        choice.amount = *suggestion->bassControlAmount;
    } else {
        const double base = ((balance.sub + balance.low) / 2.0 - 0.5) * 0.25;
        const double scale = base >= 0.0 ? 0.34 + 0.2 * std::min(base, 1.0) : 0.34;
        choice.amount = std::min(std::max(scale * w, 0.0), 0.7);
    }
    if (choice.amount < 0.05) choice.amount = 0.0;

    if (suggestion && suggestion->bassControlFreq) {
        choice.freqHz = *suggestion->bassControlFreq;
    } else if (balance.sub - balance.low > 1.5) {
        choice.freqHz = 100.0;
    } else if (balance.lowMid > 2.0) {
        choice.freqHz = 150.0;
    } else {
        choice.freqHz = 120.0;
    }

    if (suggestion && suggestion->bassControlMaxReductionDB) {
        choice.maxReductionDB = *suggestion->bassControlMaxReductionDB;
    } else {
        choice.maxReductionDB =
            choice.amount > ADAPTIVE_BALANCE_IDLE_AMOUNT ? std::clamp(5.0 * choice.amount + 1.4, 1.5, 5.0) : 3.0;
    }

    const std::optional<model::LowEndResponse> suggested =
        suggestion && suggestion->bassControlResponse
            ? model::fromWord<model::LowEndResponse>(*suggestion->bassControlResponse)
            : std::nullopt;
    if (suggested) {
        choice.response = *suggested;
    } else if (w > 0.62 && crest >= 9.0) {
        choice.response = model::LowEndResponse::tight;
    } else if (w < 0.28) {
        choice.response = model::LowEndResponse::smooth;
    } else {
        choice.response = model::LowEndResponse::natural;
    }
    return choice;
}

}  // namespace velmar::settings
