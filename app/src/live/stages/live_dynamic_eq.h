#pragma once
// The six-band dynamic EQ of the live chain. Each band listens through its own detector filter,
// compares a fast envelope with a slow baseline (or, in balance mode, its movement with its
// neighbours'), and cuts or boosts by adding a scaled copy of the detector signal; from
// processing revision 3 shelf bands act through gliding shelving filters instead. Auditions
// play the removed part or one detector band. Render thread only; nothing allocates.
// Its envelope is a switching attack/release follower with a seeded baseline, a per-sample form of
// the offline detector (two one-poles taken at their maximum); the circuits and laws are shared.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include "live/dsp/mastering_dsp_math.h"
#include "live/dsp/realtime_crossovers.h"
#include "live/stages/input_stages.h"
#include "live/state/realtime_records.h"

namespace velmar::live {

// A gliding two-channel shelf (direct form I, double precision): the target follows the gain
// every 16 samples and the coefficients in use approach it by `step` per sample.
struct DynamicEQShelf {
    struct Coefficients {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        // The distance from the identity.
        double deviation() const noexcept;
        void approach(const Coefficients& to, double fraction) noexcept;
        bool operator==(const Coefficients&) const = default;
    };
    // The two channels' memories side by side (left, right), so both advance in one two-lane step,
    // each lane a plain direct form I's operations in its order.
    struct History {
        double x1[2] = {0.0, 0.0}, x2[2] = {0.0, 0.0}, y1[2] = {0.0, 0.0}, y2[2] = {0.0, 0.0};
    };

    Coefficients current, target;
    // `current` as the two-lane filter reads it, renewed with each glide step.
    PreciseBiquadPairCoefficients currentPair;
    History history;
    // Whether the last glide step (with the snap to identity) left `current` bit for bit as it
    // was: with the same target and step the next would too, so the steps are skipped until the
    // target changes.
    bool settled = false;
    // `current` has the identity's bits (a b0 of 1, the other four +0).
    bool identity = true;
    // Samples passed on unchanged since the filter last ran (counted up to 2).
    int passedRun = 0;
    int counter = 0;
    double configuredRate = 0.0;
    double step = 1.0;

    // The cookbook shelf (slope 1) for a linear gain held to -12..+3 dB; identity at unity
    // gain, rates below 8000 Hz or values that are not finite.
    static Coefficients coefficients(double gain, double frequency, bool high, double sampleRate) noexcept;
    // 10 log10 |H|^2 at a frequency held to 0..rate/2.
    static double magnitudeDB(const Coefficients& c, double frequency, double sampleRate) noexcept;

    std::pair<float, float> process(float l, float r, double gain, double frequency, bool high,
                                    double sampleRate) noexcept {
        // Resting at the rate it was set up for, between two looks at the target: no check, design
        // or glide step of the full form would change anything, so only the counter moves on (the
        // 16th sample wraps it to 0, where the full form looks at the target again) and the
        // filter runs.
        if (settled && counter != 0 && sampleRate == configuredRate) {
            counter = (counter + 1) % 16;
            return filter(l, r);
        }
        return processFully(l, r, gain, frequency, high, sampleRate);
    }
    // Advances the shelf by one sample that it passes on unchanged and returns true, or returns
    // false having changed nothing. A shelf resting at the identity (between two looks at the
    // target) gives back exactly the non-zero finite values it gets while its history is finite:
    // its products are zeros and adding them leaves such a value's bits as they were. Most bands
    // of a song are no shelf, and their six filters in series were most of the stage's time.
    bool passUnchanged(float l, float r, double sampleRate) noexcept {
        if (!(identity && settled && counter != 0 && sampleRate == configuredRate)) return false;
        if (!(nonZeroFinite(l) && nonZeroFinite(r))) return false;
        // Two samples passed on in a row leave only their own finite values in the history.
        if (passedRun < 2) {
            if (!historyFinite()) return false;
            ++passedRun;
        }
        counter = (counter + 1) % 16;
        std::memcpy(history.x2, history.x1, sizeof history.x2);
        std::memcpy(history.y2, history.y1, sizeof history.y2);
        history.x1[0] = history.y1[0] = static_cast<double>(l);
        history.x1[1] = history.y1[1] = static_cast<double>(r);
        return true;
    }
    void reset() noexcept { *this = DynamicEQShelf{}; }

