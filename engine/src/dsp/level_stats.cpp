#include "dsp/level_stats.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/engine_error.h"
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

double sum_of_squares(std::span<const double> x) {
    constexpr std::size_t block = SQUARE_SUM_BLOCK;
    double total = 0.0;
    for (std::size_t first = 0; first < x.size(); first += block) {
        const std::size_t end = std::min(x.size(), first + block);
        double partial = 0.0;
        for (std::size_t i = first; i < end; ++i) {
            partial += x[i] * x[i];
        }
        total += partial;
    }
    return total;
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
    for (const auto ch : channels) {
        for (const double v : ch) {
            peak = std::max(peak, std::abs(v));
        }
    }
    return 20.0 * std::log10(std::max(peak, EPS)) - rms_of(channels);
}

}  // namespace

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
