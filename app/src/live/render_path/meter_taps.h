#pragma once
// The measuring taps of the live render callback: the eight analyzer rings of the spectrum
// displays, the decimated stereo-scope rings (full band and four bands), the K-weighted loudness
// energy, the output true peak, the energy sums of the stereo meters, the sample peak of the heard
// output, and the per-buffer gain accumulators of the dynamic stages. Once per buffer the taps
// merge eighteen buffer meters into the shared real-time state and hand the stages' own reports
// over in a fixed order.
//
// Threads: the render thread writes the rings and runs every tap; the main thread reads the rings
// behind the published write index. Ring slots are relaxed atomic floats, so no plain float is
// ever shared between the threads; the index and total published with release order make the
// samples before them visible. Nothing here allocates, locks or waits after construction.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "live/dsp/live_filter_states.h"
#include "live/dsp/live_peak_detector.h"
#include "live/dsp/mastering_dsp_math.h"
#include "live/state/realtime_atomics.h"

namespace velmar::live {

// A fixed ring of floats shared between the render thread (writer) and the main thread (reader).
class RelaxedFloatRing {
public:
    explicit RelaxedFloatRing(size_t size);
    size_t size() const noexcept { return size_; }
    void store(size_t index, float value) noexcept { slots_[index].store(value, std::memory_order_relaxed); }
    float load(size_t index) const noexcept { return slots_[index].load(std::memory_order_relaxed); }
    // The slots themselves, for readers that copy behind the published index (load them relaxed).
    const std::atomic<float>* slots() const noexcept { return slots_.get(); }
    // The same slots for the writer, which may keep the pointer (the ring never moves them).
    std::atomic<float>* writableSlots() noexcept { return slots_.get(); }
    // Zeroes every slot (main thread while nothing renders, or the render thread).
    void fill(float value) noexcept;

private:
    std::unique_ptr<std::atomic<float>[]> slots_;
    size_t size_;
};

// The pairs a frame of the chain leaves for the analyzer: before the EQ, after the dynamic EQ,
// the colour stage's input and what the colour stage adds.
struct AnalyzerTapFrame {
    float preL = 0.0f, preR = 0.0f;
    float postL = 0.0f, postR = 0.0f;
    float colourInputL = 0.0f, colourInputR = 0.0f;
    float colourAddedL = 0.0f, colourAddedR = 0.0f;
};

// Per-buffer gain accumulators the stages lower (or, for the dynamic EQ, replace by the held gain)
// while the frames run; all start at 1.
struct StageGainAccumulators {
    float compressorGain = 1.0f;                 // smallest product of the two bus compressors' gains
    float bassGain = 1.0f;                       // smallest bass-control gain
    float smoothingGain = 1.0f;                  // smallest smoothing-bank band gain
    std::array<float, 6> dynamicEQGain{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};  // held gain per band

    void noteCompressorGain(float gain) noexcept { compressorGain = gain < compressorGain ? gain : compressorGain; }
    void noteBassGain(float gain) noexcept { bassGain = gain < bassGain ? gain : bassGain; }
    void noteSmoothingGain(float gain) noexcept { smoothingGain = gain < smoothingGain ? gain : smoothingGain; }
};

// What the stages report after a buffer (the values their own modules define). Each group is sent
// only when its flag or count says the stage ran (the clarity curve and the air reduction once
// their stage has filled them in); the defaults send nothing, so a stage that reports to the
// shared state itself is never overwritten here.
struct StageMeterReports {
    static constexpr int MAX_STEMS = 12;
    static constexpr int STEM_BANDS = 9;
    static constexpr int SMOOTHING_BANDS = 24;
    static constexpr int CLARITY_BANDS = 32;

    int stemCount = 0;  // stems s < min(stemCount, 12) report
    std::array<float, MAX_STEMS> stemGR{}, stemPeak{}, stemResonance{};
    std::array<std::array<float, STEM_BANDS>, MAX_STEMS> stemBand{};
    bool smoothingActive = false;
    std::array<float, SMOOTHING_BANDS> smoothingBandDB{};
    bool clarityReported = false;
    std::array<float, CLARITY_BANDS> clarityBandDB{};
    bool airReported = false;
    float airReductionDB = 0.0f;
    int colourCount = 0;
    float colourDensity = 0.0f;
    int analogDepthCount = 0;
    float analogDepthAddedRatio = 0.0f;
    float analogDepthMotionDB = 0.0f;
    int saturationCount = 0;
    std::array<float, 3> saturationDensity{};
    bool impactActive = false;
    std::array<float, 3> impactDB{};
};

// The per-stem meters of one buffer, accumulated while the frames run by the per-stem path of a
// stem session (the hook that path fills; nothing else writes here). `count` is the number of
// stems in the buffer's mix (at most 12); the end of the buffer turns the accumulators of stems
// 0 .. count - 1 into the stem reports.
struct StemMeterAccumulators {
    static constexpr int MAX_STEMS = StageMeterReports::MAX_STEMS;
    static constexpr int BANDS = StageMeterReports::STEM_BANDS;

