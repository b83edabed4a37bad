#include "live/mapping/cleanup_settings_mapping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "live/stages/realtime_smoothness_bank.h"

namespace velmar::live {
namespace {

float held(double value, double lo, double hi, double fallback) {
    return static_cast<float>(std::isfinite(value) ? std::clamp(value, lo, hi) : fallback);
}

}  // namespace

float deEssAlpha(double sampleRate) {
    const double x = 2.0 * std::numbers::pi * 5200.0 / sampleRate;
    return static_cast<float>(x / (x + 1.0));
}

float deEssAmount(double amount) { return held(amount, 0.0, 1.0, 0.0); }

float widthFactor(double factor) { return held(factor, 0.0, 1.5, 1.0); }

float widthMakeUpGain(float width, float low, float lowMid, float highMid, float high) {
    const double W = double(width) * std::sqrt((double(low) * low + double(lowMid) * lowMid +
                                                double(highMid) * highMid + double(high) * high) / 4.0);
    if (!(W > 1.0)) return 1.0f;
    return static_cast<float>(1.0 / std::sqrt(1.0 + 0.18 * (W - 1.0)));
}

float smoothnessStereoCode(std::string_view stereoMode, bool midOnly) {
    RealtimeSmoothnessBank::Stereo stereo = RealtimeSmoothnessBank::parseStereo(stereoMode);
    if (stereo == RealtimeSmoothnessBank::Stereo::linked && midOnly) stereo = RealtimeSmoothnessBank::Stereo::mid;
    return static_cast<float>(static_cast<int>(stereo));
}

ClarityFlags clarityFlags(bool clarityActive, bool enabled, bool deltaListen, double amount) {
    const bool active = clarityActive && enabled;
    return {active, active && deltaListen && amount > 0.005};
}

AirFields airFields(double amount, double selectivity, double maxReductionDB, bool listen) {
    AirFields f;
    f.amount = held(amount, 0.0, 1.0, 0.0);
    f.selectivity = held(selectivity, 0.0, 1.0, 0.0);
    f.maxReductionDB = held(maxReductionDB, 0.5, 12.0, 0.5);
    f.listen = listen && f.amount > 0.005f;
    return f;
}

}  // namespace velmar::live
