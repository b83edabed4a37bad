#pragma once
// Starting values for every processing control, measured from the song.
//
// The measurements drive the amounts; the chosen style preset only adds a small flavour bias,
// so different songs with the same style still get different settings. Pure; any thread.
#include <array>
#include <string_view>

#include "text/json_text.h"

namespace velmar::master {

// The 47 keys of a control record, in record order.
inline constexpr std::array<std::string_view, 47> CONTROL_KEYS = {
    "compression", "comp_mode", "compression_2", "comp_mode_2",
    "bass_control_amount", "bass_control_freq", "bass_control_max_reduction_db", "bass_control_response",
    "drive", "drive_character",
    "analog_depth", "analog_weight", "analog_dimension", "analog_motion", "analog_era", "analog_drive_2x",
    "soothe", "soothe_mode", "de_mud", "de_ess", "dc_remove", "sub_rumble", "click_pop", "harshness",
    "limiter_release_style", "true_peak_safety_lock", "width_pct", "bass_mono",
    "dyneq_low", "dyneq_low_mid", "dyneq_mid", "dyneq_presence", "dyneq_high_mid", "dyneq_high",
    "dyneq_sensitivity", "dyneq_range_db", "dyneq_response", "dyneq_q", "dyneq_type", "dyneq_freq",
    "dyneq_mode",
    "impact_low_attack", "impact_low_sustain", "impact_mid_attack", "impact_mid_sustain",
    "impact_high_attack", "impact_high_sustain"};

// Centre frequencies of the six dynamic-EQ bands, Hz: low, low-mid, mid, the band keyed
// `dyneq_presence`, the band keyed `dyneq_high_mid`, high.
inline constexpr std::array<double, 6> DYNEQ_FREQS_HZ = {100.0, 300.0, 1500.0, 3000.0, 5000.0, 10000.0};

// The control record for a focus record for control caps and a style preset id (an id outside
// the preset table reads as `universal`). Required keys: `spectral_balance`, `lufs`,
// `crest_factor_db`, `correlation` (KeyError / TypeError otherwise; a missing band of the
// balance reads 0 dB). Optional: `band_dynamics`, `band_correlations` `low`,
// `loudness_range`, `onset_rate`, `low_end_variation_db`, `sample_peak_db` (-6 dBFS),
// `true_peak_db` (the sample peak). Amounts are rounded to 2 decimals, dB values and the
// dynamic-EQ ranges to 1, `width_pct`, `bass_mono` and `bass_control_freq` to whole floats.
text::Json recommended_control_defaults(const text::Json& record, std::string_view preset_id);

}  // namespace velmar::master
