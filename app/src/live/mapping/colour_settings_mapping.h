#pragma once
// How the colour, three-band saturator and analog-depth settings become the published values of
// the live chain. Pure functions of plain values, called by the settings side (main thread)
// when it syncs the real-time parameters.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "live/dsp/mastering_dsp_math.h"
#include "live/dsp/saturator_math.h"

namespace velmar::live {

struct SingleBandColorFields {
    float drive = 0.0f;  // shaped drive, 0 when colour is off
    float driveBiasMax = 0.0f;
    float driveMultiplier = 0.0f;
    float driveBlendMax = 0.0f;
    float driveHighFrequencyGain = 1.0f;
    int32_t driveCurve = 0;
    MasteringDSPMath::BiquadCoefficients driveShelf;
    float driveBandLo = 0.0f, driveBandHi = 0.0f;  // Hz
    bool colorDeltaListen = false;
};

// sampleRate 0 (nothing loaded) designs the shelf at 44,100 Hz. Delta listen holds only while
// colour is on with a drive above 0.005.
SingleBandColorFields singleBandColorFields(bool colorEnabled, double drive, std::string_view character, bool drive2x,
                                            double mix, bool colorDeltaListen, double sampleRate);

// Lower crossover held to 60..800 Hz; upper to 800..12,000 Hz and at least 1.5 x the lower.
struct SaturatorCrossovers {
    float lower = 0.0f, upper = 0.0f;
};
SaturatorCrossovers saturatorCrossovers(double lower, double upper);

// The published factor: 4 and 1 as given, anything else 2.
int32_t satOversampleSetting(int32_t saturatorOversample);

SaturatorMath::SplitCoefficients saturatorSplit(SaturatorCrossovers crossovers, float sampleRate);

// One band of the three-band saturator as the settings hold it.
struct SaturatorBandSetting {
    float drive = 0.0f, mix = 1.0f;
    std::string character = "tape";
    float trimDB = 0.0f;
    bool drive2x = false;
    bool bypassed = false;
};

struct SaturatorBandFields {
    SaturatorMath::BandShaper shaper;
    MasteringDSPMath::BiquadCoefficients shelf;  // identity unless the band shapes
};

// Bands 0..2 from the first three settings: a bypassed band is inactive at unit gain, a missing
// band an inactive "tape" shaper; while `soloBand` (0..2) is set every other band is silenced.
std::array<SaturatorBandFields, 3> saturatorBandFields(std::span<const SaturatorBandSetting> bands,
                                                       std::optional<int> soloBand, double sampleRate);

// What the precision split's kernels were last designed for; a change of any field asks for a
// new design and publish.
struct PrecisionSatKernelKey {
    double sampleRate = 0.0;
    float lower = 0.0f, upper = 0.0f;
    bool operator==(const PrecisionSatKernelKey&) const = default;
};

struct AnalogDepthFields {
    float depth = 0.0f, weight = 0.0f, dimension = 0.0f, motion = 0.0f;
    int32_t era = 0;  // 0 modern, 1 console, 2 tape, 3 vintage (unknown names give modern)
    bool drive2x = false;
};
AnalogDepthFields analogDepthFields(bool enabled, double depth, double weight, double dimension, double motion,
                                    std::string_view era, bool drive2x);

}  // namespace velmar::live
