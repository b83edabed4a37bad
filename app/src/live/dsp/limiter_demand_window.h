#pragma once
// Sliding minimum of the limiter's gain demands over the last `lookahead` + 1 samples (the current
// one included), as a monotonic queue: amortised O(1) per sample. The storage is sized once for
// the longest lookahead the window will ever be given, so changing the lookahead on the render
// thread never allocates.
#include <algorithm>
#include <cstddef>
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

// Two sliding minimums of the same demands, over a shorter and a longer window, from one
// monotonic queue. The queue of a window keeps a demand while every later one is larger, which
// does not depend on where the window starts; so the shorter window's queue is the newest part of
// the longer one's, and its minimum is the first entry inside it. Each value is the one its own
// LimiterDemandWindow gives, with one search for the place of the newest demand instead of two.
class LimiterDemandWindows {
public:
    // Windows of `shorter` and `longer` samples (negative acts as 0, and the shorter is at most
    // the longer) with room for a longer lookahead up to `maximumLookahead` (raised to `longer`).
    LimiterDemandWindows(int64_t shorter, int64_t longer, int64_t maximumLookahead);

    struct Minimums {
        float shorter, longer;
    };
    // Pushes a gain demand (linear, <= 1) and returns both windows' minimums. Inline: the limiter
    // takes it on every sample, and the call cost a third of its usual steps.
    Minimums process(float demand) noexcept {
        const auto capacity = static_cast<int64_t>(values_.size());
        const auto wrap = [capacity](int64_t place) { return place >= capacity ? place - capacity : place; };
        // What has left the shorter window first: whatever has left the longer one has left it
        // too, so the longer window's expired entries are all among the skipped ones.
        while (skip_ < count_ && positions_[static_cast<size_t>(wrap(head_ + skip_))] < position_ - shorter_) ++skip_;
        while (count_ > 0 && positions_[static_cast<size_t>(head_)] < position_ - longer_) {
            head_ = head_ + 1 == capacity ? 0 : head_ + 1;
            --count_;
            --skip_;
        }
        while (count_ > 0) {
            const int64_t newest = wrap(head_ + count_ - 1);
            if (values_[static_cast<size_t>(newest)] < demand) break;
            --count_;
        }
        skip_ = std::min(skip_, count_);
        const int64_t slot = wrap(head_ + count_);
        values_[static_cast<size_t>(slot)] = demand;
        positions_[static_cast<size_t>(slot)] = position_;
        ++count_;
        ++position_;
        return {values_[static_cast<size_t>(wrap(head_ + skip_))], values_[static_cast<size_t>(head_)]};
    }
    // Empties both windows; the lookaheads and the storage are kept.
    void reset() noexcept;
    // New lookaheads (clamped as at construction, the longer to the maximum), starting again as
    // if newly built.
    void setLookaheads(int64_t shorter, int64_t longer) noexcept;

    int64_t shorterLookahead() const noexcept { return shorter_; }
    int64_t longerLookahead() const noexcept { return longer_; }

private:
    std::vector<float> values_;
    std::vector<int64_t> positions_;
    int64_t head_ = 0;   // the longer window's oldest entry
    int64_t count_ = 0;  // entries from head_
    int64_t skip_ = 0;   // entries from head_ older than the shorter window
    int64_t position_ = 0;
    int64_t shorter_ = 0, longer_ = 0;
};

}  // namespace velmar::live
