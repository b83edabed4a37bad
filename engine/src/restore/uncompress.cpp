#include "restore/uncompress.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dsp/db.h"
#include "dsp/iir_filter.h"
#include "dsp/percentile.h"
#include "io/sound_file_reader.h"

namespace velmar::restore {
namespace {

// Floor of the envelope before its logarithm.
constexpr double LEVEL_FLOOR = 1e-12;

// NaN stays NaN (std::max keeps its first argument when the comparison fails).
double level_db(double envelope) { return 20.0 * std::log10(std::max(envelope, LEVEL_FLOOR)); }

// Largest absolute sample of frame i over the channels.
double frame_peak(const AudioBuffer& audio, std::size_t i) {
    double peak = 0.0;
    for (const auto& channel : audio.channels) peak = std::max(peak, std::abs(channel[i]));
    return peak;
}

// Largest absolute sample over `channels` interleaved float samples; a NaN anywhere makes it
// NaN, so the level it feeds is left out of the threshold as non-finite.
double interleaved_peak(const float* frame, std::size_t channels) {
    double peak = 0.0;
    for (std::size_t c = 0; c < channels; ++c) {
        const double value = std::abs(static_cast<double>(frame[c]));
        if (std::isnan(value)) return value;
        peak = std::max(peak, value);
    }
    return peak;
}

// expand_threshold_db on a series the caller gives up, filtered and partly ordered in place
// (a song's levels are one per frame, so no copy of them is made).
double threshold_of_owned_levels(std::vector<double> levels) {
    std::erase_if(levels, [](double level) { return !std::isfinite(level); });
    if (levels.empty()) return 0.0;
    const double floor_db = *std::max_element(levels.begin(), levels.end()) - EXPAND_THRESHOLD_SPAN_DB;
    std::erase_if(levels, [floor_db](double level) { return !(level > floor_db); });
    // Put the two order statistics the percentile interpolates between at their sorted
    // positions; percentile_sorted reads only those two.
    const auto n = static_cast<double>(levels.size() - 1);
    const auto lo = static_cast<std::ptrdiff_t>(std::floor(EXPAND_THRESHOLD_PERCENTILE / 100.0 * n));
    std::nth_element(levels.begin(), levels.begin() + lo, levels.end());
    if (lo + 1 < static_cast<std::ptrdiff_t>(levels.size())) {
        std::iter_swap(levels.begin() + lo + 1, std::min_element(levels.begin() + lo + 1, levels.end()));
    }
    return dsp::percentile_sorted(levels, EXPAND_THRESHOLD_PERCENTILE);
}

}  // namespace

UncompressFollower::UncompressFollower(double rate, double attack_ms, double release_ms)
    : fast_coeff_(dsp::one_pole_coeff(attack_ms, rate)),
      fast_gain_(1.0 - fast_coeff_),
      slow_coeff_(dsp::one_pole_coeff(release_ms, rate)),
      slow_gain_(1.0 - slow_coeff_) {}

double expand_threshold_db(std::span<const double> levels) {
    return threshold_of_owned_levels(std::vector<double>(levels.begin(), levels.end()));
}

double uncompress_threshold_db(const AudioBuffer& audio, int rate, double attack_ms, double release_ms) {
    const std::size_t frames = audio.frames();
    if (frames == 0) return 0.0;
    UncompressFollower follower(rate, attack_ms, release_ms);
    std::vector<double> levels(frames);
    for (std::size_t i = 0; i < frames; ++i) levels[i] = level_db(follower.next(frame_peak(audio, i)));
    return threshold_of_owned_levels(std::move(levels));
}

double uncompress_threshold_from_path(const std::string& path, double attack_ms, double release_ms) {
    io::SoundFileReader reader(path);
    const int rate = reader.sample_rate();
    if (rate <= 0) return 0.0;
    const auto channels = static_cast<std::size_t>(std::max(reader.channels(), 1));
    const auto hop = static_cast<std::size_t>(std::max(1.0, std::nearbyint(STREAMED_THRESHOLD_HOP_SEC * rate)));

    UncompressFollower follower(rate, attack_ms, release_ms);
    std::vector<double> block(STREAMED_THRESHOLD_BLOCK_FRAMES * channels);
    std::vector<float> samples(block.size());
    std::vector<double> levels;
    for (;;) {
        const std::size_t got = reader.read(block, STREAMED_THRESHOLD_BLOCK_FRAMES);
        if (got == 0) break;
        // The measurement is defined on the 32-bit float form of the samples.
        for (std::size_t k = 0; k < got * channels; ++k) samples[k] = static_cast<float>(block[k]);
        for (std::size_t i = 0; i < got; ++i) {
            const double envelope = follower.next(interleaved_peak(samples.data() + i * channels, channels));
            if (i % hop == 0) levels.push_back(level_db(envelope));
        }
        if (got < STREAMED_THRESHOLD_BLOCK_FRAMES) break;
    }
    return threshold_of_owned_levels(std::move(levels));
}

AudioBuffer uncompress(const AudioBuffer& audio, int rate, double amount, std::optional<double> threshold_db,
                       double attack_ms, double release_ms, double max_range_db) {
    const double a = std::clamp(amount, 0.0, 1.0);
    if (a == 0.0 || audio.empty()) return audio;
    const double threshold = threshold_db ? *threshold_db : uncompress_threshold_db(audio, rate, attack_ms, release_ms);

    AudioBuffer out = audio;
    UncompressFollower follower(rate, attack_ms, release_ms);
    const std::size_t frames = audio.frames();
    for (std::size_t i = 0; i < frames; ++i) {
        const double level = level_db(follower.next(frame_peak(audio, i)));
        const double gain_db = std::max(std::min(level - threshold, 0.0) * UNCOMPRESS_SLOPE_PER_AMOUNT * a, -max_range_db);
        if (gain_db == 0.0) continue;
        const double gain = dsp::db_to_lin(gain_db);
        for (auto& channel : out.channels) channel[i] *= gain;
    }
    return out;
}

}  // namespace velmar::restore
