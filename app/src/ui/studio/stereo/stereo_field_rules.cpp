#include "ui/studio/stereo/stereo_field_rules.h"

#include <algorithm>
#include <cmath>

namespace velmar::ui::studio::stereo {

const std::array<WidthBandInfo, 4>& widthBands() {
    static const std::array<WidthBandInfo, 4> bands = {{
        {WidthBand::low, QStringLiteral("LOW"), QStringLiteral("20–180 Hz"), QStringLiteral("Bass foundation"),
         QStringLiteral("Adjusts side width below 180 Hz. Keep this lower for a centered bass foundation; use Mono "
                        "Bass for true mono.")},
        {WidthBand::lowMid, QStringLiteral("LOW-MID"), QStringLiteral("180 Hz–1 kHz"), QStringLiteral("Body and warmth"),
         QStringLiteral("Adjusts stereo width from 180 Hz to 1 kHz. Useful for controlling body and warmth.")},
        // The band between the 1 kHz and 5 kHz splits acts mostly from 800 Hz to 3 kHz, strongest
        // near 1.6 kHz (the 5 kHz low-pass's phase takes it off well before 5 kHz): the label says
        // so, the split stays as sessions and renders have always heard it.
        {WidthBand::highMid, QStringLiteral("HIGH-MID"), QStringLiteral("0.8–3 kHz"), QStringLiteral("Presence and space"),
         QStringLiteral("Adjusts stereo width mostly from 800 Hz to 3 kHz, strongest near 1.6 kHz. Affects presence, "
                        "guitars, synths, and vocal space.")},
        {WidthBand::high, QStringLiteral("HIGH"), QStringLiteral("5–20 kHz"), QStringLiteral("Air and ambience"),
         QStringLiteral("Adjusts side width above 5 kHz. Opens air and ambience without moving the bass.")},
    }};
    return bands;
}

double widthKnobPosition(double pct) { return (pct - WIDTH_MIN_PCT) / 100.0; }

double widthFromKnobPosition(double position) {
    // std::round takes halves away from zero.
    return std::round(std::clamp(position, 0.0, 1.0) * 100.0 + WIDTH_MIN_PCT);
}

QString widthDisplay(double pct) {
    if (!std::isfinite(pct)) return QStringLiteral("—");
    return QString::number(static_cast<long long>(std::trunc(pct))) + QLatin1Char('%');
}

QString widthKnobTooltip(const WidthBandInfo& band) {
    return band.help + QStringLiteral(" Double-click to reset to 100%.");
}

std::optional<double> widthBaseline(WidthBand band, const std::optional<model::SmartRecommendationState>& recommendation) {
    if (!recommendation) return std::nullopt;
    switch (band) {
    case WidthBand::low: return recommendation->widthLowPct;
    case WidthBand::lowMid: return recommendation->widthLowMidPct;
    case WidthBand::highMid: return recommendation->widthHighMidPct;
    case WidthBand::high: return recommendation->widthHighPct;
    }
    return std::nullopt;
}

std::optional<double> widthSmartMarker(WidthBand band,
                                       const std::optional<model::SmartRecommendationState>& recommendation,
                                       const settings::SmartSections& blocked) {
    if (blocked.count(model::SmartSection::stereo)) return std::nullopt;
    const std::optional<double> baseline = widthBaseline(band, recommendation);
    if (!baseline) return std::nullopt;
    const double marker = widthKnobPosition(*baseline);
    if (!std::isfinite(marker) || marker < 0.0 || marker > 1.0) return std::nullopt;
    return marker;
}

double stereoPlotStandardHeight(const StereoPlotInputs& in) {
    if (in.processorFocused && in.studioVisible && !in.detachedRepair) return 280.0;
    if (!std::isfinite(in.viewport)) return 180.0;
    return std::clamp((in.viewport - 210.0) * 0.5, 180.0, 232.0);
}

double stereoPlotMax(const StereoPlotInputs& in) {
    return model::height(in.size, stereoPlotStandardHeight(in), in.viewport, STEREO_PLOT_MINIMUM);
}

double stereoScopeMinimumHeight(model::AnalyzerSpace size) {
    return size == model::AnalyzerSpace::compact ? 140.0 : 180.0;
}

QString visualQualityLabel(model::VisualQualityMode mode) {
    switch (mode) {
    case model::VisualQualityMode::eco: return QStringLiteral("Eco");
    case model::VisualQualityMode::standard: return QStringLiteral("Standard");
    case model::VisualQualityMode::high: return QStringLiteral("High Detail");
    }
    return QStringLiteral("Standard");
}

QString visualQualityTooltip(model::VisualQualityMode mode) {
    QString text;
    switch (mode) {
    case model::VisualQualityMode::eco:
        text = QStringLiteral("Lighter visual animation for older or battery-powered computers.");
        break;
    case model::VisualQualityMode::standard:
        text = QStringLiteral("Balanced visuals and performance. Recommended for most computers.");
        break;
    case model::VisualQualityMode::high: text = QStringLiteral("Richer stereo-field animation for fast graphics."); break;
    }
    return text + QStringLiteral(" Audio quality is unchanged.");
}

model::VisualQualityMode effectiveStereoVisualQuality(bool hasSong, model::VisualQualityMode chosen) {
    return hasSong ? chosen : model::VisualQualityMode::eco;
}


bool stereoScopeActive(const StereoScopeActivity& in) {
    return in.hasSong && in.studioVisible && !in.changedFilterActive && in.stereoTabSelected;
}

}  // namespace velmar::ui::studio::stereo
