#include "dsp/running_window.h"

#include <algorithm>

namespace velmar::dsp {

std::vector<double> centred_moving_average(std::span<const double> values, std::size_t window_frames) {
    std::vector<double> out;
    out.reserve(values.size());
    CentredMovingAverageStream stream(window_frames);
    // Fed in pieces, so the stream keeps a piece and a window rather than a copy of the values.
    constexpr std::size_t PIECE = 65536;
    for (std::size_t begin = 0; begin < values.size(); begin += PIECE) {
        stream.push(values.subspan(begin, std::min(PIECE, values.size() - begin)), out);
    }
    stream.finish(out);
    return out;
}

CentredMovingAverageStream::CentredMovingAverageStream(std::size_t window_frames) {
    const std::size_t w = std::max<std::size_t>(1, window_frames);
    before_ = w / 2;
    after_ = w - 1 - before_;
    count_ = static_cast<double>(w);
}

// Value at a position of the extended sequence (edge values repeated); a position past the
// received values is only asked for once the sequence has ended.
double CentredMovingAverageStream::value(std::ptrdiff_t index) const {
    if (index < 0) return first_;
    const auto i = static_cast<std::size_t>(index);
    const std::size_t last = received_ - 1;
    return kept_[std::min(i, last) - base_];
}

// The running sum of the window keeps the count of its non-zero members, so that an all-zero
// window is recognised exactly.
void CentredMovingAverageStream::add(double v) {
    sum_ += v;
    nonzero_ += (v != 0.0);
}

void CentredMovingAverageStream::remove(double v) {
    sum_ -= v;
    nonzero_ -= (v != 0.0);
}

void CentredMovingAverageStream::emit(std::vector<double>& out) {
    if (received_ == 0) return;
    if (!started_) {
        if (!finished_ && received_ < after_ + 1) return;
        for (std::ptrdiff_t i = -static_cast<std::ptrdiff_t>(before_); i <= static_cast<std::ptrdiff_t>(after_); ++i) {
            add(value(i));
        }
        started_ = true;
    }
    while (next_ < received_ && (finished_ || next_ + after_ + 1 < received_)) {
        if (nonzero_ == 0) sum_ = 0.0;
        out.push_back(std::max(0.0, sum_ / count_));
        remove(value(static_cast<std::ptrdiff_t>(next_) - static_cast<std::ptrdiff_t>(before_)));
        add(value(static_cast<std::ptrdiff_t>(next_ + after_ + 1)));
        ++next_;
    }
    // Values before the oldest member of the next window are no longer read.
    const std::size_t oldest = next_ > before_ ? std::min(next_ - before_, received_ - 1) : 0;
    if (oldest > base_ && oldest - base_ >= kept_.size() / 2) {
        kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(oldest - base_));
        base_ = oldest;
    }
}

void CentredMovingAverageStream::push(std::span<const double> values, std::vector<double>& out) {
    if (values.empty()) return;
    if (received_ == 0) first_ = values.front();
    kept_.insert(kept_.end(), values.begin(), values.end());
    received_ += values.size();
    emit(out);
}

void CentredMovingAverageStream::finish(std::vector<double>& out) {
    finished_ = true;
    emit(out);
}

}  // namespace velmar::dsp
