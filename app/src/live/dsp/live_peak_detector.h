#pragma once
// Inter-sample peak estimate of a stereo stream for the live limiter and the output true-peak
// meter: the larger of the newest sample pair's magnitude and three points interpolated (4x) between
// 16 and 15 samples back through a Blackman-windowed sinc. Render thread only; no allocation.
#include <array>

namespace velmar::live {

class LivePeakDetector {
public:
    static constexpr int kTaps = 33;

    // How the taps are summed: two lanes at a time on any x86-64, or the six sums in one 256-bit
    // and one 128-bit run where the processor has AVX. Each sum adds its products in tap order
    // either way (no fused multiply-add), so both give the same bits.
    enum class Kernel { portable, wide };
    // The wide kernel where the processor has it, else the portable one; asked once.
    static Kernel bestKernel() noexcept;

    LivePeakDetector() noexcept : kernel_(bestKernel()) {}
    explicit LivePeakDetector(Kernel kernel) noexcept : kernel_(kernel) {}
    Kernel kernel() const noexcept { return kernel_; }

    // Records the pair and returns its peak estimate (linear, >= 0).
    float process(float left, float right) noexcept;
    // Records the pair like `process`; returns `process`'s estimate where it may exceed `level`,
    // else 0 (the estimate is then below `level`). Most samples of a limited mix sit clearly
    // under the ceiling, and most of a buffer under its largest estimate: a bound settles them
    // without the double-precision sums (the portable kernel's from the history's largest
    // magnitude, the wide kernel's from single-precision sums and their rounding).
    float processAbove(float left, float right, float level) noexcept;
    // Records the pair only, for a caller that wants no estimate this sample but must keep the
    // history whole for when it does (the same history `process` leaves).
    void record(float left, float right) noexcept;
    // Zeroes the rings and the position.
    void reset() noexcept;

    // The three fractional-offset phases (0.25, 0.5, 0.75), each normalised to sum 1; built once
    // when the program starts.
    static const std::array<std::array<double, kTaps>, 3>& phases() noexcept;
    // The factor no estimate exceeds times the history's largest magnitude: the largest sum of a
    // phase's tap magnitudes, widened far past the rounding of the sums.
    static double boundFactor() noexcept;

private:
    // The portable kernel's history. Newest first from `start_`, left and right side by side (so
    // both channels' sums advance in one vector step, each lane adding its products in a plain
    // loop's order): each pair is stored twice, kTaps apart, so the taps read one contiguous run
    // without wrapping. Plain doubles, so the detector asks no more alignment of what holds it
    // than a double does.
    std::array<double, 4 * kTaps> ring_{};
    // The wide kernel's history, laid out like `ring_` but in floats, eight a pair: (left, right)
    // three times, then the two magnitudes. Its sums widen each pair to doubles as they read it
    // (the same values `ring_` holds); `processAbove`'s screen reads it whole, one float run that
    // bounds all six sums and their rounding, and settles most pairs under the level in fewer
    // steps than the sums or the search of the history's largest magnitude the portable kernel
    // keeps.
    std::array<float, 16 * kTaps> screen_{};
    // Also for the wide kernel: the largest magnitude of the pairs since the last run of kTaps
    // pairs was closed and that of the last closed run (each not a number once a NaN came), so
    // their larger bounds the history's largest in two steps a pair.
    float openRunPeak_ = 0.0f, closedRunPeak_ = 0.0f;
    int openRunLength_ = 0;
    int start_ = 0;
    Kernel kernel_;
    // For the portable kernel's `processAbove`: the history's largest magnitude (not a number
    // while one is not) and how many pairs have come since the one that holds it; known only while
    // every pair came through `processAbove`. The history is searched again only when that pair
    // leaves it.
    double historyPeak_ = 0.0;
    int historyPeakAge_ = 0;
    bool historyPeakKnown_ = false;

    void push(float left, float right) noexcept;
    void scanHistoryPeak() noexcept;
};

}  // namespace velmar::live
