// The colour, saturation and depth processors against direct forms of their definitions:
// whole-array steps with zero-stuffed oversampling, full-length FIR sums, direct-form-I
// biquads designed from the cookbook formulas and the level-match laws written out frame by
// frame. Nothing here shares code with the processors beyond the two half-band tables (which
// the half-band tests check against their defining rule). Tolerance 1e-11 on full-scale
// signals: the two forms differ only in the order of their sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/butterworth.h"
#include "dsp/half_band.h"
#include "dsp/resample.h"
#include "processors/analog_depth.h"
#include "processors/bass_control.h"
#include "processors/multiband_saturator.h"
#include "processors/single_band_color.h"
#include "processors/stem_saturation.h"
#include "processors/transient_shaper.h"

namespace velmar::dsp {
namespace colour_reference_test {

using Vec = std::vector<double>;
constexpr double PI = std::numbers::pi;
constexpr double TOLERANCE = 1e-11;

// ---------------------------------------------------------------------------------------------
// Curves and characters, retyped from their tables.

enum Curve { SOFT, FIRM, IRON, HARD, WARM };

double lcosh(double z) { return std::abs(z) + std::log1p(std::exp(-2.0 * std::min(std::abs(z), 40.0))) - std::log(2.0); }

double curve_f(double s, Curve c) {
    switch (c) {
        case SOFT: return s / std::sqrt(1.0 + s * s);
        case IRON: return std::sin(std::clamp(s, -PI / 2, PI / 2));
        case HARD: return 0.88 * std::tanh(1.6 * s) + 0.12 * s / (1.0 + std::abs(s));
        case WARM: return s + 0.42 * std::pow(std::tanh(s), 2);
        default: return std::tanh(s);
    }
}

double curve_F(double s, Curve c) {
    switch (c) {
        case SOFT: return std::sqrt(1.0 + s * s);
        case IRON: {
            const double k = std::clamp(s, -PI / 2, PI / 2);
            return -std::cos(k) + (std::abs(s) - std::abs(k));
        }
        case HARD: return 0.55 * lcosh(1.6 * s) + 0.12 * (std::abs(s) - std::log(1.0 + std::abs(s)));
        case WARM: return 0.5 * s * s + 0.42 * (s - std::tanh(s));
        default: return lcosh(s);
    }
}

Vec adaa(const Vec& x, Curve c) {
    Vec y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double prev = n == 0 ? x[0] : x[n - 1];
        const double dx = x[n] - prev;
        y[n] = (n == 0 || std::abs(dx) <= 1e-4) ? curve_f(x[n], c) : (curve_F(x[n], c) - curve_F(prev, c)) / dx;
    }
    return y;
}

struct Row {
    std::string name;
    double lo, hi, bias_max, drive_mult, blend_max, rolloff_db;
    Curve curve;
};

Row character_row(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    const Row rows[] = {{"tape", 120, 9000, 0.02, 3.4, 0.9, 0.0, SOFT},
                        {"tube", 80, 11000, 0.21, 2.7, 0.86, 0.0, FIRM},
                        {"transformer", 40, 6000, 0.008, 5.0, 0.86, -1.5, IRON},
                        {"warm", 80, 8500, 0.0, 2.75, 0.8, 0.0, WARM},
                        {"hot", 60, 12000, 0.11, 4.4, 0.98, 0.0, HARD}};
    for (const Row& r : rows) {
        if (r.name == name) return r;
    }
    return rows[0];
}

struct Params {
    double d, strength, blend, bias;
};

Params colour_params(double drive, double mix, const Row& row, bool drive_2x) {
    const double d = 1.0 - std::pow(1.0 - std::clamp(drive, 0.0, 1.0), 2.7);
    Params p;
    p.d = d;
    p.strength = 1.0 + d * row.drive_mult * ((drive_2x && row.name != "warm") ? 2.0 : 1.0);
    p.blend = std::min(1.0, d * row.blend_max * std::clamp(mix, 0.0, 1.0) * (drive_2x ? 2.0 : 1.0));
    p.bias = d * row.bias_max;
    return p;
}

// r = ((A((b + bias) strength) - f(bias strength)) / strength - b) blend
Vec shaper_residue(const Vec& b, const Params& p, Curve c) {
    Vec s(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) s[i] = (b[i] + p.bias) * p.strength;
    const Vec a = adaa(s, c);
    const double offset = curve_f(p.bias * p.strength, c);
    Vec r(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) r[i] = ((a[i] - offset) / p.strength - b[i]) * p.blend;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Filters written out.

struct Biquad {
    double b0, b1, b2, a1, a2;
};

// RBJ cookbook with the EQ design bounds (rate max(8000, fs), f0 in [10, 0.49 rate]).
Biquad rbj(const std::string& kind, double fs, double f0, double gain_db, double q) {
    const double rate = std::max(8000.0, fs);
    f0 = std::clamp(f0, 10.0, 0.49 * rate);
    const double A = std::pow(10.0, gain_db / 40.0), w = 2 * PI * f0 / rate, c = std::cos(w),
                 alpha = std::sin(w) / (2 * q);
    double b0, b1, b2, a0, a1, a2;
    if (kind == "highpass") {
        b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    } else if (kind == "lowpass") {
        b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    } else {  // highshelf
        const double k = 2 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) + (A - 1) * c + k), b1 = -2 * A * ((A - 1) + (A + 1) * c), b2 = A * ((A + 1) + (A - 1) * c - k);
        a0 = (A + 1) - (A - 1) * c + k, a1 = 2 * ((A - 1) - (A + 1) * c), a2 = (A + 1) - (A - 1) * c - k;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// Second-order Butterworth from the analogue prototype by the bilinear transform, K = tan(pi f / fs).
Biquad butterworth(bool low, double fs, double fc) {
    const double K = std::tan(PI * fc / fs), norm = 1 + std::sqrt(2.0) * K + K * K;
    const double a1 = 2 * (K * K - 1) / norm, a2 = (1 - std::sqrt(2.0) * K + K * K) / norm;
    const double g = low ? K * K / norm : 1 / norm;
    return {g, low ? 2 * g : -2 * g, g, a1, a2};
}

Vec direct_form_1(const Vec& x, const Biquad& q) {
    Vec y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        y[n] = q.b0 * x[n] + q.b1 * x1 + q.b2 * x2 - q.a1 * y1 - q.a2 * y2;
        x2 = x1, x1 = x[n], y2 = y1, y1 = y[n];
    }
    return y;
}

Vec fir(const Vec& x, std::span<const double> h, double gain = 1.0) {
    Vec y(x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n) {
        for (std::size_t k = 0; k < h.size() && k <= n; ++k) y[n] += gain * h[k] * x[n - k];
    }
    return y;
}

Vec up2(const Vec& x, std::span<const double> h) {
    Vec stuffed(2 * x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) stuffed[2 * i] = x[i];
    return fir(stuffed, h, 2.0);
}

Vec down2(const Vec& x, std::span<const double> h) {
    const Vec f = fir(x, h);
    Vec y(x.size() / 2);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = f[2 * i];
    return y;
}

Vec dc_block(const Vec& x, double fs) {
    const double p = std::exp(-2 * PI * 5.0 / std::max(1.0, fs));
    Vec y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) y[n] = x[n] - (n ? x[n - 1] : 0.0) + p * (n ? y[n - 1] : 0.0);
    return y;
}

