#pragma once
// The master road: one option record in, the mastered file written and the master report out.
// Chooses the source (a song, a stem set summed on the spot, or the stereo song with the EQ of
// its separated targets added), trims it, reuses the application's analysis or analyses
// afresh, builds the plan, renders, resamples, holds the true-peak ceiling, measures the result
// and writes it. Runs on the calling thread (the chain uses the pools); nothing is printed.
#include <optional>
#include <vector>

#include "core/audio_buffer.h"
#include "render/render_checkpoints.h"
#include "render/stems.h"
#include "text/json_text.h"

namespace velmar::master {

inline constexpr int MIN_OUTPUT_SAMPLE_RATE = 8000;
inline constexpr int MAX_OUTPUT_SAMPLE_RATE = 384000;
inline constexpr std::size_t STEREO_STEM_EQ_MAX_BANDS = 7;

// Audio a caller already decoded from `input`.
struct DecodedInput {
    const AudioBuffer* audio = nullptr;
    int rate = 0;
};

// The master report of `record` (the `master` option record: `input`, `output`, every master
// option under its destination name and `intensity`). `store`: checkpoints of a long-lived
// worker; `decoded`: the worker's decoded `input`. The written file is replaced only once the
// whole render has succeeded. Fails with ValueError when the mastered audio holds a non-finite
// sample and when `output_sample_rate` is neither 0 nor within 8000..384000 Hz.
text::Json master_core(const text::Json& record, RenderCheckpointStore* store = nullptr,
                       const DecodedInput* decoded = nullptr);

// The stereo song with the EQ delta of each of its four separated targets (Vocals, Drums, Bass,
// Other, in this order) added: song + sum over the targets of (EQ(target) - target). The song is
// taken by value: move it in to keep no second copy.
AudioBuffer apply_stereo_stem_eq(AudioBuffer original, int rate, const std::vector<Stem>& stems,
                                 const text::Json& specs);

}  // namespace velmar::master
