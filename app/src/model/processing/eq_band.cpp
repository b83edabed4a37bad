#include "model/processing/eq_band.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include <QString>

namespace velmar::model {
namespace {

struct LabelEntry {
    std::string_view piece;
    std::string_view label;
};

constexpr LabelEntry BAND_LABELS[] = {
    {"hp", "HP"},     {"ls", "Low"},      {"lm", "LoMid"},    {"m", "Mid"},
    {"b1", "Low Mid"}, {"b2", "Mid"},     {"b3", "High Mid"}, {"pr", "Presence"},
    {"hm", "HiMid"},  {"hs", "High"},     {"lp", "LP"},
};

}  // namespace

std::string_view eqBandIdKind(std::string_view id) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= id.size()) {
        std::size_t end = id.find('-', start);
        if (end == std::string_view::npos) end = id.size();
        if (end > start) last = id.substr(start, end - start);
        start = end + 1;
    }
    return last.empty() ? id : last;
}

double EQBandParam::effectiveQ() const {
    if (isFilter()) return EQ_FILTER_Q;
    const double stored = q ? *q : (type == EQBandType::bell ? EQ_BELL_DEFAULT_Q : EQ_FILTER_Q);
    return std::max(std::min(stored, EQ_MAX_Q), EQ_MIN_Q);
}

EQBandPlacement EQBandParam::effectivePlacement() const {
    if (isFilter()) return EQBandPlacement::pre;
    return placement.value_or(EQBandPlacement::pre);
}

bool EQBandParam::usesLinearPhase(EQPhaseMode mode) const {
    switch (mode) {
        case EQPhaseMode::minimum: return false;
        case EQPhaseMode::linear: return isFilter() || effectivePlacement() == EQBandPlacement::pre;
        case EQPhaseMode::mixed:
            return !isFilter() && effectivePlacement() == EQBandPlacement::pre && freq >= EQ_MIXED_LINEAR_MIN_HZ;
    }
    return false;
}

std::string EQBandParam::label() const {
    const std::string_view piece = eqBandIdKind(id);
    for (const LabelEntry& entry : BAND_LABELS) {
        if (entry.piece == piece) return std::string(entry.label);
    }
    const QString text = QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()));
    return text.toUpper().toStdString();
}

EQPhaseMode inferredEQPhaseMode(const std::vector<EQBandParam>& bands) {
    for (const EQBandParam& band : bands) {
        if (band.phaseMode) return *band.phaseMode;
    }
    const bool anyLinear =
        std::any_of(bands.begin(), bands.end(), [](const EQBandParam& b) { return b.linearPhase.value_or(false); });
    return anyLinear ? EQPhaseMode::linear : EQPhaseMode::minimum;
}

namespace {

EQScopeRoutingMode eqScopeRoutingOf(EQScopeMode scope) {
    switch (scope) {
    case EQScopeMode::mid: return EQScopeRoutingMode::mid;
    case EQScopeMode::side: return EQScopeRoutingMode::side;
    case EQScopeMode::stereo: break;
    }
    return EQScopeRoutingMode::stereo;
}

// A difference that is not a number fails.
bool eqBandWithin(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

}  // namespace

EQScopeRoutingMode inferredEQScopeRouting(const std::vector<EQBandParam>& bands) {
    std::set<EQScopeMode> scopes;
    for (const EQBandParam& band : bands) scopes.insert(band.scope.value_or(EQScopeMode::stereo));
    return scopes.size() == 1 ? eqScopeRoutingOf(*scopes.begin()) : EQScopeRoutingMode::perBand;
}

bool eqBandsMatch(const std::vector<EQBandParam>& lhs, const std::vector<EQBandParam>& rhs, bool includeBypassState) {
    if (lhs.size() != rhs.size()) return false;
    const EQScopeRoutingMode lhsRouting = inferredEQScopeRouting(lhs);
    const EQScopeRoutingMode rhsRouting = inferredEQScopeRouting(rhs);
    const bool samePhase = inferredEQPhaseMode(lhs) == inferredEQPhaseMode(rhs);
    for (size_t i = 0; i < lhs.size(); ++i) {
        const EQBandParam& a = lhs[i];
        const EQBandParam& b = rhs[i];
        if (a.id != b.id || a.type != b.type) return false;
        if (includeBypassState && a.enabled != b.enabled) return false;
        if (a.scope.value_or(EQScopeMode::stereo) != b.scope.value_or(EQScopeMode::stereo)) return false;
        if (a.scopeRouting.value_or(lhsRouting) != b.scopeRouting.value_or(rhsRouting)) return false;
        if (!samePhase) return false;
        if (a.linearPhase.value_or(false) != b.linearPhase.value_or(false)) return false;
        if (!eqBandWithin(a.freq, b.freq, 0.6) || !eqBandWithin(a.gain, b.gain, 0.06)) return false;
        if (!eqBandWithin(a.effectiveQ(), b.effectiveQ(), 0.005)) return false;
        if (!a.isFilter() && a.placement.value_or(EQBandPlacement::pre) != b.placement.value_or(EQBandPlacement::pre)) {
            return false;
        }
    }
    return true;
}

std::vector<EQBandParam> defaultEQBands() {
    const auto band = [](std::string id, EQBandType type, double freq, bool enabled) {
        EQBandParam b;
        b.id = std::move(id);
        b.type = type;
        b.freq = freq;
        b.gain = 0.0;
        b.enabled = enabled;
        // The routing and phase fields as installing a band list writes them in (the same for
        // every band: one stereo path, minimum phase), so that a new song's bands and the same
        // bands back from an undo or a saved state are equal, and an undo to the saved values
        // leaves the session clean.
        b.scopeRouting = EQScopeRoutingMode::stereo;
        b.linearPhase = false;
        b.phaseMode = EQPhaseMode::minimum;
        return b;
    };
    return {
        band("hp", EQBandType::highpass, 30.0, false),
        band("ls", EQBandType::lowShelf, 100.0, true),
        band("lm", EQBandType::bell, 300.0, true),
        band("m", EQBandType::bell, 1500.0, true),
        band("pr", EQBandType::bell, 3000.0, true),
        band("hm", EQBandType::bell, 5000.0, true),
        band("hs", EQBandType::highShelf, 10000.0, true),
        band("lp", EQBandType::lowpass, 20000.0, false),
    };
}

VELMAR_RECORD_INSTANTIATE(EQBandParam)

}  // namespace velmar::model
