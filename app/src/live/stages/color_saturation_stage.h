#pragma once
// The colour stage of the live chain: the single-band colour (a character circuit saturating a
// band-limited copy at 2x or 4x, only the correction put back onto a time-aligned dry, then the
// character's tone shelf and an RMS auto-gain) crossfaded with the three-band saturator, plus,
// from processing revision 2, the linear-phase precision band split through the partitioned
// convolver and the matching delay of the whole signal.
//
// The single-band side always delays the signal by its oversampler latency, active or not, so
// switching colour never shifts the signal in time.
//
// Threads: construct on the main thread (it allocates the convolver and the delay line); the
// settings side publishes precision kernels through `precisionSaturation()` and 513-tap kernels
// through `multiband().publishKernels`. beginBuffer, process and the meter reads run on the
// render thread; reset on the thread that resets the chain. process never allocates or locks.
#include <cstdint>
#include <memory>
#include <utility>

#include "live/dsp/live_filter_states.h"
#include "live/dsp/mastering_dsp_math.h"
#include "live/dsp/partitioned_fir.h"
#include "live/dsp/saturator_math.h"
#include "live/stages/multiband_saturator.h"

namespace velmar::live {

// The published settings of one buffer.
struct ColorSaturationParameters {
    bool enabled = false;           // processing on and the mastered side heard
    int32_t processingRevision = 1;
    float drive = 0.0f;             // the shaped drive; 0 when colour is off
    float driveBiasMax = 0.0f;
    float driveMultiplier = 0.0f;
    float driveBlendMax = 0.0f;
    int32_t driveCurve = 1;         // ColorCurve raw value; outside 0..4 reads as firm
    MasteringDSPMath::BiquadCoefficients driveShelf;
    float driveBandLo = 120.0f;     // Hz
    float driveBandHi = 9000.0f;    // Hz
    float driveEnergyCoeff = 0.0f;  // exp(-1 / (0.75 x rate))
    float driveCompAlpha = 0.0f;    // 1 - exp(-1 / (0.2 x rate))
    bool colorDeltaListen = false;
    bool satMultiband = false;
    int32_t satOversample = 2;      // 1, 2 or 4
    // The three-band saturator's own settings (`multiband` is derived here from enabled and
    // satMultiband; oversample, revision and rate are taken from this block).
    MultibandSaturatorParameters saturator;
    double sampleRate = 44100.0;
};

// The double-precision band-limit memories of both channels side by side (left in lane 0, right
// in lane 1), so both channels' filters run as one pair of lanes; the single-precision memories
// stay in each channel's ColorBiquadState.
struct ColorBandLimitLanes {
    typedef double Lanes __attribute__((vector_size(16)));
    Lanes hpZ1{}, hpZ2{}, lpZ1{}, lpZ2{};
};

class ColorSaturationStage {
public:
    // Creates the precision convolver (32,769 taps, mode 1); the stage works without it (the
    // precision split then reads zeros) when it cannot be created.
    ColorSaturationStage();
    // The same with a convolver made elsewhere (null works as above).
    explicit ColorSaturationStage(std::unique_ptr<PartitionedFIR> precisionConvolver);
    ColorSaturationStage(const ColorSaturationStage&) = delete;
    ColorSaturationStage& operator=(const ColorSaturationStage&) = delete;

    // Render thread, once per buffer before process.
    void beginBuffer(const ColorSaturationParameters& parameters) noexcept;
    // One stereo sample after the post-placed EQ; returns the pair for analog depth.
    std::pair<float, float> process(float left, float right) noexcept;
    // A sample on which the chain is bypassed: from revision 2 the precision delay still takes
    // the pair, so the stage resumes in step with the unprocessed path.
    void keepDryAligned(float left, float right) noexcept;

    // The DSP reset; the quality blend starts on the 4x path when `current` asks for the single
    // band at oversampling 4 without the three-band saturator.
    void reset(const ColorSaturationParameters& current) noexcept;

