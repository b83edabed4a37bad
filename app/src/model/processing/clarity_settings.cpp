#include "model/processing/clarity_settings.h"

#include <algorithm>

#include "model/records/value_rules.h"

namespace velmar::model {

// The upper edge stays at least this factor above the lower edge.
constexpr double CLARITY_MIN_EDGE_RATIO = 1.25;

ClaritySettings ClaritySettings::sanitized() const {
    ClaritySettings s;
    s.enabled = enabled;
    s.amount = clampOr(amount, 0.0, 1.0, 0.3);
    s.tilt = clampOr(tilt, -1.0, 1.0, 0.25);
    s.maxBoostDB = clampOr(maxBoostDB, 0.0, 3.0, 1.5);
    s.maxCutDB = clampOr(maxCutDB, 0.0, 6.0, 3.0);
    s.lowHz = clampOr(lowHz, 300.0, 10000.0, 300.0);
    s.highHz = std::max(clampOr(highHz, 375.0, 20000.0, 20000.0), CLARITY_MIN_EDGE_RATIO * s.lowHz);
    return s;
}

VELMAR_RECORD_INSTANTIATE(ClaritySettings)

}  // namespace velmar::model
