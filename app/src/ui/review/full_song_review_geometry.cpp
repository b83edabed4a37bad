#include "ui/review/full_song_review_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmar::ui::review {

namespace {

constexpr double REVIEW_TIME_CAP_SEC = 360000000.0;
constexpr double REVIEW_MIN_SCALE_DB = 6.0;
constexpr double REVIEW_MOMENT_LEAD_SEC = 0.5;
constexpr double REVIEW_MIN_PLOT_SEC = 0.01;
constexpr double REVIEW_MIN_BAND = 3.0;

}  // namespace

QString fullSongReviewTime(double seconds) {
    double value = std::isfinite(seconds) && seconds >= 0.0 ? seconds : 0.0;
    value = std::min(value, REVIEW_TIME_CAP_SEC);
    const long long whole = static_cast<long long>(std::trunc(value));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return QString::fromLatin1(text);
}

double fullSongReviewScale(double currentLossDB, std::optional<double> refinementLossDB) {
    // std::max keeps its first argument when the second is not a number.
    double scale = std::max(REVIEW_MIN_SCALE_DB, currentLossDB);
    if (refinementLossDB) scale = std::max(scale, *refinementLossDB);
    return scale;
}

QString fullSongReviewScaleText(double scaleDB) {
    char text[48];
    std::snprintf(text, sizeof text, "%.0f dB", scaleDB);
    return QString::fromLatin1(text);
}

double fullSongReviewMomentStart(double momentSec) { return std::max(momentSec - REVIEW_MOMENT_LEAD_SEC, 0.0); }

double fullSongReviewPlotLength(double durationSec) { return std::max(durationSec, REVIEW_MIN_PLOT_SEC); }

ReviewHighlight fullSongReviewHighlight(double width, double durationSec, double momentSec, double momentLengthSec) {
    const double length = fullSongReviewPlotLength(durationSec);
    const double share = std::clamp(momentSec / length, 0.0, 1.0);
    const double x = width * share;
    const double band = std::max(width * momentLengthSec / length, REVIEW_MIN_BAND);
    return {x, std::min(band, width - x)};
}

std::vector<QPointF> fullSongReviewCurve(const std::vector<model::MasterReviewEvidence::Window>& windows, double width,
                                         double height, double durationSec, double scaleDB) {
    const double length = fullSongReviewPlotLength(durationSec);
    std::vector<QPointF> points;
    points.reserve(windows.size());
    for (const auto& window : windows) {
        const double x = width * (window.timeSec + 0.5 * window.durationSec) / length;
        const double y = height * (1.0 - std::min(window.attackLossDB, scaleDB) / scaleDB);
        points.emplace_back(x, y);
    }
    return points;
}

}  // namespace velmar::ui::review
