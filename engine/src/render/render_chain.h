#pragma once
// The offline render chain: a source and a master plan in, the mastered audio out. Segment 1
// (input gain, cleanup, tonal EQ, dynamic EQ), segment 2 (dynamics and detail), segment 3
// (colour and stereo), then the loudness stage and the fades. In a stem render the stems first
// run segments 1 and 2 with their own reduced plans and their sum replaces the source. With a
// checkpoint store the chain resumes after the last segment whose inputs did not change.
#include <array>
#include <optional>
#include <vector>

#include "core/audio_buffer.h"
#include "render/loudness_stage.h"
#include "render/render_checkpoints.h"
#include "render/stem_path.h"
#include "text/json_text.h"

namespace velmar::master {

// What a render gives back besides the plan's notes.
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
    // The loudness the makeup was taken from; absent with loudness off or a fixed makeup.
    std::optional<double> measured_lufs;
    // The checkpoint the render resumed from: 0 (none) to 3.
    int resumed_after_segment = 0;
};

// Renders `audio` (one or two channels) at `rate` with `plan`, which must hold `eq`,
// `comp_amount`, `width` and `notes` and, with loudness on, `target_lufs` and `ceiling_db`
// (KeyError otherwise). Appends the chain's notes to the plan's `notes`; everything else the
// chain measured comes back in the outcome.
RenderOutcome process(AudioBuffer audio, int rate, text::Json& plan, RenderCheckpointStore* store = nullptr,
                      const std::vector<RenderStem>* stems = nullptr, const RenderOptions& options = {});

}  // namespace velmar::master
