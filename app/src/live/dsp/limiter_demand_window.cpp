#include "live/dsp/limiter_demand_window.h"

#include <algorithm>

namespace velmar::live {

LimiterDemandWindow::LimiterDemandWindow(int64_t lookahead, int64_t maximumLookahead) {
    lookahead = std::max<int64_t>(lookahead, 0);
    const int64_t capacity = std::max(lookahead, maximumLookahead) + 2;
    values_.assign(static_cast<size_t>(capacity), 1.0f);
    positions_.assign(static_cast<size_t>(capacity), 0);
    lookahead_ = lookahead;
}

float LimiterDemandWindow::process(float demand) noexcept {
    // Entries span at most lookahead + 1 positions, so the ring never overfills even when it is
    // larger than lookahead + 2.
    const auto capacity = static_cast<int64_t>(values_.size());
    while (count_ > 0 && positions_[static_cast<size_t>(head_)] < position_ - lookahead_) {
        head_ = head_ + 1 == capacity ? 0 : head_ + 1;
        --count_;
    }
    // head_ < capacity and count_ <= capacity, so one subtraction wraps a place (a division on
    // every sample of both windows was a visible share of the limiter).
    const auto wrap = [capacity](int64_t place) { return place >= capacity ? place - capacity : place; };
    while (count_ > 0) {
        const int64_t newest = wrap(head_ + count_ - 1);
        if (values_[static_cast<size_t>(newest)] < demand) break;
        --count_;
    }
    const int64_t slot = wrap(head_ + count_);
    values_[static_cast<size_t>(slot)] = demand;
    positions_[static_cast<size_t>(slot)] = position_;
    ++count_;
    ++position_;
    return values_[static_cast<size_t>(head_)];
}

void LimiterDemandWindow::reset() noexcept {
    head_ = 0;
    count_ = 0;
    position_ = 0;
}

void LimiterDemandWindow::setLookahead(int64_t lookahead) noexcept {
    lookahead_ = std::clamp<int64_t>(lookahead, 0, maximumLookahead());
    std::fill(values_.begin(), values_.end(), 1.0f);
    std::fill(positions_.begin(), positions_.end(), 0);
    reset();
}

LimiterDemandWindows::LimiterDemandWindows(int64_t shorter, int64_t longer, int64_t maximumLookahead) {
    longer = std::max<int64_t>(longer, 0);
    const int64_t capacity = std::max(longer, maximumLookahead) + 2;
    values_.assign(static_cast<size_t>(capacity), 1.0f);
    positions_.assign(static_cast<size_t>(capacity), 0);
    longer_ = longer;
    shorter_ = std::clamp<int64_t>(shorter, 0, longer_);
}

void LimiterDemandWindows::reset() noexcept {
    head_ = 0;
    count_ = 0;
    skip_ = 0;
    position_ = 0;
}

void LimiterDemandWindows::setLookaheads(int64_t shorter, int64_t longer) noexcept {
    longer_ = std::clamp<int64_t>(longer, 0, static_cast<int64_t>(values_.size()) - 2);
    shorter_ = std::clamp<int64_t>(shorter, 0, longer_);
    std::fill(values_.begin(), values_.end(), 1.0f);
    std::fill(positions_.begin(), positions_.end(), 0);
    reset();
}

}  // namespace velmar::live
