#include "processors/resonance_finder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/worker_pool.h"
#include "dsp/fft.h"
#include "dsp/percentile.h"

namespace velmar::dsp {
namespace {

constexpr std::size_t N = RESONANCE_SCAN_FFT_SIZE;
constexpr std::size_t BINS = N / 2 + 1;

// Neighbourhood half-width of bin k in bins: max(2, round(0.12 k)), ties to even.
std::size_t neighbourhood_half(std::size_t k) {
    return std::max<std::size_t>(2, static_cast<std::size_t>(std::nearbyint(0.12 * static_cast<double>(k))));
}

std::vector<double> symmetric_hann(std::size_t n) {
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1));
    }
    return w;
}

// The measurements of one signal that the peak picking and the note test read.
struct ScanTables {
    double fs = 0.0;
    double bin_hz = 0.0;
    double low_hz = 0.0;
    double high_hz = 0.0;
    double min_prominence_db = 0.0;
    std::size_t kept = 0;             // kept frames
    std::vector<double> level;        // level[bin * kept + frame], dB
    std::vector<double> typical;      // per bin
    std::vector<double> baseline;     // per bin (0 outside the range)
    std::vector<double> excess;       // per bin (0 outside the range)

    double frequency(std::size_t bin) const { return static_cast<double>(bin) * fs / static_cast<double>(N); }

    // Share of kept frames whose own excess at `bin` exceeds half the prominence gate.
    double persistence(std::size_t bin) const {
        const double gate = 0.5 * min_prominence_db;
        std::size_t above = 0;
        const double* row = level.data() + bin * kept;
        for (std::size_t f = 0; f < kept; ++f) above += (row[f] - baseline[bin] > gate);
        return static_cast<double>(above) / static_cast<double>(kept);
    }

    // A narrow, persistent local peak of the excess near frequency g.
    bool partner_matches(double g, double prominence, double persistence_share) const {
        if (!(g >= low_hz && g <= high_hz)) return false;
        const double centre = std::nearbyint(g / bin_hz);
        const double radius = std::max(1.0, std::nearbyint(0.03 * g / bin_hz));
        const double lo = std::max(1.0, centre - radius);
        const double hi = std::min(static_cast<double>(BINS - 2), centre + radius);
        if (lo > hi) return false;
        bool found = false;
        std::size_t best = 0;
        for (auto j = static_cast<std::size_t>(lo); j <= static_cast<std::size_t>(hi); ++j) {
            if (excess[j] < excess[j - 1] || excess[j] < excess[j + 1]) continue;
            if (!found || excess[j] > excess[best]) {
                best = j;
                found = true;
            }
        }
        if (!found) return false;
        return excess[best] >= std::max(min_prominence_db, 0.5 * prominence) &&
               persistence(best) >= 0.7 * persistence_share && resonance_q(typical, best, excess[best], bin_hz) >= 2.0;
    }

    // Partners at 2f and 3f; or at f/2, f/3 or f/4; or at f/1.5 and 1.5f; or at 3f/4 and 4f/3.
    bool is_note(double f, double prominence, double persistence_share) const {
        const auto m = [&](double g) { return partner_matches(g, prominence, persistence_share); };
        return (m(2.0 * f) && m(3.0 * f)) || m(f / 2.0) || m(f / 3.0) || m(f / 4.0) ||
               (m(f / 1.5) && m(1.5 * f)) || (m(f / (4.0 / 3.0)) && m((4.0 / 3.0) * f));
    }
};

}  // namespace

double resonance_q(std::span<const double> typical, std::size_t peak, double prominence_db, double bin_hz) {
    const double target = typical[peak] - 0.5 * prominence_db;
    std::size_t left = peak;
    while (left > 1 && typical[left] > target) --left;
    std::size_t right = peak;
    while (right + 1 < typical.size() && typical[right] > target) ++right;
    const double bandwidth = std::max(bin_hz, static_cast<double>(right) * bin_hz - static_cast<double>(left) * bin_hz);
    return std::max(bin_hz, static_cast<double>(peak) * bin_hz) / bandwidth;
}

