#include "model/engine_diagnosis.h"

#include <cmath>

namespace velmar::model {

std::string ArtifactReport::Finding::id() const {
    // Hundredths of a second, halves away from zero.
    const auto hundredths = [](double sec) { return std::to_string(static_cast<long long>(std::round(sec * 100.0))); };
    return kind + "-" + hundredths(startSec) + "-" + hundredths(endSec);
}

}  // namespace velmar::model
