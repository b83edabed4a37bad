#include "dsp/spectral_balance.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/engine_error.h"
#include "text/decimal_rounding.h"
#include "dsp/spectral.h"

namespace velmar::dsp {
namespace {

constexpr std::size_t MAX_ANALYSED_SAMPLES = 524288;
constexpr std::size_t EXCERPT_COUNT = 8;
constexpr std::size_t EXCERPT_SAMPLES = 65536;
constexpr std::size_t MAX_SEGMENT_SAMPLES = 8192;
constexpr double SPECTRAL_BALANCE_FLOOR = 1e-12;
constexpr double SILENT_BAND_DB = -120.0;

// Mono sample i of x: the channels added from 0 in order, divided by their count (one
// channel is taken as it is).
inline double mono_sample(const AudioBuffer& x, std::size_t i) {
    if (x.channel_count() == 1) {
        return x[0][i];
    }
    double sum = 0.0;
    for (const auto& ch : x.channels) {
        sum += ch[i];
    }
    return sum / static_cast<double>(x.channel_count());
}

// First sample of each of eight excerpts of a signal of `length` samples: centres evenly
// spaced from 32768 to length - 32768 (truncated), each excerpt starting at its centre - 32768
// clamped into the signal.
std::array<std::size_t, EXCERPT_COUNT> excerpt_starts(std::size_t length) {
    const double first = static_cast<double>(EXCERPT_SAMPLES / 2);
    const double last = static_cast<double>(length) - first;
    const double step = (last - first) / static_cast<double>(EXCERPT_COUNT - 1);
    const std::size_t max_start = length - EXCERPT_SAMPLES;
    std::array<std::size_t, EXCERPT_COUNT> starts{};
    for (std::size_t i = 0; i < EXCERPT_COUNT; ++i) {
        const double centre_pos = i + 1 == EXCERPT_COUNT ? last : static_cast<double>(i) * step + first;
        const auto centre = static_cast<std::ptrdiff_t>(centre_pos);
        starts[i] = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(
            centre - static_cast<std::ptrdiff_t>(EXCERPT_SAMPLES / 2), 0, static_cast<std::ptrdiff_t>(max_start)));
    }
    return starts;
}

// The eight excerpts joined end to end.
std::vector<double> excerpts_of(std::span<const double> mono) {
    std::vector<double> joined;
    joined.reserve(EXCERPT_COUNT * EXCERPT_SAMPLES);
    for (const std::size_t start : excerpt_starts(mono.size())) {
        const auto begin = mono.begin() + static_cast<std::ptrdiff_t>(start);
        joined.insert(joined.end(), begin, begin + static_cast<std::ptrdiff_t>(EXCERPT_SAMPLES));
    }
    return joined;
}

// What band_levels_db analyses of the mono mix of x: the whole mix, or for a long signal its
// eight excerpts, mixed only where they lie (the same samples as mixing everything first).
std::vector<double> analysed_mono(const AudioBuffer& x) {
    const std::size_t n = x.frames();
    std::vector<double> mono;
    if (n > MAX_ANALYSED_SAMPLES) {
        mono.reserve(EXCERPT_COUNT * EXCERPT_SAMPLES);
        for (const std::size_t start : excerpt_starts(n)) {
            for (std::size_t i = start; i < start + EXCERPT_SAMPLES; ++i) {
                mono.push_back(mono_sample(x, i));
            }
        }
    } else {
        mono.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            mono[i] = mono_sample(x, i);
        }
    }
    return mono;
}

BandLevels rounded(const BandLevels& levels) {
    BandLevels out{};
    for (std::size_t b = 0; b < SPECTRAL_BAND_COUNT; ++b) {
        out[b] = text::round_decimals(levels[b], 2);
    }
    return out;
}

}  // namespace

