#include "settings/eq_scope_routing.h"

#include <cmath>
#include <set>

namespace velmar::settings {

using model::EQBandParam;
using model::EQPhaseMode;
using model::EQScopeMode;
using model::EQScopeRoutingMode;

namespace {

EQScopeRoutingMode eqScopeRoutingOf(EQScopeMode scope) {
    switch (scope) {
    case EQScopeMode::mid: return EQScopeRoutingMode::mid;
    case EQScopeMode::side: return EQScopeRoutingMode::side;
    case EQScopeMode::stereo: break;
    }
    return EQScopeRoutingMode::stereo;
}

// A difference that is not a number fails.
bool eqScopeWithin(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

}  // namespace

EQScopeRoutingMode inferredEQScopeRouting(const std::vector<EQBandParam>& bands) {
    std::set<EQScopeMode> scopes;
    for (const EQBandParam& band : bands) scopes.insert(band.scope.value_or(EQScopeMode::stereo));
    return scopes.size() == 1 ? eqScopeRoutingOf(*scopes.begin()) : EQScopeRoutingMode::perBand;
}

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

bool eqBandsMatch(const std::vector<EQBandParam>& lhs, const std::vector<EQBandParam>& rhs, bool includeBypassState) {
    if (lhs.size() != rhs.size()) return false;
    const EQScopeRoutingMode lhsRouting = inferredEQScopeRouting(lhs);
    const EQScopeRoutingMode rhsRouting = inferredEQScopeRouting(rhs);
    const bool samePhase = model::inferredEQPhaseMode(lhs) == model::inferredEQPhaseMode(rhs);
    for (size_t i = 0; i < lhs.size(); ++i) {
        const EQBandParam& a = lhs[i];
        const EQBandParam& b = rhs[i];
        if (a.id != b.id || a.type != b.type) return false;
        if (includeBypassState && a.enabled != b.enabled) return false;
        if (a.scope.value_or(EQScopeMode::stereo) != b.scope.value_or(EQScopeMode::stereo)) return false;
        if (a.scopeRouting.value_or(lhsRouting) != b.scopeRouting.value_or(rhsRouting)) return false;
        if (!samePhase) return false;
        if (a.linearPhase.value_or(false) != b.linearPhase.value_or(false)) return false;
        if (!eqScopeWithin(a.freq, b.freq, 0.6) || !eqScopeWithin(a.gain, b.gain, 0.06)) return false;
        if (!eqScopeWithin(a.effectiveQ(), b.effectiveQ(), 0.005)) return false;
        if (!a.isFilter() && a.placement.value_or(model::EQBandPlacement::pre) !=
                                 b.placement.value_or(model::EQBandPlacement::pre)) {
            return false;
        }
    }
    return true;
}

}  // namespace velmar::settings
