#include "playback/loading/stem_mix.h"

#include <cassert>
#include <cmath>

namespace velmar::playback {

namespace {

std::vector<float> gainsFor(size_t count, const std::vector<float>& given) {
    std::vector<float> gains(count, 1.0f);
    for (size_t k = 0; k < count && k < given.size(); ++k) {
        if (std::isfinite(given[k])) gains[k] = given[k];
    }
    return gains;
}

double finiteOrUnity(double value) { return std::isfinite(value) ? value : 1.0; }

}  // namespace

StemMix::StemMix(std::vector<AudioDataPtr> boxes, const std::vector<float>& gains, double headroom, bool stereoEQ)
    : boxes_(std::move(boxes)), headroom_(finiteOrUnity(headroom)), stereoEQ_(stereoEQ) {
    if (boxes_.size() > MAX_STEMS) boxes_.resize(MAX_STEMS);
    gains_ = gainsFor(boxes_.size(), gains);
}

StemMix::StemMix(const StemMix& existing, const std::vector<float>& gains, double headroom, std::optional<int> mode)
    : boxes_(existing.boxes_),
      gains_(gainsFor(existing.boxes_.size(), gains)),
      headroom_(finiteOrUnity(headroom)),
      stereoEQ_(existing.stereoEQ_),
      auditionMode_(mode.value_or(existing.auditionMode_)) {}

StemMix StemMix::replacing(int index, std::vector<float> left, std::vector<float> right) const {
    assert(index >= 0 && index < count());
    StemMix copy = *this;
    const size_t at = static_cast<size_t>(index);
    copy.boxes_[at] = AudioData::make(std::move(left), std::move(right), boxes_[at]->sr);
    return copy;
}

}  // namespace velmar::playback
