#pragma once
// True-peak-aware brickwall limiter: demand detected on an interpolated copy, one linked
// gain per frame from a lookahead hold, a dual program-dependent release and a lookahead
// ramp, then a sample-peak trim that guarantees the ceiling on the samples. The envelope
// is advanced by the lookahead, so the output has no latency. Pure functions; the
// detector's interpolation (and the song limiter's reading of its output) runs in pieces on
// the piece pool, everything else on the calling thread, except in the song limiter, whose
// serial steps run on the piece pool beside the pieces.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/audio_buffer.h"
#include "core/memory_policy.h"
#include "dsp/loudness_meter.h"
#include "dsp/true_peak.h"

namespace velmar::dsp {

struct LimiterSettings {
    double ceiling_db = -1.0;
    double lookahead_ms = 1.5;
    double release_ms = 60.0;
    // Interpolation factor of the detector; values below 1 count as 1 (sample peaks).
    int oversample = 8;
    // true: the detector reads a single-precision copy of the audio ("fast" precision).
    bool fast_precision = false;
    // true: LimitResult::gain holds the envelope after the sample-peak trim.
    bool return_gain = false;
    // 2 and above: a longer hold blends in while sub-bass dominates (limiter_recovery_mix).
    int processing_revision = 1;
};

struct LimitResult {
    AudioBuffer audio;
    // Mean of -20 log10(gain) over frames whose gain is below 0.999 (0 when none).
    double average_reduction_db = 0.0;
    std::vector<double> gain;  // filled only with return_gain
};

// Limits x so that no output sample exceeds the ceiling. Returns a new buffer; audio whose
// interpolated peaks all stay below the ceiling comes back bit for bit unchanged.
LimitResult limit(const AudioBuffer& x, double fs, const LimiterSettings& settings = {});
// The same for a buffer handed over (a temporary or a moved buffer): limited in its own
// storage, without a copy.
LimitResult limit(AudioBuffer&& x, double fs, const LimiterSettings& settings = {});

// limit applied to a buffer the caller owns, in place (no second copy of the audio; the
// envelope, one value per frame, is kept for the trim). Returns the average reduction in dB;
// with `gain`, stores the envelope after the trim there.
double limit_in_place(AudioBuffer& x, double fs, const LimiterSettings& settings = {},
                      std::vector<double>* gain = nullptr);

// Frames per block of the limiter's envelope pipeline.
inline constexpr std::size_t LIMITER_BLOCK_FRAMES = std::size_t{1} << 16;

// limit_in_place for a song held whole, holding nothing as long as the song: the envelope is
// made a block of `block_frames` (any size from 1) at a time and applied a few blocks behind,
// in the same buffer. The audio is limit_in_place's bit for bit, and so is the average as long
// as the sample-peak trim does not act. When it does (seen with sample-peak detection; the
// interpolated detector reads each sample slightly above its value), the envelope is no
// longer there to be trimmed, so the average is that of the envelope before the trim plus the
// trim's reduction.
//
// With `undo`, also keeps what undo_limit_in_place needs to turn the output back into the
// input: the envelope before the trim (eight bytes a frame, where a second copy of the song
// would take sixteen) and the trim. The record is sized without zeroing: the limiter writes
// every frame of it, in pieces on the piece pool.
//
// A caller that runs the limiter many times and keeps only the last run's reduction sets
// `reduction_later`: the run then leaves out the reduction's logarithms and returns 0.0, and
// recorded_reduction_db gives the reduction it would have returned, from the record.
struct LimiterUndo {
    std::vector<double, DefaultInitAllocator<double>> gain;
    double trim = 1.0;
    // Frames whose gain before the trim is below the limiter's active threshold.
    std::size_t limited_frames = 0;
    bool reduction_later = false;
};
//
// With `readings`, also measures the output while it is written, a few blocks behind, on the
// processors the envelope's serial steps leave idle: bit for bit what true_peak_readings (at
// readings->oversample) and gated_integrated_loudness (from readings->loudness_start) read of
// the limited song, unless the sample-peak trim acted (it changes every sample afterwards:
// readings->taken is then false and the caller measures the song itself).
struct LimiterOutputReadings {
    int oversample = 8;
    std::size_t loudness_start = 0;
    bool taken = false;
    TruePeakReadings peaks;
    // Empty when the frames from loudness_start are fewer than one gating block.
    std::optional<GatedLoudness> loudness;
};
//
// With `undo_first`, x is the output of the run that filled `undo`, and is first turned back
// into its input times *undo_first, bit for bit as undo_limit_in_place does, in pieces just
// ahead of the limiter instead of in a pass of its own (throws ValueError when `undo` is absent
// or does not match x).
double limit_song_in_place(AudioBuffer& x, double fs, const LimiterSettings& settings = {},
                           std::size_t block_frames = LIMITER_BLOCK_FRAMES, LimiterUndo* undo = nullptr,
                           LimiterOutputReadings* readings = nullptr, std::optional<double> undo_first = std::nullopt);

// Turns the output of limit_song_in_place back into its input times `gain`, in place: each
// sample divided by its frame's kept gain, rounded to single precision, and the trim. A
// limited sample comes back within a relative 2^-24 of its input (frames the envelope left at
// unity come back exact). Throws ValueError when `undo` does not match x.
void undo_limit_in_place(AudioBuffer& x, const LimiterUndo& undo, double gain = 1.0);

// The average reduction in dB that the run which filled `undo` returns without
// reduction_later, bit for bit; and whether it is above zero (without the logarithms).
double recorded_reduction_db(const LimiterUndo& undo);
bool recorded_reduction_above_zero(const LimiterUndo& undo);

// The gain envelope (after the sample-peak trim) that limit applies to x, without building
// the limited audio; return_gain is ignored. average_reduction_db as for limit.
struct LimitEnvelope {
    std::vector<double> gain;
    double average_reduction_db = 0.0;
};
LimitEnvelope limit_envelope(const AudioBuffer& x, double fs, const LimiterSettings& settings = {});

// The envelope of limit_envelope_gain before its sample-peak trim, computed block by block
// for callers that never hold the whole signal, bit for bit as one whole-signal pass. Blocks
// are fed in order and must cover the signal; each push reads frames [begin, end) and gives
// the envelope of frames [begin - L, end - L) (L = lookahead_frames(), clipped at 0), or up
// to `frames` on the last block (end == frames).
class StreamedLimiterEnvelope {
public:
    StreamedLimiterEnvelope(std::size_t channel_count, std::size_t frames, double fs, const LimiterSettings& s);
    ~StreamedLimiterEnvelope();
    StreamedLimiterEnvelope(StreamedLimiterEnvelope&&) noexcept;
    StreamedLimiterEnvelope& operator=(StreamedLimiterEnvelope&&) noexcept;

