#include "dsp/causal_circuit.h"

#include <algorithm>
#include <vector>

#include "core/worker_pool.h"

namespace velmar::dsp {

namespace {

// Frames per block: long enough that handing both channels to the pool costs little, short
// enough that a block's oversampled scratch stays in cache.
constexpr std::size_t BLOCK = 8192;

}  // namespace

void run_causal_circuit(AudioBuffer& x, const CausalCircuitRun& run, const CausalCircuitBlocks& blocks) {
    const std::size_t channels = x.channel_count();
    const std::size_t n = x.frames();
    const std::size_t total = n + run.padding_frames;
    const std::size_t skip = run.delay_frames;
    std::vector<std::vector<double>> source(channels, std::vector<double>(BLOCK));
    std::vector<std::vector<double>> reference(channels, std::vector<double>(BLOCK));
    std::vector<std::vector<double>> wet(channels, std::vector<double>(BLOCK));
    std::vector<std::span<const double>> source_spans(channels);
    std::vector<std::span<double>> reference_spans(channels), wet_spans(channels);
    std::optional<CausalLevelMatch> match;
    if (run.level_match) match.emplace(run.fs, *run.level_match);
    const auto count = static_cast<double>(channels);

    for (std::size_t start = 0; start < total; start += BLOCK) {
        const std::size_t len = std::min(BLOCK, total - start);
        // Reads of frames start .. start + len - 1; every write so far went to frames below
        // start - skip, and the circuit keeps whatever delayed input it still needs.
        for (std::size_t c = 0; c < channels; ++c) {
            const std::vector<double>& in = x[c];
            double* src = source[c].data();
            for (std::size_t m = 0; m < len; ++m) src[m] = start + m < n ? in[start + m] : 0.0;
            source_spans[c] = std::span<const double>(src, len);
            reference_spans[c] = std::span<double>(reference[c].data(), len);
            wet_spans[c] = std::span<double>(wet[c].data(), len);
        }
        blocks(source_spans, reference_spans, wet_spans);
        for (std::size_t m = 0; m < len; ++m) {
            double g = 1.0;
            if (match) {
                double vd = 0.0, vw = 0.0;
                for (std::size_t c = 0; c < channels; ++c) {
                    vd += reference[c][m] * reference[c][m];
                    vw += wet[c][m] * wet[c][m];
                }
                g = (*match)(vd / count, vw / count);
            }
            const std::size_t i = start + m;
            if (i >= skip && i - skip < n) {
                for (std::size_t c = 0; c < channels; ++c) x[c][i - skip] = match ? wet[c][m] * g : wet[c][m];
            }
        }
    }
}

void run_causal_circuit(AudioBuffer& x, const CausalCircuitRun& run, const CausalCircuitBlock& block) {
    run_causal_circuit(x, run,
                       [&](std::span<const std::span<const double>> sources, std::span<const std::span<double>> references,
                           std::span<const std::span<double>> wets) {
                           const auto task = [&](std::size_t c) { block(c, sources[c], references[c], wets[c]); };
                           if (sources.size() == 2) {
                               const std::function<void()> tasks[2] = {[&] { task(0); }, [&] { task(1); }};
                               channel_pool().run_all(tasks);
                           } else {
                               for (std::size_t c = 0; c < sources.size(); ++c) task(c);
                           }
                       });
}

}  // namespace velmar::dsp
