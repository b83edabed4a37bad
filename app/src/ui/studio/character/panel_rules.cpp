#include "ui/studio/character/panel_rules.h"

#include <algorithm>
#include <cmath>

namespace velmar::ui::studio::character {

namespace {

const QString kDash = QStringLiteral("\u2014");

// "%.1f" without the locale: a dot and no group separators.
QString oneDecimal(double v) { return QString::number(v, 'f', 1); }

// The whole percent of a share held to 0…1, truncated toward zero, before any integer conversion.
QString wholePercentOf(double share) {
    const double held = std::clamp(share, 0.0, 1.0);
    return QString::number(int(std::trunc(held * 100.0))) + QStringLiteral("%");
}

}  // namespace

QString squaredPercentReadout(double amount) {
    if (!std::isfinite(amount) || amount < 0.01) return QStringLiteral("OFF");
    return wholePercentOf(amount);
}

std::optional<double> squaredSmartMarker(std::optional<double> value) {
    if (!value || std::isnan(*value)) return std::nullopt;
    const double position = std::sqrt(std::max(*value, 0.0));
    if (!std::isfinite(position) || position > 1.0) return std::nullopt;
    return position;
}

std::optional<double> directSmartMarker(std::optional<double> value) {
    if (!value || !std::isfinite(*value) || *value < 0.0 || *value > 1.0) return std::nullopt;
    return value;
}

bool characterModeIsActive(main::ResonanceMode mode, const CharacterActivityInputs& in) {
    if (mode == main::ResonanceMode::adaptive) return in.smoothnessEnabled && in.soothe > CHARACTER_ACTIVITY_FLOOR;
    if (!in.staticCutsEnabled) return false;
    for (bool enabled : in.notchesEnabled)
        if (enabled) return true;
    return false;
}

bool characterTabIsActive(main::CharacterTab tab, const CharacterActivityInputs& in) {
    switch (tab) {
    case main::CharacterTab::cleanup:
        if (!in.cleanupEnabled) return false;
        for (double amount : in.cleanupAmounts)
            if (amount > CHARACTER_ACTIVITY_FLOOR) return true;
        return false;
    case main::CharacterTab::resonance:
        return characterModeIsActive(main::ResonanceMode::adaptive, in) ||
               characterModeIsActive(main::ResonanceMode::fixedCuts, in);
    case main::CharacterTab::clarity: return in.clarityEnabled && in.clarityAmount > CHARACTER_ACTIVITY_FLOOR;
    case main::CharacterTab::air: return in.airEnabled && in.air > CHARACTER_ACTIVITY_FLOOR;
    }
    return false;
}

QString clarityFocus(double lowHz, double highHz) {
    if (lowHz == 300.0 && highHz == 20000.0) return QStringLiteral("full");
    if (lowHz == 1000.0 && highHz == 12000.0) return QStringLiteral("presence");
    if (lowHz == 3000.0 && highHz == 20000.0) return QStringLiteral("highs");
    return QStringLiteral("custom");
}

std::pair<double, double> clarityFocusBand(const QString& focus) {
    if (focus == QLatin1String("highs")) return {3000.0, 20000.0};
    if (focus == QLatin1String("presence")) return {1000.0, 12000.0};
    return {300.0, 20000.0};
}

QString clarityAmountReadout(double amount) {
    if (!std::isfinite(amount)) return kDash;
    return wholePercentOf(amount);
}

QString clarityTiltReadout(double tilt) {
    if (!std::isfinite(tilt)) return kDash;
    if (std::abs(tilt) < 0.01) return QStringLiteral("Neutral");
    const double percent = std::clamp(tilt, -1.0, 1.0) * 100.0;
    const long whole = std::lround(percent);
    return (whole >= 0 ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(std::labs(whole)) +
           QStringLiteral("%");
}

QString clarityBoostReadout(double maxBoostDB) {
    if (!std::isfinite(maxBoostDB)) return kDash;
    return QStringLiteral("+") + oneDecimal(maxBoostDB) + QStringLiteral(" dB");
}

QString clarityCutReadout(double maxCutDB) {
    if (!std::isfinite(maxCutDB)) return kDash;
    return QStringLiteral("\u2212") + oneDecimal(maxCutDB) + QStringLiteral(" dB");
}

QString airMaxDepthReadout(double ceilingDB) {
    if (!std::isfinite(ceilingDB)) return kDash;
    return oneDecimal(ceilingDB) + QStringLiteral(" dB");
}

double airMaxDepthPosition(double ceilingDB) {
    if (!std::isfinite(ceilingDB)) return 0.0;
    return std::clamp((ceilingDB - AIR_MIN_CEILING_DB) / AIR_CEILING_SPAN_DB, 0.0, 1.0);
}

double airMaxDepthDB(double position) {
    return AIR_MIN_CEILING_DB + AIR_CEILING_SPAN_DB * std::clamp(position, 0.0, 1.0);
}

QString airSelectivityReadout(double selectivity) {
    if (!std::isfinite(selectivity)) return kDash;
    if (selectivity < 0.15) return QStringLiteral("Broad");
    if (selectivity > 0.75) return QStringLiteral("Narrow");
    return wholePercentOf(selectivity);
}

std::optional<double> airMaxDepthSmartMarker(std::optional<double> ceilingDB) {
    if (!ceilingDB) return std::nullopt;
    return directSmartMarker((*ceilingDB - AIR_MIN_CEILING_DB) / AIR_CEILING_SPAN_DB);
}

AirFlutterReading airFlutterReading(bool enabled, bool bypassed, bool isPlaying, float reductionDB) {
    using Kind = AirFlutterReading::Kind;
    if (bypassed) return {Kind::bypassed, QStringLiteral("Bypassed"), QStringLiteral("Bypassed")};
    if (!enabled) return {Kind::off, QStringLiteral("Off"), QStringLiteral("Off")};
    if (!isPlaying) return {Kind::none, kDash, kDash};
    const double r = std::isfinite(reductionDB) ? double(reductionDB) : 0.0;
    const QString spoken = oneDecimal(r) + QStringLiteral(" decibels");
    if (r < 0.05) return {Kind::zero, QStringLiteral("0.0"), spoken};
    return {Kind::value, oneDecimal(r), spoken};
}

namespace {
float flutterFraction(float reductionDB, float ceilingDB) {
    return reductionDB / std::max(ceilingDB, float(AIR_MIN_CEILING_DB));
}
}  // namespace

int airLitPips(bool active, float reductionDB, float ceilingDB, int pips) {
    if (!active || pips <= 0) return 0;
    const float f = flutterFraction(reductionDB, ceilingDB);
    if (std::isnan(f) || f < 0.0f || (f < 1.0f && f <= 0.008f)) return 0;
    return std::max(1, int(std::lround(double(std::min(f, 1.0f)) * double(pips))));
}

bool airRibbonHot(bool active, float reductionDB, float ceilingDB) {
    return active && reductionDB > 0.05f && flutterFraction(reductionDB, ceilingDB) > 0.75f;
}

QString airScaleMaxText(float ceilingDB) {
    return QStringLiteral("MAX ") + oneDecimal(double(std::max(ceilingDB, float(AIR_MIN_CEILING_DB)))) +
           QStringLiteral(" dB");
}

}  // namespace velmar::ui::studio::character
