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
#include <optional>
#include <span>
#include <vector>

#include "dsp/resample.h"

namespace velmar::dsp {

// Called with consecutive blocks of the upsampled signal, in order, to be replaced in place
// by the processed samples.
using OversampledProcess = std::function<void(std::span<double>)>;

// resample_saturation(process(resample_saturation(x, factor, 1)), 1, factor): x.size()
// samples. factor 1 (or below) runs the process on a copy of x at the base rate.
std::vector<double> oversampled_process(std::span<const double> x, long factor, const OversampledProcess& process);

// oversampled_process fed a piece of x at a time, for a signal of `total` samples known in
// advance: the same blocks, the same process calls and the same samples out, in order, as
// soon as they are final (a block and a few samples behind the input). Holds a few blocks,
// whatever the length.
class OversampledStream {
public:
    OversampledStream(std::size_t total, long factor, OversampledProcess process);
    OversampledStream(const OversampledStream&) = delete;
    OversampledStream& operator=(const OversampledStream&) = delete;

    // Takes the next samples of x (no more than `total` in all) and appends the outputs that
    // became final to `out`; once all `total` samples are in, every output has been given.
    void push(std::span<const double> in, std::vector<double>& out);

private:
    void run_ready_blocks(std::vector<double>& out);
    void run_block(std::vector<double>& out);

    std::size_t total_;
    std::size_t factor_;
    OversampledProcess process_;
    std::vector<double> h_up_, h_;
    std::optional<PolyphaseResampler> up_, down_;
    std::size_t half_ = 0;
    std::vector<double> input_;   // x[input_base_ .. received_)
    std::size_t input_base_ = 0;
    std::size_t received_ = 0;
    std::size_t block_start_ = 0;  // the next block's first sample
    std::vector<double> window_;   // processed upsampled samples w0_ .. of the blocks run so far
    std::size_t w0_ = 0;
    std::size_t next_ = 0;  // first output not yet given
};

}  // namespace velmar::dsp
