#include "dsp/biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/engine_error.h"

namespace velmar::dsp {

EqDesignParameters eq_design_parameters(double fs, double f0_hz, double gain_db, double q) {
    if (!std::isfinite(fs) || !std::isfinite(f0_hz) || !std::isfinite(gain_db) || !std::isfinite(q) || fs <= 0.0) {
        throw value_error("EQ sample rate and parameters must be finite, with a positive sample rate");
    }
    const double rate = std::max(8000.0, fs);
    return {rate, std::clamp(f0_hz, 10.0, 0.49 * rate), std::clamp(gain_db, -24.0, 24.0), std::clamp(q, 0.05, 100.0)};
}

BiquadCoefficients biquad(std::string_view kind, double fs, double f0_hz, double gain_db, double q) {
    const EqDesignParameters p = eq_design_parameters(fs, f0_hz, gain_db, q);
    const double A = std::pow(10.0, p.gain_db / 40.0);
    const double w0 = 2.0 * std::numbers::pi * p.f0_hz / p.rate_hz;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double alpha = s / (2.0 * p.q);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    if (kind == "peak") {
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * c;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha / A;
    } else if (kind == "lowshelf") {
        const double k = 2.0 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1.0) - (A - 1.0) * c + k);
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
        b2 = A * ((A + 1.0) - (A - 1.0) * c - k);
        a0 = (A + 1.0) + (A - 1.0) * c + k;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
        a2 = (A + 1.0) + (A - 1.0) * c - k;
    } else if (kind == "highshelf") {
        const double k = 2.0 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1.0) + (A - 1.0) * c + k);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
        b2 = A * ((A + 1.0) + (A - 1.0) * c - k);
        a0 = (A + 1.0) - (A - 1.0) * c + k;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
        a2 = (A + 1.0) - (A - 1.0) * c - k;
    } else if (kind == "bandpass") {
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
    } else if (kind == "highpass") {
        b0 = (1.0 + c) / 2.0;
        b1 = -(1.0 + c);
        b2 = (1.0 + c) / 2.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
    } else if (kind == "lowpass") {
        b0 = (1.0 - c) / 2.0;
        b1 = 1.0 - c;
        b2 = (1.0 - c) / 2.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
    } else {
        throw value_error("unknown biquad kind '" + std::string(kind) + "'");
    }
    return {{b0 / a0, b1 / a0, b2 / a0}, {1.0, a1 / a0, a2 / a0}};
}

SosSection biquad_section(const BiquadCoefficients& c) { return {c.b[0], c.b[1], c.b[2], 1.0, c.a[1], c.a[2]}; }

namespace {

// |k0 + k1 z^-1 + k2 z^-2|^2 on the unit circle, written around whichever end of the band is
// nearer so that zeros at 0 Hz or Nyquist cost no accuracy: with phi = sin^2(w/2),
//   (k0 + k1 + k2)^2 - 4 phi (k0 k1 + k1 k2 + 4 k0 k2) + 16 k0 k2 phi^2,
// and with psi = cos^2(w/2) = 1 - phi,
//   (k0 - k1 + k2)^2 + 4 psi (k0 k1 + k1 k2 - 4 k0 k2) + 16 k0 k2 psi^2.
double squared_response(const std::array<double, 3>& k, double w) {
    if (w <= std::numbers::pi / 2.0) {
        const double s = std::sin(w / 2.0);
        const double phi = s * s;
        const double sum = k[0] + k[1] + k[2];
        return sum * sum - 4.0 * phi * (k[0] * k[1] + k[1] * k[2] + 4.0 * k[0] * k[2]) +
               16.0 * k[0] * k[2] * phi * phi;
    }
    const double c = std::cos(w / 2.0);
    const double psi = c * c;
    const double alt = k[0] - k[1] + k[2];
    return alt * alt + 4.0 * psi * (k[0] * k[1] + k[1] * k[2] - 4.0 * k[0] * k[2]) + 16.0 * k[0] * k[2] * psi * psi;
}

}  // namespace

double biquad_magnitude_squared(const BiquadCoefficients& c, double w) {
    return std::max(0.0, squared_response(c.b, w)) / squared_response(c.a, w);
}

}  // namespace velmar::dsp
