#include "model/processing/dynamic_eq.h"

#include <algorithm>
#include <cmath>

namespace velmar::model {
namespace {

constexpr double DYNAMIC_EQ_MIN_RANGE_DB = 1.0;
constexpr double DYNAMIC_EQ_MAX_RANGE_DB = 12.0;
constexpr double MIN_Q = 0.1;
constexpr double MAX_Q = 100.0;
constexpr double MIN_FREQ_HZ = 20.0;
constexpr double MAX_FREQ_HZ = 20000.0;

bool allWithin(const std::vector<double>& values, double lo, double hi) {
    return std::all_of(values.begin(), values.end(),
                       [&](double v) { return std::isfinite(v) && v >= lo && v <= hi; });
}

}  // namespace

bool DynamicEQProfile::isWellFormed() const {
    constexpr std::size_t N = DynamicEQBands::BAND_COUNT;
    if (amounts.size() != N || sensitivity.size() != N || rangesDB.size() != N || response.size() != N ||
        q.size() != N || types.size() != N || modes.size() != N || frequencies.size() != N) {
        return false;
    }
    return allWithin(amounts, 0.0, 1.0) && allWithin(sensitivity, 0.0, 1.0) &&
           allWithin(rangesDB, DYNAMIC_EQ_MIN_RANGE_DB, DYNAMIC_EQ_MAX_RANGE_DB) && allWithin(q, MIN_Q, MAX_Q) &&
           allWithin(frequencies, MIN_FREQ_HZ, MAX_FREQ_HZ);
}

VELMAR_RECORD_INSTANTIATE(DynamicEQProfile)

}  // namespace velmar::model
