#include "ui/repair/repair_view_row_rules.h"

#include <algorithm>
#include <cmath>

#include "document/repair/repair_zoom.h"
#include "ui/kit/number_text.h"

namespace velmar::ui::repair {

const QString RepairViewRowRules::ZOOM_OUT_REASON = QStringLiteral("Already showing the whole track.");
const QString RepairViewRowRules::ZOOM_IN_REASON = QStringLiteral("Cannot zoom in further.");
const QString RepairViewRowRules::ZOOM_SELECTION_REASON =
    QStringLiteral("Choose a waveform selection or Whole Track first.");
const QString RepairViewRowRules::NO_REGION = QStringLiteral("No region selected");

QString RepairViewRowRules::time(double seconds) {
    // Capped far past any song while still a double, so the conversion below stays in range.
    const double t = std::isfinite(seconds) && seconds > 0.0 ? std::min(seconds, 1e12) : 0.0;
    // Rounded to a hundredth before the split: 59.996 s reads 1:00.00, never 0:60.00.
    const double hundredths = std::round(t * 100.0);
    const long long minutes = static_cast<long long>(hundredths) / 6000;
    const double rest = (hundredths - static_cast<double>(minutes) * 6000.0) / 100.0;
    return kit::printfText("%lld:%05.2f", minutes, rest);
}

QString RepairViewRowRules::regionLabel(std::optional<double> start, std::optional<double> end) {
    if (!start || !end) return NO_REGION;
    const double low = std::min(*start, *end);
    const double high = std::max(*start, *end);
    return time(low) + QStringLiteral(" – ") + time(high) + QStringLiteral("  ·  ") +
           kit::printfText("%.2fs", high - low);
}

QString RepairViewRowRules::zoomLabel(double viewStart, double viewEnd) {
    const double span = viewEnd - viewStart;
    const double factor = span >= 0.000001 ? 1.0 / span : 1000000.0;
    return kit::printfText(factor < 10.0 ? "%.1f×" : "%.0f×", factor);
}

bool RepairViewRowRules::zoomed(double viewStart, double viewEnd) {
    return document::repairWindowIsZoomed({viewStart, viewEnd});
}

bool RepairViewRowRules::zoomInEnabled(double viewStart, double viewEnd, double durationSec) {
    if (!(durationSec > 0.001)) return false;
    return viewEnd - viewStart > 1.05 * document::repairMinimumSpan(durationSec);
}

bool RepairViewRowRules::zoomToSelectionEnabled(std::optional<double> start, std::optional<double> end) {
    return start.has_value() && end.has_value();
}

}  // namespace velmar::ui::repair
