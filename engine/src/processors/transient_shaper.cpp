#include "processors/transient_shaper.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/db.h"
#include "dsp/envelope.h"
#include "dsp/running_filters.h"

namespace velmar::dsp {

std::size_t transient_smoothing_frames(double fs) {
    return std::max<std::size_t>(3, static_cast<std::size_t>(std::floor(0.003 * fs)));
}

AudioBuffer transient_shape(AudioBuffer x, double fs, const TransientShapeSettings& settings) {
    const double attack = std::clamp(settings.attack_amt, -1.0, 1.0);
    const double sustain = std::clamp(settings.sustain_amt, -1.0, 1.0);
    if ((attack == 0.0 && sustain == 0.0) || x.empty()) return x;
    const std::size_t n = x.frames();
    std::vector<double> det(n, 0.0);
    for (std::size_t c = 0; c < x.channel_count(); ++c) {
        for (std::size_t i = 0; i < n; ++i) det[i] = std::max(det[i], std::abs(x[c][i]));
    }
    // Both envelopes follow the detector value by value and the gain replaces it in place, so
    // neither envelope is held for the whole song.
    AsymEnvelope fast(fs, settings.fast_attack_ms, settings.fast_release_ms);
    AsymEnvelope slow(fs, settings.slow_attack_ms, settings.slow_release_ms);
    std::vector<double>& gain_db = det;
    for (std::size_t i = 0; i < n; ++i) {
        const double diff = lin_to_db(fast.push(det[i])) - lin_to_db(slow.push(det[i]));
        const double pos = std::max(diff, 0.0), neg = std::max(-diff, 0.0);
        gain_db[i] = attack * settings.max_gain_db * std::min(pos / 12.0, 1.0) +
                     sustain * settings.max_gain_db * std::min(neg / 12.0, 1.0);
    }
    const std::vector<double> smoothed = running_mean(gain_db, transient_smoothing_frames(fs));
    for (std::size_t i = 0; i < n; ++i) {
        const double g = std::pow(10.0, smoothed[i] / 20.0);
        for (std::size_t c = 0; c < x.channel_count(); ++c) x[c][i] *= g;
    }
    return x;
}

}  // namespace velmar::dsp
