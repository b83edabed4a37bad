#include "processors/band_bank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "laws/combined_cut.h"

namespace velmar::dsp {
namespace {

// Frames filtered at a time into a double scratch before they are stored, and the frames per
// block of the weight stage.
constexpr std::size_t BLOCK_FRAMES = BAND_BANK_WEIGHT_FRAMES;
// The weight stage splits a chunk into ranges of at least this many frames.
constexpr std::size_t MIN_RANGE_FRAMES = 8192;
constexpr std::size_t MAX_RANGES = 24;

}  // namespace

void limit_total_weight(std::span<double> weights, double total_limit) { laws::limit_combined_cut(weights, total_limit); }

template <class Sample, class Trace>
void run_band_bank(std::span<std::vector<double>* const> channels, std::span<const SosSection> bands,
                   BandBankRule<Trace>& rule, std::size_t chunk_frames) {
    if (channels.empty() || bands.empty()) return;
    const std::size_t n = channels.front()->size();
    for (const auto* channel : channels) {
        if (channel->size() != n) throw value_error("Band bank channels must have the same length");
    }
    if (n == 0) return;
    const std::size_t channel_count = channels.size();
    const std::size_t band_count = bands.size();
    const std::size_t chunk = std::min(n, std::max<std::size_t>(1, chunk_frames));

    // Per band: one filter per channel (state carried across chunks), its band copies and trace.
    std::vector<std::vector<SosFilter>> filters(band_count);
    for (std::size_t k = 0; k < band_count; ++k) {
        filters[k].reserve(channel_count);
        for (std::size_t c = 0; c < channel_count; ++c) filters[k].emplace_back(bands.subspan(k, 1));
    }
    std::vector<std::vector<Sample>> band_copies(band_count * channel_count);
    std::vector<std::vector<Trace>> traces(band_count);

    std::size_t chunk_begin = 0;
    std::size_t chunk_count = 0;

    std::vector<std::function<void()>> band_tasks;
    band_tasks.reserve(band_count);
    for (std::size_t k = 0; k < band_count; ++k) {
        band_tasks.emplace_back([&, k] {
            std::vector<Trace>& trace = traces[k];
            if (trace.size() < chunk) trace.resize(chunk);
            std::array<double, BLOCK_FRAMES> scratch;
            for (std::size_t c = 0; c < channel_count; ++c) {
                std::vector<Sample>& copy = band_copies[k * channel_count + c];
                if (copy.size() < chunk) copy.resize(chunk);
                const double* in = channels[c]->data() + chunk_begin;
                for (std::size_t b = 0; b < chunk_count; b += BLOCK_FRAMES) {
                    const std::size_t m = std::min(BLOCK_FRAMES, chunk_count - b);
                    filters[k][c].process(std::span<const double>(in + b, m), std::span<double>(scratch.data(), m));
                    for (std::size_t i = 0; i < m; ++i) {
                        const auto v = static_cast<Sample>(scratch[i]);
                        copy[b + i] = v;
                        const auto a = static_cast<Trace>(std::abs(v));
                        trace[b + i] = c == 0 ? a : std::max(trace[b + i], a);
                    }
                }
            }
            rule.band_trace(k, std::span<Trace>(trace.data(), chunk_count));
        });
    }

    std::vector<std::span<const double>> chunk_view(channel_count);
    while (chunk_begin < n) {
        chunk_count = std::min(chunk, n - chunk_begin);
        for (std::size_t c = 0; c < channel_count; ++c) {
            chunk_view[c] = std::span<const double>(channels[c]->data() + chunk_begin, chunk_count);
        }
        rule.begin_chunk(chunk_view);
        band_pool().run_all(band_tasks);

        // Weights and subtraction over disjoint frame ranges.
        const std::size_t ranges =
            std::clamp<std::size_t>(chunk_count / MIN_RANGE_FRAMES, 1, MAX_RANGES);
        const std::size_t range_frames = (chunk_count + ranges - 1) / ranges;
        std::vector<std::function<void()>> range_tasks;
        range_tasks.reserve(ranges);
        for (std::size_t r = 0; r < ranges; ++r) {
            const std::size_t first = r * range_frames;
            if (first >= chunk_count) break;
            const std::size_t last = std::min(chunk_count, first + range_frames);
            range_tasks.emplace_back([&, first, last] {
                std::vector<double> weight_store(band_count * BLOCK_FRAMES);
                std::vector<double*> weight_rows(band_count);
                std::vector<const Trace*> trace_rows(band_count);
                std::array<bool, BLOCK_FRAMES> active;
                std::array<double, BLOCK_FRAMES> sum;
                for (std::size_t b = first; b < last; b += BLOCK_FRAMES) {
                    const std::size_t m = std::min(BLOCK_FRAMES, last - b);
                    for (std::size_t k = 0; k < band_count; ++k) {
                        weight_rows[k] = weight_store.data() + k * BLOCK_FRAMES;
                        trace_rows[k] = traces[k].data() + b;
                    }
                    rule.weights(b, m, trace_rows, weight_rows);
                    bool any = false;
                    for (std::size_t i = 0; i < m; ++i) {
                        bool on = false;
                        for (std::size_t k = 0; k < band_count; ++k) on = on || weight_rows[k][i] != 0.0;
                        active[i] = on;
                        any = any || on;
                    }
                    if (!any) continue;
                    // Band-major accumulation: each frame still sums its bands in band order.
                    for (std::size_t c = 0; c < channel_count; ++c) {
                        std::fill(sum.begin(), sum.begin() + static_cast<std::ptrdiff_t>(m), 0.0);
                        for (std::size_t k = 0; k < band_count; ++k) {
                            const Sample* copy = band_copies[k * channel_count + c].data() + b;
                            const double* w = weight_rows[k];
                            for (std::size_t i = 0; i < m; ++i) sum[i] += static_cast<double>(copy[i]) * w[i];
                        }
                        double* out = channels[c]->data() + chunk_begin + b;
                        for (std::size_t i = 0; i < m; ++i) {
                            if (active[i]) out[i] -= sum[i];
                        }
                    }
                }
            });
        }
        band_pool().run_all(range_tasks);
        chunk_begin += chunk_count;
    }
}

template void run_band_bank<float, float>(std::span<std::vector<double>* const>, std::span<const SosSection>,
                                          BandBankRule<float>&, std::size_t);
template void run_band_bank<double, float>(std::span<std::vector<double>* const>, std::span<const SosSection>,
                                           BandBankRule<float>&, std::size_t);
template void run_band_bank<double, double>(std::span<std::vector<double>* const>, std::span<const SosSection>,
                                            BandBankRule<double>&, std::size_t);

}  // namespace velmar::dsp