std::pair<double, double> parabolic_bin(std::span<const double> v, std::size_t k) {
    const auto at = static_cast<double>(k);
    if (k == 0 || k + 1 >= v.size()) return {at, v[k]};
    const double denominator = v[k - 1] - 2.0 * v[k] + v[k + 1];
    if (std::abs(denominator) < 1e-12) return {at, v[k]};
    const double offset = std::clamp(0.5 * (v[k - 1] - v[k + 1]) / denominator, -0.5, 0.5);
    return {at + offset, v[k] - 0.25 * (v[k - 1] - v[k + 1]) * offset};
}

std::vector<ResonanceNotch> scan_resonance_channel(std::span<const double> signal, double fs, double low_hz,
                                                   double high_hz, int count, double min_prominence_db,
                                                   double min_persistence) {
    const auto wanted = static_cast<std::size_t>(std::clamp(count, 0, 8));
    if (wanted == 0 || signal.size() < 4 * N) return {};

    // Magnitude spectra of the analysed frames.
    const std::size_t total = 1 + (signal.size() - N) / RESONANCE_SCAN_HOP;
    const std::size_t step = std::max<std::size_t>(1, total / RESONANCE_SCAN_MAX_FRAMES);
    const std::vector<double> window = symmetric_hann(N);
    const RealFft fft(N);
    FftRealVector frame(N);
    FftComplexVector spectrum(BINS);
    std::vector<double> magnitudes;  // [frame][bin]
    std::vector<double> energies;
    for (std::size_t i = 0; i < total; i += step) {
        const double* start = signal.data() + i * RESONANCE_SCAN_HOP;
        for (std::size_t j = 0; j < N; ++j) frame[j] = start[j] * window[j];
        fft.forward(frame, spectrum);
        double energy = 0.0;
        for (std::size_t b = 0; b < BINS; ++b) {
            const double m = std::abs(spectrum[b]);
            magnitudes.push_back(m);
            energy += m;
        }
        energies.push_back(energy);
    }
    const double gate = 0.1 * percentile(energies, 50.0);
    std::vector<std::size_t> kept_frames;
    for (std::size_t f = 0; f < energies.size(); ++f) {
        if (energies[f] > gate) kept_frames.push_back(f);
    }
    if (kept_frames.size() < 4) return {};

    ScanTables t;
    t.fs = fs;
    t.bin_hz = fs / static_cast<double>(N);
    t.low_hz = low_hz;
    t.high_hz = high_hz;
    t.min_prominence_db = min_prominence_db;
    t.kept = kept_frames.size();
    t.level.resize(BINS * t.kept);
    for (std::size_t f = 0; f < t.kept; ++f) {
        const double* m = magnitudes.data() + kept_frames[f] * BINS;
        for (std::size_t b = 0; b < BINS; ++b) t.level[b * t.kept + f] = 20.0 * std::log10(m[b] + 1e-12);
    }
    magnitudes = {};
    t.typical.resize(BINS);
    for (std::size_t b = 0; b < BINS; ++b) {
        t.typical[b] = percentile(std::span<const double>(t.level.data() + b * t.kept, t.kept), 75.0);
    }

    // Height of each bin's typical level above the median of its +-12 % neighbourhood.
    t.baseline.assign(BINS, 0.0);
    t.excess.assign(BINS, 0.0);
    std::vector<double> neighbours;
    for (std::size_t k = 0; k < BINS; ++k) {
        const double f = t.frequency(k);
        if (!(f >= low_hz && f <= high_hz)) continue;
        const std::size_t half = neighbourhood_half(k);
        const std::size_t lo = std::max<std::size_t>(1, k >= half ? k - half : 0);
        const std::size_t hi = std::min(BINS, k + half + 1);
        neighbours.clear();
        for (std::size_t j = lo; j < hi; ++j) {
            if (j != k) neighbours.push_back(t.typical[j]);
        }
        if (hi - lo < 5 || neighbours.size() < 4) continue;
        t.baseline[k] = percentile(neighbours, 50.0);
        t.excess[k] = t.typical[k] - t.baseline[k];
    }

    std::vector<ResonanceNotch> found;
    std::vector<double> working = t.excess;
    for (std::size_t round = 0; round < 8 * wanted; ++round) {
        const std::size_t peak =
            static_cast<std::size_t>(std::max_element(working.begin(), working.end()) - working.begin());
        const double prominence = working[peak];
        if (!(prominence >= min_prominence_db)) break;
        const std::size_t half = neighbourhood_half(peak);
        const std::size_t blank_lo = peak >= half ? peak - half : 0;
        const std::size_t blank_hi = std::min(BINS - 1, peak + half);
        std::fill(working.begin() + static_cast<std::ptrdiff_t>(blank_lo),
                  working.begin() + static_cast<std::ptrdiff_t>(blank_hi) + 1,
                  -std::numeric_limits<double>::infinity());

        const double persistence = t.persistence(peak);
        if (persistence < min_persistence) continue;
        const double raw_q = resonance_q(t.typical, peak, prominence, t.bin_hz);
        if (raw_q < 2.0) continue;
        const double freq_hz = parabolic_bin(t.excess, peak).first * fs / static_cast<double>(N);
        if (!(freq_hz >= low_hz && freq_hz <= high_hz)) continue;
        if (t.is_note(freq_hz, prominence, persistence)) continue;
        ResonanceNotch notch;
        notch.freq_hz = freq_hz;
        notch.q = std::clamp(raw_q, 2.0, 12.0);
        notch.depth_db = std::min(6.0, 0.7 * prominence);
        notch.prominence_db = prominence;
        notch.persistence = persistence;
        found.push_back(notch);
        if (found.size() == wanted) break;
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const ResonanceNotch& a, const ResonanceNotch& b) { return a.prominence_db > b.prominence_db; });
    return found;
}

