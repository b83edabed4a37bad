#pragma once
// The stem session's bookkeeping that no view watches: what the stems' change handler last saw,
// whether a session is being installed, the summing progress's run and ticks, the running smooth
// EQ reset and the model's hold on the stem repair folder.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/source/stem.h"
#include "scheduling/scheduler.h"

namespace velmar::document {

// The running smooth EQ reset: its task (the model's stemEQResetTask while it runs), the stem it
// belongs to, the bands it started from and the bands it ends on, and its number of steps.
struct StemEQGlide {
    scheduling::TaskHandle task;
    model::Uuid stemID;
    std::vector<model::EQBandParam> start;
    std::vector<model::EQBandParam> target;
    int steps = 2;
};

// The model's use of the stem repair folder: its path, resolved the first time the model needs
// it, and the lock file held shared while the model lives (another copy of the application prunes
// only when it can hold it alone).
struct StemRepairCacheHold {
    StemRepairCacheHold() = default;
    StemRepairCacheHold(const StemRepairCacheHold&) = delete;
    StemRepairCacheHold& operator=(const StemRepairCacheHold&) = delete;
    ~StemRepairCacheHold();
    std::optional<std::string> folder;
    int lockFD = -1;
    bool shared = false;  // the shared lock is held
};

struct StemSessionWork {
    std::vector<model::Stem> stemsSeen;  // the list the stems' change handler last saw
    bool installingStemSession = false;
    uint64_t summingRun = 0;  // raised by every start and end of the summing progress
    int summingTicks = 0;
    double summingExpectedSec = 0.0;
    std::shared_ptr<StemEQGlide> eqGlide;
    StemRepairCacheHold repairCache;
};

}  // namespace velmar::document
