#include "processors/compressor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/engine_error.h"
#include "dsp/biquad.h"
#include "dsp/db.h"
#include "dsp/iir_filter.h"

namespace velmar::dsp {
namespace {

constexpr std::size_t BLOCK = 8192;

// Anything that is not a ratio of at least 1 (including NaN) means no compression.
double sanitised_ratio(double ratio) { return ratio >= 1.0 ? ratio : 1.0; }

// Attenuation (positive dB) of a reduction; positive (boost) values count as none.
inline double attenuation_of(double gr_db) { return std::max(0.0, -gr_db); }

// compressor_release, one sample at a time: returns the smoothed reduction (<= 0 dB).
struct HeldRelease {
    double decay;
    double held = 0.0;
    explicit HeldRelease(double fs, double release_ms)
        : decay(std::exp(-1.0 / (fs * std::max(0.01, release_ms) / 1000.0))) {}
    double operator()(double gr_db) {
        held = std::max(attenuation_of(gr_db), held * decay);
        return -held;
    }
};

// program_compressor_release, one sample at a time.
struct ProgramRelease {
    double c;
    double average = 0.0;
    HeldRelease fast, slow;
    ProgramRelease(double fs, double release_ms)
        : c(std::exp(-1.0 / (0.12 * fs))), fast(fs, 0.65 * release_ms), slow(fs, 1.5 * release_ms) {}
    double operator()(double gr_db) {
        const double attenuation = attenuation_of(gr_db);
        average = (1.0 - c) * attenuation + c * average;
        return std::min(fast(-attenuation), slow(-average));
    }
};

// Smoothed gain reduction per frame: stereo-linked detection (optionally through the
// side-chain high-pass), attack-only level detector, gain computer, release law. One pass,
// block by block, with every state carried.
template <typename ThresholdAt, typename Release>
void smoothed_reduction(const AudioBuffer& x, double fs, ThresholdAt threshold_at, double ratio,
                        const CompressorSettings& s, Release release, std::vector<double>& out) {
    const std::size_t n = x.frames();
    out.resize(n);
    const bool sidechain = s.sidechain_hpf_hz > 1.0 && s.sidechain_hpf_hz < 0.45 * fs;
    std::vector<SosFilter> filters;
    std::vector<std::vector<double>> filtered;
    if (sidechain) {
        const SosSection hpf = biquad_section(biquad("highpass", fs, s.sidechain_hpf_hz, 0.0, 0.707));
        for (std::size_t c = 0; c < x.channel_count(); ++c) {
            filters.emplace_back(std::span<const SosSection>(&hpf, 1));
            filtered.emplace_back(BLOCK);
        }
    }
    const double a = one_pole_coeff(s.attack_ms, fs);
    const double b = 1.0 - a;
    const bool rms = s.detector == CompressorDetector::rms;
    double env = 0.0;
    for (std::size_t start = 0; start < n; start += BLOCK) {
        const std::size_t len = std::min(BLOCK, n - start);
        std::span<double> det = std::span<double>(out).subspan(start, len);
        std::fill(det.begin(), det.end(), 0.0);
        for (std::size_t c = 0; c < x.channel_count(); ++c) {
            std::span<const double> src = std::span<const double>(x[c]).subspan(start, len);
            if (sidechain) {
                filters[c].process(src, std::span<double>(filtered[c].data(), len));
                src = std::span<const double>(filtered[c].data(), len);
            }
            for (std::size_t i = 0; i < len; ++i) det[i] = std::max(det[i], std::abs(src[i]));
        }
        for (std::size_t i = 0; i < len; ++i) {
            double level;
            if (rms) {
                env = b * (det[i] * det[i]) + a * env;
                level = lin_to_db(std::sqrt(std::max(0.0, env)));
            } else {
                env = b * det[i] + a * env;
                level = lin_to_db(env);
            }
            det[i] = release(compressor_gain_db(level - threshold_at(start + i), ratio, s.knee_db));
        }
    }
}

// The per-frame linear gain of the compressor (lookahead and makeup included), written to
// `smoothed`; returns the deepest smoothed reduction in dB (0 or negative).
template <typename ThresholdAt>
double gain_impl(const AudioBuffer& x, double fs, ThresholdAt threshold_at, double ratio,
                 const CompressorSettings& s, std::vector<double>& smoothed) {
    const std::size_t n = x.frames();
    ratio = sanitised_ratio(ratio);
    if (s.processing_revision >= 2) {
        smoothed_reduction(x, fs, threshold_at, ratio, s, ProgramRelease(fs, s.release_ms), smoothed);
    } else {
        smoothed_reduction(x, fs, threshold_at, ratio, s, HeldRelease(fs, s.release_ms), smoothed);
    }

    // Lookahead: the reduction moves L frames earlier (its last value repeated at the end);
    // the audio is not delayed. A lookahead as long as the song is ignored.
    const double lookahead = std::nearbyint(s.lookahead_ms * 0.001 * fs);
    const std::size_t L =
        lookahead > 0.0 && static_cast<double>(n) > lookahead ? static_cast<std::size_t>(lookahead) : 0;

    // In place: frame i reads frame min(i + L, n - 1), which is never written before it is read.
    double deepest = 0.0;
    std::vector<double>& gain = smoothed;
    for (std::size_t i = 0; i < n; ++i) {
        const double reduction = smoothed[std::min(i + L, n - 1)];
        deepest = std::min(deepest, reduction);
        gain[i] = std::pow(10.0, (reduction + s.makeup_db) / 20.0);
    }
    return deepest;
}

template <typename ThresholdAt>
CompressResult compress_impl(const AudioBuffer& x, double fs, ThresholdAt threshold_at, double ratio,
                             const CompressorSettings& s) {
    const std::size_t n = x.frames();
    if (n == 0) return {AudioBuffer(x.channel_count(), 0), 0.0};
    std::vector<double> gain;
    const double deepest = gain_impl(x, fs, threshold_at, ratio, s, gain);
    CompressResult result{AudioBuffer(x.channel_count(), n), -deepest + 0.0};
    for (std::size_t c = 0; c < x.channel_count(); ++c) {
        const auto& in = x[c];
        auto& out = result.audio[c];
        for (std::size_t i = 0; i < n; ++i) out[i] = in[i] * gain[i];
    }
    return result;
}

}  // namespace

double compressor_gain_db(double over_db, double ratio, double knee_db) {
    const double slope = 1.0 / sanitised_ratio(ratio) - 1.0;
    const double h = knee_db / 2.0;
    if (knee_db > 0.0 && -h < over_db && over_db < h) {
        return slope * (over_db + h) * (over_db + h) / (2.0 * knee_db);
    }
    if (over_db >= h) return over_db * slope;
    return 0.0;
}

std::vector<double> compressor_reference_db(const AudioBuffer& x, double fs, double initial_db) {
    const std::size_t n = x.frames();
    const double channels = static_cast<double>(std::max<std::size_t>(1, x.channel_count()));
    const double a = one_pole_coeff(3000.0, fs);
    double power = std::pow(10.0, std::clamp(initial_db, -60.0, 0.0) / 10.0);
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (const auto& ch : x.channels) sum += ch[i] * ch[i];
        power = (1.0 - a) * (sum / channels) + a * power;
        out[i] = std::clamp(10.0 * std::log10(std::max(power, 1e-6)), -60.0, 0.0);
    }
    return out;
}

