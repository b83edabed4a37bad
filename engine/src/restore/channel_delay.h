#pragma once
// The delay estimate alignment relies on: by how many samples one signal lags another, to a
// fraction of a sample, with the signed height of the phase-transform correlation peak
// (GCC-PHAT, from the DSP library).
#include <cstddef>
#include <span>

namespace velmar::restore {

struct ChannelDelay {
    double lag_samples = 0.0;  // > 0: b is late relative to a (b[t] ~ a[t - lag])
    double peak_height = 0.0;  // -1 .. 1; near -1 when b is an inverted copy
};

// GCC-PHAT of a against b over lags -max_lag .. +max_lag (max_lag >= 1).
ChannelDelay estimate_channel_delay(std::span<const double> a, std::span<const double> b, std::size_t max_lag);

}  // namespace velmar::restore