    // After the buffer: whether the single band ran, and the RMS of its correction relative to
    // its dry input.
    bool singleBandRanThisBuffer() const noexcept { return meterCount >= 1; }
    float colorDensity() const noexcept;
    MultibandSaturator& multiband() noexcept { return saturator; }
    const MultibandSaturator& multiband() const noexcept { return saturator; }
    PartitionedFIR* precisionSaturation() noexcept { return convolver.get(); }

    // The precision delay D of this buffer (also applied by the caller to its copy of the
    // unprocessed input), and the stage's current oversampling latency in samples.
    int precisionDelay() const noexcept { return delay; }
    double oversamplingLatency() const noexcept;

    // The aligned dry pair and the added pair (correction x (1 - mode blend)) of the last sample,
    // for the analyzer feed.
    float analyzerDry[2] = {0.0f, 0.0f};
    float analyzerAdded[2] = {0.0f, 0.0f};

    // One correction sample of the single-band circuit (band-limit, shape with ADAA, subtract
    // what went in); revision 3 filters and shapes in double precision.
    static float colorCorrection(float x, const ColorBiquadCoefficients& hp, const ColorBiquadCoefficients& lp,
                                 ColorBiquadState& hpState, ColorBiquadState& lpState, SaturatorMath::ADAAState& adaa,
                                 float shapedDrive, float bias, float biasShaped, float blend,
                                 MasteringDSPMath::ColorCurve curve, int32_t processingRevision) noexcept;

    // State visible for checks.
    float precisionSatBlend = 0.0f;
    int precisionSatWarmup = 0;
    bool precisionSatWasRequested = false;
    float colorQualityBlend = 0.0f;
    float satModeBlend = 0.0f;
    int bandDesigns = 0;  // how often the single-band filters were designed

private:
    struct Channel {
        ColorOversampler oversampler;     // 2x path and the stage's 2x dry alignment
        ColorOversampler oversampler4;    // 4x outer
        ColorOversampler oversampler4In;  // 4x inner
        ColorFourTimesDryDelay dry4;
        ColorBiquadState hp, lp, hp4, lp4;
        SaturatorMath::ADAAState adaa, adaa4;
        CorrectionDCBlock dc, dc4;
        LiveBiquadState shelf;
    };

    std::unique_ptr<PartitionedFIR> convolver;
    PrecisionStereoDelay precisionDry;
    MultibandSaturator saturator;
    Channel channelL, channelR;
    ColorBandLimitLanes preciseBand, preciseBand4;  // the 2x and the 4x path

    ColorSaturationParameters params;
    int32_t revision = 1;
    int32_t factor = 2;
    int precisionLength = 8192;
    int delay = 0;
    bool multibandRequested = false, precisionRequested = false, singleBandRequested = false;
    float modeTarget = 0.0f, qualityTarget = 0.0f;
    float qualityStep = 0.0f, modeStep = 0.0f, shelfStep = 0.0f, precisionStep = 0.0f, dcCoefficient = 0.0f;
    MasteringDSPMath::ColorCurve curve = MasteringDSPMath::ColorCurve::firm;
    float shapedDrive = 1.0f, bias = 0.0f, biasShaped = 0.0f, blend = 0.0f;
    double preciseEnergyCoeff = 0.0, preciseCompAlpha = 0.0;

    ColorBiquadCoefficients bandHP, bandLP, bandHP4, bandLP4;
    float bandCacheLo = -1.0f, bandCacheHi = -1.0f;
    double bandCacheRate = -1.0;

    bool colorWasActive = false, color2WasActive = false, color4WasActive = false;
    MasteringDSPMath::BiquadCoefficients shelfCurrent;
    float inputEnergy = 0.0f, outputEnergy = 0.0f, compGain = 1.0f, compTarget = 1.0f;
    int compCounter = 0;
    ColorGainCompensation preciseGain;

    double meterCorrection = 0.0, meterDry = 0.0;
    int meterCount = 0;
};

}  // namespace velmar::live
