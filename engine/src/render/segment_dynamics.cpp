// Segment 2 of the render chain: what is meaningful per source (a song or one stem).
#include <algorithm>

#include "processors/bass_control.h"
#include "processors/de_sizzle.h"
#include "processors/dynamic_band_reduction.h"
#include "processors/resonance_notches.h"
#include "processors/resonance_suppressor.h"
#include "processors/smoothness.h"
#include "processors/spectral_clarity.h"
#include "processors/stem_saturation.h"
#include "processors/temporal_process.h"
#include "render/plan_values.h"
#include "render/render_segments.h"
#include "text/decimal_rounding.h"
#include "text/json_fields.h"

namespace velmar::master {
namespace {

// Plans on which the suppressor follows compression and impact say so with this word.
constexpr const char* SUPPRESSOR_AFTER = "suppressorAfterCompressor";
constexpr double SUPPRESSOR_MIN_AMOUNT = 0.005;
constexpr double AIR_MIN_AMOUNT = 0.005;
constexpr double SATURATION_MIN_AMOUNT = 0.005;

AudioBuffer bass_control_step(AudioBuffer x, double fs, const text::Json& plan, ChainGains& gains) {
    const double amount = text::number_field(plan, "bass_control_amount", 0.0);
    if (!(amount > 0.0)) return x;
    dsp::BassControlSettings settings;
    settings.amount = amount;
    settings.freq_hz = text::number_field(plan, "bass_control_freq", 120.0);
    settings.max_reduction_db = text::strict_number_field(plan, "bass_control_max_reduction_db");
    settings.response = text::text_field(plan, "bass_control_response", "natural");
    dsp::BassControlResult result = dsp::bass_control(std::move(x), fs, settings);
    gains.bass_control_gr_db = text::round_decimals(result.reduction_db, 2);
    return std::move(result.audio);
}

AudioBuffer smoothness_step(AudioBuffer x, double fs, const text::Json& plan) {
    const double amount = text::number_field(plan, "soothe", 0.0);
    if (!(amount > 0.0)) return x;
    const dsp::SootheModeSettings mode = dsp::soothe_mode_settings(text::text_field(plan, "soothe_mode", "balanced"),
                                                                   text::text_field(plan, "soothe_response", "balanced"));
    dsp::SootheSettings settings;
    settings.threshold_db = mode.threshold_db;
    settings.max_reduction_db =
        std::min(mode.ceiling_db, text::number_field(plan, "soothe_max_reduction_db", mode.ceiling_db));
    settings.low_hz = text::strict_number_field(plan, "soothe_low_hz");
    settings.high_hz = text::strict_number_field(plan, "soothe_high_hz");
    settings.selectivity = text::number_field(plan, "soothe_selectivity", 0.5);
    settings.mid_only = text::flag_field(plan, "soothe_mid_only", false);
    settings.stereo = text::strict_text_field(plan, "soothe_stereo");
    settings.attack_s = mode.attack_s;
    settings.release_s = mode.release_s;
    return dsp::soothe(std::move(x), fs, amount, settings);
}

AudioBuffer clarity_step(AudioBuffer x, double fs, const text::Json& plan, const dsp::PrecisionSettings& precision) {
    const double amount = text::number_field(plan, "clarity_amount", 0.0);
    const bool curve_active = std::any_of(precision.match_curve.begin(), precision.match_curve.end(),
                                          [](double gain) { return gain != 0.0; });
    if (!(amount > 0.0) && !curve_active) return x;
    dsp::ClaritySettings settings;
    settings.amount = amount;
    settings.tilt = text::number_field(plan, "clarity_tilt", 0.25);
    settings.max_boost_db = text::number_field(plan, "clarity_max_boost_db", 1.5);
    settings.max_cut_db = text::number_field(plan, "clarity_max_cut_db", 3.0);
    settings.low_hz = text::number_field(plan, "clarity_low_hz", 300.0);
    settings.high_hz = text::number_field(plan, "clarity_high_hz", 20000.0);
    if (curve_active) settings.match_curve = std::vector<double>(precision.match_curve.begin(), precision.match_curve.end());
    settings.processing_revision = plan_revision(plan);
    return dsp::spectral_clarity(std::move(x), fs, settings);
}

AudioBuffer suppressor_step(AudioBuffer x, double fs, const text::Json& plan) {
    const double amount = text::number_field(plan, "resonance", 0.0);
    if (!(amount > SUPPRESSOR_MIN_AMOUNT)) return x;
    dsp::ResonanceSettings settings;
    settings.threshold_db = text::number_field(plan, "resonance_threshold_db", 6.0);
    settings.max_reduction_db = text::number_field(plan, "resonance_max_reduction_db", 3.0);
    settings.q = text::number_field(plan, "resonance_q", 2.0);
    settings.attack_s = text::number_field(plan, "resonance_attack_s", 0.005);
    settings.release_s = text::number_field(plan, "resonance_release_s", 0.08);
    settings.low_hz = text::number_field(plan, "resonance_low_hz", 200.0);
    settings.high_hz = text::number_field(plan, "resonance_high_hz", 8000.0);
    return dsp::resonance_suppress(std::move(x), fs, amount, settings);
}

AudioBuffer stem_saturation_step(AudioBuffer x, double fs, const text::Json& plan) {
    const double drive = text::number_field(plan, "saturation", 0.0);
    if (!(drive > SATURATION_MIN_AMOUNT)) return x;
    dsp::StemSaturationSettings settings;
    settings.drive = drive;
    settings.mix = text::number_field(plan, "saturation_mix", 1.0);
    settings.character = text::text_field(plan, "saturation_character", "tape");
    settings.trim_db = text::number_field(plan, "saturation_trim_db", 0.0);
    settings.auto_gain = text::flag_field(plan, "saturation_auto_gain", true);
    settings.drive_2x = text::flag_field(plan, "saturation_drive_2x", false);
    return dsp::saturate_stem(std::move(x), fs, settings);
}

}  // namespace

AudioBuffer run_segment_2(AudioBuffer x, int rate, const text::Json& plan, ChainGains& gains) {
    const double fs = rate;
    x = bass_control_step(std::move(x), fs, plan, gains);
    const double de_mud = text::number_field(plan, "de_mud", 0.0);
    if (de_mud > 0.0) x = dsp::de_mud(std::move(x), fs, de_mud);
    const double harshness = text::number_field(plan, "harshness", 0.0);
    if (harshness > 0.0) x = dsp::harshness_tame(std::move(x), fs, harshness);
    const std::vector<dsp::ResonanceNotch> notches = plan_resonance_notches(plan);
    if (!notches.empty()) x = dsp::apply_resonance_notches(std::move(x), fs, notches);
    x = smoothness_step(std::move(x), fs, plan);
    const double air = text::number_field(plan, "air", 0.0);
    if (air > AIR_MIN_AMOUNT) {
        x = dsp::de_sizzle(std::move(x), fs, air, text::number_field(plan, "air_selectivity", 0.5),
                           text::number_field(plan, "air_max_reduction_db", 6.0));
    }
    const dsp::PrecisionSettings precision = plan_precision(plan);
    x = clarity_step(std::move(x), fs, plan, precision);
    x = dsp::temporal_process(std::move(x), fs, precision.temporal);

    const bool suppressor_after = text::text_field(plan, "stem_chain_order", "suppressorBeforeCompressor") == SUPPRESSOR_AFTER;
    if (!suppressor_after) x = suppressor_step(std::move(x), fs, plan);
    // Segment 2 still reads its own keys from the record; compression takes the typed plan.
    x = compress_and_shape(std::move(x), rate, read_master_plan(plan));
    if (suppressor_after) x = suppressor_step(std::move(x), fs, plan);
    return stem_saturation_step(std::move(x), fs, plan);
}

}  // namespace velmar::master
