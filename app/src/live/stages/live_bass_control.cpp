#include "live/stages/live_bass_control.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "live/dsp/float_lanes.h"
#include "live/dsp/live_kernel.h"

namespace velmar::live {

// ---- Leveler shelf ------------------------------------------------------------------------------

LowEndLevelerFilter::Coefficients LowEndLevelerFilter::coefficients(double gainDB, double cutoffHz,
                                                                    double sampleRate) noexcept {
    if (!std::isfinite(gainDB) || !(gainDB < 0.0) || !std::isfinite(sampleRate) || sampleRate < 8000.0) return {};
    const double gain = std::max(gainDB, -8.0);
    double f;
    if (!std::isfinite(cutoffHz)) f = std::min(120.0, 0.49 * sampleRate);
    else if (cutoffHz < 30.0) f = 30.0;
    else if (cutoffHz >= 500.0) f = 500.0;
    else f = std::min(cutoffHz, 0.49 * sampleRate);
    f = std::max(f, 10.0);
    // The slope-1 cookbook low shelf: the same design as the dynamic EQ's, at a linear gain.
    return DynamicEQShelf::coefficients(std::pow(10.0, gain / 20.0), f, false, sampleRate);
}

std::pair<float, float> LowEndLevelerFilter::process(float l, float r, double gainDB, double cutoffHz,
                                                     double sampleRate) noexcept {
    if (!std::isfinite(sampleRate) || sampleRate < 8000.0) {
        reset();
        return {l, r};
    }
    if (sampleRate != configuredRate) {
        current = target = Coefficients{};
        left1 = left2 = right1 = right2 = 0.0;
        counter = 0;
        configuredRate = sampleRate;
        glideStep = 1.0 - std::exp(-1.0 / (0.004 * sampleRate));
    }
    if (counter == 0) target = coefficients(gainDB, cutoffHz, sampleRate);
    counter = (counter + 1) % 16;
    current.approach(target, glideStep);
    if (target.deviation() == 0.0 && current.deviation() < 1e-12) current = Coefficients{};
    const Coefficients& c = current;
    const auto run = [&c](double x, double& s1, double& s2) {
        const double y = c.b0 * x + s1;
        s1 = s2 + c.b1 * x - c.a1 * y;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    };
    return {static_cast<float>(run(l, left1, left2)), static_cast<float>(run(r, right1, right2))};
}

bool LowEndLevelerFilter::isAtIdentity() const noexcept {
    return current.deviation() <= 1e-12 && target.deviation() == 0.0 && std::abs(left1) < 1e-12 &&
           std::abs(left2) < 1e-12 && std::abs(right1) < 1e-12 && std::abs(right2) < 1e-12;
}

// ---- Detector -----------------------------------------------------------------------------------

void LowEndLevelerDetector::configure(double cutoffHz, double sampleRate) noexcept {
    if (!std::isfinite(sampleRate) || sampleRate < 8000.0) {
        reset();
        return;
    }
    const double cutoff = std::isfinite(cutoffHz) ? std::clamp(cutoffHz, 30.0, 500.0) : 120.0;
    if (sampleRate == configuredRate && cutoff == configuredCutoff) return;
    const double f = std::max(std::min(cutoff, 0.49 * sampleRate), 10.0);
    target = MasteringDSPMath::eqCoefficientsPrecise(EQBandType::lowpass, f, 0.0, std::nullopt, sampleRate);
    if (sampleRate != configuredRate) {
        current = target;
        firstL = secondL = firstR = secondR = PreciseEQState{};
    }
    step = 1.0 - std::exp(-1.0 / (0.01 * sampleRate));
    configuredRate = sampleRate;
    configuredCutoff = cutoff;
}

std::pair<double, double> LowEndLevelerDetector::process(float l, float r) noexcept {
    current.b0 += (target.b0 - current.b0) * step;
    current.b1 += (target.b1 - current.b1) * step;
    current.b2 += (target.b2 - current.b2) * step;
    current.a1 += (target.a1 - current.a1) * step;
    current.a2 += (target.a2 - current.a2) * step;
    const double dl = runPreciseBiquad(current, secondL, runPreciseBiquad(current, firstL, l));
    const double dr = runPreciseBiquad(current, secondR, runPreciseBiquad(current, firstR, r));
    return {dl, dr};
}

float measureBassPrimeLevel(const float* left, const float* right, int64_t frames, double sampleRate, float cutoffHz,
                            const std::stop_token* stop) {
    if (frames <= 0 || left == nullptr || right == nullptr) return 0.0f;
    LowEndLevelerDetector detector;
    detector.configure(cutoffHz, sampleRate);
    double sum = 0.0;
    for (int64_t k = 0; k < frames; ++k) {
        if (stop != nullptr && (k & 0xFFFF) == 0 && stop->stop_requested()) return 0.0f;
        const auto [dl, dr] = detector.process(left[k], right[k]);
        sum += std::max(std::abs(dl), std::abs(dr));
    }
    return static_cast<float>(sum / static_cast<double>(frames));
}

double bassControlTargetDB(double overDB, double slope, double maxCut) {
    if (overDB >= 3.0) return std::max(slope * overDB, -maxCut);
    if (overDB > -3.0) return std::max(slope * (overDB + 3.0) * (overDB + 3.0) / 12.0, -maxCut);
    return 0.0;
}

// ---- Stage --------------------------------------------------------------------------------------

void LiveBassControl::prepare(const DSPParameterBlock& p, double sampleRate, bool chainActive) noexcept {
    cutting_ = chainActive && p.bassControl > 0.005f;
    running_ = cutting_ || (chainActive && (primed_ || !leveler_.isAtIdentity()));
    rate_ = sampleRate;
    frequency_ = p.bassControlFreq;
    minGain_ = 1.0f;
    if (!running_) return;
    if (std::abs(coeffFreq_ - p.bassControlFreq) > 0.01f || std::abs(coeffRate_ - sampleRate) > 0.5) {
        detector_.configure(p.bassControlFreq, sampleRate);
        if (std::abs(coeffRate_ - sampleRate) > 0.5) cutoffHz_ = p.bassControlFreq;
        coeffFreq_ = p.bassControlFreq;
        coeffRate_ = sampleRate;
    }
    attack_ = 1.0 - std::exp(-1.0 / (sampleRate * std::max<double>(p.bassControlAttackSeconds, 0.001)));
    average_ = 1.0 - std::exp(-1.0 / (sampleRate * std::max<double>(p.bassControlAverageSeconds, 0.05)));
    release_ = std::exp(-1.0 / (sampleRate * std::max<double>(p.bassControlReleaseSeconds, 0.015)));
    glide_ = 1.0 - std::exp(-1.0 / (sampleRate * 0.01));
    maxCut_ = std::clamp<double>(p.bassControlMaxReductionDB, 0.0, 8.0);
    slope_ = 1.0 / (1.0 + 4.0 * p.bassControl) - 1.0;
    listenTarget_ = cutting_ && p.bassControlListen > 0.5f ? 1.0f : 0.0f;
}

void LiveBassControl::process(float& l, float& r, float primeLevel, float inputGain, float kC) noexcept {
    const auto [dl, dr] = detector_.process(l, r);
    const double level = std::max(std::abs(dl), std::abs(dr));
    if (!primed_) {
        // Start from the song's measured level, so the average need not climb from zero.
        const double seed = primeLevel > 0.0f ? double(primeLevel) * inputGain : level;
        env_ = avg_ = seed;
        reductionDB_ = 0.0;
        primed_ = true;
    }
    env_ += (level - env_) * attack_;
    avg_ += (level - avg_) * average_;
    const double reference = avg_ * 1.1220184543019633 + 1e-9;
    const double over = 20.0 * std::log10(std::max(env_, 1e-12) / std::max(reference, 1e-12));
    const double target = cutting_ ? bassControlTargetDB(over, slope_, maxCut_) : 0.0;
    reductionDB_ = std::min(target, reductionDB_ * release_);
    if (std::abs(reductionDB_) < 1e-9) reductionDB_ = 0.0;
    cutoffHz_ += (frequency_ - cutoffHz_) * glide_;
    const auto [fl, fr] = leveler_.process(l, r, reductionDB_, cutoffHz_, rate_);
    listenMix_ += (listenTarget_ - listenMix_) * kC;
    // In listen mode the user hears what the leveler removes.
    l = fl * (1.0f - listenMix_) + (l - fl) * listenMix_;
    r = fr * (1.0f - listenMix_) + (r - fr) * listenMix_;
    minGain_ = std::min(minGain_, static_cast<float>(std::pow(10.0, reductionDB_ / 20.0)));
}

void LiveBassControl::reset() noexcept {
    detector_.reset();
    leveler_.reset();
    env_ = avg_ = reductionDB_ = 0.0;
    coeffFreq_ = -1.0f;
    coeffRate_ = 0.0;
    listenMix_ = 0.0f;
    primed_ = false;
}

// ---- Band cleaners ------------------------------------------------------------------------------

float BandCleaner::removedShare(float envelope, float amount, const Law& law) noexcept {
    return std::min(law.cap, amount * std::max(0.0f, (envelope - law.threshold) / std::max(envelope, 0.0001f)) * law.factor);
}

VELMAR_LIVE_KERNEL
void BandCleaner::process(float& l, float& r, float lowAlpha, float highAlpha, float envelopeCoeff, float amount,
                          const Law& law) noexcept {
    // The four one-poles (low left, low right, high left, high right) side by side in float
    // lanes, each lane its own filter's steps: one after another they were four chains of loads,
    // steps and stores.
    static_assert(std::is_standard_layout_v<BandCleaner> && offsetof(BandCleaner, lowLpL) == 0 &&
                      offsetof(BandCleaner, highLpR) == 3 * sizeof(float),
                  "the four low-passes lie side by side at the start");
    FloatLanes lp;
    std::memcpy(&lp, this, sizeof lp);
    lp += (FloatLanes{l, r, l, r} - lp) * FloatLanes{lowAlpha, lowAlpha, highAlpha, highAlpha};
    std::memcpy(static_cast<void*>(this), &lp, sizeof lp);
    const float bandL = lp[2] - lp[0];
    const float bandR = lp[3] - lp[1];
    env = envelopeCoeff * env + (1.0f - envelopeCoeff) * std::max(std::abs(bandL), std::abs(bandR));
    const float share = removedShare(env, amount, law);
    l -= bandL * share;
    r -= bandR * share;
}

}  // namespace velmar::live
