#include "dsp/biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/engine_error.h"

namespace velmar::dsp {

EqDesignParameters _eq_design_parameters(double fs, double f0_hz, double gain_db, double q) {
    if (!std::isfinite(fs) || !std::isfinite(f0_hz) || !std::isfinite(gain_db) || !std::isfinite(q) ||
        fs <= 0.0) {
        throw value_error("EQ sample rate and parameters must be finite, with a positive sample rate");
    }
    const double rate = std::max(8000.0, fs);
    return {rate, std::clamp(f0_hz, 10.0, 0.49 * rate), std::clamp(gain_db, -24.0, 24.0),
            std::clamp(q, 0.05, 100.0)};
}

BiquadCoefficients _biquad(std::string_view kind, double fs, double f0_hz, double gain_db, double q) {
    const EqDesignParameters p = _eq_design_parameters(fs, f0_hz, gain_db, q);
    const double A = std::pow(10.0, p.gain_db / 40.0);
    const double w0 = 2.0 * std::numbers::pi * p.f0_hz / p.rate_hz;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double alpha = s / (2.0 * p.q);
    double b0, b1, b2, a0, a1, a2;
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

}  // namespace velmar::dsp
