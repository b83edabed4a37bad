#include "live/render_path/headphone_output_stage.h"

#include <algorithm>
#include <cmath>

namespace velmar::live {

namespace {

float headphoneOutputStageClampedUnit(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }
float finiteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

HeadphoneReferenceDelay::HeadphoneReferenceDelay(int lengthFrames)
    : left(static_cast<size_t>(std::max(lengthFrames, 0)), 0.0f),
      right(static_cast<size_t>(std::max(lengthFrames, 0)), 0.0f) {}

std::pair<float, float> HeadphoneReferenceDelay::process(float inLeft, float inRight) noexcept {
    if (left.empty()) return {inLeft, inRight};
    const size_t at = static_cast<size_t>(writePosition);
    const std::pair<float, float> out{left[at], right[at]};
    left[at] = inLeft;
    right[at] = inRight;
    writePosition = writePosition + 1 == static_cast<int>(left.size()) ? 0 : writePosition + 1;
    return out;
}

void HeadphoneReferenceDelay::reset() noexcept {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    writePosition = 0;
}

HeadphoneMonitor::HeadphoneMonitor() : meter(velmar_headphone_meter_create()) {}

HeadphoneMonitor::~HeadphoneMonitor() { velmar_headphone_meter_destroy(meter); }

HeadphoneOutputStage::HeadphoneOutputStage()
    : monitors{std::make_unique<HeadphoneMonitor>(), std::make_unique<HeadphoneMonitor>()} {}

HeadphoneOutputStage::Buffer HeadphoneOutputStage::begin(RealtimeState* state, double rate, bool playing) noexcept {
    (void)playing;
    Buffer buffer;
    buffer.enabled = velmar_realtime_get_headphone_enabled(state);
    buffer.correctionAmount = headphoneOutputStageClampedUnit(velmar_realtime_get_headphone_correction_amount(state));
    buffer.roomMix = headphoneOutputStageClampedUnit(velmar_realtime_get_headphone_room_mix(state));
    buffer.currentMix = headphoneOutputStageClampedUnit(velmar_realtime_get_headphone_current_mix(state));
    buffer.mixStep = static_cast<float>(1.0 / std::max(rate * 0.045, 1.0));
    const int32_t published = velmar_realtime_get_headphone_slot(state) & 1;

    const HeadphoneMonitor& monitor = *monitors[static_cast<size_t>(published)];
    buffer.active = buffer.enabled && monitor.prepared && std::fabs(monitor.sampleRate - rate) <= 0.5;

    if (published != fadeTargetSlot) {
        fadeTargetSlot = published;
        // A fade is heard only while some monitoring is audible; otherwise switch at once.
        const bool audible = buffer.active || buffer.currentMix > 0.0f;
        fadePos = audible ? 0.0f : 1.0f;
    }
    if (fadePos >= 1.0f && renderSlot != fadeTargetSlot) {
        renderSlot = fadeTargetSlot;
        velmar_realtime_ack_headphone_slot(state, renderSlot);
    }
    if (buffer.enabled && !previousEnabled) monitors[static_cast<size_t>(fadeTargetSlot)]->reset();

    buffer.slot = fadeTargetSlot;
    buffer.previousSlot = renderSlot;
    buffer.fadePosition = fadePos;
    return buffer;
}

std::pair<float, float> HeadphoneOutputStage::process(float left, float right, Buffer& buffer) noexcept {
    const auto [dryLeft, dryRight] = bypassDelay.process(finiteOrZero(left), finiteOrZero(right));
    // Without a prepared monitor the mix falls towards 0 and any fade completes at once.
    buffer.currentMix = std::max(buffer.currentMix - buffer.mixStep, 0.0f);
    if (buffer.fadePosition < 1.0f) buffer.fadePosition = std::min(buffer.fadePosition + buffer.mixStep, 1.0f);
    return {dryLeft * reserveGain, dryRight * reserveGain};
}

void HeadphoneOutputStage::end(RealtimeState* state, const Buffer& buffer) noexcept {
    fadePos = buffer.fadePosition;
    if (fadePos >= 1.0f) {
        renderSlot = buffer.slot;
        velmar_realtime_ack_headphone_slot(state, renderSlot);
    }
    velmar_realtime_set_headphone_current_mix(state, buffer.currentMix);
    previousEnabled = buffer.enabled;
}

void HeadphoneOutputStage::reset(const Buffer& buffer) noexcept {
    bypassDelay.reset();
    monitors[static_cast<size_t>(buffer.slot & 1)]->reset();
    if (buffer.fadePosition < 1.0f && buffer.slot != buffer.previousSlot) {
        monitors[static_cast<size_t>(buffer.previousSlot & 1)]->reset();
    }
}

}  // namespace velmar::live
