#pragma once
// Soft blending of two close, neutral styles: their tonal curves and their control records.
// Pure functions; any thread.
#include <array>
#include <string_view>

#include "text/json_text.h"

namespace velmar::master {

// Styles neutral enough to be blended with one another.
inline constexpr std::array<std::string_view, 5> SOFT_BLEND_PRESETS = {"open", "warm", "acoustic", "universal",
                                                                       "bright_pop"};
// Score margin at or above which the winner is taken alone.
inline constexpr double SOFT_BLEND_MARGIN = 0.36;
// A primary weight at or above this counts as no blend.
inline constexpr double SOFT_BLEND_FULL_WEIGHT = 0.999;

// Control keys blended linearly, entry by entry (lists), or taken from the primary record.
inline constexpr std::array<std::string_view, 29> BLEND_NUMERIC_KEYS = {
    "compression", "compression_2", "drive", "soothe", "de_mud", "de_ess", "width_pct", "sub_rumble",
    "click_pop", "harshness", "dyneq_low", "dyneq_low_mid", "dyneq_mid", "dyneq_presence", "dyneq_high_mid",
    "dyneq_high", "bass_control_amount", "bass_control_freq", "bass_control_max_reduction_db",
    "impact_low_attack", "impact_low_sustain", "impact_mid_attack", "impact_mid_sustain",
    "impact_high_attack", "impact_high_sustain", "analog_depth", "analog_weight", "analog_dimension",
    "analog_motion"};
inline constexpr std::array<std::string_view, 4> BLEND_ARRAY_KEYS = {"dyneq_sensitivity", "dyneq_range_db",
                                                                     "dyneq_q", "dyneq_freq"};
inline constexpr std::array<std::string_view, 10> BLEND_WINNER_KEYS = {
    "comp_mode", "comp_mode_2", "soothe_mode", "drive_character", "bass_control_response",
    "limiter_release_style", "dyneq_response", "dyneq_type", "dyneq_mode", "analog_era"};

// True when two different styles, both blendable, are closer than SOFT_BLEND_MARGIN.
bool should_soft_blend_presets(std::string_view primary, std::string_view secondary, double margin);

// Weight of the primary style, 0.5 (dead heat) .. 1.0 (margin >= max_margin); 1.0 when
// max_margin <= 0.
double soft_blend_primary_weight(double margin, double max_margin = SOFT_BLEND_MARGIN);

// The style curve as a JSON object of seven floats. Without a secondary id (empty) or with
// weight >= 0.999: the primary preset's curve, unrounded. Otherwise, with w = weight in 0..1,
// w x primary + (1 - w) x secondary per band, rounded to 3 decimals. Ids outside the preset
// table read as `universal`.
text::Json blend_style_curves(std::string_view primary, std::string_view secondary, double weight);

// Blends two control records with the primary weight `weight` (limited to 0..1), starting from
// a copy of the primary and keeping its key order: numeric keys and numeric list entries are
// mixed linearly and rounded to 2 decimals (null and false count as 0; values that are not
// numbers keep the primary's), winner keys stay the primary's, `bass_mono` is the larger of
// the two, the safety flags are on when either is (a missing flag counts as on), and a
// blended `bass_control_amount` below 0.05 becomes 0.
text::Json blend_control_defaults(const text::Json& primary, const text::Json& secondary, double weight);

}  // namespace velmar::master
