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
double sum_of_squares(std::span<const double> x) {
    constexpr std::size_t block = 4096;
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

double rms_of(const Channels& channels) {
    require_samples(channels);
    double total = 0.0;
    std::size_t count = 0;
    for (const auto ch : channels) {
        total += sum_of_squares(ch);
        count += ch.size();
    }
    const double mean = total / static_cast<double>(count);
    return 20.0 * std::log10(std::max(std::sqrt(mean + EPS), EPS));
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

}  // namespace velmar::dsp
