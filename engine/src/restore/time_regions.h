#pragma once
// Sample masks to time regions: how a detector's per-sample flags become the [start, end]
// spans in seconds that the repair view draws. Pure functions; any thread.
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace velmar::restore {

// [start_sec, end_sec]
using TimeRegion = std::pair<double, double>;

// Each run of consecutive true samples of `mask`, from its first sample to one past its last,
// divided by `rate`; kept when it is at least `min_len` samples long. An empty mask gives an
// empty list.
std::vector<TimeRegion> runs_to_regions(std::span<const bool> mask, double rate, std::size_t min_len);

// Walks `regions` in the given order and joins a region to the last joined one when it starts
// at most `gap_sec` after that one's end (the end becomes the larger of the two ends);
// otherwise it starts a new region. The input is not changed.
std::vector<TimeRegion> merge_regions(std::span<const TimeRegion> regions, double gap_sec);

}  // namespace velmar::restore
