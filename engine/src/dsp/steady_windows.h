#pragma once
// Gain movement over steady stretches: the level change a processed signal shows against its
// reference, measured only in short windows where the reference itself holds still, so that
// movement the music already had is not counted. Shared by the temporal damage (pumping) and
// the master review (bass movement). Pure function, any thread.
#include <cstddef>
#include <span>
#include <vector>

namespace velmar::dsp {

// How a window's reference span (highest minus lowest level) is compared with the limit.
enum class SteadySpan {
    AT_MOST,  // steady when the span is not above the limit
    BELOW,    // steady when the span is below the limit (a NaN span is never steady)
};

struct SteadyWindowScan {
    std::size_t window_frames = 20;
    std::size_t step_frames = 5;
    double span_limit_db = 3.0;
    SteadySpan rule = SteadySpan::AT_MOST;
};

// Envelopes in dB, one value per frame; the first min(sizes) frames are used. For every window
// of `window_frames` frames starting at 0, step_frames, 2 x step_frames, ... that lies inside
// them, whose frames are all `usable` and whose reference is steady: the 90th minus the 10th
// percentile (linear interpolation) of processed - reference over the window. In window order;
// empty when no window qualifies.
std::vector<double> steady_window_gain_spreads(std::span<const double> reference_db,
                                               std::span<const double> processed_db, std::span<const char> usable,
                                               const SteadyWindowScan& scan);

}  // namespace velmar::dsp
