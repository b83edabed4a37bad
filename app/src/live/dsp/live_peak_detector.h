#pragma once
// Inter-sample peak estimate of a stereo stream for the live limiter and the output true-peak
// meter: the larger of the newest sample pair's magnitude and three points interpolated (4x) between
// 16 and 15 samples back through a Blackman-windowed sinc. Render thread only; no allocation.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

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
    // Inline, so the limiter and the meter take its usual steps in their own builds: called, the
    // frame of its own cost a quarter of them.
    float processAbove(float left, float right, float level) noexcept {
#if defined(__x86_64__)
        if (kernel_ == Kernel::wide) {
            push(left, right);
            historyPeakKnown_ = false;
            const float* window = screen_.data() + 8 * static_cast<std::size_t>(start_);
            // The history's last kTaps pairs lie in the open run and the closed one before it, so
            // the larger of their peaks bounds every magnitude the sums read, as the portable
            // kernel's largest does.
            const float open = openRunPeak_, closed = closedRunPeak_;
            const float largest = (closed < open || open != open) ? open : closed;
            if (static_cast<double>(largest) * kBoundFactor_ < static_cast<double>(level)) return 0.0f;
            if (std::fabs(left) < level && std::fabs(right) < level && screenUnder(window, level, largest)) return 0.0f;
            return static_cast<float>(wideEstimate(window, left, right));
        }
#endif
        return processAbovePortable(left, right, level);
    }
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
    // (the same values `ring_` holds); `processAbove`'s screen reads its middle taps, one float run that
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

    // Records the pair in the kernel's history.
    void push(float left, float right) noexcept {
        // The newest pair goes one place before the previous newest; tap j then reads start_ + j.
        start_ = start_ == 0 ? kTaps - 1 : start_ - 1;
        const auto at = static_cast<std::size_t>(start_);
        if (kernel_ == Kernel::portable) {
            for (const std::size_t place : {2 * at, 2 * (at + kTaps)}) {
                ring_[place] = static_cast<double>(left);
                ring_[place + 1] = static_cast<double>(right);
            }
        } else {
            const float l = std::fabs(left), r = std::fabs(right);
            // The entry as two four-float halves, each stored where it goes: built as one
            // eight-float run, it went through the stack and was read back in pieces.
            typedef float Half __attribute__((vector_size(16)));
            const Half pairs = {left, right, left, right}, last = {left, right, l, r};
            for (float* entry : {screen_.data() + 8 * at, screen_.data() + 8 * (at + kTaps)}) {
                std::memcpy(entry, &pairs, sizeof pairs);
                std::memcpy(entry + 4, &last, sizeof last);
            }
            // A NaN, once in a run's peak, stays until the run leaves.
            const float m = l < r ? r : l;
            if (m > openRunPeak_ || m != m || r != r) openRunPeak_ = r != r ? r : m;
            if (++openRunLength_ == kTaps) {
                closedRunPeak_ = openRunPeak_;
                openRunPeak_ = 0.0f;
                openRunLength_ = 0;
            }
        }
    }
    void scanHistoryPeak() noexcept;
    // processAbove of the portable kernel.
    float processAbovePortable(float left, float right, float level) noexcept;
#if defined(__x86_64__)
    // The wide kernel's screen, given a bound of every magnitude in the window, and its six sums
    // (the processor runs AVX wherever it is chosen).
    __attribute__((target("avx"))) static bool screenUnder(const float* window, float level, float largest) noexcept;
    __attribute__((target("avx"))) static double wideEstimate(const float* window, float left, float right) noexcept;
#endif
    static const double kBoundFactor_;
};

}  // namespace velmar::live
