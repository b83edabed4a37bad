#include "ui/studio/character/panel_rules.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/number_text.h"

namespace velmar::ui::studio::character {

namespace {

const QString kDash = QStringLiteral("\u2014");

// "%.1f" without the locale: a dot and no group separators.
QString oneDecimal(double v) { return kit::printfText("%.1f", v); }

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
    // "%+.0f%%": an exact half goes to the even percent (0.125 reads +12%).
    return kit::printfText("%+.0f%%", std::clamp(tilt, -1.0, 1.0) * 100.0);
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

// ---- Smoothness ----

double sootheBandCentreHz(int band) {
    const int b = std::clamp(band, 0, SMOOTHNESS_BAND_COUNT - 1);
    return double(120.0f * std::pow(1.2434051f, float(b)));
}

SmoothnessLiveReading smoothnessLiveReading(bool enabled, double soothe, bool isPlaying, float reductionDB) {
    SmoothnessLiveReading r;
    r.warn = std::isfinite(reductionDB) && reductionDB > 0.15f;
    if (!enabled) r.text = QStringLiteral("Bypassed");
    else if (!(soothe >= 0.01)) r.text = QStringLiteral("Off");
    else if (!isPlaying || !std::isfinite(reductionDB)) r.text = QStringLiteral("\u2014");
    else if (reductionDB < 0.05f) r.text = QStringLiteral("0.0");
    else r.text = QStringLiteral("\u2212") + kit::printfText("%.1f", double(reductionDB));
    return r;
}

QString smoothnessMaxDepthReadout(double ceilingDB) {
    if (!std::isfinite(ceilingDB)) return QStringLiteral("\u2014");
    return kit::printfText("%.1f dB", ceilingDB);
}

double smoothnessMaxDepthPosition(double ceilingDB) {
    if (!std::isfinite(ceilingDB)) return 8.0 / 11.0;
    return std::clamp((ceilingDB - 1.0) / 11.0, 0.0, 1.0);
}

double smoothnessMaxDepthDB(double position) { return std::clamp(position, 0.0, 1.0) * 11.0 + 1.0; }

std::optional<double> smoothnessMaxDepthSmartMarker(std::optional<double> ceilingDB) {
    if (!ceilingDB) return std::nullopt;
    const double p = (*ceilingDB - 1.0) / 11.0;
    if (!std::isfinite(p) || p < 0.0 || p > 1.0) return std::nullopt;
    return p;
}

QString smoothnessDetectionTooltip(const QString& mode) {
    if (mode == QLatin1String("gentle"))
        return QStringLiteral("Gentle: only tames the most obvious resonant peaks; safest on dense mixes.");
    if (mode == QLatin1String("deep"))
        return QStringLiteral("Deep: digs into smaller resonances for a noticeably smoother, more polished top.");
    return QStringLiteral("Balanced: the standard detection depth; a good default for most sources.");
}

QString smoothnessResponseDetail(const QString& response) {
    if (response == QLatin1String("smooth")) return QStringLiteral("Slower attack and release for sustained material.");
    if (response == QLatin1String("fast")) return QStringLiteral("Quick response to brief glare and cymbal spikes.");
    return QStringLiteral("Balanced attack and recovery for most masters.");
}

QString smoothnessResponseTooltip(const QString& response) {
    if (response == QLatin1String("smooth")) return QStringLiteral("Slower attack and release; less pumping on dense material.");
    if (response == QLatin1String("fast")) return QStringLiteral("Quicker recovery for brief glare and cymbal spikes.");
    return QStringLiteral("Balanced timing for most masters.");
}

QString smoothnessStereoDetail(const QString& stereo) {
    if (stereo == QLatin1String("mid")) return QStringLiteral("Process the center. The sides stay untouched.");
    if (stereo == QLatin1String("side")) return QStringLiteral("Process the sides. The center stays untouched.");
    return QStringLiteral("Shared left/right reduction keeps the image stable.");
}

QString smoothnessStereoTooltip(const QString& stereo) {
    if (stereo == QLatin1String("mid"))
        return QStringLiteral("Process the mid only. Sides stay dry, which keeps cymbal width while taming centre glare.");
    if (stereo == QLatin1String("side"))
        return QStringLiteral("Process the sides only. The mid stays dry, so punch stays while wide harshness is tidied.");
    return QStringLiteral("Linked L/R: detect from the louder channel and subtract from both.");
}

QString sootheStartingPointTooltip(const QString& tip) {
    return tip + QStringLiteral(" Sets mode, focus, response and depth, and raises the amount if it is off. Everything "
                                "stays editable afterwards.");
}

}  // namespace velmar::ui::studio::character
