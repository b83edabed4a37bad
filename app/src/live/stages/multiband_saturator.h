#pragma once
// The three-band saturator of the colour stage: the signal is split at two crossovers (the
// recursive Linkwitz-Riley split, the 513-tap linear-phase split, or the precision split from
// the convolver crossfaded with the recursive one), each band is saturated at 1x, 2x or 4x with
// only what the shaper adds generated at the oversampled rate, DC-blocked, shaped by its
// character's tone shelf, and the bands are summed and optionally RMS-matched to the input.
//
// Threads: construct, and publish kernels, on the main thread; beginBuffer, process, skip and
// the meter reads on the render thread; reset on the thread that resets the chain. Nothing
// allocates or locks after construction.
#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "live/dsp/live_filter_states.h"
#include "live/dsp/mastering_dsp_math.h"
#include "live/dsp/saturator_math.h"
#include "live/state/slot_exchange.h"

namespace velmar::live {

// The published settings of one buffer.
struct MultibandSaturatorParameters {
    bool multiband = false;    // processing on and the three-band saturator requested
    bool linearPhase = false;  // the linear-phase split (513 taps below revision 2, precision from 2)
    bool autoGain = false;
    int32_t oversample = 2;    // 1, 2 or 4
    int32_t processingRevision = 1;
    SaturatorMath::SplitCoefficients split;
    std::array<SaturatorMath::BandShaper, 3> shapers;
    std::array<MasteringDSPMath::BiquadCoefficients, 3> shelves;
    float energyCoeff = 0.0f;  // exp(-1 / (0.75 x rate))
    float compAlpha = 0.0f;    // 1 - exp(-1 / (0.2 x rate))
    double sampleRate = 44100.0;
};

// The six outputs of the precision convolver for one sample.
struct PrecisionSplitValues {
    float lowpass1Left = 0.0f, lowpass1Right = 0.0f;
    float lowpass2Left = 0.0f, lowpass2Right = 0.0f;
    float dryLeft = 0.0f, dryRight = 0.0f;
};

// The two 513-tap low-pass kernels of the short linear-phase split.
struct SaturatorKernels {
    std::array<float, SaturatorMath::FIRState::TAPS> lower{};
    std::array<float, SaturatorMath::FIRState::TAPS> upper{};
};

class MultibandSaturator {
public:
    MultibandSaturator() { reset(); }
    MultibandSaturator(const MultibandSaturator&) = delete;
    MultibandSaturator& operator=(const MultibandSaturator&) = delete;

    // Main thread: hands new 513-tap kernels to the render thread through a three-slot exchange;
    // the render thread copies them at the start of its next buffer, so a kernel is never
    // rewritten while it convolves with it. False (nothing published) unless both have 513 taps.
    bool publishKernels(std::span<const float> lower, std::span<const float> upper) noexcept;

    // Render thread, once per buffer before any process call: takes the settings and the newest
    // kernels, and clears the buffer's meters.
    void beginBuffer(const MultibandSaturatorParameters& parameters) noexcept;

    // One stereo sample of the stage pair. precisionBlend (0..1) crossfades the recursive split
    // toward the precision split (revision 2 and above); `precision` are the convolver outputs.
    std::pair<float, float> process(float left, float right, const PrecisionSplitValues& precision,
                                    float precisionBlend) noexcept;

    // A sample on which the path does not run: the next run starts from cleared filters.
    void skip() noexcept { wasActive = false; }

    // After the buffer: whether the path ran, and the RMS of what band b added relative to its input.
    bool ranThisBuffer() const noexcept { return meterCount >= 1; }
    float bandDensity(int band) const noexcept;

    // Samples of delay the path adds at oversampling factor F: 0 at 1x, L2 at 2x, 1.5 L2 at 4x
    // (L2 = 31, or 63 in revision 3), plus 256 with the 513-tap split below revision 2.
    static double latencySamples(int32_t oversample, int32_t processingRevision, bool linearPhase) noexcept;

    void reset() noexcept;

    // Render thread: the kernels the 513-tap split uses in this buffer.
    const SaturatorKernels& kernelsInUse() const noexcept { return kernels; }

    // State visible for checks.
    bool wasActive = false;
    std::array<MasteringDSPMath::BiquadCoefficients, 3> shelfCurrent{};

private:
    struct BandChannel {
        ColorOversampler oversampler;
        ColorOversampler oversampler4;
        ColorFourTimesDryDelay dry4;
        CorrectionDCBlock dc;
        SaturatorMath::ADAAState adaa;
        LiveBiquadState shelf;
    };

    std::pair<float, float> shapeBand(float x, const SaturatorMath::BandShaper& shaper, BandChannel& state,
                                      const MasteringDSPMath::BiquadCoefficients& shelf) noexcept;
    void startRun() noexcept;

    TripleSlot<SaturatorKernels> kernelExchange;
    SaturatorKernels kernels;
    MultibandSaturatorParameters params;
    std::array<MasteringDSPMath::BiquadCoefficients, 3> shelfTarget{};
    std::array<SaturatorMath::BandShaper, 3> shapers{};
    int32_t revision = 1;
    int32_t factor = 2;
    float shelfStep = 0.0f;
    float dcCoefficient = 0.0f;
    double preciseEnergyCoeff = 0.0;
    double preciseCompAlpha = 0.0;

    SaturatorMath::Splitter splitterL, splitterR;
    SaturatorMath::FIRState firL, firR;
    std::array<BandChannel, 3> bandsL{}, bandsR{};

    float inputEnergy = 0.0f, outputEnergy = 0.0f, compGain = 1.0f, compTarget = 1.0f;
    int compCounter = 0;
    ColorGainCompensation preciseGain;

    std::array<double, 3> meterInput{}, meterResidual{};
    int meterCount = 0;
};

}  // namespace velmar::live
