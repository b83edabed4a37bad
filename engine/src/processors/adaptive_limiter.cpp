#include "processors/adaptive_limiter.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/engine_error.h"
#include "dsp/band_split.h"
#include "dsp/iir_filter.h"
#include "dsp/sos_lanes.h"
#include "processors/limiter.h"
#include "core/worker_pool.h"

namespace velmar::dsp {
namespace {

constexpr std::array<double, 3> CROSSOVERS_HZ{120.0, 600.0, 4000.0};

// The crossover cascade of one channel, sample by sample with every filter's state carried.
// The two filters that read the same signal share a vector (each lane exactly a SosFilter):
// band split low | low-mid | high-mid | high, and the all-pass pairs (low-pass plus
// high-pass of one crossover) that align the lower bands' phase with the crossovers above.
void split_channel(std::span<const double> in, double fs, std::array<std::span<double>, ADAPTIVE_BAND_COUNT> out) {
    std::array<std::vector<SosSection>, 3> lp, hp;
    for (std::size_t k = 0; k < 3; ++k) {
        lp[k] = lr4(fs, CROSSOVERS_HZ[k], CrossoverSide::low);
        hp[k] = lr4(fs, CROSSOVERS_HZ[k], CrossoverSide::high);
    }
    CascadePair<2> first(lp[0], hp[0]);     // input -> [low, rest]
    CascadePair<2> second_lp(lp[1], lp[1]);  // [low, rest] -> [all-pass low part, low-mid]
    CascadePair<2> second_hp(hp[1], hp[1]);  // [low, rest] -> [all-pass high part, rest above]
    CascadePair<2> third_lp(lp[2], lp[2]);   // [low, low-mid] through the upper all-pass
    CascadePair<2> third_hp(hp[2], hp[2]);
    CascadePair<2> top(lp[2], hp[2]);        // rest above -> [high-mid, high]
    double* low = out[0].data();
    double* low_mid = out[1].data();
    double* high_mid = out[2].data();
    double* high = out[3].data();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const DoublePair low_rest = first.step(DoublePair{in[i], in[i]});
        const DoublePair l1 = second_lp.step(low_rest);
        const DoublePair h1 = second_hp.step(low_rest);
        // [low through the 600 Hz all-pass, low-mid]
        const DoublePair lower{l1[0] + h1[0], l1[1]};
        const DoublePair l2 = third_lp.step(lower);
        const DoublePair h2 = third_hp.step(lower);
        const DoublePair upper = top.step(DoublePair{h1[1], h1[1]});
        low[i] = l2[0] + h2[0];
        low_mid[i] = l2[1] + h2[1];
        high_mid[i] = upper[0];
        high[i] = upper[1];
    }
}

}  // namespace

namespace {

// Splits `input` into bands[0..3] (sized like it already); bands[0] may be `input` itself,
// since each sample is read before the low band's sample at the same index is written.
void split_into(const AudioBuffer& input, double fs, std::array<AudioBuffer, ADAPTIVE_BAND_COUNT>& bands) {
    const auto split = [&](std::size_t c) {
        split_channel(input[c], fs, {bands[0][c], bands[1][c], bands[2][c], bands[3][c]});
    };
    if (input.channel_count() == 2) {
        // Left and right as two tasks on the channel pool; each writes only its own channel.
        const std::function<void()> tasks[] = {[&] { split(0); }, [&] { split(1); }};
        channel_pool().run_all(tasks);
    } else {
        for (std::size_t c = 0; c < input.channel_count(); ++c) split(c);
    }
}

}  // namespace

std::array<AudioBuffer, ADAPTIVE_BAND_COUNT> split_adaptive_bands(const AudioBuffer& x, double fs) {
    std::array<AudioBuffer, ADAPTIVE_BAND_COUNT> bands;
    for (auto& b : bands) b = AudioBuffer(x.channel_count(), x.frames());
    split_into(x, fs, bands);
    return bands;
}

