#include "ui/studio/tone/eq_card_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmar::ui::tone {

using model::EQBandParam;
using model::EQBandType;

namespace {

QString eq_card_printf(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromUtf8(text);
}

// −log10 0.3 and log10 100 − log10 0.3.
constexpr double Q_LOG_OFFSET = 0.5228787452803376;
constexpr double Q_LOG_SPAN = 2.5228787452803374;

const EQBandParam* eq_card_smart_band(const EQBandParam& band, const std::optional<std::vector<EQBandParam>>& smart) {
    if (!smart) return nullptr;
    for (const EQBandParam& candidate : *smart) {
        if (candidate.id == band.id) return &candidate;
    }
    return nullptr;
}

std::optional<double> eq_card_marker(double position) {
    if (!std::isfinite(position) || position < 0.0 || position > 1.0) return std::nullopt;
    return position;
}

}  // namespace

QString formatFreq(double hz) {
    if (hz >= 1000.0) return eq_card_printf("%.1f kHz", hz / 1000.0);
    return eq_card_printf("%.0f Hz", hz);
}

QString formatGain(double db) { return eq_card_printf("%+.1f dB", db); }

QString formatQ(double q) { return eq_card_printf(q < 10.0 ? "%.2f" : "%.0f", q); }

std::optional<std::pair<double, double>> tonalFreqRange(EQBandType type) {
    switch (type) {
    case EQBandType::lowShelf: return std::pair{30.0, 1000.0};
    case EQBandType::bell: return std::pair{60.0, 16000.0};
    case EQBandType::highShelf: return std::pair{2000.0, 18000.0};
    case EQBandType::highpass:
    case EQBandType::lowpass: break;
    }
    return std::nullopt;
}

QString tonalTypeName(EQBandType type) {
    switch (type) {
    case EQBandType::lowShelf: return QStringLiteral("Low Shelf");
    case EQBandType::bell: return QStringLiteral("Bell");
    case EQBandType::highShelf: return QStringLiteral("High Shelf");
    case EQBandType::highpass: return QStringLiteral("High Pass");
    case EQBandType::lowpass: return QStringLiteral("Low Pass");
    }
    return {};
}

double tonalFreqPosition(EQBandType type, double hz) {
    const auto range = tonalFreqRange(type).value_or(std::pair{20.0, 20000.0});
    const double lo = range.first;
    const double hi = std::max(range.second, lo * 1.0001);
    const double clamped = std::clamp(hz, lo, range.second);
    const double position = (std::log10(clamped) - std::log10(lo)) / (std::log10(hi) - std::log10(lo));
    return std::clamp(position, 0.0, 1.0);
}

double tonalFreqFromPosition(EQBandType type, double position) {
    const auto range = tonalFreqRange(type).value_or(std::pair{20.0, 20000.0});
    const double lo = range.first;
    const double hi = std::max(range.second, lo * 1.0001);
    const double p = std::clamp(position, 0.0, 1.0);
    return std::pow(10.0, std::log10(lo) + p * (std::log10(hi) - std::log10(lo)));
}

double tonalGainPosition(double db) { return (db + 24.0) / 48.0; }
double tonalGainFromPosition(double position) { return 48.0 * position - 24.0; }

double tonalQPosition(double q) {
    return std::clamp((std::log10(q) + Q_LOG_OFFSET) / Q_LOG_SPAN, 0.0, 1.0);
}

double tonalQFromPosition(double position) {
    return std::pow(10.0, std::clamp(position, 0.0, 1.0) * Q_LOG_SPAN - Q_LOG_OFFSET);
}

double tonalFreqResetPosition(const EQBandParam& band) {
    for (const EQBandParam& factory : model::defaultEQBands()) {
        if (factory.id == band.id) return tonalFreqPosition(band.type, factory.freq);
    }
    return tonalFreqPosition(band.type, band.freq);
}

double tonalQResetPosition(EQBandType type) {
    return tonalQPosition(type == EQBandType::bell ? model::EQ_BELL_DEFAULT_Q : model::EQ_FILTER_Q);
}