Vec delayed(const Vec& x, std::size_t d) {
    Vec y(x.size(), 0.0);
    for (std::size_t i = d; i < x.size(); ++i) y[i] = x[i - d];
    return y;
}

Vec thiran(const Vec& x) {
    Vec y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) y[n] = x[n] / 3.0 + (n ? x[n - 1] : 0.0) - (n ? y[n - 1] : 0.0) / 3.0;
    return y;
}

// Level match written out: energies, a target at the end of every 64-frame block held for the
// next 64 frames (1 before), then the smoothed gain from 1.
Vec level_match(const std::vector<Vec>& dry, const std::vector<Vec>& wet, double fs, double e_sec, double g_sec,
                double lo, double hi, double floor) {
    const std::size_t n = dry[0].size(), ch = dry.size();
    const double a = 1 - std::exp(-1 / (fs * e_sec)), b = 1 - std::exp(-1 / (fs * g_sec));
    Vec ed(n), ew(n), held(n, 1.0), g(n);
    double sd = 0, sw = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double vd = 0, vw = 0;
        for (std::size_t c = 0; c < ch; ++c) vd += dry[c][i] * dry[c][i], vw += wet[c][i] * wet[c][i];
        sd = a * (vd / ch) + (1 - a) * sd;
        sw = a * (vw / ch) + (1 - a) * sw;
        ed[i] = sd, ew[i] = sw;
    }
    for (std::size_t m = 63; m < n; m += 64) {
        const double t = (ed[m] > floor && ew[m] > floor) ? std::clamp(std::sqrt(ed[m] / ew[m]), lo, hi) : 1.0;
        for (std::size_t i = m; i < std::min(n, m + 64); ++i) held[i] = t;
    }
    double s = 1.0;
    for (std::size_t i = 0; i < n; ++i) g[i] = s = b * held[i] + (1 - b) * s;
    return g;
}

std::vector<Vec> channels_of(const AudioBuffer& x) { return x.channels; }

void expect_close(const AudioBuffer& got, const std::vector<Vec>& want, const std::string& what) {
    ASSERT_EQ(got.channel_count(), want.size()) << what;
    for (std::size_t c = 0; c < want.size(); ++c) {
        ASSERT_EQ(got[c].size(), want[c].size()) << what;
        for (std::size_t i = 0; i < want[c].size(); ++i) ASSERT_NEAR(got[c][i], want[c][i], TOLERANCE) << what << " " << c << " " << i;
    }
}

AudioBuffer test_programme(std::size_t n, double fs, double level) {
    AudioBuffer x(2, n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / fs;
        const double env = 0.6 + 0.4 * std::sin(2 * PI * 3.0 * t);
        x[0][i] = level * env * (std::sin(2 * PI * 90 * t) + 0.6 * std::sin(2 * PI * 1750 * t + 0.3) + 0.3 * std::sin(2 * PI * 9100 * t));
        x[1][i] = level * (0.8 * std::sin(2 * PI * 140 * t + 1.0) + 0.5 * std::sin(2 * PI * 4300 * t));
    }
    return x;
}

// ---------------------------------------------------------------------------------------------
// single_band_color, step by step.