std::array<std::vector<double>, ADAPTIVE_BAND_COUNT> couple_adaptive_gains(
    std::array<std::vector<double>, ADAPTIVE_BAND_COUNT> gains) {
    const std::size_t n = gains[0].size();
    for (const auto& g : gains) {
        if (g.size() != n) throw value_error("Adaptive limiter band envelopes must have the same length");
    }
    // Frame by frame from that frame's uncoupled values, so coupling in place reads the same
    // snapshot for every band.
    std::array<double, ADAPTIVE_BAND_COUNT> own, floored;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
            own[b] = gains[b][i];
            floored[b] = std::max(own[b], 1e-12);
        }
        for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
            double neighbour;
            if (b == 0) {
                neighbour = floored[1];
            } else if (b + 1 == ADAPTIVE_BAND_COUNT) {
                neighbour = floored[b - 1];
            } else {
                neighbour = std::sqrt(floored[b - 1] * floored[b + 1]);
            }
            gains[b][i] = std::min(own[b], neighbour * ADAPTIVE_COUPLING_MARGIN);
        }
    }
    return gains;
}

namespace {

// Everything after the band split.
AdaptiveLimitResult limit_bands(std::array<AudioBuffer, ADAPTIVE_BAND_COUNT> bands, double fs,
                                const AdaptiveLimiterSettings& s) {
    AdaptiveLimitResult result;
    LimiterSettings band_settings;
    band_settings.ceiling_db = s.ceiling_db;
    band_settings.lookahead_ms = s.lookahead_ms;
    band_settings.release_ms = s.release_ms;
    band_settings.oversample = std::max(1, s.oversample / 2);
    band_settings.processing_revision = s.processing_revision;
    // The four band envelopes at once, one task per band on the band pool.
    std::array<std::vector<double>, ADAPTIVE_BAND_COUNT> gains;
    {
        std::vector<std::function<void()>> tasks;
        for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
            tasks.emplace_back([&, b] { gains[b] = limit_envelope_gain(bands[b], fs, band_settings); });
        }
        band_pool().run_all(tasks);
    }
    const auto coupled = couple_adaptive_gains(std::move(gains));

    // Sum the gained bands in band order, reusing the low band's storage.
    AudioBuffer sum = std::move(bands[0]);
    for (std::size_t c = 0; c < sum.channel_count(); ++c) {
        for (std::size_t i = 0; i < sum.frames(); ++i) sum[c][i] *= coupled[0][i];
    }
    for (std::size_t b = 1; b < ADAPTIVE_BAND_COUNT; ++b) {
        for (std::size_t c = 0; c < sum.channel_count(); ++c) {
            const auto& band = bands[b][c];
            auto& acc = sum[c];
            for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += band[i] * coupled[b][i];
        }
        bands[b] = AudioBuffer();
    }

    double largest_band = 0.0;
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
        result.band_reductions_db[b] = average_gain_reduction_db(coupled[b]);
        largest_band = std::max(largest_band, result.band_reductions_db[b]);
    }

    LimiterSettings full = band_settings;
    full.oversample = s.oversample;
    const double safety_reduction_db = limit_in_place(sum, fs, full);
    result.audio = std::move(sum);
    result.reduction_db = std::max(safety_reduction_db, largest_band);
    return result;
}

}  // namespace

AdaptiveLimitResult adaptive_limit(const AudioBuffer& x, double fs, const AdaptiveLimiterSettings& s) {
    if (x.empty()) {
        AdaptiveLimitResult result;
        result.audio = x;
        return result;
    }
    return limit_bands(split_adaptive_bands(x, fs), fs, s);
}

AdaptiveLimitResult adaptive_limit(AudioBuffer&& x, double fs, const AdaptiveLimiterSettings& s) {
    if (x.empty()) {
        AdaptiveLimitResult result;
        result.audio = std::move(x);
        return result;
    }
    // The low band is split into the handed-over buffer's own storage.
    std::array<AudioBuffer, ADAPTIVE_BAND_COUNT> bands;
    for (std::size_t b = 1; b < ADAPTIVE_BAND_COUNT; ++b) bands[b] = AudioBuffer(x.channel_count(), x.frames());
    bands[0] = std::move(x);
    split_into(bands[0], fs, bands);
    return limit_bands(std::move(bands), fs, s);
}

}  // namespace velmar::dsp
