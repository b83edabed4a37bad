#pragma once
// De-hum: narrow second-order notches on a mains-hum series (a fundamental near 50 or 60 Hz and
// its multiples), blended in by the amount. The fundamental is given, picked between 50 and
// 60 Hz by band energy, or (enhanced variant) measured from a persistent harmonic family; the
// dynamic variant re-measures it over overlapping two-second windows (dynamic_hum.h). The
// enhanced variant takes out only each line's steady part: the notch band's content averaged
// over a second at the line's own frequency, so music passing through the band stays.
// Offline, never modifies its input; the notches filter the two channels on `channel_pool`.
#include <optional>
#include <set>

#include "core/audio_buffer.h"
#include "dsp/butterworth.h"

namespace velmar::restore {

inline constexpr double HUM_NOTCH_Q = 28.0;
inline constexpr double HUM_ENERGY_Q = 30.0;

struct DeHumSettings {
    double base_hz = 0.0;  // 0: adaptive; otherwise clamped to 40..70 Hz
    int harmonics = 8;     // highest harmonic number considered (at least 1)
    bool enhanced = false; // detect the family (when base_hz is 0); notches up to 3 kHz
    bool dynamic = false;  // follow a drifting fundamental (audio of one second or more)
    std::optional<std::set<int>> supported_harmonics;  // when given, only these harmonics are notched
};

// Notch at f_hz (bandwidth f/q): with w0 = 2 pi f / rate, beta = tan(w0 / (2 q)),
// g = 1 / (1 + beta): b = g [1, -2 cos w0, 1], a = [1, -2 g cos w0, 2 g - 1].
dsp::TransferFunction hum_notch(double f_hz, double rate, double q);
// Band-pass ("peak") with the same poles: b = (1 - g) [1, 0, -1].
dsp::TransferFunction hum_peak(double f_hz, double rate, double q);

// amount is clamped to 0..1; amount 0 or a rate of 240 Hz or less returns the input.
AudioBuffer de_hum(const AudioBuffer& audio, double rate, double amount, const DeHumSettings& settings = {});

// The harmonic family found by the enhanced detection: its refined fundamental and the
// harmonics with contrast and persistence, the fundamental always among them; nullopt when
// neither the 50 Hz nor the 60 Hz family has at least three harmonics supported that include
// the fundamental or share no divisor above 1 (music around the fundamental may hide its line),
// or the audio is shorter than one second.
struct HumFamily {
    double fundamental_hz = 0.0;
    std::set<int> supported;
};
std::optional<HumFamily> detect_hum_family(const AudioBuffer& audio, double rate, int harmonics);

}  // namespace velmar::restore
