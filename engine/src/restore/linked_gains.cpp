#include "restore/linked_gains.h"

#include <algorithm>

#include "core/worker_pool.h"
#include "dsp/column_percentile.h"
#include "dsp/spectral.h"
#include "dsp/stft_stream.h"

namespace velmar::restore {
namespace {

// Frames transformed per step: enough to keep the pool busy, small enough to stay in cache.
constexpr std::size_t BLOCK_FRAMES = 32;

void run_per_channel(std::size_t channels, const std::function<void(std::size_t)>& task) {
    std::vector<std::function<void()>> tasks;
    tasks.reserve(channels);
    for (std::size_t c = 0; c < channels; ++c) tasks.emplace_back([&task, c] { task(c); });
    channel_pool().run_all(tasks);
}

}  // namespace

AudioBuffer apply_linked_gains(const AudioBuffer& audio, std::size_t window, std::size_t hop, bool with_lift,
                               const GainRule& rule) {
    const std::size_t channels = audio.channel_count();
    const std::size_t n = audio.frames();
    AudioBuffer out(channels, n);
    if (channels == 0 || n == 0) return out;
    const std::size_t bins = window / 2 + 1;
    const std::size_t frames = dsp::stft_frame_count(n, window, hop);

    std::vector<dsp::StftAnalyzer> analyzers;
    std::vector<dsp::OverlapAddSynthesis> syntheses;
    analyzers.reserve(channels);
    syntheses.reserve(channels);
    for (std::size_t c = 0; c < channels; ++c) {
        analyzers.emplace_back(audio[c], window, hop);
        syntheses.emplace_back(window, hop, out[c]);
    }

    // Slot layout per channel: slot 0 holds the frame carried over from the previous block
    // (k0 - 1), slots 1 .. BLOCK_FRAMES the frames k0 .. k1 - 1. Gains keep two carried frames.
    const std::size_t spectrum_slots = BLOCK_FRAMES + 1;
    std::vector<std::vector<Complex>> spectra(channels, std::vector<Complex>(spectrum_slots * bins));
    std::vector<double> raw((BLOCK_FRAMES + 2) * bins, 0.0);
    std::vector<double> lift(with_lift ? (BLOCK_FRAMES + 2) * bins : 0, 0.0);
    std::vector<double> smoothed(bins);
    std::vector<std::span<Complex>> frame_spectra(channels);
    auto spectrum_at = [&](std::size_t c, std::size_t k, std::size_t k0) {
        const std::size_t slot = k + 1 - k0;  // k0 - 1 -> slot 0
        return std::span<Complex>(spectra[c].data() + slot * bins, bins);
    };
    auto raw_at = [&](std::vector<double>& v, std::size_t k, std::size_t k0) {
        const std::size_t slot = k + 2 - k0;  // k0 - 2 -> slot 0
        return std::span<double>(v.data() + slot * bins, bins);
    };
    // Final gains of frame t applied to every channel in place (the rows must exist).
    std::vector<std::vector<double>> final_gains;

    for (std::size_t k0 = 0; k0 < frames; k0 += BLOCK_FRAMES) {
        const std::size_t k1 = std::min(frames, k0 + BLOCK_FRAMES);
        run_per_channel(channels, [&](std::size_t c) {
            for (std::size_t k = k0; k < k1; ++k) analyzers[c].frame(k, spectrum_at(c, k, k0));
        });
        for (std::size_t k = k0; k < k1; ++k) {
            for (std::size_t c = 0; c < channels; ++c) frame_spectra[c] = spectrum_at(c, k, k0);
            GainFrame frame;
            frame.index = k;
            frame.spectra = frame_spectra;
            frame.gain = raw_at(raw, k, k0);
            if (with_lift) frame.lift = raw_at(lift, k, k0);
            rule(frame);
        }
        // Frames whose successor is known (all of them once the last block is in).
        const std::size_t t_begin = k0 == 0 ? 0 : k0 - 1;
        const std::size_t t_end = k1 == frames ? frames : k1 - 1;
        final_gains.resize(t_end - t_begin);
        for (std::size_t t = t_begin; t < t_end; ++t) {
            const auto before = raw_at(raw, t == 0 ? 0 : t - 1, k0);
            const auto here = raw_at(raw, t, k0);
            const auto after = raw_at(raw, std::min(t + 1, frames - 1), k0);
            auto& g = final_gains[t - t_begin];
            g.resize(bins);
            for (std::size_t b = 0; b < bins; ++b) g[b] = (before[b] + here[b] + after[b]) / 3.0;
            if (with_lift) {
                const auto l = raw_at(lift, t, k0);
                for (std::size_t b = 0; b < bins; ++b) g[b] = g[b] + (1.0 - g[b]) * l[b];
            }
        }
        run_per_channel(channels, [&](std::size_t c) {
            for (std::size_t t = t_begin; t < t_end; ++t) {
                const auto z = spectrum_at(c, t, k0);
                const auto& g = final_gains[t - t_begin];
                for (std::size_t b = 0; b < bins; ++b) z[b] *= g[b];
                syntheses[c].push(z);
            }
        });
        // Carry the last frame's spectra and the last two frames' gains into the next block.
        if (k1 < frames) {
            for (std::size_t c = 0; c < channels; ++c) {
                const auto last = spectrum_at(c, k1 - 1, k0);
                std::copy(last.begin(), last.end(), spectra[c].begin());
            }
            for (auto* v : {&raw, &lift}) {
                if (v->empty()) continue;
                const std::size_t from = (k1 - 2 + 2 - k0) * bins;  // slot of frame k1 - 2
                std::copy_n(v->begin() + static_cast<std::ptrdiff_t>(from), 2 * bins, v->begin());
            }
        }
    }
    run_per_channel(channels, [&](std::size_t c) { syntheses[c].finish(); });
    return out;
}

std::vector<double> bin_percentiles(std::span<const double> channel, std::size_t window, std::size_t hop, double q,
                                    bool power) {
    dsp::StftAnalyzer analyzer(channel, window, hop);
    const std::size_t bins = analyzer.bins();
    dsp::ColumnLowPercentile accumulator(bins, analyzer.frames(), q);
    std::vector<Complex> spectrum(bins);
    std::vector<double> row(bins);
    for (std::size_t k = 0; k < analyzer.frames(); ++k) {
        analyzer.frame(k, spectrum);
        for (std::size_t b = 0; b < bins; ++b) row[b] = power ? std::norm(spectrum[b]) : std::abs(spectrum[b]);
        accumulator.add_row(row);
    }
    return accumulator.result();
}

}  // namespace velmar::restore
