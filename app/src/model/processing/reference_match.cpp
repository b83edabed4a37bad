#include "model/processing/reference_match.h"

#include <algorithm>
#include <cmath>

namespace velmar::model {
namespace {

bool isCueTime(double seconds) {
    return std::isfinite(seconds) && seconds >= 0.0 && seconds <= ReferenceCuePair::MAX_CUE_SECONDS;
}

}  // namespace

std::vector<AuditionRegion> AuditionRegion::sanitized(const std::vector<AuditionRegion>& regions,
                                                      std::optional<double> duration) {
    const double limit = duration ? *duration : ReferenceCuePair::MAX_CUE_SECONDS;
    std::vector<AuditionRegion> kept;
    for (const AuditionRegion& region : regions) {
        if (kept.size() == MAX_REGIONS) break;
        if (!std::isfinite(region.start) || !std::isfinite(region.end) || !std::isfinite(limit)) continue;
        if (region.start < 0.0 || region.start >= limit) continue;
        AuditionRegion cleaned = region;
        cleaned.end = std::min(region.end, limit);
        if (cleaned.end - cleaned.start < MIN_LENGTH_SECONDS) continue;
        if (cleaned.name.empty()) cleaned.name = "Passage";
        kept.push_back(std::move(cleaned));
    }
    return kept;
}

ReferenceCuePair ReferenceCuePair::sanitized() const {
    if (isCueTime(song) && isCueTime(reference)) return *this;
    return ReferenceCuePair{};
}

VELMAR_RECORD_INSTANTIATE(ReferenceMatchProfile)
VELMAR_RECORD_INSTANTIATE(ReferenceMatchSnapshot)
VELMAR_RECORD_INSTANTIATE(AuditionRegion)
VELMAR_RECORD_INSTANTIATE(ReferenceCuePair)

}  // namespace velmar::model
