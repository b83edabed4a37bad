#pragma once
// The tonal EQ's list-wide scope and phase mode. Both are kept in every band of the list (so
// undo, sessions and presets carry them with the bands) and read back by inference. Pure
// functions of band lists.
#include <vector>

#include "model/processing/eq_band.h"

namespace velmar::settings {

// The one scope all bands share (an absent scope counts as stereo), else perBand; an empty list
// gives perBand.
model::EQScopeRoutingMode inferredEQScopeRouting(const std::vector<model::EQBandParam>& bands);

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

// Whether two band lists sound alike: same bands in the same order, same routing and phase,
// frequency within 0.6 Hz, gain within 0.06 dB, effective Q within 0.005, and (only when
// `includeBypassState`) the same enabled flags.
bool eqBandsMatch(const std::vector<model::EQBandParam>& lhs, const std::vector<model::EQBandParam>& rhs,
                  bool includeBypassState);

}  // namespace velmar::settings
