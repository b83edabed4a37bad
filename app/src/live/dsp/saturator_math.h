#pragma once
// The waveshaper math of the three-band saturator, shared with the single-band colour, the stem
// saturation and analog depth: one band's shaper settings and its correction step, first-order
// antiderivative anti-aliasing, the Butterworth sections and Linkwitz-Riley band split, the
// short linear-phase split and the low-pass kernels of both linear-phase splits.
//
// Value types and pure functions; the process and reset members never allocate and may run on
// the render thread. The kernel designs allocate and belong to the settings (main) thread.
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "live/dsp/ln_cosh.h"
#include "live/dsp/mastering_dsp_math.h"

namespace velmar::live::SaturatorMath {

// First-order antiderivative anti-aliasing of one curve.
struct ADAAState {
    float previous = 0.0f;     // the previous shaper input
    bool hasPrevious = false;
    // F(previous) as the last quotient took it, and for which curve and precision (curve x 2, + 1
    // in double precision; -1 when no quotient took it): the next quotient reuses it instead of
    // evaluating F again, the same value, so each step evaluates the antiderivative once.
    double previousAntiderivative = 0.0;
    int32_t antiderivativeKey = -1;

    // One anti-aliased curve sample for input u: (F(u) - F(p)) / (u - p) with p the previous
    // input, F the curve's antiderivative (single precision in revisions 1 and 2, double in 3).
    // The plain curve c(u) on the first sample, when |u - p| <= 1e-4, or when the quotient is
    // not finite.
    float process(float u, MasteringDSPMath::ColorCurve curve, int32_t processingRevision) noexcept;
    void reset() noexcept {
        previous = 0.0f;
        hasPrevious = false;
        antiderivativeKey = -1;
    }

    // process() of a channel pair with one curve (left in `l`, right in `r`): the same bits as two
    // single steps. The usual step of the firm curve on both (each past its first sample, beyond
    // the 1e-4 fallback and holding its F) takes both antiderivatives side by side; it is inline,
    // as the shapers take it for every oversampled sample, and any other step is two process().
    static std::pair<float, float> processPair(ADAAState& l, ADAAState& r, float ul, float ur,
                                               MasteringDSPMath::ColorCurve curve, int32_t processingRevision) noexcept {
        const bool precise = clampedProcessingRevision(processingRevision) >= 3;
        const int32_t key = static_cast<int32_t>(curve) * 2 + (precise ? 1 : 0);
        const bool usual = curve == MasteringDSPMath::ColorCurve::firm && l.hasPrevious && r.hasPrevious &&
                           l.antiderivativeKey == key && r.antiderivativeKey == key &&
                           std::fabs(ul - l.previous) > 1e-4f && std::fabs(ur - r.previous) > 1e-4f;
        if (!usual) return processEach(l, r, ul, ur, curve, processingRevision);
        const float pl = l.previous, pr = r.previous;
        l.previous = ul;
        r.previous = ur;
        const auto [fl, fr] = lnCoshPair(static_cast<double>(ul), static_cast<double>(ur));
        float ql, qr;
        if (precise) {
            typedef double DoubleLanes __attribute__((vector_size(16)));
            const DoubleLanes q =
                (DoubleLanes{fl, fr} - DoubleLanes{l.previousAntiderivative, r.previousAntiderivative}) /
                (DoubleLanes{static_cast<double>(ul), static_cast<double>(ur)} -
                 DoubleLanes{static_cast<double>(pl), static_cast<double>(pr)});
            l.previousAntiderivative = fl;
            r.previousAntiderivative = fr;
            ql = static_cast<float>(q[0]);
            qr = static_cast<float>(q[1]);
        } else {
            // F in single precision is the double value rounded once, as the single form takes it.
            const float fuL = static_cast<float>(fl), fuR = static_cast<float>(fr);
            ql = (fuL - static_cast<float>(l.previousAntiderivative)) / (ul - pl);
            qr = (fuR - static_cast<float>(r.previousAntiderivative)) / (ur - pr);
            l.previousAntiderivative = static_cast<double>(fuL);
            r.previousAntiderivative = static_cast<double>(fuR);
        }
        return {std::isfinite(ql) ? ql : MasteringDSPMath::colorCurveValue(curve, ul),
                std::isfinite(qr) ? qr : MasteringDSPMath::colorCurveValue(curve, ur)};
    }

private:
    // processPair's other steps: l's single step, then r's.
    static std::pair<float, float> processEach(ADAAState& l, ADAAState& r, float ul, float ur,
                                               MasteringDSPMath::ColorCurve curve, int32_t processingRevision) noexcept;
};

// One band's shaper settings.
struct BandShaper {
    float drive = 0.0f;       // gain into the curve (at least 1 when built from settings)
    float bias = 0.0f;
    float biasShaped = 0.0f;  // the curve at bias x drive
    float blend = 0.0f;       // 0..1
    float trimGain = 1.0f;    // linear
    bool active = false;
    MasteringDSPMath::ColorCurve curve = MasteringDSPMath::ColorCurve::firm;

