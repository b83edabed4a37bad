#pragma once
// The stems of a stem session as the render thread plays them: up to twelve decoded stems at
// the output rate with their linear gains, the headroom trim and the stereo stem-EQ flag.
// Immutable once published; the engine keeps every published mix alive while a slot may hold it.
#include <algorithm>
#include <vector>

#include "playback/audio_data.h"

namespace velmar::playback {

class StemMix {
public:
    static constexpr int MAX_STEMS = 12;

    StemMix(std::vector<AudioDataPtr> boxes, std::vector<float> gains, double headroom, bool stereoEQ)
        : boxes_(std::move(boxes)), gains_(std::move(gains)), headroom_(headroom), stereoEQ_(stereoEQ) {
        if (boxes_.size() > MAX_STEMS) boxes_.resize(MAX_STEMS);
        gains_.resize(boxes_.size(), 1.0f);
    }

    int count() const { return static_cast<int>(boxes_.size()); }
    const std::vector<AudioDataPtr>& boxes() const { return boxes_; }
    const std::vector<float>& gains() const { return gains_; }
    double headroom() const { return headroom_; }
    bool stereoEQ() const { return stereoEQ_; }

private:
    std::vector<AudioDataPtr> boxes_;
    std::vector<float> gains_;
    double headroom_;
    bool stereoEQ_;
};

}  // namespace velmar::playback
