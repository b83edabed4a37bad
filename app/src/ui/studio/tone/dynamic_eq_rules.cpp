#include "ui/studio/tone/dynamic_eq_rules.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>

#include "model/processing/eq_band.h"

namespace velmar::ui::tone {

namespace {

QString dyn_eq_printf(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromUtf8(text);
}

double dyn_eq_unit(double position) {
    if (!std::isfinite(position)) return 0.0;
    return std::clamp(position, 0.0, 1.0);
}

// log10 of the band's range ends, guarded against a zero or inverted range.
std::pair<double, double> dyn_eq_log_range(int band) {
    const auto [lo, hi] = model::DynamicEQBands::FREQ_RANGES[std::size_t(dynEqClampBand(band))];
    return {std::log10(std::max(lo, 1e-9)), std::log10(std::max(hi, lo * 1.0001))};
}

}  // namespace

QStringList dynEqTileNames() {
    return {QStringLiteral("LOW"),      QStringLiteral("LOW-MID"),  QStringLiteral("MID"),
            QStringLiteral("PRESENCE"), QStringLiteral("HIGH-MID"), QStringLiteral("HIGH")};
}

QStringList dynEqTileRanges() {
    return {QStringLiteral("20–180 Hz"), QStringLiteral("180 Hz–1 kHz"), QStringLiteral("1–3 kHz"),
            QStringLiteral("3–6 kHz"),   QStringLiteral("4–10 kHz"),     QStringLiteral("8–20 kHz")};
}

QStringList dynEqHelps() {
    return {QStringLiteral("Cuts or lifts the Low node — buildup below 180 Hz."),
            QStringLiteral("Cuts or lifts the LoMid node — 180 Hz to 1 kHz."),
            QStringLiteral("Cuts or lifts the Mid node — 1 kHz to 3 kHz."),
            QStringLiteral("Cuts or lifts the Presence node — 3 kHz to 6 kHz."),
            QStringLiteral("Cuts or lifts the HiMid node — 4 kHz to 10 kHz."),
            QStringLiteral("Cuts or lifts the High node — air above 8 kHz.")};
}

std::string_view dynEqNodeId(int band) {
    static constexpr std::string_view IDS[] = {"ls", "lm", "m", "pr", "hm", "hs"};
    return IDS[dynEqClampBand(band)];
}

int dynEqClampBand(int band) { return std::clamp(band, 0, DYN_EQ_BAND_COUNT - 1); }

double dynEqDepthPosition(double amount) {
    if (!std::isfinite(amount) || amount <= 0.0) return 0.0;
    return std::sqrt(std::min(amount, 1.0));
}

double dynEqAmountFromPosition(double position) { return position * position; }

QString dynEqDepthText(double amount) {
    if (!(amount > 0.01)) return QStringLiteral("OFF");
    return QString::number(int(std::round(std::min(amount, 1.0) * 100.0))) + QLatin1Char('%');
}

int dynEqIndex(std::string_view tonalId) {
    struct Entry {
        std::string_view part;
        int band;
    };
    static constexpr Entry TABLE[] = {{"hp", 0}, {"ls", 0}, {"lm", 1}, {"b1", 1}, {"m", 2},  {"b2", 2},
                                      {"pr", 3}, {"hm", 4}, {"b3", 4}, {"hs", 5}, {"lp", 5}};
    const std::string_view part = model::eqBandIdKind(tonalId);
    for (const Entry& entry : TABLE) {
        if (entry.part == part) return entry.band;
    }
    return 0;
}

QString dynEqSensitivityText(double sensitivity) {
    // Limited first, so neither NaN nor a huge value reaches the integer conversion.
    const double percent = std::isfinite(sensitivity) ? std::clamp(sensitivity, 0.0, 1.0) * 100.0 : 0.0;
    // Truncated, but a value such as 0.58 (57.999… percent in binary) still reads 58 %.
    return QString::number(int(std::trunc(percent + 1e-9))) + QLatin1Char('%');
}

double dynEqRangePosition(double db) { return std::isfinite(db) ? std::clamp((db - 1.0) / 11.0, 0.0, 1.0) : 0.0; }
double dynEqRangeFromPosition(double position) { return position * 11.0 + 1.0; }
QString dynEqRangeText(double db) { return dyn_eq_printf("%.1f dB", db); }

double dynEqFreqPosition(int band, double hz) {
    const auto [lo, hi] = model::DynamicEQBands::FREQ_RANGES[std::size_t(dynEqClampBand(band))];
    const auto [l, h] = dyn_eq_log_range(band);
    const double clamped = std::isfinite(hz) ? std::clamp(hz, lo, hi) : lo;
    return std::clamp((std::log10(clamped) - l) / (h - l), 0.0, 1.0);
}

double dynEqFreqFromPosition(int band, double position) {
    const auto [l, h] = dyn_eq_log_range(band);
    return std::pow(10.0, l + (h - l) * dyn_eq_unit(position));
}

model::DynamicEQResponse dynEqResponseFromPosition(double position) {
    const double index = std::isfinite(position) ? std::clamp(std::round(position * 2.0), 0.0, 2.0) : 1.0;
    static constexpr model::DynamicEQResponse ORDER[] = {model::DynamicEQResponse::smooth,
                                                         model::DynamicEQResponse::balanced,
                                                         model::DynamicEQResponse::fast};
    return ORDER[int(index)];
}

double dynEqResponsePosition(model::DynamicEQResponse response) {
    switch (response) {
    case model::DynamicEQResponse::smooth: return 0.0;
    case model::DynamicEQResponse::balanced: return 0.5;
    case model::DynamicEQResponse::fast: return 1.0;
    }
    return 0.5;
}

QString dynEqCapitalised(std::string_view word) {
    QString text = QString::fromUtf8(word.data(), qsizetype(word.size()));
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

QString dynEqActionNote(model::DynamicEQDirection direction) {
    return direction == model::DynamicEQDirection::boost ? QStringLiteral("Lift capped at +3 dB")
                                                         : QStringLiteral("Cut up to Range");
}

void DynEqGRHold::start(const std::vector<float>& current) {
    live = current;
    hold = current;
}

void DynEqGRHold::receive(const std::vector<float>& values) {
    live = values;
    if (hold.size() < values.size()) hold.resize(values.size(), 0.0f);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (std::fabs(values[i]) >= std::fabs(hold[i])) {
            hold[i] = values[i];
        } else {
            hold[i] *= 0.92f;
        }
    }
}

double DynEqMeterLook::barWidth(double width) const { return std::max(fraction * width, 2.0); }

double DynEqMeterLook::tickX(double width) const {
    return std::clamp(holdFraction * width - 0.75, 0.0, std::max(0.0, width - 1.5));
}

QRect dynEqMovedColumns(double before, double after, const DynEqEdgeReach& reach, int width) {
    const double low = std::min(before, after), high = std::max(before, after);
    if (!std::isfinite(low) || !std::isfinite(high)) return QRect(0, 0, std::max(width, 0), 6);
    const int left = low < reach.whole ? 0 : std::max(0, static_cast<int>(std::floor(std::min(low - reach.behind, 1e6))) - 1);
    const int right = std::min(width, static_cast<int>(std::ceil(std::min(high + reach.ahead, 1e6))) + 1);
    return right > left ? QRect(left, 0, right - left, 6) : QRect();
}

namespace {

// The tenth a value prints as, when that is certain without printing it: away from a half tenth
// by more than the product's rounding, and small enough for that to hold.
std::optional<double> dyn_eq_certain_tenth(double value) {
    if (!std::isfinite(value) || std::fabs(value) > 1e6) return std::nullopt;
    const double tenths = value * 10.0;
    const double below = std::floor(tenths);
    const double part = tenths - below;
    if (std::fabs(part - 0.5) < 1e-6) return std::nullopt;
    return part > 0.5 ? below + 1.0 : below;
}

// `value` with one decimal, as "%.1f" (`plus`: "%+.1f") prints it, then `unit`. Where the tenth is
// certain it is written from its digits: the meters write two such texts for each new tenth of
// six bands, thirty times a second, and the C library's formatting cost more than the rest of a
// meter's new look. The sign is the value's own, as printed: -0.03 reads "-0.0".
QString dyn_eq_tenth_text(double value, bool plus, const char* unit) {
    const std::optional<double> tenth = dyn_eq_certain_tenth(value);
    if (!tenth) return dyn_eq_printf(plus ? "%+.1f" : "%.1f", value) + QLatin1String(unit);
    char text[48];
    char* out = text;
    if (std::signbit(value))
        *out++ = '-';
    else if (plus)
        *out++ = '+';
    auto tenths = static_cast<long long>(std::fabs(*tenth));
    const int decimal = static_cast<int>(tenths % 10);
    tenths /= 10;
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + tenths % 10);
        tenths /= 10;
    } while (tenths > 0);
    while (count > 0) *out++ = digits[--count];
    *out++ = '.';
    *out++ = static_cast<char>('0' + decimal);
    return QLatin1String(text, out - text) + QLatin1String(unit);
}

