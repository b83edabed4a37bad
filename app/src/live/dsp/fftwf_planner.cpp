#include "live/dsp/fftwf_planner.h"

namespace velmar::live {

std::mutex& fftwfPlannerMutex() {
    // Never destroyed: plans cached in other statics are destroyed at exit, after this function's
    // own statics would be.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

}  // namespace velmar::live