std::vector<Vec> colour_reference(const AudioBuffer& x, double fs, const SingleBandColorSettings& s) {
    const Row row = character_row(s.character);
    const Params p = colour_params(s.drive, s.mix, row, s.drive_2x);
    const bool four = s.oversample == 4;
    const std::span<const double> h = s.processing_revision >= 3 ? std::span<const double>(COLOR_PRECISION_HALF_BAND)
                                                                 : std::span<const double>(COLOR_HALF_BAND);
    const double q = s.processing_revision >= 3 ? 1 / std::sqrt(2.0) : 0.707;
    const std::size_t c = h.size() / 2, delay = four ? (3 * c) / 2 : c, n = x.frames();
    const std::size_t total = n + delay + (four ? 1 : 0);
    const double fs_os = fs * (four ? 4 : 2);
    std::vector<Vec> dry, wet;
    for (const Vec& ch : x.channels) {
        Vec source(total, 0.0);
        std::copy(ch.begin(), ch.end(), source.begin());
        Vec up = up2(source, h);
        if (four) up = up2(up, h);
        up = direct_form_1(direct_form_1(up, rbj("highpass", fs_os, row.lo, 0, q)), rbj("lowpass", fs_os, row.hi, 0, q));
        Vec r = shaper_residue(up, p, row.curve);
        r = down2(r, h);
        if (four) r = down2(r, h);
        r = dc_block(r, fs);
        Vec d = delayed(source, delay);
        if (four) d = thiran(d);
        Vec w(total);
        for (std::size_t i = 0; i < total; ++i) w[i] = d[i] + r[i];
        if (std::abs(row.rolloff_db * p.d) >= 0.001) w = direct_form_1(w, rbj("highshelf", fs, 8000, row.rolloff_db * p.d, 0.7));
        dry.push_back(d);
        wet.push_back(w);
    }
    const Vec g = level_match(dry, wet, fs, 0.75, 0.2, 0.5, 2.0, 1e-12);
    std::vector<Vec> out;
    const std::size_t skip = s.compensate_latency ? delay : 0;
    for (const Vec& w : wet) {
        Vec o(n);
        for (std::size_t i = 0; i < n; ++i) o[i] = w[i + skip] * g[i + skip];
        out.push_back(o);
    }
    return out;
}

TEST(ColourReference, SingleBandColorFollowsItsDefinition) {
    const double fs = 44100.0;
    const AudioBuffer x = test_programme(2500, fs, 0.4);
    const SingleBandColorSettings cases[] = {
        {.drive = 0.6},
        {.drive = 1.0, .character = "TUBE", .drive_2x = true, .oversample = 4},
        {.drive = 0.8, .character = "transformer", .mix = 0.7, .processing_revision = 3},
        {.drive = 0.9, .character = "warm", .drive_2x = true, .oversample = 4, .processing_revision = 3},
        {.drive = 1.0, .character = "hot", .compensate_latency = false, .oversample = 4, .processing_revision = 2},
        {.drive = 0.3, .character = "hot", .compensate_latency = false, .processing_revision = 3},
    };
    for (const auto& s : cases) {
        expect_close(single_band_color(x, fs, s), colour_reference(x, fs, s), s.character);
    }
    // One channel, 96 kHz.
    AudioBuffer mono(1, 1500);
    mono[0] = test_programme(1500, 96000.0, 0.7)[0];
    const SingleBandColorSettings s{.drive = 0.7, .character = "transformer", .oversample = 4, .processing_revision = 3};
    expect_close(single_band_color(mono, 96000.0, s), colour_reference(mono, 96000.0, s), "mono");
}

// ---------------------------------------------------------------------------------------------
// saturate_multiband, revision 3, step by step.

Vec sinc_lowpass(double fs, double freq, std::size_t taps) {
    const double c = static_cast<double>(taps / 2), fc = std::clamp(freq / fs, 1e-5, 0.4999);
    Vec h(taps);
    double sum = 0;
    for (std::size_t i = 0; i < taps; ++i) {
        const double u = 2 * fc * (static_cast<double>(i) - c);
        const double sinc = u == 0 ? 1.0 : std::sin(PI * u) / (PI * u);
        const double w = 0.42 - 0.5 * std::cos(2 * PI * i / (taps - 1.0)) + 0.08 * std::cos(4 * PI * i / (taps - 1.0));
        h[i] = 2 * fc * sinc * w;
        sum += h[i];
    }
    for (double& v : h) v /= sum;
    return h;
}

// Precision kernel at 44.1 kHz: 8193 taps around a support of 6 fs / max(60, f) rounded up to a
// power of two (at least 512) plus one.
Vec precision_kernel_44k(double freq) {
    std::size_t support = 512;
    while (support < 6 * 44100.0 / std::max(60.0, freq)) support *= 2;
    support = std::min<std::size_t>(support + 1, 8193);
    const Vec core = sinc_lowpass(44100.0, freq, support);
    Vec h(8193, 0.0);
    std::copy(core.begin(), core.end(), h.begin() + (8193 - support) / 2);
    return h;
}

Vec centred_convolution(const Vec& x, const Vec& h) {
    const std::size_t c = (h.size() - 1) / 2;
    Vec y(x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n) {
        for (std::size_t j = 0; j < h.size(); ++j) {
            const long long i = static_cast<long long>(n + c) - static_cast<long long>(j);
            if (i >= 0 && i < static_cast<long long>(x.size())) y[n] += h[j] * x[static_cast<std::size_t>(i)];
        }
    }
    return y;
}

