#include "live/stages/live_limiter_stage.h"

#include <algorithm>
#include <tuple>

namespace velmar::live {

void LiveLimiterStage::beginBuffer(const Settings& settings, double sampleRate) noexcept {
    classic_.configure(sampleRate);
    adaptive_.configure(sampleRate);
    settings_ = settings;
    const bool active = settings.enabled && settings.loudnessEnabled && settings.architecture == 1;
    if (active != adaptiveLimiterWasActive_) {
        adaptive_.reset();
        adaptiveLimiterWasActive_ = active;
    }
    classic_.beginBuffer(sampleRate);
    ceiling_ = std::max(0.1f, settings.ceiling);
    classicSettings_ = {ceiling_, settings.release, settings.loudnessEnabled, settings.truePeakSafetyLock,
                        settings.processingRevision};
}

std::pair<float, float> LiveLimiterStage::process(float left, float right, float outputGain, float push,
                                                  float postGain) noexcept {
    if (settings_.loudnessEnabled) {
        const float gain = outputGain * push;
        left *= gain;
        right *= gain;
    }
    if (adaptiveLimiterWasActive_) {
        std::tie(left, right) = adaptive_.process(left, right, ceiling_, settings_.release,
                                                  settings_.truePeakSafetyLock, settings_.processingRevision);
    }
    std::tie(left, right) = classic_.process(left, right, classicSettings_);
    // A master lowered after its limiter keeps the limiter's work and lowers its peaks with it.
    if (settings_.loudnessEnabled && postGain != 1.0f) {
        left *= postGain;
        right *= postGain;
    }
    return {left, right};
}

void LiveLimiterStage::reset() noexcept {
    adaptive_.reset();
    classic_.reset();
    adaptiveLimiterWasActive_ = false;
}

int64_t LiveLimiterStage::latencyFrames() const noexcept {
    return classic_.lookaheadSamples() + (adaptiveLimiterWasActive_ ? adaptive_.lookahead() : 0);
}

}  // namespace velmar::live
