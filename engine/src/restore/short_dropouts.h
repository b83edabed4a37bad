#pragma once
// Short dropouts: fills gaps of digital silence (2 frames to 25 ms) inside audible audio from the
// audio on both sides, with the two-sided gap predictor. Offline, never modifies its input.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::restore {

// The rebuilt samples of the gap [start, end) of one channel, or nothing.
using GapPredictor = std::function<std::optional<std::vector<double>>(std::span<const double> channel, std::size_t start,
                                                                      std::size_t end, double rate)>;

// A gap is a run of frames whose every channel is below 1e-9 in magnitude; it is skipped when
// shorter than 2 frames, longer than 0.025 rate, within 0.03 rate of either end, or after a
// stretch (the floor(0.01 rate) frames before it) whose RMS is below 0.001. Each channel's
// prediction is scaled by clamp(amount, 0, 1); a channel without a prediction keeps its zeros.
// Amount 0 returns the input.
AudioBuffer short_dropouts(const AudioBuffer& audio, double rate, double amount, const GapPredictor& predictor);

}  // namespace velmar::restore
