#pragma once
// Rational polyphase resampling (up / down, whole numbers >= 1).
//
// Conceptually: insert up - 1 zeros after every input sample, convolve with a linear-phase
// low-pass FIR (gain `up`, so levels are kept), keep every down-th sample. It is computed as
// a polyphase filter (only the taps that meet real samples), never by zero-stuffing. The
// filter's delay is removed exactly: output sample k lies at input time k * down / up from
// the first input sample, and samples outside the input count as zero. The output has
// ceil(n * up / down) samples. up and down are first divided by their greatest common
// divisor; when both become 1 the input is returned as a copy.
#include <cstddef>
#include <span>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::dsp {

// ceil(n * up / down) after reducing up / down.
std::size_t resampled_length(std::size_t n, long up, long down);

// A polyphase resampler for one filter; reusable and safe to share between threads.
class PolyphaseResampler {
public:
    // taps: the FIR at the upsampled rate, already including the gain `up` (odd length; the
    // delay removed is (taps - 1) / 2 upsampled samples). up and down are used as given.
    PolyphaseResampler(std::span<const double> taps, long up, long down);
    std::vector<double> process(std::span<const double> x) const;
    // Samples a process() of `x` gives.
    std::size_t output_length(std::size_t n) const;
    // Output samples [first, end) of process(x) into `out` (end - first values), bit for bit.
    void process_range(std::span<const double> x, std::size_t first, std::size_t end, std::span<double> out) const;

private:
    long up_;
    long down_;
    long half_;
    std::vector<std::vector<double>> phases_;  // phase p: taps p, p + up, ... in reverse order
};

// Standard filter: m = max(up, down) after reduction, 20 m + 1 taps, cut-off at 1/m of the
// upsampled Nyquist frequency (the lower of the two rates' Nyquist frequencies), Kaiser
// window beta = 5, unity gain at 0 Hz, times up.
// A two-channel buffer runs as two tasks on `channel_pool`; any other shape in the calling
// thread. Throws ValueError when up or down is below 1.
AudioBuffer resample_poly_stereo(const AudioBuffer& x, long up, long down);
std::vector<double> resample_poly_stereo(std::span<const double> x, long up, long down);
// resample_poly_stereo's result in `x` itself, one channel at a time (each computed in pieces
// on `piece_pool`), so that at most one resampled channel is held beside the buffer instead of a
// whole second buffer. Same failures.
void resample_poly_in_place(AudioBuffer& x, long up, long down);

// Sharper filter for the saturators' oversampling: m = max(up, down) of the factors as given,
// 48 m + 1 taps, cut-off at 1/m of the upsampled Nyquist frequency, Kaiser beta = 10 (stop
// band more than 90 dB down), unity gain at 0 Hz, times up (after reduction). All channels
// in the calling thread.
AudioBuffer resample_saturation(const AudioBuffer& x, long up, long down);
std::vector<double> resample_saturation(std::span<const double> x, long up, long down);

}  // namespace velmar::dsp