    int count = 0;
    std::array<float, MAX_STEMS> smallestGain{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                              1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};  // compressor
    std::array<float, MAX_STEMS> largestLevel{};         // linear output peak
    std::array<float, MAX_STEMS> largestResonanceDB{};   // deepest resonance cut
    std::array<std::array<float, BANDS>, MAX_STEMS> bandReductionDB{};

    void noteGain(int stem, float gain) noexcept {
        if (valid(stem) && gain < smallestGain[index(stem)]) smallestGain[index(stem)] = gain;
    }
    void noteLevel(int stem, float level) noexcept {
        if (valid(stem) && level > largestLevel[index(stem)]) largestLevel[index(stem)] = level;
    }
    void noteResonance(int stem, float dB) noexcept {
        if (valid(stem) && dB > largestResonanceDB[index(stem)]) largestResonanceDB[index(stem)] = dB;
    }
    // The stem groups of `reports`: gain reduction -20 log10(smallest gain) below 0.9999 (else 0,
    // which reports nothing), the largest level, the deepest resonance cut and the nine bands.
    void fill(StageMeterReports& reports) const noexcept;

private:
    static bool valid(int stem) noexcept { return stem >= 0 && stem < MAX_STEMS; }
    static size_t index(int stem) noexcept { return static_cast<size_t>(stem); }
};

// A ring's published position as the main thread reads it: the total first (acquire), then the
// index, so the index is at least as new as the total (never older).
struct RingPosition {
    int64_t writeIndex = 0;
    int64_t total = 0;
};

// What a reader that last saw `lastTotal` (-1: never) learns from a newer position.
struct RingProgress {
    int64_t fresh = 0;     // samples written since, at most one ring's worth
    bool overrun = false;  // more than a whole ring was written since: the oldest of them are gone
};
RingProgress ringProgress(int64_t lastTotal, int64_t total, int64_t ringLength) noexcept;

// Copies the newest out.size() samples that end just before `writeIndex`, oldest first (at most
// one ring's worth; the rest of `out` is left as it is).
void copyBehind(const RelaxedFloatRing& ring, int64_t writeIndex, std::span<float> out, size_t ringOffset = 0,
                size_t ringLength = 0) noexcept;

// The eighteen buffer meters in their merge order.
using BufferMeters = std::array<float, 18>;

// What the stages of one buffer leave for the meters: the analyzer pairs of the current frame,
// the gain accumulators and the end-of-buffer reports. Lives in the render callback's per-buffer
// context, so every field starts at its neutral value with each buffer.
struct MeterBufferContext {
    AnalyzerTapFrame analyzerTap;
    StageGainAccumulators gains;
    StageMeterReports reports;
    StemMeterAccumulators stems;
};

class LiveMeterTaps {
public:
    static constexpr int ANALYZER_LENGTH = 8192;
    static constexpr int SCOPE_LENGTH = 3600;
    static constexpr int SCOPE_BANDS = 4;
    enum AnalyzerRing : int {
        PRE_L, PRE_R, POST_L, POST_R, COLOUR_INPUT_L, COLOUR_INPUT_R, COLOUR_ADDED_L, COLOUR_ADDED_R, ANALYZER_RINGS
    };

    // Allocates and zeroes every ring (main thread, before any callback).
    LiveMeterTaps();

    // Scope decimation at a rate: max(1, Int(rate / 7500)).
    static int scopeDecimation(double sampleRate) noexcept;
    // A gain-reduction meter of a smallest gain: -20 log10(g) below 0.9999, else 0 (gains at or
    // below 1e-6 read as 120 dB, so a stage that reaches silence never sends an infinity).
    static float reductionDB(float gain) noexcept;
    // A dynamic-EQ meter of a held gain: -20 log10(max(g, 0.001)) when g differs from 1 by more
    // than 1e-4, else 0 (positive values cut, negative boost).
    static float dynamicEQMeterDB(float gain) noexcept;

    // ---- Render thread ----
    // Top of a playing buffer: reads the analyzer and scope flags and the analyzer position,
    // designs the filters when the rate changed, and starts the accumulators.
    void beginBuffer(RealtimeState* state, double sampleRate) noexcept;
    bool analyzerEnabled() const noexcept { return analyzerOn_; }
    bool scopeEnabled() const noexcept { return scopeOn_; }
    // One frame of the eight analyzer rings (only while the analyzer flag is set).
    void writeAnalyzer(const AnalyzerTapFrame& frame) noexcept;
    // The faded output pair of frame k of the buffer: K-weighting, true peak, scope, energy sums.
    void tapOutput(float left, float right, uint32_t frameInBuffer) noexcept;
    // The pair handed to the headphone stage (after the monitor mode, mute and non-finite guard).
    void tapHeard(float left, float right) noexcept;
    // The eighteen values of this buffer with the stages' gain accumulators.
    BufferMeters bufferMeters(const StageGainAccumulators& gains) const noexcept;
    // End of a playing buffer: the stage reports, the buffer meters and the analyzer publication,
    // in that order.
    void endBuffer(uint64_t frameCount, const StageGainAccumulators& gains, const StageMeterReports& reports) noexcept;
    // Chain reset: filter memories and the peak detector; the rings stay as they are.
    void reset() noexcept;

