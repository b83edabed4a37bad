#pragma once
// The block kernels of the peak interpolation of true_peak.h, each in a portable form and in
// AVX2 and AVX-512 forms picked once at start-up by what the processor has. A block is
// `count` input frames (at most PEAK_KERNEL_BLOCK) whose padded input starts at `padded`:
// frame k reads padded[k .. k + 2 PEAK_KERNEL_REACH]; `bank` holds the polyphase filter,
// PEAK_KERNEL_TAPS coefficients per phase, `factor` phases. Every width gives the same bits.
#include <cstddef>

namespace velmar::dsp {

inline constexpr std::size_t PEAK_KERNEL_REACH = 10;
inline constexpr std::size_t PEAK_KERNEL_TAPS = 2 * PEAK_KERNEL_REACH + 1;
inline constexpr std::size_t PEAK_KERNEL_BLOCK = 2048;

// The larger of `floor` and the largest magnitude of the block's interpolated samples; runs
// whose bound (`gain` times their largest input magnitude, peak_floor.h) does not exceed the
// running value are not interpolated.
double peak_above_in_block(const double* padded, std::size_t count, const double* bank, std::size_t factor,
                           double gain, double floor);
double peak_above_in_block(const float* padded, std::size_t count, const float* bank, std::size_t factor,
                           double gain, double floor);
// out[k]: the larger of `floor` and the largest magnitude of frame k's interpolated samples
// (a NaN sample passes over); with a floor above zero, runs whose bound does not exceed it
// read the floor without being interpolated.
void frame_peaks_in_block(const double* padded, std::size_t count, const double* bank, std::size_t factor,
                          double gain, double floor, double* out);
void frame_peaks_in_block(const float* padded, std::size_t count, const float* bank, std::size_t factor,
                          double gain, double floor, double* out);
// out[k * factor + p]: the interpolated samples.
void interpolate_peak_block(const double* padded, std::size_t count, const double* bank, std::size_t factor,
                            double* out);
void interpolate_peak_block(const float* padded, std::size_t count, const float* bank, std::size_t factor,
                            float* out);

}  // namespace velmar::dsp
