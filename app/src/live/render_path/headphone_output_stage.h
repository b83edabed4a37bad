#pragma once
// The headphone output stage that ends every render path, in its pass-through form: the slot
// hand-over between the two monitors and its acknowledgement, the bypass delay, the dry reserve
// gain and the reached monitoring mix work as the render path expects, but no monitor is ever
// prepared, so monitoring is never active and the stage passes the signal through the bypass
// delay (zero samples long until the monitoring stage sets its latency).
//
// begin, process, end and reset run on the render thread; the main thread may set renderSlot,
// fadeTargetSlot and fadePos (to 1) only while no render thread runs for the stage.
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "live/state/realtime_atomics.h"

namespace velmar::live {

// Delays the dry signal by the monitors' latency so that switching monitoring never shifts time.
class HeadphoneReferenceDelay {
public:
    explicit HeadphoneReferenceDelay(int lengthFrames = 0);
    std::pair<float, float> process(float left, float right) noexcept;
    // Zeroes both delay lines and the write position.
    void reset() noexcept;

    std::vector<float> left;
    std::vector<float> right;
    int writePosition = 0;
};

// One monitor slot. Owns its headphone meter for the whole of its life.
class HeadphoneMonitor {
public:
    HeadphoneMonitor();
    ~HeadphoneMonitor();
    HeadphoneMonitor(const HeadphoneMonitor&) = delete;
    HeadphoneMonitor& operator=(const HeadphoneMonitor&) = delete;

    // Clears the monitor's signal state (render thread).
    void reset() noexcept {}

    bool prepared = false;          // false until a successful prepare
    double sampleRate = 0.0;        // the rate it was prepared for
    HeadphoneMeterState* meter;     // null only when memory was short
    float gainMatchOffsetDB = 0.0f;
};

class HeadphoneOutputStage {
public:
    // The per-buffer values that begin hands to process, end and reset.
    struct Buffer {
        bool enabled = false;         // monitoring switched on
        bool active = false;          // a prepared monitor at the render rate is in use
        float correctionAmount = 1.0f;
        float roomMix = 1.0f;
        float currentMix = 0.0f;      // the monitoring mix reached, moved by mixStep per sample
        float mixStep = 0.0f;         // 1 / max(rate x 0.045, 1)
        int32_t slot = 0;             // the slot this buffer renders (the fade's target)
        int32_t previousSlot = 0;     // the slot being faded out
        float fadePosition = 1.0f;    // 1 = fade complete
    };

    HeadphoneOutputStage();

    // Start of every render call, also of calls that output silence.
    Buffer begin(RealtimeState* state, double rate, bool playing) noexcept;
    // One stereo frame; non-finite inputs become 0.
    std::pair<float, float> process(float left, float right, Buffer& buffer) noexcept;
    // End of the buffer: stores the reached fade position and mix, acknowledges an adopted slot.
    void end(RealtimeState* state, const Buffer& buffer) noexcept;
    // Right after a consumed chain reset.
    void reset(const Buffer& buffer) noexcept;

    std::array<std::unique_ptr<HeadphoneMonitor>, 2> monitors;  // never replaced
    HeadphoneReferenceDelay bypassDelay;
    int32_t renderSlot = 0;
    int32_t fadeTargetSlot = 0;
    float fadePos = 1.0f;
    float reserveGain = 1.0f;         // smoothed dry-signal reserve gain
    bool previousEnabled = false;
};

}  // namespace velmar::live
