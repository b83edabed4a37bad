#include "processors/stereo_detail.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/engine_error.h"
#include "dsp/biquad.h"
#include "dsp/iir_filter.h"

namespace velmar::dsp {

namespace {

constexpr double FILTER_Q = 0.70710678118;
constexpr double SPLIT_HZ[] = {180.0, 1000.0, 5000.0};
constexpr double HIGH_PASS_HZ = 250.0;
constexpr double RECOVERY_ALLPASS_HZ = 700.0;
constexpr double WIDEN_ALLPASS_HZ[] = {700.0, 2300.0};

SosFilter rbj(const char* kind, double fs, double f0) {
    const SosSection s = biquad_section(biquad(kind, fs, f0, 0.0, FILTER_Q));
    return SosFilter(std::span<const SosSection>(&s, 1));
}

// H(z) = (a + z^-1) / (1 + a z^-1), a = (t - 1) / (t + 1), t = tan(pi f / fs): unit magnitude,
// phase passing -90 degrees at f.
IirFilter first_order_allpass(double fs, double f) {
    const double t = std::tan(std::numbers::pi * f / fs);
    const double a = (t - 1.0) / (t + 1.0);
    const double b[] = {a, 1.0};
    const double den[] = {1.0, a};
    return IirFilter(b, den);
}

}  // namespace

AudioBuffer stereo_detail(AudioBuffer x, const AudioBuffer& original, double fs, const StereoWidths& widths,
                          const StereoDetailSettings& settings, std::size_t block_frames) {
    if (x.channel_count() != 2) return x;
    const double recovery = settings.recover_enabled ? std::clamp(settings.recover, 0.0, 0.5) : 0.0;
    const double stereoize = settings.stereoize_enabled ? std::clamp(settings.stereoize, 0.0, 0.5) : 0.0;
    std::array<double, 4> loss{};
    bool any_loss = false;
    for (std::size_t b = 0; b < 4; ++b) {
        loss[b] = std::max(0.0, 1.0 - widths[0] * widths[b + 1]);
        any_loss = any_loss || loss[b] != 0.0;
    }
    const bool recover = recovery != 0.0 && any_loss;
    if (stereoize == 0.0 && !recover) return x;
    if (original.channel_count() != 2 || original.frames() != x.frames()) {
        throw value_error("Stereo detail needs the audio from before the width stage, with the same length");
    }
    block_frames = std::max<std::size_t>(1, block_frames);

    std::vector<SosFilter> split;
    for (double f : SPLIT_HZ) split.push_back(rbj("lowpass", fs, std::min(f, 0.49 * fs)));
    SosFilter lost_high_pass = rbj("highpass", fs, HIGH_PASS_HZ);
    SosFilter mid_high_pass = rbj("highpass", fs, HIGH_PASS_HZ);
    IirFilter recovery_allpass = first_order_allpass(fs, RECOVERY_ALLPASS_HZ);
    IirFilter widen_allpass_1 = first_order_allpass(fs, WIDEN_ALLPASS_HZ[0]);
    IirFilter widen_allpass_2 = first_order_allpass(fs, WIDEN_ALLPASS_HZ[1]);

    const std::size_t n = x.frames();
    std::vector<double> mid, side, pre_side, centred, high, shifted;
    std::array<std::vector<double>, 3> low;
    for (std::size_t start = 0; start < n; start += block_frames) {
        const std::size_t len = std::min(block_frames, n - start);
        double* l = x[0].data() + start;
        double* r = x[1].data() + start;
        mid.resize(len);
        side.resize(len);
        centred.assign(len, 0.0);
        for (std::size_t i = 0; i < len; ++i) {
            mid[i] = (l[i] + r[i]) / 2.0;
            side[i] = (l[i] - r[i]) / 2.0;
        }
        if (recover) {
            const double* ol = original[0].data() + start;
            const double* orr = original[1].data() + start;
            pre_side.resize(len);
            for (std::size_t i = 0; i < len; ++i) pre_side[i] = (ol[i] - orr[i]) / 2.0;
            for (std::size_t k = 0; k < 3; ++k) {
                low[k].resize(len);
                split[k].process(pre_side, low[k]);
            }
            for (std::size_t i = 0; i < len; ++i) {
                const double bands[] = {low[0][i], low[1][i] - low[0][i], low[2][i] - low[1][i], pre_side[i] - low[2][i]};
                centred[i] = bands[0] * loss[0] + bands[1] * loss[1] + bands[2] * loss[2] + bands[3] * loss[3];
            }
            lost_high_pass.process_inplace(centred);
            for (double& v : centred) v *= recovery;
            recovery_allpass.process_inplace(centred);
        }
        if (stereoize != 0.0) {
            high.resize(len);
            shifted.resize(len);
            mid_high_pass.process(mid, high);
            widen_allpass_1.process(high, shifted);
            widen_allpass_2.process_inplace(shifted);
            for (std::size_t i = 0; i < len; ++i) side[i] += 0.5 * stereoize * (shifted[i] - high[i]);
        }
        for (std::size_t i = 0; i < len; ++i) {
            l[i] = mid[i] + centred[i] + side[i];
            r[i] = mid[i] + centred[i] - side[i];
        }
    }
    return x;
}

}  // namespace velmar::dsp