std::vector<double> compressor_release(std::span<const double> gr_db, double fs, double release_ms) {
    std::vector<double> out(gr_db.size());
    HeldRelease release(fs, release_ms);
    for (std::size_t i = 0; i < gr_db.size(); ++i) out[i] = release(gr_db[i]);
    return out;
}

std::vector<double> program_compressor_release(std::span<const double> gr_db, double fs, double release_ms) {
    std::vector<double> out(gr_db.size());
    ProgramRelease release(fs, release_ms);
    for (std::size_t i = 0; i < gr_db.size(); ++i) out[i] = release(gr_db[i]);
    return out;
}

CompressResult compress(const AudioBuffer& x, double fs, double threshold_db, double ratio,
                        const CompressorSettings& settings) {
    return compress_impl(x, fs, [threshold_db](std::size_t) { return threshold_db; }, ratio, settings);
}

CompressResult compress(const AudioBuffer& x, double fs, std::span<const double> threshold_db, double ratio,
                        const CompressorSettings& settings) {
    if (threshold_db.size() != x.frames()) {
        throw value_error("Compressor threshold must have one value per frame");
    }
    return compress_impl(x, fs, [threshold_db](std::size_t i) { return threshold_db[i]; }, ratio, settings);
}

void compressor_gain(const AudioBuffer& x, double fs, const std::function<double(std::size_t)>& threshold_db,
                     double ratio, const CompressorSettings& settings, std::vector<double>& gain) {
    if (x.frames() == 0) {
        gain.clear();
        return;
    }
    gain_impl(x, fs, [&threshold_db](std::size_t i) { return threshold_db(i); }, ratio, settings, gain);
}

}  // namespace velmar::dsp
