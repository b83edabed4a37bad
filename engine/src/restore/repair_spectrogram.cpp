#include "restore/repair_spectrogram.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "core/engine_error.h"
#include "dsp/percentile.h"
#include "dsp/spectral.h"

namespace velmar::restore {
namespace {

constexpr std::size_t MIN_SAMPLES = 32;
constexpr std::size_t FULL_WINDOW = 1024;
constexpr std::size_t MIN_WINDOW = 64;
constexpr double REPAIR_SPECTROGRAM_MAGNITUDE_FLOOR = 1e-7;
constexpr double EMPTY_MIN_DB = -90.0;
constexpr double EMPTY_MAX_DB = 0.0;

std::size_t checked_size(std::int64_t requested, std::int64_t maximum, const char* what, const char* option) {
    if (requested < 1 || requested > maximum) {
        throw value_error(std::string("The spectrogram takes 1 to ") + std::to_string(maximum) + " " + what + " (" +
                          option + "); " + std::to_string(requested) + " is out of range.");
    }
    return static_cast<std::size_t>(std::max(requested, MIN_SPECTROGRAM_SIZE));
}

// Linear interpolation of a curve known at increasing positions xp, read at x: the curve's end
// values outside [xp.front(), xp.back()].
struct InterpolationPoint {
    std::size_t below = 0;   // index of the known point at or below x
    double offset = 0.0;     // x - xp[below]
    double spacing = 1.0;    // xp[below + 1] - xp[below]
    bool at_end = false;     // x at or past the last point (or before the first: below = 0, offset 0)

