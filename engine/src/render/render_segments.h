#pragma once
// The three segments of the render chain, each a fixed sequence of processors switched and
// driven by the typed plan. Every segment takes the audio by value and hands it on, so a stage that
// works in place keeps one whole-song buffer. Exposed one by one so that a render can resume
// after any of them from a checkpoint.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/audio_buffer.h"
#include "plan/master_plan.h"
#include "render/render_checkpoints.h"

namespace velmar::master {

// Segment 1: input gain, DC removal, sub-rumble cleanup, click and pop guard, the EQ bands not
// placed "post", the six-node dynamic EQ. Sets gains.dyneq_gr_db.
AudioBuffer run_segment_1(AudioBuffer x, int rate, const MasterPlan& plan, ChainGains& gains);

// Segment 2: bass control, de-mud, harshness, static notches, smoothness, air, clarity,
// precision timing, the resonance suppressor before or after the compression and impact
// stage, stem saturation. Sets gains.bass_control_gr_db when bass control runs.
AudioBuffer run_segment_2(AudioBuffer x, int rate, const MasterPlan& plan, ChainGains& gains);

// Segment 3: post EQ, multiband saturator or single-band colour, analog depth, de-essing,
// multiband width with stereo detail, mono bass.
AudioBuffer run_segment_3(AudioBuffer x, int rate, const MasterPlan& plan);

// The processing revision the processors take (the plan's, clamped to +-1e6).
int plan_revision(const MasterPlan& plan);

// The plan's EQ bands placed "post" (`post`), or all the others.
std::vector<dsp::EqBand> plan_eq_bands(const MasterPlan& plan, bool post);

// Compression constants of the two-stage three-band compressor.
inline constexpr double COMP_SPLIT_LOW_HZ = 180.0;
inline constexpr double COMP_SPLIT_HIGH_HZ = 3500.0;
inline constexpr std::array<double, 3> COMP_BAND_OFFSET_DB = {-2.5, -6.0, -15.0};
inline constexpr double COMP_THRESHOLD_START_DB = 12.0;
inline constexpr double COMP_THRESHOLD_SPAN_DB = 20.0;

// Threshold of band `band` (0 low, 1 mid, 2 high) for a reference level (clamped to -60..0 dB)
// and a stage amount.
double compression_threshold_db(double reference_db, std::size_t band, double amount);

// Step 16: the compression stages and impact on three bands (180 Hz and 3500 Hz), or the audio
// untouched when no stage and no impact value is active. Band work runs on the band pool.
// The song is worked through in blocks of COMPRESSION_BLOCK_FRAMES and the result written
// back into its own memory, so the stage adds only a few block-sized buffers.
AudioBuffer compress_and_shape(AudioBuffer x, int rate, const MasterPlan& plan);
inline constexpr std::size_t COMPRESSION_BLOCK_FRAMES = 1 << 16;
// The same with another block length (at least 1 frame); the result does not depend on it.
AudioBuffer compress_and_shape(AudioBuffer x, int rate, const MasterPlan& plan, std::size_t block_frames);

// Segments 1 and 2 with checkpoints: skips what `resume` (0..3) covers (`gains` then holds
// the checkpoint's), stores checkpoint 1 and 2 when a store and fingerprints are given.
AudioBuffer run_segments_1_2(AudioBuffer x, int rate, const MasterPlan& plan, RenderCheckpointStore* store,
                             const std::array<std::string, CHECKPOINT_LEVELS>* fingerprints, int resume,
                             ChainGains& gains);

}  // namespace velmar::master
