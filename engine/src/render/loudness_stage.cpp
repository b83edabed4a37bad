#include "render/loudness_stage.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/loudness_meter.h"
#include "dsp/true_peak.h"
#include "io/log.h"
#include "laws/loudness_target_law.h"
#include "processors/adaptive_limiter.h"
#include "processors/fades.h"
#include "processors/limiter.h"
#include "text/decimal_rounding.h"

namespace velmar::master {

double makeup_gain_db(double target_lufs, double measured_lufs) {
    return laws::first_makeup_db(target_lufs, measured_lufs, MAKEUP_MAX_DB);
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

// The rules that bring the limited master onto its target are the law the live chain's loudness
// probe replays (laws/loudness_target_law.h).
using laws::LOUDNESS_STAGE_LEAST_SLOPE;
using laws::LOUDNESS_STAGE_LEAST_STEP_DB;
using laws::TARGET_AIM_LU;

// Frames a piece of the makeup gain covers.
constexpr std::size_t MAKEUP_PIECE_FRAMES = std::size_t{1} << 17;

// Frames per block of the song limiter's pipeline in the runs toward the target. Each block's
// steps start as soon as what they read is there; at 2^18 the serial envelope (about 2 ms a
// block) keeps well ahead of the pieces on the other processors, and the blocks' buffers take
// some 30 MB. The song is the same whatever the block.
constexpr std::size_t SONG_LIMITER_BLOCK_FRAMES = std::size_t{1} << 18;

// A reading of the limited song this far above the detector's (and the ceiling) starts a second
// limiter run with the ceiling lowered by it; less is left to the final trim.
constexpr double LIMITER_CEILING_EXCESS_DB = 0.02;

// The search below a fall of the loudness: at most this many limiter runs, none once its span
// is this narrow.
constexpr int GATE_SEARCH_RUNS = 2;
constexpr double GATE_SEARCH_LEAST_SPAN_DB = 0.25;
// Past a fall that more blocks above the gates explain, the quiet passages now counted rise
// with the makeup, so the loudness may climb above the loudest run again: one climb is tried
// before the search below, with this many corrections more for it.
constexpr int GATE_CLIMB_CORRECTIONS = 1;

// Why the corrections stopped short of the target, for the note.
enum class StopReason { reached, makeup_cap, limiting, gating, corrections };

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
double limit_toward_target(AudioBuffer& x, StageLimiter limiter, double target, double ceiling,
                           double& makeup, double makeup_cap, std::size_t measure_start, bool hold_true_peak,
                           std::vector<std::string>& notes, std::optional<dsp::TruePeakReadings>& output_peaks,
                           std::optional<double>& output_lufs,
                           std::shared_ptr<const dsp::LimiterUndo>* pending_reduction) {
    // Only the last classic run's reduction is reported: the runs before it leave theirs to the
    // record, where the last one's is read once no more runs follow (a logarithm a limited
    // frame, which every run would otherwise take).
    dsp::LimiterUndo undo;
    undo.reduction_later = true;
    AudioBuffer input;  // adaptive: the limiter's input
    // Adaptive: the last run, measured (its loudness and true peak) but not yet written over
    // `input`; the song is written once, when no more corrections follow.
    std::optional<dsp::AdaptiveLimitPlan> pending;
    // The classic run's loudness when it was measured beside the run's true peak (empty inside
    // when the song is too short to measure); reset by every run.
    std::optional<std::optional<dsp::GatedLoudness>> measured;
    // The classic run's true peaks and loudness, read by the limiter as it writes the song (on
    // the processors its serial envelope leaves idle); not taken when its sample-peak trim acted.
    dsp::LimiterOutputReadings output;
    output.oversample = FINAL_LIMITER_OVERSAMPLE;
    output.loudness_start = measure_start;
    // Classic: the gain the next run turns the last output back into its input with, times
    // the correction (the limiter undoes itself block by block just ahead of its detection).
    std::optional<double> undo_first;
    // The run's reduction (the classic run's is left in `undo`: 0 here).
    const auto limit = [&]() -> double {
        measured.reset();
        if (!limiter.adaptive) {
            const std::optional<double> restore = std::exchange(undo_first, std::nullopt);
            return dsp::limit_song_in_place(x, limiter.rate, limiter.classic_settings, SONG_LIMITER_BLOCK_FRAMES, &undo,
                                            &output, restore);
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
    // The classic run's loudness; empty when the song is too short to measure.
    const auto measure_loudness = [&]() -> std::optional<dsp::GatedLoudness> {
        try {
            return dsp::gated_integrated_loudness(x, limiter.rate, measure_start);
        } catch (const EngineError&) {
            return std::nullopt;
        }
    };
    // The last run's loudness, and how many of its blocks passed the gates (0 when unknown).
    std::size_t gated_blocks = 0;
    // The classic run's loudness as its meter read it (absent when the song is too short).
    std::optional<double> run_lufs;
    const auto loudness_now = [&] {
        run_lufs.reset();
        if (pending) {
            gated_blocks = pending->gated_blocks.value_or(0);
            return *pending->loudness_lufs;
        }
        const std::optional<dsp::GatedLoudness> gated = measured ? *measured : measure_loudness();
        gated_blocks = gated ? gated->gated_blocks : 0;
        if (gated) run_lufs = gated->lufs;
        return gated ? gated->lufs : UNMEASURABLE_LUFS;
    };
    // The measured run written over the input, when it was not written yet.
    const auto finish = [&] {
        if (!pending) return;
        x = std::move(dsp::adaptive_limit(std::move(input), limiter.rate, *pending).audio);
        pending.reset();
    };
    if (limiter.adaptive) input = std::move(x);

    // The limiters' detectors (short interpolations) read bright content, whose inter-sample
    // peaks lie close to the Nyquist frequency, below the reading the ceiling is held to. Left to the final trim, that difference would lower the whole song; instead the
    // limiter runs again with its ceiling lowered by it. A master its detector reads as the
    // ceiling does is left as it was. A correction's run starts from the ceiling the run before
    // it ended at, and runs again with it raised when the reading then falls short of the
    // plan's ceiling (never above the plan's): a lowering found at one makeup is no measure of
    // another's, and only ever kept, it would make a louder makeup give a quieter master. A
    // run that repeats one already measured is limited to that run's ceiling (`start`) and left
    // as it was. `peak` keeps the last run's reading (the adaptive run's as its plan measured
    // it: the ceiling's reading in place of the reconstruction's, which is the same wherever the
    // reconstruction reads higher) and `run_ceiling` the ceiling it was limited to.
    std::optional<dsp::TruePeakReadings> peak;
    double run_ceiling = ceiling;
    const auto set_ceiling = [&](double ceiling_db) {
        limiter.classic_settings.ceiling_db = ceiling_db;
        limiter.adaptive_settings.ceiling_db = ceiling_db;
    };
    // `last`: no run follows before the loudness is read, so the classic run's loudness (one
    // filter pass through the song on one thread) is measured beside its true peak (the pieces
    // on every processor) instead of after it.
    const auto read_peaks = [&](bool last) {
        if (pending) {
            // An adaptive plan measured with its loudness: both readings are known.
            peak = dsp::TruePeakReadings{*pending->true_peak_db, *pending->ceiling_true_peak_db};
        } else if (output.taken) {
            peak = output.peaks;
            measured.emplace(output.loudness);
        } else if (!last) {
            peak = dsp::true_peak_readings(x, limiter.rate, FINAL_LIMITER_OVERSAMPLE);
        } else {
            std::optional<dsp::GatedLoudness> gated;
            const std::function<void()> readings[] = {
                [&] { peak = dsp::true_peak_readings(x, limiter.rate, FINAL_LIMITER_OVERSAMPLE); },
                [&] { gated = measure_loudness(); }};
            measure_pool().run_all(readings);
            measured = gated;
        }
    };
    // Whether the last run, of reduction `reduction` as limit gave it, reduced the song at all.
    const auto reduced = [&](double reduction) {
        return limiter.adaptive ? reduction > 0.0 : dsp::recorded_reduction_above_zero(undo);
    };
    // The last run's reduction, once no run follows. `needed`: a note quotes it. Otherwise a
    // caller that asked for it takes the classic run's reduction from its record later (0.0 here).
    const auto last_reduction = [&](double reduction, bool needed) {
        if (limiter.adaptive) return reduction;
        if (!needed && pending_reduction != nullptr) {
            *pending_reduction = std::make_shared<const dsp::LimiterUndo>(std::move(undo));
            return 0.0;
        }
        return dsp::recorded_reduction_db(undo);
    };
    const auto limit_held = [&](std::optional<double> start = std::nullopt) -> double {
        set_ceiling(start.value_or(run_ceiling));
        double reduction = limit();
        // Only a run free to move its ceiling may be followed by another.
        read_peaks(start.has_value() || !hold_true_peak);
        const double excess = peak->reconstruction_dbtp - std::max(peak->export_dbtp, ceiling);
        const double room = ceiling - limiter.classic_settings.ceiling_db;
        if (hold_true_peak && !start && excess > LIMITER_CEILING_EXCESS_DB) {
            io::log("Limiter ceiling lowered by " + text::fixed_text(excess, 3) + " dB for the true-peak reading");
            set_ceiling(limiter.classic_settings.ceiling_db - excess);
        } else if (hold_true_peak && !start && reduced(reduction) && room > 0.0 && -excess > LIMITER_CEILING_EXCESS_DB) {
            const double raise = std::min(room, -excess);
            io::log("Limiter ceiling raised by " + text::fixed_text(raise, 3) + " dB for the true-peak reading");
            set_ceiling(limiter.classic_settings.ceiling_db + raise);
        } else {
            run_ceiling = limiter.classic_settings.ceiling_db;
            return reduction;
        }
        // The adaptive limiter plans again from its input, which it still holds.
        if (!limiter.adaptive) undo_first = 1.0;
        reduction = limit();
        read_peaks(true);
        run_ceiling = limiter.classic_settings.ceiling_db;
        return reduction;
    };
    // Once a correction is due, the loudness counted is the one the master will have: the
    // limited loudness less the true-peak trim that follows the chain, which grows with the
    // limiting.
    const auto with_trim = [&](double lufs) {
        if (!std::isfinite(lufs)) return lufs;
        const double held = std::max(peak->export_dbtp, peak->reconstruction_dbtp);
        return lufs + std::min(0.0, ceiling - held);
    };
    double reduction = limit_held();
    // The loudness counted is the one after the trim still to come; `limited` is the run's own.
    double limited = loudness_now();
    double loudness = with_trim(limited);
    // The classic limiter's last run is the stage's output, and `peak` its reading; the
    // adaptive one's readings are its plan's, not a reading of the written song.
    // The loudness too, once nothing (the lowering below) changed the run's samples since.
    bool lowered = false;
    const auto keep_output_peaks = [&] {
        if (!limiter.adaptive && peak) output_peaks = *peak;
        if (!limiter.adaptive && !lowered && measure_start == 0 && run_lufs && std::isfinite(*run_lufs)) {
            output_lufs = *run_lufs;
        }
    };
    // A master above its target got there by the limiter push (or a source so loud that the
    // makeup stopped at its floor): the push is there to drive the limiter harder, not to miss
    // the target, so the limited song is lowered onto the target once it stands more than the
    // aim above it (a push into an idle limiter is then no change at all). Its peaks fall below the
    // ceiling by as much; the trim still to come then has nothing left to take.
    const auto hold_to_target = [&] {
        if (!laws::lowered_onto_target(target, loudness)) return;
        lowered = true;
        const double lower_db = target - limited;
        const double ratio = std::pow(10.0, lower_db / 20.0);
        scale_every_sample(x, ratio);
        if (peak) {
            peak->export_dbtp += lower_db;
            peak->reconstruction_dbtp += lower_db;
        }
        notes.push_back("Limited master lowered by " + text::fixed_text(-lower_db, 1) + " dB onto the " +
                        text::fixed_text(target, 1) + " LUFS target.");
    };
    if (!laws::calls_for_correction(target, loudness)) {
        finish();
        reduction = last_reduction(reduction, false);
        hold_to_target();
        keep_output_peaks();
        return reduction;
    }

    // The loudest run so far: a correction that lowers the loudness is taken back.
    double best_makeup = makeup, best_loudness = loudness;
    double last_loudness = loudness, last_step = 0.0, slope = 1.0;
    std::size_t last_gated_blocks = gated_blocks;
    StopReason stop = StopReason::corrections;
    double best_ceiling = run_ceiling;
    std::size_t best_gated_blocks = gated_blocks;
    const auto correct_by = [&](double step, std::optional<double> start = std::nullopt) {
        const double ratio = std::pow(10.0, step / 20.0);
        if (limiter.adaptive) {
            for (auto& channel : input.channels) {
                for (double& sample : channel) sample *= ratio;
            }
        } else {
            undo_first = ratio;
        }
        makeup += step;
        reduction = limit_held(start);
        limited = loudness_now();
        loudness = with_trim(limited);
    };
    const auto keep_if_best = [&] {
        if (!(loudness > best_loudness)) return false;
        best_makeup = makeup;
        best_loudness = loudness;
        best_ceiling = run_ceiling;
        best_gated_blocks = gated_blocks;
        return true;
    };
    // The makeup of the first fall and whether the climb past it was made.
    std::optional<double> first_fall_makeup;
    bool climbed = false;
    int corrections = TARGET_CORRECTIONS;
    for (int correction = 0; correction < corrections; ++correction) {
        const double miss = target - loudness;
        // Once correcting, the aim is closer than the tolerance that called for it, so that the
        // finished master is not left at its edge.
        if (!std::isfinite(loudness) || laws::correction_reached(correction, miss)) {
            stop = StopReason::reached;
            break;
        }
        double step = miss;
        if (correction > 0) {
            // Loudness gained per dB of the step before: the limiter takes more of each dB
            // the harder it works.
            slope = (loudness - last_loudness) / last_step;
            if (!(slope > 0.0) && gated_blocks > last_gated_blocks && !climbed) {
                // The gates let quiet passages in: they are not limited, so the loudness
                // gains at most a LU per dB from here. That step (up to the makeup cap) shows
                // whether the loudness climbs back above the loudest run; if not, the search
                // below the fall follows.
                climbed = true;
                corrections += GATE_CLIMB_CORRECTIONS;
                if (!first_fall_makeup) first_fall_makeup = makeup;
                stop = StopReason::gating;
                const double climb = laws::capped_step_db(makeup, miss, makeup_cap);
                if (laws::step_too_small(climb)) break;
                io::log("Loudness " + text::fixed_text(loudness, 2) +
                        " LUFS fell as quiet passages passed the gate; makeup raised by " + text::fixed_text(climb, 2) +
                        " dB past it");
                last_loudness = loudness;
                last_gated_blocks = gated_blocks;
                last_step = climb;
                correct_by(climb);
                if (!keep_if_best()) break;
                continue;
            }
            if (!(slope > 0.0)) {
                stop = gated_blocks > last_gated_blocks ? StopReason::gating : StopReason::limiting;
                break;
            }
            if (!(slope >= laws::least_correction_slope(miss))) {
                // More blocks above the gates at the higher gain: quieter passages joined the
                // mean, and pull it down.
                stop = gated_blocks > last_gated_blocks ? StopReason::gating : StopReason::limiting;
                break;
            }
            step = miss / slope;
        }
        step = laws::capped_step_db(makeup, step, makeup_cap);
        if (laws::step_too_small(step)) {
            stop = StopReason::makeup_cap;
            break;
        }
        io::log("Loudness " + text::fixed_text(loudness, 2) + " LUFS against the " + text::fixed_text(target, 1) +
                " LUFS target; makeup corrected by " + text::fixed_text(step, 2) + " dB");
        last_loudness = loudness;
        last_gated_blocks = gated_blocks;
        last_step = step;
        correct_by(step);
        keep_if_best();
    }
    // What the last correction bought: a limiter that gives back little of each further dB has
    // reached the most it can hold at the ceiling.
    const double last_slope = last_step > 0.0 && std::isfinite(loudness) ? (loudness - last_loudness) / last_step : slope;
    // The last correction lowered the loudness (the integrated loudness is gated: once the
    // limiter holds the loud passages, more gain lifts quiet passages above the relative gate,
    // and they pull the mean down; or the limiter took more than the gain gave): back to the
    // loudest run.
    double fall_lu = 0.0, fall_step_db = 0.0;
    if (std::isfinite(loudness) && loudness < best_loudness) {
        // Only more blocks above the gates explain a fall; with the same blocks, the limiter
        // took more than the makeup gave.
        stop = gated_blocks > best_gated_blocks ? StopReason::gating : StopReason::limiting;
        fall_lu = best_loudness - loudness;
        fall_step_db = makeup - best_makeup;
        io::log("Loudness " + text::fixed_text(loudness, 2) + " LUFS fell with more makeup; searching below " +
                text::fixed_text(makeup, 2) + " dB");
        // The loudest makeup lies between the loudest run and the one past the fall (the
        // first fall when the climb past it did not help): the corrections left halve that
        // span.
        double past_fall = first_fall_makeup && *first_fall_makeup > best_makeup ? *first_fall_makeup : makeup;
        for (int run = 0; run < GATE_SEARCH_RUNS && target - best_loudness > TARGET_AIM_LU &&
                          past_fall - best_makeup > GATE_SEARCH_LEAST_SPAN_DB;
             ++run) {
            const double middle = 0.5 * (best_makeup + past_fall);
            correct_by(middle - makeup);
            if (!keep_if_best()) past_fall = makeup;
        }
        // Back to the loudest run, limited as it was.
        if (makeup != best_makeup) correct_by(best_makeup - makeup, best_ceiling);
    }
    finish();
    const double shortfall = target - loudness;
    const bool short_of_target = std::isfinite(loudness) && shortfall > TARGET_TOLERANCE_LU;
    reduction = last_reduction(reduction, short_of_target);
    if (short_of_target) {
        std::string reason;
        // Each further dB of makeup gains at most `gain` LU (the limiter takes more of every dB
        // the harder it works), so the shortfall needs at least shortfall / gain dB more, all but
        // shortfall of it taken by the limiter. After a fall (more makeup gave less), the
        // shortfall itself is the least bound. When shortfall / gain is more makeup than the cap
        // leaves, the cap is a reason as well, and the makeup the cap leaves gives the bound: all
        // of it but gain per dB would be limited away, and the target would still be short.
        const auto limiter_bound = [&](double per_db) {
            const double gain = std::min(1.0, per_db);
            const double left = std::max(0.0, makeup_cap - makeup);
            const bool past_cap = !(fall_step_db > 0.0) && gain > 0.0 && shortfall / gain > left;
            const double more_reduction = fall_step_db > 0.0 || !(gain > 0.0) ? shortfall
                                          : past_cap                          ? left * (1.0 - gain)
                                                             : shortfall * (1.0 / gain - 1.0);
            return "the limiter would need more than " + text::fixed_text(reduction + more_reduction, 1) +
                   " dB of gain reduction" +
                   (past_cap ? ", and more makeup than the +" + text::fixed_text(makeup_cap, 1) + " dB cap allows."
                             : std::string("."));
        };
        const bool at_drive_limit = stop != StopReason::gating && last_step > 0.0 && !(fall_step_db > 0.0) &&
                                    last_slope < LOUDNESS_STAGE_LEAST_SLOPE;
        if (stop == StopReason::gating) {
            reason = fall_step_db > 0.0 ? "more makeup lowers the integrated loudness (" + text::fixed_text(fall_lu, 1) +
                                              " LU lower with " + text::fixed_text(fall_step_db, 1) + " dB more)"
                                        : "more makeup gains only " + text::fixed_text(std::max(0.0, slope), 2) +
                                              " LU per dB";
            reason += ": quiet passages rise above the loudness gate and pull the integrated loudness down.";
        } else if (at_drive_limit) {
            // The limiter, not the makeup, is what stops the master: more gain would be limited
            // away almost whole.
            reason = "the limiter reached its drive limit at " + text::fixed_text(ceiling, 1) + " dBTP (its last " +
                     text::fixed_text(last_step, 1) + " dB of makeup gained only " +
                     text::fixed_text(std::max(0.0, last_slope * last_step), 2) + " LU); " +
                     limiter_bound(std::max(0.0, last_slope));
        } else if (stop == StopReason::makeup_cap || makeup >= makeup_cap - LOUDNESS_STAGE_LEAST_STEP_DB) {
            reason = "the makeup gain stops at +" + text::fixed_text(makeup_cap, 1) + " dB.";
        } else {
            reason = limiter_bound(slope);
        }
        notes.push_back("Loudness reached " + text::fixed_text(loudness, 1) + " LUFS, " + text::fixed_text(shortfall, 1) +
                        " LU short of the " + text::fixed_text(target, 1) + " LUFS target: " + reason);
    }
    hold_to_target();
    keep_output_peaks();
    return reduction;
}

}  // namespace

bool loudness_stage_measures(const MasterPlan& plan, const RenderOptions& options) {
    return plan.stages.loudness && !options.fixed_makeup_db;
}

namespace {

// Toward the target the cap counts from the source's own level: an input gain that trimmed the
// song for headroom is given back before the cap starts, so the trim alone never puts a target
// out of reach.
double first_makeup_cap_db(const MasterPlan& plan, const RenderOptions& options) {
    const bool toward_target = options.reach_target && !options.fixed_makeup_db;
    return toward_target ? laws::target_makeup_cap_db(plan.input_gain_db.value) : MAKEUP_MAX_DB;
}

// The makeup the stage starts from: the fixed one, or the one `measured_lufs` calls for.
double stage_first_makeup_db(const MasterPlan& plan, const RenderOptions& options, double measured_lufs) {
    if (options.fixed_makeup_db) return std::clamp(*options.fixed_makeup_db, MAKEUP_MIN_DB, MAKEUP_MAX_DB);
    return laws::first_makeup_db(plan.target_lufs.value, measured_lufs, first_makeup_cap_db(plan, options));
}

double first_gain(const MasterPlan& plan, double makeup) { return std::pow(10.0, (makeup + plan.limiter_push_db) / 20.0); }

}  // namespace

std::optional<double> loudness_stage_first_gain(const MasterPlan& plan, const RenderOptions& options,
                                                std::optional<double> input_lufs) {
    if (!plan.stages.loudness) return std::nullopt;
    if (options.fixed_makeup_db) return first_gain(plan, stage_first_makeup_db(plan, options, 0.0));
    if (!input_lufs) return std::nullopt;
    return first_gain(plan, stage_first_makeup_db(plan, options, *input_lufs));
}

void scale_every_sample(AudioBuffer& x, double gain) {
    // Every sample on its own: the pieces on every processor.
    run_pieces(piece_pool(), x.frames(), MAKEUP_PIECE_FRAMES, [&](std::size_t begin, std::size_t end) {
        for (auto& channel : x.channels) {
            for (std::size_t i = begin; i < end; ++i) channel[i] *= gain;
        }
    });
}

LoudnessOutcome run_loudness_stage(AudioBuffer& x, int rate, const MasterPlan& plan, std::vector<std::string>& notes,
                                   const RenderOptions& options, std::optional<double> input_lufs,
                                   std::optional<double> made_up) {
    LoudnessOutcome outcome;
    if (!plan.stages.loudness) return outcome;
    const double target = plan.target_lufs.value;
    const double ceiling = plan.ceiling_db;

    const bool toward_target = options.reach_target && !options.fixed_makeup_db;
    const double makeup_cap = first_makeup_cap_db(plan, options);
    double makeup = 0.0;
    if (options.fixed_makeup_db) {
        makeup = stage_first_makeup_db(plan, options, 0.0);
    } else {
        outcome.measured_lufs = input_lufs ? *input_lufs : measured_loudness_lufs(x, rate, options.measure_start_frame);
        makeup = stage_first_makeup_db(plan, options, *outcome.measured_lufs);
    }
    const double push = plan.limiter_push_db;
    if (push > 0.0) notes.push_back("Limiter push +" + text::fixed_text(push, 1) + " dB.");

    const double gain = first_gain(plan, makeup);
    if (made_up) {
        // The caller took the products as it copied the input; another gain would be a second one.
        if (*made_up != gain) throw std::logic_error("the loudness stage's input was made up by another gain");
    } else {
        scale_every_sample(x, gain);
    }

    const StageLimiter limiter(rate, plan, ceiling);
    double reduction = 0.0;
    if (toward_target) {
        reduction = limit_toward_target(x, limiter, target, ceiling, makeup, makeup_cap, options.measure_start_frame,
                                        options.hold_true_peak, notes, outcome.output_peaks, outcome.output_lufs,
                                        options.defer_limiter_reduction ? &outcome.pending_limiter_reduction : nullptr);
    } else {
        reduction = limiter.limit(x);
    }
    outcome.makeup_db = text::round_decimals(makeup, 2);
    outcome.limiter_gr_db = text::round_decimals(reduction, 2);
    return outcome;
}

double settled_limiter_gr_db(const dsp::LimiterUndo& pending) {
    return text::round_decimals(dsp::recorded_reduction_db(pending), 2);
}

double hold_resampled_on_target(AudioBuffer& x, int rate, const MasterPlan& plan, std::vector<std::string>& notes) {
    if (!plan.stages.loudness) return 0.0;
    const double target = plan.target_lufs.value;
    double lufs = 0.0;
    try {
        lufs = dsp::integrated_loudness(x, rate, 0);
    } catch (const EngineError&) {
        return 0.0;  // too short to measure: nothing to hold it to
    }
    if (!std::isfinite(lufs) || lufs - target <= TARGET_AIM_LU) return 0.0;
    const double lower_db = target - lufs;
    const double ratio = std::pow(10.0, lower_db / 20.0);
    scale_every_sample(x, ratio);
    notes.push_back("Resampled master lowered by " + text::fixed_text(-lower_db, 1) + " dB onto the " +
                    text::fixed_text(target, 1) + " LUFS target.");
    return lower_db;
}

namespace {

dsp::FadeSettings fade_settings(const MasterPlan& plan) {
    dsp::FadeSettings fades;
    fades.fade_in_sec = plan.fades.fade_in.value;
    fades.fade_out_sec = plan.fades.fade_out.value;
    fades.fade_in_shape = plan.fades.fade_in_shape.value;
    fades.fade_out_shape = plan.fades.fade_out_shape.value;
    return fades;
}

}  // namespace

AudioBuffer run_fades(AudioBuffer x, int rate, const MasterPlan& plan) {
    return dsp::apply_fades(std::move(x), rate, fade_settings(plan));
}

bool fades_change(std::size_t frames, int rate, const MasterPlan& plan) {
    const dsp::FadeSettings fades = fade_settings(plan);
    return frames > 0 && (dsp::fade_length_frames(fades.fade_in_sec, rate, frames) > 0 ||
                          dsp::fade_length_frames(fades.fade_out_sec, rate, frames) > 0);
}

}  // namespace velmar::master
