#pragma once
// True-peak (inter-sample) and sample-peak measurement, and the final gain-only true-peak
// ceiling of a master. Every true peak the engine reports comes from `true_peak_db` in export
// precision: the larger of a dense polyphase interpolation (at least 8x, Kaiser beta 5) and a
// 4x BS.1770-class interpolation (Kaiser beta 12). All functions are pure and thread-safe.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::dsp {

// Input frames interpolated per step by block-wise callers (the limiter detector works in
// chunks of this size), and the neighbouring frames a chunk needs on each side. The
// interpolation filter reaches 10 input frames either way, so a 32-frame halo is exact.
inline constexpr std::size_t PEAK_CHUNK_FRAMES = 131072;
inline constexpr std::size_t PEAK_HALO_FRAMES = 32;

// Result of a true-peak measurement of an absent or empty buffer, in dB.
inline constexpr double TRUE_PEAK_EMPTY_DB = -120.0;
// Kaiser beta of the dense estimator (and of the limiter detector) and of the BS.1770-class one.
inline constexpr double DENSE_PEAK_KAISER_BETA = 5.0;
inline constexpr double BS1770_CLASS_KAISER_BETA = 12.0;
inline constexpr int BS1770_CLASS_FACTOR = 4;
// Trims smaller than this (in dB) count as no trim.
inline constexpr double CEILING_TRIM_TOLERANCE_DB = 1e-9;

// True peak in dBTP (20*log10 of the linear peak, floored at 1e-12, so digital silence reads
// -240). `oversample` is raised to at least 1. `precision` equal to "fast" (any case) uses the
// dense estimator alone at `oversample` on a single-precision copy; any other value is export
// precision: the larger of the dense estimator at max(oversample, 8) in double precision and
// the BS.1770-class estimator. An empty buffer reads TRUE_PEAK_EMPTY_DB. NaN or infinite
// samples give a non-finite result. `fs_hz` does not enter the computation (it works in
// samples). The interpolation runs in pieces on `piece_pool` (every channel and estimator).
double true_peak_db(const AudioBuffer& x, double fs_hz, int oversample = 4,
                    std::string_view precision = "export");
double true_peak_db(std::span<const double> mono, double fs_hz, int oversample = 4,
                    std::string_view precision = "export");

// The reading a finished master is held to and judged by: the export-precision true_peak_db,
// or the close-to-ideal 8x reconstruction of reconstruction_peak.h when that reads higher. The
// export meter's short interpolators (a reach of ten frames) read content near the Nyquist
// frequency low, by tenths of a dB on bright, dense masters, where standard meters and an
// ideal reconstruction see the overs; this reading is never below the export one and within
// hundredths of a dB of an ideal reconstruction. Empty: TRUE_PEAK_EMPTY_DB; NaN or infinite
// samples give a non-finite result.
double ceiling_true_peak_db(const AudioBuffer& x, double fs_hz, int oversample = 8);
// Both readings of ceiling_true_peak_db, from one pass: export precision's true_peak_db and
// the reconstruction's (each TRUE_PEAK_EMPTY_DB for an empty buffer).
struct TruePeakReadings {
    double export_dbtp = TRUE_PEAK_EMPTY_DB;
    double reconstruction_dbtp = TRUE_PEAK_EMPTY_DB;
};
TruePeakReadings true_peak_readings(const AudioBuffer& x, double fs_hz, int oversample = 8);
// ceiling_true_peak_db's value from both readings of one pass (NaN when either is NaN).
double ceiling_reading_db(const TruePeakReadings& readings);
double ceiling_true_peak_db(std::span<const double> mono, double fs_hz, int oversample = 8);

// true_peak_readings of a signal measured in runs of frames, on any threads and in any order:
// each run reads the interpolation of its frames from the whole channel (every frame within
// RECONSTRUCTION_REACH_FRAMES of the run must hold its final value) and raises floors the runs
// share. Once every frame of every channel has been in one run, readings() is
// true_peak_readings' bit for bit: each reading is the largest value computed, and a maximum
// does not depend on where the signal is cut or the order it is taken in. For a caller that
// writes a signal block by block and reads each block as soon as its neighbours are written.
class TruePeakRuns {
public:
    explicit TruePeakRuns(int oversample = 8);
    TruePeakRuns(const TruePeakRuns&) = delete;
    TruePeakRuns& operator=(const TruePeakRuns&) = delete;
    ~TruePeakRuns();

