#pragma once
// Short-time Fourier transform and its inverse, and Welch power spectral density, in the
// engine's one framing convention:
// - periodic Hann window w of length N (the window of a length-N DFT period);
// - centred framing: the signal is extended by N/2 zeros at both ends and by further zeros
//   at the end until a whole number of hops fits, so frame k is centred on input sample k*H;
//   uncentred framing: frames start at 0, H, 2H, ... while a whole window fits, no padding;
// - each frame is windowed, zero-padded to the FFT size and transformed by a one-sided real
//   FFT (bin j at j * rate / fft_size Hz), and divided by sum(w): a full-scale sine centred
//   on a bin reads 0.5;
// - the inverse multiplies each frame's inverse FFT back by sum(w) and by w, overlap-adds,
//   divides by the overlap-added w^2 wherever that exceeds 1e-10, drops the N/2 leading
//   samples (centred framing) and is cut, or zero-padded, to the requested length.
// Welch: periodic Hann segments of L samples with a hop of L - floor(L/2), each segment's
// mean removed, one-sided density |X|^2 / (rate * sum(w^2)) doubled except at DC and (for
// even L) at Nyquist, averaged over the whole segments (trailing samples are dropped).
// All functions are pure; any thread may call them.
#include <complex>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace velmar::dsp {

// Periodic Hann window: w[n] = 0.5 - 0.5 cos(2 pi n / N); N = 1 gives {1}, N = 0 nothing.
std::vector<double> periodic_hann(std::size_t n);

enum class StftFraming { centred, uncentred };

// A one-sided STFT of one channel, frame-major.
struct Stft {
    std::size_t frames = 0;
    std::size_t bins = 0;  // fft_size / 2 + 1
    std::size_t window_frames = 0;
    std::size_t hop_frames = 0;
    std::size_t fft_size = 0;
    StftFraming framing = StftFraming::centred;
    std::vector<std::complex<double>> values;  // values[frame * bins + bin]

    std::complex<double>& at(std::size_t frame, std::size_t bin) { return values[frame * bins + bin]; }
    const std::complex<double>& at(std::size_t frame, std::size_t bin) const { return values[frame * bins + bin]; }
    std::span<std::complex<double>> frame(std::size_t k) { return {values.data() + k * bins, bins}; }
    std::span<const std::complex<double>> frame(std::size_t k) const { return {values.data() + k * bins, bins}; }
};

// STFT of `x` with window length `window_frames` (N >= 1), hop `hop_frames` (1 <= H), FFT size
// `fft_size` (0 means N; otherwise at least N). Centred framing always gives at least one
// frame; uncentred framing gives none when x is shorter than N. Throws value_error on
// invalid sizes.
Stft stft(std::span<const double> x, std::size_t window_frames, std::size_t hop_frames, std::size_t fft_size = 0,
          StftFraming framing = StftFraming::centred);

// Number of frames `stft` gives for a signal of `length` samples.
std::size_t stft_frame_count(std::size_t length, std::size_t window_frames, std::size_t hop_frames,
                             StftFraming framing = StftFraming::centred);

// The frames of `stft` one at a time, in order, without holding the whole transform:
// `visit(k, spectrum)` gets frame k's bins (valid during the call only). Same values as
// `stft`, bit for bit.
using StftFrameVisitor = std::function<void(std::size_t, std::span<const std::complex<double>>)>;
void stft_frames(std::span<const double> x, std::size_t window_frames, std::size_t hop_frames, std::size_t fft_size,
                 StftFraming framing, const StftFrameVisitor& visit);

// The frames stft_frames gives with centred framing for a signal of `length` samples that
// arrives a run at a time, visited in order as soon as the samples they cover are in: the same
// values, bit for bit, holding about one window of samples.
class CentredStftStream {
public:
    CentredStftStream(std::size_t length, std::size_t window_frames, std::size_t hop_frames, std::size_t fft_size,
                      StftFrameVisitor visit);
    ~CentredStftStream();
    CentredStftStream(const CentredStftStream&) = delete;
    CentredStftStream& operator=(const CentredStftStream&) = delete;
    // The next samples (`length` in all, over every call).
    void push(std::span<const double> samples);
    // Visits the frames left (those reaching past the end); call once every sample was pushed.
    void finish();

private:
    struct State;
    void visit_ready(bool all);
    std::unique_ptr<State> state_;
};

// The inverse of `stft` (any spectrum of that shape), `output_frames` samples long.
std::vector<double> istft(const Stft& z, std::size_t output_frames);

struct WelchPsd {
    std::vector<double> density;      // segment_frames / 2 + 1 bins, power per Hz
    std::size_t segment_frames = 0;   // L
    std::size_t segments = 0;         // whole segments averaged
    double bin_hz = 0.0;              // rate / L; bin j lies at j * bin_hz

    double frequency_hz(std::size_t bin) const { return static_cast<double>(bin) * bin_hz; }
};

// Welch power spectral density of `x` at `fs_hz` with segments of `segment_frames` samples
// (1 <= L <= x.size(); throws value_error otherwise).
WelchPsd welch_psd(std::span<const double> x, double fs_hz, std::size_t segment_frames);

}  // namespace velmar::dsp
