#include "live/stages/width_stage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "live/dsp/float_lanes.h"
#include "live/dsp/live_kernel.h"

namespace velmar::live {
namespace {

static_assert(sizeof(WidthControls) == 6 * sizeof(float), "the controls are six floats in a row");

// Each control within 1e-4 of a target of 1 is moved onto it, the six in two runs of four float
// lanes (the first four, then the last four: the middle two get the same value from either run);
// one control at a time, the snap was six compares and branches on every sample. Returns whether
// every control is then exactly 1.
bool snapToOne(WidthControls& c, const WidthControls& t) {
    const FloatLanes one = {1.0f, 1.0f, 1.0f, 1.0f};
    const FloatLanes near = {1e-4f, 1e-4f, 1e-4f, 1e-4f};
    const auto snapped = [&](size_t at) {
        FloatLanes value, target;
        std::memcpy(&value, reinterpret_cast<const char*>(&c) + at, sizeof value);
        std::memcpy(&target, reinterpret_cast<const char*>(&t) + at, sizeof target);
        return chooseLanes((target == one) & (magnitudes(value - one) < near), one, value);
    };
    const FloatLanes front = snapped(0), back = snapped(2 * sizeof(float));
    std::memcpy(reinterpret_cast<char*>(&c), &front, sizeof front);
    std::memcpy(reinterpret_cast<char*>(&c) + 2 * sizeof(float), &back, sizeof back);
    return laneSigns((front == one) & (back == one)) == 0xfu;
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
    const bool unity = snapToOne(c, t);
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