    // Frames [begin, end) of one channel (any thread, beside other runs).
    void measure(std::span<const double> channel, std::size_t begin, std::size_t end);
    // TRUE_PEAK_EMPTY_DB for both when no frame was measured.
    TruePeakReadings readings() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

struct TruePeakCeilingResult {
    AudioBuffer audio;           // the (possibly cleaned and) trimmed buffer
    double gain_db = 0.0;        // applied trim, zero or negative
    double true_peak_dbtp = 0.0; // measured true peak plus the trim (not measured again)
};

// Brings `x` under `ceiling_db` dBTP with one constant gain (no change of shape or balance),
// measured in export precision by ceiling_true_peak_db ("fast": true_peak_db alone).
// The buffer is taken by value: pass a copy to keep the original, or move it in. An empty
// buffer comes back with 0.0 dB and TRUE_PEAK_EMPTY_DB. NaN and infinite samples are replaced
// by 0.0 before measuring, and the cleaned buffer is returned even when no trim is needed. A
// trim of less than CEILING_TRIM_TOLERANCE_DB leaves the samples untouched. `measured_dbtp`:
// the reading the measurement would give, when the caller already holds it of exactly these
// samples (a finite value only; otherwise the buffer is measured).
TruePeakCeilingResult enforce_true_peak_ceiling(AudioBuffer x, double fs_hz, double ceiling_db = -1.0,
                                                int oversample = 8,
                                                std::string_view precision = "export",
                                                std::optional<double> measured_dbtp = std::nullopt);

// Largest absolute sample over all frames and channels in dBFS, floored at 1e-12 (-240 for
// silence); NaN when a sample is NaN or infinite. Throws value_error when there is no sample.
double sample_peak_db(const AudioBuffer& x);
double sample_peak_db(std::span<const double> mono);

// Linear peak of the dense estimator (Kaiser beta 5) at `oversample` (at least 1; 1 is the
// plain sample peak), computed on a copy in single precision when `single_precision`. Runs in
// pieces on `piece_pool`; the largest channel peak wins.
double polyphase_peak_lin(const AudioBuffer& x, int oversample, bool single_precision = false);

// Linear peak of the BS.1770-class estimator: 4x, Kaiser beta 12 (81 taps), double precision,
// in pieces on `piece_pool`; 0.0 for an empty buffer.
double bs1770_class_peak_lin(const AudioBuffer& x);

// Largest absolute value of the `factor`-times interpolation (Kaiser `kaiser_beta`) of one
// channel, computed block by block without holding the interpolated signal (the double form
// in pieces on `piece_pool`); 0.0 for an empty channel, NaN when the channel holds a NaN or
// infinite sample.
double chunked_polyphase_peak(std::span<const double> channel, int factor, double kaiser_beta);
double chunked_polyphase_peak(std::span<const float> channel, int factor, double kaiser_beta);

// The interpolated samples of input frames [start, end) of `signal`: (end - start) * factor
// values, upsampled sample k*factor on input frame k, exactly (bit for bit) what a
// whole-signal interpolation gives there; frames outside the signal count as zero.
// The filter: 20*factor + 1 taps, ideal low-pass at the input's Nyquist frequency times a
// symmetric Kaiser window, unit gain at DC, times `factor`. `out` must hold
// (end - start) * factor values. Requires start <= end <= signal.size() and factor >= 1.
void resample_peak_chunk(std::span<const double> signal, std::size_t start, std::size_t end, int factor,
                          double kaiser_beta, std::span<double> out);
void resample_peak_chunk(std::span<const float> signal, std::size_t start, std::size_t end, int factor,
                          double kaiser_beta, std::span<float> out);
std::vector<double> resample_peak_chunk(std::span<const double> signal, std::size_t start, std::size_t end,
                                         int factor, double kaiser_beta);

// Per-frame maxima of that interpolation: out[k] = the largest absolute value among the
// `factor` interpolated samples of input frame start + k (a running maximum from 0 that a NaN
// sample leaves unchanged), computed without holding the interpolated samples. With
// `single_precision` the samples are rounded to float and interpolated in float, as the
// float form of resample_peak_chunk does on a float copy. `out` must hold end - start values.
// With `floor`, out[k] is the larger of `floor` and that maximum, and runs of frames whose
// inputs are too small for any of their samples to exceed the floor are not interpolated: for
// a caller that treats every peak up to some level alike (a NaN floor counts as none).
void interpolated_frame_peaks(std::span<const double> signal, std::size_t start, std::size_t end, int factor,
                              double kaiser_beta, bool single_precision, std::span<double> out);
void interpolated_frame_peaks(std::span<const double> signal, std::size_t start, std::size_t end, int factor,
                              double kaiser_beta, bool single_precision, double floor, std::span<double> out);

// sample_peak_db and the export-precision true_peak_db of a signal that arrives in runs of
// frames: bit for bit the whole-signal figures, wherever the runs are cut. Each run is given
// inside a window of the signal that reaches at least PEAK_HALO_FRAMES past the run on either
// side, or to the signal's edge; the runs must cover the signal once. With `reconstruction`,
// also the reading a master's ceiling is held to (ceiling_true_peak_db); the windows must then
// reach RECONSTRUCTION_REACH_FRAMES past every run (reconstruction_peak.h), or the edge.
class PeakStream {
public:
    explicit PeakStream(std::size_t channels, int oversample = 4, bool reconstruction = false);
    // Frames [begin, end) of `window` (end <= window.frames()); the interpolation runs in pieces
    // on `piece_pool`.
    void feed(const AudioBuffer& window, std::size_t begin, std::size_t end);
    // Throws value_error, as sample_peak_db does, when nothing was fed.
    double sample_peak_db() const;
    double true_peak_db() const;
    // ceiling_true_peak_db of what was fed; requires `reconstruction`.
    double ceiling_true_peak_db() const;

private:
    int dense_factor_;
    bool reconstruction_;
    bool fed_ = false;
    std::vector<double> sample_peak_;  // per channel
    // Over every channel: the larger of the two estimators, and the reconstruction.
    double interpolated_peak_ = 0.0;
    double reconstruction_peak_ = 0.0;
};

// The interpolation filter described above (20*factor + 1 taps), for tests and callers that
// need its response.
std::vector<double> peak_interpolation_filter(int factor, double kaiser_beta);

}  // namespace velmar::dsp
