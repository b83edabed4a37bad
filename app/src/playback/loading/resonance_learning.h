#pragma once
// Resonance learning: one pass over a stem held in memory proposes settings for that stem's
// resonance suppressor (sensitivity, largest cut, focus, response, character and working range)
// from how far nine bands between 200 Hz and 8 kHz stand out of the loud passages. Pure; any
// thread; keeps no state.
#include <string>

#include "playback/loading/audio_data.h"

namespace velmar::playback {

struct ResonanceLearnResult {
    double sensitivity = 0.5;       // 0.34 ... 0.82
    double maxReductionDB = 3.0;    // 1.5 ... 5 dB
    double focus = 0.2;             // 0.18 ... 0.88
    std::string response = "natural";   // "fast", "natural" or "smooth"
    std::string character = "balanced"; // "gentle", "balanced" or "deep"
    double lowHz = 200.0;
    double highHz = 8000.0;
    bool operator==(const ResonanceLearnResult&) const = default;
};

// The settings for `audio`; the defaults above for audio without frames. Never fails.
ResonanceLearnResult learnResonanceProfile(const AudioData& audio);

}  // namespace velmar::playback
