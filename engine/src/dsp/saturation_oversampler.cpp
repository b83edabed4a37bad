#include "dsp/saturation_oversampler.h"

#include <algorithm>

#include "dsp/fir_design.h"
#include "dsp/resample.h"

namespace velmar::dsp {

namespace {

// Base-rate frames per block.
constexpr std::size_t SATURATION_OVERSAMPLER_BLOCK = 4096;

}  // namespace

std::vector<double> oversampled_process(std::span<const double> x, long factor, const OversampledProcess& process) {
    const std::size_t n = x.size();
    if (factor <= 1) {
        std::vector<double> y(x.begin(), x.end());
        for (std::size_t start = 0; start < n; start += SATURATION_OVERSAMPLER_BLOCK) {
            process(std::span<double>(y).subspan(start, std::min(SATURATION_OVERSAMPLER_BLOCK, n - start)));
        }
        return y;
    }
    const auto f = static_cast<std::size_t>(factor);
    // The saturation resampler's filter (as resample_saturation designs it for (factor, 1)
    // and (1, factor)): gain `factor` for interpolation, 1 for decimation.
    const std::vector<double> h = kaiser_lowpass(48 * f + 1, 1.0 / static_cast<double>(factor), 10.0);
    std::vector<double> h_up(h);
    for (double& v : h_up) v *= static_cast<double>(factor);
    const PolyphaseResampler up(h_up, factor, 1);
    const PolyphaseResampler down(h, 1, factor);
    const std::size_t half = 24 * f;  // filter half-length, upsampled samples
    // Base frames either side of a block that the interpolation of the block reads.
    constexpr std::size_t MARGIN = 26;
    const std::size_t total = f * n;

    std::vector<double> y(n);
    std::vector<double> window;  // processed upsampled samples w0 .. t_end - 1
    std::size_t w0 = 0;
    std::size_t next = 0;  // first output not yet written
    for (std::size_t a = 0; a < n; a += SATURATION_OVERSAMPLER_BLOCK) {
        const std::size_t b = std::min(n, a + SATURATION_OVERSAMPLER_BLOCK);
        const std::size_t s = a > MARGIN ? a - MARGIN : 0;
        const std::size_t e = std::min(n, b + MARGIN);
        // Upsampled samples f s .. f e - 1; those of this block have their full support
        // inside the window (or meet the true ends of the signal).
        std::vector<double> upsampled = up.process(x.subspan(s, e - s));
        const std::span<double> block(upsampled.data() + f * (a - s), f * (b - a));
        process(block);
        window.insert(window.end(), block.begin(), block.end());

        const std::size_t t_end = f * b;
        const std::size_t ready = t_end == total ? n : (t_end > half ? (t_end - 1 - half) / f + 1 : 0);
        if (ready <= next) continue;
        // Outputs next .. ready - 1 read processed samples k f - half .. k f + half, all inside
        // the window (or beyond the true ends, where they count as zero).
        const std::vector<double> decimated = down.process(window);
        const std::size_t first = w0 / f;
        for (std::size_t k = next; k < ready; ++k) y[k] = decimated[k - first];
        next = ready;
        const std::size_t new_w0 = next * f > half ? next * f - half : 0;
        window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(new_w0 - w0));
        w0 = new_w0;
    }
    return y;
}

}  // namespace velmar::dsp
