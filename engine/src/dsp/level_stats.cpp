#include "dsp/level_stats.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/db.h"

namespace velmar::dsp {
namespace {

using Channels = std::vector<std::span<const double>>;

Channels views_of(const AudioBuffer& x) {
    Channels views;
    for (const auto& ch : x.channels) {
        views.emplace_back(ch);
    }
    return views;
}

void require_samples(const Channels& channels) {
    if (channels.empty() || channels.front().empty()) {
        throw value_error("Cannot measure the level of empty audio.");
    }
}

// Sum of squares in fixed blocks (partial sums added in order), so long songs lose no
// precision to one running sum.
constexpr std::size_t SQUARE_SUM_BLOCK = 4096;

// Blocks a task of the piece pool sums (a whole song has thousands of blocks).
constexpr std::size_t SQUARE_SUM_BLOCKS_PER_PIECE = 64;

double block_sum_of_squares(std::span<const double> x, std::size_t first) {
    const std::size_t end = std::min(x.size(), first + SQUARE_SUM_BLOCK);
    double partial = 0.0;
    for (std::size_t i = first; i < end; ++i) {
        partial += x[i] * x[i];
    }
    return partial;
}

double sum_of_squares(std::span<const double> x) {
    constexpr std::size_t block = SQUARE_SUM_BLOCK;
    const std::size_t blocks = (x.size() + block - 1) / block;
    double total = 0.0;
    if (blocks <= SQUARE_SUM_BLOCKS_PER_PIECE) {
        for (std::size_t b = 0; b < blocks; ++b) total += block_sum_of_squares(x, b * block);
        return total;
    }
    // Each block's sum on its own, in pieces on every processor; the sums are then added in
    // block order, as the serial loop adds them.
    std::vector<double> partials(blocks);
    run_pieces(piece_pool(), blocks, SQUARE_SUM_BLOCKS_PER_PIECE, [&](std::size_t begin, std::size_t end) {
        for (std::size_t b = begin; b < end; ++b) partials[b] = block_sum_of_squares(x, b * block);
    });
    for (const double partial : partials) total += partial;
    return total;
}

// Largest absolute sample (a NaN sample is passed over, as std::max passes it over).
constexpr std::size_t PEAK_PIECE_SAMPLES = std::size_t{1} << 18;

double largest_magnitude(std::span<const double> x) {
    const auto peak_of = [&x](std::size_t begin, std::size_t end) {
        double peak = 0.0;
        for (std::size_t i = begin; i < end; ++i) peak = std::max(peak, std::abs(x[i]));
        return peak;
    };
    if (x.size() <= PEAK_PIECE_SAMPLES) return peak_of(0, x.size());
    std::vector<double> peaks((x.size() + PEAK_PIECE_SAMPLES - 1) / PEAK_PIECE_SAMPLES);
    run_pieces(piece_pool(), x.size(), PEAK_PIECE_SAMPLES, [&](std::size_t begin, std::size_t end) {
        peaks[begin / PEAK_PIECE_SAMPLES] = peak_of(begin, end);
    });
    double peak = 0.0;
    for (const double p : peaks) peak = std::max(peak, p);
    return peak;
}

double rms_from_total(double total, std::size_t count) {
    const double mean = total / static_cast<double>(count);
    return 20.0 * std::log10(std::max(std::sqrt(mean + EPS), EPS));
}

double rms_of(const Channels& channels) {
    require_samples(channels);
    double total = 0.0;
    std::size_t count = 0;
    for (const auto ch : channels) {
        total += sum_of_squares(ch);
        count += ch.size();
    }
    return rms_from_total(total, count);
}

double crest_of(const Channels& channels) {
    require_samples(channels);
    // A NaN or infinite sample makes the RMS, and so the result, NaN.
    double peak = 0.0;
    for (const auto ch : channels) peak = std::max(peak, largest_magnitude(ch));
    return 20.0 * std::log10(std::max(peak, EPS)) - rms_of(channels);
}

}  // namespace

LevelReadings level_readings(const AudioBuffer& x) {
    const Channels channels = views_of(x);
    require_samples(channels);
    // The pieces cover the same fixed blocks as sum_of_squares in every channel at once, so
    // each sample is read once for both figures; the block sums are then added in block order
    // and the channels in channel order, as rms_of adds them.
    const std::size_t frames = channels.front().size();
    const std::size_t blocks = (frames + SQUARE_SUM_BLOCK - 1) / SQUARE_SUM_BLOCK;
    const std::size_t piece_count = (blocks + SQUARE_SUM_BLOCKS_PER_PIECE - 1) / SQUARE_SUM_BLOCKS_PER_PIECE;
    std::vector<double> partials(blocks * channels.size());
    std::vector<double> piece_peaks(piece_count, 0.0);
    run_pieces(piece_pool(), blocks, SQUARE_SUM_BLOCKS_PER_PIECE, [&](std::size_t begin, std::size_t end) {
        double peak = 0.0;
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const std::span<const double> ch = channels[c];
            for (std::size_t b = begin; b < end; ++b) {
                const std::size_t first = b * SQUARE_SUM_BLOCK;
                partials[c * blocks + b] = block_sum_of_squares(ch, first);
                // The block is still in the cache.
                const std::size_t last = std::min(ch.size(), first + SQUARE_SUM_BLOCK);
                for (std::size_t i = first; i < last; ++i) peak = std::max(peak, std::abs(ch[i]));
            }
        }
        piece_peaks[begin / SQUARE_SUM_BLOCKS_PER_PIECE] = peak;
    });
    double total = 0.0;
    std::size_t count = 0;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        double channel_total = 0.0;
        for (std::size_t b = 0; b < blocks; ++b) channel_total += partials[c * blocks + b];
        total += channel_total;
        count += channels[c].size();
    }
    double peak = 0.0;
    for (const double p : piece_peaks) peak = std::max(peak, p);
    LevelReadings readings;
    readings.peak_db = 20.0 * std::log10(std::max(peak, EPS));
    readings.rms_db = rms_from_total(total, count);
    readings.crest_factor_db = readings.peak_db - readings.rms_db;
    return readings;
}

