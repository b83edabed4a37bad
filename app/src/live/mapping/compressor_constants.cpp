#include "live/mapping/compressor_constants.h"

#include <cmath>

namespace velmar::live {

CompressorConstants compressorConstants(float amount, std::string_view mode, float referenceRMSDB, double sampleRate) {
    float base = referenceRMSDB + 12.0f;
    if (referenceRMSDB >= 0.0f) base = 12.0f;
    else if (referenceRMSDB < -60.0f) base = -48.0f;
    auto coefficient = [sampleRate](double seconds) {
        return static_cast<float>(std::exp(-1.0 / (sampleRate * seconds)));
    };
    CompressorConstants c;
    c.thresh = base - 20.0f * amount;
    const bool punchy = mode == "punchy";
    c.ratio = 1.0f + (punchy ? 1.05f : 0.75f) * amount;
    c.rms = !punchy;
    c.knee = punchy ? 3.0f : 9.0f;
    const double attack[2][3] = {{0.034, 0.030, 0.024}, {0.012, 0.009, 0.006}};
    const double release[2][3] = {{0.420, 0.380, 0.320}, {0.115, 0.105, 0.090}};
    for (int b = 0; b < 3; ++b) {
        c.atk[static_cast<size_t>(b)] = coefficient(attack[punchy][b]);
        c.rel[static_cast<size_t>(b)] = coefficient(release[punchy][b]);
    }
    return c;
}

}  // namespace velmar::live
