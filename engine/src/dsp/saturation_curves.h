#pragma once
// What every saturating processor shares: the five saturation characters, their transfer
// curves and antiderivatives, first-order antiderivative anti-aliasing (ADAA; Parker,
// Zavalishin and Le Bivic, "Reducing the aliasing of nonlinear waveshaping using continuous-
// time convolution", DAFx 2016), the drive taper, the colour parameters derived from drive,
// mix and character, and the 5 Hz DC blocker of the nonlinear residue.
//
// Pure functions and small stateful helpers for block-by-block use: a helper fed a signal
// in consecutive blocks gives exactly the result of one call on the whole signal. Any
// thread; a helper object belongs to one thread at a time.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/audio_buffer.h"
#include "dsp/iir_filter.h"

namespace velmar::dsp {

// Transfer shapes f(s) with antiderivatives F(s):
//   soft  s / sqrt(1 + s^2)                          sqrt(1 + s^2)
//   firm  tanh(s)                                    log cosh(s)
//   iron  sin(clamp(s, -pi/2, pi/2))                 -cos(c) + (|s| - |c|), c the clamped s
//   hard  0.88 tanh(1.6 s) + 0.12 s / (1 + |s|)      0.55 log cosh(1.6 s) + 0.12 (|s| - log(1 + |s|))
//   warm  s + 0.42 tanh(s)^2                         0.5 s^2 + 0.42 (s - tanh(s))
// "warm" adds an even function only, so without bias its residue holds even harmonics only.
enum class SaturationCurve { soft, firm, iron, hard, warm };

// "soft", "firm", "iron", "hard", "warm" (exact, lower case); any other name is "firm".
SaturationCurve saturation_curve_named(std::string_view name);

// Where "iron" clips: beyond +-pi/2 the curve is flat at +-1 and F continues with slope +-1.
inline constexpr double IRON_LIMIT = std::numbers::pi / 2.0;

// Below this step the ADAA difference quotient loses its digits; the plain curve is its limit.
inline constexpr double ADAA_MIN_STEP = 0.0001;

// The curves are defined here, inline, so that the per-sample loops of the saturators compile
// them in place of a call (the same operations, so the same values, either way).

// log(cosh(z)) = |z| + log1p(exp(-2 min(|z|, 40))) - ln 2: never overflows.
inline double log_cosh(double z) {
    const double a = std::abs(z);
    return a + std::log1p(std::exp(-2.0 * std::min(a, 40.0))) - std::numbers::ln2;
}

inline double saturation_curve(double s, SaturationCurve curve) {
    switch (curve) {
        case SaturationCurve::soft: return s / std::sqrt(1.0 + s * s);
        case SaturationCurve::iron: return std::sin(std::clamp(s, -IRON_LIMIT, IRON_LIMIT));
        case SaturationCurve::hard: return 0.88 * std::tanh(1.6 * s) + 0.12 * s / (1.0 + std::abs(s));
        case SaturationCurve::warm: {
            const double t = std::tanh(s);
            return s + 0.42 * (t * t);
        }
        case SaturationCurve::firm: break;
    }
    return std::tanh(s);
}

inline double saturation_antiderivative(double s, SaturationCurve curve) {
    switch (curve) {
        case SaturationCurve::soft: return std::sqrt(1.0 + s * s);
        case SaturationCurve::iron: {
            const double c = std::clamp(s, -IRON_LIMIT, IRON_LIMIT);
            return -std::cos(c) + (std::abs(s) - std::abs(c));
        }
        case SaturationCurve::hard: {
            const double a = std::abs(s);
            return 0.55 * log_cosh(1.6 * s) + 0.12 * (a - std::log(1.0 + a));
        }
        case SaturationCurve::warm: return 0.5 * (s * s) + 0.42 * (s - std::tanh(s));
        case SaturationCurve::firm: break;
    }
    return log_cosh(s);
}
std::vector<double> saturation_curve(std::span<const double> s, SaturationCurve curve);
std::vector<double> saturation_antiderivative(std::span<const double> s, SaturationCurve curve);

// First-order ADAA along time, per channel: y[n] = (F(x[n]) - F(x[n-1])) / (x[n] - x[n-1]),
// or the plain curve f(x[n]) where |x[n] - x[n-1]| <= 1e-4 and at the first frame (whose
// predecessor is itself). A constant input therefore gives exactly the plain curve.
std::vector<double> saturation_adaa(std::span<const double> x, SaturationCurve curve);
AudioBuffer saturation_adaa(const AudioBuffer& x, SaturationCurve curve);

// ADAA with its predecessor carried between blocks.
class AdaaCurve {
public:
    explicit AdaaCurve(SaturationCurve curve) : curve_(curve) {}
    // Next output for input s.
    double operator()(double s) {
        const double f = saturation_antiderivative(s, curve_);
        double y;
        if (!started_) {
            y = saturation_curve(s, curve_);
            started_ = true;
        } else {
            const double dx = s - prev_s_;
            y = std::abs(dx) <= ADAA_MIN_STEP ? saturation_curve(s, curve_) : (f - prev_f_) / dx;
        }
        prev_s_ = s;
        prev_f_ = f;
        return y;
    }
    void reset() { started_ = false; }

private:
    SaturationCurve curve_;
    bool started_ = false;
    double prev_s_ = 0.0;
    double prev_f_ = 0.0;  // F(prev_s_)
};

// One row of the character table. band_lo_hz / band_hi_hz: the musical band that enters the
// shaper; bias_max: DC offset before the shaper at full tapered drive (even harmonics);
// drive_mult: how far full drive pushes into the curve; blend_max: residue share at full drive
// and mix; hf_rolloff_db: 8 kHz high-shelf gain after shaping, scaled by the tapered drive.
struct SaturateCharacter {
    std::string_view name;
    double band_lo_hz;
    double band_hi_hz;
    double bias_max;
    double drive_mult;
    double blend_max;
    double hf_rolloff_db;
    SaturationCurve curve;
};

// "tape", "tube", "transformer", "warm", "hot", in this order.
extern const std::array<SaturateCharacter, 5> SATURATE_CHARACTERS;

// The row for a character name compared without regard to case; an empty or unknown name
// gives "tape".
const SaturateCharacter& saturate_character(std::string_view name);

// Drive taper: 1 - (1 - v)^2.7 with v = clamp(value, 0, 1) (0.5 -> 0.8461, 1 -> 1).
double color_drive_curve(double value);

// The numbers every character-based saturator derives from (drive, mix, character, drive_2x),
// with d = color_drive_curve(drive):
//   strength = 1 + d drive_mult k   (k = 2 with drive_2x, except for "warm")
//   blend    = min(1, d blend_max clamp(mix, 0, 1) m)   (m = 2 with drive_2x, "warm" too)
//   bias     = d bias_max
struct ColorParameters {
    double tapered_drive = 0.0;
    double strength = 1.0;
    double blend = 0.0;
    double bias = 0.0;
};
ColorParameters color_parameters(double drive, double mix, const SaturateCharacter& character, bool drive_2x);

// The colour shaper: maps a band signal b to its residue
//   r = ((A((b + bias) strength) - f(bias strength)) / strength - b) blend,
// A the anti-aliased curve, f the plain one (its static offset removed). The ADAA
// predecessor is carried from block to block.
class ColorShaper {
public:
    ColorShaper(const ColorParameters& p, SaturationCurve curve);
    // residue may be the same array as band.
    void process(std::span<const double> band, std::span<double> residue);

private:
    AdaaCurve adaa_;
    double strength_;
    double blend_;
    double bias_;
    double offset_;  // f(bias strength)
};

// One-zero, one-pole high-pass y[n] = x[n] - x[n-1] + p y[n-1], p = exp(-2 pi cutoff_hz /
// max(1, fs)), from zero state, with its state carried between blocks.
class DcBlocker {
public:
    DcBlocker(double fs, double cutoff_hz = 5.0);
    // out may be the same array as in.
    void process(std::span<const double> in, std::span<double> out);
    double operator()(double x) {
        const double y = x - x1_ + p_ * y1_;
        x1_ = x;
        y1_ = y;
        return y;
    }

private:
    double p_;
    double x1_ = 0.0;
    double y1_ = 0.0;
};

// The residue with its DC removed (DcBlocker per channel, zero state); an empty array comes
// back empty. Every saturator applies it to its residue, never to the dry signal.
std::vector<double> dc_block_correction(std::span<const double> correction, double fs, double cutoff_hz = 5.0);
AudioBuffer dc_block_correction(const AudioBuffer& correction, double fs, double cutoff_hz = 5.0);

// True when every sample of every channel is 0 (or there is none): the saturators leave such
// a buffer alone.
bool is_digital_silence(const AudioBuffer& x);

// sqrt(mean of the squares of every sample of every channel + 1e-12): the level the saturators'
// whole-signal level match compares (clamp(rms(x) / rms(y), 0.5, 2)).
double level_match_rms(const AudioBuffer& x);

// The high shelf that rolls a character's top off after shaping: RBJ high shelf at 8000 Hz,
// Q 0.7, gain_db, as the minimum-phase EQ designs it; absent when |gain_db| < 0.001 dB (the EQ
// skips such a band).
std::optional<SosSection> color_rolloff_shelf(double fs, double gain_db);

}  // namespace velmar::dsp
