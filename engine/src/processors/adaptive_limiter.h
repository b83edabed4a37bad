#pragma once
// Adaptive four-band limiter: phase-aligned LR4 bands (120 Hz, 600 Hz, 4 kHz), one
// brickwall envelope per band, neighbour coupling (no band more than +0.25 dB above the
// geometric mean of its neighbours), band sum, then one full-band brickwall pass so the
// ceiling holds. Pure functions; split_adaptive_bands runs the two channels on the channel
// pool; the limiter streams its blocks through a pipeline of tasks on the piece pool (splits,
// holds, band envelopes, coupling, sums and the full-band envelope of successive blocks at
// once).
#include <array>
#include <optional>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::dsp {

inline constexpr std::size_t ADAPTIVE_BAND_COUNT = 4;
// 10^(0.25/20): a band's gain never exceeds its neighbours' geometric mean by more.
inline constexpr double ADAPTIVE_COUPLING_MARGIN = 1.0292005271944282;

struct AdaptiveLimiterSettings {
    double ceiling_db = -1.0;
    double lookahead_ms = 2.5;
    double release_ms = 90.0;
    // Full-band detector factor; the bands use max(1, oversample / 2).
    int oversample = 8;
    int processing_revision = 1;
};

struct AdaptiveLimitResult {
    AudioBuffer audio;
    // max(full-band pass reduction, largest band reduction), dB.
    double reduction_db = 0.0;
    // low, low-mid, high-mid, high: mean reduction over frames below 0.999 gain, dB.
    std::array<double, ADAPTIVE_BAND_COUNT> band_reductions_db{};
};

// [low (< 120 Hz), low-mid (120-600 Hz), high-mid (600 Hz-4 kHz), high (> 4 kHz)], each of
// x's shape, with matched phase: the four sum to x through one all-pass chain.
std::array<AudioBuffer, ADAPTIVE_BAND_COUNT> split_adaptive_bands(const AudioBuffer& x, double fs);

// Per frame: coupled[i] = min(gain[i], geometric mean of the neighbours' uncoupled gains
// (each floored at 1e-12) x ADAPTIVE_COUPLING_MARGIN). Only ever lowers a gain. Rows of
// different lengths throw ValueError. Pass the rows by move to couple without a copy.
std::array<std::vector<double>, ADAPTIVE_BAND_COUNT> couple_adaptive_gains(
    std::array<std::vector<double>, ADAPTIVE_BAND_COUNT> gains);

// Limits x; no output sample exceeds the ceiling. Empty input gives an empty copy and zeros.
AdaptiveLimitResult adaptive_limit(const AudioBuffer& x, double fs, const AdaptiveLimiterSettings& settings = {});
// The same for a buffer handed over (a temporary or a moved buffer): the limited song is
// written over it, so the limiter holds the song once (beside a few blocks of bands).
AdaptiveLimitResult adaptive_limit(AudioBuffer&& x, double fs, const AdaptiveLimiterSettings& settings = {});

// The limiter in two steps: measuring passes that hold no copy of the song find its trims and
// reductions (and, when asked, the limited song's loudness), then one pass writes the limited
// song over its input. A caller can so decide from the loudness whether to keep the input.
struct AdaptiveLimitPlan {
    AdaptiveLimiterSettings settings;
    std::size_t frames = 0;
    std::array<double, ADAPTIVE_BAND_COUNT> trim{};  // the bands' sample-peak trims (1.0: none)
    bool whole_song_trim = false;  // the full-band pass is taken on the whole written band sum
    std::array<double, ADAPTIVE_BAND_COUNT> band_reductions_db{};
    double full_reduction_db = 0.0;
    // The written song's reduction_db, known here unless the whole-song trim leaves it to the
    // writing pass.
    std::optional<double> reduction_db;
    // integrated_loudness of the limited song from `loudness_from` on; absent when it was not
    // asked for, when fewer than one loudness block of frames follow it, or when the whole-song
    // trim leaves it to the written song.
    std::optional<double> loudness_lufs;
    // With the loudness: how many of its blocks passed both gates.
    std::optional<std::size_t> gated_blocks;
    // With the loudness, when asked for: true_peak_db of the limited song at that oversampling
    // in export precision.
    std::optional<double> true_peak_db;
    // With it: the reading the master's ceiling is held to (ceiling_true_peak_db, which the
    // export reading's short interpolators can fall below on bright content).
    std::optional<double> ceiling_true_peak_db;
};
AdaptiveLimitPlan plan_adaptive_limit(const AudioBuffer& x, double fs, const AdaptiveLimiterSettings& settings,
                                      std::optional<std::size_t> loudness_from = std::nullopt,
                                      std::optional<int> peak_oversample = std::nullopt);
// Writes the limited song over x, which must be the signal the plan was made for (a signal of
// another length throws ValueError): bit for bit adaptive_limit(x, settings).
AdaptiveLimitResult adaptive_limit(AudioBuffer&& x, double fs, const AdaptiveLimitPlan& plan);

}  // namespace velmar::dsp
