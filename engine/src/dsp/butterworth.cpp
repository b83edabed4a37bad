#include "dsp/butterworth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

#include "core/engine_error.h"

namespace velmar::dsp {

namespace {

using C = std::complex<double>;

bool is_real(const C& v) { return v.imag() == 0.0; }

// Monic polynomial with the given roots, highest power first.
std::vector<C> poly(const std::vector<C>& roots) {
    std::vector<C> c{C(1.0, 0.0)};
    for (const C& r : roots) {
        std::vector<C> next(c.size() + 1, C(0.0, 0.0));
        for (std::size_t i = 0; i < c.size(); ++i) {
            next[i] += c[i];
            next[i + 1] -= c[i] * r;
        }
        c = std::move(next);
    }
    return c;
}

std::vector<double> real_parts(const std::vector<C>& c, double scale) {
    std::vector<double> out(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) out[i] = scale * c[i].real();
    return out;
}

// One member (positive imaginary part) of each conjugate pair, averaged with its partner and
// sorted by real part, followed by the real values sorted ascending.
std::vector<C> conjugate_halves_then_reals(const std::vector<C>& values) {
    const double tol = 100.0 * std::numeric_limits<double>::epsilon();
    std::vector<double> reals;
    std::vector<C> pos, neg;
    for (const C& v : values) {
        if (std::abs(v.imag()) <= tol * std::abs(v)) {
            reals.push_back(v.real());
        } else if (v.imag() > 0.0) {
            pos.push_back(v);
        } else {
            neg.push_back(v);
        }
    }
    if (pos.size() != neg.size()) throw value_error("Array contains complex value with no matching conjugate.");
    const auto by_real_then_imag = [](const C& x, const C& y) {
        return x.real() != y.real() ? x.real() < y.real() : std::abs(x.imag()) < std::abs(y.imag());
    };
    std::sort(pos.begin(), pos.end(), by_real_then_imag);
    std::sort(neg.begin(), neg.end(), by_real_then_imag);
    std::sort(reals.begin(), reals.end());
    std::vector<C> out;
    for (std::size_t i = 0; i < pos.size(); ++i) out.push_back((pos[i] + std::conj(neg[i])) / 2.0);
    for (double r : reals) out.emplace_back(r, 0.0);
    return out;
}

enum class Which { real, complex, any };

std::size_t nearest_index(const std::vector<C>& from, const C& to, Which which) {
    std::size_t best = from.size();
    double best_dist = 0.0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (which == Which::real && !is_real(from[i])) continue;
        if (which == Which::complex && is_real(from[i])) continue;
        const double d = std::abs(from[i] - to);
        if (best == from.size() || d < best_dist) {
            best = i;
            best_dist = d;
        }
    }
    if (best == from.size()) throw value_error("no matching zero for a second-order section");
    return best;
}

C take(std::vector<C>& v, std::size_t i) {
    const C out = v[i];
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    return out;
}

SosSection single_section(const std::vector<C>& z, const std::vector<C>& p) {
    const auto b = real_parts(poly(z), 1.0);
    const auto a = real_parts(poly(p), 1.0);
    SosSection s{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::copy(b.begin(), b.end(), s.begin() + static_cast<std::ptrdiff_t>(3 - b.size()));
    std::copy(a.begin(), a.end(), s.begin() + static_cast<std::ptrdiff_t>(6 - a.size()));
    return s;
}

std::size_t count_real(const std::vector<C>& v) {
    return static_cast<std::size_t>(std::count_if(v.begin(), v.end(), is_real));
}

}  // namespace

TransferFunction zpk_to_tf(const Zpk& zpk) {
    return TransferFunction{real_parts(poly(zpk.z), zpk.k), real_parts(poly(zpk.p), 1.0)};
}

std::vector<SosSection> zpk_to_sos(const Zpk& zpk) {
    std::vector<C> z = zpk.z;
    std::vector<C> p = zpk.p;
    if (z.empty() && p.empty()) return {SosSection{zpk.k, 0.0, 0.0, 1.0, 0.0, 0.0}};
    while (p.size() < z.size()) p.emplace_back(0.0, 0.0);
    while (z.size() < p.size()) z.emplace_back(0.0, 0.0);
    const std::size_t n_sections = (p.size() + 1) / 2;
    if (p.size() % 2 == 1) {
        p.emplace_back(0.0, 0.0);
        z.emplace_back(0.0, 0.0);
    }
    z = conjugate_halves_then_reals(z);
    p = conjugate_halves_then_reals(p);

    std::vector<SosSection> sos(n_sections);
    // Build from the last section backwards, each time taking the remaining pole closest to the
    // unit circle, so that the most resonant pair is applied last.
    for (std::size_t si = n_sections; si-- > 0;) {
        std::size_t p1_idx = 0;
        for (std::size_t i = 1; i < p.size(); ++i) {
            if (std::abs(1.0 - std::abs(p[i])) < std::abs(1.0 - std::abs(p[p1_idx]))) p1_idx = i;
        }
        const C p1 = take(p, p1_idx);
        if (is_real(p1) && count_real(p) == 0) {
            // Last remaining real pole: a first-order section.
            const C z1 = take(z, nearest_index(z, p1, Which::real));
            sos[si] = single_section({z1, C(0.0, 0.0)}, {p1, C(0.0, 0.0)});
        } else if (p.size() + 1 == z.size() && !is_real(p1) && count_real(p) == 1 && count_real(z) == 1) {
            // One real pole and one real zero left: this complex pole must take a complex zero.
            const C z1 = take(z, nearest_index(z, p1, Which::complex));
            sos[si] = single_section({z1, std::conj(z1)}, {p1, std::conj(p1)});
        } else {
            C p2;
            if (is_real(p1)) {
                std::size_t p2_idx = p.size();
                for (std::size_t i = 0; i < p.size(); ++i) {
                    if (!is_real(p[i])) continue;
                    if (p2_idx == p.size() ||
                        std::abs(std::abs(p[i]) - std::abs(p1)) < std::abs(std::abs(p[p2_idx]) - std::abs(p1))) {
                        p2_idx = i;
                    }
                }
                p2 = take(p, p2_idx);
            } else {
                p2 = std::conj(p1);
            }
            if (!z.empty()) {
                const C z1 = take(z, nearest_index(z, p1, Which::any));
                if (!is_real(z1)) {
                    sos[si] = single_section({z1, std::conj(z1)}, {p1, p2});
                } else if (!z.empty()) {
                    const C z2 = take(z, nearest_index(z, p1, Which::real));
                    sos[si] = single_section({z1, z2}, {p1, p2});
                } else {
                    sos[si] = single_section({z1}, {p1, p2});
                }
            } else {
                sos[si] = single_section({}, {p1, p2});
            }
        }
    }
    for (int i = 0; i < 3; ++i) sos[0][static_cast<std::size_t>(i)] *= zpk.k;
    return sos;
}

Zpk butter_zpk(int order, ButterType type, double w_lo, double w_hi) {
    if (order < 1) throw value_error("Butterworth order must be at least 1");
    const auto valid_edge = [](double w) { return std::isfinite(w) && w > 0.0 && w < 1.0; };
    if (!valid_edge(w_lo) || (type == ButterType::bandpass && (!valid_edge(w_hi) || !(w_lo < w_hi)))) {
        throw value_error("Digital filter critical frequencies must be 0 < Wn < 1");
    }
    const auto n = static_cast<std::size_t>(order);
    // Analogue prototype: poles -exp(i pi m / (2N)), m = -N+1, -N+3, ..., N-1; no zeros.
    std::vector<C> p;
    for (int m = -order + 1; m < order; m += 2) {
        const double theta = std::numbers::pi * static_cast<double>(m) / (2.0 * static_cast<double>(order));
        p.push_back(-std::exp(C(0.0, theta)));
    }
    std::vector<C> z;
    double k = 1.0;

    // Pre-warp the edges for the bilinear transform at design rate 2: Omega = 4 tan(pi w / 2).
    const double fs2 = 4.0;
    const double warped_lo = fs2 * std::tan(std::numbers::pi * w_lo / 2.0);
    switch (type) {
        case ButterType::lowpass: {
            for (C& v : p) v *= warped_lo;
            k *= std::pow(warped_lo, static_cast<double>(n));
            break;
        }
        case ButterType::highpass: {
            C prod(1.0, 0.0);
            for (const C& v : p) prod *= -v;
            for (C& v : p) v = warped_lo / v;
            z.assign(n, C(0.0, 0.0));
            k *= (C(1.0, 0.0) / prod).real();
            break;
        }
        case ButterType::bandpass: {
            const double warped_hi = fs2 * std::tan(std::numbers::pi * w_hi / 2.0);
            const double bw = warped_hi - warped_lo;
            const double wo = std::sqrt(warped_lo * warped_hi);
            std::vector<C> pb;
            for (const C& v : p) pb.push_back(v * bw / 2.0);
            std::vector<C> out;
            for (const C& v : pb) out.push_back(v + std::sqrt(v * v - wo * wo));
            for (const C& v : pb) out.push_back(v - std::sqrt(v * v - wo * wo));
            p = std::move(out);
            z.assign(n, C(0.0, 0.0));
            k *= std::pow(bw, static_cast<double>(n));
            break;
        }
    }

    // Bilinear transform z = (fs2 + s) / (fs2 - s); zeros at infinity go to z = -1.
    C num(1.0, 0.0), den(1.0, 0.0);
    for (const C& v : z) num *= fs2 - v;
    for (const C& v : p) den *= fs2 - v;
    Zpk out;
    for (const C& v : z) out.z.push_back((fs2 + v) / (fs2 - v));
    for (const C& v : p) out.p.push_back((fs2 + v) / (fs2 - v));
    while (out.z.size() < out.p.size()) out.z.emplace_back(-1.0, 0.0);
    out.k = k * (num / den).real();
    return out;
}

TransferFunction butter_ba(int order, ButterType type, double w_lo, double w_hi) {
    return zpk_to_tf(butter_zpk(order, type, w_lo, w_hi));
}

std::vector<SosSection> butter_sos(int order, ButterType type, double w_lo, double w_hi) {
    return zpk_to_sos(butter_zpk(order, type, w_lo, w_hi));
}

}  // namespace velmar::dsp
