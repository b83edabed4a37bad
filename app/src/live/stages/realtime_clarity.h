#pragma once
// The clarity processor: a short-time Fourier enhancer. Every quarter frame it analyses the last
// frame of the stereo signal, lifts bins that sit below their one-octave spectral mean (masked
// detail) and trims bins that stick out above it, with a tilt, range limits and transient
// protection, and resynthesises only the change by overlap-add (sqrt-Hann analysis and synthesis
// windows, 75 % overlap). The same transform applies the 64-point spectrum-match curve. The
// processor is also the latency-matched delay (one frame) of the unprocessed comparison path.
//
// Frame sizes are 512..8192 (about 40 ms of audio); the transforms for all five sizes are planned
// at construction, so a rate change never plans on the render thread. Every other method is for
// the render thread and never allocates.
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace velmar::live {

// The clarity settings after clamping (amount 0..1, tilt -1..1, boost 0..3 dB, cut 0..6 dB,
// low edge 300..10000 Hz, high edge 375..20000 Hz and at least 1.25 x the low edge; non-finite
// values take the defaults below).
struct ClarityStageSettings {
    bool enabled = false;
    double amount = 0.3, tilt = 0.25, maxBoostDB = 1.5, maxCutDB = 3.0, lowHz = 300.0, highHz = 20000.0;

    ClarityStageSettings sanitized() const;
};

class RealtimeClarity {
public:
    static constexpr int MAX_FRAME = 8192;
    static constexpr int METER_BANDS = 32;
    static constexpr int MATCH_POINTS = 64;
    static constexpr int WARM_FRAMES = 240;

    // Plans the transforms of every frame size and allocates all working memory. Main thread.
    RealtimeClarity();
    ~RealtimeClarity();
    RealtimeClarity(const RealtimeClarity&) = delete;
    RealtimeClarity& operator=(const RealtimeClarity&) = delete;

    // The frame size (= latency in samples) for a rate: 2^ceil(log2(0.04 x rate)) within
    // 512..8192 (2048 at 44.1 and 48 kHz).
    static int frameSize(double sampleRate);

    // Per buffer. A rate that changes the frame size or the rate resets the processor.
    void prepare(double sampleRate, const ClarityStageSettings& settings, bool active, bool listen,
                 int32_t processingRevision) noexcept;
    // Per buffer: the 64 match gains in dB (clamped to +-6, non-finite as 0; all 0 when not
    // active).
    void prepareMatch(const float* curve, bool active) noexcept;

    // One sample pair, delayed by `latencyFrames`, with the change added.
    std::pair<float, float> process(float left, float right) noexcept;
    // The pair stored `latencyFrames` samples ago by this call; call before `process` in the
    // same sample (only `process` advances the position).
    std::pair<float, float> delayOriginal(float left, float right) noexcept;

    float meterDB(int band) const noexcept { return meter[static_cast<size_t>(band)]; }
    // The clarity target and the applied clarity gain of a bin (0..N/2) after the last frame, dB.
    float targetDB(int bin) const noexcept { return target_[static_cast<size_t>(bin)]; }
    float appliedGainDB(int bin) const noexcept { return appliedGain_[static_cast<size_t>(bin)]; }
    void reset() noexcept;

    int32_t processingRevision = 1;
    int framesSeen = 0;
    int latencyFrames = 2048;
    double rate = 48000.0;
    int cursor = 0;
    int hopCounter = 0;
    ClarityStageSettings settings;
    bool active = false;
    bool matchActive = false;
    std::array<float, MATCH_POINTS> matchCurve{};
    bool listen = false;
    float listenBlend = 0.0f;
    float previousEnergy = 0.0f;
    int hold = 0;
    int warmFrames = 0;
    std::array<float, METER_BANDS> meter{};

private:
    struct Transforms;

    void configureWindow() noexcept;
    void renderFrame() noexcept;

    std::unique_ptr<Transforms> transforms_;
    std::vector<float> inputL_, inputR_, outputL_, outputR_, dryL_, dryR_;
    std::vector<float> window_;
    std::vector<float> smoothPower_, slowPower_, levels_, prefix_, appliedGain_, target_, matchGain_;
    std::vector<int> bandIndex_;
    std::array<float, 24> bandEnergy_{}, previousBandEnergy_{};
    std::array<int, 24> bandHold_{};
};

}  // namespace velmar::live
