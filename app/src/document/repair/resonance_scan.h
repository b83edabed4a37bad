#pragma once
// The resonance scan's rules over values: which found resonances are new, and the status line
// that reports the scan.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/processing/resonance_notch.h"

namespace velmar::document {

// A notch's identity among the fixed cuts: its frequency to the whole hertz and its field
// ("1000-mid").
std::string resonanceKey(const model::ResonanceNotch& notch);

// The found resonances, in their order, without those whose key is already a fixed cut, each
// switched off until the user adopts it.
std::vector<model::ResonanceNotch> resonanceProposals(const std::vector<model::ResonanceNotch>& found,
                                                      const std::vector<model::ResonanceNotch>& applied);

// "Found 1 resonance.", "Found N resonances.", "No persistent resonances found." for 0 new
// proposals, "Could not scan for resonances." for a failed scan (none).
std::string resonanceScanStatus(const std::optional<std::size_t>& proposals);

// The share of the song a resonance must last: 0.55 for the whole track, 0.35 for a section.
double resonanceScanMinimumPersistence(model::ResonanceScanLength length);

}  // namespace velmar::document
