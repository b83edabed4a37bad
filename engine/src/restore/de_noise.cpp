#include "restore/de_noise.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/running_filters.h"
#include "restore/linked_gains.h"
#include "restore/noise_floor.h"

namespace velmar::restore {
namespace {

constexpr std::size_t FREQUENCY_SMOOTHING_BINS = 5;
constexpr double CLEAR_SIGNAL_RATIO = 4.0;  // power over the noise term where a bin is surely signal

}  // namespace

std::vector<double> resample_floor(const std::vector<double>& profile, std::size_t bins) {
    const std::size_t length = profile.size();
    if (length == bins || length == 0) return profile;
    std::vector<double> out(bins);
    for (std::size_t i = 0; i < bins; ++i) {
        const double position =
            bins == 1 ? 0.0 : static_cast<double>(i) * static_cast<double>(length - 1) / static_cast<double>(bins - 1);
        const auto k = std::min(static_cast<std::size_t>(std::floor(position)), length - 1);
        const double t = position - static_cast<double>(k);
        out[i] = k + 1 < length ? profile[k] + (profile[k + 1] - profile[k]) * t : profile[k];
    }
    return out;
}

void limit_floor_to_broadband(std::vector<double>& floor, bool power) {
    constexpr double HEADROOM_POWER = 2.0;
    const double headroom = power ? HEADROOM_POWER : std::sqrt(HEADROOM_POWER);
    double lowest = std::numeric_limits<double>::infinity();  // least floor x slope over the bins above
    for (std::size_t b = floor.size(); b-- > 0;) {
        const double position = static_cast<double>(std::max<std::size_t>(b, 1));
        const double slope = power ? position : std::sqrt(position);
        lowest = std::min(lowest, floor[b] * slope);
        floor[b] = std::min(floor[b], headroom * lowest / slope);
    }
}

AudioBuffer de_noise(const AudioBuffer& audio, double /*rate*/, double amount, std::size_t n_fft,
                     const std::optional<NoiseFloors>& noise_floor) {
    const double amt = std::clamp(amount, 0.0, 1.0);
    if (!(amt > 0.0) || n_fft == 0 || audio.frames() < n_fft || audio.channel_count() == 0) return audio;
    const double over = 1.0 + 1.6 * amt;
    const double gain_floor = std::pow(10.0, -(6.0 + 18.0 * amt) / 20.0);
    const std::size_t hop = n_fft - (3 * n_fft) / 4;
    const std::size_t bins = n_fft / 2 + 1;
    const std::size_t channels = audio.channel_count();

    // Floors per channel: the profile's, or the quietest frames' magnitude of the channel itself.
    const NoiseFloors floors = channel_pool().map(channels, [&](std::size_t c) {
        if (noise_floor && c < noise_floor->size() && !(*noise_floor)[c].empty()) {
            return resample_floor((*noise_floor)[c], bins);
        }
        std::vector<double> floor = bin_percentiles(audio[c], n_fft, hop, NOISE_FLOOR_PERCENTILE, false);
        limit_floor_to_broadband(floor, false);
        return floor;
    });
    std::vector<double> noise(bins, 0.0);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t b = 0; b < bins; ++b) noise[b] += (over * floors[c][b]) * (over * floors[c][b]);
    }

    std::vector<double> power(bins);
    std::vector<double> raw(bins);
    std::vector<double> magnitude_1(bins, 0.0);  // sqrt(power) one frame back
    std::vector<double> magnitude_2(bins, 0.0);  // two frames back
    const GainRule rule = [&](GainFrame& frame) {
        std::fill(power.begin(), power.end(), 0.0);
        for (const auto& z : frame.spectra) {
            for (std::size_t b = 0; b < bins; ++b) power[b] += std::norm(z[b]);
        }
        for (std::size_t b = 0; b < bins; ++b) {
            const double sum = power[b] + noise[b];
            const double g = sum == 0.0 ? 1.0 : power[b] / sum;
            raw[b] = std::clamp(g, gain_floor, 1.0);
        }
        // The mean over neighbouring bins fills the gaps between isolated noise peaks. A bin
        // that stands at least four times above its noise term (the attack protection's full
        // confidence) keeps at least its own gain: a partial fills only three bins of the Hann
        // window, and averaged with noise-only neighbours at the gain floor it lost up to 4 dB.
        // On music 20 to 30 dB above its noise that loss outweighed the noise removed, and the
        // output ended further from the clean music than the noisy input was.
        dsp::running_mean(raw, FREQUENCY_SMOOTHING_BINS, frame.gain);
        for (std::size_t b = 0; b < bins; ++b) {
            if (power[b] >= CLEAR_SIGNAL_RATIO * noise[b]) frame.gain[b] = std::max(frame.gain[b], raw[b]);
        }
        // Attack protection: a rise to well above the recent magnitude that also stands well
        // above the noise passes (lifted toward 1 after the time smoothing).
        for (std::size_t b = 0; b < bins; ++b) {
            const double a = std::sqrt(power[b]);
            double previous = 0.0;
            if (frame.index == 1) previous = magnitude_1[b];
            if (frame.index >= 2) previous = std::max(magnitude_1[b], magnitude_2[b]);
            const double attack = std::clamp((a / std::max(previous, 1e-12) - 2.0) / 2.0, 0.0, 1.0);
            const double confidence = std::clamp((power[b] / std::max(noise[b], 1e-24) - 1.0) / 3.0, 0.0, 1.0);
            frame.lift[b] = attack * confidence;
            magnitude_2[b] = magnitude_1[b];
            magnitude_1[b] = a;
        }
    };
    return apply_linked_gains(audio, n_fft, hop, true, rule);
}

}  // namespace velmar::restore
