#pragma once
// The correction tuning's arithmetic and words: the two curves of the correction plot (the
// profile's own response and the response monitoring applies) at 192 log-spaced frequencies,
// the plot's scale, grid and trace geometry, the filter-range options and the slider texts, and
// the whole-record sanitized write every control makes. Pure values; the curves are computed on
// a worker thread from copies.
#include <QPointF>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "headphones/headphone_calibration.h"
#include "headphones/headphone_profile.h"

namespace velmar::ui::headphones {

using velmar::headphones::HeadphoneCalibration;
using velmar::headphones::HeadphoneProfile;

inline constexpr int CORRECTION_CURVE_POINTS = 192;

// f(i) = min(20 × 1000^(i / 191), 0.49 × rate): 20 Hz to 20 kHz, held below the rate's limit.
std::vector<double> correctionCurveFrequencies(double sampleRate);

struct CorrectionCurves {
    std::vector<double> raw;      // every band of the profile, summed, dB
    std::vector<double> applied;  // the bands monitoring applies (amount and shelves included), dB
    bool operator==(const CorrectionCurves&) const = default;
};
// Neither curve includes the preamp.
CorrectionCurves computeCorrectionCurves(const HeadphoneProfile& profile, const HeadphoneCalibration& settings,
                                         double amount, double sampleRate);
// Equal exactly when all four inputs are equal; the curve view restarts its computation when it
// changes and keeps only the result of the latest key.
std::string correctionCurveKey(const HeadphoneProfile& profile, const HeadphoneCalibration& settings, double amount,
                               double sampleRate);

// The larger of 12 and the largest magnitude of both curves: the plot spans ±scale dB.
double correctionCurveScaleDB(const std::vector<double>& raw, const std::vector<double>& applied);
// 0 dB on the centre line, +scale at the top edge, −scale at the bottom.
double correctionCurveY(double valueDB, double scaleDB, double height);
// The grid's vertical lines: 100 Hz, 1 kHz and 10 kHz on a log axis from 20 Hz to 20 kHz.
std::vector<double> correctionCurveGridXs(double width);
// The trace's points, evenly spread in x (x = 0 for a single value); none for an empty list.
std::vector<QPointF> correctionCurveTrace(const std::vector<double>& values, double scaleDB, double width,
                                          double height);

// ---- The tuning's controls ----
struct FilterOption {
    double hz;
    QString text;
};
// 20, 60, 100, 200, 500 Hz as "20 Hz" …
const std::vector<FilterOption>& lowerFilterOptions();
// 2, 4, 8, 12, 16, 20 kHz as "2 kHz" …
const std::vector<FilterOption>& upperFilterOptions();
// The option whose value is exactly `hz`; none for a stored value off the list.
std::optional<int> filterOptionIndex(const std::vector<FilterOption>& options, double hz);

// "%+.1f dB" and "%+.1f decibels".
QString tuningValueText(double valueDB);
QString tuningAccessibleValue(double valueDB);

enum class TuningField { lowHz, highHz, maximumBoostDB, bassDB, trebleDB };
double tuningField(const HeadphoneCalibration& settings, TuningField field);
// The calibration with one field changed, then the whole record sanitized (the subwoofer boost
// carried along): what every control of the tuning writes.
HeadphoneCalibration withTuningField(const HeadphoneCalibration& settings, TuningField field, double value);

}  // namespace velmar::ui::headphones
