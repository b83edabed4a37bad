#include "dsp/band_dynamics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "dsp/percentile.h"
#include "text/decimal_rounding.h"
#include "dsp/spectral.h"

namespace velmar::dsp {
namespace {

constexpr double MAX_SECONDS = 90.0;
constexpr std::size_t WINDOW = 2048;
constexpr std::size_t HOP = 512;
constexpr double FLOOR = 1e-12;
constexpr double PRESENCE_FLOOR_DB = -45.0;
constexpr double LOW_LO_HZ = 20.0;
constexpr double LOW_HI_HZ = 180.0;
constexpr std::size_t ONSET_AVERAGE_FRAMES = 9;
constexpr double ONSET_THRESHOLD = 0.1;

// Centred moving average of `k` values with zeros outside the series: output i averages
// inputs i - k/2 .. i + (k - 1) - k/2 (for even k, k/2 back and k/2 - 1 forward).
std::vector<double> moving_average(const std::vector<double>& x, std::size_t k) {
    const auto n = static_cast<std::ptrdiff_t>(x.size());
    const auto back = static_cast<std::ptrdiff_t>(k / 2);
    const auto forward = static_cast<std::ptrdiff_t>(k) - 1 - back;
    const double weight = 1.0 / static_cast<double>(k);
    std::vector<double> out(x.size(), 0.0);
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, i - back); j <= std::min(n - 1, i + forward); ++j) {
            sum += x[static_cast<std::size_t>(j)] * weight;
        }
        out[static_cast<std::size_t>(i)] = sum;
    }
    return out;
}

std::vector<double> sorted_copy(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values;
}

// Bins [lo, hi) of the one-sided spectrum whose frequency f = j * bin_hz has lo_hz <= f < hi_hz.
struct BinRange {
    std::size_t lo = 0;
    std::size_t hi = 0;
    std::size_t count() const { return hi > lo ? hi - lo : 0; }
};

BinRange bins_between(double lo_hz, double hi_hz, std::size_t bins, double bin_hz) {
    BinRange r{bins, 0};
    for (std::size_t j = 0; j < bins; ++j) {
        const double f = static_cast<double>(j) * bin_hz;
        if (f >= lo_hz && f < hi_hz) {
            r.lo = std::min(r.lo, j);
            r.hi = j + 1;
        }
    }
    return r;
}

// Per-frame figures gathered in one pass over the STFT (no whole spectrogram held).
struct FrameSeries {
    std::vector<double> frame_level;                         // sqrt(mean power over all bins)
    std::array<std::vector<double>, SPECTRAL_BAND_COUNT> band_level;  // sqrt(mean power over the band)
    std::vector<double> low_power;                           // power summed over 20-180 Hz
    std::vector<double> mix_power;                           // power summed over all bins
    std::vector<double> flux;                                // positive magnitude change to the next frame
};

BandLevels band_crest(const FrameSeries& s, const std::array<BinRange, SPECTRAL_BAND_COUNT>& ranges) {
    BandLevels result{};
    const double loud = percentile(s.frame_level, 95.0);
    const double presence_floor = loud * std::pow(10.0, PRESENCE_FLOOR_DB / 20.0);
    for (std::size_t b = 0; b < SPECTRAL_BAND_COUNT; ++b) {
        if (ranges[b].count() == 0) {
            continue;
        }
        std::vector<double> series;
        series.reserve(s.band_level[b].size());
        for (const double v : s.band_level[b]) {
            if (std::isfinite(v)) {
                series.push_back(v);
            }
        }
        if (series.size() < 4) {
            continue;
        }
        const auto sorted = sorted_copy(std::move(series));
        const double p95 = percentile_sorted(sorted, 95.0);
        if (p95 <= FLOOR || p95 < presence_floor) {
            continue;
        }
        const double median = std::max(percentile_sorted(sorted, 50.0), 0.01 * p95);
        result[b] = text::round_decimals(20.0 * std::log10((p95 + FLOOR) / (median + FLOOR)), 2);
    }
    return result;
}

