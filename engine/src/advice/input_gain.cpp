#include "advice/input_gain.h"

#include <algorithm>
#include <cmath>

#include "analysis/evidence_ramps.h"
#include "text/json_fields.h"

namespace velmar::master {

double recommended_input_gain_db(const text::Json& record) {
    const auto finite_or = [&](const char* key, double fallback) {
        const auto value = text::optional_number_field(record, key);
        return value && std::isfinite(*value) ? *value : fallback;
    };
    return recommended_input_gain_db(finite_or("lufs", DEFAULT_INPUT_GAIN_LUFS),
                                     finite_or("sample_peak_db", DEFAULT_INPUT_GAIN_PEAK_DB));
}

double recommended_input_gain_db(double lufs, double sample_peak_db) {
    const double l = lufs;
    const double p = sample_peak_db;
    const double to_target = -4.2 - p;   // brings the peak to -4.2 dBFS
    const double clean_room = -2.2 - p;  // largest boost keeping the peak at or below -2.2 dBFS
    const double to_16 = -16.0 - l;
    const double low_boost = std::max(0.0, 0.45 * (-7.0 - p));

    double raw = 0.0;
    if (p > -2.2) {
        raw = to_target;
    } else if (l < -26.0) {
        raw = std::min(to_16, clean_room);
    } else if (l < -24.0) {
        raw = std::min(std::max(0.85 * to_16, 0.4 * to_target), clean_room);
    } else if (l < -20.0) {
        raw = std::min(std::max(0.72 * to_16, 0.45 * to_target), clean_room);
    } else if (l < -17.0) {
        raw = std::min(std::max(0.62 * to_16, low_boost), clean_room);
    } else if (l < -14.0) {
        raw = std::min(low_boost, clean_room);
    } else if (l > -12.0) {
        raw = std::min(0.0, std::max(0.5 * to_16, to_target));
    }
    if (std::abs(raw) < MIN_INPUT_GAIN_STEP_DB) {
        raw = 0.0;
    }
    return clamp_range(raw, -MAX_INPUT_GAIN_DB, MAX_INPUT_GAIN_DB);
}

}  // namespace velmar::master