BandLevels band_levels_db(std::span<const double> mono, double fs_hz) {
    if (mono.empty()) {
        throw value_error("Cannot measure the spectrum of empty audio.");
    }
    std::vector<double> excerpts;
    std::span<const double> analysed = mono;
    if (mono.size() > MAX_ANALYSED_SAMPLES) {
        excerpts = excerpts_of(mono);
        analysed = excerpts;
    }
    const WelchPsd psd = welch_psd(analysed, fs_hz, std::min(MAX_SEGMENT_SAMPLES, analysed.size()));
    const double bin_width = psd.density.size() > 1 ? psd.bin_hz : 1.0;
    BandLevels levels{};
    for (std::size_t b = 0; b < SPECTRAL_BAND_COUNT; ++b) {
        double sum = 0.0;
        bool any = false;
        for (std::size_t j = 0; j < psd.density.size(); ++j) {
            const double f = psd.frequency_hz(j);
            if (f >= SPECTRAL_BANDS[b].lo_hz && f < SPECTRAL_BANDS[b].hi_hz) {
                sum += psd.density[j];
                any = true;
            }
        }
        const double energy = any ? sum * bin_width : SPECTRAL_BALANCE_FLOOR;
        levels[b] = 10.0 * std::log10(energy + SPECTRAL_BALANCE_FLOOR);
    }
    return levels;
}

namespace {

BandLevels relative_to_mean(const BandLevels& levels) {
    double mean = 0.0;
    for (const double v : levels) {
        mean += v;
    }
    mean /= static_cast<double>(SPECTRAL_BAND_COUNT);
    BandLevels relative{};
    for (std::size_t b = 0; b < SPECTRAL_BAND_COUNT; ++b) {
        relative[b] = levels[b] - mean;
    }
    return rounded(relative);
}

}  // namespace

BandLevels spectral_balance(const AudioBuffer& x, double fs_hz) {
    if (x.empty()) {
        throw value_error("Cannot measure the spectral balance of empty audio.");
    }
    return relative_to_mean(band_levels_db(analysed_mono(x), fs_hz));
}

std::vector<std::array<std::size_t, 2>> spectral_balance_runs(std::size_t frames) {
    std::vector<std::array<std::size_t, 2>> runs;
    if (frames > MAX_ANALYSED_SAMPLES) {
        for (const std::size_t start : excerpt_starts(frames)) runs.push_back({start, start + EXCERPT_SAMPLES});
    } else if (frames > 0) {
        runs.push_back({0, frames});
    }
    return runs;
}

void append_mono_mix(const AudioBuffer& x, std::size_t first, std::size_t end, std::vector<double>& mono) {
    for (std::size_t i = first; i < end; ++i) mono.push_back(mono_sample(x, i));
}

BandLevels spectral_balance_of_mono(std::span<const double> mono, double fs_hz) {
    if (mono.empty()) {
        throw value_error("Cannot measure the spectral balance of empty audio.");
    }
    return relative_to_mean(band_levels_db(mono, fs_hz));
}

BandLevels band_power(const AudioBuffer& x, double fs_hz) {
    if (x.empty()) {
        BandLevels silent{};
        silent.fill(SILENT_BAND_DB);
        return silent;
    }
    return rounded(band_levels_db(analysed_mono(x), fs_hz));
}

std::vector<BandContribution> band_contributions(std::span<const StemBandPower> per_stem) {
    std::vector<BandContribution> result;
    if (per_stem.empty()) {
        return result;
    }
    std::vector<double> powers(per_stem.size());
    for (std::size_t b = 0; b < SPECTRAL_BAND_COUNT; ++b) {
        double total = 0.0;
        for (std::size_t s = 0; s < per_stem.size(); ++s) {
            const auto& levels = per_stem[s].band_power_db;
            const double level = levels ? (*levels)[b] : SILENT_BAND_DB;
            powers[s] = std::pow(10.0, level / 10.0);
            total += powers[s];
        }
        if (!(total > 0.0)) {
            continue;
        }
        BandContribution entry{SPECTRAL_BANDS[b].name, {}};
        entry.stems.reserve(per_stem.size());
        for (std::size_t s = 0; s < per_stem.size(); ++s) {
            entry.stems.push_back({per_stem[s].name, text::round_decimals(100.0 * powers[s] / total, 1)});
        }
        std::stable_sort(entry.stems.begin(), entry.stems.end(),
                         [](const StemShare& a, const StemShare& b) { return a.share > b.share; });
        result.push_back(std::move(entry));
    }
    return result;
}

}  // namespace velmar::dsp
