#pragma once
// Feed-forward, stereo-linked compressor of the dynamics stage: soft-knee gain computer,
// attack-only level detector, release laws acting on the gain reduction, lookahead by
// advancing the reduction, and the slow causal reference level the band thresholds
// follow. Pure functions without state, and stream forms for a signal handed over a run at a
// time (one object per signal); any thread (the render chain runs three bands at once).
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/audio_buffer.h"
#include "dsp/envelope.h"

namespace velmar::dsp {

enum class CompressorDetector { peak, rms };

struct CompressorSettings {
    double attack_ms = 10.0;
    double release_ms = 120.0;
    double knee_db = 6.0;
    double makeup_db = 0.0;
    CompressorDetector detector = CompressorDetector::peak;
    double lookahead_ms = 0.0;
    // Side-chain high-pass corner; active only when 1 < hz < 0.45 x fs.
    double sidechain_hpf_hz = 0.0;
    // 1: exponential release; 2 and above: program-dependent release.
    int processing_revision = 1;
};

struct CompressResult {
    AudioBuffer audio;
    // Deepest smoothed reduction before makeup, as a positive dB value (0 when none).
    double max_reduction_db = 0.0;
};

// Static gain computer: gain change in dB (0 or negative) for a level over_db above the
// threshold. knee_db > 0 gives a quadratic knee of that width centred on the threshold;
// 0 is a hard knee. A ratio below 1, zero or NaN counts as 1 (no reduction), so no
// setting yields NaN or infinity. Example: ratio 4, knee 6 gives -0.5625 dB at the
// threshold, -2.25 dB 3 dB above it and -7.5 dB 10 dB above it.
double compressor_gain_db(double over_db, double ratio, double knee_db);

// compressor_reference_db of a signal handed over a run at a time (the power carried from
// run to run, so consecutive runs give exactly the levels of one call on the whole).
class CompressorReferenceStream {
public:
    CompressorReferenceStream(std::size_t channel_count, double fs, double initial_db);
    // The levels of the next `count` frames, read from x at `begin`, into out_db[0 .. count - 1].
    void run(const AudioBuffer& x, std::size_t begin, std::size_t count, double* out_db);
    // The same for the sum of `parts`, summed sample by sample in part order; throws ValueError
    // when a part has another channel count or too few frames.
    void run(std::span<const AudioBuffer* const> parts, std::size_t begin, std::size_t count, double* out_db);

private:
    template <typename Sample>
    void run_with(std::size_t count, Sample sample, double* out_db);

