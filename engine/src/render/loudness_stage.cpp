#include "render/loudness_stage.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/engine_error.h"
#include "dsp/loudness_meter.h"
#include "dsp/true_peak.h"
#include "io/log.h"
#include "processors/adaptive_limiter.h"
#include "processors/fades.h"
#include "processors/limiter.h"
#include "text/decimal_rounding.h"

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

namespace {

// A correction that would buy less loudness than this per dB of gain (judged by the one
// before it) means the limiter already holds the ceiling: more gain would only be limited away.
constexpr double LOUDNESS_STAGE_LEAST_SLOPE = 0.25;
// Steps smaller than this are not worth a second limiter run.
constexpr double LOUDNESS_STAGE_LEAST_STEP_DB = 0.01;
// Once a correction is under way, the next one is due beyond this miss.
constexpr double TARGET_AIM_LU = 0.1;

// The stage's final limiter, of the plan's architecture, in place.
struct StageLimiter {
    int rate = 0;
    bool adaptive = false;
    dsp::AdaptiveLimiterSettings adaptive_settings;
    dsp::LimiterSettings classic_settings;

    StageLimiter(int fs, const MasterPlan& plan, double ceiling) : rate(fs) {
        const double release_ms = limiter_release_ms(plan.limiter_release);
        const int revision = static_cast<int>(plan.processing_revision);
        adaptive = plan.limiter_architecture == LimiterArchitecture::adaptive;
        adaptive_settings.ceiling_db = ceiling;
        adaptive_settings.lookahead_ms = FINAL_LIMITER_LOOKAHEAD_MS;
        adaptive_settings.release_ms = release_ms;
        adaptive_settings.oversample = FINAL_LIMITER_OVERSAMPLE;
        adaptive_settings.processing_revision = revision;
        classic_settings.ceiling_db = ceiling;
        classic_settings.lookahead_ms = FINAL_LIMITER_LOOKAHEAD_MS;
        classic_settings.release_ms = release_ms;
        classic_settings.oversample = FINAL_LIMITER_OVERSAMPLE;
        classic_settings.fast_precision = false;
        classic_settings.processing_revision = revision;
    }