std::optional<double> tonalFreqMarker(const EQBandParam& band, const std::optional<std::vector<EQBandParam>>& smart) {
    const EQBandParam* s = eq_card_smart_band(band, smart);
    if (!s) return std::nullopt;
    return eq_card_marker(tonalFreqPosition(band.type, s->freq));
}

std::optional<double> tonalGainMarker(const EQBandParam& band, const std::optional<std::vector<EQBandParam>>& smart) {
    const EQBandParam* s = eq_card_smart_band(band, smart);
    if (!s) return std::nullopt;
    return eq_card_marker(tonalGainPosition(s->gain));
}

std::optional<double> tonalQMarker(const EQBandParam& band, const std::optional<std::vector<EQBandParam>>& smart) {
    const EQBandParam* s = eq_card_smart_band(band, smart);
    if (!s) return std::nullopt;
    return eq_card_marker(tonalQPosition(s->effectiveQ()));
}

std::optional<std::size_t> tonalEditorIndex(const std::vector<EQBandParam>& bands, std::string_view id) {
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (bands[i].id == id && !bands[i].isFilter()) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> firstBandIndex(const std::vector<EQBandParam>& bands, std::string_view id) {
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (bands[i].id == id) return i;
    }
    return std::nullopt;
}

double filterSliderPosition(double hz, double lo, double hi) {
    const double loSafe = std::max(lo, 1e-9);
    const double hiSafe = std::max(hi, lo * 1.0001);
    const double clamped = std::clamp(hz, lo, std::max(lo, hi));
    const double position = (std::log10(clamped) - std::log10(loSafe)) / (std::log10(hiSafe) - std::log10(loSafe));
    return std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
}

double filterFreqFromPosition(double position, double lo, double hi) {
    const double loSafe = std::max(lo, 1e-9);
    const double hiSafe = std::max(hi, lo * 1.0001);
    const double p = std::clamp(position, 0.0, 1.0);
    return std::pow(10.0, std::log10(loSafe) + p * (std::log10(hiSafe) - std::log10(loSafe)));
}

model::EQScopeMode nextFilterScope(std::optional<model::EQScopeMode> scope) {
    switch (scope.value_or(model::EQScopeMode::stereo)) {
    case model::EQScopeMode::stereo: return model::EQScopeMode::mid;
    case model::EQScopeMode::mid: return model::EQScopeMode::side;
    case model::EQScopeMode::side: return model::EQScopeMode::stereo;
    }
    return model::EQScopeMode::stereo;
}

QString filterScopeBadge(std::optional<model::EQScopeMode> scope) {
    switch (scope.value_or(model::EQScopeMode::stereo)) {
    case model::EQScopeMode::stereo: return QStringLiteral("ST");
    case model::EQScopeMode::mid: return QStringLiteral("M");
    case model::EQScopeMode::side: return QStringLiteral("S");
    }
    return QStringLiteral("ST");
}

QString filterScopeTooltip(std::optional<model::EQScopeMode> scope) {
    QString name = QStringLiteral("Stereo");
    if (scope == model::EQScopeMode::mid) name = QStringLiteral("Mid");
    if (scope == model::EQScopeMode::side) name = QStringLiteral("Side");
    return QStringLiteral("Scope for this filter: ") + name + QStringLiteral(". Click to cycle Stereo, Mid, Side.");
}

std::vector<std::pair<model::EQScopeRoutingMode, QString>> routingOptions() {
    using M = model::EQScopeRoutingMode;
    return {{M::stereo, QStringLiteral("Stereo")}, {M::mid, QStringLiteral("Mid")},
            {M::side, QStringLiteral("Side")}, {M::perBand, QStringLiteral("Per Band")}};
}

std::vector<std::pair<model::EQPhaseMode, QString>> phaseOptions() {
    using M = model::EQPhaseMode;
    return {{M::minimum, QStringLiteral("Minimum")}, {M::linear, QStringLiteral("Linear")},
            {M::mixed, QStringLiteral("Mixed")}};
}

std::vector<std::pair<playback::EQAnalyzerMode, QString>> analyzerModeOptions() {
    using M = playback::EQAnalyzerMode;
    return {{M::pre, QStringLiteral("Pre")}, {M::post, QStringLiteral("Post")}, {M::both, QStringLiteral("Both")}};
}