    // Whether the shelf could hand over its history to its caller while it passes samples on:
    // resting at the identity with the identity as its target, set up for this rate, its history
    // finite. While the gain it is given stays exactly 1, no look at the target changes anything,
    // and each sample it passes on (see `passUnchanged`) only moves its history and its counter.
    bool restsAtIdentity(double sampleRate) const noexcept {
        return identity && settled && sampleRate == configuredRate && std::isfinite(sampleRate) &&
               sampleRate >= 8000.0 && target == Coefficients{} && historyFinite();
    }
    // Takes the history back after `passed` non-zero finite pairs went by it unchanged, the newest
    // `newest` and the one before it `before`: the state the shelf would have reached passing each on.
    void takeBackHistory(const double (&newest)[2], const double (&before)[2], uint64_t passed) noexcept {
        if (passed == 0) return;
        if (passed == 1) {
            std::memcpy(history.x2, history.x1, sizeof history.x2);
            std::memcpy(history.y2, history.y1, sizeof history.y2);
        } else {
            std::memcpy(history.x2, before, sizeof history.x2);
            std::memcpy(history.y2, before, sizeof history.y2);
        }
        std::memcpy(history.x1, newest, sizeof history.x1);
        std::memcpy(history.y1, newest, sizeof history.y1);
        counter = static_cast<int>((static_cast<uint64_t>(counter) + passed % 16) % 16);
        passedRun = passed >= 2 ? 2 : std::min(2, passedRun + 1);
    }

    static bool nonZeroFinite(float x) noexcept {
        const float m = std::fabs(x);
        return m > 0.0f && m <= std::numeric_limits<float>::max();
    }

private:
    bool historyFinite() const noexcept {
        double d = 0.0;
        for (int i = 0; i < 2; ++i)
            d += (history.x1[i] - history.x1[i]) + (history.x2[i] - history.x2[i]) + (history.y1[i] - history.y1[i]) +
                 (history.y2[i] - history.y2[i]);
        return d == 0.0;
    }
    std::pair<float, float> processFully(float l, float r, double gain, double frequency, bool high,
                                         double sampleRate) noexcept;
    // One sample of both channels through `currentPair`.
    std::pair<float, float> filter(float l, float r) noexcept {
        const auto in = [](const double(&lanes)[2]) {
            PreciseEQPair v;
            std::memcpy(&v, lanes, sizeof v);
            return v;
        };
        const auto out = [](double(&lanes)[2], PreciseEQPair v) { std::memcpy(lanes, &v, sizeof v); };
        passedRun = 0;
        const PreciseBiquadPairCoefficients& c = currentPair;
        const PreciseEQPair x = {static_cast<double>(l), static_cast<double>(r)};
        const PreciseEQPair x1 = in(history.x1), y1 = in(history.y1);
        const PreciseEQPair y =
            in(c.b0) * x + in(c.b1) * x1 + in(c.b2) * in(history.x2) - in(c.a1) * y1 - in(c.a2) * in(history.y2);
        out(history.x2, x1);
        out(history.x1, x);
        out(history.y2, y1);
        out(history.y1, y);
        return {static_cast<float>(y[0]), static_cast<float>(y[1])};
    }
};

// The reduction laws of one band (gain fractions, 0 = none).
namespace DynamicEQLaw {
// Fixed mode: the range scaled by the amount (whole range at amount 1), at most the circuit's
// maximum; 0 for amounts of 0 or less.
float fixedReduction(float amount, float rangeDB, float maximumReduction);
// The threshold factor of a sensitivity: 10^((0.5 - s) x 12 / 20).
float sensitivityFactor(float sensitivity);
// Reduction once a level exceeds its threshold: min(over x a x 0.82, a x min(depth, maximum)).
float reductionOver(float level, float threshold, float amount, float rangeDB, float maximumReduction);
// The deepest cut of a range, 1 - 10^(-range / 20) with the range held to 0..12 dB, and the
// reduction above with it given.
float rangeDepth(float rangeDB);
float reductionOverDepth(float level, float threshold, float amount, float depth, float maximumReduction);
// The gain fraction added in parallel for a reduction and a direction (-1 cut .. +1 boost):
// a cut applies -R, a boost mirrors the same decibels, at most +3 dB.
float gainFraction(float reduction, float direction);
}  // namespace DynamicEQLaw

class LiveDynamicEQ {
public:
    static constexpr std::array<float, 6> DEFAULT_FREQUENCIES{100.0f, 300.0f, 1500.0f, 3000.0f, 5000.0f, 10000.0f};

    // How each sample's band gains are found: one band after another, or the six side by side in
    // vector lanes (one run of eight, the last two lanes idle), each lane doing the plain form's
    // operations in its order (no fused multiply-add), so both give the same bits. A boost's
    // decibels and the meter's logarithm stay scalar and are taken only for the bands that need them.
    // The lanes kernel also passes a run of bell bands' resting shelves on together, where the
    // plain one passes each by itself.
    enum class Kernel { plain, lanes };
    // The lanes kernel where the target has vector registers for it, else the plain one.
    static Kernel bestKernel() noexcept;