    // Limits x in place; returns the reduction in dB.
    double limit(AudioBuffer& x) const {
        if (adaptive) {
            dsp::AdaptiveLimitResult limited = dsp::adaptive_limit(std::move(x), rate, adaptive_settings);
            x = std::move(limited.audio);
            return limited.reduction_db;
        }
        return dsp::limit_song_in_place(x, rate, classic_settings);
    }
};

// Limits x (made up and pushed already) and, while its loudness from `measure_start` falls
// short of the target by more than the tolerance, corrects the makeup and limits again from the
// limiter's own input: the classic limiter undoes itself from its kept envelope; the adaptive
// one measures each run's loudness and true peak before it writes, and writes only the last
// run, over its input. Returns the last run's reduction and adds the corrections to `makeup`;
// notes a shortfall that remains.
double limit_toward_target(AudioBuffer& x, const StageLimiter& limiter, double target, double ceiling,
                           double& makeup, std::size_t measure_start, std::vector<std::string>& notes) {
    dsp::LimiterUndo undo;
    AudioBuffer input;  // adaptive: the limiter's input
    // Adaptive: the last run, measured (its loudness and true peak) but not yet written over
    // `input`; the song is written once, when no more corrections follow.
    std::optional<dsp::AdaptiveLimitPlan> pending;
    const auto limit = [&]() -> double {
        if (!limiter.adaptive) {
            return dsp::limit_song_in_place(x, limiter.rate, limiter.classic_settings, dsp::LIMITER_BLOCK_FRAMES, &undo);
        }
        x = AudioBuffer();  // the last output, before the next one is made
        pending = dsp::plan_adaptive_limit(input, limiter.rate, limiter.adaptive_settings, measure_start,
                                           FINAL_LIMITER_OVERSAMPLE);
        if (pending->loudness_lufs && pending->true_peak_db && pending->reduction_db) return *pending->reduction_db;
        // A song too short to measure, or the rare whole-song trim: written beside its input.
        AudioBuffer copy = input;
        dsp::AdaptiveLimitResult limited = dsp::adaptive_limit(std::move(copy), limiter.rate, *pending);
        pending.reset();
        x = std::move(limited.audio);
        return limited.reduction_db;
    };
    const auto loudness_now = [&] {
        return pending ? *pending->loudness_lufs : measured_loudness_lufs(x, limiter.rate, measure_start);
    };
    // The measured run written over the input, when it was not written yet.
    const auto finish = [&] {
        if (!pending) return;
        x = std::move(dsp::adaptive_limit(std::move(input), limiter.rate, *pending).audio);
        pending.reset();
    };
    if (limiter.adaptive) input = std::move(x);

    // Once a correction is due, the loudness counted is the one the master will have: the
    // limited loudness less the true-peak trim that follows the chain, which grows with the
    // limiting (the limiter's detector reads inter-sample peaks a little below the export
    // meter). A render that needs no correction costs no such measurement.
    const auto with_trim = [&](double lufs) {
        if (!std::isfinite(lufs)) return lufs;
        const double peak = pending ? *pending->true_peak_db
                                    : dsp::true_peak_db(x, limiter.rate, FINAL_LIMITER_OVERSAMPLE, "export");
        return lufs + std::min(0.0, ceiling - peak);
    };
    double reduction = limit();
    double loudness = loudness_now();
    // Only a shortfall is corrected: a master above its target got there by the limiter push
    // (or a source so loud that the makeup stopped at its floor), which is asked for.
    if (!std::isfinite(loudness) || target - loudness <= TARGET_TOLERANCE_LU) {
        finish();
        return reduction;
    }

    loudness = with_trim(loudness);
    double last_loudness = loudness, last_step = 0.0;
    bool makeup_at_limit = false;
    for (int correction = 0; correction < TARGET_CORRECTIONS; ++correction) {
        const double miss = target - loudness;
        // Once correcting, the aim is closer than the tolerance that called for it, so that the
        // finished master is not left at its edge.
        if (!std::isfinite(loudness) || miss <= TARGET_AIM_LU) break;
        double step = miss;
        if (correction > 0) {
            // Loudness gained per dB of the step before: the limiter takes more of each dB
            // the harder it works.
            const double slope = (loudness - last_loudness) / last_step;
            if (!(slope >= LOUDNESS_STAGE_LEAST_SLOPE)) break;
            step = miss / slope;
        }
        step = std::min(makeup + step, MAKEUP_MAX_DB) - makeup;
        if (step < LOUDNESS_STAGE_LEAST_STEP_DB) {
            makeup_at_limit = true;
            break;
        }
        io::log("Loudness " + text::fixed_text(loudness, 2) + " LUFS against the " + text::fixed_text(target, 1) +
                " LUFS target; makeup corrected by " + text::fixed_text(step, 2) + " dB");
        const double ratio = std::pow(10.0, step / 20.0);
        if (limiter.adaptive) {
            for (auto& channel : input.channels) {
                for (double& sample : channel) sample *= ratio;
            }
        } else {
            dsp::undo_limit_in_place(x, undo, ratio);
        }
        makeup += step;
        last_loudness = loudness;
        last_step = step;
        reduction = limit();
        loudness = with_trim(loudness_now());
    }
    finish();
    const double shortfall = target - loudness;
    if (std::isfinite(loudness) && shortfall > TARGET_TOLERANCE_LU) {
        notes.push_back("Loudness reached " + text::fixed_text(loudness, 1) + " LUFS, " + text::fixed_text(shortfall, 1) +
                        " LU short of the " + text::fixed_text(target, 1) + " LUFS target: " +
                        (makeup_at_limit ? "the makeup gain stops at +" + text::fixed_text(MAKEUP_MAX_DB, 1) + " dB."
                                         : "the " + text::fixed_text(ceiling, 1) + " dBTP ceiling allows no more."));
    }
    return reduction;
}

}  // namespace

LoudnessOutcome run_loudness_stage(AudioBuffer& x, int rate, const MasterPlan& plan, std::vector<std::string>& notes,
                                   const RenderOptions& options) {
    LoudnessOutcome outcome;
    if (!plan.stages.loudness) return outcome;
    const double target = plan.target_lufs.value;
    const double ceiling = plan.ceiling_db;

    double makeup = 0.0;
    if (options.fixed_makeup_db) {
        makeup = std::clamp(*options.fixed_makeup_db, MAKEUP_MIN_DB, MAKEUP_MAX_DB);
    } else {
        outcome.measured_lufs = measured_loudness_lufs(x, rate, options.measure_start_frame);
        makeup = makeup_gain_db(target, *outcome.measured_lufs);
    }
    const double push = plan.limiter_push_db;
    if (push > 0.0) notes.push_back("Limiter push +" + text::fixed_text(push, 1) + " dB.");

    const double gain = std::pow(10.0, (makeup + push) / 20.0);
    for (auto& channel : x.channels) {
        for (double& sample : channel) sample *= gain;
    }

    const StageLimiter limiter(rate, plan, ceiling);
    double reduction = 0.0;
    if (options.reach_target && !options.fixed_makeup_db) {
        reduction = limit_toward_target(x, limiter, target, ceiling, makeup, options.measure_start_frame, notes);
    } else {
        reduction = limiter.limit(x);
    }
    outcome.makeup_db = text::round_decimals(makeup, 2);
    outcome.limiter_gr_db = text::round_decimals(reduction, 2);
    return outcome;
}

AudioBuffer run_fades(AudioBuffer x, int rate, const MasterPlan& plan) {
    dsp::FadeSettings fades;
    fades.fade_in_sec = plan.fades.fade_in.value;
    fades.fade_out_sec = plan.fades.fade_out.value;
    fades.fade_in_shape = plan.fades.fade_in_shape.value;
    fades.fade_out_shape = plan.fades.fade_out_shape.value;
    return dsp::apply_fades(std::move(x), rate, fades);
}

}  // namespace velmar::master