double rms_db(const AudioBuffer& x) { return rms_of(views_of(x)); }
double rms_db(std::span<const double> mono) { return rms_of({mono}); }
double crest_factor_db(const AudioBuffer& x) { return crest_of(views_of(x)); }
double crest_factor_db(std::span<const double> mono) { return crest_of({mono}); }

LevelStream::LevelStream(std::size_t channels) : channels_(channels) {}

void LevelStream::feed(const AudioBuffer& window, std::size_t begin, std::size_t end) {
    if (window.channel_count() != channels_.size() || begin > end || end > window.frames())
        throw value_error("Invalid level input range.");
    const std::size_t n = end - begin;
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        Channel& state = channels_[c];
        const double* x = window[c].data() + begin;
        // The same fixed blocks as the whole-signal sum, counted from the signal's start.
        std::size_t i = 0;
        while (i < n) {
            const std::size_t take = std::min(n - i, SQUARE_SUM_BLOCK - state.in_block);
            double partial = state.partial;
            for (std::size_t k = i; k < i + take; ++k) partial += x[k] * x[k];
            state.partial = partial;
            state.in_block += take;
            i += take;
            if (state.in_block == SQUARE_SUM_BLOCK) {
                state.total += state.partial;
                state.partial = 0.0;
                state.in_block = 0;
            }
        }
        for (std::size_t k = 0; k < n; ++k) peak_ = std::max(peak_, std::abs(x[k]));
    }
    frames_ += n;
}

double LevelStream::rms_db() const {
    if (channels_.empty() || frames_ == 0) throw value_error("Cannot measure the level of empty audio.");
    double total = 0.0;
    for (const Channel& state : channels_) total += state.in_block > 0 ? state.total + state.partial : state.total;
    return rms_from_total(total, frames_ * channels_.size());
}

double LevelStream::crest_factor_db() const {
    const double rms = rms_db();
    return 20.0 * std::log10(std::max(peak_, EPS)) - rms;
}

}  // namespace velmar::dsp
