#include "dsp/compressor.h"

#include <algorithm>
#include <cmath>

#include "core/engine_error.h"
#include "dsp/biquad.h"
#include "dsp/db.h"
#include "dsp/interim_filters.h"

namespace velmar::dsp {
namespace {

// Anything that is not a ratio of at least 1 (including NaN) means no compression.
double sanitised_ratio(double ratio) { return ratio >= 1.0 ? ratio : 1.0; }

// Largest absolute sample over the channels at every frame (stereo-linked detection).
std::vector<double> frame_peaks(const AudioBuffer& s) {
    std::vector<double> det(s.frames(), 0.0);
    for (const auto& ch : s.channels) {
        for (std::size_t i = 0; i < det.size(); ++i) det[i] = std::max(det[i], std::abs(ch[i]));
    }
    return det;
}

template <typename ThresholdAt>
CompressResult compress_impl(const AudioBuffer& x, double fs, ThresholdAt threshold_at, double ratio,
                             const CompressorSettings& s) {
    const std::size_t n = x.frames();
    if (n == 0) return {AudioBuffer(x.channel_count(), 0), 0.0};
    ratio = sanitised_ratio(ratio);

    std::vector<double> det;
    if (s.sidechain_hpf_hz > 1.0 && s.sidechain_hpf_hz < 0.45 * fs) {
        const BiquadCoefficients hpf = _biquad("highpass", fs, s.sidechain_hpf_hz, 0.0, 0.707);
        det = frame_peaks(interim::lfilter_stereo(hpf, x));
    } else {
        det = frame_peaks(x);
    }

    // Attack-only level detector, then the static gain computer; det becomes gr in place.
    const double a = interim::one_pole_coeff(s.attack_ms, fs);
    const double b = 1.0 - a;
    double env = 0.0;
    if (s.detector == CompressorDetector::rms) {
        for (std::size_t i = 0; i < n; ++i) {
            env = b * (det[i] * det[i]) + a * env;
            const double level = lin_to_db(std::sqrt(std::max(0.0, env)));
            det[i] = compressor_gain_db(level - threshold_at(i), ratio, s.knee_db);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            env = b * det[i] + a * env;
            det[i] = compressor_gain_db(lin_to_db(env) - threshold_at(i), ratio, s.knee_db);
        }
    }

    std::vector<double> smoothed = s.processing_revision >= 2
                                       ? program_compressor_release(det, fs, s.release_ms)
                                       : compressor_release(det, fs, s.release_ms);

    // Lookahead: the reduction acts earlier; the audio is not delayed.
    const double lookahead = std::nearbyint(s.lookahead_ms * 0.001 * fs);
    if (lookahead > 0.0 && static_cast<double>(n) > lookahead) {
        const auto L = static_cast<std::size_t>(lookahead);
        std::copy(smoothed.begin() + static_cast<std::ptrdiff_t>(L), smoothed.end(), smoothed.begin());
        std::fill(smoothed.end() - static_cast<std::ptrdiff_t>(L), smoothed.end(), smoothed[n - L - 1]);
    }

    double deepest = 0.0;
    std::vector<double>& gain = det;
    for (std::size_t i = 0; i < n; ++i) {
        deepest = std::min(deepest, smoothed[i]);
        gain[i] = std::pow(10.0, (smoothed[i] + s.makeup_db) / 20.0);
    }

    CompressResult result{AudioBuffer(x.channel_count(), n), -deepest + 0.0};
    for (std::size_t c = 0; c < x.channel_count(); ++c) {
        const auto& in = x[c];
        auto& out = result.audio[c];
        for (std::size_t i = 0; i < n; ++i) out[i] = in[i] * gain[i];
    }
    return result;
}

// Attenuation (positive dB) of a reduction; positive (boost) values count as none.
inline double attenuation_of(double gr_db) { return std::max(0.0, -gr_db); }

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
    const double a = interim::one_pole_coeff(3000.0, fs);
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
    const double tau = fs * std::max(0.01, release_ms) / 1000.0;
    const double decay = std::exp(-1.0 / tau);
    std::vector<double> out(gr_db.size());
    double held = 0.0;
    for (std::size_t i = 0; i < gr_db.size(); ++i) {
        held = std::max(attenuation_of(gr_db[i]), held * decay);
        out[i] = -held;
    }
    return out;
}

std::vector<double> program_compressor_release(std::span<const double> gr_db, double fs, double release_ms) {
    const std::size_t n = gr_db.size();
    const double c = std::exp(-1.0 / (0.12 * fs));
    std::vector<double> attenuation(n);
    std::vector<double> average(n);
    double avg = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        attenuation[i] = -attenuation_of(gr_db[i]);
        avg = (1.0 - c) * attenuation_of(gr_db[i]) + c * avg;
        average[i] = -avg;
    }
    std::vector<double> fast = compressor_release(attenuation, fs, 0.65 * release_ms);
    const std::vector<double> slow = compressor_release(average, fs, 1.5 * release_ms);
    for (std::size_t i = 0; i < n; ++i) fast[i] = std::min(fast[i], slow[i]);
    return fast;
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

}  // namespace velmar::dsp
