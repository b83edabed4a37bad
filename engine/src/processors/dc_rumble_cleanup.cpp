#include "processors/dc_rumble_cleanup.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/biquad.h"
#include "dsp/iir_filter.h"

namespace velmar::dsp {

AudioBuffer remove_dc(AudioBuffer x) {
    // Each channel sums in its own order: the two channels of a stereo song run as two tasks of
    // the channel pool with the result they have one after the other.
    const auto remove = [](std::vector<double>& channel) {
        if (channel.empty()) return;
        double sum = 0.0;
        for (double v : channel) sum += v;
        const double mean = sum / static_cast<double>(channel.size());
        for (double& v : channel) v -= mean;
    };
    if (x.channel_count() == 2) {
        const std::function<void()> tasks[2] = {[&] { remove(x.channels[0]); }, [&] { remove(x.channels[1]); }};
        channel_pool().run_all(tasks);
    } else {
        for (auto& channel : x.channels) remove(channel);
    }
    return x;
}

double sub_rumble_corner_hz(double amount) { return 18.0 + 20.0 * std::clamp(amount, 0.0, 1.0); }

AudioBuffer sub_rumble_cleanup(AudioBuffer x, double fs, double amount) {
    if (!(amount > 0.0) || x.empty()) return x;
    const double a = std::min(amount, 1.0);
    const SosSection section = biquad_section(biquad("highpass", fs, sub_rumble_corner_hz(a), 0.0, 0.707));
    std::vector<SosSection> sos{section};
    if (a > 0.55) sos.push_back(section);
    return sosfilt_stereo(sos, std::move(x));
}

}  // namespace velmar::dsp
