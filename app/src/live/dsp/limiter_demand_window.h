#pragma once
// Sliding minimum of the limiter's gain demands over the last `lookahead` + 1 samples (the current
// one included), as a monotonic queue: amortised O(1) per sample. The storage is sized once for
// the longest lookahead the window will ever be given, so changing the lookahead on the render
// thread never allocates.
#include <cstdint>
#include <vector>

namespace velmar::live {

class LimiterDemandWindow {
public:
    // A window of `lookahead` samples (negative acts as 0) with room for lookaheads up to
    // `maximumLookahead` (raised to `lookahead`).
    explicit LimiterDemandWindow(int64_t lookahead = 0, int64_t maximumLookahead = 0);

    // Pushes a gain demand (linear, <= 1) and returns the minimum of the window.
    float process(float demand) noexcept;
    // Empties the window; the lookahead and the storage are kept.
    void reset() noexcept;
    // Sets a new lookahead (clamped to 0..the maximum) and starts again as if newly built.
    void setLookahead(int64_t lookahead) noexcept;

    int64_t lookahead() const noexcept { return lookahead_; }
    int64_t maximumLookahead() const noexcept { return static_cast<int64_t>(values_.size()) - 2; }

private:
    std::vector<float> values_;
    std::vector<int64_t> positions_;
    int64_t head_ = 0;
    int64_t count_ = 0;
    int64_t position_ = 0;
    int64_t lookahead_ = 0;
};

}  // namespace velmar::live
