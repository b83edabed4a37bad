#include "commands/time_region.h"

#include <algorithm>
#include <cmath>

namespace velmar::master {

TimeRegion time_region(double start_sec, double end_sec, int rate, std::size_t frames) {
    const auto total = static_cast<double>(frames);
    TimeRegion region;
    region.start_frame = std::trunc(std::max(0.0, start_sec) * rate);
    region.end_frame = end_sec > 0.0 ? std::trunc(end_sec * rate) : total;
    if (region.end_frame <= region.start_frame) {
        region.start_frame = 0.0;
        region.end_frame = total;
    }
    region.first = static_cast<std::size_t>(std::min(region.start_frame, total));
    region.last = static_cast<std::size_t>(std::min(region.end_frame, total));
    region.last = std::max(region.first, region.last);
    return region;
}

}  // namespace velmar::master
