#include "processors/analog_depth.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <numbers>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/causal_level_match.h"
#include "dsp/saturation_curves.h"

namespace velmar::dsp {

namespace {

// Frames a pass of the processor covers (see analog_depth): its buffers stay in cache and
// handing the two channels to the pool costs little beside the block.
constexpr std::size_t ANALOG_DEPTH_BLOCK_FRAMES = 16384;

struct Era {
    std::string_view name;
    double drive;
    double bias_max;
    SaturationCurve curve;
    double motion_scale;
    double coupling_scale;
};

constexpr std::array<Era, 4> ERAS = {{
    {"modern", 0.72, 0.018, SaturationCurve::soft, 0.62, 0.45},
    {"console", 1.0, 0.042, SaturationCurve::firm, 0.82, 0.72},
    {"tape", 0.88, 0.055, SaturationCurve::soft, 1.12, 0.62},
    {"vintage", 1.18, 0.065, SaturationCurve::iron, 1.0, 1.0},
}};

const Era& era_named(const std::string& name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    for (const Era& era : ERAS) {
        if (era.name == lower) return era;
    }
    return ERAS[1];
}

double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// One-pole low-pass y = a v + (1 - a) y from 0.
class LowPass {
public:
    explicit LowPass(double a) : a_(a) {}
    double operator()(double v) {
        y_ = a_ * v + (1.0 - a_) * y_;
        return y_;
    }

private:
    double a_;
    double y_ = 0.0;
};

double corner_coeff(double fs, double hz) { return 1.0 - std::exp(-2.0 * std::numbers::pi * hz / std::max(1.0, fs)); }
double time_coeff(double fs, double sec) { return 1.0 - std::exp(-1.0 / (std::max(1.0, fs) * sec)); }

// The peak follower: attack coefficient A (1.2 ms) while the peak rises, release R (28 ms)
// otherwise, from 0.
class PeakFollower {
public:
    explicit PeakFollower(double fs) : attack_(time_coeff(fs, 0.0012)), release_(time_coeff(fs, 0.028)) {}
    double operator()(double peak) {
        const double k = peak > value_ ? attack_ : release_;
        value_ = value_ + k * (peak - value_);
        return value_;
    }
    double attack() const { return attack_; }
    double release() const { return release_; }

private:
    double attack_;
    double release_;
    double value_ = 0.0;
};

// analog_motion_transient, one frame at a time.
class MotionTransient {
public:
    MotionTransient(double fs, std::size_t channels) : follower_(fs), slow_(time_coeff(fs, 0.24)) {
        for (std::size_t c = 0; c < channels; ++c) low_.emplace_back(corner_coeff(fs, 120.0));
    }
    // frame: one sample per channel.
    double operator()(std::span<const double> frame, double full_envelope) {
        double peak = 0.0;
        for (std::size_t c = 0; c < frame.size(); ++c) peak = std::max(peak, std::abs(frame[c] - low_[c](frame[c])));
        const double fast = follower_(peak);
        const double slow = slow_(peak);
        return std::clamp((fast - 1.18 * slow) / std::max(full_envelope, 0.000001), 0.0, 1.0);
    }

private:
    std::vector<LowPass> low_;
    PeakFollower follower_;
    LowPass slow_;
};

void check_same_shape(const AudioBuffer& a, const AudioBuffer& b) {
    if (a.channel_count() != b.channel_count() || a.frames() != b.frames()) {
        throw value_error("Level matching needs dry and wet signals of the same shape");
    }
}

double mean_square(const AudioBuffer& x, std::size_t i) {
    double sum = 0.0;
    for (const auto& ch : x.channels) sum += ch[i] * ch[i];
    return sum / static_cast<double>(x.channel_count());
}

}  // namespace

std::vector<double> analog_motion_transient(const AudioBuffer& work, double fs, std::span<const double> full_envelope) {
    if (full_envelope.size() != work.frames()) {
        throw value_error("The transient measure needs one envelope value per frame");
    }
    MotionTransient measure(fs, work.channel_count());
    std::vector<double> frame(work.channel_count());
    std::vector<double> tau(work.frames());
    for (std::size_t i = 0; i < tau.size(); ++i) {
        for (std::size_t c = 0; c < frame.size(); ++c) frame[c] = work[c][i];
        tau[i] = measure(frame, full_envelope[i]);
    }
    return tau;
}

std::vector<double> analog_depth_gain(const AudioBuffer& dry, const AudioBuffer& wet, double fs) {
    check_same_shape(dry, wet);
    CausalLevelMatch match(fs, ANALOG_DEPTH_LEVEL_MATCH);
    std::vector<double> gain(dry.frames());
    for (std::size_t i = 0; i < gain.size(); ++i) gain[i] = match(mean_square(dry, i), mean_square(wet, i));
    return gain;
}

AnalogDepthCoefficients analog_depth_coefficients(const AnalogDepthSettings& settings) {
    const double amount = clamp01(settings.amount);
    const double weight = clamp01(settings.weight);
    const double dimension = clamp01(settings.dimension);
    const double motion = clamp01(settings.motion);
    double e = amount;
    if (amount > 0.35) {
        const double t = (amount - 0.35) / 0.65;
        const double s = t * t * (3.0 - 2.0 * t);
        e = amount * (1.0 + 0.55 * s);
    }
    const Era& era = era_named(settings.era);
    const double x2 = settings.drive_2x ? 1.65 : 1.0;
    AnalogDepthCoefficients k;
    k.effective_amount = e;
    k.drive = 1.0 + e * (0.55 + 1.15 * weight) * era.drive * x2;
    k.bias = e * era.bias_max;
    k.wet = std::min(ANALOG_DEPTH_MAX_WET, e * (0.03 + 0.06 * weight) * x2);
    k.clean = e * weight * 0.018;
    k.max_cut_db = e * motion * era.motion_scale * (settings.drive_2x ? 1.35 : 1.0) * 0.95;
    k.coupling = std::min(ANALOG_DEPTH_MAX_COUPLING, e * dimension * era.coupling_scale * 0.018);
    return k;
}

AudioBuffer analog_depth(AudioBuffer x, double fs, const AnalogDepthSettings& settings) {
    if (clamp01(settings.amount) == 0.0 || x.empty() || is_digital_silence(x)) return x;
    const double weight = clamp01(settings.weight);
    const double motion = clamp01(settings.motion);
    const Era& era = era_named(settings.era);
    const AnalogDepthCoefficients k = analog_depth_coefficients(settings);
    const double a_up = corner_coeff(fs, 1250.0) * (0.72 + 0.48 * weight);
    const double a_sub = corner_coeff(fs, 35.0);
    const double drive = k.drive;
    const double bias = k.bias;
    const double offset = saturation_curve(bias * drive, era.curve);
    const double wet = k.wet;
    const double clean = k.clean;
    const double max_cut_db = k.max_cut_db;
    const double coupling = k.coupling;

    struct ChannelState {
        LowPass up1, up2, sub1, sub2, cross;
        AdaaCurve adaa;
        DcBlocker dc;
    };
    const std::size_t channels = x.channel_count();
    std::vector<ChannelState> st;
    for (std::size_t c = 0; c < channels; ++c) {
        st.push_back({LowPass(a_up), LowPass(a_up), LowPass(a_sub), LowPass(a_sub), LowPass(corner_coeff(fs, 950.0)),
                      AdaaCurve(era.curve), DcBlocker(fs)});
    }
    PeakFollower envelope(fs);
    MotionTransient transient(fs, channels);
    CausalLevelMatch match(fs, ANALOG_DEPTH_LEVEL_MATCH);
    const double rise = 0.35 * envelope.attack(), fall = 0.35 * envelope.release();
    double gain = 1.0;

    // Block by block in three passes with every filter's state carried: the input envelope and
    // the drive's dynamics (one value a frame for all channels); then, side by side, each
    // channel's shaped band (the costly part) and the transient measure with its target gain,
    // which read only the input and the envelope; then the gain's smoothing, the cross-feed and
    // the level match, which join the channels frame by frame. Each value comes from the same
    // operations in the same order as frame by frame.
    const std::size_t n = x.frames();
    const std::size_t block = std::min(n, ANALOG_DEPTH_BLOCK_FRAMES);
    std::vector<double> fast_of(block), dyn_of(block), target_of(block);
    std::vector<std::vector<double>> shaped_of(channels, std::vector<double>(block));
    std::vector<double> frame(channels), out(channels), cross(channels);
    for (std::size_t start = 0; start < n; start += block) {
        const std::size_t len = std::min(block, n - start);
        for (std::size_t k = 0; k < len; ++k) {
            double peak = 0.0;
            for (std::size_t c = 0; c < channels; ++c) peak = std::max(peak, std::abs(x[c][start + k]));
            const double fast = envelope(peak);
            fast_of[k] = fast;
            dyn_of[k] = 0.72 + motion * era.motion_scale * 0.42 * std::min(1.0, fast / 0.32);
        }
        const auto shape_channel = [&](std::size_t c) {
            ChannelState& s = st[c];
            const double* in = x[c].data() + start;
            double* shaped = shaped_of[c].data();
            for (std::size_t k = 0; k < len; ++k) {
                const double v = in[k];
                const double band = s.up2(s.up1(v)) - s.sub2(s.sub1(v));
                const double curve = (s.adaa((band + bias) * drive) - offset) / drive;
                const double residue = (curve - band) * wet * dyn_of[k] + band * clean;
                shaped[k] = v + s.dc(residue);
            }
        };
        // Transient rounding's target: one gain for every channel.
        const auto transient_targets = [&] {
            std::vector<double> input(channels);
            for (std::size_t k = 0; k < len; ++k) {
                for (std::size_t c = 0; c < channels; ++c) input[c] = x[c][start + k];
                const double tau = transient(input, fast_of[k]);
                // 10^0 is exactly 1: the frames without a transient (most of them) need no power.
                const double cut = -max_cut_db * tau / 20.0;
                target_of[k] = cut == 0.0 ? 1.0 : std::pow(10.0, cut);
            }
        };
        std::vector<std::function<void()>> tasks;
        for (std::size_t c = 0; c < channels; ++c) tasks.emplace_back([&, c] { shape_channel(c); });
        tasks.emplace_back(transient_targets);
        side_by_side_pool().run_all(tasks);
        for (std::size_t k = 0; k < len; ++k) {
            const std::size_t i = start + k;
            for (std::size_t c = 0; c < channels; ++c) {
                frame[c] = x[c][i];
                out[c] = shaped_of[c][k];
            }
            // The gain falls with the attack-side and recovers with the release-side coefficient.
            const double target = target_of[k];
            gain = gain + (target < gain ? rise : fall) * (target - gain);
            for (std::size_t c = 0; c < channels; ++c) {
                out[c] *= gain;
                cross[c] = st[c].cross(out[c]);
            }
            if (channels == 2) {
                const double left = out[0] + (cross[1] - cross[0]) * coupling;
                const double right = out[1] + (cross[0] - cross[1]) * coupling;
                out[0] = left;
                out[1] = right;
            }
            double vd = 0.0, vw = 0.0;
            for (std::size_t c = 0; c < channels; ++c) {
                vd += frame[c] * frame[c];
                vw += out[c] * out[c];
            }
            const double g = match(vd / static_cast<double>(channels), vw / static_cast<double>(channels));
            for (std::size_t c = 0; c < channels; ++c) x[c][i] = out[c] * g;
        }
    }
    return x;
}

}  // namespace velmar::dsp
