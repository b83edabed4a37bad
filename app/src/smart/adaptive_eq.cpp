// The Smart tonal EQ. The constants are the tuning of the rules: each correction moves a band
// against the measured excess of its region, the conditional terms give thin or dull songs a
// little back, and the scope rules only move a band off the stereo channel where the song's
// correlation in that region makes a mid or side cut sound cleaner.
#include "smart/adaptive_eq.h"

#include <algorithm>
#include <cmath>

namespace velmar::smart {

namespace {

constexpr double ADAPTIVE_EQ_STYLE_SHARE = 0.16;
constexpr double ADAPTIVE_EQ_SQRT2 = 1.41421356237;
constexpr double ADAPTIVE_EQ_Q_SPAN = 4.58578643763;

bool adaptiveEQIsBell(const model::EQBandParam& band) { return band.type == model::EQBandType::bell; }

// The band correlation a band's scope is judged by.
double adaptiveEQBandCorrelation(const std::string& id, const model::BandCorrelations& bc, double overall) {
    if (id == "hp" || id == "ls") return bc.low;
    if (id == "lm") return bc.lowMid;
    if (id == "m") return (bc.lowMid + bc.highMid) / 2.0;
    if (id == "pr") return (bc.highMid + bc.high) / 2.0;
    if (id == "hm") return bc.highMid;
    if (id == "hs" || id == "lp") return bc.high;
    return overall;
}

model::EQScopeMode adaptiveEQScope(const model::EQBandParam& band, double c, const model::BandCorrelations& bc,
                                   double overall) {
    const double magnitude = std::fabs(band.gain);
    const bool shaping = band.enabled && (band.isFilter() || magnitude >= 0.3);
    if (shaping && band.gain <= -0.7 && c <= 0.28) return model::EQScopeMode::side;
    if (shaping && band.gain <= -0.9 && c >= 0.94) return model::EQScopeMode::mid;
    if (band.enabled && magnitude >= 0.3 && (band.id == "hs" || band.id == "hm") && band.gain >= 0.8 &&
        band.gain <= 2.2 && c >= 0.92 && overall >= 0.76)
        return model::EQScopeMode::side;
    if (band.id == "hp" && band.enabled && bc.low <= 0.4) return model::EQScopeMode::side;
    if (band.id == "lp" && band.enabled && bc.high <= 0.22) return model::EQScopeMode::side;
    return model::EQScopeMode::stereo;
}

}  // namespace

double smartEQClamp(double x, double lo, double hi) {
    if (x >= lo && x <= hi) return x;
    if (x > hi) return hi;
    return lo;
}

double smartEQQuantizedGain(double gainDB) {
    if (gainDB < -4.8) return -4.8;
    if (gainDB >= 4.8) return 4.8;
    if (std::fabs(gainDB) < 0.25) return 0.0;
    return std::round(10.0 * gainDB) / 10.0;
}

std::vector<model::EQBandParam> smartAdaptiveEQBands(const model::AnalysisFocus& focus, const SmartStyleEQ& style,
                                                     std::string_view styleID) {
    const model::SpectralBalance& b = focus.spectralBalance;
    const double lowAvg = (b.sub + b.low) / 2.0;
    const double topAvg = (b.presence + b.air) / 2.0;
    const double lowMidExcess = b.lowMid - (b.highMid + b.presence) / 2.0;
    const double midContrast = (b.mid + b.highMid + b.presence) / 3.0 - (b.sub + b.air) / 2.0;
    const double lowMidBlend = 0.7 * b.lowMid + 0.3 * b.mid;
    const double highMidBlend = 0.7 * b.highMid + 0.3 * b.mid;
    const double halfPresence = b.presence / 2.0;

    std::map<std::string, double> g;
    for (const auto& [id, gain] : style.gains) g[id] = ADAPTIVE_EQ_STYLE_SHARE * gain;

    g["ls"] += smartEQClamp(-0.56 * lowAvg - 0.22 * std::max(b.sub - 2.5, 0.0), -3.2, 2.4);
    if (lowAvg < -1.8) g["ls"] += smartEQClamp(0.58 * (-1.8 - lowAvg), 0.0, 2.2);
    g["lm"] += smartEQClamp(-0.62 * lowMidBlend - 0.42 * std::max(lowMidExcess, 0.0), -4.0, 1.6);
    if (lowMidBlend < -1.8 && lowAvg < 1.2) g["lm"] += smartEQClamp(0.28 * (-1.8 - lowMidBlend), 0.0, 1.1);
    g["m"] += smartEQClamp(-0.3 * highMidBlend - 0.22 * std::max(midContrast - 2.8, 0.0), -2.2, 1.8);
    if (midContrast < -2.5) g["m"] += smartEQClamp(0.24 * (-2.5 - midContrast), 0.0, 1.1);
    g["hm"] += smartEQClamp(-0.36 * halfPresence, -2.6, 2.8);
    if (topAvg > 2.8) g["hm"] -= smartEQClamp(0.32 * (topAvg - 2.8), 0.0, 1.5);
    g["pr"] += smartEQClamp(-0.38 * halfPresence, -2.6, 2.6);
    if (halfPresence < -1.5) g["pr"] += smartEQClamp(0.34 * (-1.5 - halfPresence), 0.0, 1.5);
    g["hs"] += smartEQClamp(0.32 * std::max(-1.4 - topAvg, 0.0) - 0.44 * b.air, -3.0, 3.2);
    if (topAvg > 3.2) g["hs"] -= smartEQClamp(0.42 * (topAvg - 3.2), 0.0, 2.1);
    for (auto& [id, gain] : g) gain = smartEQQuantizedGain(gain);

    // How strongly each bell's region moves over time: a cut there narrows as it does.
    std::map<std::string, double> weight;
    if (focus.bandDynamics) {
        const model::SpectralBalance& d = *focus.bandDynamics;
        weight["lm"] = smartEQClamp((d.lowMid - 10.0) / 18.0, 0.0, 1.0);
        weight["m"] = smartEQClamp((d.highMid - 10.0) / 18.0, 0.0, 1.0);
        weight["pr"] = weight["hm"] = smartEQClamp((d.presence - 10.0) / 18.0, 0.0, 1.0);
    }

    std::vector<model::EQBandParam> bands = model::defaultEQBands();
    for (model::EQBandParam& band : bands) {
        if (const auto found = g.find(band.id); found != g.end()) band.gain = found->second;
        const auto w = weight.find(band.id);
        if (adaptiveEQIsBell(band) && band.gain < -0.25 && w != weight.end() && w->second > 0.02) {
            band.q = smartEQClamp(ADAPTIVE_EQ_SQRT2 + ADAPTIVE_EQ_Q_SPAN * w->second, ADAPTIVE_EQ_SQRT2, 6.0);
        }
        if (band.id == "hp") {
            band.enabled = b.sub > 3.2 || b.sub - b.low > 2.0 || focus.truePeakDB > -0.4;
            if (style.hpFreq) {
                band.freq = *style.hpFreq;
                if (*style.hpFreq > 30.0) band.enabled = true;
            } else {
                band.freq = b.sub > 4.0 ? 34.0 : 28.0;
            }
        } else if (band.id == "lp") {
            const bool styleCutsTop = styleID == "vintage" || styleID == "lofi";
            if (topAvg > 4.0) {
                band.enabled = true;
                band.freq = style.lpFreq.value_or(18500.0);
            } else if (!style.lpFreq) {
                band.enabled = b.air > 4.0;
                band.freq = band.enabled ? 18500.0 : 20000.0;
            } else {
                band.enabled = b.air > 4.0 || styleCutsTop;
                band.freq = band.enabled ? *style.lpFreq : 20000.0;
            }
        }
    }

    bool anyOffStereo = false;
    for (model::EQBandParam& band : bands) {
        model::EQScopeMode scope = model::EQScopeMode::stereo;
        if (focus.bandCorrelations) {
            const model::BandCorrelations& bc = *focus.bandCorrelations;
            scope = adaptiveEQScope(band, adaptiveEQBandCorrelation(band.id, bc, focus.correlation), bc,
                                    focus.correlation);
        }
        band.scope = scope;
        anyOffStereo = anyOffStereo || scope != model::EQScopeMode::stereo;
    }
    const model::EQScopeRoutingMode routing =
        anyOffStereo ? model::EQScopeRoutingMode::perBand : model::EQScopeRoutingMode::stereo;

    bool filterOn = false;
    int audible = 0;
    bool gentle = true;
    for (const model::EQBandParam& band : bands) {
        if (band.isFilter()) {
            filterOn = filterOn || band.enabled;
        } else if (band.enabled && std::fabs(band.gain) >= 0.45) {
            ++audible;
            gentle = gentle && std::fabs(band.gain) <= 2.6;
        }
    }
    const bool linear =
        !filterOn && audible >= 2 && gentle && focus.correlation >= 0.88 && focus.crestFactorDB >= 9.5;
    const model::EQPhaseMode phase = linear ? model::EQPhaseMode::linear : model::EQPhaseMode::minimum;
    for (model::EQBandParam& band : bands) {
        band.scopeRouting = routing;
        band.phaseMode = phase;
        band.linearPhase = band.usesLinearPhase(phase);
    }
    return bands;
}

}  // namespace velmar::smart
