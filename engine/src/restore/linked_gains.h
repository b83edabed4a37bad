#pragma once
// The frame engine of the stereo-linked STFT tools (de-noise, room tail): every channel is
// transformed frame by frame (centred STFT, periodic Hann), one real gain per bin and frame is
// computed from all channels together, smoothed over three frames along time and applied to
// every channel, and the frames are overlap-added back. Only a few dozen frames are held at
// any time, so a whole song never becomes a whole-song spectrogram. The forward and inverse
// transforms of the channels run on `channel_pool`; the gain rule runs in the calling thread,
// frame after frame in time order (it may carry state from frame to frame).
#include <complex>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::restore {

using Complex = std::complex<double>;

// One frame handed to the gain rule.
struct GainFrame {
    std::size_t index = 0;                      // frame number, 0 .. frames - 1
    std::span<const std::span<Complex>> spectra;  // one per channel, window / 2 + 1 bins each
    std::span<double> gain;                     // to fill: the frame's gain before time smoothing
    std::span<double> lift;                     // with `with_lift`: to fill, see below
};
using GainRule = std::function<void(GainFrame&)>;

// Output: the inverse of every channel's STFT multiplied by G, where G(t) is the mean of the
// rule's gains at frames t - 1, t and t + 1 (the edge frames repeated beyond the ends) and,
// with `with_lift`, then G(t) + (1 - G(t)) lift(t). The output has the input's length.
AudioBuffer apply_linked_gains(const AudioBuffer& audio, std::size_t window, std::size_t hop, bool with_lift,
                               const GainRule& rule);

// The q-th percentile over all STFT frames (centred, window, hop) of every bin of one channel,
// of the magnitude (power = false) or the squared magnitude (power = true), computed without
// holding the spectrogram.
std::vector<double> bin_percentiles(std::span<const double> channel, std::size_t window, std::size_t hop, double q,
                                    bool power);

}  // namespace velmar::restore
