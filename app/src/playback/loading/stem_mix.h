#pragma once
// The stems of a stem session as the render thread plays them: up to twelve decoded stems at
// the output rate with their linear gains, the headroom trim, the stereo stem-EQ flag and its
// audition mode. Immutable once built: every change builds a new mix. The engine keeps every
// published mix alive while a slot of the exchange may still hand it to the render thread.
#include <optional>
#include <vector>

#include "playback/loading/audio_data.h"

namespace velmar::playback {

class RealtimeEngine;

class StemMix {
public:
    static constexpr int MAX_STEMS = 12;

    // Stereo stem-EQ audition modes.
    static constexpr int AUDITION_MIX = 0;
    static constexpr int AUDITION_SOLO = 1;
    static constexpr int AUDITION_DELTA = 2;

    // One gain per box: the given one when it exists and is finite, else 1 (unity). A headroom
    // that is not finite is 1. At most twelve boxes are kept.
    StemMix(std::vector<AudioDataPtr> boxes, const std::vector<float>& gains, double headroom, bool stereoEQ);

    // A new mix with stem `index`'s two channels replaced (same rate); everything else copied.
    // `index` must lie inside the mix.
    StemMix replacing(int index, std::vector<float> left, std::vector<float> right) const;

    int count() const { return static_cast<int>(boxes_.size()); }
    const std::vector<AudioDataPtr>& boxes() const { return boxes_; }
    const std::vector<float>& gains() const { return gains_; }
    double headroom() const { return headroom_; }
    bool stereoEQ() const { return stereoEQ_; }
    int auditionMode() const { return auditionMode_; }

private:
    friend class RealtimeEngine;
    // The existing mix's audio and flag with new gains and headroom (the same rules), and the
    // audition mode given, or the existing one when none.
    StemMix(const StemMix& existing, const std::vector<float>& gains, double headroom, std::optional<int> mode);

    std::vector<AudioDataPtr> boxes_;
    std::vector<float> gains_;
    double headroom_ = 1.0;
    bool stereoEQ_ = false;
    int auditionMode_ = AUDITION_MIX;
};

}  // namespace velmar::playback
