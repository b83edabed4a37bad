#pragma once
// The offline render chain: a source and a master plan in, the mastered audio out. Segment 1
// (input gain, cleanup, tonal EQ, dynamic EQ), segment 2 (dynamics and detail), segment 3
// (colour and stereo), then the loudness stage and the fades. In a stem render the stems first
// run segments 1 and 2 with their own reduced plans and their sum replaces the source. With a
// checkpoint store the chain resumes after the last segment whose inputs did not change.
#include <vector>

#include "core/audio_buffer.h"
#include "render/render_checkpoints.h"
#include "render/stem_path.h"
#include "text/json_text.h"

namespace velmar::master {

// Renders `audio` (one or two channels) at `rate` with `plan`, which must hold `eq`,
// `comp_amount`, `width` and `notes` and, with loudness on, `target_lufs` and `ceiling_db`
// (KeyError otherwise). Writes `_dyneq_gr_db`, `_bass_control_gr_db` (when bass control ran),
// `_limiter_gr_db` and `_makeup_db` into the plan and appends its notes. The result has the
// source's length.
AudioBuffer process(AudioBuffer audio, int rate, text::Json& plan, RenderCheckpointStore* store = nullptr,
                    const std::vector<RenderStem>* stems = nullptr);

}  // namespace velmar::master
