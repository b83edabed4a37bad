#pragma once
// The last processing stage of the live chain: output gain and limiter push (only while loudness
// is on), the adaptive four-band limiter while its architecture is chosen, and always the classic
// limiter. The render callback calls `beginBuffer` at the top of each buffer and `process` per
// sample; the stage reconfigures its limiters itself when the rate changed, so the main thread never
// writes render-side members. Nothing allocates or locks after construction.
#include <cstdint>
#include <utility>

#include "live/stages/classic_limiter.h"
#include "live/stages/realtime_adaptive_limiter.h"
#include "live/state/realtime_records.h"

namespace velmar::live {

class LiveLimiterStage {
public:
    // The published limiter settings of one buffer.
    struct Settings {
        bool enabled = false;          // chain active
        bool loudnessEnabled = false;
        int32_t architecture = 0;      // 1 = adaptive, else classic
        bool truePeakSafetyLock = false;
        float ceiling = 1.0f;          // linear; never taken below 0.1 (-20 dBFS)
        float release = 0.0f;          // per-sample release coefficient
        int32_t processingRevision = 1;

        // The limiter fields of a published parameter block.
        static Settings from(const DSPParameterBlock& block) noexcept {
            return {block.processingOn != 0, block.loudnessEnabled != 0, block.adaptiveLimiter != 0 ? 1 : 0,
                    block.truePeakSafetyLock != 0, block.ceiling, block.limRelC, block.processingRevision};
        }
    };

    // Render thread, top of a buffer: reconfigures both limiters for the rate when it changed,
    // resets the adaptive limiter whenever its active state changes, and prepares the per-buffer
    // coefficients.
    void beginBuffer(const Settings& settings, double sampleRate) noexcept;
    // One sample pair. outputGain and push are the smoothed controls before the limiters,
    // postGain the smoothed one after them, all applied only while loudness is on.
    std::pair<float, float> process(float left, float right, float outputGain, float push,
                                    float postGain = 1.0f) noexcept;
    // The chain reset: adaptive limiter reset and inactive, classic limiter cleared.
    void reset() noexcept;

    // The delay the stage currently adds: the classic lookahead, plus the adaptive one while active.
    int64_t latencyFrames() const noexcept;
    bool adaptiveActive() const noexcept { return adaptiveLimiterWasActive_; }
    float classicGain() const noexcept { return classic_.gain(); }
    const ClassicLimiter& classic() const noexcept { return classic_; }
    const RealtimeAdaptiveLimiter& adaptive() const noexcept { return adaptive_; }

private:
    ClassicLimiter classic_;
    RealtimeAdaptiveLimiter adaptive_;
    Settings settings_;
    ClassicLimiter::Settings classicSettings_;
    float ceiling_ = 1.0f;
    bool adaptiveLimiterWasActive_ = false;
};

}  // namespace velmar::live