    double read(const double* values) const {
        if (at_end) return values[below];
        const double slope = (values[below + 1] - values[below]) / spacing;
        return slope * offset + values[below];
    }
};

std::vector<InterpolationPoint> interpolation_points(std::span<const double> xp, std::span<const double> x) {
    std::vector<InterpolationPoint> points(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        InterpolationPoint& p = points[i];
        if (x[i] >= xp.back()) {
            p.below = xp.size() - 1;
            p.at_end = true;
        } else if (x[i] < xp.front()) {
            p.below = 0;
            p.at_end = true;
        } else {
            const auto upper = std::upper_bound(xp.begin(), xp.end(), x[i]);
            p.below = static_cast<std::size_t>(upper - xp.begin()) - 1;
            p.offset = x[i] - xp[p.below];
            p.spacing = xp[p.below + 1] - xp[p.below];
        }
    }
    return points;
}

// n values in geometric progression from lo to hi, both ends exact.
std::vector<double> geometric_spacing(double lo, double hi, std::size_t n) {
    std::vector<double> values(n);
    const double log_lo = std::log10(lo);
    const double step = (std::log10(hi) - log_lo) / static_cast<double>(n - 1);
    for (std::size_t i = 0; i < n; ++i) values[i] = std::pow(10.0, log_lo + static_cast<double>(i) * step);
    values.front() = lo;
    values.back() = hi;
    return values;
}

// n positions spread evenly from 0 to last, both included.
std::vector<double> even_spacing(double last, std::size_t n) {
    std::vector<double> values(n);
    const double step = last / static_cast<double>(n - 1);
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<double>(i) * step;
    values.back() = last;
    return values;
}

}  // namespace

std::size_t spectrogram_window_length(std::size_t samples) {
    if (samples >= 2 * FULL_WINDOW) return FULL_WINDOW;
    return std::bit_floor(std::max(MIN_WINDOW, samples / 2));
}

std::size_t spectrogram_rows(std::int64_t n_freq) {
    return checked_size(n_freq, MAX_SPECTROGRAM_ROWS, "frequency rows", "--n-freq");
}

std::size_t spectrogram_columns(std::int64_t n_time) {
    return checked_size(n_time, MAX_SPECTROGRAM_COLUMNS, "time columns", "--n-time");
}

SpectrogramGrid region_spectrogram(std::span<const double> samples, int rate, std::int64_t n_freq,
                                   std::int64_t n_time, double f_min) {
    SpectrogramGrid grid;
    grid.n_freq = spectrogram_rows(n_freq);
    grid.n_time = spectrogram_columns(n_time);
    const std::size_t rows = grid.n_freq;
    const std::size_t columns = grid.n_time;
    if (samples.size() < MIN_SAMPLES) {
        grid.levels.assign(rows * columns, 0);
        grid.min_db = EMPTY_MIN_DB;
        grid.max_db = EMPTY_MAX_DB;
        return grid;
    }

    const std::size_t window = spectrogram_window_length(samples.size());
    const std::size_t hop = window / 2;
    const double fs = static_cast<double>(rate);
    const std::size_t bins = window / 2 + 1;
    std::vector<double> bin_hz(bins);
    for (std::size_t k = 0; k < bins; ++k) bin_hz[k] = static_cast<double>(k) * fs / static_cast<double>(window);
    const double f_lo = std::max(f_min, fs / static_cast<double>(window));
    const std::vector<InterpolationPoint> by_frequency =
        interpolation_points(bin_hz, geometric_spacing(f_lo, fs / 2.0, rows));

    const std::size_t frames = dsp::stft_frame_count(samples.size(), window, hop);
    const std::vector<double> positions = even_spacing(static_cast<double>(frames - 1), columns);

    // Cells as linear magnitudes first, column by column as the frames stream past: a column
    // at position p in [k - 1, k) is read between frames k - 1 and k, so only two frames of
    // row values are held at a time.
    std::vector<double> cells(rows * columns);
    std::vector<double> magnitude(bins);
    std::vector<double> previous(rows), current(rows);
    std::size_t next_column = 0;
    const auto write_column = [&](std::size_t column, const std::vector<double>& values) {
        for (std::size_t r = 0; r < rows; ++r) cells[r * columns + column] = values[r];
    };
    dsp::stft_frames(samples, window, hop, window, dsp::StftFraming::centred,
                     [&](std::size_t k, std::span<const std::complex<double>> spectrum) {
                         for (std::size_t b = 0; b < bins; ++b) magnitude[b] = std::abs(spectrum[b]);
                         std::swap(previous, current);
                         for (std::size_t r = 0; r < rows; ++r) current[r] = by_frequency[r].read(magnitude.data());
                         if (frames == columns) {
                             write_column(k, current);
                             return;
                         }
                         if (k == 0) return;
                         const double base = static_cast<double>(k - 1);
                         for (; next_column < columns && positions[next_column] < static_cast<double>(k); ++next_column) {
                             const double t = positions[next_column] - base;
                             for (std::size_t r = 0; r < rows; ++r) {
                                 cells[r * columns + next_column] = (current[r] - previous[r]) * t + previous[r];
                             }
                         }
                     });
    if (frames != columns) {
        for (; next_column < columns; ++next_column) write_column(next_column, current);
    }

    for (double& cell : cells) cell = 20.0 * std::log10(cell + REPAIR_SPECTROGRAM_MAGNITUDE_FLOOR);
    grid.max_db = dsp::percentile(cells, SPECTROGRAM_TOP_PERCENTILE);
    grid.min_db = grid.max_db - SPECTROGRAM_RANGE_DB;
    const double span = std::max(1e-6, grid.max_db - grid.min_db);
    grid.levels.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const double ratio = (cells[i] - grid.min_db) / span;
        const double unit = std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, 1.0);
        grid.levels[i] = static_cast<std::uint8_t>(std::floor(255.0 * unit + 0.5));
    }
    return grid;
}

SpectrogramGrid region_spectrogram(const AudioBuffer& audio, std::size_t start, std::size_t count, int rate,
                                   std::int64_t n_freq, std::int64_t n_time, double f_min) {
    std::vector<double> mono(count, 0.0);
    const std::size_t channels = audio.channel_count();
    if (channels > 0) {
        for (std::size_t i = 0; i < count; ++i) {
            double sum = 0.0;
            for (std::size_t c = 0; c < channels; ++c) sum += audio[c][start + i];
            mono[i] = sum / static_cast<double>(channels);
        }
    }
    return region_spectrogram(mono, rate, n_freq, n_time, f_min);
}

}  // namespace velmar::restore