std::vector<Vec> multiband_reference(const AudioBuffer& x, double fs, const std::vector<SaturatorBand>& bands,
                                     const MultibandSaturatorSettings& s) {
    const int factor = s.oversample == 4 ? 4 : s.oversample >= 2 ? 2 : 1;
    const std::size_t delay = factor == 4 ? 94 : factor == 2 ? 63 : 0, n = x.frames();
    const std::size_t total = n + delay + (factor == 4 ? 1 : 0);
    const double x1 = std::clamp(s.xover1_hz, 60.0, 800.0);
    const double x2 = std::max(std::clamp(s.xover2_hz, 800.0, 12000.0), 1.5 * x1);
    const std::span<const double> h(COLOR_PRECISION_HALF_BAND);
    std::vector<Vec> sources, sums;
    for (const Vec& ch : x.channels) {
        Vec src(total, 0.0);
        std::copy(ch.begin(), ch.end(), src.begin());
        std::array<Vec, 3> part;
        if (s.linear_phase) {
            const Vec low = centred_convolution(src, precision_kernel_44k(x1));
            const Vec below = centred_convolution(src, precision_kernel_44k(x2));
            part = {low, Vec(total), Vec(total)};
            for (std::size_t i = 0; i < total; ++i) part[1][i] = below[i] - low[i], part[2][i] = src[i] - below[i];
        } else {
            const auto lr4 = [&](const Vec& v, bool low, double f) {
                const Biquad q = butterworth(low, fs, f);
                return direct_form_1(direct_form_1(v, q), q);
            };
            const Vec low1 = lr4(src, true, x1), rest = lr4(src, false, x1);
            const Vec a = lr4(low1, true, x2), b = lr4(low1, false, x2);
            part = {Vec(total), lr4(rest, true, x2), lr4(rest, false, x2)};
            for (std::size_t i = 0; i < total; ++i) part[0][i] = a[i] + b[i];
        }
        Vec sum(total, 0.0);
        for (std::size_t k = 0; k < 3; ++k) {
            const SaturatorBand band = k < bands.size() ? bands[k] : SaturatorBand{};
            Vec dry = delayed(part[k], delay);
            if (factor == 4) dry = thiran(dry);
            if (band.bypass) {
                for (std::size_t i = 0; i < total; ++i) sum[i] += dry[i];
                continue;
            }
            const double trim = std::pow(10.0, std::clamp(band.trim_db, -12.0, 12.0) / 20.0);
            Vec wet(total);
            for (std::size_t i = 0; i < total; ++i) wet[i] = dry[i] * trim;
            const Row row = character_row(band.character);
            const Params p = colour_params(band.drive, band.mix, row, band.drive_2x.value_or(s.drive_2x));
            if (band.drive > 0 && band.mix > 0) {
                Vec up = part[k];
                for (int f = factor; f > 1; f /= 2) up = up2(up, h);
                Vec r = shaper_residue(up, p, row.curve);
                for (double& v : r) v *= trim;
                for (int f = factor; f > 1; f /= 2) r = down2(r, h);
                r = dc_block(r, fs);
                for (std::size_t i = 0; i < total; ++i) wet[i] += r[i];
                if (row.rolloff_db != 0) wet = direct_form_1(wet, rbj("highshelf", fs, 8000, row.rolloff_db * p.d, 0.7));
            }
            for (std::size_t i = 0; i < total; ++i) sum[i] += wet[i];
        }
        sources.push_back(src);
        sums.push_back(sum);
    }
    Vec g(total, 1.0);
    if (s.auto_gain) g = level_match(sources, sums, fs, 0.75, 0.2, 0.5, 2.0, 1e-12);
    std::vector<Vec> out;
    for (const Vec& sum : sums) {
        Vec o(n);
        for (std::size_t i = 0; i < n; ++i) o[i] = sum[i + delay] * g[i + delay];
        out.push_back(o);
    }
    return out;
}

TEST(ColourReference, CausalMultibandFollowsItsDefinition) {
    const double fs = 44100.0;
    const AudioBuffer x = test_programme(2200, fs, 0.5);
    const std::vector<SaturatorBand> bands = {{.drive = 0.8, .character = "tube", .trim_db = -2.0},
                                              {.drive = 0.5, .mix = 0.6, .character = "transformer", .drive_2x = true},
                                              {.drive = 1.0, .character = "hot", .trim_db = 3.0}};
    const MultibandSaturatorSettings cases[] = {
        {.processing_revision = 3},
        {.oversample = 4, .processing_revision = 3},
        {.linear_phase = true, .oversample = 1, .auto_gain = false, .drive_2x = true, .processing_revision = 3},
        {.xover1_hz = 120, .xover2_hz = 5000, .linear_phase = true, .oversample = 4, .processing_revision = 3},
    };
    for (const auto& s : cases) {
        expect_close(saturate_multiband(x, fs, bands, s), multiband_reference(x, fs, bands, s),
                     "os " + std::to_string(s.oversample) + (s.linear_phase ? " linear" : " minimum"));
    }
    std::vector<SaturatorBand> bypass = bands;
    bypass[1].bypass = true;
    const MultibandSaturatorSettings s{.oversample = 4, .processing_revision = 3};
    expect_close(saturate_multiband(x, fs, bypass, s), multiband_reference(x, fs, bypass, s), "bypass");
}

