#include "processors/spectral_clarity.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "core/engine_error.h"
#include "dsp/fft.h"

namespace velmar::dsp {

namespace {

constexpr double MIN_RATE_HZ = 8000.0;
constexpr double MAX_RATE_HZ = 768000.0;
constexpr double FRAME_SEC = 0.04;
constexpr std::size_t MIN_FRAME = 512;
constexpr std::size_t MAX_FRAME = 8192;

constexpr double MATCH_LOW_HZ = 20.0;
constexpr double MATCH_HIGH_HZ = 20000.0;
constexpr double MATCH_LIMIT_DB = 6.0;

// Time constants in seconds, applied once per hop.
constexpr double ENVELOPE_SEC = 0.1;
constexpr double MATCH_SEC = 0.08;
constexpr double CUT_ATTACK_SEC = 0.08;
constexpr double BOOST_ATTACK_SEC = 0.16;
constexpr double RELEASE_SEC = 0.22;
constexpr double PROTECTED_SEC = 0.015;
constexpr double FLOOR_FALL_SEC = 0.2;
constexpr double FLOOR_RISE_SEC = 1.5;
constexpr int FLOOR_SEED_FRAMES = 8;

constexpr double ONSET_RATIO = 1.8;
constexpr int HOLD_FRAMES = 3;  // the onset frame and the next two
constexpr double SILENT_DB = -65.0;
constexpr double BELOW_PEAK_DB = 36.0;
constexpr double BOOST_NEIGHBOURHOOD_DB = 45.0;
constexpr double BOOST_DIP_DB = 18.0;
constexpr double LEVEL_FLOOR = 1e-16;
constexpr std::size_t BANDS_R2 = 24;
// 10^(dB / 20) = e^(dB x ln 10 / 20).
const double DB_TO_NEPER = std::log(10.0) / 20.0;

double clamp_or(double v, double fallback, double lo, double hi) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

double bounded_rate(double fs) { return std::clamp(fs, MIN_RATE_HZ, MAX_RATE_HZ); }

int sign_of(double v) { return (v > 0.0) - (v < 0.0); }

// Settings bounded once more (a non-finite value takes its default).
struct Bounded {
    double amount, tilt, boost, cut, low, high;
    std::array<double, CLARITY_MATCH_POINTS> match{};
    bool match_active = false;
    bool revision2 = false;
};

Bounded bound(const ClaritySettings& s) {
    Bounded b;
    b.amount = clamp_or(s.amount, 0.0, 0.0, 1.0);
    b.tilt = clamp_or(s.tilt, 0.25, -1.0, 1.0);
    b.boost = clamp_or(s.max_boost_db, 1.5, 0.0, 3.0);
    b.cut = clamp_or(s.max_cut_db, 3.0, 0.0, 6.0);
    b.low = clamp_or(s.low_hz, 300.0, 300.0, 10000.0);
    b.high = std::max(clamp_or(s.high_hz, 20000.0, 375.0, 20000.0), 1.25 * b.low);
    if (s.match_curve) {
        const std::vector<double>& curve = *s.match_curve;
        if (curve.size() != CLARITY_MATCH_POINTS) throw value_error("Invalid Match EQ curve");
        for (std::size_t i = 0; i < CLARITY_MATCH_POINTS; ++i) {
            if (!std::isfinite(curve[i])) throw value_error("Invalid Match EQ curve");
            b.match[i] = std::clamp(curve[i], -MATCH_LIMIT_DB, MATCH_LIMIT_DB);
            b.match_active = b.match_active || b.match[i] != 0.0;
        }
    }
    b.revision2 = s.processing_revision >= 2;
    return b;
}

// The Match EQ curve at f: linear in log frequency between its 64 geometrically spaced points
// (20 Hz .. 20 kHz), held at the end values, and 0 outside 20 Hz .. 20 kHz.
double match_target(const std::array<double, CLARITY_MATCH_POINTS>& curve, double f) {
    if (f < MATCH_LOW_HZ || f > MATCH_HIGH_HZ) return 0.0;
    const double lo = std::log(MATCH_LOW_HZ);
    const double span = std::log(MATCH_HIGH_HZ) - lo;
    const double pos = (std::log(std::max(f, MATCH_LOW_HZ)) - lo) / span * static_cast<double>(CLARITY_MATCH_POINTS - 1);
    if (pos <= 0.0) return curve.front();
    if (pos >= static_cast<double>(CLARITY_MATCH_POINTS - 1)) return curve.back();
    const auto j = static_cast<std::size_t>(std::floor(pos));
    const double t = pos - static_cast<double>(j);
    return curve[j] + (curve[j + 1] - curve[j]) * t;
}

// Per-bin tables of one frame size and setting.
struct BinTables {
    std::vector<std::size_t> lo, hi, band;
    std::vector<double> edge, tilt, match;
};

BinTables bin_tables(std::size_t frame, double rate, const Bounded& s) {
    const std::size_t bins = frame / 2 + 1;
    BinTables t;
    t.lo.resize(bins);
    t.hi.resize(bins);
    t.band.resize(bins);
    t.edge.resize(bins);
    t.tilt.resize(bins);
    t.match.resize(bins);
    const double root2 = std::sqrt(2.0);
    for (std::size_t k = 0; k < bins; ++k) {
        const double kd = static_cast<double>(k);
        const auto lo = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(kd / root2)));
        t.lo[k] = lo;
        t.hi[k] = std::min(frame / 2, std::max(lo, static_cast<std::size_t>(std::floor(kd * root2))));
        const double f_raw = kd * rate / static_cast<double>(frame);
        const double f = std::max(f_raw, 1e-9);
        t.edge[k] = std::clamp(4.0 * std::min(std::log2(f / s.low), std::log2(s.high / f)), 0.0, 1.0);
        t.tilt[k] = s.tilt * std::log2(f / 1000.0) * 0.65;
        t.match[k] = match_target(s.match, f_raw);
        const double b = std::floor(std::log(std::max(f_raw, 80.0) / 80.0) / std::log(250.0) * 24.0);
        t.band[k] = std::min<std::size_t>(BANDS_R2 - 1, static_cast<std::size_t>(b));
    }
    return t;
}

}  // namespace