double low_end_variation(const std::vector<double>& low, const std::vector<double>& mix, double fs_hz) {
    const std::size_t frames = low.size();
    const double k_exact = std::nearbyint(0.5 * fs_hz / static_cast<double>(HOP));
    const std::size_t k = std::max<std::size_t>(1, static_cast<std::size_t>(std::max(0.0, k_exact)));
    if (frames < 3 * k) {
        return 0.0;
    }
    auto low_smooth = moving_average(low, k);
    auto mix_smooth = moving_average(mix, k);
    const std::size_t trim = k / 2;
    if (trim > 0) {
        low_smooth = std::vector<double>(low_smooth.begin() + static_cast<std::ptrdiff_t>(trim),
                                         low_smooth.end() - static_cast<std::ptrdiff_t>(trim));
        mix_smooth = std::vector<double>(mix_smooth.begin() + static_cast<std::ptrdiff_t>(trim),
                                         mix_smooth.end() - static_cast<std::ptrdiff_t>(trim));
    }
    if (mix_smooth.size() < 12) {
        return 0.0;
    }
    const double mix_max = *std::max_element(mix_smooth.begin(), mix_smooth.end());
    const double active_floor = std::max(FLOOR, 0.016 * mix_max);
    std::vector<double> active_low, active_mix;
    for (std::size_t i = 0; i < mix_smooth.size(); ++i) {
        if (mix_smooth[i] > active_floor) {
            active_low.push_back(low_smooth[i]);
            active_mix.push_back(mix_smooth[i]);
        }
    }
    if (active_low.size() < 12) {
        return 0.0;
    }
    const double low_peak = percentile(active_low, 90.0);
    const double mix_peak = percentile(active_mix, 90.0);
    if (!(low_peak > FLOOR) || !(low_peak / std::max(mix_peak, FLOOR) > 0.001)) {
        return 0.0;
    }
    const double low_floor = std::max(FLOOR, 1e-4 * low_peak);
    std::vector<double> low_db(active_low.size()), share_db(active_low.size());
    for (std::size_t i = 0; i < active_low.size(); ++i) {
        low_db[i] = 10.0 * std::log10(std::max(active_low[i], low_floor));
        share_db[i] = low_db[i] - 10.0 * std::log10(std::max(active_mix[i], FLOOR));
    }
    const auto low_sorted = sorted_copy(std::move(low_db));
    const auto share_sorted = sorted_copy(std::move(share_db));
    const double low_spread = percentile_sorted(low_sorted, 85.0) - percentile_sorted(low_sorted, 15.0);
    const double share_spread = percentile_sorted(share_sorted, 85.0) - percentile_sorted(share_sorted, 15.0);
    return text::round_decimals(std::min(low_spread, share_spread), 2);
}

double onset_rate(std::vector<double> flux, std::size_t frames, double used_seconds) {
    if (frames < 4) {
        return 0.0;
    }
    const double largest = *std::max_element(flux.begin(), flux.end());
    if (largest > FLOOR) {
        for (double& v : flux) {
            v /= largest;
        }
    }
    const auto local = moving_average(flux, ONSET_AVERAGE_FRAMES);
    std::size_t onsets = 0;
    for (std::size_t t = 1; t + 1 < flux.size(); ++t) {
        if (flux[t] > local[t] + ONSET_THRESHOLD && flux[t] >= flux[t - 1] && flux[t] > flux[t + 1]) {
            ++onsets;
        }
    }
    return text::round_decimals(static_cast<double>(onsets) / std::max(1e-6, used_seconds), 2);
}

}  // namespace

TemporalDynamics temporal_dynamics(const AudioBuffer& x, double fs_hz) {
    TemporalDynamicsStream stream(x.frames(), fs_hz);
    stream.feed(x, 0, x.frames());
    return stream.result();
}

struct TemporalDynamicsStream::State {
    double fs_hz = 0.0;
    std::size_t used = 0;  // mono samples measured: at most the first MAX_SECONDS
    std::size_t fed = 0;   // mono samples made so far
    std::size_t frames = 0;
    std::size_t bins = WINDOW / 2 + 1;
    std::array<BinRange, SPECTRAL_BAND_COUNT> ranges{};
    BinRange low_range;
    FrameSeries series;
    std::vector<double> power, magnitude, previous;
    std::vector<double> mono;  // one block of the mono mix
    std::unique_ptr<CentredStftStream> stft;
};

