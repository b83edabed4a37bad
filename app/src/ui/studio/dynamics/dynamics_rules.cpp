#include "ui/studio/dynamics/dynamics_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/records/value_rules.h"

namespace velmar::ui::studio::dynamics {

namespace {

constexpr double ACTIVE_AMOUNT = 0.005;
constexpr double STAGE_OFF = 0.01;
constexpr double LEVELER_ON = 0.01;
constexpr QChar MINUS(0x2212);

bool channel_is_neutral(const model::TemporalChannelSettings& c) {
    return c.bassDB == 0.0 && c.trebleDB == 0.0 && c.color == 0.0 && c.width == 1.0;
}

// C's "%.1f" (an exact half rounds to even: 1.25 reads 1.2), as the readouts are specified.
QString fixed1(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return QString::fromLatin1(text);
}

}  // namespace

// ---- Sub-tabs ----

bool dynamicsTabIsActive(DynamicsSubtab tab, const model::LiveSettings& s) {
    switch (tab) {
    case DynamicsSubtab::lowEnd: return s.lowEndLevelerEnabled && s.bassControlAmount > ACTIVE_AMOUNT;
    case DynamicsSubtab::temporal: {
        const model::TemporalSettings& t = s.precision.temporal;
        return t.enabled && (!channel_is_neutral(t.transient) || !channel_is_neutral(t.sustain));
    }
    case DynamicsSubtab::compression:
        return s.compressionEnabled && (s.compression > ACTIVE_AMOUNT || s.compression2 > ACTIVE_AMOUNT);
    case DynamicsSubtab::impact: {
        if (!s.impactEnabled) return false;
        for (double v : {s.impactLowAttack, s.impactLowSustain, s.impactMidAttack, s.impactMidSustain,
                         s.impactHighAttack, s.impactHighSustain}) {
            if (std::abs(v) > ACTIVE_AMOUNT) return true;
        }
        return false;
    }
    }
    return false;
}

bool dynamicsTabShowsDot(DynamicsSubtab tab, DynamicsSubtab selected, const model::LiveSettings& settings) {
    return tab != selected && dynamicsTabIsActive(tab, settings);
}

QString dynamicsTabSymbol(DynamicsSubtab tab) {
    switch (tab) {
    case DynamicsSubtab::lowEnd: return QStringLiteral("arrow.down.to.line");
    case DynamicsSubtab::temporal: return QStringLiteral("waveform");
    case DynamicsSubtab::compression: return QStringLiteral("waveform.path.ecg");
    case DynamicsSubtab::impact: return QStringLiteral("bolt.fill");
    }
    return {};
}

QString dynamicsTabTooltip(DynamicsSubtab tab) {
    switch (tab) {
    case DynamicsSubtab::lowEnd:
        return QStringLiteral("Adaptive low-frequency leveling, response and removed-signal monitoring.");
    case DynamicsSubtab::temporal:
        return QStringLiteral("Independent tone, color, and width for attacks and sustained sound.");
    case DynamicsSubtab::compression:
        return QStringLiteral("Two serial mastering compressors and combined gain reduction.");
    case DynamicsSubtab::impact: return QStringLiteral("Independent attack and sustain shaping by frequency band.");
    }
    return {};
}

// ---- Compression ----

bool compressionStagesOff(double stage1, double stage2) { return !(stage1 > STAGE_OFF) && !(stage2 > STAGE_OFF); }

bool compressionPlayingMastered(bool playing, bool mastered, bool reference) { return playing && mastered && !reference; }

kit::MeterState compressionReadout(bool enabled, double stage1, double stage2, bool playingMastered, float reductionDB) {
    if (!enabled) return kit::MeterState::bypassed();
    if (compressionStagesOff(stage1, stage2)) return kit::MeterState::off();
    if (!playingMastered) return kit::MeterState::none();
    if (!(reductionDB >= 0.05f)) return kit::MeterState::zero();
    return kit::MeterState::value(QString(MINUS) + fixed1(double(reductionDB)));
}

// ---- Low-End Leveler ----

QString levelerStrengthText(double amount) {
    if (!(amount >= LEVELER_ON)) return QStringLiteral("OFF");
    return QString::number(model::truncatedPercent(amount)) + QLatin1Char('%');
}

QString levelerMaxReductionText(double db) { return fixed1(db) + QStringLiteral(" dB"); }

QString levelerCrossoverText(double hz) {
    return QString::number(static_cast<long long>(std::trunc(hz))) + QStringLiteral(" Hz");
}

double levelerMaxReductionPosition(double db) { return db * 0.125; }
double levelerMaxReductionFromPosition(double position) { return position * 8.0; }
double levelerCrossoverPosition(double hz) { return (hz - 50.0) / 200.0; }
double levelerCrossoverFromPosition(double position) { return position * 200.0 + 50.0; }

double levelerRangeHz(double hz) { return std::isfinite(hz) ? std::clamp(hz, 50.0, 250.0) : 50.0; }
int levelerRangeWholeHz(double hz) { return int(std::trunc(levelerRangeHz(hz))); }
double levelerRangeFraction(double hz) { return (levelerRangeHz(hz) - 20.0) / 230.0; }

bool levelerDeltaAvailable(double amount) { return amount >= LEVELER_ON; }

bool levelerTintIsWarn(const std::string& compressionMode) { return compressionMode == "punchy"; }

std::optional<double> levelerStrengthMarker(std::optional<double> smartAmount) {
    if (!smartAmount || !std::isfinite(*smartAmount)) return std::nullopt;
    return std::clamp(*smartAmount, 0.0, 1.0);
}

namespace {

std::optional<double> within_dial(double position) {
    if (!std::isfinite(position) || position < 0.0 || position > 1.0) return std::nullopt;
    return position;
}

}  // namespace

std::optional<double> levelerMaxReductionMarker(const std::optional<model::SmartRecommendationState>& recommendation,
                                                const settings::SmartSections& blocked) {
    if (blocked.contains(model::SmartSection::dynamics) || !recommendation) return std::nullopt;
    return within_dial(levelerMaxReductionPosition(recommendation->bassControlMaxReductionDB));
}

std::optional<double> levelerCrossoverMarker(const std::optional<model::SmartRecommendationState>& recommendation,
                                             const settings::SmartSections& blocked) {
    if (blocked.contains(model::SmartSection::dynamics) || !recommendation) return std::nullopt;
    return within_dial(levelerCrossoverPosition(recommendation->bassControlFreq));
}

std::optional<double> impactMarker(std::optional<double> position) {
    if (!position) return std::nullopt;
    return within_dial(*position);
}

QString lowBandDescription(bool sustain, double value) {
    if (value < -0.01) {
        return sustain ? QStringLiteral("Lean out sustained low energy.") : QStringLiteral("Soften the onset of low notes.");
    }
    if (value > 0.01) {
        return sustain ? QStringLiteral("Add weight to sustained low energy.")
                       : QStringLiteral("Bring the onset of low notes forward.");
    }
    return QStringLiteral("Unchanged from the input.");
}

// ---- Bass gain-reduction meter ----

kit::MeterState bassMeterState(bool enabled, double strength, bool playing, float g) {
    if (!enabled) return kit::MeterState::bypassed();
    if (!(strength > LEVELER_ON)) return kit::MeterState::off();
    if (!playing) return kit::MeterState::none();
    if (!(g >= 0.05f)) return kit::MeterState::zero();
    return kit::MeterState::value(QString(MINUS) + fixed1(double(g)));
}

float bassMeterBarValue(const kit::MeterState& state, float g) {
    const kit::MeterState::Kind kind = state.kind();
    return kind == kit::MeterState::Kind::zero || kind == kit::MeterState::Kind::value ? g : 0.0f;
}

float bassMeterScale(float maxReductionDB) { return std::max(maxReductionDB, 0.5f); }

double bassMeterBarFraction(float barValue, float scale) {
    const double f = double(barValue) / double(scale);
    return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
}

BassMeterRole bassMeterRole(float g) {
    if (g > 6.0f) return BassMeterRole::danger;
    if (g > 3.0f) return BassMeterRole::warn;
    return BassMeterRole::tint;
}

bool bassMeterReadingColoured(const kit::MeterState& state) {
    return state.kind() == kit::MeterState::Kind::zero || state.kind() == kit::MeterState::Kind::value;
}

QString bassMeterAccessibleValue(const kit::MeterState& state, float barValue, float scale) {
    switch (state.kind()) {
    case kit::MeterState::Kind::none: return QStringLiteral("\u2014");
    case kit::MeterState::Kind::off: return QStringLiteral("Off");
    case kit::MeterState::Kind::bypassed: return QStringLiteral("Bypassed");
    default: break;
    }
    return fixed1(double(barValue)) + QStringLiteral(" of ") + fixed1(double(scale)) + QStringLiteral(" decibels");
}

// ---- Reduction history ----

float bassHistoryScaleTop(const std::vector<float>& history, float maxReductionDB) {
    float peak = 0.0f;
    for (float v : history) {
        if (std::isfinite(v)) peak = std::max(peak, v);
    }
    return std::max({maxReductionDB, peak, 0.5f});
}

bool bassHistoryHasData(const std::vector<float>& history) { return history.size() > 1; }

QString bassHistoryStatus(bool playing, bool hasData) {
    if (playing) return QStringLiteral("Recent playback");
    return hasData ? QStringLiteral("Last playback") : QStringLiteral("Play to measure");
}

std::array<QString, 3> bassHistoryScaleLabels(float scaleTop) {
    return {QStringLiteral("0"), fixed1(double(scaleTop) * 0.5), fixed1(double(scaleTop)) + QStringLiteral(" dB")};
}

std::vector<QPointF> bassHistoryPoints(const std::vector<float>& history, float scaleTop, double width, double height) {
    std::vector<QPointF> points;
    if (!bassHistoryHasData(history) || !(scaleTop > 0.0f)) return points;
    const size_t n = history.size();
    points.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const float v = std::isfinite(history[i]) ? std::clamp(history[i], 0.0f, scaleTop) : 0.0f;
        points.emplace_back(width * double(i) / double(n - 1), height * double(v) / double(scaleTop));
    }
    return points;
}

QString bassHistoryAccessibleLabel(float scaleTop) {
    return QStringLiteral("Low-end reduction history, zero to ") + fixed1(double(scaleTop)) + QStringLiteral(" decibels");
}

QString bassHistoryAccessibleValue(const std::vector<float>& history) {
    if (!bassHistoryHasData(history)) return QStringLiteral("No measurement yet");
    return QStringLiteral("Latest ") + fixed1(double(history.back())) + QStringLiteral(" decibels");
}

// ---- Impact ----

double impactPosition(double setting) { return (setting + 1.0) * 0.5; }
double impactFromPosition(double position) { return position * 2.0 - 1.0; }

QString impactDisplay(double setting) {
    const long long whole = std::isfinite(setting) ? std::llround(setting * 100.0) : 0;
    return (setting >= 0.0 ? QStringLiteral("+") : QString()) + QString::number(whole) + QLatin1Char('%');
}

float impactBandGain(const std::vector<float>& gains, int band) {
    return band >= 0 && size_t(band) < gains.size() ? gains[size_t(band)] : 0.0f;
}

}  // namespace velmar::ui::studio::dynamics
