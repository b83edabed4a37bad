#pragma once
// Dynamic hum removal: the static De-hum run over overlapping two-second windows (hop one
// second), each with the fundamental measured in that window, and cross-faded with Hann
// weights, so the notches follow a hum whose frequency wanders slowly. Offline, never modifies
// its input.
#include <functional>
#include <optional>
#include <set>

#include "core/audio_buffer.h"
#include "restore/de_hum.h"

namespace velmar::restore {

// The static routine called once per window; `de_hum` in the repair chain. It is always
// called with `dynamic` off, so the windowed form never recurses into itself.
using HumNotch = std::function<AudioBuffer(const AudioBuffer&, double rate, double amount, const DeHumSettings&)>;

// base: the fundamental a window keeps unless it shows a clear harmonic family near it.
// enhanced and supported are handed to every window's notch call.
AudioBuffer dynamic_hum(const AudioBuffer& audio, double rate, double base, int harmonics, double amount,
                        const HumNotch& notch, const std::optional<std::set<int>>& supported = std::nullopt,
                        bool enhanced = false);

}  // namespace velmar::restore
