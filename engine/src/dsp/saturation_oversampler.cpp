#include "dsp/saturation_oversampler.h"

#include <algorithm>
#include <utility>

#include "dsp/fir_design.h"
#include "dsp/resample.h"

namespace velmar::dsp {

namespace {

// Base-rate frames per block.
constexpr std::size_t SATURATION_OVERSAMPLER_BLOCK = 4096;
// Base frames either side of a block that the interpolation of the block reads.
constexpr std::size_t SATURATION_OVERSAMPLER_MARGIN = 26;

}  // namespace

OversampledStream::OversampledStream(std::size_t total, long factor, OversampledProcess process)
    : total_(total), factor_(factor <= 1 ? 1 : static_cast<std::size_t>(factor)), process_(std::move(process)) {
    if (factor_ > 1) {
        // The saturation resampler's filter (as resample_saturation designs it for (factor, 1)
        // and (1, factor)): gain `factor` for interpolation, 1 for decimation.
        h_ = kaiser_lowpass(48 * factor_ + 1, 1.0 / static_cast<double>(factor_), 10.0);
        h_up_ = h_;
        for (double& v : h_up_) v *= static_cast<double>(factor_);
        half_ = 24 * factor_;  // filter half-length, upsampled samples
        up_.emplace(h_up_, static_cast<long>(factor_), 1);
        down_.emplace(h_, 1, static_cast<long>(factor_));
    }
}

void OversampledStream::push(std::span<const double> in, std::vector<double>& out) {
    // A block's worth at a time, so that only a block and its margins are ever kept.
    while (!in.empty()) {
        const std::size_t take = std::min(in.size(), SATURATION_OVERSAMPLER_BLOCK);
        input_.insert(input_.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(take));
        received_ += take;
        in = in.subspan(take);
        run_ready_blocks(out);
    }
}

void OversampledStream::run_ready_blocks(std::vector<double>& out) {
    const std::size_t margin = factor_ > 1 ? SATURATION_OVERSAMPLER_MARGIN : 0;
    while (block_start_ < total_) {
        const std::size_t b = std::min(total_, block_start_ + SATURATION_OVERSAMPLER_BLOCK);
        if (received_ < std::min(total_, b + margin)) break;
        run_block(out);
        block_start_ = b;
        // Keep what the next block's interpolation reads.
        const std::size_t keep_from = block_start_ > margin ? block_start_ - margin : 0;
        if (keep_from > input_base_) {
            input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(keep_from - input_base_));
            input_base_ = keep_from;
        }
    }
}

void OversampledStream::run_block(std::vector<double>& out) {
    const std::size_t n = total_;
    const std::size_t a = block_start_;
    const std::size_t b = std::min(n, a + SATURATION_OVERSAMPLER_BLOCK);
    if (factor_ == 1) {
        const std::size_t first = out.size();
        out.insert(out.end(), input_.begin() + static_cast<std::ptrdiff_t>(a - input_base_),
                   input_.begin() + static_cast<std::ptrdiff_t>(b - input_base_));
        process_(std::span<double>(out).subspan(first, b - a));
        return;
    }
    const std::size_t f = factor_;
    const std::size_t total = f * n;
    const std::size_t s = a > SATURATION_OVERSAMPLER_MARGIN ? a - SATURATION_OVERSAMPLER_MARGIN : 0;
    const std::size_t e = std::min(n, b + SATURATION_OVERSAMPLER_MARGIN);
    // Upsampled samples f s .. f e - 1; those of this block have their full support
    // inside the window (or meet the true ends of the signal).
    std::vector<double> upsampled = up_->process(std::span<const double>(input_).subspan(s - input_base_, e - s));
    const std::span<double> block(upsampled.data() + f * (a - s), f * (b - a));
    process_(block);
    window_.insert(window_.end(), block.begin(), block.end());

    const std::size_t t_end = f * b;
    const std::size_t ready = t_end == total ? n : (t_end > half_ ? (t_end - 1 - half_) / f + 1 : 0);
    if (ready <= next_) return;
    // Outputs next .. ready - 1 read processed samples k f - half .. k f + half, all inside
    // the window (or beyond the true ends, where they count as zero).
    const std::vector<double> decimated = down_->process(window_);
    const std::size_t first = w0_ / f;
    for (std::size_t k = next_; k < ready; ++k) out.push_back(decimated[k - first]);
    next_ = ready;
    const std::size_t new_w0 = next_ * f > half_ ? next_ * f - half_ : 0;
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(new_w0 - w0_));
    w0_ = new_w0;
}

std::vector<double> oversampled_process(std::span<const double> x, long factor, const OversampledProcess& process) {
    std::vector<double> y;
    y.reserve(x.size());
    OversampledStream stream(x.size(), factor, process);
    stream.push(x, y);
    return y;
}

}  // namespace velmar::dsp
