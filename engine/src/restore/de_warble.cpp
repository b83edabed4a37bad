#include "restore/de_warble.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <span>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/fft.h"
#include "dsp/natural_spline.h"
#include "dsp/running_filters.h"
#include "dsp/spectral.h"

namespace velmar::restore {
namespace {

constexpr double MIN_DURATION_SEC = 0.35;
constexpr double LOW_HZ = 80.0;
constexpr double HIGH_HZ = 9000.0;
constexpr double HIGH_SHARE_OF_RATE = 0.44;
constexpr double GRID_STEPS_PER_OCTAVE = 240.0;  // 5 cents
constexpr double CENTS_PER_GRID_STEP = 5.0;
constexpr double MAGNITUDE_SCALE = 120.0;
constexpr std::size_t ENVELOPE_POINTS = 41;
constexpr std::size_t DE_WARBLE_MIN_FRAMES = 8;
constexpr std::size_t MIN_BINS = 32;
constexpr std::size_t STEP_MEDIAN_FRAMES = 5;
constexpr std::size_t FINAL_SMOOTHING_FRAMES = 3;
constexpr double MIN_CORRECTION_CENTS = 0.15;

// Linear interpolation weights from the used bins' log2 frequencies onto the grid, with the end
// values held beyond either end.
struct GridMap {
    std::vector<std::size_t> left;  // index into the used bins
    std::vector<double> weight;     // share of the right neighbour
};

GridMap grid_map(std::span<const double> grid, std::span<const double> bin_log2) {
    GridMap map;
    map.left.resize(grid.size());
    map.weight.resize(grid.size());
    std::size_t j = 0;
    const std::size_t last = bin_log2.size() - 1;
    for (std::size_t g = 0; g < grid.size(); ++g) {
        const double v = grid[g];
        if (v <= bin_log2.front()) {
            map.left[g] = 0;
            map.weight[g] = 0.0;
            continue;
        }
        if (v >= bin_log2.back()) {
            map.left[g] = last;
            map.weight[g] = 0.0;
            continue;
        }
        while (j + 1 < last && bin_log2[j + 1] <= v) ++j;
        map.left[g] = j;
        map.weight[g] = (v - bin_log2[j]) / (bin_log2[j + 1] - bin_log2[j]);
    }
    return map;
}

// Score of the current frame against the previous one with the current moved down by s points.
double shift_score(std::span<const double> prev, std::span<const double> cur, int s) {
    const std::size_t size = prev.size();
    const auto k = static_cast<std::size_t>(std::abs(s));
    if (k >= size) return 0.0;
    double score = 0.0;
    if (s >= 0) {
        for (std::size_t i = 0; i + k < size; ++i) score += prev[i] * cur[i + k];
    } else {
        for (std::size_t i = 0; i + k < size; ++i) score += prev[i + k] * cur[i];
    }
    return score;
}

// np.interp of `values` placed at k H + N / 2 at every sample index 0 .. n - 1.
std::vector<double> per_sample(std::span<const double> values, std::size_t hop, std::size_t half, std::size_t n) {
    std::vector<double> out(n);
    const std::size_t frames = values.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i <= half) {
            out[i] = values.front();
            continue;
        }
        const std::size_t k = (i - half) / hop;
        if (k + 1 >= frames) {
            out[i] = values.back();
            continue;
        }
        const double t = static_cast<double>(i - half - k * hop) / static_cast<double>(hop);
        out[i] = values[k] + t * (values[k + 1] - values[k]);
    }
    return out;
}

}  // namespace