    BandShaper() = default;  // neutral: inactive, unit trim, firm
    // drive and mix 0..1 (held), trimDB floored at -12 dB and exactly +12 dB from 12 dB up;
    // drive2x doubles the blend, and the drive too unless the character is "warm".
    BandShaper(float driveSetting, float mix, std::string_view character, float trimDB, bool drive2x);

    // One correction sample for band input x: what the shaper adds, scaled by blend and trim.
    // An inactive shaper resets `adaa` and returns 0.
    float shapeCorrection(float x, ADAAState& adaa, int32_t processingRevision) const noexcept;
};

// The shaped drive 1 - (1 - clamp(d, 0, 1))^2.7 of a drive setting, in single precision.
float shapedDrive(float driveSetting) noexcept;

// Second-order Butterworth section (Q = 1/sqrt 2), designed in double, stored in single precision.
struct ButterworthCoefficients {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    bool operator==(const ButterworthCoefficients&) const = default;

    // The frequency is held to rate x 1e-4 .. rate x 0.4995.
    static ButterworthCoefficients lowpass(float frequency, float sampleRate);
    static ButterworthCoefficients highpass(float frequency, float sampleRate);
};

// Transposed direct form II memory in single precision.
struct BiquadState {
    float z1 = 0.0f, z2 = 0.0f;
    float process(float x, const ButterworthCoefficients& c) noexcept {
        const float y = c.b0 * x + z1;
        z1 = z2 + c.b1 * x - c.a1 * y;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }
    void reset() noexcept { z1 = z2 = 0.0f; }
};

// Fourth-order Linkwitz-Riley section: the same Butterworth section twice.
struct LR4State {
    BiquadState first, second;
    float process(float x, const ButterworthCoefficients& c) noexcept { return second.process(first.process(x, c), c); }
    void reset() noexcept {
        first.reset();
        second.reset();
    }
};

struct Bands {
    float low = 0.0f, mid = 0.0f, high = 0.0f;
};

// The crossover pair of the recursive split.
struct SplitCoefficients {
    ButterworthCoefficients lp1, hp1, lp2, hp2;
};

// Recursive three-band split of one channel. The low band also passes an all-pass at the upper
// crossover so that all three bands share its phase: low + mid + high is an all-pass of x.
struct Splitter {
    LR4State lowA, highA, lowB, highB, alignLow, alignHigh;

    Bands process(float x, const SplitCoefficients& c) noexcept;
    void reset() noexcept;
};

// History of the short linear-phase split.
struct FIRState {
    static constexpr int TAPS = 513;
    std::array<float, TAPS> history{};
    int write = 0;

    // Writes x and splits with the low-pass kernels at the lower and upper crossover (513 taps
    // each): low = y1, mid = y2 - y1, high = x delayed 256 samples - y2.
    Bands process(float x, std::span<const float, TAPS> kernel1, std::span<const float, TAPS> kernel2) noexcept;
    void reset() noexcept {
        history.fill(0.0f);
        write = 0;
    }
};

// The precision split from the convolver's outputs of one channel: low = low-pass 1,
// mid = low-pass 2 - low-pass 1, high = dry - low-pass 2.
inline Bands precisionBands(float lowpass1, float lowpass2, float dry) noexcept {
    return {lowpass1, lowpass2 - lowpass1, dry - lowpass2};
}

// Blackman-windowed sinc low-pass of `taps` taps (0 gives an empty kernel), centred on tap
// taps / 2, normalised to unity gain at 0 Hz unless the taps sum to 0. The cut-off is held to
// 1e-5 .. 0.4999 of the rate.
std::vector<float> makeLowpassKernel(float frequency, float sampleRate, int taps);

// The precision split's low-pass: N + 1 taps with N the power of two near 0.1 s; a
// makeLowpassKernel of length min(powerOfTwo(6 x rate / max(frequency, 60)) + 1, N + 1) placed
// in the middle, so every kernel is centred on tap N / 2.
std::vector<float> makePrecisionLowpassKernel(float frequency, float sampleRate);

}  // namespace velmar::live::SaturatorMath
