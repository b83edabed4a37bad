#pragma once
// The bus compressor's lanes kernel as an inline step, with the lane helpers it is made of: the
// stage's own kernel is built from it, and the dynamics section takes it inside its own sample
// step, where the call to the kernel cost a tenth of the kernel's steps. Only the stage's and the
// section's sources include it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "live/dsp/float_lanes.h"
#include "live/dsp/float_log_exp.h"
#include "live/stages/bus_compressor_stage.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmar::live {
namespace bus_compressor_lanes {

inline constexpr float kThresholdOffsets[3] = {-2.5f, -6.0f, -15.0f};

// The levels 0.05 dB below the peak and RMS knees' feet at a band threshold `t`.
inline float peakQuietLevel(float t) { return std::pow(10.0f, (t - 1.5f - 0.05f) / 20.0f); }
inline float rmsQuietLevel(float t) { return std::pow(10.0f, (t - 4.5f - 0.05f) / 20.0f); }

// Decibels per octave of level, 20 / log2 10: 20 log10 x is this times log2 x.
inline constexpr float kDecibelsPerOctave = 6.0205999132796239f;

// Four float lanes, two double lanes, and the bit patterns of four floats.
using Floats = FloatLanes;
using FloatBits = FloatLaneMask;
typedef double Doubles __attribute__((vector_size(16)));

inline Floats loadFloats(const float* p) {
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeFloats(float* p, Floats v) { std::memcpy(p, &v, sizeof v); }
inline Doubles loadDoubles(const double* p) {
    Doubles v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeDoubles(double* p, Doubles v) { std::memcpy(p, &v, sizeof v); }
// Four double lanes and two float lanes. The quads are read and written only inside the inline
// step, never through a helper, so no 32-byte vector crosses a call in a build without AVX.
typedef double DoubleQuads __attribute__((vector_size(32)));
typedef float FloatPair __attribute__((vector_size(8)));

inline Floats squareRoots(Floats x) {
#if defined(__x86_64__)
    // One correctly rounded square root of each lane, as std::sqrt takes it, without the library
    // call it keeps for a negative argument (the levels here are never below 0).
    return reinterpret_cast<Floats>(_mm_sqrt_ps(reinterpret_cast<__m128>(x)));
#else
    for (int i = 0; i < 4; ++i) x[i] = std::sqrt(x[i]);
    return x;
#endif
}

// Lanes 0-2 of a comparison (the fourth lane is idle).
inline bool anyBand(FloatBits mask) { return (laneSigns(mask) & 7u) != 0; }

// Lane by lane: `mask` set takes `a`, clear takes `b`.
inline Floats choose(FloatBits mask, Floats a, Floats b) { return chooseLanes(mask, a, b); }

// kneeDemand of each lane, the same operations in the same order. Always inline: called, it was
// built only for any x86-64, and inside the AVX build of the lanes kernel its logarithm takes
// the three-operand forms and the blends.
[[gnu::always_inline]] inline Floats kneeDemands(Floats level, Floats t, float ratio, float halfKnee, float kneeDivisor) {
    const Floats over = kDecibelsPerOctave * log2Lanes(level) - t;
    const Floats inKnee = over + halfKnee;
    const Floats quadratic = (1.0f / ratio - 1.0f) * inKnee * inKnee / kneeDivisor;
    const Floats line = (1.0f / ratio - 1.0f) * over;
    const Floats none = {0.0f, 0.0f, 0.0f, 0.0f};
    return choose(magnitudes(over) < halfKnee, quadratic, choose(over >= halfKnee, line, none));
}

// gainOfReduction of each lane.
inline Floats gainsOfReductions(Floats reductionDB) {
    const Floats none = {0.0f, 0.0f, 0.0f, 0.0f}, unity = {1.0f, 1.0f, 1.0f, 1.0f};
    return choose(reductionDB == none, unity, exp2Lanes(reductionDB / 6.0206f));
}

}  // namespace bus_compressor_lanes

// `processPlain` with the three bands in lanes: every expression is the plain one's, lane for
// lane, so each band's result has the plain form's bits (the logarithms and powers included:
// their lane forms give the scalar forms' bits). Only the quiet levels' powers (a threshold moved
// 0.02 dB) are taken band by band.
[[gnu::always_inline]] inline BusCompressorStage::BandsOutput BusCompressorStage::stepLanes(
    const Bands& in, const Controls& c, const Timing& timing, const GlueSidechain::Coefficients& sidechain) noexcept {
    using namespace bus_compressor_lanes;
    LaneState& st = lanes_;
    const Floats zero = {0.0f, 0.0f, 0.0f, 0.0f};
    const Floats one = {1.0f, 1.0f, 1.0f, 1.0f};
    const Floats xl = in.left, xr = in.right;
    const float threshold = c.threshold;
    const Floats t = Floats{threshold, threshold, threshold, threshold} +
                     Floats{kThresholdOffsets[0], kThresholdOffsets[1], kThresholdOffsets[2], 0.0f};

    // The side-chain high-pass, (left, right) of the low and mid bands in four double lanes (one
    // register each in an AVX build) and of the high band in two, each lane the biquad's own
    // steps in their order.
    const Doubles b0 = {sidechain.b0, sidechain.b0}, b1 = {sidechain.b1, sidechain.b1},
                  b2 = {sidechain.b2, sidechain.b2}, a1 = {sidechain.a1, sidechain.a1},
                  a2 = {sidechain.a2, sidechain.a2};
    const DoubleQuads q0 = {sidechain.b0, sidechain.b0, sidechain.b0, sidechain.b0},
                      q1 = {sidechain.b1, sidechain.b1, sidechain.b1, sidechain.b1},
                      q2 = {sidechain.b2, sidechain.b2, sidechain.b2, sidechain.b2},
                      p1 = {sidechain.a1, sidechain.a1, sidechain.a1, sidechain.a1},
                      p2 = {sidechain.a2, sidechain.a2, sidechain.a2, sidechain.a2};
    const DoubleQuads xLowMid = {static_cast<double>(xl[0]), static_cast<double>(xr[0]), static_cast<double>(xl[1]),
                                 static_cast<double>(xr[1])};
    DoubleQuads s1LowMid, s2LowMid;
    std::memcpy(&s1LowMid, st.side1.data(), sizeof s1LowMid);
    std::memcpy(&s2LowMid, st.side2.data(), sizeof s2LowMid);
    const DoubleQuads yLowMid = q0 * xLowMid + s1LowMid;
    const DoubleQuads next1 = s2LowMid + q1 * xLowMid - p1 * yLowMid, next2 = q2 * xLowMid - p2 * yLowMid;
    std::memcpy(st.side1.data(), &next1, sizeof next1);
    std::memcpy(st.side2.data(), &next2, sizeof next2);
    const Doubles xHigh = {static_cast<double>(xl[2]), static_cast<double>(xr[2])};
    const Doubles s1High = loadDoubles(st.side1.data() + 4), s2High = loadDoubles(st.side2.data() + 4);
    const Doubles yHigh = b0 * xHigh + s1High;
    storeDoubles(st.side1.data() + 4, s2High + b1 * xHigh - a1 * yHigh);
    storeDoubles(st.side2.data() + 4, b2 * xHigh - a2 * yHigh);
    // Each rounded to a float as static_cast<float> rounds it: (left, right) of low and mid, then
    // of high, then the lefts and the rights (the fourth lanes 0).
    const Floats lowMid = __builtin_convertvector(yLowMid, Floats);
    const FloatPair high = __builtin_convertvector(yHigh, FloatPair);
    const Floats highLanes = __builtin_shufflevector(high, FloatPair{0.0f, 0.0f}, 0, 1, 2, 3);
    const Floats yl = __builtin_shufflevector(lowMid, highLanes, 0, 2, 4, 6);
    const Floats yr = __builtin_shufflevector(lowMid, highLanes, 1, 3, 5, 7);

    const Floats ap = loadFloats(timing.peakAttackLanes.data());
    const Floats ar = loadFloats(timing.rmsAttackLanes.data());
    const Floats ml = magnitudes(xl), mr = magnitudes(xr);
    const Floats peakEnv = ap * loadFloats(st.peakEnv.data()) + (one - ap) * (ml < mr ? mr : ml);
    const Floats sl = magnitudes(yl), sr = magnitudes(yr);
    const Floats s = sl < sr ? sr : sl;
    const Floats rmsEnv = ar * loadFloats(st.rmsEnv.data()) + (one - ar) * s * s;
    storeFloats(st.peakEnv.data(), peakEnv);
    storeFloats(st.rmsEnv.data(), rmsEnv);

    const Floats moved = magnitudes(loadFloats(st.quietFor.data()) - t);
    const FloatBits stale = ~(moved < Floats{0.02f, 0.02f, 0.02f, 0.02f});
    if (anyBand(stale)) {
        for (size_t b = 0; b < 3; ++b) {
            if (stale[b] == 0) continue;
            st.quietFor[b] = t[b];
            st.peakQuiet[b] = peakQuietLevel(t[b]);
            st.rmsQuiet[b] = rmsQuietLevel(t[b]);
        }
    }
    Floats gPeak = one, gRMS = one;
    // At rest: with no demand (+0 in every band: what an amount of 0 asks, its ratios being
    // exactly 1, and what bands under their knees ask) there is a -0 reduction. With every
    // coefficient in 0..1, reductions at zero stay as they are (a zero times a coefficient); so
    // does the releases' average (its own zero plus -0), the fast peak takes the -0 (no zero is
    // larger), the slow one the average, and the release is -(-0). Any finite blend of those zeros
    // is a zero, so the gains are exactly 1 and only the detectors and the history move. A second
    // compressor that is switched off sits here on nearly every sample, and so does one whose
    // bands have not yet reached their knees.
    const bool zeroState = st.reductionsAtZero && timing.releasesHoldZero && std::isfinite(revisionMix_);
    bool rests = amount_ == 0.0f && zeroState;
    Floats peakDemand = zero, rmsDemand = zero;
    bool zeroDemand = true;
    if (!rests) {
        const float rp = 1.0f + 1.05f * amount_;
        const Floats floor = {1e-9f, 1e-9f, 1e-9f, 1e-9f};
        const FloatBits idle = {0, 0, 0, -1};
        if (rp > 1.0f) {
            const FloatBits loud = (peakEnv > floor) & ~(peakEnv < loadFloats(st.peakQuiet.data())) & ~idle;
            if (anyBand(loud)) peakDemand = choose(loud, kneeDemands(peakEnv, t, rp, 1.5f, 6.0f), zero);
        }
        const float rr = 1.0f + 0.75f * amount_;
        if (rr > 1.0f) {
            const Floats level = squareRoots(rmsEnv < zero ? zero : rmsEnv);
            const FloatBits loud = (level > floor) & ~(level < loadFloats(st.rmsQuiet.data())) & ~idle;
            if (anyBand(loud)) rmsDemand = choose(loud, kneeDemands(level, t, rr, 4.5f, 18.0f), zero);
        }
        // By the bits: a -0 demand is a +0 reduction, which moves the releases; and a band that
        // asks for a reduction of either sign's zero may come to hold none.
        FloatBits demandBits, rmsBits;
        std::memcpy(&demandBits, &peakDemand, sizeof demandBits);
        std::memcpy(&rmsBits, &rmsDemand, sizeof rmsBits);
        demandBits |= rmsBits;
        const FloatBits noBits = {0, 0, 0, 0};
        zeroDemand = laneSigns((demandBits & 0x7fffffff) != noBits) == 0;
        rests = zeroState && laneSigns(demandBits != noBits) == 0;
    }
    if (rests) {
        // A step at rest leaves the averages as they are, so after one the fast values already
        // hold -0 and the slow ones the averages' bits.
        if (!st.restedLast) {
            st.fast.fill(-0.0);
            st.slow = st.average;
            st.restedLast = true;
        }
    } else {
        st.restedLast = false;
        const float demand[6] = {peakDemand[0], peakDemand[1], peakDemand[2],
                                 rmsDemand[0],  rmsDemand[1],  rmsDemand[2]};  // peak, then RMS
        const Floats peakHeld = loadFloats(timing.peakReleaseLanes.data()) * loadFloats(st.peakGR.data());
        const Floats rmsHeld = loadFloats(timing.rmsReleaseLanes.data()) * loadFloats(st.rmsGR.data());
        const Floats peakGR = peakDemand < peakHeld ? peakDemand : peakHeld;
        const Floats rmsGR = rmsDemand < rmsHeld ? rmsDemand : rmsHeld;
        storeFloats(st.peakGR.data(), peakGR);
        storeFloats(st.rmsGR.data(), rmsGR);

        // The program-dependent releases, two detectors a step in the order of `Timing::release`.
        float adaptive[6];
        const Doubles none = {0.0, 0.0}, unit = {1.0, 1.0};
        for (int k = 0; k < 6; k += 2) {
            const Doubles d = {static_cast<double>(demand[k]), static_cast<double>(demand[k + 1])};
            const Doubles reduction = d <= none ? -d : none;
            const Doubles ca = loadDoubles(timing.releaseAverage.data() + k);
            const Doubles average = ca * loadDoubles(st.average.data() + k) + (unit - ca) * reduction;
            const Doubles fastHeld = loadDoubles(timing.releaseFast.data() + k) * loadDoubles(st.fast.data() + k);
            const Doubles fast = reduction < fastHeld ? fastHeld : reduction;
            const Doubles slowHeld = loadDoubles(timing.releaseSlow.data() + k) * loadDoubles(st.slow.data() + k);
            const Doubles slow = average < slowHeld ? slowHeld : average;
            storeDoubles(st.average.data() + k, average);
            storeDoubles(st.fast.data() + k, fast);
            storeDoubles(st.slow.data() + k, slow);
            const Doubles released = -(fast < slow ? slow : fast);
            adaptive[k] = static_cast<float>(released[0]);
            adaptive[k + 1] = static_cast<float>(released[1]);
        }
        const Floats adaptivePeak = {adaptive[0], adaptive[1], adaptive[2], 0.0f};
        const Floats adaptiveRMS = {adaptive[3], adaptive[4], adaptive[5], 0.0f};
        Floats peakReduction = peakGR, rmsReduction = rmsGR;
        if (revisionMix_ == 1.0f) {
            peakReduction = adaptivePeak;
            rmsReduction = adaptiveRMS;
        } else if (revisionMix_ != 0.0f) {
            peakReduction = peakGR + revisionMix_ * (adaptivePeak - peakGR);
            rmsReduction = rmsGR + revisionMix_ * (adaptiveRMS - rmsGR);
        }
        if (anyBand(peakReduction != zero)) gPeak = gainsOfReductions(peakReduction);
        if (anyBand(rmsReduction != zero)) gRMS = gainsOfReductions(rmsReduction);
        // By the values' bits with the signs cleared, so a subnormal (which a flushing unit reads
        // as zero) is no zero here. A band that asked for a reduction below zero holds one.
        st.reductionsAtZero = zeroDemand && st.allAtZero();
    }

    float* frame = history_.data() + static_cast<std::ptrdiff_t>(index_) * kFrameStride;
    storeFloats(frame, xl);
    storeFloats(frame + 4, xr);
    // The history's length is a power of two and the place is never negative (the delay is at
    // most kMaximumDelayFrames), so a mask gives the remainder without a division.
    static_assert((kHistoryFrames & (kHistoryFrames - 1)) == 0);
    const int readIndex = (index_ - delayFrames_ + kHistoryFrames) & (kHistoryFrames - 1);
    const float* delayed = history_.data() + static_cast<std::ptrdiff_t>(readIndex) * kFrameStride;
    index_ = (index_ + 1) & (kHistoryFrames - 1);
    const Floats dl = loadFloats(delayed), dr = loadFloats(delayed + 4);

    const float mode = modeMix_, engagement = engagement_;
    const Floats mixedL = gPeak * xl + mode * (gRMS * dl - gPeak * xl);
    const Floats mixedR = gPeak * xr + mode * (gRMS * dr - gPeak * xr);
    const Floats outL = xl + engagement * (mixedL - xl);
    const Floats outR = xr + engagement * (mixedR - xr);
    const Floats gains = one + engagement * (gPeak + mode * (gRMS - gPeak) - one);
    return {{outL, outR}, gains};
}

[[gnu::always_inline]] inline BusCompressorStage::BandsOutput BusCompressorStage::processBandsInline(
    const Bands& in, const Controls& c, const Timing& timing, const GlueSidechain::Coefficients& sidechain,
    bool atRest) noexcept {
    if (!atRest) glideControls(c);
    if (kernel_ == Kernel::lanes) return stepLanes(in, c, timing, sidechain);
    return processBandsPlain(in, c, timing, sidechain);
}

}  // namespace velmar::live
