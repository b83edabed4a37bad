#pragma once
// The master plan: one flat record holding every value the render chain reads, built from an
// analysis record and the master option record, already scaled by the processing strength,
// clamped to safe ranges, with the bypassed stages zeroed and a list of notes for the master
// report. The one-shot master run, Smart verification and the worker all build their plan here.
// A pure computation on records, any thread.
#include "text/json_text.h"

namespace velmar::master {

// The processing strength factor: (intensity clipped to 0..1) ^ 0.8.
inline constexpr double STRENGTH_EXPONENT = 0.8;
double strength_factor(double intensity);

// The plan record of `analysis` (an analysis record or analyze document; its decision focus,
// or the record itself, must hold `spectral_balance`, `crest_factor_db` and `correlation`) and
// `options` (the `master` option record: every master option under its destination name plus
// `intensity`, as the command line or the worker builds it).
//
// Keys, in this order (the first thirteen from the chain plan, `width` and `target_lufs`
// filled in their places):
//   eq, notes, preset, preset_label, comp_amount, comp_amount_2, comp_mode_2, source_peak_db,
//   source_rms_db, width, target_lufs, ceiling_db, target_label, comp_mode,
//   processing_revision, user_width_pct, width_low, width_low_mid, width_high_mid, width_high,
//   bass_mono, bass_control_amount, bass_control_freq, bass_control_max_reduction_db,
//   bass_control_response, drive, saturator_multiband, saturator_bands, saturator_xover1,
//   saturator_xover2, saturator_linear_phase, saturator_oversample, saturator_auto_gain,
//   drive_character, color_drive_2x, analog_depth, analog_weight, analog_dimension,
//   analog_motion, analog_era, analog_drive_2x, dyneq_low, dyneq_low_mid, dyneq_mid,
//   dyneq_presence, dyneq_high_mid, dyneq_high, dyneq_sensitivity, dyneq_range_db,
//   dyneq_response, dyneq_q, dyneq_type, dyneq_freq, precision, dyneq_mode,
//   impact_low_attack, impact_low_sustain, impact_mid_attack, impact_mid_sustain,
//   impact_high_attack, impact_high_sustain, clarity_amount, clarity_tilt,
//   clarity_max_boost_db, clarity_max_cut_db, clarity_low_hz, clarity_high_hz, soothe,
//   soothe_mode, soothe_response, soothe_max_reduction_db, soothe_low_hz, soothe_high_hz,
//   soothe_selectivity, soothe_mid_only, soothe_stereo, air, air_selectivity,
//   air_max_reduction_db, limiter_architecture, stem_chain_order, processed_stems_dir,
//   resonance_notches, de_mud, de_ess, sub_rumble, click_pop, harshness, dc_remove,
//   true_peak_lock, fade_in, fade_out, fade_in_shape, fade_out_shape, input_gain_db,
//   limiter_push_db, limiter_release, tone_enabled, stereo_enabled, character_enabled,
//   color_enabled, color_mix, dynamics_enabled, loudness_enabled.
//
// `eq` holds EQ band records {kind, freq, gain, q, scope, placement, linear_phase};
// `saturator_bands` three records {drive, mix, character, trim_db, bypass, drive_2x};
// `resonance_notches` at most four records {freq_hz, q, depth_db, field}; `precision` the
// normalised precision object. Values "as given" (user_width_pct, the fades, input_gain_db,
// bass_mono, the pass-through words) keep the JSON type they arrived with.
//
// Failures: a missing option is a KeyError naming it; an option of the wrong type a TypeError;
// `--precision-json` that is not JSON (JSONDecodeError) or not valid precision settings
// (ValueError); an `--eq-json` band whose numbers cannot be read (parse_interactive_eq); the
// chain plan's failures (a missing analysis key, an unknown target: KeyError).
text::Json build_master_plan(const text::Json& analysis, const text::Json& options);

}  // namespace velmar::master
