// The Guided workspace's three fine-tune trims over the Smart baseline. A trim is never stored:
// it is read back from the settings it writes, so an edit in Studio, an undo or a new baseline
// shows in it at once.
#include <algorithm>
#include <cmath>

#include "document/app_model.h"

namespace velmar::document {

namespace {

// The recommended values a trim is measured from: the baseline's, else the neutral ones.
struct GuidedTrimBaseline {
    double air = 0.0;
    double soothe = 0.0;
    double shelfDB = 0.0;
    double lowAttack = 0.0;
    double midAttack = 0.0;
    double highAttack = 0.0;
    double widthPct = 100.0;
};

GuidedTrimBaseline guidedTrimBaseline(const std::optional<model::SmartRecommendationState>& state) {
    GuidedTrimBaseline b;
    if (!state) return b;
    b.air = state->air.value_or(0.0);
    b.soothe = state->soothe;
    b.shelfDB = guidedToneGainDB(state->eqBands);
    b.lowAttack = state->impactLowAttack;
    b.midAttack = state->impactMidAttack;
    b.highAttack = state->impactHighAttack;
    b.widthPct = state->widthPct;
    return b;
}

// A trim's value held to -1...1; a value that is not a number reads as no trim at all.
double guidedTrimClamp(double value) {
    if (std::isnan(value)) return 0.0;
    return std::clamp(value, -1.0, 1.0);
}

}  // namespace

std::vector<model::EQBandParam> guidedToneBands(std::vector<model::EQBandParam> bands, double gainDB) {
    const double gain =
        std::isfinite(gainDB) ? std::clamp(gainDB, -GUIDED_TONE_SHELF_LIMIT_DB, GUIDED_TONE_SHELF_LIMIT_DB) : 0.0;
    const auto at = std::find_if(bands.begin(), bands.end(),
                                 [](const model::EQBandParam& band) { return band.id == GUIDED_TONE_BAND_ID; });
    if (gain == 0.0) {
        if (at != bands.end()) bands.erase(at);
        return bands;
    }
    if (at != bands.end()) {
        at->gain = gain;
        at->enabled = true;
        return bands;
    }
    model::EQBandParam shelf;
    shelf.id = GUIDED_TONE_BAND_ID;
    shelf.type = model::EQBandType::highShelf;
    shelf.freq = GUIDED_TONE_SHELF_HZ;
    shelf.gain = gain;
    shelf.scope = model::EQScopeMode::stereo;
    if (!bands.empty()) {
        // Routed and phased as the list is, so adding it changes nothing else of the EQ.
        shelf.scopeRouting = bands.front().scopeRouting;
        shelf.linearPhase = bands.front().linearPhase;
        shelf.phaseMode = bands.front().phaseMode;
    } else {
        shelf.scopeRouting = model::EQScopeRoutingMode::stereo;
        shelf.linearPhase = false;
        shelf.phaseMode = model::EQPhaseMode::minimum;
    }
    bands.push_back(std::move(shelf));
    return bands;
}

double guidedToneGainDB(const std::vector<model::EQBandParam>& bands) {
    for (const model::EQBandParam& band : bands) {
        if (band.id == GUIDED_TONE_BAND_ID) return band.enabled && std::isfinite(band.gain) ? band.gain : 0.0;
    }
    return 0.0;
}

double GuidedJob::guidedToneTrim() const {
    const GuidedTrimBaseline b = guidedTrimBaseline(smartRecommendationState_);
    return guidedTrimClamp((guidedToneGainDB(store_.eqBands()) - b.shelfDB) / GUIDED_TONE_SHELF_DB);
}

double GuidedJob::guidedPunchTrim() const {
    const GuidedTrimBaseline b = guidedTrimBaseline(smartRecommendationState_);
    const double now = (store_.impactLowAttack() + store_.impactMidAttack() + store_.impactHighAttack()) / 3.0;
    const double recommended = (b.lowAttack + b.midAttack + b.highAttack) / 3.0;
    return guidedTrimClamp((now - recommended) * 4.0);
}

double GuidedJob::guidedWidthTrim() const {
    const GuidedTrimBaseline b = guidedTrimBaseline(smartRecommendationState_);
    return guidedTrimClamp((store_.widthPct() - b.widthPct) / 20.0);
}

void GuidedJob::setGuidedToneTrim(double trim) {
    const double x = guidedTrimClamp(trim);
    const GuidedTrimBaseline b = guidedTrimBaseline(smartRecommendationState_);
    store_.setToneEnabled(true);
    store_.setEqBands(guidedToneBands(store_.eqBands(), b.shelfDB + GUIDED_TONE_SHELF_DB * x));
    store_.setAir(std::clamp(b.air, 0.0, 1.0));
    store_.setSoothe(std::clamp(b.soothe, 0.0, 1.0));
}

void GuidedJob::setGuidedPunchTrim(double trim) {
    const double d = 0.25 * guidedTrimClamp(trim);
    const GuidedTrimBaseline b = guidedTrimBaseline(smartRecommendationState_);
    store_.setDynamicsEnabled(true);
    store_.setImpactEnabled(true);
    store_.setImpactLowAttack(std::clamp(b.lowAttack + d, -1.0, 1.0));
    store_.setImpactMidAttack(std::clamp(b.midAttack + d, -1.0, 1.0));
    store_.setImpactHighAttack(std::clamp(b.highAttack + d, -1.0, 1.0));
}

void GuidedJob::setGuidedWidthTrim(double trim) {
    const double x = guidedTrimClamp(trim);
    const GuidedTrimBaseline b = guidedTrimBaseline(smartRecommendationState_);
    store_.setStereoEnabled(true);
    store_.setWidthPct(std::clamp(b.widthPct + 20.0 * x, 0.0, 200.0));
}

}  // namespace velmar::document