    std::size_t lookahead_frames() const;

    // channel[c] holds frames [view_first, view_first + channel[c].size()) of channel c and
    // covers [begin - PEAK_HALO_FRAMES, end + PEAK_HALO_FRAMES) clipped to [0, frames).
    // Writes the envelope of frames [first, first + count) to gain[0 .. count) and returns
    // {first, count}; `gain` must hold end - begin + lookahead_frames() values.
    struct Written {
        std::size_t first = 0, count = 0;
    };
    Written push(std::span<const std::span<const double>> channel, std::size_t view_first, std::size_t begin,
                 std::size_t end, std::span<double> gain);

    // push in parts, for callers that detect one block while the envelope runs through the
    // one before: detect_channel writes one channel's detector peaks of frames [begin, end)
    // to peak[0 .. end - begin) (reads no state: any thread, any order; a peak too small to
    // ask for any gain change may read as the largest such peak instead); with recovery() (revision
    // 2 and above), recovery_control writes the sub-bass recovery control of those frames to
    // control[0 .. end - begin) (blocks in order); follow then runs the envelope over the peaks
    // of every channel and the control (empty without recovery), blocks in order. The other
    // arguments are those of push; follow returns what push returns.
    bool recovery() const;
    void detect_channel(std::span<const double> channel, std::size_t view_first, std::size_t begin, std::size_t end,
                        std::span<double> peak) const;
    void recovery_control(std::span<const std::span<const double>> channel, std::size_t view_first, std::size_t begin,
                          std::size_t end, std::span<double> control);
    Written follow(std::size_t begin, std::size_t end, std::span<const std::span<const double>> peak,
                   std::span<const double> control, std::span<double> gain);
    // follow in its two halves, each with its own state and each in block order, so a caller
    // may hold one block while the one before is smoothed: hold_block writes the held demand
    // of frames [begin, end) (on the last block followed by the lookahead_frames() frames of
    // tail) to held; smooth_block turns those into the envelope, as follow writes it to gain.
    void hold_block(std::size_t begin, std::size_t end, std::span<const std::span<const double>> peak,
                    std::span<const double> control, std::span<double> held);
    Written smooth_block(std::size_t begin, std::size_t end, std::span<const double> held, std::span<double> gain);

