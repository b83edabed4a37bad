#include "ui/repair/source_tab_rules.h"

#include <algorithm>
#include <cmath>

#include "ui/repair/repair_panel_rules.h"

namespace velmar::ui::repair {

using kit::Theme;

kit::AdaptiveColor uncompressZoneColor(double loudnessRangeLU) {
    if (loudnessRangeLU < 3.0) return repairFixed(Theme::meterWarn);
    if (loudnessRangeLU < 5.0) return repairFixed(Theme::accent);
    return Theme::positive;
}

bool uncompressOffersSuggested(double suggestedAmount, bool alreadyUncompressed) {
    return repairAmountIsSet(suggestedAmount) && !alreadyUncompressed;
}

QString uncompressSubLine(double loudnessRangeLU, double suggestedAmount, bool alreadyUncompressed) {
    if (alreadyUncompressed && loudnessRangeLU < 5.0)
        return QStringLiteral("Safe correction applied. Remaining compression may be baked into the source.");
    if (repairAmountIsSet(suggestedAmount))
        return QStringLiteral("Suggested amount ") + QString::number(std::llround(suggestedAmount * 100.0)) +
               QStringLiteral("%");
    return QStringLiteral("Already moves enough, no correction suggested.");
}

QString uncompressLoudnessText(double loudnessRangeLU) { return repairFigure(loudnessRangeLU, 1, QStringLiteral(" LU")); }

QString uncompressSpreadText(double spreadDB) { return repairFigure(spreadDB, 1, QStringLiteral(" dB")); }

double uncompressMarkerOffset(double valueLU, double width) {
    const double x = std::clamp(valueLU, 0.0, 10.0) / 10.0;
    return std::min(width - 76.0, std::max(-8.0, width * x - 42.0));
}

bool uncompressShowsPrevious(std::optional<double> previousLU, double currentLU) {
    return previousLU && std::abs(*previousLU - currentLU) > 0.05;
}

QString uncompressPreviousLabel(double previousLU) { return QStringLiteral("was ") + repairFigure(previousLU, 1); }

bool uncompressShowsPlot(const model::DynamicsReport& report) {
    return report.timeline && report.timeline->size() >= 4 && report.p10DB && report.p95DB;
}

bool uncompressShowsPreviousCurve(const std::optional<std::vector<double>>& previous) {
    return previous && previous->size() > 3;
}

LevelWindow levelPlotWindow(double p10DB, double p95DB) {
    const double spread = p95DB - p10DB;
    const double window = std::max(spread + 6.0, 10.0);
    const double top = p95DB + (window - spread) / 2.0;
    return {top, top - window};
}

double levelPlotY(double levelDB, double p10DB, double p95DB, double height) {
    const LevelWindow w = levelPlotWindow(p10DB, p95DB);
    const double v = std::clamp(levelDB, w.bottomDB, w.topDB);
    return height * (1.0 - (v - w.bottomDB) / (w.topDB - w.bottomDB));
}

std::vector<QPointF> levelPlotPoints(const std::vector<double>& levels, double p10DB, double p95DB, double width,
                                     double height) {
    std::vector<QPointF> points;
    points.reserve(levels.size());
    const std::size_t n = levels.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double x = n == 1 ? 0.0 : width * static_cast<double>(i) / static_cast<double>(n - 1);
        points.emplace_back(x, levelPlotY(levels[i], p10DB, p95DB, height));
    }
    return points;
}

RemeasureLook uncompressRemeasureLook(bool measuring, bool justLanded) {
    RemeasureLook look;
    if (measuring) {
        look.spinner = true;
        look.title = QStringLiteral("Measuring\u2026");
        look.enabled = false;
        look.tooltip = QStringLiteral("Measuring dynamics on the current source.");
        return look;
    }
    look.symbol = justLanded ? QStringLiteral("checkmark") : QStringLiteral("arrow.clockwise");
    look.title = justLanded ? QStringLiteral("Measured") : QStringLiteral("Re-measure");
    look.tooltip = QStringLiteral("Measure the current working source again. Useful after applying a repair. If "
                                  "nothing about the source has changed, the reading will be the same.");
    return look;
}

