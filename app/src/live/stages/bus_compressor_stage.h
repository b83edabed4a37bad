#pragma once
// One three-band bus compressor of the live dynamics section. Each band has a fast peak detector
// (the "punchy" character) and a slow RMS detector fed through an 80 Hz side-chain high-pass (the
// "glue" character); the stage's mode is a continuous blend of the two detectors' gains, so
// switching between them never clicks. The RMS path hears the band delayed by the lookahead.
// Render thread; the history is allocated once at construction.
// The blend differs from the offline compressor's single detector on purpose: the live mode can be
// switched while playing, and a blend of two running detectors changes without a click.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "live/dsp/float_lanes.h"
#include "live/dsp/program_compressor_release.h"

namespace velmar::live {

// One stereo biquad in transposed direct form II, filtered in double precision.
struct GlueSidechain {
    struct Coefficients {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };
    double l1 = 0.0, l2 = 0.0, r1 = 0.0, r2 = 0.0;

    std::pair<float, float> process(std::pair<float, float> input, const Coefficients& c) noexcept;
    // The second-order 80 Hz high-pass of the RMS detectors at a sample rate.
    static Coefficients highpass80(double sampleRate) noexcept;
};

class BusCompressorStage {
public:
    static constexpr int kHistoryFrames = 1024;
    static constexpr int kMaximumDelayFrames = kHistoryFrames - 1;

    using Pair = std::pair<float, float>;

    // Per-sample detector coefficients of one buffer, each low, mid, high.
    struct Timing {
        std::array<float, 3> peakAttack{}, peakRelease{}, rmsAttack{}, rmsRelease{};
        // Peak low, mid, high, then RMS low, mid, high.
        std::array<ProgramCompressorRelease::Coefficients, 6> release{};
        // The same coefficients as the lanes kernel reads them: the detector times low, mid, high
        // and an idle fourth lane of 0; the release coefficients in the order of `release`.
        std::array<float, 4> peakAttackLanes{}, peakReleaseLanes{}, rmsAttackLanes{}, rmsReleaseLanes{};
        std::array<double, 6> releaseAverage{}, releaseFast{}, releaseSlow{};
        // Every release coefficient (the detectors' and the program-dependent ones) lies in 0..1,
        // as the defaults' zeros do: then reductions and releases at zero that get no demand stay
        // at zero, and the lanes kernel need not step them.
        bool releasesHoldZero = true;

        Timing() = default;
        Timing(std::array<float, 3> peakAttack, std::array<float, 3> peakRelease, std::array<float, 3> rmsAttack,
               std::array<float, 3> rmsRelease, double sampleRate) noexcept;
        // The fixed live timing: the punchy times (12/9/6 ms attack, 115/105/90 ms release) for the
        // peak detectors and the glue times (34/30/24 ms, 420/380/320 ms) for the RMS detectors.
        static Timing live(double sampleRate) noexcept;
    };

    struct Output {
        Pair low, mid, high;
        float lowGain = 1.0f, midGain = 1.0f, highGain = 1.0f;
    };

    // The three bands side by side in float lanes, low, mid, high and an idle fourth lane of 0:
    // the lefts and the rights. The dynamics section keeps its bands so from the split to the
    // sum: as pairs they were unpacked and packed again at every stage.
    struct Bands {
        FloatLanes left{}, right{};
    };
    struct BandsOutput {
        Bands bands;
        FloatLanes gains{1.0f, 1.0f, 1.0f, 1.0f};  // low, mid, high, then 1
    };

    struct Controls {
        float threshold = -60.0f;      // dB, level-relative
        float targetAmount = 0.0f;     // 0..1
        bool wanted = false;           // the stage is switched on
        bool glue = false;             // RMS mode requested
        int lookaheadFrames = 0;
        float controlSmoothing = 1.0f;     // one-pole step of the amount (10 ms)
        float transitionSmoothing = 1.0f;  // one-pole step of mode, engagement and revision (25 ms)
        int32_t processingRevision = 1;
    };

    // How the three bands are detected and mixed: one band after another, or the three side by
    // side in vector lanes (four floats, two doubles), each lane doing the plain form's operations
    // in its order (no fused multiply-add), so both give the same bits. The logarithm and the power
    // stay scalar and are taken only for the bands that need them.
    enum class Kernel { plain, lanes };
    // The lanes kernel where the target has vector registers for it, else the plain one.
    static Kernel bestKernel() noexcept;

    BusCompressorStage() : BusCompressorStage(bestKernel()) {}
    explicit BusCompressorStage(Kernel kernel);
    Kernel kernel() const noexcept { return kernel_; }

