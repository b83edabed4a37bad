#pragma once
// Problem detectors and the primary tool policy.
//
// The control defaults can raise several tools for one defect (a bright, spiky mix gets
// soothe, harshness control, de-essing and the upper dynamic-EQ bands at once). Seven
// detectors score the song; up to two non-competing problems at or above an activation
// threshold become primary, the tool that should lead keeps its amount and the overlapping
// tools are scaled down, more so the stronger the problem. The policy never raises an amount
// and never adds a control. Pure functions; any thread.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/json_text.h"
#include "advice/observation.h"

namespace velmar::master {

// Strength at which a problem becomes primary.
inline constexpr double PRIMARY_THRESHOLD = 0.32;
// Most primary problems per song.
inline constexpr std::size_t PRIMARY_LIMIT = 2;
// After each primary problem, these controls are set to 0 when strictly between 0 and the floor.
inline constexpr double SMALL_AMOUNT_FLOOR = 0.04;
inline constexpr std::array<std::string_view, 10> SMALL_AMOUNT_CONTROLS = {
    "soothe", "harshness", "de_ess", "de_mud", "dyneq_low", "dyneq_low_mid",
    "dyneq_mid", "dyneq_presence", "dyneq_high_mid", "dyneq_high"};

// One overlapping control a primary problem scales down, with the share of its amount that
// stays when the problem's strength is 1.
struct SecondaryControl {
    std::string_view key;
    double keep_factor;
};

struct PrimaryProblem {
    std::string_view name;
    std::string_view group;  // "top", "mud", or the problem's own name
    std::string_view label;  // shown in the "Primary: ..." note
    std::vector<SecondaryControl> suppress;
};

// The seven problems in detector order (the tie order of the selection).
const std::vector<PrimaryProblem>& primary_problems();

// Problem name and strength 0..1 (not rounded), in detector order: sibilance, spiky_harsh,
// steady_brightness, steady_mud, spiky_mud, low_pump, phasey_lows.
using ProblemScores = std::vector<std::pair<std::string, double>>;

// Scores the detectors from a focus record for control caps. Reads `spectral_balance`
// (a missing band counts as 0 dB), `band_dynamics` (missing or null bands are no evidence),
// `band_correlations` `low` and `correlation` (low-band correlation defaults to 0.75).
ProblemScores score_problem_detectors(const text::Json& record);

// Primary problems, strongest first: strength >= PRIMARY_THRESHOLD, at most one per group,
// at most `limit`. Equal strengths keep detector order.
std::vector<std::pair<std::string, double>> select_primary_problems(const ProblemScores& scores,
                                                                     std::size_t limit = PRIMARY_LIMIT);

// value x keep, keep = 1 - s (1 - keep_factor) limited to keep_factor..1, s = strength in 0..1.
double scale_secondary(double value, double keep_factor, double strength);

struct PrimaryToolResult {
    text::Json controls;                // same keys in the same order as the incoming record
    std::vector<Observation> notes;   // one "Primary tool" note per primary problem
};

// Applies the policy to a control record (the control defaults, possibly blended and
// intent-scaled) using the focus record for control caps. Without a primary problem the
// record comes back unchanged with no notes. Reduced values are rounded to 2 decimals.
PrimaryToolResult apply_primary_tool_policy(const text::Json& controls, const text::Json& record);

}  // namespace velmar::master
