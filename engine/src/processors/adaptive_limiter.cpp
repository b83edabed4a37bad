#include "processors/adaptive_limiter.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/engine_error.h"
#include "dsp/band_split.h"
#include "dsp/iir_filter.h"
#include "processors/limiter.h"
#include "core/worker_pool.h"

namespace velmar::dsp {
namespace {

constexpr std::array<double, 3> CROSSOVERS_HZ{120.0, 600.0, 4000.0};

// The crossover cascade of one channel, block by block with every filter's state carried
// (the same samples as filtering whole signals, without whole-song intermediates).
void split_channel(std::span<const double> in, double fs, std::array<std::span<double>, ADAPTIVE_BAND_COUNT> out) {
    std::array<std::vector<SosSection>, 3> lp, hp;
    for (std::size_t k = 0; k < 3; ++k) {
        lp[k] = lr4(fs, CROSSOVERS_HZ[k], CrossoverSide::low);
        hp[k] = lr4(fs, CROSSOVERS_HZ[k], CrossoverSide::high);
    }
    // Band split: low | low-mid | high-mid | high.
    SosFilter lp0(lp[0]), hp0(hp[0]), lp1(lp[1]), hp1(hp[1]), lp2(lp[2]), hp2(hp[2]);
    // All-pass pairs that align the lower bands' phase with the crossovers above them.
    SosFilter low_ap1_lp(lp[1]), low_ap1_hp(hp[1]), low_ap2_lp(lp[2]), low_ap2_hp(hp[2]);
    SosFilter low_mid_ap2_lp(lp[2]), low_mid_ap2_hp(hp[2]);

    constexpr std::size_t BLOCK = 8192;
    std::vector<double> rest_buffer(BLOCK), tmp_buffer(BLOCK);
    const auto all_pass = [](SosFilter& low, SosFilter& high, std::span<double> x,
                             std::span<double> tmp) {
        high.process(x, tmp);
        low.process_inplace(x);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] += tmp[i];
    };
    for (std::size_t start = 0; start < in.size(); start += BLOCK) {
        const std::size_t len = std::min(BLOCK, in.size() - start);
        const auto src = in.subspan(start, len);
        const std::span<double> rest(rest_buffer.data(), len), tmp(tmp_buffer.data(), len);
        const std::span<double> low = out[0].subspan(start, len), low_mid = out[1].subspan(start, len);
        const std::span<double> high_mid = out[2].subspan(start, len), high = out[3].subspan(start, len);
        lp0.process(src, low);
        hp0.process(src, rest);
        lp1.process(rest, low_mid);
        hp1.process_inplace(rest);
        lp2.process(rest, high_mid);
        hp2.process(rest, high);
        all_pass(low_ap1_lp, low_ap1_hp, low, tmp);
        all_pass(low_ap2_lp, low_ap2_hp, low, tmp);
        all_pass(low_mid_ap2_lp, low_mid_ap2_hp, low_mid, tmp);
    }
}

}  // namespace

std::array<AudioBuffer, ADAPTIVE_BAND_COUNT> split_adaptive_bands(const AudioBuffer& x, double fs) {
    std::array<AudioBuffer, ADAPTIVE_BAND_COUNT> bands;
    for (auto& b : bands) b = AudioBuffer(x.channel_count(), x.frames());
    const auto split = [&](std::size_t c) {
        split_channel(x[c], fs, {bands[0][c], bands[1][c], bands[2][c], bands[3][c]});
    };
    if (x.channel_count() == 2) {
        // Left and right as two tasks on the channel pool; each writes only its own channel.
        const std::function<void()> tasks[] = {[&] { split(0); }, [&] { split(1); }};
        channel_pool().run_all(tasks);
    } else {
        for (std::size_t c = 0; c < x.channel_count(); ++c) split(c);
    }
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

AdaptiveLimitResult adaptive_limit(const AudioBuffer& x, double fs, const AdaptiveLimiterSettings& s) {
    AdaptiveLimitResult result;
    if (x.empty()) {
        result.audio = x;
        return result;
    }
    std::array<AudioBuffer, ADAPTIVE_BAND_COUNT> bands = split_adaptive_bands(x, fs);

    LimiterSettings band_settings;
    band_settings.ceiling_db = s.ceiling_db;
    band_settings.lookahead_ms = s.lookahead_ms;
    band_settings.release_ms = s.release_ms;
    band_settings.oversample = std::max(1, s.oversample / 2);
    band_settings.processing_revision = s.processing_revision;
    std::array<std::vector<double>, ADAPTIVE_BAND_COUNT> gains;
    for (std::size_t b = 0; b < ADAPTIVE_BAND_COUNT; ++b) {
        gains[b] = limit_envelope(bands[b], fs, band_settings).gain;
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

}  // namespace velmar::dsp
