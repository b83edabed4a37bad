#pragma once
// Deterministic building blocks of the demo song. Everything that reaches a sample is plain
// IEEE arithmetic (+, -, *, /, floor, ldexp): the C library's sin, exp and tan may pick
// CPU-dependent variants at load time, so the song computes its own. The random source is
// counter-based (a hash of seed, track and position), so no result depends on the order in
// which voices are rendered.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmar::demo::synth {

constexpr double PI = 3.14159265358979323846;
constexpr double LN2 = 0.69314718055994530942;

// floor(x) for |x| < 2^52 without a library call (baseline x86-64 has no rounding
// instruction, so std::floor would be a call per sample). Exact.
inline double floor_fast(double x) {
    const double t = static_cast<double>(static_cast<std::int64_t>(x));
    return t > x ? t - 1.0 : t;
}

// sin(2*pi*p) for p in [0, 1); absolute error below 1e-9.
inline double sin_unit(double p) {
    if (p > 0.75) {
        p -= 1.0;
    } else if (p > 0.25) {
        p = 0.5 - p;
    }
    const double x = 2.0 * PI * p;  // [-pi/2, pi/2]
    const double x2 = x * x;
    // Taylor series to x^13.
    return x * (1.0 + x2 * (-1.0 / 6.0 + x2 * (1.0 / 120.0 + x2 * (-1.0 / 5040.0 +
           x2 * (1.0 / 362880.0 + x2 * (-1.0 / 39916800.0 + x2 * (1.0 / 6227020800.0)))))));
}

// sin(2*pi*cycles) for |cycles| < 2^52.
inline double sin_cycles(double cycles) { return sin_unit(cycles - floor_fast(cycles)); }

// e^x with relative error below 1e-15 for |x| < 700; 0 below -708.
inline double exp_det(double x) {
    if (x < -708.0) return 0.0;
    x = std::min(x, 709.0);
    const double n = floor_fast(x / LN2 + 0.5);
    const double r = x - n * LN2;  // |r| <= ln2 / 2
    double s = 1.0;
    for (int k = 14; k >= 1; --k) s = 1.0 + r * s / k;
    return std::ldexp(s, static_cast<int>(n));
}

// Equal-tempered frequency of a MIDI note (A4 = 69 = 440 Hz), with a detune in cents.
inline double midi_hz(double note, double cents = 0.0) {
    return 440.0 * exp_det(((note - 69.0) + cents / 100.0) / 12.0 * LN2);
}

// Multiplier that decays a value by e over tau_sec when applied once per frame.
inline double decay_per_frame(double tau_sec, double rate_hz) {
    return exp_det(-1.0 / (tau_sec * rate_hz));
}

// --- random numbers ------------------------------------------------------------------

// splitmix64 finaliser: a bijective 64-bit mixer.
inline std::uint64_t mix64(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

inline std::uint64_t hash_key(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0,
                              std::uint64_t d = 0) {
    return mix64(mix64(mix64(mix64(a) ^ b) ^ c) ^ d);
}

// Uniform in [0, 1) from a hash.
inline double unit_from(std::uint64_t h) { return static_cast<double>(h >> 11) * 0x1.0p-53; }

// White noise in [-1, 1): xorshift64* seeded through the mixer.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(mix64(seed) | 1ULL) {}
    double next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const std::uint64_t v = state_ * 0x2545F4914F6CDD1DULL;
        return static_cast<double>(static_cast<std::int64_t>(v) >> 11) * 0x1.0p-52;
    }

private:
    std::uint64_t state_;
};

// --- oscillators -----------------------------------------------------------------------

// Polynomial band-limited step residual (polyBLEP) at phase t in cycles for increment inc.
inline double poly_blep(double t, double inc, double inv_inc) {
    if (t < inc) {
        const double x = t * inv_inc;
        return x + x - x * x - 1.0;
    }
    if (t > 1.0 - inc) {
        const double x = (t - 1.0) * inv_inc;
        return x * x + x + x + 1.0;
    }
    return 0.0;
}

// Phase accumulator in cycles, [0, 1).
struct Phasor {
    double phase = 0.0;
    double inc = 0.0;
    double inv_inc = 0.0;

    Phasor() = default;
    Phasor(double freq_hz, double rate_hz, double start_phase)
        : phase(start_phase), inc(freq_hz / rate_hz), inv_inc(rate_hz / freq_hz) {}
    void advance() {
        phase += inc;
        if (phase >= 1.0) phase -= 1.0;
    }
    double saw() const { return 2.0 * phase - 1.0 - poly_blep(phase, inc, inv_inc); }
    double square() const {
        const double half = phase < 0.5 ? phase + 0.5 : phase - 0.5;
        return (phase < 0.5 ? 1.0 : -1.0) + poly_blep(phase, inc, inv_inc) -
               poly_blep(half, inc, inv_inc);
    }
};

// --- filters -----------------------------------------------------------------------------

// Trapezoidal state-variable filter (A. Simper, "Linear trajectory SVF", Cytomic 2013).
// damping k = 1/Q. Cutoff is kept between 10 Hz and 0.45 * rate.
class Svf {
public:
    void set(double cutoff_hz, double rate_hz, double damping) {
        const double f = std::clamp(cutoff_hz, 10.0, 0.45 * rate_hz) / rate_hz;
        const double g = sin_cycles(0.5 * f) / sin_cycles(0.5 * f + 0.25);  // tan(pi f)
        k_ = damping;
        a1_ = 1.0 / (1.0 + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    }
    double low(double v0) {
        tick(v0);
        return v2_;
    }
    double band(double v0) {
        tick(v0);
        return v1_;
    }
    double high(double v0) {
        tick(v0);
        return v0 - k_ * v1_ - v2_;
    }

private:
    void tick(double v0) {
        const double v3 = v0 - ic2_;
        v1_ = a1_ * ic1_ + a2_ * v3;
        v2_ = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2.0 * v1_ - ic1_;
        ic2_ = 2.0 * v2_ - ic2_;
    }

    double k_ = 1.0, a1_ = 0.0, a2_ = 0.0, a3_ = 0.0;
    double ic1_ = 0.0, ic2_ = 0.0, v1_ = 0.0, v2_ = 0.0;
};

}  // namespace velmar::demo::synth