std::vector<ResonanceNotch> merge_resonance_fields(std::span<const ResonanceNotch> mid,
                                                   std::span<const ResonanceNotch> side) {
    std::vector<ResonanceNotch> merged;
    std::vector<bool> used(side.size(), false);
    for (const ResonanceNotch& m : mid) {
        std::size_t match = side.size();
        if (m.freq_hz > 0.0) {
            for (std::size_t j = 0; j < side.size(); ++j) {
                if (!used[j] && std::abs(side[j].freq_hz - m.freq_hz) < 0.03 * m.freq_hz) {
                    match = j;
                    break;
                }
            }
        }
        ResonanceNotch record = m;
        if (match == side.size()) {
            record.field = "mid";
        } else {
            const ResonanceNotch& s = side[match];
            used[match] = true;
            record.freq_hz =
                (m.freq_hz * m.prominence_db + s.freq_hz * s.prominence_db) / (m.prominence_db + s.prominence_db);
            record.q = std::max(m.q, s.q);
            record.depth_db = std::min(6.0, std::max(m.depth_db, s.depth_db));
            record.prominence_db = std::max(m.prominence_db, s.prominence_db);
            record.persistence = std::max(m.persistence, s.persistence);
            record.field = "both";
        }
        merged.push_back(record);
    }
    for (std::size_t j = 0; j < side.size(); ++j) {
        if (used[j]) continue;
        merged.push_back(side[j]);
        merged.back().field = "side";
    }
    return merged;
}

std::vector<ResonanceNotch> find_resonances(const AudioBuffer& x, double fs, const ResonanceScanSettings& settings) {
    const int count = std::clamp(settings.max_count, 0, 4);
    if (count == 0 || x.channel_count() == 0) return {};
    const auto scan = [&](std::span<const double> signal, int wanted) {
        return scan_resonance_channel(signal, fs, settings.low_hz, settings.high_hz, wanted, settings.min_prominence_db,
                                      settings.min_persistence);
    };
    std::vector<ResonanceNotch> found;
    if (x.channel_count() == 1) {
        found = scan(x[0], count);
    } else {
        const std::size_t n = x.frames();
        std::vector<double> mid(n), side(n);
        for (std::size_t i = 0; i < n; ++i) {
            mid[i] = (x[0][i] + x[1][i]) / 2.0;
            side[i] = (x[0][i] - x[1][i]) / 2.0;
        }
        const auto halves = channel_pool().map(2, [&](std::size_t h) { return scan(h == 0 ? mid : side, 2 * count); });
        found = merge_resonance_fields(halves[0], halves[1]);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const ResonanceNotch& a, const ResonanceNotch& b) { return a.prominence_db > b.prominence_db; });
    if (found.size() > static_cast<std::size_t>(count)) found.resize(static_cast<std::size_t>(count));
    return found;
}

}  // namespace velmar::dsp
