#pragma once
// Running (moving-window) mean, median and maximum of a signal. A window of N values centred on
// output i covers the floor(N/2) values before i, i itself and the N - 1 - floor(N/2) values
// after it; beyond the ends the edge value repeats. Pure functions, any thread; `out` may not
// overlap `in`. Results depend only on the input and N, never on how a caller splits its work.
#include <cstddef>
#include <span>
#include <vector>

namespace velmar::dsp {

// Mean of each window (sum of the window's values divided by N). Short windows are summed
// directly; longer ones with a sliding sum that is recomputed exactly every 1024 outputs, so
// rounding never accumulates over a long signal. N = 0 counts as 1.
void running_mean(std::span<const double> in, std::size_t n, std::span<double> out);
std::vector<double> running_mean(std::span<const double> in, std::size_t n);

// running_mean of a signal of `length` values handed over in order a piece at a time: each
// mean is given as soon as the values its window reads have arrived (reach_after() values
// later; the last ones once every value has), with exactly the value running_mean gives at
// that position. Holds only the values windows still read.
class RunningMeanStream {
public:
    RunningMeanStream(std::size_t n, std::size_t length);
    // Values the window reaches past its own position.
    std::size_t reach_after() const;
    // Appends the next values; more than `length` in all throws std::length_error.
    void push(std::span<const double> values);
    // The means now complete, in order, replacing out's contents; returns the position of the first.
    std::size_t pull(std::vector<double>& out);

private:
    std::size_t size_;
    std::size_t length_;
    std::size_t pushed_ = 0;
    std::size_t next_ = 0;
    std::size_t held_begin_ = 0;
    std::vector<double> held_;
    double sum_ = 0.0;
};

// Median of each window (the mean of the two middle values for even N). N = 0 counts as 1.
// NaN inputs give unspecified values (never a failure).
void running_median(std::span<const double> in, std::size_t n, std::span<double> out);
std::vector<double> running_median(std::span<const double> in, std::size_t n);

// Largest value of each window. N = 0 counts as 1.
void running_max(std::span<const double> in, std::size_t n, std::span<double> out);
std::vector<double> running_max(std::span<const double> in, std::size_t n);

}  // namespace velmar::dsp
