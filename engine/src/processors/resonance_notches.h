#pragma once
// Static resonance notches: fixed narrow cuts (RBJ peaking biquads) at resonances the finder
// reported and the user kept, on the whole image or on its mid or side half. Offline,
// whole-song, any thread; never modifies the caller's buffer.
#include <span>
#include <string>

#include "core/audio_buffer.h"

namespace velmar::dsp {

// One static resonance cut. The finder fills every field; the notch filter reads only
// freq_hz, q, depth_db and field.
struct ResonanceNotch {
    double freq_hz = 0.0;        // centre, Hz
    double q = 6.0;              // filter Q
    double depth_db = 0.0;       // cut in dB, positive
    double prominence_db = 0.0;  // how far the peak stands above its neighbourhood
    double persistence = 0.0;    // share 0..1 of the analysed frames in which it stands out
    std::string field = "both";  // "mid", "side" or "both"

    bool operator==(const ResonanceNotch&) const = default;
};

// A cascade of notches in list order, each causal from zero state. A notch is skipped when its
// depth is 0 or less or its frequency is not strictly between 20 Hz and 0.49 x fs; q is
// clamped to 0.5..20; the cut is designed as a peak of gain -depth by the bounded biquad
// designer. field "mid" or "side" (any case) on a buffer of two or more channels filters only
// that half (mid = (L + R) / 2, side = (L - R) / 2, then L = mid + side, R = mid - side); any
// other field, or a one-channel buffer, filters every channel. An empty list returns the
// input unchanged.
AudioBuffer apply_resonance_notches(AudioBuffer x, double fs, std::span<const ResonanceNotch> notches);

}  // namespace velmar::dsp
