#include "restore/advanced_denoise.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "dsp/running_filters.h"
#include "restore/de_noise.h"
#include "restore/linked_gains.h"

namespace velmar::restore {
namespace {

constexpr double FLOOR_PERCENTILE = 12.0;
constexpr std::size_t MEDIAN_BINS = 9;
constexpr std::size_t TONAL_SPREAD_BINS = 5;
constexpr std::size_t GAIN_SMOOTHING_BINS = 3;
constexpr double TRACK_RATE = 0.025;
constexpr double ADVANCED_CLEAR_SIGNAL_RATIO = 4.0;
constexpr double TRACK_CEILING = 6.0;
constexpr double TRACK_RATE_WITH_PROFILE = 0.008;

struct PassSettings {
    double amount;
    double sensitivity;
    double preserve;
    double gain_floor;
    bool adaptive;
};

AudioBuffer reduce_at_resolution(const AudioBuffer& audio, std::size_t window_size,
                                 const std::optional<NoiseFloors>& profile, const PassSettings& settings) {
    const std::size_t channels = audio.channel_count();
    const std::size_t size = std::min(window_size, audio.frames());
    const std::size_t hop = size - (3 * size) / 4;
    const std::size_t bins = size / 2 + 1;

    const NoiseFloors per_channel = channel_pool().map(channels, [&](std::size_t c) {
        if (profile && c < profile->size() && !(*profile)[c].empty()) {
            std::vector<double> floor = resample_floor((*profile)[c], bins);
            for (double& v : floor) v *= v;
            return floor;
        }
        std::vector<double> floor = bin_percentiles(audio[c], size, hop, FLOOR_PERCENTILE, true);
        limit_floor_to_broadband(floor, true);
        return floor;
    });
    std::vector<double> floor(bins, 0.0);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t b = 0; b < bins; ++b) floor[b] += per_channel[c][b];
    }
    for (double& v : floor) v = std::max(v, 1e-20);
    if (!profile) {
        // Isolated peaks of the estimate are steady tones, not noise.
        const std::vector<double> median = dsp::running_median(floor, MEDIAN_BINS);
        for (std::size_t b = 0; b < bins; ++b) floor[b] = std::min(floor[b], 4.0 * median[b] + 1e-20);
    }

    const std::vector<double> estimated = floor;
    const double track = profile ? TRACK_RATE_WITH_PROFILE : TRACK_RATE;
    const double noise_scale = (1.0 + 3.0 * settings.sensitivity) * (1.0 + 3.0 * settings.sensitivity);
    const double tonal_weight = std::min(1.0, 1.5 * settings.preserve);
    std::vector<double> power(bins);
    std::vector<double> previous(bins);
    std::vector<double> median(bins);
    std::vector<double> tonal(bins);
    std::vector<double> g(bins);
    const GainRule rule = [&](GainFrame& frame) {
        std::fill(power.begin(), power.end(), 0.0);
        for (const auto& z : frame.spectra) {
            for (std::size_t b = 0; b < bins; ++b) power[b] += std::norm(z[b]);
        }
        if (frame.index == 0) previous = power;
        if (settings.adaptive) {
            // A quiet bin pulls the floor toward itself, but never past six times the estimate (a
            // low percentile, about a third of steady noise's mean power, so the floor still
            // reaches the noise and follows it some 3 dB up): any frame under four times the
            // floor pulled it up, and over seconds of music that never left a bin the floor crept
            // up into the music and took it out as noise.
            for (std::size_t b = 0; b < bins; ++b) {
                if (power[b] < 4.0 * floor[b]) {
                    floor[b] = std::min((1.0 - track) * floor[b] + track * power[b], TRACK_CEILING * estimated[b]);
                }
            }
        }
        dsp::running_median(power, MEDIAN_BINS, median);
        for (std::size_t b = 0; b < bins; ++b) {
            tonal[b] = std::clamp((power[b] / std::max(median[b], 1e-20) - 3.0) / 12.0, 0.0, 1.0);
        }
        dsp::running_max(tonal, TONAL_SPREAD_BINS, median);  // median now holds the spread tonality
        for (std::size_t b = 0; b < bins; ++b) {
            const double noise = floor[b] * noise_scale;
            double gain = std::clamp(power[b] / std::max(power[b] + noise, 1e-20), settings.gain_floor, 1.0);
            const double attack = std::clamp((power[b] / std::max(previous[b], 1e-20) - 3.0) / 9.0, 0.0, 1.0);
            gain = gain + (1.0 - gain) * std::max(settings.preserve * attack, tonal_weight * median[b]);
            g[b] = gain;
        }
        previous = power;
        // As in the plain reduction: a bin clearly above its noise term keeps at least its own
        // gain through the mean over bins, or a partial between noise-only bins loses the
        // difference and nearly clean music ends further from the clean than it came in.
        dsp::running_mean(g, GAIN_SMOOTHING_BINS, frame.gain);
        for (std::size_t b = 0; b < bins; ++b) {
            if (power[b] >= ADVANCED_CLEAR_SIGNAL_RATIO * floor[b] * noise_scale) frame.gain[b] = std::max(frame.gain[b], g[b]);
        }
    };
    return apply_linked_gains(audio, size, hop, false, rule);
}

}  // namespace

AudioBuffer denoise(const AudioBuffer& audio, double rate, double amount, const std::optional<NoiseFloors>& noise_floor,
                    const DenoiseSettings& settings) {
    if (!(amount > 0.0) || audio.frames() < DENOISE_SHORT_WINDOW || audio.channel_count() == 0) return audio;
    PassSettings pass;
    pass.amount = std::clamp(amount, 0.0, 1.0);
    pass.sensitivity = std::clamp(settings.sensitivity, 0.0, 1.0);
    pass.preserve = std::clamp(settings.preserve, 0.0, 1.0);
    pass.gain_floor = std::pow(10.0, -std::clamp(settings.max_reduction_db, 0.0, 36.0) * pass.amount / 20.0);
    pass.adaptive = settings.adaptive;

    if (!settings.multires || rate < 8000.0 || audio.frames() < DENOISE_LONG_WINDOW) {
        return reduce_at_resolution(audio, DENOISE_SHORT_WINDOW, noise_floor, pass);
    }
    // The two resolutions are independent: two tasks on the band pool (each transforms its
    // channels on the channel pool).
    std::vector<AudioBuffer> passes = band_pool().map(2, [&](std::size_t i) {
        return reduce_at_resolution(audio, i == 0 ? DENOISE_SHORT_WINDOW : DENOISE_LONG_WINDOW, noise_floor, pass);
    });
    AudioBuffer short_pass = std::move(passes[0]);
    AudioBuffer difference = std::move(passes[1]);
    // Lows from the long window's finer frequency resolution, highs from the short window's
    // finer time resolution: out = short + lowpass(long - short).
    for (std::size_t c = 0; c < difference.channel_count(); ++c) {
        for (std::size_t t = 0; t < difference.frames(); ++t) difference[c][t] -= short_pass[c][t];
    }
    const double corner_hz = std::min(1500.0, 0.2 * rate);
    const auto lowpass = dsp::butter_sos(2, dsp::ButterType::lowpass, corner_hz / (rate / 2.0));
    const AudioBuffer lows = dsp::sosfilt_stereo(lowpass, std::move(difference));
    for (std::size_t c = 0; c < short_pass.channel_count(); ++c) {
        for (std::size_t t = 0; t < short_pass.frames(); ++t) short_pass[c][t] += lows[c][t];
    }
    return short_pass;
}

}  // namespace velmar::restore
