// What an export teaches the local personalization: the difference between the Smart baseline
// and the settings the user exported, stored under the song's signature so the next Smart
// Analysis of a similar song leans the same way.
#include <optional>

#include "document/app_model.h"
#include "smart/advisor_features.h"
#include "smart/personalization_store.h"

namespace velmar::document {

namespace {

// Bands by id; a later band of the same id wins.
std::map<std::string, double> smartAdvisorGains(const std::vector<model::EQBandParam>& bands) {
    std::map<std::string, double> gains;
    for (const model::EQBandParam& band : bands) gains[band.id] = band.gain;
    return gains;
}

}  // namespace

void SmartJob::recordSmartPersonalizationAfterExport() {
    if (!smartPersonalizationEnabled_) return;
    if (!hasSmartRecommendationChanges_) return;
    const std::optional<model::Analysis>& analysis = store_.analysis();
    if (!analysis || !smartRecommendationState_) return;
    const model::SmartRecommendationState& b = *smartRecommendationState_;

    smart::SmartPersonalizationSnapshot baseline;
    baseline.controls = {
        {"compression", b.compression},
        {"compression2", b.compression2},
        {"bassControl", b.bassControlAmount},
        {"width", b.widthPct},
        {"widthLow", b.widthLowPct},
        {"widthLowMid", b.widthLowMidPct},
        {"widthHighMid", b.widthHighMidPct},
        {"widthHigh", b.widthHighPct},
        {"bassMono", b.bassMono},
        {"drive", b.drive},
        {"colorMix", b.colorMix.value_or(1.0)},
        {"soothe", b.soothe},
        {"sootheMaxDepth", b.sootheMaxReductionDB.value_or(6.0)},
        {"sootheSelectivity", b.sootheSelectivity.value_or(0.5)},
        {"air", b.air.value_or(0.0)},
        {"airSelectivity", b.airSelectivity.value_or(0.5)},
        {"airMaxDepth", b.airMaxReductionDB.value_or(6.0)},
        {"deMud", b.deMud},
        {"deEss", b.deEss},
        {"harshness", b.harshness},
        {"dynLow", b.dynEqLowAmt},
        {"dynLowMid", b.dynEqLowMidAmt},
        {"dynMid", b.dynEqMidAmt},
        {"dynPresence", b.dynEqPresenceAmt},
        {"dynHighMid", b.dynEqHighMidAmt},
        {"dynHigh", b.dynEqHighAmt},
        {"impactLowAttack", b.impactLowAttack},
        {"impactLowSustain", b.impactLowSustain},
        {"impactMidAttack", b.impactMidAttack},
        {"impactMidSustain", b.impactMidSustain},
        {"impactHighAttack", b.impactHighAttack},
        {"impactHighSustain", b.impactHighSustain},
    };
    baseline.eqGains = smartAdvisorGains(b.eqBands);

    smart::SmartPersonalizationSnapshot exported;
    exported.controls = {
        {"compression", store_.compression()},
        {"compression2", store_.compression2()},
        {"bassControl", store_.bassControlAmount()},
        {"width", store_.widthPct()},
        {"widthLow", store_.widthLowPct()},
        {"widthLowMid", store_.widthLowMidPct()},
        {"widthHighMid", store_.widthHighMidPct()},
        {"widthHigh", store_.widthHighPct()},
        {"bassMono", store_.bassMono()},
        {"drive", store_.drive()},
        {"colorMix", store_.colorMix()},
        {"soothe", store_.soothe()},
        {"sootheMaxDepth", store_.sootheMaxReductionDB()},
        {"sootheSelectivity", store_.sootheSelectivity()},
        {"air", store_.air()},
        {"airSelectivity", store_.airSelectivity()},
        {"airMaxDepth", store_.airMaxReductionDB()},
        {"deMud", store_.deMud()},
        {"deEss", store_.deEss()},
        {"harshness", store_.harshness()},
        {"dynLow", store_.dynEqLowAmt()},
        {"dynLowMid", store_.dynEqLowMidAmt()},
        {"dynMid", store_.dynEqMidAmt()},
        {"dynPresence", store_.dynEqPresenceAmt()},
        {"dynHighMid", store_.dynEqHighMidAmt()},
        {"dynHigh", store_.dynEqHighAmt()},
        {"impactLowAttack", store_.impactLowAttack()},
        {"impactLowSustain", store_.impactLowSustain()},
        {"impactMidAttack", store_.impactMidAttack()},
        {"impactMidSustain", store_.impactMidSustain()},
        {"impactHighAttack", store_.impactHighAttack()},
        {"impactHighSustain", store_.impactHighSustain()},
    };
    exported.eqGains = smartAdvisorGains(store_.eqBands());

    // The signature describes the song itself: the user's chosen Sound Context is left out, so the
    // same song learns under the same signature whatever the user picked.
    const smart::SmartAIAnalysisFeatures features(model::analysisFocus(*analysis), analysis->musicContext,
                                                  model::SmartGenreGuidance{});
    const smart::SmartPersonalizationStore store(
        *services_.preferences,
        services_.personalizationFile ? QString::fromStdString(*services_.personalizationFile)
                                      : smart::SmartPersonalizationStore::storageURL());
    store.record(features, baseline, exported);
}

}  // namespace velmar::document
