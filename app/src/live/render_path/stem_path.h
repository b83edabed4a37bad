#pragma once
// The per-stem section of the live render callback: each stem of a stem session runs gain, up to
// seven EQ bands, nine-band resonance smoothing, a three-band compressor with a 3 ms lookahead
// line and band-limited 2x-oversampled saturation, and the stems are summed under the mix
// headroom. In stereo stem-EQ mode the four separated sources only get their EQ, and their EQ
// changes are added to the untouched stereo song.
//
// Render thread only, except construction. Every state array, line and ring is allocated in the
// constructor; prepare, process, finish and reset never allocate, lock or wait. The analyzer
// rings are relaxed atomics that a main-thread pump reads behind the published index and total.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "live/dsp/compressor_level_reference.h"
#include "live/dsp/live_filter_states.h"
#include "live/dsp/mastering_dsp_math.h"
#include "live/dsp/saturator_math.h"
#include "live/render_path/stem_controls.h"
#include "live/stages/bus_compressor_stage.h"
#include "live/stages/input_stages.h"
#include "live/state/realtime_records.h"

namespace velmar::live {

// One stem's audio as the render thread reads it this buffer.
struct StemSourceView {
    const float* l = nullptr;
    const float* r = nullptr;
    int64_t length = 0;  // frames readable from both channels
    float gain = 1.0f;   // linear; the solo mask in stereo stem-EQ mode
};

// What one buffer of the stem path is given.
struct StemBufferInput {
    const VelmarStemEQSnapshot* snapshot = nullptr;
    std::array<StemSourceView, STEM_MAX> stems{};
    int stemCount = 0;       // stems of the acquired mix (clamped to 0..12)
    float headroom = 1.0f;   // linear
    bool stereoEQ = false;
    int auditionMode = 0;    // stereo stem EQ: 0 mix, 1 solo, 2 delta
    uint32_t analyzedMask = 0;
    double sampleRate = 48000.0;
    float energyCoefficient = 0.0f;  // auto gain energy smoothing per sample
    float gainStep = 0.0f;           // auto gain step per sample
};

// The per-stem meter values of one buffer.
struct StemBufferReport {
    int stemCount = 0;
    std::array<float, STEM_MAX> smallestGain{};   // compressor, linear (1 = no reduction)
    std::array<float, STEM_MAX> peak{};           // largest output level, linear
    std::array<float, STEM_MAX> resonanceDB{};    // largest resonance cut
    std::array<float, STEM_MAX * STEM_RESONANCE_BANDS> bandDB{};  // largest cut per band
};

class StemPath {
public:
    static constexpr int LOOKAHEAD_CAPACITY = 2048;
    static constexpr int LINE_FRAME = 11;
    static constexpr int OVERSAMPLER_LATENCY = 31;  // processing revision 1
    static constexpr int ANALYZER_RING = 8192;

    // Lookahead of the stem compressors: round(0.003 x rate), held to 0..2047 frames.
    static int lookaheadFrames(double sampleRate) noexcept;
    // Frames every stem is late at the chain input: the lookahead plus the oversampler latency.
    static int latencyFrames(double sampleRate) noexcept { return lookaheadFrames(sampleRate) + OVERSAMPLER_LATENCY; }

    StemPath();
    ~StemPath();
    StemPath(const StemPath&) = delete;
    StemPath& operator=(const StemPath&) = delete;

    // Per buffer, before the first frame: decodes the snapshot's controls, derives the timings and
    // starts the meter accumulators.
    void prepare(const StemBufferInput& input) noexcept;

    struct Frame {
        float l = 0.0f, r = 0.0f;              // chain input
        float listenL = 0.0f, listenR = 0.0f;  // what the listened resonance stages removed
    };
    // One frame at source position `position` (`valid` when it lies inside the playable range);
    // `songL`, `songR` are the stereo song's own pair there (stereo stem-EQ mode only).
    Frame process(int64_t position, bool valid, float songL, float songR) noexcept;

    // The resonance listen crossfade on the faded output pair; `fade` is the song fade gain.
    void crossfadeListen(float& left, float& right, const Frame& frame, float fade) noexcept;
    float listenBlend() const noexcept { return resListenBlend_; }
    uint32_t listenHeldMask() const noexcept { return resListenHeldMask_; }

    // End of a buffer: the meter values gathered, then the listen state cleared once nothing is
    // listened to and the crossfade has died away.
    const StemBufferReport& finishBuffer() noexcept;
    const StemBufferReport& report() const noexcept { return report_; }

    // Back to the start values. The resonance detectors, the stereo stem-EQ solo gains and
    // audition weights and the analyzer rings are left as they are.
    void reset() noexcept;

    // The analyzer rings of stem s (post-EQ, left and right channel), its next write index and the
    // samples written so far.
    const std::atomic<float>* analyzerLeft(int stem) const noexcept;
    const std::atomic<float>* analyzerRight(int stem) const noexcept;
    int32_t analyzerWrite(int stem) const noexcept;
    int64_t analyzerTotal(int stem) const noexcept;

    // Read-only views for checks.
    const StemRenderControlCache& controls() const noexcept { return cache_; }
    float resonanceEnvelopeRise(int stem, int band) const noexcept;

private:
    struct State;
    struct Delay;

    void processResonance(int s, float& l, float& r, float& removedL, float& removedR) noexcept;
    void processCompressor(int s, float& l, float& r) noexcept;
    void processSaturation(int s, float& l, float& r) noexcept;

    std::unique_ptr<State> state_;
    StemRenderControlCache cache_;
    StemBufferInput input_{};
    StemBufferReport report_{};

    // Per-buffer timing.
    int stemCount_ = 0;
    int lookahead_ = 0;
    double k4_ = 0.0;
    float k4f_ = 0.0f, k10_ = 0.0f, k25_ = 0.0f, k12_ = 0.0f, k15_ = 0.0f;
    double referenceCoefficient_ = 0.0;
    float dcPole_ = 0.0f;
    std::array<float, 3> peakAttack_{}, peakRelease_{}, rmsAttack_{}, rmsRelease_{};
    GlueSidechain::Coefficients sidechain_{};
    MasteringDSPMath::BiquadCoefficients lp180_, hp180_, lp3500_, hp3500_;
    double designedRate_ = 0.0;
    uint32_t bufferListenMask_ = 0;   // the stems heard in the listen signal this buffer
    uint32_t loadedListenMask_ = 0;   // what the snapshot asked for this buffer
    float listenTarget_ = 0.0f;

    // Per-buffer resonance values of each stem, and each band's largest cut fraction so far.
    struct ResonanceLimits {
        float threshold = 0.0f;        // dB, eased by the amount
        float thresholdLinear = 1.0f;
        float largestCut = 0.0f;       // dB
        float largestFraction = 0.0f;  // 1 - 10^(-largestCut / 20)
    };
    std::array<ResonanceLimits, STEM_MAX> resonanceLimits_{};
    std::array<float, STEM_MAX * STEM_RESONANCE_BANDS> largestFraction_{};

    // Stereo stem EQ and the listen crossfade (kept across resets except the listen pair).
    std::array<float, 4> stereoEQSoloGains_{1.0f, 1.0f, 1.0f, 1.0f};
    float stereoEQMixWeight_ = 1.0f, stereoEQSoloWeight_ = 0.0f, stereoEQDeltaWeight_ = 0.0f;
    float resListenBlend_ = 0.0f;
    uint32_t resListenHeldMask_ = 0;
};

}  // namespace velmar::live
