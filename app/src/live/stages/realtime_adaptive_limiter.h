#pragma once
// Four-band lookahead limiter: the signal is split at 120, 600 and 4000 Hz into phase-aligned
// Linkwitz-Riley bands (they sum to an all-pass of the input), each band gets its own lookahead
// gain, and the band gains are linked so no band sits more than 0.25 dB above its neighbours.
// The classic limiter follows it as the final safety stage.
//
// Every array is sized at construction for the highest accepted rate; `configure` only redesigns
// and re-slices, so it may run on the render thread at the top of a buffer. Nothing here allocates,
// locks or waits after construction.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "live/dsp/limiter_attack_ramp.h"
#include "live/dsp/limiter_demand_window.h"
#include "live/dsp/limiter_recovery_detector.h"
#include "live/dsp/live_peak_detector.h"
#include "live/dsp/mastering_dsp_math.h"
#include "live/dsp/program_limiter_release.h"

namespace velmar::live {

class RealtimeAdaptiveLimiter {
public:
    static constexpr int kBands = 4;
    // The band gains are linked within 0.25 dB.
    static constexpr float kLinkFactor = 1.0292006f;

    // Unconfigured: lookahead 0 (audio passes unchanged), identity crossovers, 48 kHz recovery
    // coefficients.
    RealtimeAdaptiveLimiter();

    // Redesigns everything that depends on the rate and resets; does nothing when the rate is the
    // configured one. Rates above the highest accepted rate size as that rate.
    void configure(double sampleRate) noexcept;
    // Clears all running state (filters, windows, detectors, ramps, releases, delay lines).
    void reset() noexcept;
    // One limited sample pair, delayed by `lookahead()`; unchanged while the lookahead is below 1.
    std::pair<float, float> process(float left, float right, float ceiling, float release, bool truePeak,
                                    int32_t processingRevision) noexcept;

    int64_t lookahead() const noexcept { return lookahead_; }
    double rate() const noexcept { return rate_; }
    // The last linked gain of each band, lowest band first.
    const std::array<float, kBands>& linkedGains() const noexcept { return linked_; }
    // The crossover designs, low-pass of crossover k at 2k and high-pass at 2k + 1.
    const std::array<MasteringDSPMath::BiquadCoefficients, 6>& coefficients() const noexcept { return coefficients_; }

    // The link rule on four unlinked band gains (exposed for testing the rule on its own).
    static std::array<float, kBands> link(const std::array<float, kBands>& gains) noexcept;

private:
    struct Section {
        double l1 = 0.0, l2 = 0.0, r1 = 0.0, r2 = 0.0;
    };
    struct LR4 {
        Section first, second;
    };
    using Pair = std::pair<double, double>;
    Pair run(int filter, int coefficient, Pair input) noexcept;
    std::array<Pair, kBands> split(double left, double right) noexcept;

    std::array<LR4, 12> filters_{};
    std::array<MasteringDSPMath::BiquadCoefficients, 6> coefficients_{};
    std::vector<LimiterDemandWindow> windows_;
    std::vector<LimiterDemandWindow> extendedWindows_;
    std::array<LimiterRecoveryDetector, kBands> recoveryDetectors_{};
    LimiterRecoveryDetector::Coefficients recoveryCoefficients_ = LimiterRecoveryDetector::coefficients(48000.0);
    std::vector<LimiterAttackRamp> attackRamps_;
    std::array<float, kBands> gains_{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, kBands> linked_{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<LivePeakDetector, kBands> peakDetectors_{};
    std::array<float, kBands> delayedL_{};
    std::array<float, kBands> delayedR_{};
    std::vector<float> delayL_;
    std::vector<float> delayR_;
    int64_t lookahead_ = 0;
    int64_t index_ = 0;
    std::array<ProgramLimiterRelease, kBands> releaseStates_{};
    double averageCoefficient_ = 0.0;
    double rate_ = 0.0;
};

}  // namespace velmar::live
