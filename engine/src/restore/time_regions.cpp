#include "restore/time_regions.h"

#include <algorithm>

namespace velmar::restore {

std::vector<TimeRegion> runs_to_regions(std::span<const bool> mask, double rate, std::size_t min_len) {
    std::vector<TimeRegion> regions;
    std::size_t i = 0;
    while (i < mask.size()) {
        if (!mask[i]) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < mask.size() && mask[i]) ++i;
        if (i - start >= min_len) {
            regions.emplace_back(static_cast<double>(start) / rate, static_cast<double>(i) / rate);
        }
    }
    return regions;
}

std::vector<TimeRegion> merge_regions(std::span<const TimeRegion> regions, double gap_sec) {
    std::vector<TimeRegion> merged;
    for (const TimeRegion& region : regions) {
        if (!merged.empty() && region.first <= merged.back().second + gap_sec) {
            merged.back().second = std::max(merged.back().second, region.second);
        } else {
            merged.push_back(region);
        }
    }
    return merged;
}

}  // namespace velmar::restore
