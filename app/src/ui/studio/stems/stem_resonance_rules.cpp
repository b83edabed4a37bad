#include "ui/studio/stems/stem_resonance_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmar::ui::studio::stems {

namespace {

const QString MINUS = QString(QChar(0x2212));

const ResonanceChoice& shownOf(const std::vector<ResonanceChoice>& choices, const std::string& value,
                               const std::string& fallback) {
    for (const auto& choice : choices)
        if (choice.value == value) return choice;
    for (const auto& choice : choices)
        if (choice.value == fallback) return choice;
    return choices.front();
}

// The axis's span in decades, taken as one ratio so that its ends fall exactly on 0 and 1.
double axisSpan() { return std::log10(RESONANCE_AXIS_HIGH_HZ / RESONANCE_AXIS_LOW_HZ); }

// printf's "%.1f" as C formats it (halves of the binary value round to even digits).
QString formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}

}  // namespace

bool resonanceActive(double resonance) { return resonance > RESONANCE_ACTIVE_ABOVE; }

QString resonanceSensitivityText(double resonance) {
    if (!resonanceActive(resonance)) return QStringLiteral("OFF");
    return QStringLiteral("%1%").arg(qlonglong(std::llround(resonance * 100.0)));
}

QString resonanceStatusText(double resonance) {
    return resonanceActive(resonance) ? QStringLiteral("ACTIVE") : QStringLiteral("OFF");
}

double resonanceMaxCutPosition(double maxReductionDB) { return maxReductionDB / RESONANCE_MAX_CUT_TOP_DB; }

double resonanceMaxCutFromPosition(double position) {
    const double tenths = std::round(std::clamp(position, 0.0, 1.0) * RESONANCE_MAX_CUT_TOP_DB * 10.0);
    return tenths / 10.0;
}

QString resonanceMaxCutText(double maxReductionDB) { return formatted("%.1f dB", maxReductionDB); }

double resonanceFocusQ(double focus) {
    return std::clamp(focus, 0.0, 1.0) * (RESONANCE_Q_HIGH - RESONANCE_Q_LOW) + RESONANCE_Q_LOW;
}

QString resonanceFocusText(double focus) { return formatted("Q %.1f", resonanceFocusQ(focus)); }

const std::vector<ResonanceChoice>& resonanceDetectionChoices() {
    static const std::vector<ResonanceChoice> choices{
        {"gentle", QStringLiteral("Gentle"), QStringLiteral("Selective · obvious ringing only"),
         QStringLiteral("Only the most obvious rings, 9 dB above the spectral average, are touched.")},
        {"balanced", QStringLiteral("Balanced"), QStringLiteral("Musical · balanced detection"),
         QStringLiteral("Acts on bands 6 dB above the spectral average. The sensible default.")},
        {"deep", QStringLiteral("Deep"), QStringLiteral("Sensitive · catches subtler buildup"),
         QStringLiteral("Acts on anything 3.5 dB above its neighbours. Strongest, and most likely to soften a "
                        "bright source.")},
    };
    return choices;
}

const std::vector<ResonanceChoice>& resonanceResponseChoices() {
    static const std::vector<ResonanceChoice> choices{
        {"fast", QStringLiteral("Fast"), QStringLiteral("Quick capture · short ringing and transients"),
         QStringLiteral("Fast capture and recovery for short whistles, vocal peaks, and ringing transients.")},
        {"natural", QStringLiteral("Natural"), QStringLiteral("Natural timing · general mastering work"),
         QStringLiteral("Natural mastering timing for general material.")},
        {"smooth", QStringLiteral("Smooth"), QStringLiteral("Slow movement · sustained and bright sources"),
         QStringLiteral("Slower movement for cymbals, pads, and sustained sources.")},
    };
    return choices;
}

const ResonanceChoice& resonanceDetectionShown(const std::string& mode) {
    return shownOf(resonanceDetectionChoices(), mode, "balanced");
}

const ResonanceChoice& resonanceResponseShown(const std::string& response) {
    return shownOf(resonanceResponseChoices(), response, "natural");
}

