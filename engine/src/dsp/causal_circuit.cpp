#include "dsp/causal_circuit.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "core/worker_pool.h"

namespace velmar::dsp {

namespace {

// Frames per block: long enough that handing both channels to the pool costs little, short
// enough that a block's oversampled scratch stays in cache.
constexpr std::size_t BLOCK = 8192;

// The level match of one block of the circuit's output and its writes into the song: output
// frame start + m is song frame start + m - skip (frames before skip or past the song dropped).
void join_block(AudioBuffer& x, const std::vector<std::vector<double>>& reference,
                const std::vector<std::vector<double>>& wet, std::size_t start, std::size_t len, std::size_t skip,
                std::optional<CausalLevelMatch>& match) {
    const std::size_t channels = x.channel_count();
    const std::size_t n = x.frames();
    const auto count = static_cast<double>(channels);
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
        join_block(x, reference, wet, start, len, skip, match);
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

void run_causal_circuit(AudioBuffer& x, const CausalCircuitRun& run, const CausalCircuitSteps& steps) {
    const std::size_t channels = x.channel_count();
    const std::size_t n = x.frames();
    const std::size_t total = n + run.padding_frames;
    const std::size_t skip = run.delay_frames;
    const std::size_t blocks = (total + BLOCK - 1) / BLOCK;
    const auto block_start = [](std::size_t k) { return k * BLOCK; };
    const auto block_size = [total](std::size_t k) { return std::min(BLOCK, total - k * BLOCK); };
    // Two of each buffer: block k uses slot k % 2, and a round touches blocks r, r - 1 and r - 2
    // (the source of the first two, the reference and wet of the last two).
    const auto buffers = [channels] {
        return std::array<std::vector<std::vector<double>>, 2>{std::vector<std::vector<double>>(channels, std::vector<double>(BLOCK)),
                                                               std::vector<std::vector<double>>(channels, std::vector<double>(BLOCK))};
    };
    auto source = buffers();
    auto reference = buffers();
    auto wet = buffers();
    std::optional<CausalLevelMatch> match;
    if (run.level_match) match.emplace(run.fs, *run.level_match);
    // The level match of block k and its writes, frames below start(k) + len - skip: below
    // every frame a later block reads.
    const auto join = [&](std::size_t k) {
        join_block(x, reference[k % 2], wet[k % 2], block_start(k), block_size(k), skip, match);
    };
    WorkerPool& pool = side_by_side_pool();
    std::vector<std::function<void()>> tasks;
    for (std::size_t r = 0; r < blocks + 2; ++r) {
        tasks.clear();
        if (r < blocks) {
            // Block r is read before any task of the round runs; the joins so far wrote only
            // frames below block r - 1.
            const std::size_t start = block_start(r);
            const std::size_t len = block_size(r);
            for (std::size_t c = 0; c < channels; ++c) {
                const std::vector<double>& in = x[c];
                double* src = source[r % 2][c].data();
                for (std::size_t m = 0; m < len; ++m) src[m] = start + m < n ? in[start + m] : 0.0;
                tasks.emplace_back([&, c, r, len] {
                    steps.first(c, r % 2, std::span<const double>(source[r % 2][c].data(), len));
                });
            }
        }
        if (r >= 1 && r - 1 < blocks) {
            const std::size_t k = r - 1;
            const std::size_t len = block_size(k);
            for (std::size_t c = 0; c < channels; ++c) {
                tasks.emplace_back([&, c, k, len] {
                    const std::size_t slot = k % 2;
                    steps.second(c, slot, std::span<const double>(source[slot][c].data(), len),
                                 std::span<double>(reference[slot][c].data(), len),
                                 std::span<double>(wet[slot][c].data(), len));
                });
            }
        }
        if (r >= 2) tasks.emplace_back([&, r] { join(r - 2); });
        pool.run_all(tasks);
    }
}

}  // namespace velmar::dsp
