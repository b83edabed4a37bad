#include "settings/eq_scope_routing.h"

namespace velmar::settings {

using model::EQBandParam;
using model::EQPhaseMode;
using model::EQScopeRoutingMode;

EQScopeRoutingMode globalEQScope(const std::vector<EQBandParam>& bands) {
    if (!bands.empty() && bands.front().scopeRouting) return *bands.front().scopeRouting;
    return inferredEQScopeRouting(bands);
}

std::vector<EQBandParam> withEQScopeRouting(std::vector<EQBandParam> bands, EQScopeRoutingMode mode) {
    for (EQBandParam& band : bands) band.scopeRouting = mode;
    return bands;
}

std::vector<EQBandParam> applyingEQPhaseMode(EQPhaseMode mode, std::vector<EQBandParam> bands) {
    for (EQBandParam& band : bands) {
        band.phaseMode = mode;
        band.linearPhase = band.usesLinearPhase(mode);
    }
    return bands;
}

std::vector<EQBandParam> normalizedEQScopeRouting(const std::vector<EQBandParam>& bands) {
    std::optional<EQScopeRoutingMode> routing;
    for (const EQBandParam& band : bands) {
        if (band.scopeRouting) {
            routing = band.scopeRouting;
            break;
        }
    }
    const EQScopeRoutingMode mode = routing ? *routing : inferredEQScopeRouting(bands);
    return withEQScopeRouting(applyingEQPhaseMode(model::inferredEQPhaseMode(bands), bands), mode);
}

}  // namespace velmar::settings
