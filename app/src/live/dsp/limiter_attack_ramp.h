#pragma once
// Moving average of the limiter's reduction depth over `lookahead` + 1 samples: a step in the
// demand becomes a linear gain ramp across exactly the lookahead, ending when the delayed peak
// reaches the output. Storage is sized once for the longest lookahead; no allocation afterwards.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmar::live {

class LimiterAttackRamp {
public:
    // A ramp over `lookahead` samples (negative acts as 0), with room up to `maximumLookahead`.
    explicit LimiterAttackRamp(int64_t lookahead = 0, int64_t maximumLookahead = 0);

    // Takes a gain (clamped to 0..1) and returns the ramped gain, 0..1. Inline: the limiters take
    // it on every sample, and the call cost as much as its steps.
    float process(float gain) noexcept {
        const double depth = 1.0 - std::clamp(static_cast<double>(gain), 0.0, 1.0);
        sum_ += depth - values_[static_cast<size_t>(index_)];
        values_[static_cast<size_t>(index_)] = depth;
        index_ = index_ + 1 == length_ ? 0 : index_ + 1;
        return static_cast<float>(std::clamp(1.0 - sum_ / static_cast<double>(length_), 0.0, 1.0));
    }
    // Zeroes the ring, the position and the running sum.
    void reset() noexcept;
    // Sets a new lookahead (clamped to 0..the maximum) and resets.
    void setLookahead(int64_t lookahead) noexcept;

    int64_t length() const noexcept { return length_; }

private:
    std::vector<double> values_;
    int64_t length_ = 1;  // lookahead + 1
    int64_t index_ = 0;
    double sum_ = 0.0;
};

}  // namespace velmar::live
