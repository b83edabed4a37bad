#pragma once
// The tonal EQ's list-wide scope and phase mode. Both are kept in every band of the list (so
// undo, sessions and presets carry them with the bands) and read back by inference. Pure
// functions of band lists.
#include <vector>

#include "model/processing/eq_band.h"

namespace velmar::settings {

// The one scope all bands share, and whether two lists sound alike (model/processing/eq_band.h).
using model::eqBandsMatch;
using model::inferredEQScopeRouting;

// What the EQ card shows: the first band's explicit routing, else the inferred routing.
model::EQScopeRoutingMode globalEQScope(const std::vector<model::EQBandParam>& bands);

// Every band's routing set to `mode`; every other field (its own scope included) kept, so a
// later return to perBand finds the earlier per-band scopes.
std::vector<model::EQBandParam> withEQScopeRouting(std::vector<model::EQBandParam> bands, model::EQScopeRoutingMode mode);

// Every band's phase mode set to `mode` and its linear-phase flag set by the band phase rule.
std::vector<model::EQBandParam> applyingEQPhaseMode(model::EQPhaseMode mode, std::vector<model::EQBandParam> bands);

// The list made consistent before it is installed: the first explicit routing (else the
// inferred one) written into every band, the inferred phase mode applied to every band.
std::vector<model::EQBandParam> normalizedEQScopeRouting(const std::vector<model::EQBandParam>& bands);

}  // namespace velmar::settings