QString routingTooltip(model::EQScopeRoutingMode mode) {
    switch (mode) {
    case model::EQScopeRoutingMode::stereo: return QStringLiteral("Apply Tonal EQ to the full stereo signal.");
    case model::EQScopeRoutingMode::mid: return QStringLiteral("Apply Tonal EQ to the Mid signal only.");
    case model::EQScopeRoutingMode::side: return QStringLiteral("Apply Tonal EQ to the Side signal only.");
    case model::EQScopeRoutingMode::perBand: return QStringLiteral("Route each Tonal EQ band separately.");
    }
    return {};
}

QString phaseTooltip(model::EQPhaseMode mode) {
    switch (mode) {
    case model::EQPhaseMode::minimum:
        return QStringLiteral("Minimum phase needs no EQ lookahead; playback keeps shared monitoring alignment even "
                              "in Minimum mode.");
    case model::EQPhaseMode::linear:
        return QStringLiteral("Linear phase preserves frequency alignment but can pre-ring.");
    case model::EQPhaseMode::mixed:
        return QStringLiteral("Minimum phase for nodes centered below 250 Hz; linear for higher pre-compressor nodes.");
    }
    return {};
}

QString analyzerModeTooltip(playback::EQAnalyzerMode mode) {
    switch (mode) {
    case playback::EQAnalyzerMode::pre:
        return QStringLiteral("Pre shows captured audio energy before the Tone stage.");
    case playback::EQAnalyzerMode::post:
        return QStringLiteral("Post shows captured audio energy after the active Tonal and Dynamic EQ stages. This is "
                              "the default analyzer view.");
    case playback::EQAnalyzerMode::both:
        return QStringLiteral("Both overlays the incoming and processed spectrum: Post stays in front and Pre is a "
                              "softer underlay.");
    }
    return {};
}

QString analyzerSwitchTooltip(bool on) {
    return on ? QStringLiteral("Hide the captured spectrum and stop its FFT and GPU work. The EQ curve and audio "
                               "processing stay active.")
              : QStringLiteral("Show the captured spectrum again. The previous Pre, Post, or Both view is preserved.");
}

QStringList tonalEQHelpLines() {
    return {
        QStringLiteral("Click any node to point the editor below at it. That row edits the same band by knob (FREQ, "
                       "GAIN and Q / WIDTH); its On/Bypassed control removes the node from the circuit while keeping "
                       "its settings, and CHAIN moves it before or after the compressor. Double-click a node or a knob "
                       "to reset it."),
        QStringLiteral("The curve shows the target filter response. Linear Phase live editing uses a shorter "
                       "approximation; Export Quality Preview reveals the rendered response. Dynamic EQ is drawn into "
                       "this same line: it sits on the Tonal EQ nodes at rest and moves as a detector engages. A faint "
                       "ghost shows that band's maximum cut or bounded lift."),
        QStringLiteral("The colored trace behind the curve is actual captured audio energy, not the filter curve. "
                       "Analyzer On/Off hides that trace and stops its visual analysis without changing the EQ or "
                       "sound. Pre, Post, and Both are remembered. Routing and Phase sit over the graph; High Pass and "
                       "Low Pass stay visible directly below it."),
        QStringLiteral("Tonal controls glide during playback so ordinary moves do not step the audio. Minimum phase "
                       "needs no EQ lookahead; playback keeps shared monitoring alignment even in Minimum mode. Linear "
                       "preserves frequency alignment and can pre-ring. Live editing uses a short filter "
                       "approximation; export uses a longer adaptive filter for more accurate narrow bass moves. Use "
                       "Review \u2192 Export sound to audition the rendered result. Mixed uses minimum phase for nodes "
                       "centered below 250 Hz and linear phase for higher pre-compressor nodes; their skirts can "
                       "extend across that boundary. HP/LP and post-compressor nodes stay minimum phase."),
        QStringLiteral("Smart Analysis sets every node's gain and, where a band's energy spikes rather than sits high, "
                       "narrows its cut automatically. It always places nodes Pre, the conventional order, where the "
                       "compressor responds to your tonal moves. Match Reference nudges your tone toward a loaded "
                       "reference track."),
    };
}

}  // namespace velmar::ui::tone