AudioBuffer de_warble(const AudioBuffer& x, double fs, double amount, double max_cents, double preserve_expression) {
    const double amt = std::clamp(amount, 0.0, 1.0);
    const double cents_limit = std::clamp(max_cents, 5.0, 80.0);
    const double preserve = std::clamp(preserve_expression, 0.0, 1.0);
    const std::size_t n = x.frames();
    if (!(amt > 0.0) || x.channel_count() == 0 || static_cast<double>(n) < std::floor(MIN_DURATION_SEC * fs)) return x;

    const std::size_t size = fs >= 44100.0 ? 4096 : 2048;
    const std::size_t hop = size / 8;
    if (n < size) return x;
    const std::size_t frames = (n - size) / hop + 1;
    if (frames < DE_WARBLE_MIN_FRAMES) return x;

    const double high_hz = std::min(HIGH_HZ, HIGH_SHARE_OF_RATE * fs);
    std::vector<std::size_t> bins;
    std::vector<double> bin_log2;
    for (std::size_t k = 0; k <= size / 2; ++k) {
        const double f = static_cast<double>(k) * fs / static_cast<double>(size);
        if (f >= LOW_HZ && f <= high_hz) {
            bins.push_back(k);
            bin_log2.push_back(std::log2(f));
        }
    }
    if (bins.size() < MIN_BINS) return x;

    const double grid_start = std::log2(LOW_HZ);
    const double grid_step = 1.0 / GRID_STEPS_PER_OCTAVE;
    const double grid_span = std::ceil((std::log2(high_hz) - grid_start) / grid_step);
    if (!(grid_span >= 1.0)) return x;
    std::vector<double> grid(static_cast<std::size_t>(grid_span));
    for (std::size_t g = 0; g < grid.size(); ++g) grid[g] = grid_start + static_cast<double>(g) * grid_step;
    const GridMap map = grid_map(grid, bin_log2);

    // Mono mix.
    std::vector<double> mono(n, 0.0);
    const double share = 1.0 / static_cast<double>(x.channel_count());
    for (const auto& channel : x.channels) {
        for (std::size_t i = 0; i < n; ++i) mono[i] += channel[i];
    }
    for (double& v : mono) v *= share;

    const std::vector<double> window = dsp::periodic_hann(size);
    const double window_sum = std::accumulate(window.begin(), window.end(), 0.0);
    const dsp::RealFft fft(size);
    dsp::FftRealVector frame(size);
    dsp::FftComplexVector spectrum(size / 2 + 1);
    std::vector<double> levels(bins.size());
    std::vector<double> previous(grid.size()), current(grid.size()), envelope(grid.size());

    const int radius = std::max(2, static_cast<int>(std::nearbyint(cents_limit / CENTS_PER_GRID_STEP)));
    const double match = 0.42 + 0.26 * preserve;
    std::vector<double> steps(frames, 0.0), confidence(frames, 0.0);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t start = f * hop;
        for (std::size_t i = 0; i < size; ++i) frame[i] = mono[start + i] * window[i];
        fft.forward(frame, spectrum);
        for (std::size_t b = 0; b < bins.size(); ++b) {
            levels[b] = std::log(1.0 + MAGNITUDE_SCALE * (std::abs(spectrum[bins[b]]) / window_sum));
        }
        for (std::size_t g = 0; g < grid.size(); ++g) {
            const std::size_t j = map.left[g];
            const double w = map.weight[g];
            current[g] = w > 0.0 ? levels[j] + w * (levels[j + 1] - levels[j]) : levels[j];
        }
        dsp::running_mean(current, ENVELOPE_POINTS, envelope);
        double norm = 0.0;
        for (std::size_t g = 0; g < grid.size(); ++g) {
            current[g] -= envelope[g];
            norm += current[g] * current[g];
        }
        const double scale = 1.0 / (std::sqrt(norm) + 1e-12);
        for (double& v : current) v *= scale;

        if (f > 0) {
            double best = -1.0;
            int best_shift = 0;
            for (int s = -radius; s <= radius; ++s) {
                const double score = shift_score(previous, current, s);
                if (score > best) {
                    best = score;
                    best_shift = s;
                }
            }
            confidence[f] = std::max(0.0, best);
            // Between two frames the pitch moves by a cent or two, well under one 5-cent grid
            // step: whole steps alone read as 0 or 5 cents, and their running sum wandered off
            // into a trajectory that, removed at full strength, tripled the warble. The parabola
            // through the scores around the best shift places the step between grid points.
            double offset = 0.0;
            if (best_shift > -radius && best_shift < radius) {
                const double below = shift_score(previous, current, best_shift - 1);
                const double above = shift_score(previous, current, best_shift + 1);
                const double curvature = below - 2.0 * best + above;
                if (curvature < 0.0) offset = std::clamp(0.5 * (below - above) / curvature, -0.5, 0.5);
            }
            steps[f] = best >= match ? CENTS_PER_GRID_STEP * (best_shift + offset) : 0.0;
        }
        std::swap(previous, current);
    }

    // Pitch trajectory without its slow musical movement.
    std::vector<double> trajectory = dsp::running_median(steps, STEP_MEDIAN_FRAMES);
    for (std::size_t f = 1; f < frames; ++f) trajectory[f] += trajectory[f - 1];
    const auto trend_frames = static_cast<std::size_t>(std::floor((0.65 + 2.4 * preserve) * fs / static_cast<double>(hop)));
    const std::size_t trend_window = std::max<std::size_t>(7, trend_frames | 1U);
    const std::vector<double> trend = dsp::running_mean(trajectory, trend_window);
    for (std::size_t f = 0; f < frames; ++f) trajectory[f] -= trend[f];
    std::vector<double> cents = dsp::running_mean(trajectory, FINAL_SMOOTHING_FRAMES);
    double largest = 0.0;
    for (std::size_t f = 0; f < frames; ++f) {
        const double weight = std::clamp((confidence[f] - 0.35) / 0.45, 0.0, 1.0);
        cents[f] = std::clamp(cents[f] * weight, -cents_limit, cents_limit) * amt;
        largest = std::max(largest, std::abs(cents[f]));
    }
    if (!(largest >= MIN_CORRECTION_CENTS)) return x;

    // Read positions: a running sum of the reading speed, scaled to span the input exactly.
    std::vector<double> position = per_sample(cents, hop, size / 2, n);
    double sum = 0.0;
    double first = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += std::exp2(-position[i] / 1200.0);
        if (i == 0) first = sum;
        position[i] = sum - first;
    }
    const double last = position[n - 1];
    if (!(last > 1.0)) return x;
    const double stretch = static_cast<double>(n - 1) / last;
    for (double& p : position) p *= stretch;
    position[n - 1] = static_cast<double>(n - 1);

    std::vector<double> knots(n);
    std::iota(knots.begin(), knots.end(), 0.0);
    AudioBuffer out(x.channel_count(), 0);
    const auto warp = [&](std::size_t c) {
        const std::vector<double>& y = x[c];
        const std::vector<double> moments = dsp::natural_spline_moments(knots, y);
        std::vector<double> z(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = position[i];
            const std::size_t j = std::min(static_cast<std::size_t>(std::max(0.0, std::floor(t))), n - 2);
            const double v = dsp::natural_spline_piece(knots[j], knots[j + 1], y[j], y[j + 1], moments[j], moments[j + 1], t);
            z[i] = std::isfinite(v) ? v : 0.0;
        }
        out[c] = std::move(z);
    };
    if (x.channel_count() == 2) {
        const std::vector<std::function<void()>> tasks = {[&] { warp(0); }, [&] { warp(1); }};
        channel_pool().run_all(tasks);
    } else {
        for (std::size_t c = 0; c < x.channel_count(); ++c) warp(c);
    }
    return out;
}

}  // namespace velmar::restore
