#include "dsp/half_band.h"

#include <algorithm>

#include "core/engine_error.h"

namespace velmar::dsp {

namespace {

// The full symmetric table from its taps at odd distances 1, 3, ..., c from the centre.
template <std::size_t TAPS, std::size_t ODD>
constexpr std::array<double, TAPS> half_band_table(const std::array<double, ODD>& odd_taps) {
    static_assert(TAPS == 4 * ODD - 1);
    std::array<double, TAPS> h{};
    constexpr std::size_t c = TAPS / 2;
    h[c] = 0.5;
    for (std::size_t i = 0; i < ODD; ++i) {
        const std::size_t k = 2 * i + 1;
        h[c - k] = odd_taps[i];
        h[c + k] = odd_taps[i];
    }
    return h;
}

// Generated from the rule with 60-digit decimal arithmetic, then rounded to 12 significant
// digits (standard) or to the nearest double (precision).
constexpr std::array<double, 16> STANDARD_ODD_TAPS = {
    3.17072851330e-01,  -1.02442502071e-01, 5.77240406128e-02,  -3.74893791117e-02,
    2.56376836026e-02,  -1.78046990454e-02, 1.23155822279e-02,  -8.37620988050e-03,
    5.54364665399e-03,  -3.53441407055e-03, 2.14590843052e-03,  -1.22207592314e-03,
    6.38106333638e-04,  -2.93560061772e-04, 1.09036223419e-04,  -2.40152508636e-05,
};

constexpr std::array<double, 32> PRECISION_ODD_TAPS = {
    0.317929955962034,       -0.10496773581536867,    0.061785483021547905,    -0.04287928456971044,
    0.03208969034075032,     -0.025015073001858353,   0.019966335705725036,    -0.016157743303299093,
    0.013174750382425377,    -0.010777913432362543,   0.008818860554709719,    -0.007200135516105574,
    0.005854367860944908,    -0.0047327648011565296,  0.0037984365771889924,   -0.0030223796879919724,
    0.0023809934192560644,   -0.0018545156281788923,  0.00142602612590658,     -0.001080807652318682,
    0.0008059343800286018,   -0.0005900049041723285,  0.00042296544976320343,  -0.0002959873306475933,
    0.00020137477250510333,  -0.0001324874544834066,  8.366790386807268e-05,   -5.016800422444885e-05,
    2.807183745819517e-05,   -1.4214178166246279e-05, 6.095393005671934e-06,   -1.7944070729835985e-06,
};

// Work in blocks of this many input samples, so scratch stays in cache.
constexpr std::size_t HALF_BAND_BLOCK = 1024;

// y[m] = sum over j = 0 .. taps - 1, in that order, of g[j] x[m - j], for m = 0 .. len - 1 (x is
// readable from index -(taps - 1)). Eight outputs at a time keep their sums in registers while
// the taps stream past; the order of every sum is that of the plain double loop.
void fir_block(const double* g, std::size_t taps, const double* x, double* y, std::size_t len) {
    std::size_t m = 0;
    for (; m + 8 <= len; m += 8) {
        double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, a4 = 0.0, a5 = 0.0, a6 = 0.0, a7 = 0.0;
        const double* p = x + m;
        for (std::size_t j = 0; j < taps; ++j, --p) {
            const double c = g[j];
            a0 += c * p[0];
            a1 += c * p[1];
            a2 += c * p[2];
            a3 += c * p[3];
            a4 += c * p[4];
            a5 += c * p[5];
            a6 += c * p[6];
            a7 += c * p[7];
        }
        y[m] = a0, y[m + 1] = a1, y[m + 2] = a2, y[m + 3] = a3;
        y[m + 4] = a4, y[m + 5] = a5, y[m + 6] = a6, y[m + 7] = a7;
    }
    for (; m < len; ++m) {
        double a = 0.0;
        const double* p = x + m;
        for (std::size_t j = 0; j < taps; ++j) a += g[j] * p[-static_cast<std::ptrdiff_t>(j)];
        y[m] = a;
    }
}

void check_table(std::span<const double> table) {
    if (table.size() < 3 || table.size() % 4 != 3) {
        throw value_error("A half-band table needs 4 j + 3 taps");
    }
}

}  // namespace

const std::array<double, 63> COLOR_HALF_BAND = half_band_table<63>(STANDARD_ODD_TAPS);
const std::array<double, 127> COLOR_PRECISION_HALF_BAND = half_band_table<127>(PRECISION_ODD_TAPS);

HalfBandUpsampler::HalfBandUpsampler(std::span<const double> table) {
    check_table(table);
    const std::size_t c = table.size() / 2;
    for (std::size_t k = 0; k < table.size(); k += 2) even_taps_.push_back(2.0 * table[k]);
    centre_tap_ = 2.0 * table[c];
    centre_lag_ = (c - 1) / 2;
    buffer_.assign(even_taps_.size() - 1 + HALF_BAND_BLOCK, 0.0);
    acc_.assign(HALF_BAND_BLOCK, 0.0);
}

void HalfBandUpsampler::process(std::span<const double> in, std::span<double> out) {
    if (out.size() != 2 * in.size()) throw value_error("Half-band interpolation needs twice the input length");
    const std::size_t hist = even_taps_.size() - 1;
    const std::size_t taps = even_taps_.size();
    for (std::size_t start = 0; start < in.size(); start += HALF_BAND_BLOCK) {
        const std::size_t len = std::min(HALF_BAND_BLOCK, in.size() - start);
        std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(start), len, buffer_.begin() + static_cast<std::ptrdiff_t>(hist));
        // Even outputs: y[2m] = sum_j 2 h[2j] x[m - j], accumulated in ascending j for every m
        // (the order of the direct convolution, so the sums vectorise across m unchanged).
        double* acc = acc_.data();
        const double* x = buffer_.data() + hist;
        fir_block(even_taps_.data(), taps, x, acc, len);
        // Odd outputs: only the centre tap meets a real sample.
        double* y = out.data() + 2 * start;
        const double* xc = x - centre_lag_;
        for (std::size_t m = 0; m < len; ++m) {
            y[2 * m] = acc[m];
            y[2 * m + 1] = centre_tap_ * xc[m];
        }
        // Keep the newest inputs as the next block's history.
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(len),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(len + hist), buffer_.begin());
    }
}

