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
    std::vector<model::EQBandParam> eqBands = model::defaultEQBands();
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
    b.eqBands = state->eqBands;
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

// The list's high shelf: the band of kind "hs", else the first high shelf.
template <class Bands>
auto guidedToneShelf(Bands& bands) -> decltype(&bands.front()) {
    for (auto& band : bands) {
        if (band.type == model::EQBandType::highShelf && model::eqBandIdKind(band.id) == "hs") return &band;
    }
    for (auto& band : bands) {
        if (band.type == model::EQBandType::highShelf) return &band;
    }
    return nullptr;
}

}  // namespace

namespace {

// The recommended shelf: the list's, else the default list's flat one.
model::EQBandParam guidedToneRecommendedShelf(const std::vector<model::EQBandParam>& recommended) {
    if (const model::EQBandParam* given = guidedToneShelf(recommended)) return *given;
    for (const model::EQBandParam& band : model::defaultEQBands()) {
        if (model::eqBandIdKind(band.id) == "hs") return band;
    }
    return model::EQBandParam{};
}

double guidedToneGainOf(const model::EQBandParam& band) {
    return band.enabled && std::isfinite(band.gain) ? band.gain : 0.0;
}

bool guidedToneStereo(const model::EQBandParam& band) {
    return band.scope.value_or(model::EQScopeMode::stereo) == model::EQScopeMode::stereo;
}

}  // namespace

std::vector<model::EQBandParam> guidedToneBands(std::vector<model::EQBandParam> bands,
                                                const std::vector<model::EQBandParam>& recommended, double trim) {
    const double x = guidedTrimClamp(trim);
    model::EQBandParam shelfNow = guidedToneRecommendedShelf(recommended);
    if (x != 0.0) {
        const double given = guidedToneGainOf(shelfNow);
        // A stereo shelf moves from its own gain. One on the mid or the side only becomes a
        // stereo shelf that starts from its gain on the side of the move (its lift for Airy,
        // its cut for Soft, else flat): every channel's top then moves the way the label says.
        double from = given;
        if (!guidedToneStereo(shelfNow)) from = x > 0.0 ? std::max(given, 0.0) : std::min(given, 0.0);
        shelfNow.gain = std::clamp(from + GUIDED_TONE_SHELF_DB * x, -GUIDED_TONE_SHELF_LIMIT_DB, GUIDED_TONE_SHELF_LIMIT_DB);
        shelfNow.enabled = true;
        shelfNow.scope = model::EQScopeMode::stereo;
    }
    if (model::EQBandParam* shelf = guidedToneShelf(bands)) {
        // The list's own identity, routing and phase stay; the shelf's sound is the trim's.
        const std::string id = shelf->id;
        const auto routing = shelf->scopeRouting;
        const auto linear = shelf->linearPhase;
        const auto phase = shelf->phaseMode;
        *shelf = shelfNow;
        shelf->id = id;
        shelf->scopeRouting = routing;
        shelf->linearPhase = linear;
        shelf->phaseMode = phase;
    } else if (x != 0.0 && bands.size() < GUIDED_TONE_MAX_BANDS) {
        if (!bands.empty()) {
            shelfNow.scopeRouting = bands.front().scopeRouting;
            shelfNow.linearPhase = bands.front().linearPhase;
            shelfNow.phaseMode = bands.front().phaseMode;
        }
        bands.push_back(shelfNow);
    }
    return bands;
}

double guidedToneTrimOf(const std::vector<model::EQBandParam>& bands, const std::vector<model::EQBandParam>& recommended) {
    const model::EQBandParam* shelf = guidedToneShelf(bands);
    const double gain = shelf != nullptr ? guidedToneGainOf(*shelf) : 0.0;
    const model::EQBandParam given = guidedToneRecommendedShelf(recommended);
    const double from = guidedToneGainOf(given);
    if (guidedToneStereo(given) || shelf == nullptr || !guidedToneStereo(*shelf)) {
        return guidedTrimClamp((gain - from) / GUIDED_TONE_SHELF_DB);
    }
    // A mid or side shelf made stereo by the trim: read from the start of its side.
    if (gain > std::max(from, 0.0)) return guidedTrimClamp((gain - std::max(from, 0.0)) / GUIDED_TONE_SHELF_DB);
    if (gain < std::min(from, 0.0)) return guidedTrimClamp((gain - std::min(from, 0.0)) / GUIDED_TONE_SHELF_DB);
    return 0.0;
}

double GuidedJob::guidedToneTrim() const {
    const GuidedTrimBaseline b = guidedTrimBaseline(smartRecommendationState_);
    return guidedToneTrimOf(store_.eqBands(), b.eqBands);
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
    store_.setEqBands(guidedToneBands(store_.eqBands(), b.eqBands, x));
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
