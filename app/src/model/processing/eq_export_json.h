#pragma once
// The tonal EQ bands as the JSON band list that the engine reads in its --eq-json options.
#include <string>
#include <vector>

#include "model/processing/eq_band.h"

namespace velmar::model {

// One object per band, in list order, with the nine keys id, type, freq, gain, q (the
// effective Q), enabled, scope, placement ("post" or "pre", the effective placement) and
// linear_phase (under the phase mode inferred from the whole list). Scope: the band's
// routing word when the routing is stereo, mid or side; otherwise the band's own scope
// ("stereo" when unset). "[]" for no bands; an empty text when the list cannot be written
// (a number that is not finite).
std::string exportEQJSON(const std::vector<EQBandParam>& bands);

}  // namespace velmar::model
