#include "settings/style_tables.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/records/enum_words.h"

namespace velmar::settings {

namespace {

// A style's target tilt per region, dB: sub, low, low-mid, mid, high-mid, presence, air.
struct StyleTablesCurve {
    double sub, low, lowMid, mid, highMid, presence, air;
};

struct StyleTablesFilters {
    std::optional<double> hp;
    std::optional<double> lp;
};

const std::map<std::string, StyleTablesCurve, std::less<>>& styleTablesCurves() {
    static const std::map<std::string, StyleTablesCurve, std::less<>> curves = {
        {"universal", {-1.0, 1.5, 0.0, -1.0, 0.5, 1.5, 2.0}},
        {"warm", {-0.5, 2.5, 1.5, 0.0, -0.5, 0.0, 0.5}},
        {"open", {-0.5, 1.0, -1.5, -1.0, 1.0, 2.0, 3.0}},
        {"punchy", {-0.5, 1.5, 0.0, 0.5, 1.0, 1.0, 1.0}},
        {"bass_boost", {2.0, 3.0, 0.0, -0.5, 0.5, 1.5, 1.0}},
        {"bright_pop", {-0.5, 1.0, -0.5, -0.5, 1.5, 2.5, 2.5}},
        {"edm_club", {2.5, 2.0, -1.0, -1.0, 0.5, 1.5, 2.0}},
        {"vintage", {0.5, 2.0, 1.5, 0.5, -1.0, -1.5, -2.0}},
        {"acoustic", {-0.5, 0.5, 0.0, 0.0, 0.5, 1.0, 1.5}},
        {"lofi", {-2.0, 1.0, 1.5, 1.0, -1.0, -2.0, -3.0}},
        {"podcast", {-2.5, -1.0, -0.5, 1.0, 1.5, 2.0, 0.5}},
        {"loud_master", {-0.5, 1.5, 0.0, -0.5, 0.5, 1.5, 1.5}},
    };
    return curves;
}

const std::map<std::string, StyleTablesFilters, std::less<>>& styleTablesFilters() {
    static const std::map<std::string, StyleTablesFilters, std::less<>> filters = {
        {"open", {25.0, std::nullopt}},     {"punchy", {32.0, std::nullopt}},
        {"bass_boost", {24.0, std::nullopt}}, {"edm_club", {28.0, std::nullopt}},
        {"vintage", {std::nullopt, 16500.0}}, {"acoustic", {35.0, std::nullopt}},
        {"lofi", {35.0, 12500.0}},            {"podcast", {75.0, 18000.0}},
        {"loud_master", {28.0, std::nullopt}},
    };
    return filters;
}

// Held to -3..3 dB, a gain below 0.15 dB in size taken as none, otherwise 0.1 dB steps with
// halves away from zero.
double styleTablesRoundedGain(double x) {
    if (x < -3.0) return -3.0;
    if (x >= 3.0) return 3.0;
    if (std::fabs(x) < 0.15) return 0.0;
    return std::round(x * 10.0) / 10.0;
}

double styleTablesWholePercent(double value) { return std::round(std::clamp(value, 50.0, 150.0)); }

}  // namespace

PresetEQ presetEQ(std::string_view styleID) {
    PresetEQ eq;
    const auto& curves = styleTablesCurves();
    const auto curve = curves.find(styleID);
    if (curve == curves.end()) return eq;
    const StyleTablesCurve& c = curve->second;
    const std::pair<const char*, double> gains[] = {
        {"ls", styleTablesRoundedGain((c.sub * 0.4 + c.low * 0.6) * 0.55)},
        {"lm", styleTablesRoundedGain(c.lowMid * 0.55)},
        {"m", styleTablesRoundedGain((c.mid * 0.45 + c.highMid * 0.55) * 0.55)},
        {"pr", styleTablesRoundedGain(c.presence * 0.5 * 0.55)},
        {"hm", styleTablesRoundedGain(c.presence * 0.5 * 0.55)},
        {"hs", styleTablesRoundedGain(c.air * 0.85 * 0.55)},
    };
    for (const auto& [id, gain] : gains) {
        if (std::fabs(gain) >= 0.15) eq.gains[id] = gain;
    }
    const auto& filters = styleTablesFilters();
    if (const auto f = filters.find(styleID); f != filters.end()) {
        eq.hpFreq = f->second.hp;
        eq.lpFreq = f->second.lp;
    }
    return eq;
}

std::vector<model::EQBandParam> presetEQBands(const PresetEQ& eq) {
    std::vector<model::EQBandParam> bands = model::defaultEQBands();
    for (model::EQBandParam& band : bands) {
        if (const auto gain = eq.gains.find(band.id); gain != eq.gains.end()) band.gain = gain->second;
        if (band.id == "hp") {
            band.freq = eq.hpFreq.value_or(30.0);
            band.enabled = eq.hpFreq.has_value();
        } else if (band.id == "lp") {
            band.freq = eq.lpFreq.value_or(20000.0);
            band.enabled = eq.lpFreq.has_value();
        }
    }
    return bands;
}

model::StereoBandWidths recommendedStereoBands(double widthPct, double bassMono,
                                               const std::optional<model::AnalysisFocus>& focus,
                                               std::string_view presetID) {
    const double d = widthPct - 100.0;
    double low = 100.0 + 0.2 * d;
    double lowMid = 100.0 + 0.48 * d;
    double highMid = 100.0 + 0.86 * d;
    double high = 100.0 + 1.05 * d;

    if (bassMono > 0.0) {
        lowMid = std::min(lowMid, 96.0);
        low = std::min(low, bassMono >= 110.0 ? 68.0 : 78.0);
    }
    if (focus) {
        const double c = focus->correlation;
        const model::SpectralBalance& b = focus->spectralBalance;
        if (c < 0.18) {
            low = std::min(low, 72.0);
            lowMid = std::min(lowMid, 90.0);
            highMid = std::min(highMid, 105.0);
            high = std::min(high, 110.0);
        } else if (c > 0.84) {
            high += 11.0;
            highMid += 7.0;
        }
        if (b.lowMid > 2.5) lowMid -= 5.0;
        if (b.air < -5.0) high += 8.0;
        if (b.sub > 3.0 || b.low > 3.0) low = std::min(low, 82.0);
        if (const auto& bc = focus->bandCorrelations) {
            if (bc->low < 0.12) {
                low = std::min(low, 66.0);
            } else if (bc->low < 0.38) {
                low = std::min(low, 80.0);
            }
            if (bc->lowMid < 0.1) {
                lowMid = std::min(lowMid, 84.0);
            } else if (bc->lowMid < 0.34) {
                lowMid = std::min(lowMid, 94.0);
            } else if (bc->lowMid > 0.93 && c > 0.62) {
                lowMid += 3.0;
            }
            if (bc->highMid < 0.02) {
                highMid = std::min(highMid, 90.0);
            } else if (bc->highMid < 0.25) {
                highMid = std::min(highMid, 102.0);
            } else if (bc->highMid > 0.91 && c > 0.62) {
                highMid += 6.0;
            }
            if (bc->high < 0.0) {
                high = std::min(high, 92.0);
            } else if (bc->high < 0.22) {
                high = std::min(high, 104.0);
            } else if (bc->high > 0.9 && c > 0.58) {
                high += 8.0;
            }
        }
    }
    if (presetID == "open" || presetID == "bright_pop") {
        highMid += 5.0;
        high += 8.0;
    } else if (presetID == "edm_club" || presetID == "bass_boost") {
        lowMid = std::min(lowMid, 96.0);
        high += 5.0;
        low = std::min(low, 76.0);
    } else if (presetID == "warm" || presetID == "vintage" || presetID == "lofi") {
        highMid -= 4.0;
        high -= 8.0;
    } else if (presetID == "acoustic") {
        lowMid = std::min(lowMid, 104.0);
        highMid += 3.0;
        high += 4.0;
    }
    return {styleTablesWholePercent(low), styleTablesWholePercent(lowMid), styleTablesWholePercent(highMid),
            styleTablesWholePercent(high)};
}

std::vector<model::EQBandParam> eqBandsFromTonalPlan(const model::TonalPlan& plan) {
    std::map<std::string, const model::TonalPlanBand*, std::less<>> byID;
    for (const model::TonalPlanBand& band : plan.bands) byID[band.id] = &band;

    std::vector<model::EQBandParam> bands = model::defaultEQBands();
    for (model::EQBandParam& t : bands) {
        // The plan's bands decide the list-wide routing and phase mode, which the suggestion
        // infers and writes into every band when it installs them.
        t.scopeRouting.reset();
        t.linearPhase.reset();
        t.phaseMode.reset();
        const auto found = byID.find(t.id);
        if (found == byID.end()) continue;
        const model::TonalPlanBand& p = *found->second;
        if (const auto type = model::fromWord<model::EQBandType>(p.type)) t.type = *type;
        t.freq = std::clamp(p.freq, 10.0, 22000.0);
        t.gain = std::clamp(p.gain, -4.8, 4.8);
        if (p.q) t.q = std::clamp(*p.q, 0.1, 100.0);
        t.enabled = p.enabled;
        if (p.scope) {
            if (const auto scope = model::fromWord<model::EQScopeMode>(*p.scope)) t.scope = *scope;
        }
        t.placement = p.placement && *p.placement == "post" ? model::EQBandPlacement::post : model::EQBandPlacement::pre;
        if (p.scopeRouting) {
            if (const auto routing = model::fromWord<model::EQScopeRoutingMode>(*p.scopeRouting)) t.scopeRouting = *routing;
        }
        t.linearPhase = p.linearPhase.value_or(false);
        if (p.phaseMode) {
            if (const auto mode = model::fromWord<model::EQPhaseMode>(*p.phaseMode)) t.phaseMode = *mode;
        }
    }
    return bands;
}

}  // namespace velmar::settings