std::size_t frame_size(double fs) {
    const double rate = bounded_rate(fs);
    std::size_t n = 1;
    while (static_cast<double>(n) < FRAME_SEC * rate) n *= 2;
    return std::clamp(n, MIN_FRAME, MAX_FRAME);
}

AudioBuffer spectral_clarity(AudioBuffer x, double fs, const ClaritySettings& settings) {
    const Bounded s = bound(settings);
    if ((s.amount <= 0.0 && !s.match_active) || x.empty()) return x;
    for (const auto& channel : x.channels) {
        for (double v : channel) {
            if (!std::isfinite(v)) throw value_error("Clarity requires finite audio samples");
        }
    }

    const double rate = bounded_rate(fs);
    const std::size_t frame = frame_size(fs);
    const std::size_t hop = frame / 4;
    const std::size_t bins = frame / 2 + 1;
    const std::size_t channels = x.channel_count();
    const std::size_t n = x.frames();
    const BinTables table = bin_tables(frame, rate, s);

    const double dt = static_cast<double>(hop) / rate;
    const auto coeff = [dt](double t) { return std::exp(-dt / t); };
    const double c_env = coeff(ENVELOPE_SEC), c_match = coeff(MATCH_SEC);
    const double c_cut = coeff(CUT_ATTACK_SEC), c_boost = coeff(BOOST_ATTACK_SEC), c_release = coeff(RELEASE_SEC);
    const double c_protected = coeff(PROTECTED_SEC);
    const double c_fall = coeff(FLOOR_FALL_SEC), c_rise = coeff(FLOOR_RISE_SEC);

    std::vector<double> window(frame);
    for (std::size_t i = 0; i < frame; ++i) {
        window[i] = std::sqrt(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(frame)));
    }
    const double power_scale = 4.0 / (static_cast<double>(frame) * static_cast<double>(frame));
    const double synthesis_scale = 0.5 / static_cast<double>(frame);  // squared windows of four frames sum to 2

    const RealFft fft(frame);
    FftRealVector buffer(frame);
    std::vector<FftComplexVector> spectrum(channels, FftComplexVector(bins));
    FftComplexVector product(bins);
    // Correction still open to later frames: samples e - frame .. e - 1 of the current frame.
    std::vector<std::vector<double>> pending(channels, std::vector<double>(frame, 0.0));

    std::vector<double> envelope(bins, 0.0), gain(bins, 0.0), match(bins, 0.0), floor_power(bins, 0.0);
    std::vector<double> power(bins), level(bins), prefix(bins + 1), wanted(bins), smoothed(bins), factor(bins);
    std::vector<char> protect(bins, 0);
    std::array<double, BANDS_R2> band_power{}, previous_band_power{};
    std::array<int, BANDS_R2> band_hold{};
    double previous_energy = 0.0;
    int hold = 0;
    std::size_t frame_index = 0;

    // Output sample s is input[s] + correction[s]; it is written once no later frame reads or
    // corrects it, so the output can live in the input's memory.
    const auto commit = [&](long long first, std::size_t count) {
        for (std::size_t c = 0; c < channels; ++c) {
            for (std::size_t j = 0; j < count; ++j) {
                const long long idx = first + static_cast<long long>(j);
                if (idx >= 0 && idx < static_cast<long long>(n)) x[c][static_cast<std::size_t>(idx)] += pending[c][j];
            }
        }
    };

    const long long limit = static_cast<long long>(n + frame + hop);
    long long end = static_cast<long long>(hop);
    for (; end < limit; end += static_cast<long long>(hop), ++frame_index) {
        const long long first = end - static_cast<long long>(frame);
        double energy = 0.0;
        for (std::size_t c = 0; c < channels; ++c) {
            for (std::size_t j = 0; j < frame; ++j) {
                const long long idx = first + static_cast<long long>(j);
                const double v = idx >= 0 && idx < static_cast<long long>(n) ? x[c][static_cast<std::size_t>(idx)] : 0.0;
                energy += v * v;
                buffer[j] = v * window[j];
            }
            fft.forward(buffer, spectrum[c]);
        }
        for (std::size_t k = 0; k < bins; ++k) {
            double p = 0.0;
            for (std::size_t c = 0; c < channels; ++c) p = std::max(p, std::norm(spectrum[c][k]));
            power[k] = p * power_scale;
            envelope[k] = c_env * envelope[k] + (1.0 - c_env) * power[k];
            level[k] = 10.0 * std::log10(std::max(LEVEL_FLOOR, envelope[k]));
        }
        const double peak = *std::max_element(level.begin(), level.end());
        prefix[0] = 0.0;
        for (std::size_t k = 0; k < bins; ++k) prefix[k + 1] = prefix[k] + level[k];
        const auto local_at = [&](std::size_t k) {
            return (prefix[table.hi[k] + 1] - prefix[table.lo[k]]) / static_cast<double>(table.hi[k] - table.lo[k] + 1);
        };

        if (!s.revision2) {
            if (previous_energy > 1e-9 && energy > ONSET_RATIO * previous_energy) hold = HOLD_FRAMES;
            previous_energy = energy;
            const double held = hold > 0 ? 0.0 : 1.0;
            for (std::size_t k = 0; k < bins; ++k) {
                const double local = local_at(k);
                double w = std::clamp(s.amount * table.edge[k] * held * (0.35 * (local - level[k]) + table.tilt[k]),
                                      -s.cut, s.boost);
                if (level[k] <= SILENT_DB || level[k] <= peak - BELOW_PEAK_DB) w = 0.0;
                if (w > 0.0 && (local < peak - BOOST_NEIGHBOURHOOD_DB || level[k] < local - BOOST_DIP_DB)) w = 0.0;
                wanted[k] = w;
                protect[k] = 0;
            }
            if (hold > 0) --hold;
        } else {
            band_power.fill(0.0);
            for (std::size_t k = 0; k < bins; ++k) band_power[table.band[k]] += power[k];
            for (std::size_t b = 0; b < BANDS_R2; ++b) {
                if (previous_band_power[b] > 1e-12 && band_power[b] > ONSET_RATIO * previous_band_power[b]) {
                    band_hold[b] = HOLD_FRAMES;
                }
                previous_band_power[b] = band_power[b];
            }
            for (std::size_t k = 0; k < bins; ++k) {
                if (frame_index < FLOOR_SEED_FRAMES) {
                    floor_power[k] = power[k];
                } else {
                    const double c = power[k] < floor_power[k] ? c_fall : c_rise;
                    floor_power[k] = c * floor_power[k] + (1.0 - c) * power[k];
                }
                protect[k] = band_hold[table.band[k]] > 0;
                const double local = local_at(k);
                double w = std::clamp(s.amount * table.edge[k] * (0.35 * (local - level[k]) + table.tilt[k]), -s.cut, s.boost);
                if (level[k] <= SILENT_DB || level[k] <= peak - BELOW_PEAK_DB || protect[k]) w = 0.0;
                if (w > 0.0) {
                    const double snr = 10.0 * std::log10(std::max(envelope[k], LEVEL_FLOOR) / std::max(floor_power[k], LEVEL_FLOOR));
                    const double evidence =
                        std::max(std::clamp((snr - 3.0) / 9.0, 0.0, 1.0), std::clamp((level[k] - local - 4.0) / 8.0, 0.0, 1.0));
                    w *= evidence;
                    if (local < peak - BOOST_NEIGHBOURHOOD_DB || level[k] < local - BOOST_DIP_DB) w = 0.0;
                }
                wanted[k] = w;
            }
            // Smoothing across bins; a neighbour of the other sign (or zero) never leaks in.
            for (std::size_t k = 0; k < bins; ++k) {
                const double w = wanted[k];
                const double left = k > 0 && sign_of(wanted[k - 1]) == sign_of(w) ? wanted[k - 1] : w;
                const double right = k + 1 < bins && sign_of(wanted[k + 1]) == sign_of(w) ? wanted[k + 1] : w;
                smoothed[k] = 0.5 * w + 0.25 * left + 0.25 * right;
            }
            wanted.swap(smoothed);
            for (int& h : band_hold) {
                if (h > 0) --h;
            }
        }

        bool any = false;
        for (std::size_t k = 0; k < bins; ++k) {
            const double w = wanted[k];
            double c;
            if (protect[k]) {
                c = c_protected;
            } else if (std::abs(w) > std::abs(gain[k])) {
                c = w < 0.0 ? c_cut : c_boost;
            } else {
                c = c_release;
            }
            gain[k] = c * gain[k] + (1.0 - c) * w;
            match[k] = c_match * match[k] + (1.0 - c_match) * table.match[k];
            const double total = gain[k] + match[k];
            factor[k] = total == 0.0 ? 0.0 : std::expm1(total * DB_TO_NEPER);
            any = any || factor[k] != 0.0;
        }

        if (any) {
            for (std::size_t c = 0; c < channels; ++c) {
                for (std::size_t k = 0; k < bins; ++k) product[k] = spectrum[c][k] * factor[k];
                fft.inverse_destroying(product, buffer);
                std::vector<double>& acc = pending[c];
                for (std::size_t j = 0; j < frame; ++j) acc[j] += buffer[j] * synthesis_scale * window[j];
            }
        }
        // Samples before the next frame's start are final.
        commit(first, hop);
        for (auto& acc : pending) {
            std::copy(acc.begin() + static_cast<std::ptrdiff_t>(hop), acc.end(), acc.begin());
            std::fill(acc.end() - static_cast<std::ptrdiff_t>(hop), acc.end(), 0.0);
        }
    }
    // The rest of the last frame.
    commit(end - static_cast<long long>(frame), frame - hop);
    return x;
}

}  // namespace velmar::dsp
