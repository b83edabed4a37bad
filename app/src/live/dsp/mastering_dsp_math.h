#pragma once
// Filter designs, waveshaper curves, oversampling filters and small value types that the stages
// of the live chain share. Everything here is pure computation or a small value type with a
// reset; nothing allocates after construction and every function may run on the render thread.
// The half-band tables are built once when the program starts, never on first use.
//
// Every biquad runs in transposed direct form II: y = b0 x + z1; z1 <- z2 + b1 x - a1 y;
// z2 <- b2 x - a2 y (a0 normalised to 1).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace velmar::live {

// The tonal EQ band shapes in their stored raw order 0..4.
enum class EQBandType : int32_t { highpass = 0, lowShelf = 1, bell = 2, highShelf = 3, lowpass = 4 };

// Processing revisions 1 and 2 use the 63-tap half-band, revision 3 the 127-tap one; values
// outside 1..3 act as the nearest.
inline int32_t clampedProcessingRevision(int32_t revision) { return revision < 1 ? 1 : (revision > 3 ? 3 : revision); }

namespace MasteringDSPMath {

struct BiquadCoefficients {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    bool operator==(const BiquadCoefficients&) const = default;
};

struct PreciseBiquadCoefficients {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    bool operator==(const PreciseBiquadCoefficients&) const = default;
    BiquadCoefficients rounded() const {
        return {static_cast<float>(b0), static_cast<float>(b1), static_cast<float>(b2), static_cast<float>(a1),
                static_cast<float>(a2)};
    }
};

// One step of a coefficient glide: each value moves `step` of the way to its target. True when
// the step left every value's bits as they were, so the glide has settled and need not run again.
inline bool glideTowards(PreciseBiquadCoefficients& c, const PreciseBiquadCoefficients& target, double step) noexcept {
    static_assert(sizeof(PreciseBiquadCoefficients) == 5 * sizeof(double), "five values, no padding");
    const PreciseBiquadCoefficients before = c;
    c.b0 += (target.b0 - c.b0) * step;
    c.b1 += (target.b1 - c.b1) * step;
    c.b2 += (target.b2 - c.b2) * step;
    c.a1 += (target.a1 - c.a1) * step;
    c.a2 += (target.a2 - c.a2) * step;
    return std::memcmp(&c, &before, sizeof c) == 0;
}

// Waveshaper curves with their raw values.
enum class ColorCurve : int32_t { soft = 0, firm = 1, hard = 2, iron = 3, warm = 4 };

// The curve of a raw value; nothing for values outside 0..4 (callers then use firm).
std::optional<ColorCurve> colorCurve(int32_t rawValue);

struct ColorCircuit {
    float bandLo;             // Hz
    float bandHi;             // Hz
    float biasMax;
    float multiplier;
    float blendMax;
    float highFrequencyGain;  // linear, of the character's tone shelf
    ColorCurve curve;
    bool operator==(const ColorCircuit&) const = default;
};

// The angular frequency every design here uses: at rates of 8000 Hz and above the frequency is
// limited to 0.49 x rate and raised to 10 Hz; below 8000 Hz the design runs at a nominal 8000 Hz
// with frequencies of 3920 Hz and above placed at 3920 Hz.
double angularFrequency(double frequency, double sampleRate);

// Audio-EQ-cookbook section. Gain held to -24..+24 dB; q absent gives shelf slope 1 and bell
// Q sqrt(2); q below 100 is raised to 0.05; q of 100 or more (or NaN) acts as 100. The pass
// filters are Butterworth sections whatever q and gain. a0 is floored at 1e-12.
PreciseBiquadCoefficients eqCoefficientsPrecise(EQBandType type, double frequency, double gainDB,
                                                std::optional<double> q, double sampleRate);

// Constant 0 dB peak band-pass; q raised to 0.3, 100 or more acts as 100.
PreciseBiquadCoefficients bandpassCoefficientsPrecise(double frequency, double q, double sampleRate);

// ITU-R BS.1770 K-weighting (pre-filter shelf, then RLB high-pass) at any rate (at least 8000 Hz
// is used), computed in double and stored in single precision. The high-pass keeps
// b = 1, -2, 1 unnormalised, as the standard gives it.
struct KWeighting {
    BiquadCoefficients shelf;
    BiquadCoefficients highpass;
};
KWeighting kWeightingCoefficients(double sampleRate);

// The colour circuit of a character name, matched after lower-casing: "tube", "transformer",
// "warm", "hot"; anything else (including "tape" and "") is tape.
ColorCircuit colorCircuit(std::string_view character);

// The character's tone shelf at the shaped drive: the identity unless the circuit lowers the
// highs (only "transformer"): then a high shelf of 20 log10(highFrequencyGain) x drive dB at
// min(0.49 x rate, 8000) Hz with alpha = sin w / 1.4.
BiquadCoefficients colorShelfCoefficients(std::string_view character, float shapedDrive, double sampleRate);

// The Impact shaper's gain law: up to +-6 dB as the fast envelope stands up to 12 dB above or
// below the slow one, scaled by the attack or sustain amount (-1..1). 1 for silent envelopes;
// exactly 1.9952624 at the full +6 dB.
float transientGain(float fastEnvelope, float slowEnvelope, float attackAmount, float sustainAmount);

// The curve c(u), in single precision.
float colorCurveValue(ColorCurve curve, float u);
// The antiderivative F(u) used by antiderivative anti-aliasing, in single or double precision.
float colorCurveAntiderivative(ColorCurve curve, float u);
double colorCurveAntiderivative(ColorCurve curve, double u);

}  // namespace MasteringDSPMath

