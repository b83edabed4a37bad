#include "live/mapping/dynamic_eq_settings.h"

#include <algorithm>
#include <cmath>

namespace velmar::live {

int32_t DynamicEQSettings::modeCode(std::string_view mode) {
    if (mode == "fixed") return 1;
    if (mode == "balance") return 2;
    return 0;
}

float DynamicEQSettings::responseFactor(std::string_view response) {
    float factor = 1.0f;
    if (response == "smooth") factor = 1.65f;
    else if (response == "fast") factor = 0.58f;
    return std::clamp(factor, 0.5f, 1.8f);
}

void DynamicEQSettings::apply(LiveDSPProperties& properties, std::span<const Band> bands, int32_t auditionMode) {
    float* const amounts[6] = {&properties.dynEqLowAmt,      &properties.dynEqLowMidAmt,  &properties.dynEqMidAmt,
                               &properties.dynEqPresenceAmt, &properties.dynEqHighMidAmt, &properties.dynEqHighAmt};
    const auto held = [](float value, float low, float high) { return std::isnan(value) ? low : std::clamp(value, low, high); };
    for (size_t b = 0; b < 6; ++b) {
        const Band band = b < bands.size() ? bands[b] : Band{};
        *amounts[b] = held(band.amount, 0.0f, 1.0f);
        properties.dynEqSensitivity[b] = held(band.sensitivity, 0.0f, 1.0f);
        properties.dynEqRangeDB[b] = held(band.rangeDB, 1.0f, 12.0f);
        properties.dynEqResponse[b] = responseFactor(band.response);
        properties.dynEqQ[b] = held(band.q, 0.3f, 100.0f);
        properties.dynEqType[b] = band.type >= 0 && band.type <= 2 ? band.type : 0;
        properties.dynEqMode[b] = modeCode(band.mode);
        properties.dynEqFreq[b] = std::isfinite(band.freq) ? band.freq : 0.0f;
    }
    properties.dynEqAuditionMode = std::clamp<int32_t>(auditionMode, 0, 7);
}

}  // namespace velmar::live
