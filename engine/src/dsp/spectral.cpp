#include "dsp/spectral.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/engine_error.h"
#include "dsp/fft.h"

namespace velmar::dsp {

std::vector<double> periodic_hann(std::size_t n) {
    if (n == 1) {
        return {1.0};
    }
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        w[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    }
    return w;
}

namespace {

struct Framing {
    std::size_t lead = 0;      // offset of input sample 0 in the extended signal
    std::size_t extended = 0;  // length of the extended signal
    std::size_t frames = 0;
};

Framing framing_of(std::size_t length, std::size_t n_win, std::size_t hop, StftFraming framing) {
    if (n_win == 0 || hop == 0) {
        throw value_error("Invalid short-time Fourier transform sizes.");
    }
    Framing f;
    f.extended = length;
    if (framing == StftFraming::centred) {
        f.lead = n_win / 2;
        f.extended = length + 2 * f.lead;
        if (f.extended < n_win) {
            f.extended = n_win;
        } else {
            f.extended += (hop - (f.extended - n_win) % hop) % hop;
        }
    }
    f.frames = f.extended < n_win ? 0 : (f.extended - n_win) / hop + 1;
    return f;
}

double sum_of(const std::vector<double>& w) {
    double sum = 0.0;
    for (const double v : w) {
        sum += v;
    }
    return sum;
}

// frame[i] = x[start + i] * w[i] for i < w.size(), with x read as zero outside its bounds.
// A frame wholly inside x is copied directly, without a bounds test per sample.
void window_frame(std::span<const double> x, std::ptrdiff_t start, const std::vector<double>& w,
                  FftRealVector& frame) {
    const std::size_t n_win = w.size();
    if (start >= 0 && static_cast<std::size_t>(start) + n_win <= x.size()) {
        const double* src = x.data() + start;
        for (std::size_t i = 0; i < n_win; ++i) {
            frame[i] = src[i] * w[i];
        }
        return;
    }
    for (std::size_t i = 0; i < n_win; ++i) {
        const std::ptrdiff_t pos = start + static_cast<std::ptrdiff_t>(i);
        const double v =
            (pos >= 0 && static_cast<std::size_t>(pos) < x.size()) ? x[static_cast<std::size_t>(pos)] : 0.0;
        frame[i] = v * w[i];
    }
}

}  // namespace

std::size_t stft_frame_count(std::size_t length, std::size_t window_frames, std::size_t hop_frames,
                             StftFraming framing) {
    return framing_of(length, window_frames, hop_frames, framing).frames;
}

void stft_frames(std::span<const double> x, std::size_t window_frames, std::size_t hop_frames, std::size_t fft_size,
                 StftFraming framing, const StftFrameVisitor& visit) {
    const std::size_t n_win = window_frames;
    const std::size_t hop = hop_frames;
    const std::size_t nfft = fft_size == 0 ? n_win : fft_size;
    const Framing f = framing_of(x.size(), n_win, hop, framing);
    if (nfft < n_win) {
        throw value_error("Invalid short-time Fourier transform sizes.");
    }
    if (f.frames == 0) {
        return;
    }
    const std::vector<double> w = periodic_hann(n_win);
    const double scale = 1.0 / sum_of(w);
    const RealFft fft(nfft);
    FftRealVector frame(nfft, 0.0);
    FftComplexVector spectrum(nfft / 2 + 1);
    for (std::size_t k = 0; k < f.frames; ++k) {
        const std::size_t first = k * hop;  // in the extended signal
        window_frame(x, static_cast<std::ptrdiff_t>(first) - static_cast<std::ptrdiff_t>(f.lead), w, frame);
        fft.forward(frame, spectrum);
        for (auto& c : spectrum) {
            c *= scale;
        }
        visit(k, spectrum);
    }
}

struct CentredStftStream::State {
    std::size_t length;
    std::size_t n_win;
    std::size_t hop;
    Framing framing;
    std::vector<double> w;
    double scale;
    RealFft fft;
    FftRealVector frame;
    FftComplexVector spectrum;
    StftFrameVisitor visit;
    std::vector<double> held;     // input samples [held_first, received)
    std::size_t held_first = 0;
    std::size_t received = 0;
    std::size_t next = 0;         // first frame not yet visited
};

CentredStftStream::CentredStftStream(std::size_t length, std::size_t window_frames, std::size_t hop_frames,
                                     std::size_t fft_size, StftFrameVisitor visit) {
    const std::size_t nfft = fft_size == 0 ? window_frames : fft_size;
    const Framing f = framing_of(length, window_frames, hop_frames, StftFraming::centred);
    if (nfft < window_frames) {
        throw value_error("Invalid short-time Fourier transform sizes.");
    }
    std::vector<double> w = periodic_hann(window_frames);
    const double scale = 1.0 / sum_of(w);
    state_.reset(new State{length, window_frames, hop_frames, f, std::move(w), scale, RealFft(nfft),
                           FftRealVector(nfft, 0.0), FftComplexVector(nfft / 2 + 1), std::move(visit), {}, 0, 0, 0});
}

CentredStftStream::~CentredStftStream() = default;

void CentredStftStream::push(std::span<const double> samples) {
    State& s = *state_;
    // A window's worth at a time, so that only about one window is ever held.
    for (std::size_t done = 0; done < samples.size();) {
        const std::size_t take = std::min(samples.size() - done, s.n_win);
        s.held.insert(s.held.end(), samples.begin() + static_cast<std::ptrdiff_t>(done),
                      samples.begin() + static_cast<std::ptrdiff_t>(done + take));
        s.received += take;
        done += take;
        visit_ready(false);
    }
}

void CentredStftStream::finish() { visit_ready(true); }

void CentredStftStream::visit_ready(bool all) {
    State& s = *state_;
    const std::size_t lead = s.framing.lead;
    for (; s.next < s.framing.frames; ++s.next) {
        const std::size_t first = s.next * s.hop;  // in the extended signal
        // The frame covers input samples up to first - lead + n_win (exclusive).
        if (!all && first + s.n_win > s.received + lead) break;
        // The held input samples [held_first, min(received, length)), indexed from held_first.
        // No frame from `next` on needs a dropped sample: the trim below keeps every sample from
        // next * hop - lead on, so a start before held_first only happens while nothing has been
        // dropped, and then it lies before sample 0, in the zero padding.
        const std::size_t valid_end = std::min(s.received, s.length);
        const std::span<const double> held(s.held.data(), valid_end > s.held_first ? valid_end - s.held_first : 0);
        window_frame(held,
                     static_cast<std::ptrdiff_t>(first) - static_cast<std::ptrdiff_t>(lead) -
                         static_cast<std::ptrdiff_t>(s.held_first),
                     s.w, s.frame);
        s.fft.forward(s.frame, s.spectrum);
        for (auto& c : s.spectrum) {
            c *= s.scale;
        }
        s.visit(s.next, s.spectrum);
    }
    // Samples before the next frame's first are no longer needed.
    const std::size_t keep_from = std::min(s.received, std::max(s.held_first, s.next * s.hop > lead ? s.next * s.hop - lead : 0));
    if (keep_from > s.held_first) {
        s.held.erase(s.held.begin(), s.held.begin() + static_cast<std::ptrdiff_t>(keep_from - s.held_first));
        s.held_first = keep_from;
    }
}

Stft stft(std::span<const double> x, std::size_t window_frames, std::size_t hop_frames, std::size_t fft_size,
          StftFraming framing) {
    Stft z;
    z.window_frames = window_frames;
    z.hop_frames = hop_frames;
    z.fft_size = fft_size == 0 ? window_frames : fft_size;
    z.bins = z.fft_size / 2 + 1;
    z.framing = framing;
    z.frames = stft_frame_count(x.size(), window_frames, hop_frames, framing);
    z.values.resize(z.frames * z.bins);
    stft_frames(x, window_frames, hop_frames, fft_size, framing,
                [&z](std::size_t k, std::span<const std::complex<double>> spectrum) {
                    std::copy(spectrum.begin(), spectrum.end(), z.frame(k).begin());
                });
    return z;
}

std::vector<double> istft(const Stft& z, std::size_t output_frames) {
    std::vector<double> result(output_frames, 0.0);
    if (z.frames == 0 || z.window_frames == 0) {
        return result;
    }
    const std::size_t n_win = z.window_frames;
    const std::size_t hop = z.hop_frames;
    const std::size_t nfft = z.fft_size;
    if (z.bins != nfft / 2 + 1 || z.values.size() != z.frames * z.bins || hop == 0 || nfft < n_win) {
        throw value_error("Invalid short-time Fourier transform shape.");
    }
    const std::vector<double> w = periodic_hann(n_win);
    const double w_sum = sum_of(w);
    const std::size_t total = n_win + (z.frames - 1) * hop;
    std::vector<double> sum(total, 0.0);
    std::vector<double> norm(total, 0.0);
    const RealFft fft(nfft);
    FftComplexVector spectrum(z.bins);
    FftRealVector frame(nfft);
    // The inverse FFT is unnormalised (times nfft); undo that and the forward 1 / sum(w).
    const double scale = w_sum / static_cast<double>(nfft);
    for (std::size_t k = 0; k < z.frames; ++k) {
        const auto in = z.frame(k);
        std::copy(in.begin(), in.end(), spectrum.begin());
        fft.inverse_destroying(spectrum, frame);
        const std::size_t first = k * hop;
        for (std::size_t i = 0; i < n_win; ++i) {
            sum[first + i] += frame[i] * scale * w[i];
            norm[first + i] += w[i] * w[i];
        }
    }
    const std::size_t lead = z.framing == StftFraming::centred ? n_win / 2 : 0;
    for (std::size_t i = 0; i < output_frames && lead + i < total; ++i) {
        const double nv = norm[lead + i];
        result[i] = nv > 1e-10 ? sum[lead + i] / nv : sum[lead + i];
    }
    return result;
}

WelchPsd welch_psd(std::span<const double> x, double fs_hz, std::size_t segment_frames) {
    const std::size_t len = segment_frames;
    if (len == 0 || len > x.size()) {
        throw value_error("Welch segment length must lie between 1 and the signal length.");
    }
    if (!(fs_hz > 0.0)) {
        throw value_error("Sample rate must be a positive number.");
    }
    const std::size_t hop = len - len / 2;
    WelchPsd psd;
    psd.segment_frames = len;
    psd.segments = (x.size() - len) / hop + 1;
    psd.bin_hz = fs_hz / static_cast<double>(len);
    const std::size_t bins = len / 2 + 1;
    psd.density.assign(bins, 0.0);

    const std::vector<double> w = periodic_hann(len);
    double w_energy = 0.0;
    for (const double v : w) {
        w_energy += v * v;
    }
    const double scale = 1.0 / (fs_hz * w_energy);
    const RealFft fft(len);
    FftRealVector segment(len);
    FftComplexVector spectrum(bins);
    for (std::size_t s = 0; s < psd.segments; ++s) {
        const double* src = x.data() + s * hop;
        double mean = 0.0;
        for (std::size_t i = 0; i < len; ++i) {
            mean += src[i];
        }
        mean /= static_cast<double>(len);
        for (std::size_t i = 0; i < len; ++i) {
            segment[i] = (src[i] - mean) * w[i];
        }
        fft.forward(segment, spectrum);
        for (std::size_t b = 0; b < bins; ++b) {
            psd.density[b] += std::norm(spectrum[b]) * scale;
        }
    }
    // One-sided: every bin but DC and (for even L) Nyquist stands for two.
    const std::size_t last_doubled = len % 2 == 0 ? bins - 1 : bins;
    for (std::size_t b = 0; b < bins; ++b) {
        const double one_sided = (b >= 1 && b < last_doubled) ? 2.0 : 1.0;
        psd.density[b] = psd.density[b] * one_sided / static_cast<double>(psd.segments);
    }
    return psd;
}

}  // namespace velmar::dsp