// One design in both precisions.
struct ColorBiquadCoefficients {
    MasteringDSPMath::BiquadCoefficients legacy;
    MasteringDSPMath::PreciseBiquadCoefficients precise;

    ColorBiquadCoefficients() = default;  // the identity
    // Butterworth pass filters; shelves and bell at 0 dB (unity-gain sections).
    ColorBiquadCoefficients(EQBandType type, double frequency, double sampleRate);

    static const ColorBiquadCoefficients identity;
};

struct ColorBiquadState {
    float z1 = 0.0f, z2 = 0.0f;                // memory of `legacy`
    double preciseZ1 = 0.0, preciseZ2 = 0.0;   // memory of `precise`
    void reset() { *this = ColorBiquadState{}; }
};

struct ColorGainCompensation {
    double inputEnergy = 0.0;
    double outputEnergy = 0.0;
    double gain = 1.0;
    double target = 1.0;
    int counter = 0;
    void reset() { *this = ColorGainCompensation{}; }
};

// The two linear-phase half-band low-passes (cut-off at a quarter of the oversampled rate):
// sin(pi m / 2) / (pi m) under a Kaiser window, centre exactly 0.5, every second tap exactly 0,
// the other taps scaled to sum to 0.5 (unity gain at 0 Hz).
struct ColorHalfBand {
    static const std::array<float, 63> taps;            // Kaiser beta 8; revisions 1 and 2
    static const std::array<float, 127> precisionTaps;  // Kaiser beta 10; revision 3
    // The revision-3 half-band over a window read oldest first: the taps are symmetric, so both
    // members of a tap pair (k back and 63 - k back) carry precisionTaps[2j] at their position j.
    static const std::array<float, 64> precisionWindowTaps;

    // The revision-3 interpolation and decimation sum over a window of 64 values, oldest first:
    // the products in eight float lanes, added to the lanes' running sums in window order, then
    // lanes i and i + 4 added and the four sums added as (0 + 1) + (2 + 3). One fixed order, so
    // every target gives the same bits. Inline: the oversamplers' pairs take it twice a step
    // inside the colour kernels, whose AVX build runs the lanes as one register each.
    static float precisionWindowSum(const float* oldest) noexcept {
        typedef float Lanes __attribute__((vector_size(32)));
        typedef float UnalignedLanes __attribute__((vector_size(32), aligned(alignof(float))));
        typedef float Half __attribute__((vector_size(16)));
        const float* w = precisionWindowTaps.data();
        Lanes sum = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
#pragma GCC unroll 8
        for (int j = 0; j < 64; j += 8) {
            const Lanes taps = *reinterpret_cast<const UnalignedLanes*>(w + j);
            sum += taps * *reinterpret_cast<const UnalignedLanes*>(oldest + j);
        }
        const Half halves =
            __builtin_shufflevector(sum, sum, 0, 1, 2, 3) + __builtin_shufflevector(sum, sum, 4, 5, 6, 7);
        return (halves[0] + halves[1]) + (halves[2] + halves[3]);
    }
};

// 2x up- and down-sampling with the half-band of the revision, plus the matching dry delay.
struct ColorOversampler {
    // The rings of 64 inputs and of the last 64 pairs of 2x samples, each value stored twice (at
    // its position and one ring length on), so a filter reads its window as one run without
    // wrapping. The pairs' first and second samples have rings of their own: the decimation's
    // nonzero taps meet only first samples, bar the centre tap, so it reads them as one run.
    std::array<float, 128> upHistory{};
    int upWrite = 0;
    std::array<float, 128> downFirst{};
    std::array<float, 128> downSecond{};
    int downWrite = 0;
    std::array<float, 64> dryHistory{};
    int dryWrite = 0;

