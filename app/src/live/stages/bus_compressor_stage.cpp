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
#include "live/stages/bus_compressor_lanes.h"

namespace velmar::live {
using namespace bus_compressor_lanes;

namespace {

float coefficientOfMs(double ms, double sampleRate) {
    return static_cast<float>(std::exp(-1.0 / (ms * sampleRate / 1000.0)));
}

// x + step (target - x), snapped to the target within `snap`.
float glide(float x, float target, float step, float snap) {
    x += step * (target - x);
    return std::fabs(x - target) < snap ? target : x;
}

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
    return stepLanes(in, c, timing, sidechain);
}

}  // namespace velmar::live