    LiveDynamicEQ() noexcept : LiveDynamicEQ(bestKernel()) {}
    explicit LiveDynamicEQ(Kernel kernel) noexcept;
    Kernel kernel() const noexcept { return kernel_; }

    // Per buffer: detector designs, fixed reductions and whether the stage runs.
    void prepare(const DSPParameterBlock& p, double sampleRate, const std::array<DynamicEQTiming, 6>& timing,
                 bool chainActive) noexcept;
    bool running() const noexcept { return running_; }
    // One sample (only while running).
    void process(float& l, float& r) noexcept;
    // Back to the start values; directions, routings and shelf blends from the published block.
    void reset(const DSPParameterBlock& p) noexcept;
    // The reading of each band for this buffer: dB of its largest gain change, positive for cuts.
    std::array<float, 6> meterDB() const noexcept;
    // The gain each band kept for this buffer: its largest change from 1 (1 when it did not move),
    // the first to reach it where two gains change as much.
    std::array<float, 6> keptGains() const noexcept;
    // From this gain up to (not including) 1, |ln gain| falls strictly as the gain rises (the
    // stage's tests walk every float of the range): of a buffer's cuts in the range the smallest
    // changes most, and no other cut there changes as much. The lanes kernel keeps the smallest
    // and takes its logarithm when the buffer is read.
    static constexpr float METER_CUTS_MONOTONE_FROM = 0.5f;

    // Detector and gain state, readable by tests and meters.
    std::span<const float, 6> envelope() const noexcept { return std::span<const float, 6>(env_.data(), 6); }
    std::span<const float, 6> baseline() const noexcept { return std::span<const float, 6>(base_.data(), 6); }

private:
    // Bands 0-5 and two idle lanes, so the lanes kernel reads one run of eight.
    static constexpr size_t kLanes = 8;
    using LaneFloats = std::array<float, kLanes>;
    using LaneMask = std::array<int32_t, kLanes>;
    // The per-buffer values the lanes kernel reads, band by band (idle lanes 0): the plain form
    // reads the same from the block and its caches on every sample.
    struct LaneSettings {
        LaneFloats fixed{}, amount{}, factor{}, limitedAmount{}, deepest{}, floor{}, trigger{};
        LaneFloats directionTarget{}, midTarget{}, sideTarget{}, blendEnd{};
        LaneFloats attack{}, release{}, baselineRise{}, baselineFall{};
        // Balance mode, mid routing and side routing (-1) or not (0), per band.
        LaneMask balance{}, midRouted{}, sideRouted{};
    };

    // This sample's band gains, added in parallel, into the two deltas; the shelf gains and the
    // kept gains of the meter as they come.
    void bandGainsPlain(const DSPParameterBlock& p, bool shelves, double& deltaL, double& deltaR) noexcept;
    void bandGainsLanes(bool shelves, double& deltaL, double& deltaR) noexcept;
    // One glide step of band b's detector design (none once it rests).
    void glideDetector(size_t b) noexcept;
    // This sample's band signals, detector levels, envelopes, baselines and movements (the lanes
    // form takes the band signals from its caller).
    void detectPlain(const DSPParameterBlock& p, const PreciseEQPair& input) noexcept;
    void detectLanes() noexcept;
    // The meter's largest change from 1 of band b, given this sample's gain; the lanes kernel's
    // form first skips a gain equal to the one it was last given this buffer (its logarithm, and
    // so the comparison, would come out as they did then, with nothing kept since).
    void keepGain(size_t b, float gain) noexcept;
    void keepGainUnlessRepeated(size_t b, float gain) noexcept;
    // Band b's shelf on this sample's mid and side, weighted by the band's routing.
    void runShelf(size_t b, bool high, float& mid, float& side) noexcept;
    // The longest run of shelves that rest at the identity for this whole buffer (lanes kernel);
    // and the run's shelves taking their histories back.
    void gatherRestingShelves(const DSPParameterBlock& p) noexcept;
    void releaseRestingShelves() noexcept;
    std::pair<float, float> auditionPair(int32_t mode, float inL, float inR, float outL, float outR) const noexcept;

