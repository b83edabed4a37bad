#include "ui/viz/repair_spectrogram_rules.h"

#include <algorithm>
#include <cmath>

namespace velmar::ui::viz {

std::vector<RepairSpectrogramTick> RepairSpectrogramTicks::standard() {
    return {{100.0, QStringLiteral("100")}, {1000.0, QStringLiteral("1k")}, {10000.0, QStringLiteral("10k")}};
}

std::optional<double> RepairSpectrogramTicks::lineY(double hz, double fMin, double fMax, double height) {
    if (!(hz > fMin && hz < fMax)) return std::nullopt;
    const double lo = std::log(std::max(fMin, 1.0));
    const double hi = std::log(fMax);
    const double t = (std::log(hz) - lo) / (hi - lo);
    return t >= 0.0 ? (1.0 - std::min(t, 1.0)) * height : height;
}

double RepairSpectrogramTicks::labelY(double lineY) { return std::max(lineY - 10.0, 0.0); }

SpectralSelectionAxes SpectralSelectionAxes::of(double width, double height, std::optional<double> fMin,
                                                std::optional<double> fMax, double viewStart, double viewEnd) {
    SpectralSelectionAxes axes;
    axes.width = width;
    axes.height = height;
    axes.fMin = fMin.value_or(20.0);
    axes.fMax = fMax.value_or(20000.0);
    axes.viewStart = viewStart;
    axes.viewEnd = viewEnd;
    return axes;
}

double SpectralSelectionAxes::xOf(double seconds) const {
    return width * (seconds - viewStart) / std::max(viewEnd - viewStart, 0.001);
}

double SpectralSelectionAxes::timeAt(double x) const { return viewStart + (viewEnd - viewStart) * x / width; }

double SpectralSelectionAxes::yOf(double hz) const {
    return height * (1.0 - std::log(std::max(hz, fMin) / fMin) / std::log(fMax / fMin));
}

double SpectralSelectionAxes::hzAt(double y) const { return fMin * std::pow(fMax / fMin, 1.0 - y / height); }

QRectF SpectralSelectionRules::patch(const SpectralSelectionAxes& axes, double start, double end, double lowHz,
                                     double highHz) {
    const double x1 = axes.xOf(start);
    const double x2 = axes.xOf(end);
    const double yTop = axes.yOf(highHz);
    const double yBottom = axes.yOf(lowHz);
    const double w = std::max(x2 - x1, 1.0);
    const double h = std::max(yBottom - yTop, 1.0);
    return {(x1 + x2) / 2.0 - w / 2.0, (yTop + yBottom) / 2.0 - h / 2.0, w, h};
}

std::optional<SpectralSelectionRules::Written> SpectralSelectionRules::drag(const SpectralSelectionAxes& axes,
                                                                            double ax, double ay, double x, double y) {
    if (!(axes.width > 0.0) || !(axes.height > 0.0)) return std::nullopt;
    const auto clampX = [&](double v) { return std::clamp(v, 0.0, axes.width); };
    const auto clampY = [&](double v) { return std::clamp(v, 0.0, axes.height); };
    Written written;
    written.start = axes.timeAt(clampX(std::min(x, ax)));
    written.end = axes.timeAt(clampX(std::max(x, ax)));
    written.highHz = axes.hzAt(clampY(std::min(y, ay)));
    written.lowHz = axes.hzAt(clampY(std::max(y, ay)));
    return written;
}

double SpectralSelectionRules::amountAfterDrag(double amount) { return amount == 0.0 ? 0.5 : amount; }

}  // namespace velmar::ui::viz