TemporalDynamicsStream::TemporalDynamicsStream(std::size_t frames, double fs_hz)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.fs_hz = fs_hz;
    const double limit = std::floor(MAX_SECONDS * fs_hz);
    s.used = std::min(frames, limit > 0.0 ? static_cast<std::size_t>(limit) : std::size_t{0});
    if (s.used < WINDOW) {
        s.used = 0;
        return;
    }
    s.frames = stft_frame_count(s.used, WINDOW, HOP, StftFraming::centred);
    const double bin_hz = fs_hz / static_cast<double>(WINDOW);
    for (std::size_t b = 0; b < SPECTRAL_BAND_COUNT; ++b) {
        s.ranges[b] = bins_between(SPECTRAL_BANDS[b].lo_hz, SPECTRAL_BANDS[b].hi_hz, s.bins, bin_hz);
    }
    s.low_range = bins_between(LOW_LO_HZ, LOW_HI_HZ, s.bins, bin_hz);
    FrameSeries& series = s.series;
    series.frame_level.resize(s.frames);
    for (auto& band : series.band_level) {
        band.resize(s.frames);
    }
    series.low_power.resize(s.frames);
    series.mix_power.resize(s.frames);
    series.flux.resize(s.frames > 0 ? s.frames - 1 : 0);
    s.power.resize(s.bins);
    s.magnitude.resize(s.bins);
    s.previous.resize(s.bins);
    const auto range_sum = [&s](const BinRange& r) {
        double sum = 0.0;
        for (std::size_t j = r.lo; j < r.hi; ++j) {
            sum += s.power[j];
        }
        return sum;
    };
    s.stft = std::make_unique<CentredStftStream>(
        s.used, WINDOW, HOP, WINDOW, [&s, range_sum](std::size_t t, std::span<const std::complex<double>> z) {
            for (std::size_t j = 0; j < s.bins; ++j) {
                s.power[j] = std::norm(z[j]);
                s.magnitude[j] = std::sqrt(s.power[j]);
            }
            const double total = range_sum(BinRange{0, s.bins});
            s.series.frame_level[t] = std::sqrt(total / static_cast<double>(s.bins));
            s.series.mix_power[t] = total;
            s.series.low_power[t] = range_sum(s.low_range);
            for (std::size_t b = 0; b < SPECTRAL_BAND_COUNT; ++b) {
                if (s.ranges[b].count() > 0) {
                    s.series.band_level[b][t] = std::sqrt(range_sum(s.ranges[b]) / static_cast<double>(s.ranges[b].count()));
                }
            }
            if (t > 0) {
                double rise = 0.0;
                for (std::size_t j = 0; j < s.bins; ++j) {
                    rise += std::max(0.0, s.magnitude[j] - s.previous[j]);
                }
                s.series.flux[t - 1] = rise;
            }
            std::swap(s.previous, s.magnitude);
        });
}

TemporalDynamicsStream::~TemporalDynamicsStream() = default;

void TemporalDynamicsStream::feed(const AudioBuffer& window, std::size_t begin, std::size_t end) {
    State& s = *state_;
    if (s.fed >= s.used || end <= begin) return;
    end = std::min(end, begin + (s.used - s.fed));
    constexpr std::size_t BLOCK = 4096;
    for (std::size_t from = begin; from < end; from += BLOCK) {
        const std::size_t to = std::min(end, from + BLOCK);
        s.mono.clear();
        append_mono_mix(window, from, to, s.mono);
        s.stft->push(s.mono);
        s.fed += to - from;
    }
}

TemporalDynamics TemporalDynamicsStream::result() {
    State& s = *state_;
    TemporalDynamics result;
    if (s.used == 0) {
        return result;
    }
    s.stft->finish();
    result.band_dynamics = band_crest(s.series, s.ranges);
    result.onset_rate = onset_rate(std::move(s.series.flux), s.frames, static_cast<double>(s.used) / s.fs_hz);
    result.low_end_variation_db = low_end_variation(s.series.low_power, s.series.mix_power, s.fs_hz);
    return result;
}

}  // namespace velmar::dsp