const std::array<double, RESONANCE_BANDS>& resonanceMapCentres() {
    // 200 × 40^(i/8), each from its own power: stepping by a rounded ratio lands the top band a
    // hair above 8 kHz, and the default range would then count only eight bands.
    static const std::array<double, RESONANCE_BANDS> centres = [] {
        std::array<double, RESONANCE_BANDS> out{};
        const double ratio = RESONANCE_DEFAULT_HIGH_HZ / RESONANCE_DEFAULT_LOW_HZ;
        for (int i = 0; i < RESONANCE_BANDS; ++i)
            out[size_t(i)] = RESONANCE_DEFAULT_LOW_HZ * std::pow(ratio, double(i) / double(RESONANCE_BANDS - 1));
        return out;
    }();
    return centres;
}

int resonanceBandsInRange(double lowHz, double highHz) {
    const auto& centres = resonanceMapCentres();
    return int(std::count_if(centres.begin(), centres.end(), [&](double c) { return lowHz <= c && c <= highHz; }));
}

QString resonanceRangeHint(double lowHz, double highHz) {
    return QStringLiteral("%1/%2 BANDS").arg(resonanceBandsInRange(lowHz, highHz)).arg(RESONANCE_BANDS);
}

bool resonanceRangeChanged(double lowHz, double highHz) {
    return lowHz != RESONANCE_DEFAULT_LOW_HZ || highHz != RESONANCE_DEFAULT_HIGH_HZ;
}

QString resonanceHzLabel(double hz) {
    if (hz < 1000.0) return formatted("%.0f Hz", hz);
    return formatted("%.1f kHz", hz / 1000.0);
}

double resonanceAxisX(double hz, double width) {
    const double f = std::min(std::max(hz, RESONANCE_AXIS_LOW_HZ), RESONANCE_AXIS_HIGH_HZ);
    return width * std::log10(f / RESONANCE_AXIS_LOW_HZ) / axisSpan();
}

double resonanceAxisHz(double x, double width) {
    const double u = std::clamp(x / std::max(width, 1.0), 0.0, 1.0);
    return RESONANCE_AXIS_LOW_HZ * std::pow(RESONANCE_AXIS_HIGH_HZ / RESONANCE_AXIS_LOW_HZ, u);
}

bool resonanceDragMovesLow(double startX, double lowX, double highX) {
    return std::abs(startX - lowX) <= std::abs(startX - highX);
}

double resonanceDraggedLowHz(double hz, double highHz) {
    return std::min(std::max(hz, RESONANCE_AXIS_LOW_HZ), highHz * 0.5);
}

double resonanceDraggedHighHz(double hz, double lowHz) {
    return std::max(std::min(hz, RESONANCE_AXIS_HIGH_HZ), lowHz * 2.0);
}

ResonanceReadout resonanceReadout(double resonance, double totalCutDB) {
    if (!resonanceActive(resonance)) return {QStringLiteral("Off"), false};
    if (totalCutDB < RESONANCE_READOUT_FLOOR_DB) return {QStringLiteral("0.0"), false};
    return {MINUS + formatted("%.1f", totalCutDB), totalCutDB > RESONANCE_READOUT_FLOOR_DB};
}

std::optional<double> resonanceBarFill(double cutDB, double maxReductionDB, bool inRange) {
    if (!inRange) return std::nullopt;
    const double scale = std::max(maxReductionDB, 1.0);
    const double fill = std::min(std::sqrt(std::max(cutDB, 0.0) / scale), 1.0);
    if (!(fill > 0.01)) return std::nullopt;
    return fill;
}

double resonanceBarHeight(double fill, double slotHeight) { return std::max(slotHeight * fill, 5.0); }

QString resonanceFooterText(double resonance) {
    return resonanceActive(resonance) ? QStringLiteral("Live bars show where this stem is being reduced.")
                                      : QStringLiteral("Raise Suppress to begin detecting resonant buildup.");
}

}  // namespace velmar::ui::studio::stems
