#include "processors/stereo_detail.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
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

struct StereoDetail::State {
    State(double fs, const StereoWidths& widths, const StereoDetailSettings& settings)
        : lost_high_pass(rbj("highpass", fs, HIGH_PASS_HZ)),
          mid_high_pass(rbj("highpass", fs, HIGH_PASS_HZ)),
          recovery_allpass(first_order_allpass(fs, RECOVERY_ALLPASS_HZ)),
          widen_allpass_1(first_order_allpass(fs, WIDEN_ALLPASS_HZ[0])),
          widen_allpass_2(first_order_allpass(fs, WIDEN_ALLPASS_HZ[1])) {
        recovery = settings.recover_enabled ? std::clamp(settings.recover, 0.0, 0.5) : 0.0;
        stereoize = settings.stereoize_enabled ? std::clamp(settings.stereoize, 0.0, 0.5) : 0.0;
        bool any_loss = false;
        for (std::size_t b = 0; b < 4; ++b) {
            loss[b] = std::max(0.0, 1.0 - widths[0] * widths[b + 1]);
            any_loss = any_loss || loss[b] != 0.0;
        }
        recover = recovery != 0.0 && any_loss;
        for (double f : SPLIT_HZ) split.push_back(rbj("lowpass", fs, std::min(f, 0.49 * fs)));
    }

    double recovery = 0.0, stereoize = 0.0;
    std::array<double, 4> loss{};
    bool recover = false;
    std::vector<SosFilter> split;
    SosFilter lost_high_pass, mid_high_pass;
    IirFilter recovery_allpass, widen_allpass_1, widen_allpass_2;
    std::vector<double> mid, side, pre_side, centred, high, shifted;
    std::array<std::vector<double>, 3> low;
};

StereoDetail::StereoDetail(double fs, const StereoWidths& widths, const StereoDetailSettings& settings)
    : state_(std::make_unique<State>(fs, widths, settings)) {}

StereoDetail::~StereoDetail() = default;
StereoDetail::StereoDetail(StereoDetail&&) noexcept = default;
StereoDetail& StereoDetail::operator=(StereoDetail&&) noexcept = default;

bool StereoDetail::active() const { return state_->stereoize != 0.0 || state_->recover; }

bool StereoDetail::reads_original() const { return state_->recover; }

void StereoDetail::process(std::span<double> left, std::span<double> right, std::span<const double> original_left,
                           std::span<const double> original_right) {
    State& st = *state_;
    const std::size_t len = std::min(left.size(), right.size());
    double* l = left.data();
    double* r = right.data();
    st.mid.resize(len);
    st.side.resize(len);
    st.centred.assign(len, 0.0);
    for (std::size_t i = 0; i < len; ++i) {
        st.mid[i] = (l[i] + r[i]) / 2.0;
        st.side[i] = (l[i] - r[i]) / 2.0;
    }
    if (st.recover) {
        if (original_left.size() < len || original_right.size() < len) {
            throw value_error("Stereo detail needs the audio from before the width stage, with the same length");
        }
        st.pre_side.resize(len);
        for (std::size_t i = 0; i < len; ++i) st.pre_side[i] = (original_left[i] - original_right[i]) / 2.0;
        for (std::size_t k = 0; k < 3; ++k) {
            st.low[k].resize(len);
            st.split[k].process(st.pre_side, st.low[k]);
        }
        for (std::size_t i = 0; i < len; ++i) {
            const double bands[] = {st.low[0][i], st.low[1][i] - st.low[0][i], st.low[2][i] - st.low[1][i],
                                    st.pre_side[i] - st.low[2][i]};
            st.centred[i] = bands[0] * st.loss[0] + bands[1] * st.loss[1] + bands[2] * st.loss[2] + bands[3] * st.loss[3];
        }
        st.lost_high_pass.process_inplace(st.centred);
        for (double& v : st.centred) v *= st.recovery;
        st.recovery_allpass.process_inplace(st.centred);
    }
    if (st.stereoize != 0.0) {
        st.high.resize(len);
        st.shifted.resize(len);
        st.mid_high_pass.process(st.mid, st.high);
        st.widen_allpass_1.process(st.high, st.shifted);
        st.widen_allpass_2.process_inplace(st.shifted);
        for (std::size_t i = 0; i < len; ++i) st.side[i] += 0.5 * st.stereoize * (st.shifted[i] - st.high[i]);
    }
    for (std::size_t i = 0; i < len; ++i) {
        l[i] = st.mid[i] + st.centred[i] + st.side[i];
        r[i] = st.mid[i] + st.centred[i] - st.side[i];
    }
}

AudioBuffer stereo_detail(AudioBuffer x, const AudioBuffer& original, double fs, const StereoWidths& widths,
                          const StereoDetailSettings& settings, std::size_t block_frames) {
    if (x.channel_count() != 2) return x;
    StereoDetail detail(fs, widths, settings);
    if (!detail.active()) return x;
    if (original.channel_count() != 2 || original.frames() != x.frames()) {
        throw value_error("Stereo detail needs the audio from before the width stage, with the same length");
    }
    block_frames = std::max<std::size_t>(1, block_frames);
    const std::size_t n = x.frames();
    for (std::size_t start = 0; start < n; start += block_frames) {
        const std::size_t len = std::min(block_frames, n - start);
        detail.process(std::span(x[0]).subspan(start, len), std::span(x[1]).subspan(start, len),
                       std::span(original[0]).subspan(start, len), std::span(original[1]).subspan(start, len));
    }
    return x;
}

}  // namespace velmar::dsp
