#pragma once
// The live chain's final safety limiter: one lookahead gain for both channels. The peak (true-peak
// estimate or sample peak) sets a gain demand; the minimum demand over the lookahead plus 10 ms
// (or plus 25 ms for bass-heavy material at processing revisions 2 and 3) is released
// program-dependently and ramped linearly across the lookahead, so the gain reaches its value
// exactly when the peak leaves the delay line.
//
// Every array is sized at construction for the highest accepted rate; `configure` (render thread,
// top of a buffer) only re-slices them, so nothing allocates or locks while audio runs.
#include <cstdint>
#include <utility>
#include <vector>

#include "live/dsp/limiter_attack_ramp.h"
#include "live/dsp/limiter_demand_window.h"
#include "live/dsp/limiter_recovery_detector.h"
#include "live/dsp/live_peak_detector.h"
#include "live/dsp/program_limiter_release.h"

namespace velmar::live {

// The highest sample rate the live chain accepts; real-time arrays are sized for it.
inline constexpr double kMaximumLiveSampleRate = 768000.0;

// max(1, round(0.0025 x rate)): 120 samples at 48 kHz.
int64_t limiterLookaheadFrames(double sampleRate) noexcept;
// max(0, round(seconds x rate)), the window extensions of 10 and 25 ms.
int64_t limiterExtensionFrames(double sampleRate, double seconds) noexcept;

class ClassicLimiter {
public:
    struct Settings {
        float ceiling = 1.0f;         // linear
        float release = 0.0f;         // per-sample release coefficient
        bool loudnessEnabled = false; // off: demand is always 1 (the signal is only delayed)
        bool truePeak = false;        // 4x true-peak estimate instead of the sample peak
        int32_t processingRevision = 1;
    };

    ClassicLimiter();

    // Render thread, top of a buffer: when the lookahead for this rate differs from the current
    // one, rebuilds the delay lines (zeroed, index 0), both windows, the recovery detector and the
    // attack ramp. Does nothing otherwise.
    void configure(double sampleRate) noexcept;
    // Render thread, top of every buffer: the recovery and averaging coefficients of the rate.
    void beginBuffer(double sampleRate) noexcept;
    // One limited sample pair, delayed by `lookaheadSamples()` (undelayed before `configure`).
    std::pair<float, float> process(float left, float right, const Settings& settings) noexcept;
    // Clears every running state; the lookahead and the storage stay.
    void reset() noexcept;

    int64_t lookaheadSamples() const noexcept { return lookahead_; }
    float gain() const noexcept { return gain_; }

private:
    LivePeakDetector peakDetector_;
    // The demands' minimums over the lookahead plus the hold and plus the long hold.
    LimiterDemandWindows demands_;
    LimiterRecoveryDetector recoveryDetector_;
    ProgramLimiterRelease programRelease_;
    LimiterAttackRamp attackRamp_;
    std::vector<float> delayL_;
    std::vector<float> delayR_;
    int64_t lookahead_ = 0;
    int64_t delayIndex_ = 0;
    float gain_ = 1.0f;
    LimiterRecoveryDetector::Coefficients recoveryCoefficients_ = LimiterRecoveryDetector::coefficients(48000.0);
    double averageCoefficient_ = 0.0;
};

}  // namespace velmar::live
