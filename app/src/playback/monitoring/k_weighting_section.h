#pragma once
// One K-weighting section of the loudness meters the app runs off the render thread (the passage
// gain match, the live chain's loudness probe): transposed direct form II, in double.

#include "live/dsp/mastering_dsp_math.h"

namespace velmar::playback {

struct KWeightingSection {
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;
    double process(double x) {
        const double y = b0 * x + z1;
        z1 = z2 + b1 * x - a1 * y;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

inline KWeightingSection kWeightingSection(const live::MasteringDSPMath::BiquadCoefficients& c) {
    return KWeightingSection{double(c.b0), double(c.b1), double(c.b2), double(c.a1), double(c.a2)};
}

}  // namespace velmar::playback
