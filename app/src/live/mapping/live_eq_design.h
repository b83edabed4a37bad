#pragma once
// The tonal EQ of the live chain, designed on the main thread and handed to the render thread in
// two forms: one biquad per band in the `LiveEQBlock`, and the bands that run with linear phase
// as two zero-phase FIR kernels (mid and side) for the `LinearEQBlock` and the precision
// convolver. The same band design gives the analyzer's post-EQ trace. Main thread only (the
// kernel FFT plans are cached per size under a lock); nothing here runs on the render thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "live/dsp/mastering_dsp_math.h"
#include "live/state/realtime_atomics.h"

namespace velmar::live {

class PartitionedFIR;

// The phase treatment of a whole band list.
enum class LiveEQPhaseMode : int32_t { minimum = 0, linear = 1, mixed = 2 };

// One tonal EQ band as the live chain reads it. Optional fields keep "unset" apart from their
// default: placement unset counts as pre, scope unset as stereo, routing unset as per band.
struct LiveEQBand {
    EQBandType type = EQBandType::bell;
    double freq = 1000.0;                  // Hz
    double gain = 0.0;                     // dB
    std::optional<double> q;
    std::optional<int32_t> placement;      // 0 pre, 1 post
    bool enabled = true;
    std::optional<int32_t> scope;          // 0 stereo, 1 mid, 2 side
    std::optional<int32_t> scopeRouting;   // 0 stereo, 1 mid, 2 side, 3 per band
    bool operator==(const LiveEQBand&) const = default;
};

namespace LiveEQDesign {

inline constexpr double MIXED_LINEAR_MIN_HZ = 250.0;
inline constexpr double FILTER_Q = 0.70710678118;
inline constexpr double BELL_DEFAULT_Q = 1.41421356237;

// clamp(intensity, 0, 1)^0.8; an intensity that is not a number counts as 0.
double bandWeight(float intensity);

bool isPassFilter(const LiveEQBand& band);
bool isPre(const LiveEQBand& band);
// The stereo part a band acts on: its routing when that is stereo, mid or side, else its own
// scope (unset: stereo).
int32_t effectiveRouting(const LiveEQBand& band);
bool actsOnMid(const LiveEQBand& band);
bool actsOnSide(const LiveEQBand& band);

// One normalised biquad: the cookbook design at gain weight x gain and q held to 0.3..100
// (not a number: 100; unset stays unset).
MasteringDSPMath::PreciseBiquadCoefficients bandCoefficients(const LiveEQBand& band, double weight,
                                                             double sampleRate);

// The band's response in dB at angular frequency w (radians per sample), floored at -120 dB.
double responseDB(const MasteringDSPMath::PreciseBiquadCoefficients& c, double w);

// Whether the phase mode sends the band to the linear kernels.
bool goesLinear(const LiveEQBand& band, LiveEQPhaseMode mode);
// A collected band that changes the sound: enabled and a pass filter, or |gain| > 0.001 dB.
bool isActive(const LiveEQBand& band);

// The eight biquad entries of the render thread (identity where a band carries none).
LiveEQBlock makeEQBlock(std::span<const LiveEQBand> bands, float intensity, LiveEQPhaseMode mode, double sampleRate);

// The smallest power of two not below x (at least 1).
int powerOfTwoAbove(double x);
// Kernel length N: 8193 below revision 2, else the precision length P + 1 (P a power of two
// over 0.17 x rate, 512..32768).
int precisionLength(double sampleRate);
int kernelLength(double sampleRate, int32_t processingRevision);

std::vector<float> identityKernel(int taps);

// One zero-phase kernel of odd length for a band list (only its active bands count).
std::vector<float> makeLinearPhaseKernel(std::span<const LiveEQBand> bands, float intensity, double sampleRate,
                                         int32_t processingRevision);

struct LinearPhaseKernels {
    std::vector<float> mid;
    std::vector<float> side;
};
// The mid and side kernels of a collected list.
LinearPhaseKernels makeLinearPhaseKernels(std::span<const LiveEQBand> bands, float intensity, double sampleRate,
                                          int32_t processingRevision);

// The summed response in dB of the enabled bands acting on mid, at one frequency.
double eqGainDB(std::span<const LiveEQBand> bands, double frequency, float intensity, double sampleRate);

// The analyzer frequency of point i of 160: 20 Hz x 1000^(i/159).
double spectrumFrequency(int index);
// The post-EQ analyzer trace from the pre-EQ one.
std::vector<float> postFromPre(std::span<const float> pre, std::span<const LiveEQBand> bands, float intensity,
                               double sampleRate);

}  // namespace LiveEQDesign

// The publication side of the live EQ: remembers the inputs of the last publication and the last
// kernels, so unchanged settings cost nothing and a list without linear bands keeps kernels of
// the right length. Main thread only.
class LiveEQPublisher {
public:
    LiveEQPublisher();

    // Publishes the EQ block, the linear block and (revision 2 and above) the precision kernels.
    // Returns false when the inputs equal the last publication's (nothing is published).
    bool configure(std::span<const LiveEQBand> bands, LiveEQPhaseMode mode, float intensity, double sampleRate,
                   int32_t processingRevision, RealtimeState* state, PartitionedFIR* precisionEQ);

    int64_t linearEQRevision() const { return linearEQRevision_; }
    const std::vector<float>& midKernel() const { return midKernel_; }
    const std::vector<float>& sideKernel() const { return sideKernel_; }
    bool midIdentity() const { return midIdentity_; }
    bool sideIdentity() const { return sideIdentity_; }

private:
    std::vector<LiveEQBand> publishedBands_;
    LiveEQPhaseMode publishedMode_ = LiveEQPhaseMode::minimum;
    float publishedIntensity_;
    double publishedSampleRate_ = 0.0;
    int32_t publishedRevision_ = 0;
    std::vector<float> midKernel_, sideKernel_;
    bool midIdentity_ = true, sideIdentity_ = true;
    int64_t linearEQRevision_ = 0;
    LiveEQBlock eqBlock_{};
    std::unique_ptr<LinearEQBlock> linearBlock_;
};

}  // namespace velmar::live
