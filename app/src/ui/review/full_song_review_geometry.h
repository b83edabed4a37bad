#pragma once
// The numbers of the full-song review page that carry data: its time text, the attack-loss
// graph's scale, where a window of the review sits on the plot and where a highlighted moment
// is drawn. Pure functions, so that the page's drawing is checked without painting.
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

#include "model/reports/master_review_evidence.h"

namespace velmar::ui::review {

// Seconds as "m:ss" with no hour field (3600 s reads "60:00"); negative, infinite or undefined
// values read 0:00 and anything above 360000000 s reads as that.
QString fullSongReviewTime(double seconds);

// The graph's top in dB: the largest of 6, the current master's overall attack loss and the
// refinement's (when there is one).
double fullSongReviewScale(double currentLossDB, std::optional<double> refinementLossDB);
// The scale's top label: "%.0f dB".
QString fullSongReviewScaleText(double scaleDB);

// Where a moment is heard from: half a second before it, never before the start.
double fullSongReviewMomentStart(double momentSec);

// The reviewed length the plot divides by: at least 0.01 s.
double fullSongReviewPlotLength(double durationSec);

// The highlight band of a moment on a plot `width` wide: it starts at the moment's share of the
// reviewed length (clamped to the plot) and is at least 3 points wide, cut at the right edge.
struct ReviewHighlight {
    double x = 0.0;
    double width = 0.0;
};
ReviewHighlight fullSongReviewHighlight(double width, double durationSec, double momentSec, double momentLengthSec);

// The curve through every window, in list order: x at the window's middle over the reviewed
// length, y from the bottom (0 dB) to the top (`scaleDB`); values above the scale sit on the
// top edge, values below 0 are not raised.
std::vector<QPointF> fullSongReviewCurve(const std::vector<model::MasterReviewEvidence::Window>& windows, double width,
                                         double height, double durationSec, double scaleDB);

}  // namespace velmar::ui::review
