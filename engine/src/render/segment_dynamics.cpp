// Segment 2 of the render chain: what is meaningful per source (a song or one stem).
#include <algorithm>
#include <string>
#include <vector>

#include "processors/bass_control.h"
#include "processors/de_sizzle.h"
#include "processors/dynamic_band_reduction.h"
#include "processors/resonance_notches.h"
#include "processors/resonance_suppressor.h"
#include "processors/smoothness.h"
#include "processors/spectral_clarity.h"
#include "processors/stem_saturation.h"
#include "processors/temporal_process.h"
#include "render/render_segments.h"
#include "text/decimal_rounding.h"

namespace velmar::master {
namespace {

// Plans on which the suppressor follows compression and impact say so with this word.
constexpr const char* SUPPRESSOR_AFTER = "suppressorAfterCompressor";
constexpr double SUPPRESSOR_MIN_AMOUNT = 0.005;
constexpr double AIR_MIN_AMOUNT = 0.005;
constexpr double SATURATION_MIN_AMOUNT = 0.005;

AudioBuffer bass_control_step(AudioBuffer x, double fs, const MasterPlan& plan, ChainGains& gains) {
    const PlanBassControl& bass = plan.bass_control;
    if (!(bass.amount > 0.0)) return x;
    dsp::BassControlSettings settings;
    settings.amount = bass.amount;
    settings.freq_hz = bass.freq_hz;
    settings.max_reduction_db = bass.max_reduction_db;
    settings.response = bass.response;
    dsp::BassControlResult result = dsp::bass_control(std::move(x), fs, settings);
    gains.bass_control_gr_db = text::round_decimals(result.reduction_db, 2);
    return std::move(result.audio);
}

AudioBuffer smoothness_step(AudioBuffer x, double fs, const MasterPlan& plan) {
    const PlanSoothe& soothe = plan.soothe;
    if (!(soothe.amount > 0.0)) return x;
    const dsp::SootheModeSettings mode = dsp::soothe_mode_settings(soothe.mode, plan_word(soothe.response));
    dsp::SootheSettings settings;
    settings.threshold_db = mode.threshold_db;
    settings.max_reduction_db = std::min(mode.ceiling_db, soothe.max_reduction_db);
    settings.low_hz = soothe.low_hz;
    settings.high_hz = soothe.high_hz;
    settings.selectivity = soothe.selectivity;
    settings.mid_only = soothe.mid_only;
    settings.stereo = std::string(plan_word(soothe.stereo));
    settings.attack_s = mode.attack_s;
    settings.release_s = mode.release_s;
    return dsp::soothe(std::move(x), fs, soothe.amount, settings);
}

AudioBuffer clarity_step(AudioBuffer x, double fs, const MasterPlan& plan) {
    const PlanClarity& clarity = plan.clarity;
    const dsp::PrecisionSettings& precision = plan.precision;
    const bool curve_active = std::any_of(precision.match_curve.begin(), precision.match_curve.end(),
                                          [](double gain) { return gain != 0.0; });
    if (!(clarity.amount > 0.0) && !curve_active) return x;
    dsp::ClaritySettings settings;
    settings.amount = clarity.amount;
    settings.tilt = clarity.tilt;
    settings.max_boost_db = clarity.max_boost_db;
    settings.max_cut_db = clarity.max_cut_db;
    settings.low_hz = clarity.low_hz;
    settings.high_hz = clarity.high_hz;
    if (curve_active) settings.match_curve = std::vector<double>(precision.match_curve.begin(), precision.match_curve.end());
    settings.processing_revision = plan_revision(plan);
    return dsp::spectral_clarity(std::move(x), fs, settings);
}

AudioBuffer suppressor_step(AudioBuffer x, double fs, const PlanStemPart& stem) {
    if (!(stem.resonance > SUPPRESSOR_MIN_AMOUNT)) return x;
    dsp::ResonanceSettings settings;
    settings.threshold_db = stem.resonance_threshold_db;
    settings.max_reduction_db = stem.resonance_max_reduction_db;
    settings.q = stem.resonance_q;
    settings.attack_s = stem.resonance_attack_s;
    settings.release_s = stem.resonance_release_s;
    settings.low_hz = stem.resonance_low_hz;
    settings.high_hz = stem.resonance_high_hz;
    return dsp::resonance_suppress(std::move(x), fs, stem.resonance, settings);
}

AudioBuffer stem_saturation_step(AudioBuffer x, double fs, const PlanStemPart& stem) {
    if (!(stem.saturation > SATURATION_MIN_AMOUNT)) return x;
    dsp::StemSaturationSettings settings;
    settings.drive = stem.saturation;
    settings.mix = stem.saturation_mix;
    settings.character = stem.saturation_character;
    settings.trim_db = stem.saturation_trim_db;
    settings.auto_gain = stem.saturation_auto_gain;
    settings.drive_2x = stem.saturation_drive_2x;
    return dsp::saturate_stem(std::move(x), fs, settings);
}

}  // namespace

AudioBuffer run_segment_2(AudioBuffer x, int rate, const MasterPlan& plan, ChainGains& gains) {
    const double fs = rate;
    x = bass_control_step(std::move(x), fs, plan, gains);
    if (plan.cleanup.de_mud > 0.0) x = dsp::de_mud(std::move(x), fs, plan.cleanup.de_mud);
    if (plan.cleanup.harshness > 0.0) x = dsp::harshness_tame(std::move(x), fs, plan.cleanup.harshness);
    if (!plan.resonance_notches.empty()) x = dsp::apply_resonance_notches(std::move(x), fs, plan.resonance_notches);
    x = smoothness_step(std::move(x), fs, plan);
    if (plan.air.amount > AIR_MIN_AMOUNT) {
        x = dsp::de_sizzle(std::move(x), fs, plan.air.amount, plan.air.selectivity, plan.air.max_reduction_db);
    }
    x = clarity_step(std::move(x), fs, plan);
    x = dsp::temporal_process(std::move(x), fs, plan.precision.temporal);

    const bool suppressor_after = plan.stem_chain_order == SUPPRESSOR_AFTER;
    if (!suppressor_after) x = suppressor_step(std::move(x), fs, plan.stem);
    x = compress_and_shape(std::move(x), rate, plan);
    if (suppressor_after) x = suppressor_step(std::move(x), fs, plan.stem);
    return stem_saturation_step(std::move(x), fs, plan.stem);
}

}  // namespace velmar::master
