#include "dsp/running_filters.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <stdexcept>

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

namespace {

// Means of positions begin .. end - 1 into out[0 ..], reading the input through at(j) (edge
// values already repeated). `s` is the sliding sum, carried from position begin - 1: the sum
// is recomputed exactly at every multiple of RESUM_INTERVAL, so the means depend only on the
// position, never on where a caller's pieces begin.
template <typename At>
void means_of(At at, std::size_t size, std::size_t begin, std::size_t end, double& s, double* out) {
    const Reach r = reach_of(size);
    const double count = static_cast<double>(size);
    if (size <= DIRECT_SUM_MAX) {
        for (std::size_t i = begin; i < end; ++i) {
            const auto c = static_cast<std::ptrdiff_t>(i);
            double sum = 0.0;
            for (std::ptrdiff_t j = c - r.before; j <= c + r.after; ++j) sum += at(j);
            out[i - begin] = sum / count;
        }
        return;
    }
    for (std::size_t i = begin; i < end; ++i) {
        const auto c = static_cast<std::ptrdiff_t>(i);
        if (i % RESUM_INTERVAL == 0) {
            s = 0.0;
            for (std::ptrdiff_t j = c - r.before; j <= c + r.after; ++j) s += at(j);
        } else {
            s += at(c + r.after) - at(c - r.before - 1);
        }
        out[i - begin] = s / count;
    }
}

}  // namespace

void running_mean(std::span<const double> in, std::size_t n, std::span<double> out) {
    const std::size_t len = in.size();
    if (len == 0) return;
    double s = 0.0;
    means_of([in](std::ptrdiff_t j) { return edge_at(in, j); }, std::max<std::size_t>(n, 1), 0, len, s, out.data());
}

std::vector<double> running_mean(std::span<const double> in, std::size_t n) {
    std::vector<double> out(in.size());
    running_mean(in, n, out);
    return out;
}

RunningMeanStream::RunningMeanStream(std::size_t n, std::size_t length)
    : size_(std::max<std::size_t>(n, 1)), length_(length) {}

std::size_t RunningMeanStream::reach_after() const { return static_cast<std::size_t>(reach_of(size_).after); }

void RunningMeanStream::push(std::span<const double> values) {
    if (values.size() > length_ - pushed_) throw std::length_error("running mean pushed past its length");
    held_.insert(held_.end(), values.begin(), values.end());
    pushed_ += values.size();
}

std::size_t RunningMeanStream::pull(std::vector<double>& out) {
    const std::size_t first = next_;
    const std::size_t after = reach_after();
    const std::size_t ready = pushed_ == length_ ? length_ : std::max(next_, pushed_ > after ? pushed_ - after : 0);
    out.resize(ready - next_);
    if (ready > next_) {
        const std::size_t held_begin = held_begin_;
        const std::vector<double>& held = held_;
        const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(length_) - 1;
        means_of(
            [&](std::ptrdiff_t j) {
                return held[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(j, 0, last)) - held_begin];
            },
            size_, next_, ready, sum_, out.data());
        next_ = ready;
    }
    // Keep what the next window reads: from the value leaving it on (never before the first, the
    // edge value of the start).
    const std::size_t before = static_cast<std::size_t>(reach_of(size_).before) + 1;
    const std::size_t keep_from = next_ > before ? std::min(next_ - before, pushed_) : 0;
    if (keep_from > held_begin_) {
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(keep_from - held_begin_));
        held_begin_ = keep_from;
    }
    return first;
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
