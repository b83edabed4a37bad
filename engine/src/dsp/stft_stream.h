#pragma once
// The centred short-time Fourier transform of dsp/spectral.h one frame at a time, for tools that
// must not hold a whole song's spectrogram: `StftAnalyzer` gives any frame on demand and
// `OverlapAddSynthesis` inverts frames in order, writing each output sample as soon as no later
// frame reaches it. Both give bit for bit the values of `stft` and `istft` with centred framing
// and the FFT size equal to the window length.
//
// An object belongs to one thread at a time; separate objects may run concurrently.
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "dsp/fft.h"

namespace velmar::dsp {

class StftAnalyzer {
public:
    // `signal` must outlive the analyzer. window_frames N >= 1, hop_frames H >= 1 (ValueError
    // otherwise).
    StftAnalyzer(std::span<const double> signal, std::size_t window_frames, std::size_t hop_frames);

    std::size_t frames() const { return frames_; }
    std::size_t bins() const { return window_ / 2 + 1; }
    std::size_t window_frames() const { return window_; }
    std::size_t hop_frames() const { return hop_; }

    // Frame k (< frames()): the windowed samples centred on input sample k H, transformed and
    // divided by the window's sum. `out` holds bins() values.
    void frame(std::size_t k, std::span<Complex> out);

private:
    std::span<const double> signal_;
    std::size_t window_;
    std::size_t hop_;
    std::size_t lead_;
    std::size_t frames_;
    double scale_;
    std::vector<double> w_;
    RealFft fft_;
    FftRealVector buffer_;
};

class OverlapAddSynthesis {
public:
    // Writes the inverse of a centred STFT (window N, hop H) of `output.size()` samples into
    // `output`, which must stay alive until finish(); samples are written in order.
    OverlapAddSynthesis(std::size_t window_frames, std::size_t hop_frames, std::span<double> output);

    // Adds the next frame (frames are taken in order 0, 1, 2, ...); `spectrum` holds N/2 + 1
    // bins and may be overwritten.
    void push(std::span<Complex> spectrum);
    // Writes every remaining sample (zeros beyond the last frame's reach).
    void finish();

private:
    void flush_until(std::size_t extended_end);

    std::size_t window_;
    std::size_t hop_;
    std::size_t lead_;
    std::span<double> output_;
    std::vector<double> w_;
    double scale_;
    RealFft fft_;
    FftRealVector buffer_;
    // Ring of the overlap-added sums and squared-window norms, indexed by extended position mod N.
    std::vector<double> sum_;
    std::vector<double> norm_;
    std::size_t frames_pushed_ = 0;
    std::size_t flushed_ = 0;  // extended positions below this are written out
};

}  // namespace velmar::dsp
