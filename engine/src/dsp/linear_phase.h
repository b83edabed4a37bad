#pragma once
// Linear-phase EQ kernels and the FFT filters that apply them without delay.
//
// A kernel reproduces the magnitude of a cascade of EQ biquads (bounded to -120 .. +24 dB) at
// zero phase: an odd-length, exactly symmetric FIR whose centre tap is time zero. Filtering
// takes the full convolution from the centre tap on, so the output has the input's length,
// no latency, and the ends are filtered against silence. Pure functions, any thread (the
// calling thread does all the work).
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/audio_buffer.h"
#include "dsp/eq_band.h"

namespace velmar::dsp {

// The "live" kernel (the application's live EQ uses the same length).
inline constexpr std::size_t LINEAR_EQ_TAP_COUNT = 8193;
inline constexpr std::size_t LINEAR_EQ_FFT_SIZE = 32768;
// The longest kernel (2^23 + 1 taps).
inline constexpr std::size_t LINEAR_EQ_EXPORT_MAX_TAP_COUNT = 8388609;
// Block size of the kernel design loops.
inline constexpr std::size_t LINEAR_EQ_DESIGN_CHUNK = 32768;
// Kernels longer than this go to the partitioned filter.
inline constexpr std::size_t LINEAR_EQ_DIRECT_MAX_TAP_COUNT = 262145;
// Default partition of the partitioned filter (transforms of twice this length).
inline constexpr std::size_t LINEAR_EQ_PARTITION_BLOCK = 262144;

struct LinearPhaseKernelSize {
    std::size_t tap_count;
    std::size_t fft_size;
};

// Kernel size the designer picks for these bands (R = max(8000, fs)): taps = min(8388609,
// 2^ceil(log2(required)) + 1), required = max(512, 0.17 R) raised to 8 R / bandwidth for every
// active band (bandwidth = max(0.2, f0 / max(0.3, q)) Hz with bounded f0 and q); FFT size =
// 2^ceil(log2(k (taps - 1))), k = 2 above 262145 taps, else 4. A value given is kept.
// Disabled bands are ignored; a band is active when it is a highpass or lowpass or its bounded
// gain exceeds 0.001 dB in magnitude. Throws the design-bounds ValueError for a bad input.
LinearPhaseKernelSize linear_phase_eq_kernel_size(double fs, std::span<const EqBand> bands,
                                                  std::optional<std::size_t> tap_count = std::nullopt,
                                                  std::optional<std::size_t> fft_size = std::nullopt);

// The kernel: `tap_count` values, symmetric about index tap_count / 2. With no active band it
// is the centred unit impulse. Otherwise the zero-phase impulse response of the summed band
// magnitudes (sampled on fft_size / 2 + 1 bins) inside a Tukey window whose span depends on
// the narrowest active band (at least 512 taps, at most tap_count - 1), zero outside it; not
// renormalised. A given tap_count must be odd and >= 3 and a given fft_size even and at least
// tap_count - 1 (ValueError otherwise).
std::vector<double> linear_phase_eq_kernel(double fs, std::span<const EqBand> bands,
                                           std::optional<std::size_t> tap_count = std::nullopt,
                                           std::optional<std::size_t> fft_size = std::nullopt);

// values convolved with kernel, same length, centred: out[n] = sum_j kernel[j] x[n + c - j],
// c = (len(kernel) - 1) / 2, x = 0 outside the signal. Kernels longer than 262145 taps go to
// the partitioned filter; shorter ones use FFT overlap-add. The buffer form filters every
// channel (a stereo buffer's two as two tasks of the channel pool). Throws ValueError for an
// empty kernel.
std::vector<double> linear_phase_filter(std::span<const double> values, std::span<const double> kernel);
AudioBuffer linear_phase_filter(const AudioBuffer& values, std::span<const double> kernel);

// The same centred convolution by uniformly partitioned FFT convolution (kernel cut into
// blocks of block_size taps, transforms of 2 x block_size points): memory is the kernel's
// block spectra plus at most as many input block spectra per channel, independent of the
// song's length. The result does not depend on block_size beyond rounding. Throws ValueError
// for an empty kernel or block_size 0.
std::vector<double> partitioned_linear_phase_filter(std::span<const double> values, std::span<const double> kernel,
                                                     std::size_t block_size = LINEAR_EQ_PARTITION_BLOCK);
AudioBuffer partitioned_linear_phase_filter(const AudioBuffer& values, std::span<const double> kernel,
                                             std::size_t block_size = LINEAR_EQ_PARTITION_BLOCK);

}  // namespace velmar::dsp
