#pragma once
// The offline render chain: a source and a typed master plan in, the mastered audio out. Segment 1
// (input gain, cleanup, tonal EQ, dynamic EQ), segment 2 (dynamics and detail), segment 3
// (colour and stereo), then the loudness stage and the fades. In a stem render the stems first
// run segments 1 and 2 with their own reduced plans and their sum replaces the source. With a
// checkpoint store the chain resumes after the last segment whose inputs did not change.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/audio_buffer.h"
#include "render/loudness_stage.h"
#include "render/render_checkpoints.h"
#include "render/stem_path.h"
#include "plan/master_plan.h"

namespace velmar::master {

// What a render gives back.
struct RenderOutcome {
    AudioBuffer audio;  // the source's length
    // Dynamic EQ reduction per node (2 decimals), node order low .. high.
    std::array<double, DYNEQ_NODE_COUNT> dyneq_gr_db{};
    // Bass control's reduction (2 decimals); absent when bass control did not run.
    std::optional<double> bass_control_gr_db;
    // The loudness stage's makeup (without the push) and limiter reduction, 2 decimals; 0.0
    // with loudness off.
    double makeup_db = 0.0;
    double limiter_gr_db = 0.0;
    // LoudnessOutcome::pending_limiter_reduction: when set, limiter_gr_db is 0.0 until the
    // caller settles it (settled_limiter_gr_db).
    std::shared_ptr<const dsp::LimiterUndo> pending_limiter_reduction;
    // The loudness the makeup was taken from; absent with loudness off or a fixed makeup.
    std::optional<double> measured_lufs;
    // The loudness stage's reading of its output (LoudnessOutcome::output_peaks) when `audio`
    // is that output sample for sample (no fade changed it); absent otherwise.
    std::optional<dsp::TruePeakReadings> output_peaks;
    // Its integrated loudness (LoudnessOutcome::output_lufs), under the same condition.
    std::optional<double> output_lufs;
    // The checkpoint the render resumed from: 0 (none) to 3.
    int resumed_after_segment = 0;
    // The notes the chain adds to the plan's own, in order: the stems it processed and wrote,
    // the limiter push, a loudness shortfall.
    std::vector<std::string> notes;
};

// Renders `audio` (one or two channels) at `rate` with `plan`; what the chain measured and
// the notes it adds come back in the outcome.
RenderOutcome process(AudioBuffer audio, int rate, const MasterPlan& plan, RenderCheckpointStore* store = nullptr,
                      const std::vector<RenderStem>* stems = nullptr, const RenderOptions& options = {});
// process for a source the caller keeps: it is copied only when the render starts from the
// beginning with it, so a render resumed from a checkpoint (or one whose stems replace the
// source) never copies the song.
RenderOutcome process_kept(const AudioBuffer& source, int rate, const MasterPlan& plan,
                           RenderCheckpointStore* store = nullptr, const std::vector<RenderStem>* stems = nullptr,
                           const RenderOptions& options = {});

// The work the renders of this process have done so far: segments 1 to 3 of the bus run (a
// render from its start runs three, one resumed after segment 3 none) and loudness stages run.
// Counts only grow; they show what a render resumed from, whatever the time it took.
struct RenderWorkCounts {
    std::uint64_t segments = 0;
    std::uint64_t loudness_stages = 0;
};
RenderWorkCounts render_work_counts();

}  // namespace velmar::master
