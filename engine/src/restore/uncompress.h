#pragma once
// Uncompress: a slow downward expander that gives an over-compressed source back some of its
// section-to-section contrast. A level follower (the asymmetric peak envelope of the frame
// peak) drives the gain: wherever the level lies under the threshold (the level of the loud
// sections, measured from the audio itself unless given), the gain falls by 0.65 x amount dB
// per dB below it, never by more than max_range_db; at or above it the gain is unity, so the
// output never peaks above the input. Pure functions; any thread.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::restore {

inline constexpr double UNCOMPRESS_ATTACK_MS = 150.0;
inline constexpr double UNCOMPRESS_RELEASE_MS = 1200.0;
inline constexpr double UNCOMPRESS_MAX_RANGE_DB = 9.0;
// Expansion slope per unit amount: the ratio below the threshold is 1 + 0.65 x amount.
inline constexpr double UNCOMPRESS_SLOPE_PER_AMOUNT = 0.65;
// Levels more than this far under the loudest are left out of the automatic threshold, so a
// long fade or a silent lead-in does not pull it down.
inline constexpr double EXPAND_THRESHOLD_SPAN_DB = 60.0;
inline constexpr double EXPAND_THRESHOLD_PERCENTILE = 85.0;
// Streamed threshold: frames per block read, and seconds between kept envelope values.
inline constexpr std::size_t STREAMED_THRESHOLD_BLOCK_FRAMES = 65536;
inline constexpr double STREAMED_THRESHOLD_HOP_SEC = 0.05;

// The level follower of Uncompress, one frame at a time: fast = one-pole smoothing of the
// detector with the attack coefficient, slow = one-pole smoothing of fast with the release
// coefficient (coefficients as dsp::one_pole_coeff), envelope = max(fast, slow); both start
// at 0. Gives exactly dsp::asym_envelope's values, with its state carried between calls.
class UncompressFollower {
public:
    UncompressFollower(double rate, double attack_ms, double release_ms);
    double next(double detector) {
        fast_ = fast_gain_ * detector + fast_coeff_ * fast_;
        slow_ = slow_gain_ * fast_ + slow_coeff_ * slow_;
        return fast_ > slow_ ? fast_ : slow_;
    }

private:
    double fast_coeff_, fast_gain_, slow_coeff_, slow_gain_;
    double fast_ = 0.0;
    double slow_ = 0.0;
};

// expand_threshold_db: the finite levels (none: 0.0), of those the ones above the highest
// minus EXPAND_THRESHOLD_SPAN_DB, and of those the 85th percentile (linear interpolation).
double expand_threshold_db(std::span<const double> levels);

// The whole-file threshold in dBFS: expand_threshold_db of 20 log10(max(envelope, 1e-12))
// of every frame, the envelope following the frame peak. 0.0 for a buffer without frames.
double uncompress_threshold_db(const AudioBuffer& audio, int rate, double attack_ms = UNCOMPRESS_ATTACK_MS,
                               double release_ms = UNCOMPRESS_RELEASE_MS);

// The same threshold streamed from a file through libsndfile (no external decoder), holding
// one block of STREAMED_THRESHOLD_BLOCK_FRAMES frames (read as 32-bit floats) and one envelope
// value per 50 ms: the follower runs over every frame with its state carried across blocks,
// and the envelope is kept at frames 0, hop, 2 hop, ... of each block, hop = max(1,
// nearbyint(0.05 x rate)). 0.0 for a rate of 0 or less or a file without frames. Fails as the
// file reader does (LibsndfileError, IsADirectoryError).
double uncompress_threshold_from_path(const std::string& path, double attack_ms = UNCOMPRESS_ATTACK_MS,
                                      double release_ms = UNCOMPRESS_RELEASE_MS);

// uncompress: amount clamped to 0..1 (0 returns an unchanged copy). Per frame, gain in dB =
// max(min(level - threshold, 0) x 0.65 x amount, -max_range_db) with the level of the
// follower above; every channel of the frame is multiplied by its linear value. An absent
// threshold is measured with uncompress_threshold_db. Same shape as the input.
AudioBuffer uncompress(const AudioBuffer& audio, int rate, double amount,
                       std::optional<double> threshold_db = std::nullopt, double attack_ms = UNCOMPRESS_ATTACK_MS,
                       double release_ms = UNCOMPRESS_RELEASE_MS, double max_range_db = UNCOMPRESS_MAX_RANGE_DB);

}  // namespace velmar::restore
