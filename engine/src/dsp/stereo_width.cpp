#include "dsp/stereo_width.h"

#include <algorithm>
#include <cmath>

#include "core/engine_error.h"
#include "dsp/band_split.h"
#include "dsp/biquad.h"
#include "dsp/db.h"
#include "dsp/interim_filters.h"

namespace velmar::dsp {
namespace {

// Width factors live in [0, 1.5]; a NaN factor means "unchanged".
double clamp_width(double v) { return std::isnan(v) ? 1.0 : std::clamp(v, 0.0, 1.5); }

// Level trim of a widened image: 1 / sqrt(1 + 0.18 (width - 1)) above 1, else 1.
double wide_image_trim(double width) { return width > 1.0 ? 1.0 / std::sqrt(1.0 + 0.18 * (width - 1.0)) : 1.0; }

void scale_in_place(AudioBuffer& x, double g) {
    for (auto& ch : x.channels) {
        for (double& v : ch) v *= g;
    }
}

double correlation_of(const std::vector<double>& l, const std::vector<double>& r) {
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (std::size_t i = 0; i < l.size(); ++i) {
        lr += l[i] * r[i];
        ll += l[i] * l[i];
        rr += r[i] * r[i];
    }
    return lr / (std::sqrt(ll * rr) + EPS);
}

}  // namespace

MidSide ms_encode(const AudioBuffer& x) {
    if (x.channel_count() != 2) throw value_error("Mid/side encoding needs a two-channel buffer");
    const std::size_t n = x.frames();
    MidSide ms{std::vector<double>(n), std::vector<double>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        ms.mid[i] = (x[0][i] + x[1][i]) / 2.0;
        ms.side[i] = (x[0][i] - x[1][i]) / 2.0;
    }
    return ms;
}

AudioBuffer ms_decode(const std::vector<double>& mid, const std::vector<double>& side) {
    if (mid.size() != side.size()) throw value_error("Mid and side signals must have the same length");
    AudioBuffer out(2, mid.size());
    for (std::size_t i = 0; i < mid.size(); ++i) {
        out[0][i] = mid[i] + side[i];
        out[1][i] = mid[i] - side[i];
    }
    return out;
}

AudioBuffer widen(const AudioBuffer& x, double amount) {
    if (x.channel_count() != 2) return x;
    MidSide ms = ms_encode(x);
    for (double& v : ms.side) v *= amount;
    AudioBuffer out = ms_decode(ms.mid, ms.side);
    if (amount > 1.0) scale_in_place(out, wide_image_trim(amount));
    return out;
}

AudioBuffer multiband_widen(const AudioBuffer& x, double amount, double fs, const BandWidths& widths,
                            int processing_revision) {
    if (x.channel_count() != 2) return x;
    amount = clamp_width(amount);
    const double low = clamp_width(widths.low);
    const double low_mid = clamp_width(widths.low_mid);
    const double high_mid = clamp_width(widths.high_mid);
    const double high = clamp_width(widths.high);
    const auto near_one = [](double v) { return std::abs(v - 1.0) <= 0.002; };
    if (near_one(amount) && near_one(low) && near_one(low_mid) && near_one(high_mid) && near_one(high)) return x;

    const MidSide ms = ms_encode(x);
    const std::vector<double> s180 = interim::lfilter_biquad(_biquad("lowpass", fs, 180.0, 0.0, 0.707), ms.side);
    const std::vector<double> s1k = interim::lfilter_biquad(_biquad("lowpass", fs, 1000.0, 0.0, 0.707), ms.side);
    const std::vector<double> s5k = interim::lfilter_biquad(_biquad("lowpass", fs, 5000.0, 0.0, 0.707), ms.side);
    std::vector<double> shaped(ms.side.size());
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        shaped[i] = amount * (low * s180[i] + low_mid * (s1k[i] - s180[i]) + high_mid * (s5k[i] - s1k[i]) +
                              high * (ms.side[i] - s5k[i]));
    }
    AudioBuffer out = ms_decode(ms.mid, shaped);

    if (processing_revision >= 2) {
        const std::vector<double> gain = signal_width_compensation(ms.mid, ms.side, shaped, fs);
        for (auto& ch : out.channels) {
            for (std::size_t i = 0; i < ch.size(); ++i) ch[i] *= gain[i];
        }
        return out;
    }
    const double effective =
        amount * std::sqrt((low * low + low_mid * low_mid + high_mid * high_mid + high * high) / 4.0);
    if (effective > 1.0) scale_in_place(out, wide_image_trim(effective));
    return out;
}

std::vector<double> signal_width_compensation(const std::vector<double>& mid, const std::vector<double>& side,
                                              const std::vector<double>& shaped, double fs) {
    constexpr std::size_t kDecisionFrames = 32;
    constexpr double kMaxAttenuation = 0.7079457843841379;  // -3 dB
    const std::size_t n = std::min({mid.size(), side.size(), shaped.size()});
    std::vector<double> gain(n);
    const double c = std::exp(-1.0 / (0.4 * fs));
    const double g_coeff = std::exp(-1.0 / (0.3 * fs));
    double before = 0.0, after = 0.0, target = 1.0, g = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        before = (1.0 - c) * (mid[i] * mid[i] + side[i] * side[i]) + c * before;
        after = (1.0 - c) * (mid[i] * mid[i] + shaped[i] * shaped[i]) + c * after;
        if (i % kDecisionFrames == 0) {
            target = (before > 1e-14 && after > before) ? std::max(kMaxAttenuation, std::sqrt(before / after)) : 1.0;
        }
        g = (1.0 - g_coeff) * target + g_coeff * g;
        gain[i] = g;
    }
    return gain;
}

AudioBuffer mono_below(const AudioBuffer& x, double fs, double freq_hz) {
    if (x.channel_count() != 2 || !(freq_hz > 0.0)) return x;
    const MidSide ms = ms_encode(x);
    const std::vector<double> side = interim::lfilter_biquad(_biquad("highpass", fs, freq_hz, 0.0, 0.707), ms.side);
    return ms_decode(ms.mid, side);
}

double correlation(const AudioBuffer& x) {
    if (x.channel_count() != 2) return 1.0;
    return correlation_of(x[0], x[1]);
}

BandCorrelations band_correlations(const AudioBuffer& x, double fs) {
    if (x.channel_count() != 2) return {};
    const double nyq = std::max(1.0, fs / 2.0);
    const double low_cut = std::max(10.0, std::min(180.0, 0.8 * nyq));
    const double mid_cut = std::max(10.0, std::min(1000.0, 0.88 * nyq));
    const double high_cut = std::max(10.0, std::min(5000.0, 0.94 * nyq));

    const auto join = [](std::vector<SosSection> first, const std::vector<SosSection>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    const auto band = [&](const std::vector<SosSection>& sos) {
        const AudioBuffer y = interim::sosfilt_stereo(sos, x);
        return std::clamp(correlation_of(y[0], y[1]), -1.0, 1.0);
    };
    BandCorrelations out;
    out.low = band(_lr4(fs, low_cut, CrossoverSide::low));
    out.low_mid = band(join(_lr4(fs, low_cut, CrossoverSide::high), _lr4(fs, mid_cut, CrossoverSide::low)));
    out.high_mid = band(join(_lr4(fs, mid_cut, CrossoverSide::high), _lr4(fs, high_cut, CrossoverSide::low)));
    out.high = band(_lr4(fs, high_cut, CrossoverSide::high));
    return out;
}

}  // namespace velmar::dsp