    // ---- Rings (main thread reads behind the published index) ----
    const RelaxedFloatRing& analyzerRing(AnalyzerRing ring) const noexcept { return *analyzer_[ring]; }
    const RelaxedFloatRing& scopeMid() const noexcept { return scopeMid_; }
    const RelaxedFloatRing& scopeSide() const noexcept { return scopeSide_; }
    // Band b occupies entries SCOPE_LENGTH x b ... SCOPE_LENGTH x b + SCOPE_LENGTH - 1.
    const RelaxedFloatRing& scopeBandMid() const noexcept { return scopeBandMid_; }
    const RelaxedFloatRing& scopeBandSide() const noexcept { return scopeBandSide_; }
    static RingPosition analyzerPosition(const RealtimeState* state) noexcept;
    static RingPosition scopePosition(const RealtimeState* state) noexcept;
    // Zeroes the four scope rings (the meter reset).
    void clearScopeRings() noexcept;

private:
    // LANES of the scope's two-section cascades side by side in float lanes, each lane the plain
    // cascade's operations in their order (so each band has the bits of its filters run alone):
    // the coefficients of the lanes and the memories of both sections. Eight lanes hold the first
    // cascades of the mid (lanes 0-3) and of the side (lanes 4-7), each half the same four filters
    // in the same order: one step of eight lanes where the processor has them.
    template <size_t LANES>
    struct ScopeCascadeLanes {
        std::array<float, LANES> b0{}, b1{}, b2{}, a1{}, a2{};
        std::array<float, LANES> z1[2] = {}, z2[2] = {};
        // Lane k takes the filter lanes[k % 4].
        void design(const std::array<const MasteringDSPMath::BiquadCoefficients*, 4>& lanes) noexcept {
            for (size_t lane = 0; lane < LANES; ++lane) {
                const MasteringDSPMath::BiquadCoefficients& c = *lanes[lane % 4];
                b0[lane] = c.b0;
                b1[lane] = c.b1;
                b2[lane] = c.b2;
                a1[lane] = c.a1;
                a2[lane] = c.a2;
            }
        }
        void reset() noexcept {
            for (int section = 0; section < 2; ++section) {
                z1[section] = {};
                z2[section] = {};
            }
        }
    };
    // The four scope bands of the mid and of the side: low (180 Hz low pass), low mid (180 Hz high
    // pass, then 1 kHz low pass), high mid (1 kHz high pass, then 5 kHz low pass), high (5 kHz high
    // pass). The first cascades of the mid and of the side run in one group, the two low passes
    // of each in a second.
    struct ScopeBands {
        std::array<float, 4> mid, side;
    };
    ScopeBands scopeBands(float mid, float side) noexcept;

    void design(double sampleRate) noexcept;

    std::array<std::unique_ptr<RelaxedFloatRing>, ANALYZER_RINGS> analyzer_;
    // Each analyzer ring's slots, in ring order: a frame's eight stores go straight to them.
    std::array<std::atomic<float>*, ANALYZER_RINGS> analyzerSlots_{};
    RelaxedFloatRing scopeMid_{SCOPE_LENGTH}, scopeSide_{SCOPE_LENGTH};
    RelaxedFloatRing scopeBandMid_{SCOPE_LENGTH * SCOPE_BANDS}, scopeBandSide_{SCOPE_LENGTH * SCOPE_BANDS};

    MasteringDSPMath::BiquadCoefficients lp180_, hp180_, lp1k_, hp1k_, lp5k_, hp5k_, kShelf_, kHighpass_;
    double designedRate_ = 0.0;
    ScopeCascadeLanes<8> scopeSplit_;
    ScopeCascadeLanes<4> scopeBandPasses_;
    // The K-weighting's shelf and high-pass memories of both channels side by side (left in lane
    // 0, right in lane 1, the last two lanes idle at 0), each lane the plain biquad's steps.
    struct KWeightingLanes {
        std::array<float, 4> shelfZ1{}, shelfZ2{}, highpassZ1{}, highpassZ2{};
    };
    // The K-weighted pair of a finite pair: the shelf, then the high-pass.
    std::pair<float, float> kWeighted(float left, float right) noexcept;
    KWeightingLanes kWeighting_;
    LivePeakDetector meterPeakDetector_;

    RealtimeState* state_ = nullptr;
    bool analyzerOn_ = false, scopeOn_ = false;
    int64_t analyzerWrite_ = 0, analyzerTotal_ = 0;
    int decimation_ = 1;

    float samplePeak_ = 0.0f, truePeak_ = 0.0f;
    // The buffer's energy sums in pairs, as the output tap adds them two lanes a step: the left's
    // and the right's squares, the mid's and the side's, the pair's energy and the K-weighted
    // energy; and the left times the right.
    std::array<double, 2> sumLR2_{}, sumMS2_{}, sumEK_{};
    double sumLR_ = 0.0;
};

}  // namespace velmar::live
