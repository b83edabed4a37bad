#include "live/stages/bus_compressor_stage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "live/dsp/float_lanes.h"
#include "live/dsp/float_log_exp.h"
#include "live/dsp/live_kernel.h"

namespace velmar::live {
namespace {

constexpr float kThresholdOffsets[3] = {-2.5f, -6.0f, -15.0f};

float coefficientOfMs(double ms, double sampleRate) {
    return static_cast<float>(std::exp(-1.0 / (ms * sampleRate / 1000.0)));
}

// x + step (target - x), snapped to the target within `snap`.
float glide(float x, float target, float step, float snap) {
    x += step * (target - x);
    return std::fabs(x - target) < snap ? target : x;
}

// The levels 0.05 dB below the peak and RMS knees' feet at a band threshold `t`.
float peakQuietLevel(float t) { return std::pow(10.0f, (t - 1.5f - 0.05f) / 20.0f); }
float rmsQuietLevel(float t) { return std::pow(10.0f, (t - 4.5f - 0.05f) / 20.0f); }

// Decibels per octave of level, 20 / log2 10: 20 log10 x is this times log2 x.
constexpr float kDecibelsPerOctave = 6.0205999132796239f;

// The gain change (dB) a detector level asks for at threshold `t` and ratio `ratio`, with a soft
// knee `halfKnee` dB either side of it (`kneeDivisor` is 4 x halfKnee): none below the knee, the
// quadratic inside it, the ratio's line above it. The level's decibels come from log2Float, which
// is within 5e-5 dB of the exact ones: far inside the quiet levels' 0.03 dB margin.
float kneeDemand(float level, float t, float ratio, float halfKnee, float kneeDivisor) {
    const float over = kDecibelsPerOctave * log2Float(level) - t;
    if (std::fabs(over) < halfKnee) return (1.0f / ratio - 1.0f) * (over + halfKnee) * (over + halfKnee) / kneeDivisor;
    if (over >= halfKnee) return (1.0f / ratio - 1.0f) * over;
    return 0.0f;
}

// No reduction is a gain of exactly 1 (2^0 and 2^-0 alike); most frames of a band under its
// knee have none, and the power costs more than the rest of the frame's gain.
float gainOfReduction(float reductionDB) { return reductionDB == 0.0f ? 1.0f : exp2Float(reductionDB / 6.0206f); }

// Four float lanes, two double lanes, and the bit patterns of four floats.
using Floats = FloatLanes;
using FloatBits = FloatLaneMask;
typedef double Doubles __attribute__((vector_size(16)));

Floats loadFloats(const float* p) {
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void storeFloats(float* p, Floats v) { std::memcpy(p, &v, sizeof v); }
Doubles loadDoubles(const double* p) {
    Doubles v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void storeDoubles(double* p, Doubles v) { std::memcpy(p, &v, sizeof v); }

Floats squareRoots(Floats x) {
#if defined(__x86_64__)
    // One correctly rounded square root of each lane, as std::sqrt takes it, without the library
    // call it keeps for a negative argument (the levels here are never below 0).
    return reinterpret_cast<Floats>(_mm_sqrt_ps(reinterpret_cast<__m128>(x)));
#else
    for (int i = 0; i < 4; ++i) x[i] = std::sqrt(x[i]);
    return x;
#endif
}

// The side-chain outputs of the three bands, (left, right) a band, rounded to floats as a lane of
// lefts and a lane of rights (the fourth lanes 0). Each value is the one static_cast<float> gives.
void leftsAndRights(const Doubles (&y)[3], Floats& left, Floats& right) {
#if defined(__x86_64__)
    // Two conversions of a pair each and two shuffles, where lane by lane a band cost a
    // conversion and an insertion per channel.
    const __m128 lowMid = _mm_movelh_ps(_mm_cvtpd_ps(reinterpret_cast<__m128d>(y[0])),
                                        _mm_cvtpd_ps(reinterpret_cast<__m128d>(y[1])));
    const __m128 high = _mm_cvtpd_ps(reinterpret_cast<__m128d>(y[2]));  // left, right, 0, 0
    left = reinterpret_cast<Floats>(_mm_shuffle_ps(lowMid, high, _MM_SHUFFLE(2, 0, 2, 0)));
    right = reinterpret_cast<Floats>(_mm_shuffle_ps(lowMid, high, _MM_SHUFFLE(3, 1, 3, 1)));
#else
    left = Floats{static_cast<float>(y[0][0]), static_cast<float>(y[1][0]), static_cast<float>(y[2][0]), 0.0f};
    right = Floats{static_cast<float>(y[0][1]), static_cast<float>(y[1][1]), static_cast<float>(y[2][1]), 0.0f};
#endif
}

// Lanes 0-2 of a comparison (the fourth lane is idle).
bool anyBand(FloatBits mask) { return (laneSigns(mask) & 7u) != 0; }

// Lane by lane: `mask` set takes `a`, clear takes `b`.
Floats choose(FloatBits mask, Floats a, Floats b) { return chooseLanes(mask, a, b); }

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
Floats gainsOfReductions(Floats reductionDB) {
    const Floats none = {0.0f, 0.0f, 0.0f, 0.0f}, unity = {1.0f, 1.0f, 1.0f, 1.0f};
    return choose(reductionDB == none, unity, exp2Lanes(reductionDB / 6.0206f));
}

}  // namespace

std::pair<float, float> GlueSidechain::process(std::pair<float, float> input, const Coefficients& c) noexcept {
    const double xl = input.first;
    const double yl = c.b0 * xl + l1;
    l1 = l2 + c.b1 * xl - c.a1 * yl;
    l2 = c.b2 * xl - c.a2 * yl;
    const double xr = input.second;
    const double yr = c.b0 * xr + r1;
    r1 = r2 + c.b1 * xr - c.a1 * yr;
    r2 = c.b2 * xr - c.a2 * yr;
    return {static_cast<float>(yl), static_cast<float>(yr)};
}

GlueSidechain::Coefficients GlueSidechain::highpass80(double sampleRate) noexcept {
    const double w = 2.0 * std::numbers::pi * 80.0 / sampleRate;
    const double cosw = std::cos(w);
    const double alpha = std::sin(w) / 1.414;
    return {(1.0 + cosw) / (2.0 * (1.0 + alpha)), -(1.0 + cosw) / (1.0 + alpha), (1.0 + cosw) / (2.0 * (1.0 + alpha)),
            -2.0 * cosw / (1.0 + alpha), (1.0 - alpha) / (1.0 + alpha)};
}

BusCompressorStage::Timing::Timing(std::array<float, 3> peakAttack_, std::array<float, 3> peakRelease_,
                                   std::array<float, 3> rmsAttack_, std::array<float, 3> rmsRelease_,
                                   double sampleRate) noexcept
    : peakAttack(peakAttack_), peakRelease(peakRelease_), rmsAttack(rmsAttack_), rmsRelease(rmsRelease_) {
    const double average = std::exp(-1.0 / (std::max(sampleRate, 1.0) * 0.12));
    for (int b = 0; b < 3; ++b) {
        for (int detector = 0; detector < 2; ++detector) {
            const float coefficient = detector == 0 ? peakRelease[static_cast<size_t>(b)] : rmsRelease[static_cast<size_t>(b)];
            const double r = std::clamp(static_cast<double>(coefficient), 0.0, 1.0);
            release[static_cast<size_t>(detector * 3 + b)] = {average, std::pow(r, 1.5384615384615383),
                                                              std::pow(r, 0.6666666666666666)};
        }
    }
    for (size_t b = 0; b < 3; ++b) {
        peakAttackLanes[b] = peakAttack[b];
        peakReleaseLanes[b] = peakRelease[b];
        rmsAttackLanes[b] = rmsAttack[b];
        rmsReleaseLanes[b] = rmsRelease[b];
    }
    const auto inUnit = [](double c) { return c >= 0.0 && c <= 1.0; };
    for (size_t k = 0; k < 6; ++k) {
        releaseAverage[k] = release[k].average;
        releaseFast[k] = release[k].fast;
        releaseSlow[k] = release[k].slow;
        releasesHoldZero = releasesHoldZero && inUnit(release[k].average) && inUnit(release[k].fast) &&
                           inUnit(release[k].slow);
    }
    for (size_t b = 0; b < 3; ++b)
        releasesHoldZero = releasesHoldZero && inUnit(peakRelease[b]) && inUnit(rmsRelease[b]);
}

BusCompressorStage::Timing BusCompressorStage::Timing::live(double sampleRate) noexcept {
    auto triple = [sampleRate](double low, double mid, double high) {
        return std::array<float, 3>{coefficientOfMs(low, sampleRate), coefficientOfMs(mid, sampleRate),
                                    coefficientOfMs(high, sampleRate)};
    };
    return Timing(triple(12, 9, 6), triple(115, 105, 90), triple(34, 30, 24), triple(420, 380, 320), sampleRate);
}

BusCompressorStage::LaneState::LaneState() { quietFor.fill(std::numeric_limits<float>::quiet_NaN()); }

bool BusCompressorStage::LaneState::allAtZero() const noexcept {
    uint32_t floats = 0;
    for (const auto* lanes : {&peakGR, &rmsGR}) {
        for (const float v : *lanes) floats |= std::bit_cast<uint32_t>(v);
    }
    uint64_t doubles = 0;
    for (const auto* values : {&average, &fast, &slow}) {
        for (const double v : *values) doubles |= std::bit_cast<uint64_t>(v);
    }
    return (floats & 0x7fffffffu) == 0 && (doubles & 0x7fffffffffffffffull) == 0;
}

BusCompressorStage::Kernel BusCompressorStage::bestKernel() noexcept {
    return FLOAT_LANES_IN_REGISTERS ? Kernel::lanes : Kernel::plain;
}

BusCompressorStage::BusCompressorStage(Kernel kernel)
    : kernel_(kernel), history_(static_cast<size_t>(kHistoryFrames * kFrameStride), 0.0f) {}

void BusCompressorStage::reset() noexcept {
    std::fill(history_.begin(), history_.end(), 0.0f);
    index_ = 0;
    bands_ = {};
    lanes_ = LaneState{};
    delayFrames_ = 0;
    amount_ = 0.0f;
    modeMix_ = 0.0f;
    engagement_ = 0.0f;
    modeTarget_ = 0.0f;
    revisionMix_ = 0.0f;
    initialized_ = false;
    controlsRested_ = false;
}

std::pair<float, float> BusCompressorStage::detect(Band& band, int b, Pair x, float threshold, const Timing& timing,
                                                   const GlueSidechain::Coefficients& sidechain) noexcept {
    const auto bs = static_cast<size_t>(b);
    const float t = threshold + kThresholdOffsets[b];
    const auto [yl, yr] = band.sidechain.process(x, sidechain);
    const float ap = timing.peakAttack[bs];
    band.peakEnv = ap * band.peakEnv + (1.0f - ap) * std::max(std::fabs(x.first), std::fabs(x.second));
    const float s = std::max(std::fabs(yl), std::fabs(yr));
    const float ar = timing.rmsAttack[bs];
    band.rmsEnv = ar * band.rmsEnv + (1.0f - ar) * s * s;

    if (!(std::fabs(band.quietFor - t) < 0.02f)) {
        // 0.05 dB below each knee's foot at `quietFor`, and so at least 0.03 dB below it at `t`:
        // far more than the rounding of the level's decibels, so a level under it gives no
        // demand either way.
        band.quietFor = t;
        band.peakQuiet = peakQuietLevel(t);
        band.rmsQuiet = rmsQuietLevel(t);
    }
    float peakDemand = 0.0f;
    const float rp = 1.0f + 1.05f * amount_;
    if (band.peakEnv > 1e-9f && rp > 1.0f && !(band.peakEnv < band.peakQuiet))
        peakDemand = kneeDemand(band.peakEnv, t, rp, 1.5f, 6.0f);
    float rmsDemand = 0.0f;
    const float level = std::sqrt(std::max(band.rmsEnv, 0.0f));
    const float rr = 1.0f + 0.75f * amount_;
    if (level > 1e-9f && rr > 1.0f && !(level < band.rmsQuiet)) rmsDemand = kneeDemand(level, t, rr, 4.5f, 18.0f);
    band.peakGR = std::min(timing.peakRelease[bs] * band.peakGR, peakDemand);
    band.rmsGR = std::min(timing.rmsRelease[bs] * band.rmsGR, rmsDemand);
    const float adaptivePeak = band.adaptivePeak.process(peakDemand, timing.release[bs]);
    const float adaptiveRMS = band.adaptiveRMS.process(rmsDemand, timing.release[bs + 3]);
    auto blend = [this](float legacy, float adaptive) {
        if (revisionMix_ == 0.0f) return legacy;
        if (revisionMix_ == 1.0f) return adaptive;
        return legacy + revisionMix_ * (adaptive - legacy);
    };
    return {blend(band.peakGR, adaptivePeak), blend(band.rmsGR, adaptiveRMS)};
}

void BusCompressorStage::glideControls(const Controls& c) noexcept {
    const float amountTarget = c.wanted ? std::clamp(c.targetAmount, 0.0f, 1.0f) : 0.0f;
    const float revisionTarget = c.processingRevision > 1 ? 1.0f : 0.0f;
    if (!initialized_) {
        engagement_ = c.wanted ? 1.0f : 0.0f;
        modeTarget_ = modeMix_ = (c.wanted && c.glue) ? 1.0f : 0.0f;
        amount_ = amountTarget;
        revisionMix_ = revisionTarget;
        initialized_ = true;
    }
    if (c.wanted) modeTarget_ = c.glue ? 1.0f : 0.0f;
    const float engagementTarget = c.wanted ? 1.0f : 0.0f;
    delayFrames_ = std::clamp(c.lookaheadFrames, 0, kMaximumDelayFrames);
    // A value equal to its target glides onto the target's bits (a finite step times a zero
    // difference moves it by a zero), and the controls rest at their targets on nearly every
    // sample; so four equal values take the targets at once.
    if (amount_ == amountTarget && revisionMix_ == revisionTarget && modeMix_ == modeTarget_ &&
        engagement_ == engagementTarget && std::isfinite(c.controlSmoothing) && std::isfinite(c.transitionSmoothing)) {
        amount_ = amountTarget;
        revisionMix_ = revisionTarget;
        modeMix_ = modeTarget_;
        engagement_ = engagementTarget;
        controlsRested_ = true;
        return;
    }
    controlsRested_ = false;
    amount_ = glide(amount_, amountTarget, c.controlSmoothing, 1e-6f);
    revisionMix_ = glide(revisionMix_, revisionTarget, c.transitionSmoothing, 1e-5f);
    modeMix_ = glide(modeMix_, modeTarget_, c.transitionSmoothing, 1e-4f);
    engagement_ = glide(engagement_, engagementTarget, c.transitionSmoothing, 1e-4f);
}

BusCompressorStage::Output BusCompressorStage::process(Pair low, Pair mid, Pair high, const Controls& c,
                                                       const Timing& timing,
                                                       const GlueSidechain::Coefficients& sidechain) noexcept {
    glideControls(c);
    return processAtRest(low, mid, high, c, timing, sidechain);
}

BusCompressorStage::Output BusCompressorStage::processAtRest(Pair low, Pair mid, Pair high, const Controls& c,
                                                             const Timing& timing,
                                                             const GlueSidechain::Coefficients& sidechain) noexcept {
    if (kernel_ == Kernel::plain) return processPlain(low, mid, high, c, timing, sidechain);
    const Bands in{Floats{low.first, mid.first, high.first, 0.0f}, Floats{low.second, mid.second, high.second, 0.0f}};
    const BandsOutput o = processLanes(in, c, timing, sidechain);
    const Floats l = o.bands.left, r = o.bands.right;
    return {{l[0], r[0]}, {l[1], r[1]}, {l[2], r[2]}, o.gains[0], o.gains[1], o.gains[2]};
}

BusCompressorStage::BandsOutput BusCompressorStage::processBands(const Bands& in, const Controls& c,
                                                                 const Timing& timing,
                                                                 const GlueSidechain::Coefficients& sidechain) noexcept {
    glideControls(c);
    return processBandsAtRest(in, c, timing, sidechain);
}

BusCompressorStage::BandsOutput BusCompressorStage::processBandsPlain(
    const Bands& in, const Controls& c, const Timing& timing, const GlueSidechain::Coefficients& sidechain) noexcept {
    const Output o = processPlain({in.left[0], in.right[0]}, {in.left[1], in.right[1]}, {in.left[2], in.right[2]}, c,
                                  timing, sidechain);
    const Bands out{Floats{o.low.first, o.mid.first, o.high.first, 0.0f},
                    Floats{o.low.second, o.mid.second, o.high.second, 0.0f}};
    return {out, Floats{o.lowGain, o.midGain, o.highGain, 1.0f}};
}

BusCompressorStage::Output BusCompressorStage::processPlain(Pair low, Pair mid, Pair high, const Controls& c,
                                                            const Timing& timing,
                                                            const GlueSidechain::Coefficients& sidechain) noexcept {
    const Pair inputs[3] = {low, mid, high};
    std::pair<float, float> reductions[3];
    for (int b = 0; b < 3; ++b)
        reductions[b] = detect(bands_[static_cast<size_t>(b)], b, inputs[b], c.threshold, timing, sidechain);

    float* frame = history_.data() + static_cast<std::ptrdiff_t>(index_) * kFrameStride;
    for (int b = 0; b < 3; ++b) {
        frame[2 * b] = inputs[b].first;
        frame[2 * b + 1] = inputs[b].second;
    }
    const int readIndex = (index_ - delayFrames_ + kHistoryFrames) % kHistoryFrames;
    const float* delayed = history_.data() + static_cast<std::ptrdiff_t>(readIndex) * kFrameStride;
    index_ = (index_ + 1) % kHistoryFrames;

    Pair outputs[3];
    float gains[3];
    for (int b = 0; b < 3; ++b) {
        const float gPeak = gainOfReduction(reductions[b].first);
        const float gRMS = gainOfReduction(reductions[b].second);
        auto channel = [&](float x, float d) {
            const float mixed = gPeak * x + modeMix_ * (gRMS * d - gPeak * x);
            return x + engagement_ * (mixed - x);
        };
        outputs[b] = {channel(inputs[b].first, delayed[2 * b]), channel(inputs[b].second, delayed[2 * b + 1])};
        gains[b] = 1.0f + engagement_ * (gPeak + modeMix_ * (gRMS - gPeak) - 1.0f);
    }
    return {outputs[0], outputs[1], outputs[2], gains[0], gains[1], gains[2]};
}

// `processPlain` with the three bands in lanes: every expression is the plain one's, lane for
// lane, so each band's result has the plain form's bits (the logarithms and powers included:
// their lane forms give the scalar forms' bits). Only the quiet levels' powers (a threshold moved
// 0.02 dB) are taken band by band.
VELMAR_LIVE_KERNEL
BusCompressorStage::BandsOutput BusCompressorStage::processLanes(const Bands& in, const Controls& c,
                                                                 const Timing& timing,
                                                                 const GlueSidechain::Coefficients& sidechain) noexcept {
    LaneState& st = lanes_;
    const Floats zero = {0.0f, 0.0f, 0.0f, 0.0f};
    const Floats one = {1.0f, 1.0f, 1.0f, 1.0f};
    const Floats xl = in.left, xr = in.right;
    const float threshold = c.threshold;
    const Floats t = Floats{threshold, threshold, threshold, threshold} +
                     Floats{kThresholdOffsets[0], kThresholdOffsets[1], kThresholdOffsets[2], 0.0f};

    // The side-chain high-pass, (left, right) of one band per step.
    const Doubles b0 = {sidechain.b0, sidechain.b0}, b1 = {sidechain.b1, sidechain.b1},
                  b2 = {sidechain.b2, sidechain.b2}, a1 = {sidechain.a1, sidechain.a1},
                  a2 = {sidechain.a2, sidechain.a2};
    Doubles y[3];
    for (int b = 0; b < 3; ++b) {
        const Doubles x = {static_cast<double>(xl[b]), static_cast<double>(xr[b])};
        const Doubles s1 = loadDoubles(st.side1.data() + 2 * b);
        const Doubles s2 = loadDoubles(st.side2.data() + 2 * b);
        y[b] = b0 * x + s1;
        storeDoubles(st.side1.data() + 2 * b, s2 + b1 * x - a1 * y[b]);
        storeDoubles(st.side2.data() + 2 * b, b2 * x - a2 * y[b]);
    }
    Floats yl, yr;
    leftsAndRights(y, yl, yr);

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
        st.fast.fill(-0.0);
        st.slow = st.average;
    } else {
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

}  // namespace velmar::live