// Songs longer than the blocks the circuits run in (8192 frames) come out as one pass would.
TEST(ColourReference, BlockBoundariesDoNotShow) {
    const double fs = 44100.0;
    const AudioBuffer x = test_programme(20000, fs, 0.5);
    const SingleBandColorSettings colour{.drive = 0.9, .character = "tube", .oversample = 4, .processing_revision = 3};
    const AudioBuffer coloured = single_band_color(x, fs, colour);
    expect_close(coloured, colour_reference(x, fs, colour), "colour");
    // The circuit's two steps of consecutive blocks run side by side on the band pool, or on
    // the channel pool from a band task: the same bits.
    AudioBuffer from_band_task;
    const std::function<void()> task[1] = {[&] { from_band_task = single_band_color(x, fs, colour); }};
    band_pool().run_all(task);
    EXPECT_EQ(from_band_task.channels, coloured.channels);
    // 2x without the delay dropped, and one channel.
    const SingleBandColorSettings plain{.drive = 0.7, .character = "hot", .compensate_latency = false};
    expect_close(single_band_color(x, fs, plain), colour_reference(x, fs, plain), "colour 2x");
    AudioBuffer mono(1, x.frames());
    mono[0] = x[0];
    expect_close(single_band_color(mono, fs, colour), colour_reference(mono, fs, colour), "colour mono");
    const std::vector<SaturatorBand> bands = {{.drive = 0.6}, {.drive = 0.4, .character = "warm"}, {.trim_db = -3.0}};
    const MultibandSaturatorSettings multiband{.oversample = 4, .processing_revision = 3};
    expect_close(saturate_multiband(x, fs, bands, multiband), multiband_reference(x, fs, bands, multiband), "multiband");
}

// ---------------------------------------------------------------------------------------------
// The resampler forms (saturate_band before revision 3, the three-band saturator of revisions
// 1 and 2, saturate_stem, saturate): whole signals resampled up, shaped and resampled down.

double rms_all(const std::vector<Vec>& x) {
    double s = 0;
    std::size_t count = 0;
    for (const Vec& ch : x) {
        for (double v : ch) s += v * v;
        count += ch.size();
    }
    return std::sqrt(s / count + 1e-12);
}

Vec oversampled_residue(const Vec& band, int factor, const Params& p, Curve c) {
    const Vec up = factor > 1 ? resample_saturation(band, factor, 1) : band;
    const Vec r = shaper_residue(up, p, c);
    Vec down = factor > 1 ? resample_saturation(r, 1, factor) : r;
    down.resize(band.size(), down.empty() ? 0.0 : down.back());
    return down;
}

Vec band_rev1(const Vec& band, double fs, const SaturatorBand& b, int oversample, bool drive_2x) {
    if (!(b.drive > 0 && b.mix > 0)) return band;
    const Row row = character_row(b.character);
    const Params p = colour_params(b.drive, b.mix, row, b.drive_2x.value_or(drive_2x));
    Vec r = dc_block(oversampled_residue(band, std::max(1, oversample), p, row.curve), fs);
    Vec y(band.size());
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = band[i] + r[i];
    if (row.rolloff_db != 0) y = direct_form_1(y, rbj("highshelf", fs, 8000, row.rolloff_db * p.d, 0.7));
    if (b.trim_db != 0) {
        for (double& v : y) v *= std::pow(10.0, std::clamp(b.trim_db, -12.0, 12.0) / 20);
    }
    return y;
}

TEST(ColourReference, ResampledMultibandFollowsItsDefinition) {
    const double fs = 44100.0;
    const AudioBuffer x = test_programme(5000, fs, 0.5);
    const std::vector<SaturatorBand> bands = {{.drive = 0.8, .character = "tube", .trim_db = -2.0},
                                              {.drive = 0.5, .mix = 0.6, .character = "transformer", .bypass = true},
                                              {.drive = 1.0, .character = "hot", .trim_db = 3.0, .drive_2x = true}};
    for (const bool linear : {false, true}) {
        for (const int oversample : {1, 2, 3}) {
            std::vector<Vec> want;
            for (const Vec& ch : x.channels) {
                std::array<Vec, 3> part;
                if (linear) {
                    const Vec low = centred_convolution(ch, sinc_lowpass(fs, 200, 513));
                    const Vec below = centred_convolution(ch, sinc_lowpass(fs, 3000, 513));
                    part = {low, Vec(ch.size()), Vec(ch.size())};
                    for (std::size_t i = 0; i < ch.size(); ++i) part[1][i] = below[i] - low[i], part[2][i] = ch[i] - below[i];
                } else {
                    const auto lr4 = [&](const Vec& v, bool low, double f) {
                        const Biquad q = butterworth(low, fs, f);
                        return direct_form_1(direct_form_1(v, q), q);
                    };
                    const Vec low1 = lr4(ch, true, 200), rest = lr4(ch, false, 200);
                    const Vec a = lr4(low1, true, 3000), b = lr4(low1, false, 3000);
                    part = {Vec(ch.size()), lr4(rest, true, 3000), lr4(rest, false, 3000)};
                    for (std::size_t i = 0; i < ch.size(); ++i) part[0][i] = a[i] + b[i];
                }
                Vec sum(ch.size(), 0.0);
                for (std::size_t k = 0; k < 3; ++k) {
                    const Vec y = bands[k].bypass ? part[k] : band_rev1(part[k], fs, bands[k], oversample, false);
                    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += y[i];
                }
                want.push_back(sum);
            }
            const double g = std::clamp(rms_all(x.channels) / rms_all(want), 0.5, 2.0);
            for (Vec& ch : want) {
                for (double& v : ch) v *= g;
            }
            expect_close(saturate_multiband(x, fs, bands, {.linear_phase = linear, .oversample = oversample}), want,
                         std::string(linear ? "linear " : "minimum ") + std::to_string(oversample));
        }
    }
}

