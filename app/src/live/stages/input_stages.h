#pragma once
// The first stages of the live chain as small value types the render callback holds: the
// one-pole DC and rumble removers, the click suppressor, the bank of eight gliding live-EQ
// biquads with their stereo routing, and the pieces of the direct linear-phase path (kernel
// morph, mirrored history, vectorised dot product). Render thread only; nothing allocates.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "live/dsp/mastering_dsp_math.h"
#include "live/state/realtime_records.h"

namespace velmar::live {

// Memory (s1, s2) of a transposed direct form II biquad in double precision.
struct PreciseEQState {
    double s1 = 0.0;
    double s2 = 0.0;
};

inline double runPreciseBiquad(const MasteringDSPMath::PreciseBiquadCoefficients& c, PreciseEQState& s,
                               double x) noexcept {
    const double y = c.b0 * x + s.s1;
    s.s1 = s.s2 + c.b1 * x - c.a1 * y;
    s.s2 = c.b2 * x - c.a2 * y;
    return y;
}

// A left and right sample side by side in two vector lanes.
typedef double PreciseEQPair __attribute__((vector_size(16)));

// The memories of one biquad's left and right channels side by side (s1 left, s1 right, s2 left,
// s2 right). Plain doubles, so what holds it needs no more alignment than a double.
struct PreciseStereoEQState {
    double s1[2] = {0.0, 0.0};
    double s2[2] = {0.0, 0.0};
};

// A biquad's coefficients each repeated for the two lanes, as the two-lane biquad reads them.
struct PreciseBiquadPairCoefficients {
    double b0[2] = {1.0, 1.0}, b1[2] = {0.0, 0.0}, b2[2] = {0.0, 0.0}, a1[2] = {0.0, 0.0}, a2[2] = {0.0, 0.0};

    PreciseBiquadPairCoefficients() = default;
    explicit PreciseBiquadPairCoefficients(const MasteringDSPMath::PreciseBiquadCoefficients& c) noexcept
        : b0{c.b0, c.b0}, b1{c.b1, c.b1}, b2{c.b2, c.b2}, a1{c.a1, c.a1}, a2{c.a2, c.a2} {}
};

// `runPreciseBiquad` on both channels at once: each lane does its operations in its order (no
// fused multiply-add), so each gives the bits of its own plain biquad.
inline PreciseEQPair runPreciseBiquadPair(const PreciseBiquadPairCoefficients& c, PreciseStereoEQState& s,
                                          PreciseEQPair x) noexcept {
    PreciseEQPair b0, b1, b2, a1, a2, s1, s2;
    std::memcpy(&b0, c.b0, sizeof b0);
    std::memcpy(&b1, c.b1, sizeof b1);
    std::memcpy(&b2, c.b2, sizeof b2);
    std::memcpy(&a1, c.a1, sizeof a1);
    std::memcpy(&a2, c.a2, sizeof a2);
    std::memcpy(&s1, s.s1, sizeof s1);
    std::memcpy(&s2, s.s2, sizeof s2);
    const PreciseEQPair y = b0 * x + s1;
    s1 = s2 + b1 * x - a1 * y;
    s2 = b2 * x - a2 * y;
    std::memcpy(s.s1, &s1, sizeof s1);
    std::memcpy(s.s2, &s2, sizeof s2);
    return y;
}

// One step of a float one-pole glide, x + (target - x) step, skipped when x already holds the
// target's bits: (target - x) is then +0 and the step would give the target back. That holds for
// a finite step and a finite target other than -0 (the callers' targets are 1, -1 and +0), so the
// caller says whether its step is finite.
inline float glideOnePole(float x, float target, float step, bool finiteStep) noexcept {
    if (finiteStep && std::memcmp(&x, &target, sizeof x) == 0) return x;
    return x + (target - x) * step;
}

// x minus its one-pole low band (lp moves toward x by alpha first).
inline float removeLowBand(float x, float& lp, float alpha, float amount) noexcept {
    lp += (x - lp) * alpha;
    return x - amount * lp;
}

// A jump larger than `threshold` from the previous output is pulled toward it by `mix`.
inline float suppressClick(float x, float& previous, float threshold, float mix) noexcept {
    const float d = x - previous;
    if (std::abs(d) > threshold) x = x * (1.0f - mix) + previous * mix;
    previous = x;
    return x;
}

// Eight gliding biquads: each band's coefficients move toward the published ones by kEQ per
// sample; routing 0 filters left and right each, 1 the mid only, 2 the side only.
struct LiveEQBank {
    std::array<MasteringDSPMath::PreciseBiquadCoefficients, 8> coefficients{};
    // The same, as the two-lane biquad reads them (renewed with each glide step).
    std::array<PreciseBiquadPairCoefficients, 8> pairCoefficients{};
    // The left and right memories of each band, advanced in one two-lane step.
    std::array<PreciseStereoEQState, 8> stereo{};
    std::array<PreciseEQState, 8> mid{}, side{};
    // Per band, the target and step of its glide, and whether the last step left its coefficients
    // bit for bit as they were: with the same two every later step would too, so the steps wait
    // until `prepare` is given another target or step.
    std::array<MasteringDSPMath::PreciseBiquadCoefficients, 8> target{};
    std::array<double, 8> step{};
    std::array<bool, 8> settled{};

    // Per buffer: the bands the samples run through, the first `count` of the block whose placement
    // equals `post`, with the glide step kEQ.
    void prepare(const LiveEQBlock& block, int count, bool post, double kEQ) noexcept;
    // One sample through the bands of the last `prepare`.
    void process(float& l, float& r) noexcept;
    // `process` on each of n pairs in place, band after band over the whole run: a band's glide
    // and filter step once a sample in sample order as `process` steps them, and each pair stays
    // in double precision between the bands (in `work`, 2n doubles), so every pair comes out with
    // the bits `process` gives it while a band's memories stay in registers across the run.
    void processBlock(float* l, float* r, size_t n, double* work) noexcept;
    void clearStates() noexcept;
    // Whether this buffer's bands j and j + 1 both filter the pair and both rest on their targets,
    // so `processBlock` may run them over the run side by side.
    bool pairedBandsRunTogether(int j) const noexcept;
    // Resting pair bands a and b over the n pairs of `work`, b a frame behind a.
    void runTwoSettledBands(size_t a, size_t b, double* work, size_t n) noexcept;

    // This buffer's bands in order and their routings.
    std::array<int, 8> order{};
    std::array<int32_t, 8> routing{};
    int bandCount = 0;
};

// sum of a[k] * b[k] for k < n, with several vector accumulators combined in a fixed order, so
// the result is the same on every run.
float dotProduct(const float* a, const float* b, int n) noexcept;

// A history written twice (at q and q + length) walking backwards, so the newest `length`
// samples are always one contiguous run starting at q, newest first.
struct MirroredHistory {
    static constexpr int CAPACITY = VELMAR_LINEAR_EQ_MAX_TAPS;
    // index: the ring write position 0..length-1; length at most CAPACITY.
    static int start(int index, int length) noexcept { return length - 1 - index; }
    static void write(float* history, int index, int length, float value) noexcept {
        const int q = start(index, length);
        history[q] = value;
        history[q + length] = value;
    }
    // The sample written `age` steps ago (0..length-1).
    static float read(const float* history, int index, int length, int age) noexcept {
        return history[start(index, length) + age];
    }
};

inline float smoothstep(float m) noexcept { return m * m * (3.0f - 2.0f * m); }

}  // namespace velmar::live
