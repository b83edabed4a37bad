// The repair preview's playback: a file player on the live output plays the preview clip, its
// matched original or the whole working source; a 1/30 s tick publishes the playhead in song
// time, loops the clip and ends the preview when the heard player ran out; seeks translate song
// time into file time; Repaired and Original swap by a 0.11 s crossfade of two players.
#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "document/repair/repair_recipe.h"
#include "playback/output/file_player.h"
#include "playback/output/playback_coordinator.h"

namespace velmar::document {

namespace {

using model::RepairTool;
using playback::PlaybackCoordinator;

// The position tick, s.
constexpr double REPAIR_PREVIEW_TICK_SEC = 1.0 / 30.0;
// The crossfade between Repaired and Original, s.
constexpr double REPAIR_PREVIEW_CROSSFADE_SEC = 0.11;
// A position this close to the loop end jumps back to the clip start, s.
constexpr double REPAIR_PREVIEW_LOOP_LEAD_SEC = 0.02;
// No start or seek lands in the last stretch of a file, s.
constexpr double REPAIR_PREVIEW_END_GUARD_SEC = 0.05;

bool repairPlaybackOwned() {
    return PlaybackCoordinator::shared().owner() == PlaybackCoordinator::Owner::repair;
}

// `seconds` as a file time of `player`: 0 ... duration - 0.05 s.
double repairPlaybackClamped(const playback::FilePlayer& player, double seconds) {
    return std::min(std::max(player.duration() - REPAIR_PREVIEW_END_GUARD_SEC, 0.0), std::max(seconds, 0.0));
}

}  // namespace

bool RepairJob::previewSideIsClip(bool showingOriginal) const {
    return repairPreviewIsClip_ && (!showingOriginal || repairPreviewOriginalURL_.has_value());
}

std::shared_ptr<playback::FilePlayer> RepairJob::makeRepairPreviewPlayer(const std::string& url) const {
    // Opened on the main thread without decoding: preview files are the engine's own WAV files.
    std::unique_ptr<playback::FilePlayer> made =
        playback::FilePlayer::open(url, player_->backend(), player_->outputSampleRate(), nullptr, false);
    if (!made) return nullptr;
    // The output chosen for live playback, else the default one.
    if (player_->outputDevice()) made->setOutputDevice(player_->outputDevice());
    if (!made->prepareToPlay()) return nullptr;
    return std::shared_ptr<playback::FilePlayer>(std::move(made));
}

double RepairJob::repairPreviewAuditionStart(bool showingOriginal) const {
    const std::optional<RepairTool> tool = store_.repairPreviewTool();
    double begins = 0.0;
    if (tool && repairToolWorksOnWholeTrack(*tool)) {
        begins = repairPreviewWindowStart_ > 0.0 ? repairPreviewWindowStart_ : repairPreviewClipStart_;
    } else {
        begins = std::min(store_.repairSelectionStart().value_or(0.0), store_.repairSelectionEnd().value_or(0.0));
    }
    // On a clip the pre-roll is in the file; the whole source gets the same pre-roll before the repair.
    begins -= previewSideIsClip(showingOriginal) ? repairPreviewClipStart_ : REPAIR_CLIP_PREROLL_SEC;
    return std::max(begins, 0.0);
}

void RepairJob::setRepairPreviewLoop(const playback::FilePlayer& player, bool showingOriginal) {
    if (!repairPreviewIsClip_) {
        repairPreviewLoopEnd_ = 0.0;
        return;
    }
    // The whole source heard as Original loops over the repaired clip's song time.
    if (showingOriginal && !repairPreviewOriginalURL_) return;
    repairPreviewLoopEnd_ = repairPreviewClipStart_ + player.duration();
}

void RepairJob::updateRepairPreviewProgressDisplay() {
    if (!repairPreviewPlayer_) return;
    const double offset = previewSideIsClip(repairPreviewShowingOriginal_) ? repairPreviewClipStart_ : 0.0;
    setRepairPreviewProgress(offset + repairPreviewPlayer_->currentTime());
}

void RepairJob::startRepairPreviewPlayback(const std::string& url, bool showingOriginal,
                                           std::optional<double> fileTime) {
    if (!repairPlaybackOwned()) return;
    if (scheduling::TaskHandle& fade = work_.task(WorkTask::repairPreviewCrossfadeTask)) fade->cancel(), fade.reset();
    if (repairPreviewOutgoingPlayer_) repairPreviewOutgoingPlayer_->pause();
    repairPreviewOutgoingPlayer_.reset();
    repairPreviewOutgoingFile_.reset();
    const double start = fileTime ? *fileTime : repairPreviewAuditionStart(showingOriginal);
    std::shared_ptr<playback::FilePlayer> next = makeRepairPreviewPlayer(url);
    if (!next) {
        // The player that plays, if any, goes on.
        setStatus("Could not play repair preview.");
        return;
    }
    next->setVolume(1.0f, 0.0);
    next->setCurrentTime(repairPlaybackClamped(*next, start));
    next->play();
    if (repairPreviewPlayer_) repairPreviewPlayer_->pause();
    repairPreviewPlayer_ = next;
    repairPreviewPlayerFile_ = url;
    setRepairPreviewLoop(*next, showingOriginal);
    setRepairPreviewActive(true);
    setRepairPreviewShowingOriginal(showingOriginal);
    updateRepairPreviewProgressDisplay();
    startRepairPreviewTimer();
}

void RepairJob::startRepairPreviewTimer() {
    std::optional<uint64_t>& timer = work_.timer(WorkTimer::repairPreviewTimer);
    if (timer) services_.scheduler->cancel(*timer);
    std::weak_ptr<AppModel*> weak = life_;
    timer = services_.scheduler->schedule(REPAIR_PREVIEW_TICK_SEC, [weak] {
        const auto life = weak.lock();
        if (!life) return;
        AppModel& m = **life;
        m.work_.timer(WorkTimer::repairPreviewTimer).reset();
        m.repairPreviewTick();
    });
}

void RepairJob::repairPreviewTick() {
    if (!repairPreviewPlayer_) return;
    // The next tick first: a stop below cancels it again.
    startRepairPreviewTimer();
    const std::shared_ptr<playback::FilePlayer> heard = repairPreviewPlayer_;
    const double offset = previewSideIsClip(repairPreviewShowingOriginal_) ? repairPreviewClipStart_ : 0.0;
    const double position = offset + heard->currentTime();
    setRepairPreviewProgress(position);
    if (repairPreviewLoopEnd_ > 0.0 && position >= repairPreviewLoopEnd_ - REPAIR_PREVIEW_LOOP_LEAD_SEC) {
        seekRepairPreview(repairPreviewClipStart_);
    } else if (!heard->isPlaying() && !repairPreviewOutgoingPlayer_) {
        // The heard player ran out with no crossfade under way: the preview ends (files kept).
        repairPreviewPlayerFinished(heard.get());
    }
}

void RepairJob::seekRepairPreview(double seconds) {
    if (!repairPreviewPlayer_) return;
    double t = seconds;
    if (previewSideIsClip(repairPreviewShowingOriginal_)) t = std::max(t - repairPreviewClipStart_, 0.0);
    repairPreviewPlayer_->setCurrentTime(repairPlaybackClamped(*repairPreviewPlayer_, t));
    updateRepairPreviewProgressDisplay();
}

void RepairJob::seekFromRepairWaveform(double seconds) {
    if (repairPreviewActive_ && repairPreviewIsClip_) {
        const double end = repairPreviewLoopEnd_ > 0.0 ? repairPreviewLoopEnd_ : repairPreviewClipStart_;
        // Outside the clip there is nothing of the preview to hear.
        if (repairPreviewClipStart_ <= seconds && seconds <= end) seekRepairPreview(seconds);
        return;
    }
    const double duration = player_->duration();
    if (duration > 0.0) player_->seek(std::clamp(seconds / duration, 0.0, 1.0));
}

void RepairJob::toggleRepairPreviewSource() {
    if (!repairPreviewActive_ || !repairPreviewURL_) return;
    const bool current = repairPreviewShowingOriginal_;
    std::optional<std::string> target;
    if (current) {
        target = repairPreviewURL_;
    } else {
        target = repairPreviewOriginalURL_ ? repairPreviewOriginalURL_ : effectiveInputURL();
    }
    if (!target) return;
    // The same song time on the other side.
    double t = repairPreviewPlayer_ ? repairPreviewPlayer_->currentTime() : 0.0;
    if (previewSideIsClip(current)) t += repairPreviewClipStart_;
    if (previewSideIsClip(!current)) t = std::max(t - repairPreviewClipStart_, 0.0);
    crossfadeRepairPreview(*target, !current, t);
}

void RepairJob::crossfadeRepairPreview(const std::string& url, bool showingOriginal, double fileTime) {
    if (!repairPlaybackOwned()) return;
    if (scheduling::TaskHandle& fade = work_.task(WorkTask::repairPreviewCrossfadeTask)) fade->cancel(), fade.reset();
    if (!repairPreviewPlayer_) return startRepairPreviewPlayback(url, showingOriginal, fileTime);
    std::shared_ptr<playback::FilePlayer> incoming = makeRepairPreviewPlayer(url);
    // A plain start says so when this file cannot be played either.
    if (!incoming) return startRepairPreviewPlayback(url, showingOriginal, fileTime);
    incoming->setVolume(0.0f, 0.0);
    incoming->setCurrentTime(repairPlaybackClamped(*incoming, fileTime));
    incoming->play();
    if (repairPreviewOutgoingPlayer_) repairPreviewOutgoingPlayer_->pause();
    // From here the heard player's end no longer ends the preview: it is fading out.
    repairPreviewOutgoingPlayer_ = repairPreviewPlayer_;
    repairPreviewOutgoingFile_ = repairPreviewPlayerFile_;
    repairPreviewPlayer_ = incoming;
    repairPreviewPlayerFile_ = url;
    setRepairPreviewShowingOriginal(showingOriginal);
    setRepairPreviewLoop(*incoming, showingOriginal);
    updateRepairPreviewProgressDisplay();

    // Both volumes glide on the players' own streams (the incoming one from 0, set before it
    // played); the outgoing player stops once it is silent.
    incoming->setVolume(1.0f, REPAIR_PREVIEW_CROSSFADE_SEC);
    repairPreviewOutgoingPlayer_->setVolume(0.0f, REPAIR_PREVIEW_CROSSFADE_SEC);
    const auto token = std::make_shared<scheduling::TaskControl>();
    work_.task(WorkTask::repairPreviewCrossfadeTask) = token;
    std::weak_ptr<AppModel*> weak = life_;
    const std::weak_ptr<playback::FilePlayer> fading = repairPreviewOutgoingPlayer_;
    services_.scheduler->schedule(REPAIR_PREVIEW_CROSSFADE_SEC, [weak, token, fading] {
        const auto life = weak.lock();
        if (!life || token->cancelled()) return;
        AppModel& m = **life;
        if (m.work_.task(WorkTask::repairPreviewCrossfadeTask) == token) {
            m.work_.task(WorkTask::repairPreviewCrossfadeTask).reset();
        }
        const std::shared_ptr<playback::FilePlayer> outgoing = fading.lock();
        if (outgoing) outgoing->pause();
        if (outgoing && m.repairPreviewOutgoingPlayer_ == outgoing) {
            m.repairPreviewOutgoingPlayer_.reset();
            m.repairPreviewOutgoingFile_.reset();
        }
    });
}

}  // namespace velmar::document
