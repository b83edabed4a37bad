#pragma once
// The monitoring processor of the monitored player: puts the live engine's monitor mode, channel
// mute and headphone output stage on another player's stream, with its own real-time state as
// the only channel to the main thread. Per frame: monitor mode, channel mute, pre-stage gain,
// the headphone output stage, then the output gain. After creation and after every reset the
// output is held for 512 frames at the current gain (0 after a reset), then ramps linearly to
// the volume.
#include "live/render_path/headphone_output_stage.h"
#include "live/state/realtime_atomics.h"
#include "playback/output/audio_output.h"

#include <cstdint>
#include <vector>

namespace velmar::playback {

enum class MonitoringStatus {
    ok,
    formatNotSupported,    // not stereo, unequal rates, or an unusable frame count / buffer list
    failedInitialization,  // the scratch memory could not be had
    tooManyFrames,         // no scratch memory, more frames than allocated, or no input
    pullFailed,            // the input reported a failure
    noConnection,          // an output buffer still has no data after the pull
};

inline constexpr int MONITORING_PRIMING_FRAMES = 512;
inline constexpr uint32_t MONITORING_DEFAULT_MAX_FRAMES = 4096;
inline constexpr uint32_t MONITORING_MAX_FRAMES_LIMIT = 131072;
inline constexpr double MONITORING_TAIL_SECONDS = 0.75;
inline constexpr float MONITORING_DEFAULT_RAMP_SECONDS = 0.01f;

// The input of the processor: fills both buffers with `frameCount` frames; false on failure.
class MonitoringInput {
public:
    virtual ~MonitoringInput() = default;
    virtual bool pull(AudioBufferList& buffers, uint32_t frameCount) noexcept = 0;
};

// The parameter block as the monitored player publishes it: only these five fields are set.
DSPParameterBlock makeMonitoringParameters(float auditionGain, float volume,
                                           float rampSeconds = MONITORING_DEFAULT_RAMP_SECONDS,
                                           int32_t monitorMode = 0, int32_t channelMute = 0);

class MonitoringProcessor {
public:
    MonitoringProcessor();
    ~MonitoringProcessor();
    MonitoringProcessor(const MonitoringProcessor&) = delete;
    MonitoringProcessor& operator=(const MonitoringProcessor&) = delete;

    // Main thread, before rendering: both sides stereo at equal rates, 1 to 131,072 frames.
    MonitoringStatus allocate(double inputRate, int inputChannels, double outputRate, int outputChannels,
                              uint32_t maxFrames = MONITORING_DEFAULT_MAX_FRAMES);
    void deallocate();
    // Requests a reset; the render performs it at the start of its next buffer.
    void reset();

    // Render thread. Output buffers without data are pointed at the scratch memory. On a
    // failure before the pull the output is left untouched.
    MonitoringStatus render(AudioBufferList& output, uint32_t frameCount, MonitoringInput* input) noexcept;

    // Latency in seconds: the priming hold of 512 frames at the render rate.
    double latencySeconds() const;

    RealtimeState* state() const { return state_; }
    live::HeadphoneOutputStage& stage() { return stage_; }
    double rate() const { return rate_; }

private:
    RealtimeState* state_;
    live::HeadphoneOutputStage stage_;
    double rate_ = 48000.0;
    std::vector<float> scratch_[2];
    uint32_t scratchFrames_ = 0;
    float gain_ = 0.0f;
    float target_ = 0.0f;
    float gainStep_ = 0.0f;
    int gainFrames_ = 0;
    int primingFrames_ = MONITORING_PRIMING_FRAMES;
};

}  // namespace velmar::playback
