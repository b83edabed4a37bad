#include "model/reports/engine_diagnosis.h"

#include <cmath>

namespace velmar::model {

std::string ArtifactReport::Finding::id() const {
    // Hundredths of a second, halves away from zero.
    const auto hundredths = [](double sec) { return std::to_string(static_cast<long long>(std::round(sec * 100.0))); };
    return kind + "-" + hundredths(startSec) + "-" + hundredths(endSec);
}

VELMAR_RECORD_INSTANTIATE(ClipThresholdSuggestion)
VELMAR_RECORD_INSTANTIATE(DynamicsReport)
VELMAR_RECORD_INSTANTIATE(AlignmentReport)
VELMAR_RECORD_INSTANTIATE(SourceCheckReport)
VELMAR_RECORD_INSTANTIATE(ArtifactReport::Summary)
VELMAR_RECORD_INSTANTIATE(ArtifactReport::Finding)
VELMAR_RECORD_INSTANTIATE(ArtifactReport::Recommendation)
VELMAR_RECORD_INSTANTIATE(ArtifactReport)

}  // namespace velmar::model
