#pragma once
// Passage measures: what processing did to the movement of the music, in dB, judged by
// comparing a source passage with the same passage after processing. A constant level
// difference between the two is not counted, and channel power is used throughout so that
// anti-phase stereo content is not lost. Measurements only; pure functions, any thread.
#include <cstddef>
#include <span>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::master {

struct TemporalDamage {
    double attack_loss_db = 0.0;  // lost attack contrast, >= 0
    double pumping_db = 0.0;      // introduced level movement, >= 0
};

// Lost attack contrast and introduced level movement of `rendered` against `source` (same
// rate `rate_hz`; the shorter length is used; each signal's own channels are averaged).
// Both values are 0 for passages under 30 frames of 10 ms, and for digital silence.
// Throws ValueError "Non-finite temporal measurement" when an envelope is not finite.
TemporalDamage smart_temporal_damage(const AudioBuffer& source, const AudioBuffer& rendered, int rate_hz);

// Frame length of the 10 ms power envelopes: max(1, 0.01 x rate rounded, ties to even).
std::size_t envelope_frame_length(int rate_hz);

// Power envelope in dB of frames [first_frame, first_frame + frame_count x frame_length) of
// `x`: per frame the mean of the squared samples over the frame and all channels, as
// 10 log10(max(power, 1e-16)). The caller guarantees the range lies inside `x`.
std::vector<double> power_envelope_db(const AudioBuffer& x, std::size_t first_frame, std::size_t frame_length,
                                      std::size_t frame_count);

// Active frames of a source envelope: those above max(-65, loudest frame - 35) dB.
std::vector<char> active_frames(std::span<const double> envelope_db);

}  // namespace velmar::master
