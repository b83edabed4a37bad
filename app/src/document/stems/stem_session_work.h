#pragma once
// The stem session's bookkeeping that no view watches: what the stems' change handler last saw,
// whether a session is being installed, and the summing progress's run and ticks.
#include <cstdint>
#include <vector>

#include "model/source/stem.h"

namespace velmar::document {

struct StemSessionWork {
    std::vector<model::Stem> stemsSeen;  // the list the stems' change handler last saw
    bool installingStemSession = false;
    uint64_t summingRun = 0;  // raised by every start and end of the summing progress
    int summingTicks = 0;
    double summingExpectedSec = 0.0;
};

}  // namespace velmar::document