    // The even and odd sample of the 2x stream for one input sample.
    std::pair<float, float> upsample(float x, int32_t processingRevision);
    // One output sample from two 2x samples (b enters only later outputs).
    float downsample(float a, float b, int32_t processingRevision);
    // x delayed by the latency of an upsample-downsample round trip: 31 samples (revisions 1, 2)
    // or 63 (revision 3). Inline, like the four-times delay's step: the colour stage takes both for
    // each channel on every sample, and a call each cost more than the steps themselves.
    float delayDry(float x, int32_t processingRevision) {
        dryWrite = (dryWrite + 1) & 63;
        dryHistory[static_cast<std::size_t>(dryWrite)] = x;
        const int back = clampedProcessingRevision(processingRevision) < 3 ? 31 : 63;
        return dryHistory[static_cast<std::size_t>((dryWrite - back) & 63)];
    }

    // upsample() and downsample() of a channel pair at once (left in `l`, right in `r`). Each
    // channel's sums are taken in the same order as in the single forms, so the results are the
    // same bits; the two channels' sums interleave, which halves the time spent waiting on them.
    struct PairUpsample {
        std::pair<float, float> l, r;
    };
    // The revision-3 forms are inline, so a caller built for AVX takes their window sums in its
    // own wide registers with no call; revisions 1 and 2 are out of line.
    static PairUpsample upsamplePair(ColorOversampler& l, ColorOversampler& r, float xl, float xr,
                                     int32_t processingRevision) {
        if (clampedProcessingRevision(processingRevision) < 3) return upsamplePairLegacy(l, r, xl, xr);
        const float* atL = l.writeUp(xl);
        const float* atR = r.writeUp(xr);
        const float sumL = ColorHalfBand::precisionWindowSum(atL - 63);
        const float sumR = ColorHalfBand::precisionWindowSum(atR - 63);
        return {{2.0f * sumL, atL[-31]}, {2.0f * sumR, atR[-31]}};
    }
    static std::pair<float, float> downsamplePair(ColorOversampler& l, ColorOversampler& r, float al, float bl,
                                                  float ar, float br, int32_t processingRevision) {
        if (clampedProcessingRevision(processingRevision) < 3) return downsamplePairLegacy(l, r, al, bl, ar, br);
        const float* firstL = l.writeDown(al, bl);
        const float* firstR = r.writeDown(ar, br);
        const float sumL = ColorHalfBand::precisionWindowSum(firstL - 63);
        const float sumR = ColorHalfBand::precisionWindowSum(firstR - 63);
        return {sumL + 0.5f * l.downSecond[static_cast<std::size_t>(l.downWrite + 32)],
                sumR + 0.5f * r.downSecond[static_cast<std::size_t>(r.downWrite + 32)]};
    }

    // Writes one input; returns the run whose element -k is the input k samples back (k = 0..63).
    const float* writeUp(float x) noexcept {
        upWrite = (upWrite + 1) & 63;
        upHistory[static_cast<std::size_t>(upWrite)] = x;
        upHistory[static_cast<std::size_t>(upWrite + 64)] = x;
        return upHistory.data() + upWrite + 64;
    }
    // Writes one pair of 2x samples; returns the run whose element -k is the first sample of the
    // pair k pairs back (k = 0..63); element -k of downSecond's run at the same place (downWrite +
    // 64) is that pair's second sample.
    const float* writeDown(float a, float b) noexcept {
        downWrite = (downWrite + 1) & 63;
        const auto at = static_cast<std::size_t>(downWrite);
        downFirst[at] = a;
        downFirst[at + 64] = a;
        downSecond[at] = b;
        downSecond[at + 64] = b;
        return downFirst.data() + at + 64;
    }

    void resetFilters();
    void reset();

private:
    static PairUpsample upsamplePairLegacy(ColorOversampler& l, ColorOversampler& r, float xl, float xr);
    static std::pair<float, float> downsamplePairLegacy(ColorOversampler& l, ColorOversampler& r, float al, float bl,
                                                        float ar, float br);
};

// The dry alignment of a four-times path: 46 (revisions 1, 2) or 94 (revision 3) samples of
// delay, then a first-order all-pass that adds the missing half sample at low frequencies.
struct ColorFourTimesDryDelay {
    std::array<float, 128> history{};
    int write = 0;
    float previousInput = 0.0f;
    float previousOutput = 0.0f;

    float process(float x, int32_t processingRevision) {
        const int oldWrite = write;
        write = (write + 1) & 127;
        history[static_cast<std::size_t>(write)] = x;
        const int extra = clampedProcessingRevision(processingRevision) < 3 ? 48 : 0;
        const float r = history[static_cast<std::size_t>((oldWrite + 35 + extra) & 127)];
        const float y = r / 3.0f + previousInput - previousOutput / 3.0f;
        previousInput = r;
        previousOutput = y;
        return y;
    }
    void reset();
};

}  // namespace velmar::live
