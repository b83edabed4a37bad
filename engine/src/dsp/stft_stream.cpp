#include "dsp/stft_stream.h"

#include <algorithm>

#include "core/engine_error.h"
#include "dsp/spectral.h"

namespace velmar::dsp {
namespace {

double window_sum(const std::vector<double>& w) {
    double sum = 0.0;
    for (const double v : w) sum += v;
    return sum;
}

}  // namespace

StftAnalyzer::StftAnalyzer(std::span<const double> signal, std::size_t window_frames, std::size_t hop_frames)
    : signal_(signal),
      window_(window_frames),
      hop_(hop_frames),
      lead_(window_frames / 2),
      frames_(stft_frame_count(signal.size(), window_frames, hop_frames, StftFraming::centred)),
      w_(periodic_hann(window_frames)),
      fft_(std::max<std::size_t>(window_frames, 1)),
      buffer_(window_frames, 0.0) {
    scale_ = 1.0 / window_sum(w_);
}

void StftAnalyzer::frame(std::size_t k, std::span<Complex> out) {
    const std::size_t first = k * hop_;  // in the extended signal
    const std::size_t n = signal_.size();
    if (first >= lead_ && first - lead_ + window_ <= n) {
        const double* src = signal_.data() + (first - lead_);
        for (std::size_t i = 0; i < window_; ++i) buffer_[i] = src[i] * w_[i];
    } else {
        for (std::size_t i = 0; i < window_; ++i) {
            const std::size_t pos = first + i;
            const double v = (pos >= lead_ && pos - lead_ < n) ? signal_[pos - lead_] : 0.0;
            buffer_[i] = v * w_[i];
        }
    }
    fft_.forward(buffer_, out);
    for (auto& c : out) c *= scale_;
}

OverlapAddSynthesis::OverlapAddSynthesis(std::size_t window_frames, std::size_t hop_frames,
                                         std::span<double> output)
    : window_(window_frames),
      hop_(hop_frames),
      lead_(window_frames / 2),
      output_(output),
      w_(periodic_hann(window_frames)),
      fft_(std::max<std::size_t>(window_frames, 1)),
      buffer_(window_frames, 0.0),
      sum_(window_frames, 0.0),
      norm_(window_frames, 0.0) {
    if (window_frames == 0 || hop_frames == 0) throw value_error("Invalid short-time Fourier transform sizes.");
    // The inverse FFT is unnormalised (times N); undo that and the forward 1 / sum(w).
    scale_ = window_sum(w_) / static_cast<double>(window_frames);
}

void OverlapAddSynthesis::push(std::span<Complex> spectrum) {
    const std::size_t first = frames_pushed_ * hop_;
    // Positions below `first` receive nothing from this frame or any later one.
    flush_until(first);
    fft_.inverse_destroying(spectrum, buffer_);
    for (std::size_t i = 0; i < window_; ++i) {
        const std::size_t slot = (first + i) % window_;
        sum_[slot] += buffer_[i] * scale_ * w_[i];
        norm_[slot] += w_[i] * w_[i];
    }
    ++frames_pushed_;
}

void OverlapAddSynthesis::flush_until(std::size_t extended_end) {
    for (; flushed_ < extended_end; ++flushed_) {
        const std::size_t slot = flushed_ % window_;
        if (flushed_ >= lead_ && flushed_ - lead_ < output_.size()) {
            const double nv = norm_[slot];
            output_[flushed_ - lead_] = nv > 1e-10 ? sum_[slot] / nv : sum_[slot];
        }
        sum_[slot] = 0.0;
        norm_[slot] = 0.0;
    }
}

void OverlapAddSynthesis::finish() {
    const std::size_t reach = frames_pushed_ == 0 ? 0 : (frames_pushed_ - 1) * hop_ + window_;
    flush_until(reach);
    // Beyond the last frame's reach the inverse holds zeros.
    for (std::size_t i = flushed_ > lead_ ? flushed_ - lead_ : 0; i < output_.size(); ++i) output_[i] = 0.0;
}

}  // namespace velmar::dsp