    // The holds without their serial state, for callers that take them in pieces on several
    // threads: hold_piece writes the trailing minima of the demand over the hold and (with
    // recovery()) the long hold for frames [first, last) to hold[0 ..) and long_hold[0 ..),
    // followed on the last piece (last == frames) by those of the lookahead_frames() frames of
    // tail. It reads no state (any thread, any order) but the demand of the hold_halo_frames()
    // frames before `first` as well, so channel[c] holds frames [view_first, view_first +
    // channel[c].size()) and covers [first - hold_halo_frames() - PEAK_HALO_FRAMES, last +
    // PEAK_HALO_FRAMES) clipped to [0, frames). smooth_holds then blends a block's holds by
    // its recovery control (empty without recovery) and smooths them into the envelope, as
    // smooth_block does, blocks in order.
    std::size_t hold_halo_frames() const;
    void hold_piece(std::span<const std::span<const double>> channel, std::size_t view_first, std::size_t first,
                    std::size_t last, std::span<double> hold, std::span<double> long_hold) const;
    Written smooth_holds(std::size_t begin, std::size_t end, std::span<const double> hold,
                         std::span<const double> long_hold, std::span<const double> control, std::span<double> gain);
    // smooth_holds with the envelope's last steps left to the caller: smooth_hold_terms runs only
    // the serial steps (blocks in order, as smooth_holds) and writes, for the frames whose
    // envelope smooth_holds writes, each frame's term of the ramp (a fixed-point value), after the
    // ramp_reach() terms of the frames before the first of them (0 before the signal's start):
    // `terms` must hold end - begin + lookahead_frames() + ramp_reach() values, and the frame that
    // smooth_holds writes to gain[j] has its term at terms[ramp_reach() + j]. gains_of_terms turns
    // terms[j .. j + ramp_reach()] into exactly the envelope of that frame, for every j < gain.size()
    // (terms must hold gain.size() + ramp_reach() values; throws ValueError otherwise). It reads no
    // state the serial steps change: any thread, any order, beside them, so a caller may take a
    // block's envelope in pieces on several threads (each with the ramp_reach() terms before it)
    // while the next block is smoothed. One StreamedLimiterEnvelope is smoothed throughout either
    // by smooth_block / smooth_holds or by smooth_hold_terms.
    Written smooth_hold_terms(std::size_t begin, std::size_t end, std::span<const double> hold,
                              std::span<const double> long_hold, std::span<const double> control,
                              std::span<std::int64_t> terms);
    std::size_t ramp_reach() const;
    void gains_of_terms(std::span<const std::int64_t> terms, std::span<double> gain) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The factor that brings `peak` (> 0) to `ceiling`, lowered by ulps where rounding of
// peak * factor would still land above it (the sample-peak trim of the limiters).
double limiter_ceiling_trim(double peak, double ceiling);

// limit_envelope's gain alone (no average computed).
std::vector<double> limit_envelope_gain(const AudioBuffer& x, double fs, const LimiterSettings& settings = {});

// Mean of -20 log10(gain) over the frames whose gain is below 0.999; 0.0 when there are none.
// The logarithms run in pieces on the piece pool; the sum is taken in frame order.
double average_gain_reduction_db(std::span<const double> gain);

// Lookahead envelope of a demand (linear gains 0..1 per frame): trailing hold of
// lookahead + 1 + round(10 ms) frames (revision >= 2 with a recovery control: blended
// toward a 25 ms hold), dual release, then a lookahead_frames + 1 ramp, advanced by
// lookahead_frames. Never above the demand at any frame. Throws ValueError "Limiter
// recovery control must match the audio length" when recovery_mix is used and its
// length differs from the demand's.
std::vector<double> lookahead_limiter_gain(std::span<const double> target, double fs, double release_ms,
                                           std::size_t lookahead_frames, int processing_revision = 1,
                                           std::optional<std::span<const double>> recovery_mix = std::nullopt);

// Dual recovery: the lower of limiter_gain(demand, release/2) and limiter_gain of the
// demand implied by the 80 ms average attenuation at 3 x release.
std::vector<double> program_limiter_gain(std::span<const double> target, double fs, double release_ms);

// Instant attack, exponential release: 1 - r, r[n] = max(1 - demand[n], exp(-d) r[n-1]),
// d = 1 / (max(release_ms, 0.01) ms x fs). A demand of 1 everywhere gives exactly 1.
std::vector<double> limiter_gain(std::span<const double> target, double fs, double release_ms);

// Recovery control in [0, 1] per frame: rises (smoothstep) as the smoothed share of
// sub-bass power (two 70 Hz one-poles) goes from 55 % to 85 %.
std::vector<double> limiter_recovery_mix(const AudioBuffer& x, double fs);

}  // namespace velmar::dsp