HalfBandDownsampler::HalfBandDownsampler(std::span<const double> table) {
    check_table(table);
    const std::size_t c = table.size() / 2;
    for (std::size_t k = 0; k < table.size(); k += 2) even_taps_.push_back(table[k]);
    centre_tap_ = table[c];
    centre_lag_ = (c + 1) / 2;
    even_.assign(even_taps_.size() - 1 + HALF_BAND_BLOCK, 0.0);
    odd_.assign(centre_lag_ + HALF_BAND_BLOCK, 0.0);
}

void HalfBandDownsampler::process(std::span<const double> in, std::span<double> out) {
    if (in.size() != 2 * out.size()) throw value_error("Half-band decimation needs twice the output length");
    const std::size_t hist_e = even_taps_.size() - 1;
    const std::size_t hist_o = centre_lag_;
    const std::size_t taps = even_taps_.size();
    for (std::size_t start = 0; start < out.size(); start += HALF_BAND_BLOCK) {
        const std::size_t len = std::min(HALF_BAND_BLOCK, out.size() - start);
        const double* src = in.data() + 2 * start;
        double* e = even_.data() + hist_e;
        double* o = odd_.data() + hist_o;
        for (std::size_t m = 0; m < len; ++m) {
            e[m] = src[2 * m];
            o[m] = src[2 * m + 1];
        }
        // y[m] = sum_j h[2j] r[2m - 2j] + h[c] r[2m - c]; 2m - c is the odd input c_lag outputs back.
        double* y = out.data() + start;
        fir_block(even_taps_.data(), taps, e, y, len);
        const double* oc = o - hist_o;
        for (std::size_t m = 0; m < len; ++m) y[m] += centre_tap_ * oc[m];
        std::copy(even_.begin() + static_cast<std::ptrdiff_t>(len),
                  even_.begin() + static_cast<std::ptrdiff_t>(len + hist_e), even_.begin());
        std::copy(odd_.begin() + static_cast<std::ptrdiff_t>(len),
                  odd_.begin() + static_cast<std::ptrdiff_t>(len + hist_o), odd_.begin());
    }
}

double ThiranHalfFrame::operator()(double x) {
    constexpr double A = 1.0 / 3.0;
    const double y = A * x + x1_ - A * y1_;
    x1_ = x;
    y1_ = y;
    return y;
}

void ThiranHalfFrame::process(std::span<const double> in, std::span<double> out) {
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = (*this)(in[i]);
}

ColorDryPath::ColorDryPath(std::size_t delay_frames, bool thiran) : ring_(delay_frames, 0.0), thiran_(thiran) {}

double ColorDryPath::operator()(double x) {
    double y = x;
    if (!ring_.empty()) {
        y = ring_[pos_];
        ring_[pos_] = x;
        if (++pos_ == ring_.size()) pos_ = 0;
    }
    return thiran_ ? allpass_(y) : y;
}

void ColorDryPath::process(std::span<const double> in, std::span<double> out) {
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = (*this)(in[i]);
}

}  // namespace velmar::dsp
