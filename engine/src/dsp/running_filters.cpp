#include "dsp/running_filters.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace velmar::dsp {
namespace {

// Direct sums up to this window length; a sliding sum beyond.
constexpr std::size_t DIRECT_SUM_MAX = 16;
// Outputs between exact recomputations of a sliding sum.
constexpr std::size_t RESUM_INTERVAL = 1024;

struct Reach {
    std::ptrdiff_t before;
    std::ptrdiff_t after;
};

Reach reach_of(std::size_t n) {
    const std::size_t size = std::max<std::size_t>(n, 1);
    return {static_cast<std::ptrdiff_t>(size / 2), static_cast<std::ptrdiff_t>(size - 1 - size / 2)};
}

// Value at index j with the edge values repeated beyond the ends.
inline double edge_at(std::span<const double> in, std::ptrdiff_t j) {
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(in.size()) - 1;
    return in[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(j, 0, last))];
}

// Median of a sorted window (mean of the two middle values for an even count).
inline double sorted_median(const std::vector<double>& w) {
    const std::size_t m = w.size();
    return m % 2 == 1 ? w[m / 2] : 0.5 * (w[m / 2 - 1] + w[m / 2]);
}

}  // namespace

void running_mean(std::span<const double> in, std::size_t n, std::span<double> out) {
    const std::size_t len = in.size();
    if (len == 0) return;
    const std::size_t size = std::max<std::size_t>(n, 1);
    const Reach r = reach_of(size);
    const double count = static_cast<double>(size);
    if (size <= DIRECT_SUM_MAX) {
        for (std::size_t i = 0; i < len; ++i) {
            const auto c = static_cast<std::ptrdiff_t>(i);
            double s = 0.0;
            for (std::ptrdiff_t j = c - r.before; j <= c + r.after; ++j) s += edge_at(in, j);
            out[i] = s / count;
        }
        return;
    }
    double s = 0.0;
    for (std::size_t i = 0; i < len; ++i) {
        const auto c = static_cast<std::ptrdiff_t>(i);
        if (i % RESUM_INTERVAL == 0) {
            s = 0.0;
            for (std::ptrdiff_t j = c - r.before; j <= c + r.after; ++j) s += edge_at(in, j);
        } else {
            s += edge_at(in, c + r.after) - edge_at(in, c - r.before - 1);
        }
        out[i] = s / count;
    }
}

std::vector<double> running_mean(std::span<const double> in, std::size_t n) {
    std::vector<double> out(in.size());
    running_mean(in, n, out);
    return out;
}

void running_median(std::span<const double> in, std::size_t n, std::span<double> out) {
    const std::size_t len = in.size();
    if (len == 0) return;
    const std::size_t size = std::max<std::size_t>(n, 1);
    const Reach r = reach_of(size);
    // The window kept sorted; each step removes the value leaving and inserts the one entering.
    std::vector<double> window;
    window.reserve(size);
    for (std::ptrdiff_t j = -r.before; j <= r.after; ++j) window.push_back(edge_at(in, j));
    std::sort(window.begin(), window.end());
    out[0] = sorted_median(window);
    for (std::size_t i = 1; i < len; ++i) {
        const auto c = static_cast<std::ptrdiff_t>(i);
        const double leaving = edge_at(in, c - r.before - 1);
        const double entering = edge_at(in, c + r.after);
        if (leaving != entering) {
            auto gone = std::lower_bound(window.begin(), window.end(), leaving);
            if (gone == window.end() || !(*gone == leaving)) {
                gone = std::find_if(window.begin(), window.end(), [](double v) { return std::isnan(v); });
                if (gone == window.end()) gone = window.end() - 1;
            }
            window.erase(gone);
            window.insert(std::upper_bound(window.begin(), window.end(), entering), entering);
        }
        out[i] = sorted_median(window);
    }
}

std::vector<double> running_median(std::span<const double> in, std::size_t n) {
    std::vector<double> out(in.size());
    running_median(in, n, out);
    return out;
}

void running_max(std::span<const double> in, std::size_t n, std::span<double> out) {
    const std::size_t len = in.size();
    if (len == 0) return;
    const Reach r = reach_of(n);
    // Indices (into the edge-extended signal) of a decreasing run of candidates.
    std::deque<std::ptrdiff_t> candidates;
    std::ptrdiff_t next = -r.before;
    for (std::size_t i = 0; i < len; ++i) {
        const auto c = static_cast<std::ptrdiff_t>(i);
        for (; next <= c + r.after; ++next) {
            const double v = edge_at(in, next);
            while (!candidates.empty() && edge_at(in, candidates.back()) <= v) candidates.pop_back();
            candidates.push_back(next);
        }
        while (candidates.front() < c - r.before) candidates.pop_front();
        out[i] = edge_at(in, candidates.front());
    }
}

std::vector<double> running_max(std::span<const double> in, std::size_t n) {
    std::vector<double> out(in.size());
    running_max(in, n, out);
    return out;
}

}  // namespace velmar::dsp
