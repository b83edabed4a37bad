#include "playback/monitoring/monitoring_processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace velmar::playback {

DSPParameterBlock makeMonitoringParameters(float auditionGain, float volume, float rampSeconds,
                                           int32_t monitorMode, int32_t channelMute) {
    DSPParameterBlock block;
    std::memset(&block, 0, sizeof block);
    block.gain = auditionGain;
    block.auditionGain = volume;
    block.gainRampSeconds = rampSeconds;
    block.monitorMode = monitorMode;
    block.channelMute = channelMute;
    return block;
}

MonitoringProcessor::MonitoringProcessor() : state_(velmar_realtime_state_create()) {
    // Without its state the processor has no way to receive its controls.
    if (state_ == nullptr) throw std::bad_alloc();
}

MonitoringProcessor::~MonitoringProcessor() { velmar_realtime_state_destroy(state_); }

MonitoringStatus MonitoringProcessor::allocate(double inputRate, int inputChannels, double outputRate,
                                               int outputChannels, uint32_t maxFrames) {
    if (inputChannels != 2 || outputChannels != 2 || inputRate != outputRate || !(outputRate > 0.0) ||
        maxFrames < 1 || maxFrames > MONITORING_MAX_FRAMES_LIMIT) {
        return MonitoringStatus::formatNotSupported;
    }
    rate_ = outputRate;
    try {
        for (std::vector<float>& channel : scratch_) channel.assign(maxFrames, 0.0f);
    } catch (const std::bad_alloc&) {
        deallocate();
        return MonitoringStatus::failedInitialization;
    }
    scratchFrames_ = maxFrames;
    return MonitoringStatus::ok;
}

void MonitoringProcessor::deallocate() {
    for (std::vector<float>& channel : scratch_) std::vector<float>().swap(channel);
    scratchFrames_ = 0;
}

void MonitoringProcessor::reset() { velmar_realtime_request_dsp_reset(state_); }

double MonitoringProcessor::latencySeconds() const { return MONITORING_PRIMING_FRAMES / std::max(rate_, 1.0); }

MonitoringStatus MonitoringProcessor::render(AudioBufferList& output, uint32_t frameCount,
                                             MonitoringInput* input) noexcept {
    if (scratchFrames_ == 0 || frameCount > scratchFrames_ || input == nullptr) return MonitoringStatus::tooManyFrames;
    if (output.numberBuffers != 2) return MonitoringStatus::formatNotSupported;
    for (int channel = 0; channel < 2; ++channel) {
        if (output.data[channel] == nullptr) output.data[channel] = scratch_[channel].data();
    }
    if (!input->pull(output, frameCount)) return MonitoringStatus::pullFailed;
    if (output.data[0] == nullptr || output.data[1] == nullptr) return MonitoringStatus::noConnection;

    const DSPParameterBlock block = velmar_realtime_read_dsp_parameters(state_);
    live::HeadphoneOutputStage::Buffer buffer = stage_.begin(state_, rate_, true);
    if (velmar_realtime_consume_dsp_reset(state_)) {
        stage_.reset(buffer);
        gain_ = 0.0f;
        target_ = -1.0f;
        primingFrames_ = MONITORING_PRIMING_FRAMES;
    }

    const float volume = std::isfinite(block.auditionGain) ? std::clamp(block.auditionGain, 0.0f, 1.0f) : 0.0f;
    const float preGain = std::isfinite(block.gain) ? std::clamp(block.gain, 0.0f, 1.0f) : 1.0f;
    if (volume != target_) {
        target_ = volume;
        const float seconds =
            std::isnan(block.gainRampSeconds) ? 2.0f : std::clamp(block.gainRampSeconds, 0.005f, 2.0f);
        // In single precision, so that 10 ms at 48 kHz is 480 frames and not 479.99999.
        gainFrames_ = std::max(static_cast<int>(static_cast<float>(rate_) * seconds), 1);
        gainStep_ = (volume - gain_) / static_cast<float>(gainFrames_);
    }

    float* left = output.data[0];
    float* right = output.data[1];
    for (uint32_t i = 0; i < frameCount; ++i) {
        float l = left[i];
        float r = right[i];
        if (block.monitorMode == 1 || block.monitorMode == 2) {
            const float mid = (l + r) * 0.5f;
            l = mid;
            r = mid;
        } else if (block.monitorMode == 3) {
            const float side = (l - r) * 0.5f;
            l = side;
            r = -side;
        }
        if (block.channelMute == 1) l = 0.0f;
        if (block.channelMute == 2) r = 0.0f;
        if (primingFrames_ > 0) {
            --primingFrames_;
        } else if (gainFrames_ > 0) {
            // Rounding over a long ramp must not carry the gain past its target.
            gain_ = gainStep_ > 0.0f ? std::min(gain_ + gainStep_, target_) : std::max(gain_ + gainStep_, target_);
            if (--gainFrames_ == 0) gain_ = target_;
        }
        const auto [outLeft, outRight] = stage_.process(preGain * l, preGain * r, buffer);
        left[i] = outLeft * gain_;
        right[i] = outRight * gain_;
    }
    stage_.end(state_, buffer);
    return MonitoringStatus::ok;
}

}  // namespace velmar::playback
