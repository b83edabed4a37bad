#pragma once
// What a low-band shaping change does to sustained bass, judged against an otherwise identical
// render without it. The two renders are first brought to the same full-band RMS, so a constant
// level difference is not counted; attacks are left out so that only the body of the bass is
// judged. A measurement only; a pure function, any thread.
#include "core/audio_buffer.h"

namespace velmar::master {

struct LowEndSideEffect {
    double sub_body_rise_db = 0.0;  // rise of the sustained bass below 80 Hz, >= 0
    double low_body_rise_db = 0.0;  // rise of the sustained bass below 180 Hz, >= 0
    double low_movement_db = 0.0;   // spread of the below-180 Hz body gain (90th - 10th percentile)
};

// `reference` is the render without the low-band change, `shaped` the render with it, both at
// `rate_hz`; the shorter length is used. All values are 0 below 1000 Hz, for passages shorter
// than one second and for near-silence. Throws ValueError "Invalid low-end validation audio"
// when the two differ in channel count or hold a non-finite sample.
LowEndSideEffect smart_low_end_side_effect(const AudioBuffer& reference, const AudioBuffer& shaped, int rate_hz);

}  // namespace velmar::master