    using Coefficients = MasteringDSPMath::PreciseBiquadCoefficients;
    std::array<Coefficients, 6> bandCoeff_{}, bandTarget_{};
    // bandCoeff_ as the two-lane biquad reads them, renewed with each glide step.
    std::array<PreciseBiquadPairCoefficients, 6> bandPair_{};
    // The same two bands at a time (bands 2k and 2k + 1, each coefficient for both channels of
    // each), as the four-lane detector step reads them.
    struct DetectorQuads {
        double b0[4] = {1.0, 1.0, 1.0, 1.0}, b1[4] = {}, b2[4] = {}, a1[4] = {}, a2[4] = {};
    };
    std::array<DetectorQuads, 3> detectorQuads_{};
    // The lanes kernel runs the detectors four lanes a step where the processor has AVX: the
    // same operations in each lane, in the same order (no fused multiply-add), so the same bits.
    bool wideDetectors_ = false;
    // Per band, whether the last glide step left its coefficients bit for bit as they were: with the
    // same target and step every later one would too, so the steps wait for a new target or rate.
    std::array<bool, 6> glideSettled_{};
    // Every detector's glide had settled after the last sample's steps; `prepare` and `reset`
    // clear it with any band's flag, so the lanes kernel need not look at the six.
    bool detectorsSettled_ = false;
    std::array<PreciseStereoEQState, 6> bandStereo_{};
    // Each band's signal, envelope, baseline and movement (idle lanes after the six).
    LaneFloats sampleBandL_{}, sampleBandR_{};
    LaneFloats env_{}, base_{}, movement_{};
    // The gliding values of each band (idle lanes after the six).
    LaneFloats direction_{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    LaneFloats midWeight_{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    LaneFloats sideWeight_{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::array<DynamicEQShelf, 6> shelves_{};
    // Shelves restFirst_ .. restEnd_ - 1 rest at the identity for this buffer as bell bands (their
    // gain is exactly 1), with finite weights that do not glide: each hands back every non-zero
    // finite pair it gets, so the run's shelves all get the same pairs and keep the same last two
    // in their histories. Those are held here once (newest first) with how many went by, in place
    // of five shelves' histories moved on every sample; the shelves take them back before anything
    // else looks at them. Most bands of a song are bells.
    size_t restFirst_ = 0, restEnd_ = 0;
    double restNewest_[2] = {0.0, 0.0}, restBefore_[2] = {0.0, 0.0};
    uint64_t restPassed_ = 0;
    LaneFloats shelfBlend_{};
    // Bit b: band b is a shelf band this buffer (its blend's end is not 0), set by `prepare`.
    uint32_t shelfBands_ = 0;
    std::array<double, 6> shelfGains_{1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    std::array<float, 6> cacheQ_{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    std::array<int32_t, 6> cacheType_{};
    std::array<float, 6> cacheFreq_{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    double cacheRate_ = 0.0;
    int32_t auditionCurrent_ = 0;
    float auditionBlend_ = 0.0f;
    std::array<float, 6> keptGain_{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // |ln keptGain_|, kept beside it: the comparison with each sample's gain needs no logarithm.
    std::array<float, 6> keptAbsLog_{};
    // The last gain the lanes kernel's meter was given this buffer (not a number: none yet).
    std::array<float, 6> lastMeteredGain_{kNone, kNone, kNone, kNone, kNone, kNone};
    // The lanes kernel's smallest cut this buffer from METER_CUTS_MONOTONE_FROM to 1 (1: none)
    // and the sample that first gave it; the sample that gave keptGain_; the samples so far.
    std::array<float, 6> smallestCut_{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::array<uint32_t, 6> smallestCutAt_{}, keptAt_{};
    uint32_t meteredSamples_ = 0;
    static constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
    // The last sensitivity and range of each band with the values the laws give for them: both
    // settings change at most once a buffer, and their powers were taken on every sample.
    std::array<float, 6> factorSensitivity_{kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
    std::array<float, 6> factor_{};
    std::array<float, 6> depthRangeDB_{kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
    std::array<float, 6> depth_{};
    static constexpr float kUnset = -1.0e30f;

    Kernel kernel_;
    LaneSettings lanes_{};
    // Whether every direction and weight glide (and every shelf blend) held its target's bits when
    // the buffer began, with finite steps: the targets hold for the buffer, so each glide would
    // give its own bits back on every sample, and the lanes kernel skips them.
    bool glidesRest_ = false;
    bool blendsRest_ = false;

    // This buffer's settings.
    const DSPParameterBlock* block_ = nullptr;
    std::array<DynamicEQTiming, 6> timing_{};
    std::array<float, 6> fixed_{};
    std::array<float, 6> frequency_{};
    bool movementTracking_ = false;
    bool running_ = false;
    double rate_ = 48000.0;
    double kEQ_ = 0.0;
    float kC_ = 0.0f;
    // Both glide steps are finite, so a glide that holds its end's bits may skip its step.
    bool stepsFinite_ = false;
    float auditionStep_ = 0.0f;
};

}  // namespace velmar::live
