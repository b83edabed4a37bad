#include "ui/studio/stereo/mono_bass_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmar::ui::studio::stereo {

namespace {

bool mono_bass_on(double cutoffHz) { return std::isfinite(cutoffHz) && cutoffHz >= MONO_BASS_OFF_BELOW_HZ; }

long long mono_bass_rounded(double hz) { return static_cast<long long>(std::round(hz)); }

double mono_bass_span(const MonoBassAxis& axis) { return std::log(1.0 + axis.maxHz / axis.scale); }

}  // namespace

QString monoBassReadout(double cutoffHz) {
    if (!mono_bass_on(cutoffHz)) return QStringLiteral("Off");
    return QString::number(mono_bass_rounded(cutoffHz)) + QStringLiteral(" Hz");
}

QString monoBassAccessibleValue(double cutoffHz) {
    if (!mono_bass_on(cutoffHz)) return QStringLiteral("Off");
    return QString::number(mono_bass_rounded(cutoffHz)) + QStringLiteral(" hertz");
}

QString monoBassPlaceholder(double cutoffHz) {
    if (!mono_bass_on(cutoffHz)) return QStringLiteral("Hz");
    return QString::number(mono_bass_rounded(cutoffHz));
}

std::optional<int> parseMonoBassFrequency(const QString& draft) {
    const QString text = draft.trimmed();
    if (text.isEmpty()) return std::nullopt;
    int at = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        at = 1;
    }
    if (at >= text.size()) return std::nullopt;
    long long value = 0;
    for (int i = at; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        // Anything this long is out of range already; stop before it can overflow.
        if (value > 100000) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    if (negative) value = -value;
    if (value == 0) return 0;
    if (value >= 20 && value <= static_cast<long long>(MONO_BASS_ENTRY_MAX_HZ)) return static_cast<int>(value);
    return std::nullopt;
}

double monoBassPlotWidth(double width, double inset) { return std::max(width - 2.0 * inset, 1.0); }

double monoBassX(double hz, double width, const MonoBassAxis& axis) {
    const double f = std::isnan(hz) ? 0.0 : std::clamp(hz, 0.0, axis.maxHz);
    return MONO_BASS_PLOT_INSET + monoBassPlotWidth(width) * std::log(1.0 + f / axis.scale) / mono_bass_span(axis);
}

double monoBassFrequencyAt(double x, double width, const MonoBassAxis& axis) {
    double t = (x - MONO_BASS_PLOT_INSET) / monoBassPlotWidth(width);
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    return axis.scale * (std::exp(t * mono_bass_span(axis)) - 1.0);
}

double monoBassDragValue(double x, double width, const MonoBassAxis& axis) {
    const double hz = std::round(monoBassFrequencyAt(x, width, axis));
    return hz < MONO_BASS_OFF_BELOW_HZ ? 0.0 : hz;
}

double monoBassReductionDB(double hz, double cutoffHz, double sampleRate) {
    if (!mono_bass_on(cutoffHz)) return 0.0;
    const double fs = sampleRate >= 8000.0 ? sampleRate : 8000.0;
    const double f = std::min(std::isnan(hz) ? 0.0 : hz, 0.49 * fs);
    const double pi = std::numbers::pi;
    const double omega = std::tan(pi * f / fs) / std::tan(pi * std::max(cutoffHz, MONO_BASS_OFF_BELOW_HZ) / fs);
    constexpr double Q = 0.70710678118;
    const double omega2 = omega * omega;
    const double magnitude = omega2 / std::sqrt((omega / Q) * (omega / Q) + (1.0 - omega2) * (1.0 - omega2));
    const double reduction = -20.0 * std::log10(std::max(magnitude, 0.00001));
    if (!(reduction > 0.0)) return 0.0;
    return std::min(reduction, MONO_BASS_MAX_REDUCTION_DB);
}

double monoBassResponseY(double hz, double cutoffHz, double sampleRate, double height) {
    if (!mono_bass_on(cutoffHz)) return MONO_BASS_TOP;
    return MONO_BASS_TOP + std::max(height - 2.0 * MONO_BASS_TOP, 1.0) * monoBassReductionDB(hz, cutoffHz, sampleRate) /
                               MONO_BASS_MAX_REDUCTION_DB;
}

std::vector<QPointF> monoBassResponseLine(double cutoffHz, double sampleRate, double plotWidth, double height,
                                          const MonoBassAxis& axis) {
    std::vector<QPointF> points;
    points.reserve(MONO_BASS_CURVE_POINTS);
    const double last = MONO_BASS_CURVE_POINTS - 1;
    for (int i = 0; i < MONO_BASS_CURVE_POINTS; ++i) {
        const double t = i / last;
        const double f = axis.scale * (std::exp(t * mono_bass_span(axis)) - 1.0);
        points.emplace_back(plotWidth * t, monoBassResponseY(f, cutoffHz, sampleRate, height));
    }
    return points;
}

std::vector<MonoBassScaleMark> monoBassScaleMarks(double width, const MonoBassAxis& axis) {
    const std::pair<const char*, double> marks[] = {{"OFF", 0}, {"60", 60}, {"120", 120}, {"250", 250}, {"500 Hz", 500}};
    std::vector<MonoBassScaleMark> out;
    for (const auto& [label, hz] : marks) {
        const double x = monoBassX(std::min(hz, axis.maxHz), width, axis);
        // Limited low end first, so a strip too narrow for both keeps the labels at its left.
        out.push_back({QString::fromLatin1(label), std::max(std::min(x, width - 17.0), 13.0)});
    }
    return out;
}

double monoBassIncrement(double cutoffHz, const MonoBassAxis& axis) {
    if (!mono_bass_on(cutoffHz)) return 60.0;
    return std::min(cutoffHz + 5.0, axis.maxHz);
}

double monoBassDecrement(double cutoffHz) {
    if (!std::isfinite(cutoffHz)) return 0.0;
    const double next = cutoffHz - 5.0;
    return next < MONO_BASS_OFF_BELOW_HZ ? 0.0 : next;
}

double monoBassHostSampleRate(double engineRate) { return engineRate > 8000.0 ? engineRate : 48000.0; }

}  // namespace velmar::ui::studio::stereo
