#include "live/stages/width_stage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "live/dsp/live_kernel.h"

namespace velmar::live {
namespace {

void snapToOne(float& value, float target) {
    if (target == 1.0f && std::fabs(value - 1.0f) < 1e-4f) value = 1.0f;
}

}  // namespace

void WidthStage::prepare(double sampleRate) noexcept {
    smoothingCoeff = static_cast<float>(1.0 - std::exp(-1.0 / (0.01 * sampleRate)));
    signalWidthCompensation.prepare(sampleRate);
}

void WidthStage::smoothControls(const WidthControls& t) noexcept {
    if (!smoothingReady) {
        smooth = t;
        smoothingReady = true;
        return;
    }
    const float k = smoothingCoeff;
    smooth.width += k * (t.width - smooth.width);
    smooth.low += k * (t.low - smooth.low);
    smooth.lowMid += k * (t.lowMid - smooth.lowMid);
    smooth.highMid += k * (t.highMid - smooth.highMid);
    smooth.high += k * (t.high - smooth.high);
    smooth.gain += k * (t.gain - smooth.gain);
}

bool WidthStage::controlsRest(const WidthControls& t) const noexcept {
    if (!smoothingReady) return false;
    const float k = smoothingCoeff;
    const auto rests = [k](float value, float target) {
        const float next = value + k * (target - value);
        return std::bit_cast<uint32_t>(next) == std::bit_cast<uint32_t>(value);
    };
    return rests(smooth.width, t.width) && rests(smooth.low, t.low) && rests(smooth.lowMid, t.lowMid) &&
           rests(smooth.highMid, t.highMid) && rests(smooth.high, t.high) && rests(smooth.gain, t.gain);
}

VELMAR_LIVE_KERNEL
float WidthStage::process(float& left, float& right, const WidthCrossovers& x, const WidthControls& t,
                          int processingRevision) noexcept {
    const float side = (left - right) / 2.0f;
    const float mid = (left + right) / 2.0f;
    const float s180 = widthSide180.process(side, x.lp180);
    const float s1k = widthSide1k.process(side, x.lp1k);
    const float s5k = widthSide5k.process(side, x.lp5k);
    const float low = s180, lowMid = s1k - s180, highMid = s5k - s1k, high = side - s5k;

    WidthControls& c = smooth;
    snapToOne(c.width, t.width);
    snapToOne(c.low, t.low);
    snapToOne(c.lowMid, t.lowMid);
    snapToOne(c.highMid, t.highMid);
    snapToOne(c.high, t.high);
    snapToOne(c.gain, t.gain);
    const bool unity = c.width == 1.0f && c.low == 1.0f && c.lowMid == 1.0f && c.highMid == 1.0f &&
                       c.high == 1.0f && c.gain == 1.0f;
    const float w = c.width;
    const float newSide = unity ? side : w * (low * c.low + lowMid * c.lowMid + highMid * c.highMid + high * c.high);

    if (processingRevision <= 1) {
        if (!unity) {
            left = (mid + newSide) * c.gain;
            right = (mid - newSide) * c.gain;
        }
    } else {
        const double gain = signalWidthCompensation.process(mid, side, newSide);
        // Unchanged widths at unity gain leave the pair as it came: rebuilding it from the
        // rounded mid and side would move it by a float step.
        if (!unity || gain != 1.0) {
            left = static_cast<float>((double(mid) + newSide) * gain);
            right = static_cast<float>((double(mid) - newSide) * gain);
        }
    }
    return low * std::max(0.0f, 1.0f - w * c.low) + lowMid * std::max(0.0f, 1.0f - w * c.lowMid) +
           highMid * std::max(0.0f, 1.0f - w * c.highMid) + high * std::max(0.0f, 1.0f - w * c.high);
}

void WidthStage::reset() noexcept {
    widthSide180.reset();
    widthSide1k.reset();
    widthSide5k.reset();
    smooth = WidthControls{};
    smoothingReady = false;
    signalWidthCompensation.clear();
}

}  // namespace velmar::live
