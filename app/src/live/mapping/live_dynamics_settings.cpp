#include "live/mapping/live_dynamics_settings.h"

#include <algorithm>
#include <cmath>

namespace velmar::live {

float limiterCeilingLinear(float ceilingDB) noexcept {
    return static_cast<float>(std::pow(10.0, std::min(static_cast<double>(ceilingDB), 0.0) / 20.0));
}

float limiterPushLinear(float pushDB, bool loudnessEnabled) noexcept {
    const double push = loudnessEnabled ? std::clamp(static_cast<double>(pushDB), 0.0, 6.0) : 0.0;
    return static_cast<float>(std::pow(10.0, push / 20.0));
}

float limiterReleaseCoefficient(std::string_view releaseStyle, double sampleRate) noexcept {
    const double seconds = releaseStyle == "punchy" ? 0.065 : (releaseStyle == "smooth" ? 0.15 : 0.09);
    return static_cast<float>(std::exp(-1.0 / (seconds * sampleRate)));
}

float compressorReferenceDB(float sourceRMSDB, float inputGainDB) noexcept {
    return std::clamp(sourceRMSDB + std::clamp(inputGainDB, -18.0f, 18.0f), -60.0f, 0.0f);
}

CompressorConstants compressorStageConstants(float amount, std::string_view mode, float referenceRMSDB,
                                             double sampleRate) {
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount < 0.01f) return CompressorConstants{};
    return compressorConstants(amount, mode, referenceRMSDB, sampleRate);
}

}  // namespace velmar::live
