#include "live/stages/classic_limiter.h"

#include <algorithm>
#include <cmath>

#include "laws/limiter_recovery_law.h"
#include "live/dsp/live_kernel.h"

namespace velmar::live {

int64_t limiterLookaheadFrames(double sampleRate) noexcept {
    return std::max<int64_t>(1, std::llround(0.0025 * sampleRate));
}

int64_t limiterExtensionFrames(double sampleRate, double seconds) noexcept {
    return std::max<int64_t>(0, std::llround(seconds * sampleRate));
}

namespace {
// 1920 samples: the classic lookahead at the highest accepted rate.
constexpr int64_t kMaxLookahead = 1920;
// The offline limiter's holds beyond the lookahead.
constexpr double kHoldSeconds = laws::LIMITER_HOLD_MS * 0.001;
constexpr double kLongHoldSeconds = laws::LIMITER_LONG_HOLD_MS * 0.001;
static_assert(kMaxLookahead == static_cast<int64_t>(0.0025 * kMaximumLiveSampleRate));
static_assert(kHoldSeconds <= kLongHoldSeconds, "the windows share one queue, the hold's the shorter");
}

ClassicLimiter::ClassicLimiter()
    : demands_(0, 0, kMaxLookahead + limiterExtensionFrames(kMaximumLiveSampleRate, kLongHoldSeconds)),
      attackRamp_(0, kMaxLookahead),
      delayL_(static_cast<size_t>(kMaxLookahead), 0.0f),
      delayR_(static_cast<size_t>(kMaxLookahead), 0.0f),
      averageCoefficient_(laws::one_pole_coefficient(laws::LIMITER_RELEASE_AVERAGE_SEC, 48000.0)) {}

void ClassicLimiter::configure(double sampleRate) noexcept {
    const double rate = std::min(sampleRate, kMaximumLiveSampleRate);
    const int64_t n = limiterLookaheadFrames(rate);
    if (n == lookahead_) return;
    lookahead_ = n;
    std::fill(delayL_.begin(), delayL_.end(), 0.0f);
    std::fill(delayR_.begin(), delayR_.end(), 0.0f);
    delayIndex_ = 0;
    demands_.setLookaheads(n + limiterExtensionFrames(rate, kHoldSeconds),
                           n + limiterExtensionFrames(rate, kLongHoldSeconds));
    recoveryDetector_.reset();
    attackRamp_.setLookahead(n);
}

void ClassicLimiter::beginBuffer(double sampleRate) noexcept {
    recoveryCoefficients_ = LimiterRecoveryDetector::coefficients(sampleRate);
    averageCoefficient_ = laws::one_pole_coefficient(laws::LIMITER_RELEASE_AVERAGE_SEC, sampleRate);
}

VELMAR_LIVE_KERNEL
std::pair<float, float> ClassicLimiter::process(float left, float right, const Settings& settings) noexcept {
    // Without the true-peak estimate the sample peak decides, but the detector's history still
    // follows the signal, so switching the estimate on mid-song reads a whole history.
    // The peak only matters above the ceiling, so the estimate is asked only there; without the
    // loudness stage it does not matter at all.
    float peak = 0.0f;
    if (settings.truePeak && settings.loudnessEnabled) {
        peak = peakDetector_.processAbove(left, right, settings.ceiling);
    } else if (settings.truePeak) {
        peakDetector_.record(left, right);
    } else {
        peakDetector_.record(left, right);
        peak = std::max(std::fabs(left), std::fabs(right));
    }

    float outL = left;
    float outR = right;
    if (lookahead_ >= 1) {
        const auto i = static_cast<size_t>(delayIndex_);
        outL = delayL_[i];
        outR = delayR_[i];
        delayL_[i] = left;
        delayR_[i] = right;
        delayIndex_ = delayIndex_ + 1 == lookahead_ ? 0 : delayIndex_ + 1;
    }

    float demand = 1.0f;
    if (settings.loudnessEnabled && settings.ceiling < peak) demand = settings.ceiling / std::max(peak, 1e-12f);
    const auto [e, g] = demands_.process(demand);
    const float m = recoveryDetector_.process(left, right, recoveryCoefficients_, settings.processingRevision);
    const float target = m > 0.0f ? e + (g - e) * m : e;
    float gain = programRelease_.process(target, settings.release, averageCoefficient_);
    gain = attackRamp_.process(gain);
    gain_ = gain;
    return {outL * gain, outR * gain};
}

void ClassicLimiter::reset() noexcept {
    peakDetector_.reset();
    attackRamp_.reset();
    demands_.reset();
    programRelease_.reset();
    recoveryDetector_.reset();
    gain_ = 1.0f;
    delayIndex_ = 0;
    std::fill(delayL_.begin(), delayL_.end(), 0.0f);
    std::fill(delayR_.begin(), delayR_.end(), 0.0f);
}

}  // namespace velmar::live