DynEqMeterLook dyn_eq_meter_look(double amount, double gr, double hold, double rangeDB, bool dimmed,
                                 const DynEqMeterLook* previous) {
    DynEqMeterLook look;
    if (!std::isfinite(gr)) gr = 0.0;
    if (!std::isfinite(hold)) hold = 0.0;
    look.active = amount > 0.01;
    look.working = look.active && std::fabs(gr) > 0.05;
    look.capsuleOpacity = look.active ? 1.0 : 0.45;
    look.meterOpacity = dimmed ? 0.42 : 1.0;
    look.textGR = gr;
    if (!look.active) {
        look.text = QStringLiteral("Off");
        look.accessibleValue = QStringLiteral("off");
        return look;
    }
    if (previous && previous->active && previous->working == look.working && dynEqSameTenth(previous->textGR, gr)) {
        look.text = previous->text;
        look.accessibleValue = previous->accessibleValue;
    } else {
        look.text = look.working ? dyn_eq_tenth_text(-gr, true, " dB") : QStringLiteral("0.0 dB");
        look.accessibleValue = dyn_eq_tenth_text(gr, false, " decibels");
    }
    const double full = std::isfinite(rangeDB) ? std::max(rangeDB, 1.0) : 1.0;
    look.fraction = std::clamp(std::fabs(gr) / full, 0.0, 1.0);
    look.holdFraction = std::clamp(std::fabs(hold) / full, 0.0, 1.0);
    look.barOpacity = look.showsBar() ? (look.working ? 0.95 : 0.4) : 0.0;
    if (look.showsTick()) look.tickOpacity = look.working || hold > 0.05 ? 0.9 : 0.35;
    return look;
}

}  // namespace

bool dynEqSameTenth(double a, double b) {
    const std::optional<double> ta = dyn_eq_certain_tenth(a), tb = dyn_eq_certain_tenth(b);
    if (!ta || !tb || *ta != *tb) return false;
    // A zero tenth prints its sign: -0.03 reads "-0.0", 0.03 "0.0".
    return *ta != 0.0 || std::signbit(a) == std::signbit(b);
}

DynEqMeterLook dynEqMeterLook(double amount, double gr, double hold, double rangeDB, bool dimmed) {
    return dyn_eq_meter_look(amount, gr, hold, rangeDB, dimmed, nullptr);
}

DynEqMeterLook dynEqMeterLook(double amount, double gr, double hold, double rangeDB, bool dimmed,
                              const DynEqMeterLook& previous) {
    return dyn_eq_meter_look(amount, gr, hold, rangeDB, dimmed, &previous);
}

}  // namespace velmar::ui::tone
