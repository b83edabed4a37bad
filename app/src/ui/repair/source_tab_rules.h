#pragma once
// The Uncompress and Diagnose tabs' words, colours and geometry as pure functions of plain
// values: the loudness-range zones and markers, the verdict sub-line, the level plot's window
// and points, the diagnosis figures, the alignment fault and its headline. The views read the
// model into these inputs and draw what they return.
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

#include "model/reports/engine_diagnosis.h"
#include "ui/kit/theme.h"

namespace velmar::ui::repair {

// ---- Uncompress ----

// Below 3 LU the warning colour, below 5 the accent, else the positive colour: where the
// engine's verdict changes.
kit::AdaptiveColor uncompressZoneColor(double loudnessRangeLU);

// The verdict's sub-line.
QString uncompressSubLine(double loudnessRangeLU, double suggestedAmount, bool alreadyUncompressed);
// "Use Suggested" is offered above 0.005 on a source not yet uncompressed.
bool uncompressOffersSuggested(double suggestedAmount, bool alreadyUncompressed);
QString uncompressLoudnessText(double loudnessRangeLU);  // "%.1f LU"
QString uncompressSpreadText(double spreadDB);           // "%.1f dB"

// A marker's left edge on a scale `width` wide: centred on the value clamped to 0…10 LU, kept
// at most 8 beyond either edge.
double uncompressMarkerOffset(double valueLU, double width);
// The "was" marker shows only when the previous value differs by more than 0.05 LU.
bool uncompressShowsPrevious(std::optional<double> previousLU, double currentLU);
QString uncompressPreviousLabel(double previousLU);  // "was %.1f"

// The plot shows with a timeline of 4 values or more and both percentiles.
bool uncompressShowsPlot(const model::DynamicsReport& report);
// The previous curve needs more than 3 values.
bool uncompressShowsPreviousCurve(const std::optional<std::vector<double>>& previous);

// The plot's level window: the spread plus 6 dB, at least 10, centred on the percentiles.
struct LevelWindow {
    double topDB = 0.0;
    double bottomDB = 0.0;
};
LevelWindow levelPlotWindow(double p10DB, double p95DB);
// The vertical coordinate of `levelDB` in a plot `height` high (clamped to the window).
double levelPlotY(double levelDB, double p10DB, double p95DB, double height);
// The polyline's points across `width`.
std::vector<QPointF> levelPlotPoints(const std::vector<double>& levels, double p10DB, double p95DB, double width,
                                     double height);

struct RemeasureLook {
    bool spinner = false;
    QString symbol;  // empty with the spinner
    QString title;
    bool enabled = true;
    QString tooltip;
};
RemeasureLook uncompressRemeasureLook(bool measuring, bool justLanded);

// ---- Diagnose ----

// "%.1f kHz" of a frequency in Hz.
QString diagnoseKilohertzText(double hz);
QString diagnoseTruePeakText(double truePeakDB);  // "%+0.2f dB"
kit::AdaptiveColor diagnoseTruePeakColor(double truePeakDB);
QString diagnoseClippedText(int clippedSamples, double clippedPercent);
kit::AdaptiveColor diagnoseClippedColor(int clippedSamples);
QString diagnoseCorrelationText(double correlation);  // "%+0.2f"
kit::AdaptiveColor diagnoseCorrelationColor(double correlation);
kit::AdaptiveColor diagnoseBandwidthColor(bool lossyLikely);
QString diagnoseLossyNote(double cutoffHz);

// Whether the current alignment report shows a fault worth correcting.
bool diagnoseAlignmentFault(bool analysisCurrent, const std::optional<model::AlignmentReport>& report);
bool diagnoseCorrectionArmed(bool flipPolarity, double delaySamples);
// The fault's headline and detail.
QString diagnoseFaultHeadline(const model::AlignmentReport& report);
QString diagnoseFaultDetail(const model::AlignmentReport& report);
// The aligned verdict's explanation.
QString diagnoseAlignedText(double correlation);

}  // namespace velmar::ui::repair
