#include "restore/mix_dereverb.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/running_filters.h"
#include "restore/linked_gains.h"

namespace velmar::restore {
namespace {

constexpr double MIX_DEREVERB_LAG_SEC = 0.06;
constexpr double DECAY_60_DB_SEC = 1.2;
constexpr std::size_t MIX_DEREVERB_MEDIAN_BINS = 9;
constexpr std::size_t MIX_DEREVERB_TONAL_SPREAD_BINS = 5;
constexpr std::size_t MIX_DEREVERB_GAIN_SMOOTHING_BINS = 3;
constexpr double ATTACK_WEIGHT = 0.9;

AudioBuffer dereverb_linked(const AudioBuffer& audio, double rate, double amount, const MixDereverbSettings& settings) {
    const std::size_t size = settings.size;
    const std::size_t hop = size - (3 * size) / 4;
    const std::size_t bins = size / 2 + 1;
    const std::size_t lag = dereverb_lag_frames(rate, hop);
    // Power a reverberation falling 60 dB in 1.2 s keeps after lag x hop / rate seconds.
    const double decay = std::pow(10.0, -6.0 * (static_cast<double>(lag * hop) / rate) / DECAY_60_DB_SEC);
    const double gain_floor = std::pow(10.0, -std::clamp(settings.max_db, 0.0, 18.0) * amount / 20.0);
    const double preserve = std::clamp(settings.preserve, 0.0, 1.0);

    // Ring of the last lag + 1 frames' power (slot k mod (lag + 1)).
    std::vector<double> history((lag + 1) * bins, 0.0);
    std::vector<double> power(bins), median(bins), tonal(bins), g(bins);
    const GainRule rule = [&](GainFrame& frame) {
        const std::size_t k = frame.index;
        std::fill(power.begin(), power.end(), 0.0);
        for (const auto& z : frame.spectra) {
            for (std::size_t b = 0; b < bins; ++b) power[b] += std::norm(z[b]);
        }
        const double* earlier = k >= lag ? history.data() + ((k - lag) % (lag + 1)) * bins : nullptr;
        const double* one_back = k >= 1 ? history.data() + ((k - 1) % (lag + 1)) * bins : power.data();
        dsp::running_median(power, MIX_DEREVERB_MEDIAN_BINS, median);
        for (std::size_t b = 0; b < bins; ++b) {
            tonal[b] = std::clamp((power[b] / std::max(median[b], 1e-20) - 3.0) / 12.0, 0.0, 1.0);
        }
        dsp::running_max(tonal, MIX_DEREVERB_TONAL_SPREAD_BINS, median);  // median now holds the spread tonality
        for (std::size_t b = 0; b < bins; ++b) {
            const double tail = earlier ? decay * earlier[b] : 0.0;
            double gain = std::clamp(power[b] / std::max(power[b] + tail, 1e-20), gain_floor, 1.0);
            const double attack = std::clamp((power[b] / std::max(one_back[b], 1e-20) - 3.0) / 9.0, 0.0, 1.0);
            gain = gain + (1.0 - gain) * preserve * std::max(ATTACK_WEIGHT * attack, median[b]);
            g[b] = gain;
        }
        std::copy(power.begin(), power.end(), history.begin() + static_cast<std::ptrdiff_t>((k % (lag + 1)) * bins));
        dsp::running_mean(g, MIX_DEREVERB_GAIN_SMOOTHING_BINS, frame.gain);
    };
    return apply_linked_gains(audio, size, hop, false, rule);
}

}  // namespace

std::size_t dereverb_lag_frames(double rate, std::size_t hop) {
    const double lag = std::nearbyint(MIX_DEREVERB_LAG_SEC * rate / static_cast<double>(hop));
    return static_cast<std::size_t>(std::max(1.0, lag));
}

AudioBuffer mix_dereverb(const AudioBuffer& audio, double rate, double amount, const MixDereverbSettings& settings) {
    const double amt = std::clamp(amount, 0.0, 1.0);
    if (!(amt > 0.0) || settings.size == 0 || audio.frames() < settings.size || audio.channel_count() == 0) return audio;
    if (!settings.linked && audio.channel_count() == 2) {
        AudioBuffer out;
        out.channels = channel_pool().map(2, [&](std::size_t c) {
            AudioBuffer one;
            one.channels.push_back(audio[c]);
            return std::move(dereverb_linked(one, rate, amt, settings).channels.front());
        });
        return out;
    }
    return dereverb_linked(audio, rate, amt, settings);
}

}  // namespace velmar::restore