TEST(ColourReference, StemSaturationFollowsItsDefinition) {
    const double fs = 48000.0;
    const AudioBuffer x = test_programme(6000, fs, 0.5);
    for (const char* name : {"tape", "Transformer", "warm", "hot"}) {
        const Row row = character_row(name);
        const Params p = colour_params(0.7, 0.8, row, true);
        std::vector<Vec> want;
        for (const Vec& ch : x.channels) {
            Vec band = direct_form_1(ch, rbj("highpass", fs, std::clamp(row.lo, 20.0, 180.0), 0, 0.70710678));
            band = direct_form_1(band, rbj("lowpass", fs, std::min(0.92 * fs / 2, std::max(3000.0, row.hi)), 0, 0.70710678));
            const Vec r = dc_block(oversampled_residue(band, 2, p, row.curve), fs);
            Vec y(ch.size());
            for (std::size_t i = 0; i < y.size(); ++i) y[i] = ch[i] + r[i];
            if (row.rolloff_db != 0) y = direct_form_1(y, rbj("highshelf", fs, 8000, -1.5 * p.d, 0.7));
            want.push_back(y);
        }
        const double g = std::clamp(rms_all(x.channels) / rms_all(want), 0.5, 2.0) * std::pow(10.0, -4.0 / 20);
        for (Vec& ch : want) {
            for (double& v : ch) v *= g;
        }
        expect_close(saturate_stem(x, fs, {.drive = 0.7, .mix = 0.8, .character = name, .trim_db = -4.0, .drive_2x = true}),
                     want, name);
    }
}

