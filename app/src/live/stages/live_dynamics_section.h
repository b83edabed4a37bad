#pragma once
// The dynamics section of the live chain: two three-band bus compressors in series and the Impact
// transient shaper on one shared 180 / 3500 Hz split, mixed back against the section's input with
// a section-wide engagement. Thresholds are level-relative: each follows its stage input's running
// 3-second level relative to the reference level the settings were computed for.
//
// The render callback calls `beginBuffer` at the top of a buffer, `process` per sample and
// `endBuffer` for the reports. Nothing allocates or locks after construction.
#include <array>
#include <cstdint>
#include <utility>

#include "live/dsp/compressor_level_reference.h"
#include "live/dsp/realtime_crossovers.h"
#include "live/stages/bus_compressor_stage.h"
#include "live/state/realtime_records.h"

namespace velmar::live {

// The section's three-band split: low (below 180 Hz, phase-aligned by the 3.5 kHz pair), mid and
// high (the rest split at 3.5 kHz), each filter two identical transposed direct form II sections
// in series per channel. The filters that share an input run side by side in four float lanes
// (left and right of two filters), each lane the plain sections' operations in their order, so
// the bands have the bits of the filters run one by one.
class LiveDynamicsBandSplit {
public:
    using Pair = std::pair<float, float>;
    struct Bands {
        Pair low, mid, high;
    };
    // Per buffer: the crossovers' coefficients in lane order.
    void prepare(const RealtimeCrossovers& crossovers) noexcept;
    Bands split(Pair input) noexcept;
    // The same bands in lanes, as the bus compressors take them.
    BusCompressorStage::Bands splitLanes(Pair input) noexcept;
    void reset() noexcept;

private:
    // One group of four (or eight) lanes: its coefficients and the memories of its two sections.
    template <size_t N>
    struct Group {
        std::array<float, N> b0{}, b1{}, b2{}, a1{}, a2{};
        std::array<float, N> z1[2] = {}, z2[2] = {};
    };
    // Low and rest from the input; then in one group of eight, the low band's two alignment
    // filters (lanes 0-3) and mid and high from the rest (lanes 4-7): both take the first group's
    // output, so they step side by side, one register a value in an AVX build.
    Group<4> input_;
    Group<8> alignRest_;
};

class LiveDynamicsSection {
public:
    // The published settings the section reads.
    struct Settings {
        bool enabled = false;
        float thresh = -60.0f, ratio = 1.0f;
        bool compRMS = false;
        float comp2Thresh = -60.0f, comp2Ratio = 1.0f;
        bool comp2RMS = false;
        float compReferenceDB = -20.0f;
        int32_t processingRevision = 1;
        // Low attack, low sustain, mid attack, mid sustain, high attack, high sustain (-1..1).
        std::array<float, 6> impact{};

        // The dynamics fields of a published parameter block.
        static Settings from(const DSPParameterBlock& b) noexcept {
            return {b.processingOn != 0, b.thresh, b.ratio, b.compRMS != 0, b.comp2Thresh, b.comp2Ratio,
                    b.comp2RMS != 0, b.compReferenceDB, b.processingRevision,
                    {b.impactLowAttack, b.impactLowSustain, b.impactMidAttack, b.impactMidSustain,
                     b.impactHighAttack, b.impactHighSustain}};
        }
    };

    struct Reports {
        float compressionDB = 0.0f;  // positive reduction of the buffer's deepest gain
        bool impactActive = false;   // the Impact values below are reported only then
        std::array<float, 3> impactDB{};
    };

    // The lookahead of both stages: clamp(round(0.003 x rate), 0, 1023).
    static int lookaheadFrames(double sampleRate) noexcept;

    // Render thread, top of a buffer. `crossovers` must stay valid until the buffer ends.
    void beginBuffer(const Settings& settings, double sampleRate, const RealtimeCrossovers& crossovers) noexcept;
    std::pair<float, float> process(float left, float right) noexcept;
    Reports endBuffer() const noexcept;
    // The smallest product of the two stages' band gains in this buffer (1 when neither cut).
    float bufferGain() const noexcept { return meterGain_; }
    // The chain reset of the section.
    void reset() noexcept;

    // The delay the section currently adds (both stages' effective delay times the engagement).
    double latencyFrames() const noexcept;
    bool running() const noexcept { return runs_; }
    float engagement() const noexcept { return dynamicsEngagement_; }
    const BusCompressorStage& stage1() const noexcept { return busCompressor1_; }
    const BusCompressorStage& stage2() const noexcept { return busCompressor2_; }
    std::array<float, 3> impactGains() const noexcept { return {impactGain_[0], impactGain_[1], impactGain_[2]}; }

private:
    using Pair = std::pair<float, float>;

    BusCompressorStage busCompressor1_;
    BusCompressorStage busCompressor2_;
    CompressorLevelReference compReference_;
    CompressorLevelReference comp2Reference_;
    float smoothCompThreshold_ = -60.0f;
    float smoothComp2Threshold_ = -60.0f;
    float dynamicsEngagement_ = 0.0f;
    bool dynamicsWarm_ = false;
    bool controlSmoothingReady_ = false;
    LiveDynamicsBandSplit split_;
    // Low, mid, high and an idle fourth lane, so the three bands step side by side: the fast
    // envelopes in lanes 0-3, the slow ones in lanes 4-7, so both step as one group of eight.
    std::array<float, 8> impactEnvelopes_{};
    std::array<float, 4> impactTarget_{1.0f, 1.0f, 1.0f}, impactGain_{1.0f, 1.0f, 1.0f};
    int impactGainCounter_ = 0;

    // Per-buffer values.
    Settings settings_;
    BusCompressorStage::Controls controls1_, controls2_;
    BusCompressorStage::Timing timing_;
    GlueSidechain::Coefficients sidechain_;
    bool wanted1_ = false, wanted2_ = false, impactActive_ = false, runs_ = false;
    // Each stage's amount target rests at 0 this buffer (BusCompressorStage::amountRestsAtZero).
    bool amountRests1_ = false, amountRests2_ = false;
    // Each stage's controls rested on this buffer's last sample (BusCompressorStage::controlsRested).
    bool rested1_ = false, rested2_ = false;
    float sectionTarget_ = 0.0f;
    float controlStep_ = 1.0f, transitionStep_ = 1.0f;
    double referenceCoefficient_ = 0.0;
    // The envelopes' rise and fall coefficients in their lanes (fast, then slow).
    std::array<float, 8> impactRise_{}, impactFall_{};
    float impactStep_ = 0.0f;
    float meterGain_ = 1.0f;
    std::array<float, 4> impactMeter_{1.0f, 1.0f, 1.0f};
};

}  // namespace velmar::live
