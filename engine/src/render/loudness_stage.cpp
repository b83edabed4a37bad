#include "render/loudness_stage.h"

#include <algorithm>
#include <cmath>

#include "core/engine_error.h"
#include "dsp/loudness_meter.h"
#include "processors/adaptive_limiter.h"
#include "processors/fades.h"
#include "processors/limiter.h"
#include "render/plan_values.h"
#include "text/decimal_rounding.h"
#include "text/json_fields.h"

namespace velmar::master {

double makeup_gain_db(double target_lufs, double measured_lufs) {
    return std::clamp(target_lufs - measured_lufs, MAKEUP_MIN_DB, MAKEUP_MAX_DB);
}

double limiter_release_ms(std::string_view release) {
    if (release == "punchy") return 65.0;
    if (release == "smooth") return 150.0;
    return 90.0;
}

double measured_loudness_lufs(const AudioBuffer& x, int rate, std::size_t start_frame) {
    try {
        return dsp::integrated_loudness(x, rate, start_frame);
    } catch (const EngineError&) {
        return UNMEASURABLE_LUFS;
    }
}

LoudnessOutcome run_loudness_stage(AudioBuffer& x, int rate, text::Json& plan, const RenderOptions& options) {
    LoudnessOutcome outcome;
    if (!text::flag_field(plan, "loudness_enabled", true)) return outcome;
    const double target = text::require_number_field(plan, "target_lufs");
    const double ceiling = text::require_number_field(plan, "ceiling_db");

    double makeup = 0.0;
    if (options.fixed_makeup_db) {
        makeup = std::clamp(*options.fixed_makeup_db, MAKEUP_MIN_DB, MAKEUP_MAX_DB);
    } else {
        outcome.measured_lufs = measured_loudness_lufs(x, rate, options.measure_start_frame);
        makeup = makeup_gain_db(target, *outcome.measured_lufs);
    }
    const double push = text::number_field(plan, "limiter_push_db", 0.0);
    if (push > 0.0) plan["notes"].push_back("Limiter push +" + text::fixed_text(push, 1) + " dB.");

    const double gain = std::pow(10.0, (makeup + push) / 20.0);
    for (auto& channel : x.channels) {
        for (double& sample : channel) sample *= gain;
    }

    const double release_ms = limiter_release_ms(text::text_field(plan, "limiter_release", "clean"));
    const int revision = plan_revision(plan);
    double reduction = 0.0;
    if (text::text_field(plan, "limiter_architecture", "classic") == "adaptive") {
        dsp::AdaptiveLimiterSettings settings;
        settings.ceiling_db = ceiling;
        settings.lookahead_ms = FINAL_LIMITER_LOOKAHEAD_MS;
        settings.release_ms = release_ms;
        settings.oversample = FINAL_LIMITER_OVERSAMPLE;
        settings.processing_revision = revision;
        dsp::AdaptiveLimitResult limited = dsp::adaptive_limit(std::move(x), rate, settings);
        x = std::move(limited.audio);
        reduction = limited.reduction_db;
    } else {
        dsp::LimiterSettings settings;
        settings.ceiling_db = ceiling;
        settings.lookahead_ms = FINAL_LIMITER_LOOKAHEAD_MS;
        settings.release_ms = release_ms;
        settings.oversample = FINAL_LIMITER_OVERSAMPLE;
        settings.fast_precision = false;
        settings.processing_revision = revision;
        reduction = dsp::limit_song_in_place(x, rate, settings);
    }
    outcome.makeup_db = text::round_decimals(makeup, 2);
    outcome.limiter_gr_db = text::round_decimals(reduction, 2);
    return outcome;
}

AudioBuffer run_fades(AudioBuffer x, int rate, const text::Json& plan) {
    dsp::FadeSettings fades;
    fades.fade_in_sec = text::number_field(plan, "fade_in", 0.0);
    fades.fade_out_sec = text::number_field(plan, "fade_out", 0.0);
    fades.fade_in_shape = text::number_field(plan, "fade_in_shape", 0.0);
    fades.fade_out_shape = text::number_field(plan, "fade_out_shape", 0.0);
    return dsp::apply_fades(std::move(x), rate, fades);
}

}  // namespace velmar::master