TEST(ColourReference, FullRateSaturateFollowsItsDefinition) {
    const double fs = 44100.0;
    const AudioBuffer x = test_programme(5000, fs, 0.5);
    for (const int factor : {1, 2, 4}) {
        for (const char* name : {"tube", "transformer"}) {
            const Row row = character_row(name);
            const Params p = colour_params(0.9, 1.0, row, false);
            const double fs_os = fs * factor;
            const auto sos = butter_sos(2, ButterType::bandpass, std::clamp(row.lo, 20.0, 180.0) / (fs_os / 2),
                                        std::clamp(row.hi, 3000.0, 12000.0) / (fs_os / 2));
            std::vector<Vec> want;
            for (const Vec& ch : x.channels) {
                Vec up = factor > 1 ? resample_saturation(ch, factor, 1) : ch;
                for (const auto& q : sos) up = direct_form_1(up, {q[0], q[1], q[2], q[4], q[5]});
                const Vec r0 = shaper_residue(up, p, row.curve);
                Vec r = factor > 1 ? resample_saturation(r0, 1, factor) : r0;
                r = dc_block(r, fs);
                Vec y(ch.size());
                for (std::size_t i = 0; i < y.size(); ++i) y[i] = ch[i] + r[i];
                if (row.rolloff_db != 0) y = direct_form_1(y, rbj("highshelf", fs, 8000, -1.5 * p.d, 0.7));
                want.push_back(y);
            }
            const double g = std::clamp(rms_all(x.channels) / rms_all(want), 0.5, 2.0);
            for (Vec& ch : want) {
                for (double& v : ch) v *= g;
            }
            expect_close(saturate(x, fs, {.drive = 0.9, .oversample = factor, .character = name}), want,
                         std::string(name) + " " + std::to_string(factor));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// analog_depth, array by array.

Vec one_pole_lp(const Vec& v, double a) {
    Vec y(v.size());
    double s = 0;
    for (std::size_t i = 0; i < v.size(); ++i) y[i] = s = a * v[i] + (1 - a) * s;
    return y;
}

Vec follower(const Vec& peak, double A, double R) {
    Vec y(peak.size());
    double s = 0;
    for (std::size_t i = 0; i < peak.size(); ++i) y[i] = s = s + (peak[i] > s ? A : R) * (peak[i] - s);
    return y;
}

std::vector<Vec> analog_depth_reference(const AudioBuffer& xb, double fs, double amount, double weight, double dimension,
                                        double motion, const std::string& era, bool drive_2x) {
    struct EraRow {
        const char* name;
        double drive, bias_max;
        Curve curve;
        double motion_scale, coupling_scale;
    };
    const EraRow eras[] = {{"modern", 0.72, 0.018, SOFT, 0.62, 0.45},
                           {"console", 1.0, 0.042, FIRM, 0.82, 0.72},
                           {"tape", 0.88, 0.055, SOFT, 1.12, 0.62},
                           {"vintage", 1.18, 0.065, IRON, 1.0, 1.0}};
    EraRow r = eras[1];
    for (const EraRow& e : eras) {
        if (era == e.name) r = e;
    }
    const std::vector<Vec> x = channels_of(xb);
    const std::size_t n = xb.frames();
    const double t = (amount - 0.35) / 0.65;
    const double e = amount <= 0.35 ? amount : amount * (1 + 0.55 * t * t * (3 - 2 * t));
    const double x2 = drive_2x ? 1.65 : 1.0;
    const double a_up = (1 - std::exp(-2 * PI * 1250 / fs)) * (0.72 + 0.48 * weight);
    const double a_sub = 1 - std::exp(-2 * PI * 35 / fs);
    const double A = 1 - std::exp(-1 / (fs * 0.0012)), R = 1 - std::exp(-1 / (fs * 0.028));
    Vec peak(n, 0.0);
    for (const Vec& ch : x) {
        for (std::size_t i = 0; i < n; ++i) peak[i] = std::max(peak[i], std::abs(ch[i]));
    }
    const Vec fast = follower(peak, A, R);
    const double drive = 1 + e * (0.55 + 1.15 * weight) * r.drive * x2, bias = e * r.bias_max;
    const double wet = std::min(0.18, e * (0.03 + 0.06 * weight) * x2);
    std::vector<Vec> out;
    for (const Vec& ch : x) {
        const Vec lp_up = one_pole_lp(one_pole_lp(ch, a_up), a_up), lp_sub = one_pole_lp(one_pole_lp(ch, a_sub), a_sub);
        Vec band(n), s(n);
        for (std::size_t i = 0; i < n; ++i) band[i] = lp_up[i] - lp_sub[i], s[i] = (band[i] + bias) * drive;
        const Vec a = adaa(s, r.curve);
        Vec residue(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double shaped = (a[i] - curve_f(bias * drive, r.curve)) / drive;
            const double dyn = 0.72 + motion * r.motion_scale * 0.42 * std::min(1.0, fast[i] / 0.32);
            residue[i] = (shaped - band[i]) * wet * dyn + band[i] * (e * weight * 0.018);
        }
        residue = dc_block(residue, fs);
        Vec o(n);
        for (std::size_t i = 0; i < n; ++i) o[i] = ch[i] + residue[i];
        out.push_back(o);
    }
    // Transient measure of the input.
    Vec p(n, 0.0);
    for (const Vec& ch : x) {
        const Vec low = one_pole_lp(ch, 1 - std::exp(-2 * PI * 120 / fs));
        for (std::size_t i = 0; i < n; ++i) p[i] = std::max(p[i], std::abs(ch[i] - low[i]));
    }
    const Vec pf = follower(p, A, R), ps = one_pole_lp(p, 1 - std::exp(-1 / (fs * 0.24)));
    const double M = e * motion * r.motion_scale * (drive_2x ? 1.35 : 1.0) * 0.95;
    double g = 1;
    for (std::size_t i = 0; i < n; ++i) {
        const double tau = std::clamp((pf[i] - 1.18 * ps[i]) / std::max(fast[i], 1e-6), 0.0, 1.0);
        const double target = std::pow(10.0, -M * tau / 20);
        g = g + (target < g ? 0.35 * A : 0.35 * R) * (target - g);
        for (Vec& o : out) o[i] *= g;
    }
    if (out.size() == 2) {
        const double ax = 1 - std::exp(-2 * PI * 950 / fs);
        const Vec cl = one_pole_lp(out[0], ax), cr = one_pole_lp(out[1], ax);
        const double k = std::min(0.025, e * dimension * r.coupling_scale * 0.018);
        for (std::size_t i = 0; i < n; ++i) {
            const double l = out[0][i] + (cr[i] - cl[i]) * k, rr = out[1][i] + (cl[i] - cr[i]) * k;
            out[0][i] = l, out[1][i] = rr;
        }
    }
    const Vec lm = level_match(x, out, fs, 0.116, 0.09, 0.72, 1.35, 1e-10);
    for (Vec& o : out) {
        for (std::size_t i = 0; i < n; ++i) o[i] *= lm[i];
    }
    return out;
}

TEST(ColourReference, AnalogDepthFollowsItsDefinition) {
    const double fs = 48000.0;
    const AudioBuffer x = test_programme(24000, fs, 0.45);
    struct Case {
        double amount, weight, dimension, motion;
        const char* era;
        bool x2;
    };
    for (const Case c : {Case{0.3, 0.55, 0.35, 0.45, "console", false}, Case{1.0, 1.0, 1.0, 1.0, "vintage", true},
                         Case{0.7, 0.2, 0.9, 0.0, "tape", false}, Case{0.5, 0.8, 0.0, 0.7, "modern", true}}) {
        const AudioBuffer y = analog_depth(x, fs, {.amount = c.amount, .weight = c.weight, .dimension = c.dimension,
                                                   .motion = c.motion, .era = c.era, .drive_2x = c.x2});
        expect_close(y, analog_depth_reference(x, fs, c.amount, c.weight, c.dimension, c.motion, c.era, c.x2), c.era);
    }
}

// ---------------------------------------------------------------------------------------------
// bass_control and transient_shape, array by array.

std::vector<Vec> bass_reference(const AudioBuffer& xb, double fs, double amount, double freq, double cap,
                                double attack_ms, double average_ms, double release_ms, double* reduction) {
    const std::vector<Vec> x = channels_of(xb);
    const std::size_t n = xb.frames();
    Vec det(n, 0.0);
    for (const Vec& ch : x) {
        const Biquad q = butterworth(true, fs, freq);
        const Vec low = direct_form_1(direct_form_1(ch, q), q);
        for (std::size_t i = 0; i < n; ++i) det[i] = std::max(det[i], std::abs(low[i]));
    }
    double prime = 0;
    for (double v : det) prime += v;
    prime /= n;
    const auto coeff = [&](double ms) { return std::exp(-1 / (std::max(ms, 0.01) / 1000 * fs)); };
    const double ae = coeff(attack_ms), aa = coeff(average_ms), ratio = 1 + 4 * amount;
    double env = prime, avg = prime;
    Vec gr(n);
    for (std::size_t i = 0; i < n; ++i) {
        env = (1 - ae) * det[i] + ae * env;
        avg = (1 - aa) * det[i] + aa * avg;
        const double over = 20 * std::log10(std::max(env, 1e-12)) - (20 * std::log10(std::max(avg, 1e-12)) + 1);
        double g = 0;
        if (-3 < over && over < 3) g = (1 / ratio - 1) * (over + 3) * (over + 3) / 12;
        else if (over >= 3) g = over * (1 / ratio - 1);
        gr[i] = std::max(g, -cap);
    }
    const double tau = fs * std::max(0.01, release_ms) / 1000;
    Vec smoothed(n);
    double held = 0;
    for (std::size_t i = 0; i < n; ++i) smoothed[i] = -(held = std::max(std::max(0.0, -gr[i]), held * std::exp(-1 / tau)));
    *reduction = -*std::min_element(smoothed.begin(), smoothed.end());
    const double w = 2 * PI * freq / fs, c = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0);
    const double step = 1 - std::exp(-1 / (0.004 * fs));
    std::array<double, 5> cur{1, 0, 0, 0, 0}, target = cur;
    std::vector<Vec> out(x.size(), Vec(n));
    std::vector<std::array<double, 2>> st(x.size(), {0, 0});
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 16 == 0) {
            const double cut = std::clamp(smoothed[i], -8.0, 0.0);
            if (cut == 0) {
                target = {1, 0, 0, 0, 0};
            } else {
                const double A = std::pow(10.0, cut / 40), k = 2 * std::sqrt(A) * alpha;
                const double a0 = (A + 1) + (A - 1) * c + k;
                target = {A * ((A + 1) - (A - 1) * c + k) / a0, 2 * A * ((A - 1) - (A + 1) * c) / a0,
                          A * ((A + 1) - (A - 1) * c - k) / a0, -2 * ((A - 1) + (A + 1) * c) / a0,
                          ((A + 1) + (A - 1) * c - k) / a0};
            }
        }
        for (int k = 0; k < 5; ++k) cur[k] += step * (target[k] - cur[k]);
        for (std::size_t ch = 0; ch < x.size(); ++ch) {
            const double v = x[ch][i], y = cur[0] * v + st[ch][0];
            st[ch][0] = cur[1] * v - cur[3] * y + st[ch][1];
            st[ch][1] = cur[2] * v - cur[4] * y;
            out[ch][i] = y;
        }
    }
    return out;
}

