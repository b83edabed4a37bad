#pragma once
// The loudness stage at the end of the render chain (makeup to the target, optional push, the
// final limiter) and the fades after it. Never checkpointed: it always runs.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio_buffer.h"
#include "dsp/true_peak.h"
#include "laws/loudness_target_law.h"
#include "plan/master_plan.h"

namespace velmar::dsp {
struct LimiterUndo;
}

namespace velmar::master {

// The makeup's limits and the corrections toward the target are the loudness target law's
// (laws/loudness_target_law.h), which the live chain replays.
inline constexpr double MAKEUP_MIN_DB = laws::LOUDNESS_MAKEUP_MIN_DB;
inline constexpr double MAKEUP_MAX_DB = laws::LOUDNESS_MAKEUP_MAX_DB;
// Assumed when the meter cannot measure (audio shorter than one gating block).
inline constexpr double UNMEASURABLE_LUFS = -23.0;
inline constexpr double FINAL_LIMITER_LOOKAHEAD_MS = 2.5;
inline constexpr int FINAL_LIMITER_OVERSAMPLE = 8;
// A master whose limited loudness falls short of its target by more than this has its makeup
// corrected and the limiter run again, at most TARGET_CORRECTIONS times (and once more to take
// back a correction that lowered the loudness).
inline constexpr double TARGET_TOLERANCE_LU = laws::TARGET_TOLERANCE_LU;
inline constexpr int TARGET_CORRECTIONS = laws::TARGET_CORRECTIONS;

// What the Smart steps ask of a render besides its plan: they render a passage with some
// context before it, and the passages after the first keep the first one's makeup so that the
// candidates are compared at one gain.
struct RenderOptions {
    // Loudness is measured from this frame on; the frames before it are context.
    std::size_t measure_start_frame = 0;
    // The makeup to use instead of measuring (clamped to MAKEUP_MIN_DB..MAKEUP_MAX_DB).
    std::optional<double> fixed_makeup_db;
    // Measure the limited loudness and, when it falls short of the target by more than
    // TARGET_TOLERANCE_LU, correct the makeup and limit again (not with a fixed makeup); when
    // the push carried it above by more than 0.1 LU, lower the limited song onto the target, so
    // the push drives the limiter harder without missing the target. The makeup's cap then
    // counts from the level before a lowering input gain. The master asks for it: the makeup
    // is taken before the limiter, which takes loudness away again, the more the louder the
    // target. The Smart steps compare candidates at one makeup.
    bool reach_target = false;
    // With reach_target: hold the true peak at the render's rate (the limiter's ceiling, of
    // either architecture, follows the reading the ceiling is held to). Off when the master is resampled afterwards,
    // where the peaks are read anew and the final trim holds them.
    bool hold_true_peak = true;
    // With reach_target: the classic limiter's reduction (the logarithms of every limited frame
    // of its last run) is left to the caller when nothing in the stage needs it
    // (LoudnessOutcome::pending_limiter_reduction), so that it can be taken beside the work
    // that follows instead of before it.
    bool defer_limiter_reduction = false;
};

struct LoudnessOutcome {
    double makeup_db = 0.0;        // without the push, corrections included, 2 decimals
    double limiter_gr_db = 0.0;    // 2 decimals
    // The loudness the makeup was taken from; absent when the stage is off or the makeup fixed.
    std::optional<double> measured_lufs;
    // The true-peak readings (true_peak_readings at FINAL_LIMITER_OVERSAMPLE) of the stage's
    // output as it left the stage, when the stage read them of its last limiter run (the
    // classic limiter toward the target); absent otherwise. A caller that changes nothing in
    // between need not read them again.
    std::optional<dsp::TruePeakReadings> output_peaks;
    // The integrated loudness (dsp::integrated_loudness, from frame 0) of the stage's output as
    // it left the stage, when the stage read it of its last limiter run (the classic limiter
    // toward the target, measuring from frame 0, the song left as that run wrote it) and it is
    // finite; absent otherwise. A caller that changes nothing in between need not read it
    // again.
    std::optional<double> output_lufs;
    // With RenderOptions::defer_limiter_reduction, when the stage left the reduction to the
    // caller: the record of the last limiter run, which settled_limiter_gr_db reads;
    // limiter_gr_db is then 0.0 until it is settled.
    std::shared_ptr<const dsp::LimiterUndo> pending_limiter_reduction;
};

// limiter_gr_db of a stage that left its reduction pending: recorded_reduction_db of the record,
// 2 decimals, the value the stage gives when it takes the reduction itself.
double settled_limiter_gr_db(const dsp::LimiterUndo& pending);

// target - measured clamped to MAKEUP_MIN_DB..MAKEUP_MAX_DB (a silent measurement, -inf,
// gives the maximum).
double makeup_gain_db(double target_lufs, double measured_lufs);

// "punchy" 65 ms, "smooth" 150 ms, anything else 90 ms.
double limiter_release_ms(std::string_view release);

// Integrated loudness of the frames from `start_frame` on; UNMEASURABLE_LUFS when the meter
// cannot measure them.
double measured_loudness_lufs(const AudioBuffer& x, int rate, std::size_t start_frame);

// Every sample of `x` times `gain`, one product each, split over the processors.
void scale_every_sample(AudioBuffer& x, double gain);

// With the loudness stage on: measure (or take `options`' fixed makeup), make up, push (noting
// it in `notes`) and limit, in place; with `options.reach_target`, then correct toward the
// target (noting in `notes` a shortfall that remains). Otherwise nothing and zeros.
// `input_lufs`: measured_loudness_lufs of x from options.measure_start_frame, when the caller
// already holds it (the stage then does not measure).
// `made_up`: x holds the input already multiplied by the stage's first gain, which is then
// this value (loudness_stage_first_gain of the same plan, options and input_lufs).
LoudnessOutcome run_loudness_stage(AudioBuffer& x, int rate, const MasterPlan& plan, std::vector<std::string>& notes,
                                   const RenderOptions& options = {},
                                   std::optional<double> input_lufs = std::nullopt,
                                   std::optional<double> made_up = std::nullopt);
// Whether run_loudness_stage measures the loudness of its input under these options.
bool loudness_stage_measures(const MasterPlan& plan, const RenderOptions& options);
// The gain run_loudness_stage first multiplies every sample of its input by (the makeup and the
// push), when it is known without reading the input: the stage on, with a fixed makeup or with
// `input_lufs` given where it measures. Absent otherwise.
std::optional<double> loudness_stage_first_gain(const MasterPlan& plan, const RenderOptions& options,
                                                std::optional<double> input_lufs);

// A master resampled after the loudness stage has its true-peak ceiling held anew at the
// written rate, where the trim can differ from the one the stage counted at the render rate:
// with the loudness stage on, a master that this left more than 0.1 LU above its target is
// lowered onto it in place (noted in `notes`). Returns the lowering in dB (0 or negative).
double hold_resampled_on_target(AudioBuffer& x, int rate, const MasterPlan& plan, std::vector<std::string>& notes);

// The plan's fades.
AudioBuffer run_fades(AudioBuffer x, int rate, const MasterPlan& plan);
// Whether run_fades changes a song of `frames` frames (false: it hands the samples back as
// they were).
bool fades_change(std::size_t frames, int rate, const MasterPlan& plan);

}  // namespace velmar::master
