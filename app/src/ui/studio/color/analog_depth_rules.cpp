#include "ui/studio/color/analog_depth_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmar::ui::studio::color {

namespace {

// A fixed-decimals number in the C form whatever the process locale.
QString depth_fixed_text(double value, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString depth_whole_percent(double value) {
    const double pct = std::round(value * 100.0);  // halves away from zero
    return depth_fixed_text(pct == 0.0 ? 0.0 : pct, 0) + QLatin1Char('%');
}

// 0…1; a negative or undefined level gives 0.
double depth_unit_level(double v) {
    if (!(v > 0.0)) return 0.0;
    return std::min(v, 1.0);
}

}  // namespace

QString analogDepthEraLabel(model::AnalogDepthEra era) {
    switch (era) {
    case model::AnalogDepthEra::modern: return QStringLiteral("Modern");
    case model::AnalogDepthEra::console: return QStringLiteral("Console");
    case model::AnalogDepthEra::tape: return QStringLiteral("Tape");
    case model::AnalogDepthEra::vintage: return QStringLiteral("Vintage");
    }
    return {};
}

QString analogDepthEraTooltip(model::AnalogDepthEra era) {
    switch (era) {
    case model::AnalogDepthEra::modern: return QStringLiteral("Clean depth with the least crosstalk and rounding.");
    case model::AnalogDepthEra::console: return QStringLiteral("Dense, connected center with restrained bus movement.");
    case model::AnalogDepthEra::tape: return QStringLiteral("Softer transient memory and gently rounded upper detail.");
    case model::AnalogDepthEra::vintage: return QStringLiteral("The strongest transformer weight and stereo interaction.");
    }
    return {};
}

double analogDepthPosition(double value) { return std::sqrt(std::max(value, 0.0)); }

double analogDepthFromPosition(double position) { return position * position; }

QString analogDepthReadout(double value) {
    if (!(value >= ANALOG_DEPTH_OFF_BELOW)) return QStringLiteral("OFF");
    return depth_whole_percent(value);
}

QString analogPercentReadout(double value) {
    if (!std::isfinite(value)) return QStringLiteral("—");
    return depth_whole_percent(value);
}

bool analogDepthMeterEnabled(bool circuitOn, double depth) { return circuitOn && depth > ANALOG_DEPTH_METER_ABOVE; }

QString analogDepthBypassTooltip(bool circuitOn) {
    return circuitOn ? QStringLiteral("Bypass Analog Depth while preserving its settings. Color remains active.")
                     : QStringLiteral("Turn Analog Depth back on. Its previous settings are preserved.");
}

std::optional<double> analogDepthSmartMarker(std::optional<double> smartRaw) {
    if (!smartRaw) return std::nullopt;
    const double marker = std::sqrt(std::clamp(*smartRaw, 0.0, 1.0));
    if (!std::isfinite(marker)) return std::nullopt;
    return marker;
}

std::optional<double> analogLinearSmartMarker(AnalogLinearKnob knob,
                                              const std::optional<model::SmartRecommendationState>& recommendation,
                                              const settings::SmartSections& blocked) {
    if (blocked.count(model::SmartSection::color) || !recommendation) return std::nullopt;
    std::optional<double> field;
    switch (knob) {
    case AnalogLinearKnob::weight: field = recommendation->analogWeight; break;
    case AnalogLinearKnob::dimension: field = recommendation->analogDimension; break;
    case AnalogLinearKnob::motion: field = recommendation->analogMotion; break;
    }
    if (!field || !std::isfinite(*field) || *field < 0.0 || *field > 1.0) return std::nullopt;
    return field;
}

ActivityLane densityLane(bool enabled, bool playing, double densityRatio) {
    if (!(enabled && playing)) return {enabled ? QStringLiteral("—") : QStringLiteral("Off"), 0.0};
    const QString readout = densityRatio < 0.0005 || !std::isfinite(densityRatio)
                                ? QStringLiteral("0.0")
                                : depth_fixed_text(densityRatio * 100.0, 1) + QLatin1Char('%');
    return {readout, depth_unit_level(densityRatio / DENSITY_FULL_RATIO)};
}

ActivityLane motionLane(bool enabled, bool playing, double motionDB) {
    if (!(enabled && playing)) return {enabled ? QStringLiteral("—") : QStringLiteral("Off"), 0.0};
    const QString readout = motionDB < 0.005 || !std::isfinite(motionDB) ? QStringLiteral("0.0")
                                                                         : depth_fixed_text(motionDB, 2) + QStringLiteral(" dB");
    return {readout, depth_unit_level(motionDB / MOTION_FULL_DB)};
}

QString analogDepthAccessibleValue(bool enabled, bool playing, double densityRatio, double motionDB) {
    if (!(enabled && playing)) return QStringLiteral("Idle");
    return QStringLiteral("Density %1 percent, motion %2 decibels")
        .arg(depth_fixed_text(densityRatio * 100.0, 1), depth_fixed_text(motionDB, 2));
}

ActivityHeatTrailModel::ActivityHeatTrailModel() : history_(HEAT_TRAIL_BARS, 0.0) {}

void ActivityHeatTrailModel::setLevel(double level) {
    level_ = level;
    latestLevel_ = depth_unit_level(level);
}

bool ActivityHeatTrailModel::setState(bool active, bool reduceMotion) {
    active_ = active;
    reduceMotion_ = reduceMotion;
    const bool key = active && !reduceMotion;
    if (key == key_) return key_;
    key_ = key;
    if (!key_)
        history_.assign(HEAT_TRAIL_BARS, 0.0);
    else
        latestLevel_ = depth_unit_level(level_);
    return key_;
}

void ActivityHeatTrailModel::step() {
    if (!key_) return;
    history_.erase(history_.begin());
    history_.push_back(latestLevel_);
}

std::vector<double> ActivityHeatTrailModel::displayValues() const {
    if (reduceMotion_) return std::vector<double>(HEAT_TRAIL_BARS, active_ ? level_ : 0.0);
    return history_;
}

HeatTrailBar heatTrailBar(int index, double value, double width, double height) {
    HeatTrailBar bar;
    bar.trackHeight = std::max(height - 6.0, 1.0);
    bar.width = std::max((width - 6.0 - 94.0) / HEAT_TRAIL_BARS, 2.0);
    bar.x = 3.0 + index * (bar.width + 2.0);
    bar.y = 3.0;
    const double o = depth_unit_level(value);
    if (o > 0.005) {
        bar.barHeight = std::max(bar.trackHeight * std::sqrt(o), 3.0);
        bar.opacity = 0.42 + 0.58 * o;
    }
    return bar;
}

}  // namespace velmar::ui::studio::color
