#include "processors/bass_control.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "dsp/band_split.h"
#include "dsp/db.h"
#include "dsp/iir_filter.h"
#include "processors/compressor.h"

namespace velmar::dsp {

namespace {

constexpr double KNEE_DB = 6.0;
// Frames between shelf targets.
constexpr std::size_t SHELF_UPDATE_FRAMES = 16;
constexpr std::size_t BLOCK = 4096;

struct Timing {
    double attack_ms;
    double average_ms;
    double release_ms;
};

Timing response_timing(const std::string& response) {
    if (response == "tight") return {8.0, 500.0, 120.0};
    if (response == "smooth") return {30.0, 1200.0, 350.0};
    return {15.0, 800.0, 200.0};
}

// Normalised (b0, b1, b2, a1, a2).
using ShelfCoefficients = std::array<double, 5>;
constexpr ShelfCoefficients IDENTITY = {1.0, 0.0, 0.0, 0.0, 0.0};

// The RBJ low shelf for a cut (dB, negative) at cos w = c and alpha (slope 1).
ShelfCoefficients low_shelf(double cut_db, double c, double alpha) {
    const double A = std::pow(10.0, cut_db / 40.0);
    const double k = 2.0 * std::sqrt(A) * alpha;
    const double b0 = A * ((A + 1.0) - (A - 1.0) * c + k);
    const double b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
    const double b2 = A * ((A + 1.0) - (A - 1.0) * c - k);
    const double a0 = (A + 1.0) + (A - 1.0) * c + k;
    const double a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
    const double a2 = (A + 1.0) + (A - 1.0) * c - k;
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// det: the larger channel's |low band| per frame, for the `len` frames from `begin`, with each
// channel's filter carried from block to block.
void detect_block(const AudioBuffer& x, std::vector<SosFilter>& filters, std::size_t begin, std::size_t len,
                  std::vector<double>& low, double* det) {
    low.resize(len);
    for (std::size_t c = 0; c < x.channel_count(); ++c) {
        filters[c].process(std::span<const double>(x[c]).subspan(begin, len), std::span<double>(low.data(), len));
        for (std::size_t i = 0; i < len; ++i) {
            const double v = std::abs(low[i]);
            if (c == 0 || v > det[i]) det[i] = v;
        }
    }
}

}  // namespace

BassControlResult bass_control(AudioBuffer x, double fs, const BassControlSettings& settings) {
    const double amount = std::isnan(settings.amount) ? 0.0 : std::clamp(settings.amount, 0.0, 1.0);
    if (amount == 0.0 || x.empty()) return {std::move(x), 0.0};
    const double freq_hz = std::clamp(settings.freq_hz, 30.0, std::min(500.0, 0.45 * fs));
    const Timing timing = response_timing(settings.response);
    const std::size_t n = x.frames();

    const std::vector<SosSection> sos = lr4(fs, freq_hz, CrossoverSide::low);
    const std::size_t channels = x.channel_count();
    std::vector<double> low;
    std::vector<double> gr(std::min(n, BLOCK));

    // The level and average start from the detector's song mean, so the song is read twice a
    // block at a time: once for the mean, then again to cut, and no per-frame curve as long as
    // the song is kept. Each block is detected before the shelf rewrites it.
    double total = 0.0;
    {
        std::vector<SosFilter> filters(channels, SosFilter(sos));
        for (std::size_t start = 0; start < n; start += BLOCK) {
            const std::size_t len = std::min(BLOCK, n - start);
            detect_block(x, filters, start, len, low, gr.data());
            for (std::size_t i = 0; i < len; ++i) total += gr[i];
        }
    }
    const double prime = total / static_cast<double>(n);
    const double ratio = 1.0 + 4.0 * amount;
    const double cap = settings.max_reduction_db
                           ? std::clamp(*settings.max_reduction_db, 0.0, BASS_CONTROL_MAX_CUT_DB)
                           : BASS_CONTROL_MAX_CUT_DB * amount;
    const double a_env = one_pole_coeff(timing.attack_ms, fs);
    const double a_avg = one_pole_coeff(timing.average_ms, fs);
    double env = prime, avg = prime;
    CompressorRelease release(fs, timing.release_ms);
    // The first of the deepest values, as a search over the whole curve would find it.
    double deepest = std::numeric_limits<double>::infinity();

    // The gliding shelf.
    const double w = 2.0 * std::numbers::pi * freq_hz / fs;
    const double cos_w = std::cos(w);
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double step = 1.0 - std::exp(-1.0 / (0.004 * fs));
    ShelfCoefficients current = IDENTITY, target = IDENTITY;
    std::vector<std::array<double, 2>> state(channels, {0.0, 0.0});
    std::vector<SosFilter> filters(channels, SosFilter(sos));
    for (std::size_t start = 0; start < n; start += BLOCK) {
        const std::size_t len = std::min(BLOCK, n - start);
        detect_block(x, filters, start, len, low, gr.data());
        // Gain computer and release, in place of the detector.
        for (std::size_t k = 0; k < len; ++k) {
            const double v = gr[k];
            env = (1.0 - a_env) * v + a_env * env;
            avg = (1.0 - a_avg) * v + a_avg * avg;
            const double level = lin_to_db(env);
            const double threshold = lin_to_db(std::max(avg, EPS)) + 1.0;
            gr[k] = release(std::max(compressor_gain_db(level - threshold, ratio, KNEE_DB), -cap));
            deepest = std::min(deepest, gr[k]);
        }
        for (std::size_t k = 0; k < len; ++k) {
            const std::size_t i = start + k;
            if (i % SHELF_UPDATE_FRAMES == 0) {
                const double cut = std::clamp(gr[k], -BASS_CONTROL_MAX_CUT_DB, 0.0);
                target = cut == 0.0 ? IDENTITY : low_shelf(cut, cos_w, alpha);
            }
            for (std::size_t j = 0; j < 5; ++j) current[j] += step * (target[j] - current[j]);
            const auto [b0, b1, b2, a1, a2] = current;
            for (std::size_t c = 0; c < channels; ++c) {
                auto& [s1, s2] = state[c];
                double& v = x[c][i];
                const double in = v;
                const double out = b0 * in + s1;
                s1 = b1 * in - a1 * out + s2;
                s2 = b2 * in - a2 * out;
                v = out;
            }
        }
    }
    return {std::move(x), -deepest};
}

}  // namespace velmar::dsp
