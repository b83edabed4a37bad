#pragma once
// One band of the tonal EQ (the master's static EQ, each stem's EQ, the bands Smart Analysis
// proposes) with the rules every consumer applies: effective Q, effective placement, linear
// phase per phase mode, supported controls and the short label.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/records/enum_words.h"
#include "model/records/record.h"

namespace velmar::model {

// Filter shape; highpass and lowpass are the pass filters.
VELMAR_WORD_ENUM(EQBandType, true, highpass, lowShelf, bell, highShelf, lowpass);
// Where a band sits: before or after the dynamics.
VELMAR_WORD_ENUM(EQBandPlacement, true, pre, post);
// The part of the stereo signal a band acts on.
VELMAR_WORD_ENUM(EQScopeMode, true, stereo, mid, side);
// The EQ-wide routing: one scope for every band, or each band's own (perBand).
VELMAR_WORD_ENUM(EQScopeRoutingMode, true, stereo, mid, side, perBand);
// How the EQ as a whole treats phase.
VELMAR_WORD_ENUM(EQPhaseMode, true, minimum, linear, mixed);

// Q of the pass filters and default Q of a shelf; default Q of a bell. Decimal constants
// with eleven decimals, not the exact square roots.
inline constexpr double EQ_FILTER_Q = 0.70710678118;
inline constexpr double EQ_BELL_DEFAULT_Q = 1.41421356237;
inline constexpr double EQ_MIN_Q = 0.3;
inline constexpr double EQ_MAX_Q = 100.0;
// In mixed phase mode a bell or shelf runs with linear phase from this frequency up.
inline constexpr double EQ_MIXED_LINEAR_MIN_HZ = 250.0;

struct EQBandParam {
    std::string id;  // identity within its list; its last hyphen-separated piece picks the label
    EQBandType type = EQBandType::bell;
    double freq = 1000.0;  // corner or centre frequency, Hz
    double gain = 0.0;     // dB (unused by the pass filters)
    std::optional<double> q;                             // absent: the type's default
    std::optional<EQBandPlacement> placement;            // absent: pre
    bool enabled = true;
    std::optional<EQScopeMode> scope;                    // absent: stereo
    std::optional<EQScopeRoutingMode> scopeRouting;      // absent or perBand: each band's own scope
    std::optional<bool> linearPhase;                     // as last set from the EQ's phase mode
    std::optional<EQPhaseMode> phaseMode;                // the EQ's phase mode when the band was set

    bool isFilter() const { return type == EQBandType::highpass || type == EQBandType::lowpass; }
    bool supportsPlacement() const { return !isFilter(); }
    bool supportsQ() const { return !isFilter(); }

    // EQ_FILTER_Q for the pass filters; otherwise the stored Q (or the type's default)
    // limited to at most 100 and then raised to at least 0.3.
    double effectiveQ() const;
    // pre for the pass filters; otherwise the stored placement, pre when none.
    EQBandPlacement effectivePlacement() const;
    // Whether the band runs with linear phase under the EQ's phase mode.
    bool usesLinearPhase(EQPhaseMode mode) const;
    // The short label: the last non-empty hyphen-separated piece of the id looked up
    // exactly ("ls" -> "Low"), any other piece in upper case.
    std::string label() const;

    static constexpr auto fields() {
        return FieldList{
            stored("id", &EQBandParam::id),
            stored("type", &EQBandParam::type),
            stored("freq", &EQBandParam::freq),
            stored("gain", &EQBandParam::gain),
            stored("q", &EQBandParam::q),
            stored("placement", &EQBandParam::placement),
            stored("enabled", &EQBandParam::enabled),
            stored("scope", &EQBandParam::scope),
            stored("scopeRouting", &EQBandParam::scopeRouting),
            stored("linearPhase", &EQBandParam::linearPhase),
            stored("phaseMode", &EQBandParam::phaseMode),
        };
    }
    VELMAR_RECORD_EQUALITY(EQBandParam)
};

// The phase mode of a stored band list (`EQPhaseMode.inferred`): the first band with a
// phaseMode gives it; else linear when any band has linearPhase true; else minimum.
EQPhaseMode inferredEQPhaseMode(const std::vector<EQBandParam>& bands);

// The one scope all bands share (an absent scope counts as stereo), else perBand; an empty list
// gives perBand.
EQScopeRoutingMode inferredEQScopeRouting(const std::vector<EQBandParam>& bands);

// Whether two band lists sound alike: same bands in the same order, same routing and phase,
// frequency within 0.6 Hz, gain within 0.06 dB, effective Q within 0.005, and (only when
// `includeBypassState`) the same enabled flags.
bool eqBandsMatch(const std::vector<EQBandParam>& lhs, const std::vector<EQBandParam>& rhs, bool includeBypassState);

// The master's default tonal EQ: eight bands with gain 0, no Q, placement or scope of their own,
// routing stereo, linear phase off and phase mode minimum (a band list as it is installed):
// hp highpass 30 Hz (disabled), ls lowShelf 100, lm bell 300, m bell 1500, pr bell 3000,
// hm bell 5000, hs highShelf 10000, lp lowpass 20000 (disabled).
std::vector<EQBandParam> defaultEQBands();

// The part of a band id that names its kind: the last non-empty piece of the id split at
// hyphens ("stem-2-b2" → "b2"); the whole id when there is none.
std::string_view eqBandIdKind(std::string_view id);

// Codecs compiled once, in eq_band.cpp.
VELMAR_RECORD_EXTERN(EQBandParam)

}  // namespace velmar::model