    Output process(Pair low, Pair mid, Pair high, const Controls& controls, const Timing& timing,
                   const GlueSidechain::Coefficients& sidechain) noexcept;
    // Whether the next `process` with these controls can read their threshold. It sets the knees
    // only while the amount is above 0, and an amount at 0 (or about to be seeded) with a target
    // of 0 stays there; otherwise the threshold may be anything, the output is the same.
    bool usesThreshold(const Controls& controls) const noexcept {
        return !(amountRestsAtZero(controls) && thresholdUnread());
    }
    // The two halves of `usesThreshold`, for a caller that holds the controls for a buffer: the
    // controls' part, and the stage's part with a target known to rest at 0.
    static bool amountRestsAtZero(const Controls& controls) noexcept {
        // With a finite step a glide from a zero to a zero target stays a zero, and a zero amount
        // gives both ratios exactly 1, which ask for nothing whatever the level.
        const float amountTarget = controls.wanted ? std::clamp(controls.targetAmount, 0.0f, 1.0f) : 0.0f;
        return amountTarget == 0.0f && std::isfinite(controls.controlSmoothing);
    }
    bool thresholdUnread() const noexcept { return amount_ == 0.0f || !initialized_; }
    // Whether the last `process` found its smoothed controls at their targets. A next call with
    // the same controls (the threshold aside, which no glide reads) would find them there again
    // and change nothing, so `processAtRest` may take it: `process` without the glide.
    bool controlsRested() const noexcept { return controlsRested_; }
    Output processAtRest(Pair low, Pair mid, Pair high, const Controls& controls, const Timing& timing,
                         const GlueSidechain::Coefficients& sidechain) noexcept;
    // `process` and `processAtRest` of bands in lanes: the same bits, band for band.
    BandsOutput processBands(const Bands& in, const Controls& controls, const Timing& timing,
                             const GlueSidechain::Coefficients& sidechain) noexcept;
    // Inline, so the section's sample goes straight to the lanes kernel: through a call of its own
    // the choice of kernel cost a tenth of the kernel's steps.
    BandsOutput processBandsAtRest(const Bands& in, const Controls& controls, const Timing& timing,
                                   const GlueSidechain::Coefficients& sidechain) noexcept {
        if (kernel_ == Kernel::lanes) return processLanes(in, controls, timing, sidechain);
        return processBandsPlain(in, controls, timing, sidechain);
    }
    // `processBands`, or with `atRest` `processBandsAtRest`, with the lanes kernel inline in the
    // caller's own build (bus_compressor_lanes.h, which the caller includes).
    BandsOutput processBandsInline(const Bands& in, const Controls& controls, const Timing& timing,
                                   const GlueSidechain::Coefficients& sidechain, bool atRest) noexcept;
    // Zeroes the history and every state; the next call seeds the smoothed values at their targets.
    void reset() noexcept;

    // The latency the stage currently contributes: delayFrames x modeMix x engagement.
    double effectiveDelayFrames() const noexcept {
        return static_cast<double>(delayFrames_) * static_cast<double>(modeMix_ * engagement_);
    }
    float amount() const noexcept { return amount_; }
    float modeMix() const noexcept { return modeMix_; }
    float engagement() const noexcept { return engagement_; }

private:
    struct Band {
        float peakEnv = 0.0f;
        float rmsEnv = 0.0f;
        float peakGR = 0.0f;
        float rmsGR = 0.0f;
        GlueSidechain sidechain;
        ProgramCompressorRelease adaptivePeak;
        ProgramCompressorRelease adaptiveRMS;
        // Levels below which a detector cannot reach its knee at the threshold `quietFor`: the
        // logarithm of such a level is never needed. They stand 0.05 dB below each knee's foot
        // and are computed again when the threshold has moved 0.02 dB from `quietFor` (it
        // follows the programme's level on every sample), so they stay under the foot.
        float quietFor = std::numeric_limits<float>::quiet_NaN();
        float peakQuiet = 0.0f, rmsQuiet = 0.0f;
    };
    // The peak and RMS gain reduction (dB) of one band this sample.
    std::pair<float, float> detect(Band& band, int index, Pair x, float threshold, const Timing& timing,
                                   const GlueSidechain::Coefficients& sidechain) noexcept;
    // The smoothed controls of this sample (both kernels).
    void glideControls(const Controls& controls) noexcept;
    Output processPlain(Pair low, Pair mid, Pair high, const Controls& controls, const Timing& timing,
                        const GlueSidechain::Coefficients& sidechain) noexcept;
    BandsOutput processLanes(const Bands& in, const Controls& controls, const Timing& timing,
                             const GlueSidechain::Coefficients& sidechain) noexcept;
    // processLanes' steps (bus_compressor_lanes.h).
    BandsOutput stepLanes(const Bands& in, const Controls& controls, const Timing& timing,
                          const GlueSidechain::Coefficients& sidechain) noexcept;
    // `processPlain` of bands in lanes.
    BandsOutput processBandsPlain(const Bands& in, const Controls& controls, const Timing& timing,
                                  const GlueSidechain::Coefficients& sidechain) noexcept;

    // The lanes kernel's state: the bands side by side (low, mid, high, an idle fourth lane), the
    // side-chain memories as (left, right) per band, the release laws in the order of
    // `Timing::release`. Plain arrays, so the stage asks no more alignment than a double does.
    struct LaneState {
        std::array<float, 4> peakEnv{}, rmsEnv{}, peakGR{}, rmsGR{};
        std::array<float, 4> quietFor{};
        std::array<float, 4> peakQuiet{}, rmsQuiet{};
        std::array<double, 6> side1{}, side2{};
        std::array<double, 6> average{}, fast{}, slow{};
        // The last step left every peak and RMS reduction and every average, fast and slow value
        // at zero (of either sign).
        bool reductionsAtZero = false;
        // The last step rested: fast holds -0 and slow the averages' bits, as a rest leaves them.
        bool restedLast = false;
        LaneState();
        bool allAtZero() const noexcept;
    };

    // One frame a row: low, mid, high left in the plain kernel's order (left, right per band);
    // the lanes kernel keeps the three lefts, then the three rights.
    static constexpr int kFrameStride = 8;
    Kernel kernel_;
    std::vector<float> history_;
    int index_ = 0;
    std::array<Band, 3> bands_{};
    LaneState lanes_{};
    float amount_ = 0.0f;
    float modeMix_ = 0.0f;
    float engagement_ = 0.0f;
    float modeTarget_ = 0.0f;
    float revisionMix_ = 0.0f;
    bool initialized_ = false;
    bool controlsRested_ = false;
    int delayFrames_ = 0;
};

}  // namespace velmar::live
