#pragma once
// The region of a file named by `--start` and `--end` seconds, as the repair helper commands read
// it: times become frames by multiplying by the rate and truncating toward zero; an end of 0 (or
// less) means the end of the file, and a region that ends at or before its start means the
// whole file. Frames are kept as doubles so that any finite time is representable; the end is
// not clamped to the file (reports show it as asked), the frames actually read are.
#include <cstddef>

namespace velmar::master {

struct TimeRegion {
    double start_frame = 0.0;  // reported start, frames
    double end_frame = 0.0;    // reported end, frames (may lie beyond the file)
    std::size_t first = 0;     // frames read: [first, last), clamped to the file
    std::size_t last = 0;
};

// start_sec and end_sec must be finite (the command line refuses anything else).
TimeRegion time_region(double start_sec, double end_sec, int rate, std::size_t frames);

}  // namespace velmar::master