QString diagnoseKilohertzText(double hz) { return repairFigure(hz / 1000.0, 1, QStringLiteral(" kHz")); }

QString diagnoseTruePeakText(double truePeakDB) { return repairFigure(truePeakDB, 2, QStringLiteral(" dB"), true); }

kit::AdaptiveColor diagnoseTruePeakColor(double truePeakDB) {
    return truePeakDB > 0.0 ? repairFixed(Theme::meterWarn) : Theme::textPrimary;
}

QString diagnoseClippedText(int clippedSamples, double clippedPercent) {
    if (clippedSamples == 0) return QStringLiteral("none");
    return repairFigure(clippedPercent, 3, QStringLiteral("%"));
}

kit::AdaptiveColor diagnoseClippedColor(int clippedSamples) {
    return clippedSamples == 0 ? Theme::positive : repairFixed(Theme::meterWarn);
}

QString diagnoseCorrelationText(double correlation) { return repairFigure(correlation, 2, {}, true); }

kit::AdaptiveColor diagnoseCorrelationColor(double correlation) {
    if (correlation < 0.0) return repairFixed(Theme::meterWarn);
    if (correlation < 0.3) return repairFixed(Theme::accent);
    return Theme::textPrimary;
}

kit::AdaptiveColor diagnoseBandwidthColor(bool lossyLikely) {
    return lossyLikely ? repairFixed(Theme::meterWarn) : Theme::textPrimary;
}

QString diagnoseLossyNote(double cutoffHz) {
    return QStringLiteral("This looks like it came from a lossy file: content stops at ") +
           diagnoseKilohertzText(cutoffHz) +
           QStringLiteral(" and falls away sharply above it. Master from the original if you have it.");
}

bool diagnoseAlignmentFault(bool analysisCurrent, const std::optional<model::AlignmentReport>& report) {
    if (!analysisCurrent || !report || !report->stereo) return false;
    return report->polarityInverted || (std::abs(report->delaySamples) >= 1.0 && report->correlationGain > 0.05);
}

bool diagnoseCorrectionArmed(bool flipPolarity, double delaySamples) {
    return flipPolarity || std::abs(delaySamples) >= 0.01;
}

namespace {

// A positive delay means the right channel arrives late; a negative one, that the right channel
// is early, which reads to a listener as the left channel arriving late.
QString timingClause(const model::AlignmentReport& report) {
    const bool rightLate = report.delaySamples > 0.0;
    return QStringLiteral("the ") + (rightLate ? QStringLiteral("right") : QStringLiteral("left")) +
           QStringLiteral(" channel is ") + repairFigure(std::abs(report.delaySamples), 2) + QStringLiteral(" samples (") +
           repairFigure(std::abs(report.delayMs), 2) + QStringLiteral(" ms) late");
}

}  // namespace

QString diagnoseFaultHeadline(const model::AlignmentReport& report) {
    const bool offset = std::abs(report.delaySamples) >= 1.0;
    if (report.polarityInverted && !offset) return QStringLiteral("One channel's polarity is inverted.");
    if (report.polarityInverted)
        return QStringLiteral("One channel's polarity is inverted, and ") + timingClause(report) + QStringLiteral(".");
    return QStringLiteral("Channels are out of time: ") + timingClause(report) + QStringLiteral(".");
}

QString diagnoseFaultDetail(const model::AlignmentReport& report) {
    return QStringLiteral("Correlation ") + diagnoseCorrelationText(report.correlation) + QStringLiteral(", and ") +
           diagnoseCorrelationText(report.correlationIfFixed) + QStringLiteral(" once corrected.");
}

QString diagnoseAlignedText(double correlation) {
    return QStringLiteral("Channels look correctly aligned. Correlation ") + diagnoseCorrelationText(correlation) +
           QStringLiteral(", no polarity flip, offset under a sample.");
}

}  // namespace velmar::ui::repair