TEST(ColourReference, BassControlFollowsItsDefinition) {
    const double fs = 44100.0;
    AudioBuffer x = test_programme(3 * 44100, fs, 0.3);
    for (std::size_t i = 44100; i < 2 * 44100; ++i) x[0][i] *= 3.0, x[1][i] *= 2.0;
    struct Case {
        double amount, freq;
        std::optional<double> cap;
        const char* response;
        double a, avg, rel;
    };
    for (const Case c : {Case{1.0, 120, std::nullopt, "natural", 15, 800, 200}, Case{0.4, 80, 2.0, "tight", 8, 500, 120},
                         Case{0.7, 250, 20.0, "smooth", 30, 1200, 350}}) {
        double want_reduction = 0;
        const auto want = bass_reference(x, fs, c.amount, c.freq, c.cap ? std::clamp(*c.cap, 0.0, 8.0) : 8 * c.amount,
                                         c.a, c.avg, c.rel, &want_reduction);
        const BassControlResult r =
            bass_control(x, fs, {.amount = c.amount, .freq_hz = c.freq, .max_reduction_db = c.cap, .response = c.response});
        expect_close(r.audio, want, c.response);
        EXPECT_NEAR(r.reduction_db, want_reduction, 1e-9) << c.response;
        EXPECT_GT(r.reduction_db, 0.5) << c.response;
    }
}

TEST(ColourReference, TransientShapeFollowsItsDefinition) {
    const double fs = 44100.0;
    AudioBuffer x = test_programme(30000, fs, 0.3);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        const double burst = (i % 8000) < 600 ? 3.0 : 1.0;
        x[0][i] *= burst, x[1][i] *= burst;
    }
    const double attack = 0.8, sustain = -0.6, max_gain = 6.0;
    const std::size_t n = x.frames(), K = 132;
    Vec det(n);
    for (std::size_t i = 0; i < n; ++i) det[i] = std::max(std::abs(x[0][i]), std::abs(x[1][i]));
    const auto envelope = [&](double att_ms, double rel_ms) {
        const double af = std::exp(-1 / (att_ms / 1000 * fs)), as = std::exp(-1 / (rel_ms / 1000 * fs));
        Vec e(n);
        double f = 0, s = 0;
        for (std::size_t i = 0; i < n; ++i) {
            f = (1 - af) * det[i] + af * f;
            s = (1 - as) * f + as * s;
            e[i] = std::max(f, s);
        }
        return e;
    };
    const Vec fast = envelope(1.5, 25), slow = envelope(40, 300);
    Vec gain(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double diff = 20 * std::log10(std::max(fast[i], 1e-12)) - 20 * std::log10(std::max(slow[i], 1e-12));
        gain[i] = attack * max_gain * std::min(std::max(diff, 0.0) / 12, 1.0) +
                  sustain * max_gain * std::min(std::max(-diff, 0.0) / 12, 1.0);
    }
    std::vector<Vec> want(2, Vec(n));
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0;
        for (std::size_t j = 0; j < K; ++j) {
            const long long k = static_cast<long long>(i) - static_cast<long long>(K / 2) + static_cast<long long>(j);
            sum += gain[static_cast<std::size_t>(std::clamp(k, 0LL, static_cast<long long>(n) - 1))];
        }
        const double g = std::pow(10.0, sum / K / 20);
        want[0][i] = x[0][i] * g, want[1][i] = x[1][i] * g;
    }
    expect_close(transient_shape(x, fs, {.attack_amt = attack, .sustain_amt = sustain}), want, "transient");
}

}  // namespace
}  // namespace velmar::dsp
