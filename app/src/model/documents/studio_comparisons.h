#pragma once
// The per-section A/B comparisons of the Studio: for each processor section a pair of stored
// settings and the slot being heard. They last for one session only, so the model empties them
// whenever a new session begins.
#include <map>

#include "model/documents/mastering_state.h"

namespace velmar::model {

// The processor sections that carry an A/B comparison.
enum class StudioProcessor { tone, stereo, character, color, dynamics, loudness };

enum class StudioABSlot { a, b };

struct StudioComparisonPair {
    MasteringState a;
    MasteringState b;
    StudioABSlot selected = StudioABSlot::a;
};

struct StudioComparisons {
    std::map<StudioProcessor, StudioComparisonPair> pairs;

    void clear() { pairs.clear(); }
};

}  // namespace velmar::model