    std::size_t channel_count_;
    double channels_;
    double a_;
    double power_;
};

// Slow causal level (three-second one-pole on the mean of the channels' squares, seeded
// at clip(initial_db, -60, 0)), in dB per frame, clipped to [-60, 0].
std::vector<double> compressor_reference_db(const AudioBuffer& x, double fs, double initial_db);
// The same for the sum of `parts` (each of one shape), summed sample by sample in part order,
// without building the sum.
std::vector<double> compressor_reference_db(std::span<const AudioBuffer* const> parts, double fs, double initial_db);

// Instant attack, exponential recovery of a gain reduction (dB, 0 or negative per sample):
// -max over m <= n of attenuation[m] * exp(-(n - m) / tau), tau = fs * max(0.01, release_ms) / 1000.
std::vector<double> compressor_release(std::span<const double> gr_db, double fs, double release_ms);

// compressor_release one reduction at a time, for a reduction handed over in runs: the values
// are exactly those of one call on the whole.
class CompressorRelease {
public:
    CompressorRelease(double fs, double release_ms);
    double operator()(double gr_db) { return -hold_.push(std::max(0.0, -gr_db)); }

private:
    DecayingHold hold_;
};

// Program-dependent recovery: the deeper of a fast release (0.65 x release_ms) of the
// reduction and a slow release (1.5 x release_ms) of its 120 ms average.
std::vector<double> program_compressor_release(std::span<const double> gr_db, double fs, double release_ms);

// Compresses x (one gain per frame for all channels, detected on the louder channel) with
// one threshold for the whole buffer. A ratio below 1 counts as 1. Returns a new buffer;
// a buffer without frames returns an empty buffer and 0.
CompressResult compress(const AudioBuffer& x, double fs, double threshold_db, double ratio,
                        const CompressorSettings& settings = {});

// The same with one threshold per frame; throws ValueError when threshold_db does not
// hold one value per frame.
CompressResult compress(const AudioBuffer& x, double fs, std::span<const double> threshold_db, double ratio,
                        const CompressorSettings& settings = {});

// compress applied to a buffer the caller owns, in place (no second buffer); returns
// max_reduction_db. The per-frame level and gain conversions run in pieces on `piece_pool`.
double compress_in_place(AudioBuffer& x, double fs, double threshold_db, double ratio,
                         const CompressorSettings& settings = {});
double compress_in_place(AudioBuffer& x, double fs, std::span<const double> threshold_db, double ratio,
                         const CompressorSettings& settings = {});

// The per-frame linear gain that `compress` multiplies every channel by (lookahead and makeup
// included), the threshold of frame i being threshold_db(i), written to `gain` (resized to the
// frame count; memory the caller reserved is reused). For callers that apply it in place or
// blend it with the dry signal, so the compressed copy is never held: x[c][i] * gain[i] is
// exactly what compress returns. Empty for a buffer without frames.
void compressor_gain(const AudioBuffer& x, double fs, const std::function<double(std::size_t)>& threshold_db,
                     double ratio, const CompressorSettings& settings, std::vector<double>& gain);

// Receives the gain of frames begin .. begin + gain.size() - 1.
using GainRunUse = std::function<void(std::size_t begin, std::span<const double> gain)>;

// compressor_gain handed over in consecutive runs of a fixed length (the last one shorter), in
// order, with the same values: only a run of the gain is ever held, so a caller applying it
// in place needs no envelope as long as the song. Nothing is handed over for a buffer without
// frames.
void compressor_gain_runs(const AudioBuffer& x, double fs, const std::function<double(std::size_t)>& threshold_db,
                          double ratio, const CompressorSettings& settings, const GainRunUse& use);

// The compressor over a signal of `frames` frames handed over a run at a time. Detector, side
// chain, level and release states are carried from run to run, so the gains are exactly those
// of compressor_gain over the whole signal. With a lookahead a frame's gain is known once the
// frame `lookahead()` later has been read (the last frames' once the last frame has).
class CompressorStream {
public:
    CompressorStream(std::size_t channel_count, std::size_t frames, double fs, double ratio,
                     const CompressorSettings& settings);
    ~CompressorStream();
    CompressorStream(const CompressorStream&) = delete;
    CompressorStream& operator=(const CompressorStream&) = delete;

    // Frames a gain waits for past its own frame.
    std::size_t lookahead() const;
    // Reads the next `count` frames, held in `window` from frame window_begin (threshold of frame
    // i: threshold_db(i)), then hands every gain it can now give to use(begin, gain), in frame
    // order. The per-frame conversions run in pieces on `piece_pool`. More than `frames` in all
    // throws std::length_error.
    void push(const AudioBuffer& window, std::size_t window_begin, std::size_t count,
              const std::function<double(std::size_t)>& threshold_db, const GainRunUse& use);
    // push in two halves that may run at the same time on different runs (each touches only
    // its own state): detect writes the detector levels (dB) of the next `count` frames read
    // from `window` to level[0 .. count - 1]; finish_over takes, for the next `count` frames
    // detected, in order, each level minus its threshold (over[k] = level[k] - threshold of
    // that frame, worked out by the caller in place: no call a frame), overwrites them and
    // hands over the gains push would. push(w, b, n, t, u) is detect(w, b, n, level), the
    // subtraction, then finish_over(level, n, u).
    void detect(const AudioBuffer& window, std::size_t window_begin, std::size_t count, double* level);
    void finish_over(double* over_db, std::size_t count, const GainRunUse& use);
    // Frames read (detected), frames reduced, and frames whose gain has been handed over.
    std::size_t read() const;
    std::size_t reduced() const;
    std::size_t finished() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace velmar::dsp
