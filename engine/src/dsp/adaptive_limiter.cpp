#include "dsp/adaptive_limiter.h"

#include <algorithm>
#include <cmath>

#include "dsp/band_split.h"
#include "dsp/limiter.h"

namespace velmar::dsp {
namespace {

constexpr std::array<double, 3> kCrossoversHz{120.0, 600.0, 4000.0};

// x through the LR4 pair at fc with the two outputs summed: the crossover's all-pass.
AudioBuffer all_pass(const AudioBuffer& x, double fs, double fc) {
    AudioBuffer low = interim::sosfilt_stereo(_lr4(fs, fc, CrossoverSide::low), x);
    const AudioBuffer high = interim::sosfilt_stereo(_lr4(fs, fc, CrossoverSide::high), x);
    for (std::size_t c = 0; c < low.channel_count(); ++c) {
        for (std::size_t i = 0; i < low.frames(); ++i) low[c][i] += high[c][i];
    }
    return low;
}

}  // namespace

std::array<AudioBuffer, kAdaptiveBandCount> split_adaptive_bands(const AudioBuffer& x, double fs) {
    std::array<AudioBuffer, kAdaptiveBandCount> bands;
    AudioBuffer rest = x;
    for (std::size_t k = 0; k < kCrossoversHz.size(); ++k) {
        const double fc = kCrossoversHz[k];
        bands[k] = interim::sosfilt_stereo(_lr4(fs, fc, CrossoverSide::low), rest);
        rest = interim::sosfilt_stereo(_lr4(fs, fc, CrossoverSide::high), rest);
    }
    bands[3] = std::move(rest);
    // Give the lower bands the all-pass phase of every crossover above them.
    bands[0] = all_pass(all_pass(bands[0], fs, kCrossoversHz[1]), fs, kCrossoversHz[2]);
    bands[1] = all_pass(bands[1], fs, kCrossoversHz[2]);
    return bands;
}

std::array<std::vector<double>, kAdaptiveBandCount> couple_adaptive_gains(
    const std::array<std::vector<double>, kAdaptiveBandCount>& gains) {
    std::array<std::vector<double>, kAdaptiveBandCount> coupled = gains;
    const std::size_t n = gains[0].size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t b = 0; b < kAdaptiveBandCount; ++b) {
            double neighbour;
            if (b == 0) {
                neighbour = std::max(gains[1][i], 1e-12);
            } else if (b + 1 == kAdaptiveBandCount) {
                neighbour = std::max(gains[b - 1][i], 1e-12);
            } else {
                neighbour = std::sqrt(std::max(gains[b - 1][i], 1e-12) * std::max(gains[b + 1][i], 1e-12));
            }
            coupled[b][i] = std::min(gains[b][i], neighbour * kAdaptiveCouplingMargin);
        }
    }
    return coupled;
}

AdaptiveLimitResult adaptive_limit(const AudioBuffer& x, double fs, const AdaptiveLimiterSettings& s) {
    AdaptiveLimitResult result;
    if (x.empty()) {
        result.audio = x;
        return result;
    }
    std::array<AudioBuffer, kAdaptiveBandCount> bands = split_adaptive_bands(x, fs);

    LimiterSettings band_settings;
    band_settings.ceiling_db = s.ceiling_db;
    band_settings.lookahead_ms = s.lookahead_ms;
    band_settings.release_ms = s.release_ms;
    band_settings.oversample = std::max(1, s.oversample / 2);
    band_settings.processing_revision = s.processing_revision;
    std::array<std::vector<double>, kAdaptiveBandCount> gains;
    for (std::size_t b = 0; b < kAdaptiveBandCount; ++b) {
        gains[b] = limit_envelope(bands[b], fs, band_settings).gain;
    }
    const auto coupled = couple_adaptive_gains(gains);

    // Sum the gained bands in band order, reusing the low band's storage.
    AudioBuffer sum = std::move(bands[0]);
    for (std::size_t c = 0; c < sum.channel_count(); ++c) {
        for (std::size_t i = 0; i < sum.frames(); ++i) sum[c][i] *= coupled[0][i];
    }
    for (std::size_t b = 1; b < kAdaptiveBandCount; ++b) {
        for (std::size_t c = 0; c < sum.channel_count(); ++c) {
            const auto& band = bands[b][c];
            auto& acc = sum[c];
            for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += band[i] * coupled[b][i];
        }
        bands[b] = AudioBuffer();
    }

    double largest_band = 0.0;
    for (std::size_t b = 0; b < kAdaptiveBandCount; ++b) {
        result.band_reductions_db[b] = average_gain_reduction_db(coupled[b]);
        largest_band = std::max(largest_band, result.band_reductions_db[b]);
    }

    LimiterSettings full = band_settings;
    full.oversample = s.oversample;
    LimitResult safety = limit(sum, fs, full);
    result.audio = std::move(safety.audio);
    result.reduction_db = std::max(safety.average_reduction_db, largest_band);
    return result;
}

}  // namespace velmar::dsp
