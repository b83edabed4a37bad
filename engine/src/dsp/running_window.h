#pragma once
// Centred running windows over a per-frame sequence. A window of L frames covers
// floor(L / 2) frames before the output frame and L - 1 - floor(L / 2) after it (odd L:
// (L - 1) / 2 on each side; even L: L / 2 before, L / 2 - 1 after); positions beyond either
// end take the value of the nearest end frame. Pure functions, any thread.
#include <cstddef>
#include <span>
#include <vector>

namespace velmar::dsp {

// Centred moving average of non-negative values over `window_frames` frames (0 counts as 1).
// The result is never negative, and a window holding only zeros averages to exactly 0, so
// a quiet stretch after a burst reads 0 rather than the rounding left over from the burst.
std::vector<double> centred_moving_average(std::span<const double> values, std::size_t window_frames);

// The same average fed a piece at a time, for sequences too long to hold: the averages come
// out in order, each as soon as the values after it in its window have arrived, and the
// whole run gives exactly the values of centred_moving_average. Holds about one window.
class CentredMovingAverageStream {
public:
    explicit CentredMovingAverageStream(std::size_t window_frames);

    // Takes the next values and appends the averages they complete to `out`.
    void push(std::span<const double> values, std::vector<double>& out);
    // Ends the sequence: appends the averages still owed, the last value standing in for
    // the positions past the end.
    void finish(std::vector<double>& out);

private:
    double value(std::ptrdiff_t index) const;
    void add(double v);
    void remove(double v);
    void emit(std::vector<double>& out);

    std::size_t before_;
    std::size_t after_;
    double count_;
    std::vector<double> kept_;  // values from index base_ on
    std::size_t base_ = 0;
    std::size_t received_ = 0;
    std::size_t next_ = 0;  // the next average owed
    double first_ = 0.0;
    bool started_ = false;
    bool finished_ = false;
    double sum_ = 0.0;
    std::size_t nonzero_ = 0;
};

}  // namespace velmar::dsp
