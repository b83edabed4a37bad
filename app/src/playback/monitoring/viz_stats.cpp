#include "playback/monitoring/viz_stats.h"

namespace velmar::playback {

VizStats& VizStats::shared() {
    static VizStats stats;
    return stats;
}

}  // namespace velmar::playback
