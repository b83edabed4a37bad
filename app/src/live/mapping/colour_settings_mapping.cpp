#include "live/mapping/colour_settings_mapping.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "live/stages/analog_depth.h"

namespace velmar::live {

namespace {

std::string lowerCased(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

float clampedUnit(double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); }

}  // namespace

SingleBandColorFields singleBandColorFields(bool colorEnabled, double drive, std::string_view character, bool drive2x,
                                            double mix, bool colorDeltaListen, double sampleRate) {
    const MasteringDSPMath::ColorCircuit circuit = MasteringDSPMath::colorCircuit(character);
    SingleBandColorFields f;
    const double d = colorEnabled ? drive : 0.0;
    f.drive = SaturatorMath::shapedDrive(static_cast<float>(d));
    f.driveBiasMax = circuit.biasMax;
    f.driveCurve = static_cast<int32_t>(circuit.curve);
    f.driveMultiplier = circuit.multiplier * ((drive2x && lowerCased(character) != "warm") ? 2.0f : 1.0f);
    f.driveBlendMax = circuit.blendMax * clampedUnit(mix) * (drive2x ? 2.0f : 1.0f);
    f.driveHighFrequencyGain = std::pow(circuit.highFrequencyGain, f.drive);
    f.driveShelf = MasteringDSPMath::colorShelfCoefficients(character, f.drive, sampleRate > 0.0 ? sampleRate : 44100.0);
    f.driveBandLo = circuit.bandLo;
    f.driveBandHi = circuit.bandHi;
    f.colorDeltaListen = colorDeltaListen && colorEnabled && drive > 0.005;
    return f;
}

SaturatorCrossovers saturatorCrossovers(double lower, double upper) {
    SaturatorCrossovers c;
    c.lower = static_cast<float>(std::clamp(lower, 60.0, 800.0));
    c.upper = std::max(static_cast<float>(std::clamp(upper, 800.0, 12000.0)), 1.5f * c.lower);
    return c;
}

int32_t satOversampleSetting(int32_t saturatorOversample) {
    return saturatorOversample == 4 ? 4 : (saturatorOversample == 1 ? 1 : 2);
}

SaturatorMath::SplitCoefficients saturatorSplit(SaturatorCrossovers c, float sampleRate) {
    using SaturatorMath::ButterworthCoefficients;
    return {ButterworthCoefficients::lowpass(c.lower, sampleRate), ButterworthCoefficients::highpass(c.lower, sampleRate),
            ButterworthCoefficients::lowpass(c.upper, sampleRate), ButterworthCoefficients::highpass(c.upper, sampleRate)};
}

std::array<SaturatorBandFields, 3> saturatorBandFields(std::span<const SaturatorBandSetting> bands,
                                                       std::optional<int> soloBand, double sampleRate) {
    std::array<SaturatorBandFields, 3> out;
    for (std::size_t b = 0; b < 3; ++b) {
        SaturatorBandFields& f = out[b];
        if (b >= bands.size()) {
            f.shaper = SaturatorMath::BandShaper(0.0f, 1.0f, "tape", 0.0f, false);
        } else if (bands[b].bypassed) {
            f.shaper = SaturatorMath::BandShaper(0.0f, bands[b].mix, bands[b].character, 0.0f, false);
        } else {
            const SaturatorBandSetting& s = bands[b];
            f.shaper = SaturatorMath::BandShaper(s.drive, s.mix, s.character, s.trimDB, s.drive2x);
            f.shelf = MasteringDSPMath::colorShelfCoefficients(s.character, SaturatorMath::shapedDrive(s.drive), sampleRate);
        }
        if (soloBand && *soloBand != static_cast<int>(b)) f.shaper.trimGain = 0.0f;
    }
    return out;
}

AnalogDepthFields analogDepthFields(bool enabled, double depth, double weight, double dimension, double motion,
                                    std::string_view era, bool drive2x) {
    AnalogDepthFields f;
    f.depth = enabled ? clampedUnit(depth) : 0.0f;
    f.weight = clampedUnit(weight);
    f.dimension = clampedUnit(dimension);
    f.motion = clampedUnit(motion);
    f.era = static_cast<int32_t>(analogDepthEra(era).value_or(AnalogDepthEra::modern));
    f.drive2x = drive2x;
    return f;
}

}  // namespace velmar::live
