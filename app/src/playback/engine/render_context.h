#pragma once
// The per-buffer context of the render callback, shared by the files that implement the chain's
// stages. Render thread only.
#include <bit>
#include <cstdint>

#include "playback/engine/realtime_engine.h"

namespace velmar::playback {

// Whether one step of the one-pole glide `value += (target - value) * step` gives `value` back
// with its own bits. The step is then a fixed point: with the buffer's target and step every later
// one gives the same bits too, so the glide can be left out for the rest of the buffer. Most
// controls rest at (or stall a rounding short of) their targets on nearly every buffer.
inline bool glideRests(float value, float target, float step) noexcept {
    const float next = value + (target - value) * step;
    return std::bit_cast<uint32_t>(next) == std::bit_cast<uint32_t>(value);
}

// Everything one buffer derives once from its parameter copy and its audio.
struct RealtimeEngine::RenderContext {
    const DSPParameterBlock* block = nullptr;
    double sr = 44100.0;
    uint32_t frameCount = 0;
    bool processing = false;
    int32_t revision = 1;
    const StemMix* mix = nullptr;
    int stemCount = 0;
    int inputEQBandCount = 0;

    // Linear-phase EQ of this buffer.
    const LinearEQBlock* linearEQ = nullptr;
    bool linearEQEnabled = false;
    int ringLength = EQ_DELAY_LENGTH;
    int eqLatency = 0;  // e_EQ, 0 <= eqLatency <= ringLength

    // The EQ rings' place after `index` and the place `eqLatency` behind it, for an index in
    // [0, ringLength): the remainders of the plain forms without a division on every sample.
    int ringAfter(int index) const noexcept { return index + 1 == ringLength ? 0 : index + 1; }
    int ringBehind(int index) const noexcept {
        const int place = index - eqLatency + ringLength;
        return place >= ringLength ? place - ringLength : place;
    }

    // Latencies the stages report for this buffer (frames).
    int clarityLatency = 0;                  // Nc
    int colourDelay = 0;                     // Dc, 0 below revision 2
    double colourOversamplingLatency = 0.0;
    double busCompressorDelay1 = 0.0;        // c1
    double busCompressorDelay2 = 0.0;        // c2
    double dynamicsEngagement = 0.0;
    double limiterLookaheadSamples = 0.0;
    bool adaptiveLimiterActive = false;

    // Playing range.
    int64_t trimStart = 0, trimEnd = 1;      // T0, T1
    int64_t playStart = 0, playEnd = 1;      // S, E
    bool wrapping = false;
    int64_t seam = 1;                        // D
    int64_t fadeInFrames = 0, fadeOutFrames = 0;
    float fadeInPower = 1.0f, fadeOutPower = 1.0f;
    int64_t trimmedLength = 1;               // C

    float auditionGlide = 0.0f;              // a
    bool auditionGainsRest = false;          // both audition gains' glides rest (glideRests)
    float monitorFadeStep = 0.0f;            // m

    live::HeadphoneOutputStage::Buffer headphone;

    // ---- Tone stages ----
    double kEQ = 0.0;               // 4 ms coefficient glide per sample
    float kC = 0.0f;                // 10 ms control smoothing per sample
    bool controlsRest = false;      // every glide of smoothControls rests (glideRests) this buffer
    bool dcOn = false, rumbleOn = false, clickOn = false;
    float clickThreshold = 0.42f, clickMix = 0.0f;
    StereoFrame preEQ{0.0f, 0.0f};  // the pair before the input-position biquads
    bool linearInputAfterBiquads = false;
    int linearTapCount = 1;         // n
    float linearBlendStep = 0.0f;
    bool deMudOn = false, harshnessOn = false;
    float mudEnvelopeCoeff = 0.0f, harshEnvelopeCoeff = 0.0f;

    // ---- Meters ----
    // The analyzer pairs of the current frame, the stages' gain accumulators and their reports.
    live::MeterBufferContext meters;
};

}  // namespace velmar::playback
