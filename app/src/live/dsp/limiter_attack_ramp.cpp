#include "live/dsp/limiter_attack_ramp.h"

#include <algorithm>

namespace velmar::live {

LimiterAttackRamp::LimiterAttackRamp(int64_t lookahead, int64_t maximumLookahead) {
    lookahead = std::max<int64_t>(lookahead, 0);
    values_.assign(static_cast<size_t>(std::max(lookahead, maximumLookahead) + 1), 0.0);
    length_ = lookahead + 1;
}

void LimiterAttackRamp::reset() noexcept {
    std::fill(values_.begin(), values_.end(), 0.0);
    index_ = 0;
    sum_ = 0.0;
}

void LimiterAttackRamp::setLookahead(int64_t lookahead) noexcept {
    length_ = std::clamp<int64_t>(lookahead, 0, static_cast<int64_t>(values_.size()) - 1) + 1;
    reset();
}

}  // namespace velmar::live
