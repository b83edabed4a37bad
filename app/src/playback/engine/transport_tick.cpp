// The display tick: thirty times a second while something plays it moves the shown position,
// repeats or ends playback at the end of the playback range, and then drains the meters. The
// reference and the plain players are watched here too: a player that stopped by itself while
// the transport still counts as playing is handled like one that reached the end.
// Main thread only.
#include <algorithm>

#include "playback/engine/realtime_engine.h"

namespace velmar::playback {

namespace {

double fractionOf(double time, double length) { return length > 0.0 ? time / length : 0.0; }

}  // namespace

void RealtimeEngine::tick() {
    if (playingReference_) {
        if (!tickReference()) return;
    } else if (velmar_realtime_get_should_play(realtimeState_) && audioBox_) {
        tickLive();
    } else if (!tickPlainPlayer()) {
        return;
    }
    monitoring_->updateMeters();
}

bool RealtimeEngine::tickReference() {
    if (!referencePlayer_) return false;
    FilePlayer& player = *referencePlayer_;
    if (const auto passage = referenceAuditionBounds()) {
        const bool stoppedByItself = !player.isPlaying() && isPlaying_;
        if (player.currentTime() >= passage->second || stoppedByItself) {
            player.setCurrentTime(passage->first);
            player.play();
        }
    }
    setProgress(fractionOf(player.currentTime(), player.duration()));
    if (!player.isPlaying() && isPlaying_) {
        setIsPlaying(false);
        stopDisplayTimer();
        setProgress(0.0);
    }
    return true;
}

void RealtimeEngine::tickLive() {
    const FrameRange bounds = playbackBounds();
    const int64_t total = audioBox_->total;
    const auto fractionOfSong = [total](int64_t frame) {
        return total > 0 ? std::min(static_cast<double>(frame) / static_cast<double>(total), 1.0) : 0.0;
    };
    const int64_t position = velmar_realtime_get_frame_position(realtimeState_);
    setProgress(fractionOfSong(position));
    const bool repeats = repeatsPlaybackRegion();
    // A range that plays once lets the chain ring out before playback ends.
    const int64_t endFrame = repeats ? bounds.end : bounds.end + playbackDrainFrames();
    if (position < endFrame || !isPlaying_) return;
    if (repeats && bounds.start < bounds.end) {
        jumpTo(bounds.start);
        setProgress(fractionOfSong(bounds.start));
        requestDSPReset();
        return;
    }
    setIsPlaying(false);
    velmar_realtime_set_should_play(realtimeState_, false);
    stopDisplayTimer();
    velmar_realtime_set_frame_position(realtimeState_, bounds.start);
    velmar_realtime_set_render_position(realtimeState_, static_cast<double>(bounds.start));
    setProgress(fractionOfSong(bounds.start));
}

bool RealtimeEngine::tickPlainPlayer() {
    const bool mastered = playingMastered_;
    FilePlayer* const player = mastered ? renderedMasterPlayer_.get() : origPlayer_.get();
    // Without its player the unprocessed side has nothing to show; the mastered side still
    // drains the meters.
    if (!player) return mastered;
    setProgress(fractionOf(player->currentTime(), player->duration()));
    const FrameRange bounds = playbackBounds();
    const double sr = sampleRate();
    const bool stoppedByItself = !player->isPlaying() && isPlaying_;
    if (player->currentTime() >= static_cast<double>(bounds.end) / sr || stoppedByItself) {
        if (!mastered) player->pause();
        player->setCurrentTime(static_cast<double>(bounds.start) / sr);
        if (repeatsPlaybackRegion()) {
            if (!player->isPlaying()) player->play();
        } else {
            player->pause();
            setIsPlaying(false);
            stopDisplayTimer();
        }
        setProgress(fractionOf(player->currentTime(), duration_));
    }
    return true;
}

}  // namespace velmar::playback
