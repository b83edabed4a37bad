#pragma once
// Oversampled per-sample processing with the saturators' resampling filter, one block at a
// time.
//
// The signal is interpolated by `factor` with the saturation resampler (resample_saturation:
// 48 factor + 1 Kaiser taps, beta 10, delay removed), the upsampled signal is handed to a
// causal process in consecutive blocks, and the processed signal is decimated by `factor`
// with the same filter. The upsampled signal is never held whole: each block is interpolated
// from a window of the input and decimated from a window of the processed samples, both wide
// enough for the filter's full support, so the result is exactly that of resampling whole
// signals. Both directions are polyphase (only the taps that meet real samples are
// evaluated). Any thread; the calling thread does all the work.
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace velmar::dsp {

// Called with consecutive blocks of the upsampled signal, in order, to be replaced in place
// by the processed samples.
using OversampledProcess = std::function<void(std::span<double>)>;

// resample_saturation(process(resample_saturation(x, factor, 1)), 1, factor): x.size()
// samples. factor 1 (or below) runs the process on a copy of x at the base rate.
std::vector<double> oversampled_process(std::span<const double> x, long factor, const OversampledProcess& process);

}  // namespace velmar::dsp
