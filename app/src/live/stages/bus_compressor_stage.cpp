#include "live/stages/bus_compressor_stage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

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
}

BusCompressorStage::Timing BusCompressorStage::Timing::live(double sampleRate) noexcept {
    auto triple = [sampleRate](double low, double mid, double high) {
        return std::array<float, 3>{coefficientOfMs(low, sampleRate), coefficientOfMs(mid, sampleRate),
                                    coefficientOfMs(high, sampleRate)};
    };
    return Timing(triple(12, 9, 6), triple(115, 105, 90), triple(34, 30, 24), triple(420, 380, 320), sampleRate);
}

BusCompressorStage::BusCompressorStage() : history_(static_cast<size_t>(kHistoryFrames * 6), 0.0f) {}

void BusCompressorStage::reset() noexcept {
    std::fill(history_.begin(), history_.end(), 0.0f);
    index_ = 0;
    bands_ = {};
    delayFrames_ = 0;
    amount_ = 0.0f;
    modeMix_ = 0.0f;
    engagement_ = 0.0f;
    modeTarget_ = 0.0f;
    revisionMix_ = 0.0f;
    initialized_ = false;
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
        band.peakQuiet = std::pow(10.0f, (t - 1.5f - 0.05f) / 20.0f);
        band.rmsQuiet = std::pow(10.0f, (t - 4.5f - 0.05f) / 20.0f);
    }
    float peakDemand = 0.0f;
    const float rp = 1.0f + 1.05f * amount_;
    if (band.peakEnv > 1e-9f && rp > 1.0f && !(band.peakEnv < band.peakQuiet)) {
        const float over = 20.0f * std::log10(band.peakEnv) - t;
        if (std::fabs(over) < 1.5f) peakDemand = (1.0f / rp - 1.0f) * (over + 1.5f) * (over + 1.5f) / 6.0f;
        else if (over >= 1.5f) peakDemand = (1.0f / rp - 1.0f) * over;
    }
    float rmsDemand = 0.0f;
    const float level = std::sqrt(std::max(band.rmsEnv, 0.0f));
    const float rr = 1.0f + 0.75f * amount_;
    if (level > 1e-9f && rr > 1.0f && !(level < band.rmsQuiet)) {
        const float over = 20.0f * std::log10(level) - t;
        if (std::fabs(over) < 4.5f) rmsDemand = (1.0f / rr - 1.0f) * (over + 4.5f) * (over + 4.5f) / 18.0f;
        else if (over >= 4.5f) rmsDemand = (1.0f / rr - 1.0f) * over;
    }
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

BusCompressorStage::Output BusCompressorStage::process(Pair low, Pair mid, Pair high, const Controls& c,
                                                       const Timing& timing,
                                                       const GlueSidechain::Coefficients& sidechain) noexcept {
    const float amountTarget = c.wanted ? std::clamp(c.targetAmount, 0.0f, 1.0f) : 0.0f;
    const float revisionTarget = c.processingRevision > 1 ? 1.0f : 0.0f;
    if (!initialized_) {
        engagement_ = c.wanted ? 1.0f : 0.0f;
        modeTarget_ = modeMix_ = (c.wanted && c.glue) ? 1.0f : 0.0f;
        amount_ = amountTarget;
        revisionMix_ = revisionTarget;
        initialized_ = true;
    }
    amount_ = glide(amount_, amountTarget, c.controlSmoothing, 1e-6f);
    revisionMix_ = glide(revisionMix_, revisionTarget, c.transitionSmoothing, 1e-5f);
    if (c.wanted) modeTarget_ = c.glue ? 1.0f : 0.0f;
    modeMix_ = glide(modeMix_, modeTarget_, c.transitionSmoothing, 1e-4f);
    engagement_ = glide(engagement_, c.wanted ? 1.0f : 0.0f, c.transitionSmoothing, 1e-4f);

    const Pair inputs[3] = {low, mid, high};
    std::pair<float, float> reductions[3];
    for (int b = 0; b < 3; ++b)
        reductions[b] = detect(bands_[static_cast<size_t>(b)], b, inputs[b], c.threshold, timing, sidechain);

    delayFrames_ = std::clamp(c.lookaheadFrames, 0, kMaximumDelayFrames);
    float* frame = history_.data() + static_cast<std::ptrdiff_t>(index_) * 6;
    for (int b = 0; b < 3; ++b) {
        frame[2 * b] = inputs[b].first;
        frame[2 * b + 1] = inputs[b].second;
    }
    const int readIndex = (index_ - delayFrames_ + kHistoryFrames) % kHistoryFrames;
    const float* delayed = history_.data() + static_cast<std::ptrdiff_t>(readIndex) * 6;
    index_ = (index_ + 1) % kHistoryFrames;

    Pair outputs[3];
    float gains[3];
    for (int b = 0; b < 3; ++b) {
        // No reduction is a gain of exactly 1 (2^0 and 2^-0 alike); most frames of a band under its
        // knee have none, and the power costs more than the rest of the frame's gain.
        const auto gainOf = [](float reductionDB) { return reductionDB == 0.0f ? 1.0f : std::exp2(reductionDB / 6.0206f); };
        const float gPeak = gainOf(reductions[b].first);
        const float gRMS = gainOf(reductions[b].second);
        auto channel = [&](float x, float d) {
            const float mixed = gPeak * x + modeMix_ * (gRMS * d - gPeak * x);
            return x + engagement_ * (mixed - x);
        };
        outputs[b] = {channel(inputs[b].first, delayed[2 * b]), channel(inputs[b].second, delayed[2 * b + 1])};
        gains[b] = 1.0f + engagement_ * (gPeak + modeMix_ * (gRMS - gPeak) - 1.0f);
    }
    return {outputs[0], outputs[1], outputs[2], gains[0], gains[1], gains[2]};
}

}  // namespace velmar::live
