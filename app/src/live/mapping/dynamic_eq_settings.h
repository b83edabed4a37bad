#pragma once
// The settings mappings of the six-band dynamic EQ: how the document's bands become the engine's
// dynamic-EQ properties. Pure functions; called where the settings are synced (main thread).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "live/mapping/dsp_parameter_block.h"

namespace velmar::live {

namespace DynamicEQSettings {
// "dynamic" 0, "fixed" 1, "balance" 2; anything else is dynamic.
int32_t modeCode(std::string_view mode);
// "smooth" 1.65, "fast" 0.58, anything else ("balanced") 1.0, held to 0.5..1.8.
float responseFactor(std::string_view response);

// One band of the document's dynamic EQ as the settings sync reads it.
struct Band {
    float amount = 0.0f;
    float sensitivity = 0.5f;
    float rangeDB = 4.0f;
    std::string response = "balanced";
    float q = 1.0f;
    int32_t type = 0;  // 0 bell, 1 low shelf, 2 high shelf
    std::string mode = "dynamic";
    float freq = 0.0f;  // Hz; 0 or less: the band's default
};
// Writes the six bands (missing ones at their defaults, extra ones ignored) and the audition
// mode into the engine's properties, each value held to its range: amounts and sensitivity
// 0..1, range 1..12 dB, Q 0.3..100, audition 0..7.
void apply(LiveDSPProperties& properties, std::span<const Band> bands, int32_t auditionMode);
}  // namespace DynamicEQSettings

}  // namespace velmar::live
