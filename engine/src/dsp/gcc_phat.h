#pragma once
// Delay estimation by the generalised cross-correlation with the phase transform (GCC-PHAT):
// every bin of the cross-spectrum is normalised to unit magnitude, so all frequencies weigh
// the same (bass-heavy material cannot pull the estimate) and the correlation peak is sharp.
// Pure function, any thread; the calling thread does all the work.
#include <cstddef>
#include <span>

namespace velmar::dsp {

struct DelayEstimate {
    // Samples by which b lags a, to a fraction of a sample: > 0 when b is late
    // (b[t] ~ a[t - lag]), < 0 when b is early. A lag of zero reads -0.0.
    double lag = 0.0;
    // Signed normalised correlation at the peak, -1 .. 1: near 1 for a delayed copy, near -1
    // for a delayed inverted copy, small for unrelated signals.
    double height = 0.0;
};

// a and b of any lengths (either may be empty). n = the smallest power of two not below
// len(a) + len(b) (at least 1); c = the inverse FFT of A conj(B) / (|A conj(B)| + 1e-12),
// where c[k] correlates a shifted by k against b. Lags -L .. +L are searched with
// L = min(max_lag, (n - 1) / 2), so the window never wraps onto itself on short inputs; the
// largest |c| wins (the first on ties). Away from the window's ends the peak is refined by a
// parabola through its neighbours (taken with the sign of the height); at an end it is not.
DelayEstimate gcc_phat(std::span<const double> a, std::span<const double> b, std::size_t max_lag);

}  // namespace velmar::dsp
