// The transport of the live engine: which source is heard (unprocessed, mastered, reference),
// play, pause, stop and seek, the loop region and the audition passage, the fades that hide
// every jump and switch, and the one-shot recovery of an output stream that will not start. The
// processing-revision change and its queue live in processing_revision_queue.cpp.
//
// Main thread only. The render thread hears of the transport only through the shared real-time
// state: the should-play flag, the frame and render positions, the transport epoch (advanced by
// every jump) and the DSP-reset request, plus the monitor fade inside the parameter block.
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "playback/engine/realtime_engine.h"

namespace velmar::playback {

namespace {

// One week: the longest loop end or cue time accepted.
constexpr double MAX_REGION_SECONDS = 604800.0;
// A loop region must be longer than this (seconds).
constexpr double MIN_LOOP_SECONDS = 0.005;
// The loop region counts as set when its end lies this far past its start (seconds).
constexpr double LOOP_ACTIVE_MARGIN_SECONDS = 0.0005;
// Plain players are kept this far from their end (seconds).
constexpr double PLAYER_END_GUARD_SECONDS = 0.001;

constexpr const char* LIVE_MASTERING_UNAVAILABLE = "Live mastering unavailable.";
constexpr const char* HIGH_QUALITY_UNAVAILABLE = "High-quality playback unavailable.";

double clamp01(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

// A fraction of the song for a frame at `rate`; 0 without a duration.
double fractionOfFrame(int64_t frame, double duration, double rate) {
    return duration > 0.0 ? static_cast<double>(frame) / (duration * rate) : 0.0;
}

// The smallest power of two not below max(x, 512), at most 32768; non-finite x counts 32768.
int64_t powerOfTwoCeiling(double x) {
    if (!std::isfinite(x)) return 32768;
    int64_t value = 512;
    while (value < x && value < 32768) value *= 2;
    return value;
}

int64_t roundedHalfAway(double value) { return static_cast<int64_t>(std::round(value)); }

// The clarity processor's frame: the smallest power of two not below 0.04 × min(r, 768,000),
// limited to 512..8192.
int64_t clarityFrameSize(double rate) {
    const double wanted = 0.04 * std::min(rate, 768000.0);
    int64_t size = 1;
    while (static_cast<double>(size) < wanted && size < 8192) size *= 2;
    return std::clamp<int64_t>(size, 512, 8192);
}

// Where a plain player may be put: within its length, 1 ms before its end at the latest.
double playerTime(const FilePlayer& player, double seconds) {
    return std::max(0.0, std::min(seconds, std::max(player.duration() - PLAYER_END_GUARD_SECONDS, 0.0)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Observable state

void RealtimeEngine::setPlayingMastered(bool value) {
    const bool changed = playingMastered_ != value;
    playingMastered_ = value;
    if (changed) resetSourceMeters();
    publishDSPParameters();
    if (changed) Q_EMIT playingMasteredChanged();
}

void RealtimeEngine::setPlayingReference(bool value) {
    if (playingReference_ == value) return;
    playingReference_ = value;
    resetSourceMeters();
    publishDSPParameters();
    Q_EMIT playingReferenceChanged();
}

void RealtimeEngine::resetSourceMeters() {
    // Loudness measured on one source says nothing about another.
    if (!monitoring_) return;
    monitoring_->resetPlaybackLoudness();
    monitoring_->resetCompressionGRHistory();
}

void RealtimeEngine::setProgress(double value) {
    if (progress_ == value) return;
    progress_ = value;
    Q_EMIT progressChanged();
}

model::PlaybackSource RealtimeEngine::playbackSource() const {
    if (playingReference_) return model::PlaybackSource::reference;
    return playingMastered_ ? model::PlaybackSource::mastered : model::PlaybackSource::original;
}

double RealtimeEngine::transportDuration() const {
    if (playingReference_) return referencePlayer_ ? referencePlayer_->duration() : 0.0;
    return duration_;
}

double RealtimeEngine::renderFramePos() const { return velmar_realtime_get_render_position(realtimeState_); }

void RealtimeEngine::setReferenceCues(const model::ReferenceCuePair& cues) {
    if (referenceCues_ == cues) return;
    referenceCues_ = cues;
    Q_EMIT referenceCuesChanged();
}

// ---------------------------------------------------------------------------------------------
// Frame arithmetic

int64_t RealtimeEngine::totalFrames() const {
    return audioBox_ ? audioBox_->total : static_cast<int64_t>(duration_ * 44100.0);
}

int64_t RealtimeEngine::frameOf(double seconds) const { return static_cast<int64_t>(seconds * sampleRate()); }

RealtimeEngine::FrameRange RealtimeEngine::trimBounds() const {
    const int64_t total = totalFrames();
    const int64_t whole = std::max<int64_t>(total, 1);
    const int64_t start = std::min(std::max<int64_t>(total - 1, 0), frameOf(dsp_.dsp_trimStart));
    const int64_t end = std::min(std::max(start + 1, whole - frameOf(dsp_.dsp_trimEnd)), whole);
    return {start, end};
}

std::optional<model::AuditionRegion> RealtimeEngine::audibleAuditionRegion() const {
    if (!auditionRegion_) return std::nullopt;
    model::AuditionRegion region = *auditionRegion_;
    region.start = std::max(auditionRegion_->start, static_cast<double>(dsp_.dsp_trimStart));
    region.end = std::min(auditionRegion_->end, duration_ - static_cast<double>(dsp_.dsp_trimEnd));
    if (!(region.end - region.start >= model::AuditionRegion::MIN_LENGTH_SECONDS)) return std::nullopt;
    return region;
}

void RealtimeEngine::refreshAudibleAuditionRegion() {
    const std::optional<model::AuditionRegion> audible = audibleAuditionRegion();
    dsp_.audibleAuditionRegion =
        audible ? std::optional<live::AuditionRegion>(live::AuditionRegion{audible->start, audible->end}) : std::nullopt;
}

bool RealtimeEngine::loopRegionActive() const {
    return dsp_.dsp_loopEnd > dsp_.dsp_loopStart + LOOP_ACTIVE_MARGIN_SECONDS;
}

RealtimeEngine::FrameRange RealtimeEngine::playbackBounds() const {
    const FrameRange trimmed = trimBounds();
    const std::optional<model::AuditionRegion> audible = loopRegionActive() ? std::nullopt : audibleAuditionRegion();
    if (!loopRegionActive() && !audible) return trimmed;
    const double startSeconds = loopRegionActive() ? dsp_.dsp_loopStart : audible->start;
    const double endSeconds = loopRegionActive() ? dsp_.dsp_loopEnd : audible->end;
    const int64_t whole = std::max<int64_t>(totalFrames(), 1);
    const int64_t s = std::min(whole - 1, frameOf(startSeconds));
    const int64_t e = std::max(s + 1, std::min(whole, frameOf(endSeconds)));
    const int64_t start = std::max(s, trimmed.start);
    const int64_t end = std::min(e, trimmed.end);
    return start < end ? FrameRange{start, end} : trimmed;
}

bool RealtimeEngine::repeatsPlaybackRegion() const {
    if (loopsPlaybackRegion_) return true;
    if (loopRegionActive()) return false;
    return audibleAuditionRegion().has_value();
}

int64_t RealtimeEngine::clampedFrame(double seconds) const {
    if (!audioBox_) return 0;
    return std::clamp<int64_t>(frameOf(seconds), 0, std::max<int64_t>(audioBox_->total - 1, 0));
}

std::optional<std::pair<double, double>> RealtimeEngine::referenceAuditionBounds() const {
    const std::optional<model::AuditionRegion> passage = audibleAuditionRegion();
    if (!passage || loopRegionActive() || !referenceCues_.enabled) return std::nullopt;
    const auto cueTime = [](double t) { return std::isfinite(t) && t >= 0.0 && t <= MAX_REGION_SECONDS; };
    if (!cueTime(referenceCues_.song) || !cueTime(referenceCues_.reference)) return std::nullopt;
    if (!(referenceCues_.song < duration_) || !referencePlayer_) return std::nullopt;
    const double referenceDuration = referencePlayer_->duration();
    if (!(referenceCues_.reference < referenceDuration)) return std::nullopt;
    const double offset = referenceCues_.reference - referenceCues_.song;
    const double lower = std::max(passage->start + offset, 0.0);
    const double upper = std::min(passage->end + offset, referenceDuration);
    if (upper - lower < model::AuditionRegion::MIN_LENGTH_SECONDS) return std::nullopt;
    return std::pair{lower, upper};
}

int64_t RealtimeEngine::playbackDrainFrames() const {
    const double r = std::max(sampleRate(), 8000.0);
    const int32_t revision = dsp_.dsp_processingRevision;
    int64_t frames = linearEQDrainFrames(r, revision);
    frames += clarityFrameSize(r);
    if (revision >= 2) frames += (powerOfTwoCeiling(0.1 * r) + 1) / 2 + 512;
    if (stemMix_ && stemMix_->count() > 0) {
        frames += std::min<int64_t>(std::max<int64_t>(roundedHalfAway(0.003 * r), 0), 2047) + 31;
    }
    if (playingMastered_ && dsp_.dsp_enabled) {
        frames += 2 * std::min<int64_t>(roundedHalfAway(0.003 * r), 1023);
        frames += revision < 3 ? 47 : 95;
        if (dsp_.dsp_satMultiband && dsp_.dsp_satLinearPhase) {
            frames += revision >= 2 ? (powerOfTwoCeiling(0.1 * r) + 1) / 2 : 512;
        }
        const int64_t k = std::max<int64_t>(roundedHalfAway(0.0025 * r), 1);
        frames += k;
        if (dsp_.dsp_loudnessEnabled && dsp_.dsp_limiterArchitectureAdaptive) frames += k;
    }
    frames += 512;
    if (headphoneRoomHeard_ && headphoneRoomHeard_()) {
        // The room's reverberation tail: 32,768 frames at 48 kHz, scaled to the rate.
        frames += std::clamp<int64_t>(static_cast<int64_t>(std::floor(r * 32768.0 / 48000.0)), 1, 131072);
    }
    return frames;
}

int64_t RealtimeEngine::linearEQDrainFrames(double rate, int32_t revision) const {
    const int64_t published = liveEQPublisher_.linearEQRevision();
    int64_t taps = 1;
    if (revision >= 2) {
        taps = powerOfTwoCeiling(0.17 * rate) + 1;
    } else if (published >= 1) {
        taps = std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(liveEQPublisher_.midKernel().size()), 1),
                                 LINEAR_EQ_HISTORY_LENGTH);
    }
    // Identity kernels delay by their centre tap (once one was published); a shaped kernel is
    // heard to its last tap.
    if (liveEQPublisher_.midIdentity() && liveEQPublisher_.sideIdentity()) return published > 0 ? taps / 2 : 0;
    return taps - 1;
}

double RealtimeEngine::switchedPosition(double fraction, bool wasReference) const {
    const bool toReference = playingReference_;
    if (toReference == wasReference) return fraction;
    const double songDuration = duration_;
    const double referenceDuration = referencePlayer_ ? referencePlayer_->duration() : 0.0;
    const double songCue = referenceCues_.song;
    const double referenceCue = referenceCues_.reference;
    const auto cueTime = [](double t) { return std::isfinite(t) && t >= 0.0 && t <= MAX_REGION_SECONDS; };
    const auto length = [](double d) { return std::isfinite(d) && d > 0.0; };
    const bool usable = referenceCues_.enabled && cueTime(songCue) && cueTime(referenceCue) && length(songDuration) &&
                        length(referenceDuration) && songCue < songDuration && referenceCue < referenceDuration;
    if (!usable) return clamp01(fraction);
    const double mapped = toReference ? (referenceCue + (fraction * songDuration - songCue)) / referenceDuration
                                      : (songCue + (fraction * referenceDuration - referenceCue)) / songDuration;
    return clamp01(mapped);
}

// ---------------------------------------------------------------------------------------------
// Shared helpers

void RealtimeEngine::requestDSPReset() {
    velmar_realtime_request_dsp_reset(realtimeState_);
    // With the stream stopped no buffer will take the request: clear the chain here.
    if (!audioEngineRunning_ && velmar_realtime_consume_dsp_reset(realtimeState_)) resetDSPState();
}

void RealtimeEngine::cancelTask(TaskHandle& task) {
    if (task) task->cancel();
    task.reset();
}

void RealtimeEngine::jumpTo(int64_t frame) {
    // Frame, then render position, then the epoch: a buffer that began before the jump finds the
    // epoch moved and does not write its old position back.
    velmar_realtime_set_frame_position(realtimeState_, frame);
    velmar_realtime_set_render_position(realtimeState_, static_cast<double>(frame));
    velmar_realtime_note_transport_seek(realtimeState_);
}

void RealtimeEngine::pausePlainPlayers(bool rewind) {
    for (FilePlayer* player : {origPlayer_.get(), renderedMasterPlayer_.get(), referencePlayer_.get()}) {
        if (!player) continue;
        player->pause();
        if (rewind) player->setCurrentTime(0.0);
    }
}

void RealtimeEngine::startLivePlayback() {
    moveIntoPlaybackBounds();
    velmar_realtime_set_should_play(realtimeState_, true);
    setIsPlaying(true);
    startDisplayTimer();
}

void RealtimeEngine::moveIntoPlaybackBounds() {
    const FrameRange bounds = playbackBounds();
    const int64_t frame = velmar_realtime_get_frame_position(realtimeState_);
    if (frame < bounds.start || frame >= bounds.end) {
        // Written while should-play is still clear: the callback cannot be reading it.
        velmar_realtime_set_frame_position(realtimeState_, bounds.start);
        velmar_realtime_set_render_position(realtimeState_, static_cast<double>(bounds.start));
    }
}

void RealtimeEngine::rebuildForCurrentOutputDevice() {
    // A device that now runs at another rate may refuse a stream at the old one: serve the song
    // at the output's rate first, and only when that cannot be done open the stream anew on the
    // audio as it is.
    if (serveAtOutputRate()) return;
    if (audioBox_) rebuildSourceNode(audioBox_->sr, audioBox_);
}

// ---------------------------------------------------------------------------------------------
// Monitor fade

void RealtimeEngine::setMonitorFadeStep(float gain) {
    const float fade = std::clamp(gain, 0.0f, 1.0f);
    dsp_.dsp_monitorFade = fade;
    publishDSPParameters();
    if (origPlayer_) origPlayer_->setVolume(fade * dsp_.dsp_originalAuditionGain, 0.0);
    if (renderedMasterPlayer_) renderedMasterPlayer_->setVolume(fade * dsp_.dsp_auditionGain, 0.0);
    if (referencePlayer_) referencePlayer_->setVolume(fade * monitoring_->referenceAuditionGain(), 0.0);
}

void RealtimeEngine::applyMonitorFade(float gain) { setMonitorFadeStep(gain); }

SubTask RealtimeEngine::rampMonitorFade(TaskControl& self, float target, double durationSec) {
    const float start = dsp_.dsp_monitorFade;
    if (self.cancelled()) co_return;
    for (int i = 1; i <= 8; ++i) {
        const float c = static_cast<float>(i) / 8.0f;
        setMonitorFadeStep(start + (c * c * (3.0f - 2.0f * c)) * (target - start));
        const bool goOn = co_await wait(self, durationSec / 8.0);
        if (!goOn) co_return;
    }
    applyMonitorFade(target);
}

void RealtimeEngine::applyChannelMuteToPlayers() {
    // A muted left channel leaves the right heard (+1), a muted right the left (-1).
    const model::OutputChannelMute mute = monitoring_->channelMute();
    const float pan = mute == model::OutputChannelMute::left ? 1.0f
                      : mute == model::OutputChannelMute::right ? -1.0f
                                                                 : 0.0f;
    if (referencePlayer_) referencePlayer_->setPan(pan);
    if (origPlayer_) origPlayer_->setPan(pan);
    if (renderedMasterPlayer_) renderedMasterPlayer_->setPan(pan);
}

// ---------------------------------------------------------------------------------------------
// Play paths

void RealtimeEngine::play() {
    if (stemReloadGeneration_) {
        pendingMasteredPlay_ = true;
        return;
    }
    if (onPlaybackStart_) onPlaybackStart_();
    if (playingReference_) playReference();
    else if (playingMastered_) playMastered();
    else playOrig();
}

void RealtimeEngine::playMastered() {
    if (stemReloadGeneration_) {
        pendingMasteredPlay_ = true;
        return;
    }
    if (onPlaybackStart_) onPlaybackStart_();
    if (!hasData_ && !renderedMasterPlayer_) {
        pendingMasteredPlay_ = true;
        return;
    }
    setPlayingReference(false);
    pausePlainPlayers();
    if (hasData_ && !audioEngineRunning_ && !startLiveEngineIfNeeded()) {
        QPointer<RealtimeEngine> self(this);
        scheduleLiveEngineRecovery(
            [self] {
                if (!self) return;
                self->setLiveEngineError(std::string(LIVE_MASTERING_UNAVAILABLE));
                self->pendingMasteredPlay_ = false;
                self->playRenderedMaster();
            },
            [self] {
                if (self) self->beginMasteredEnginePlayback();
            });
        return;
    }
    beginMasteredEnginePlayback();
}

void RealtimeEngine::playRenderedMaster() {
    if (stemReloadGeneration_) {
        pendingMasteredPlay_ = true;
        return;
    }
    if (onPlaybackStart_) onPlaybackStart_();
    velmar_realtime_set_should_play(realtimeState_, false);
    setPlayingReference(false);
    if (renderedMasterPlayer_ && renderedMasterPlayer_->play()) {
        setPlayingMastered(true);
        setIsPlaying(true);
        startDisplayTimer();
    } else {
        setIsPlaying(false);
    }
}

void RealtimeEngine::beginMasteredEnginePlayback() {
    if (!hasData_) {
        playRenderedMaster();
        return;
    }
    setLiveEngineError(std::nullopt);
    pendingMasteredPlay_ = false;
    startLivePlayback();
}

void RealtimeEngine::playOrig() {
    if (stemReloadGeneration_) {
        pendingMasteredPlay_ = true;
        return;
    }
    if (onPlaybackStart_) onPlaybackStart_();
    velmar_realtime_set_should_play(realtimeState_, false);
    pendingMasteredPlay_ = false;
    setPlayingReference(false);
    if (renderedMasterPlayer_) renderedMasterPlayer_->pause();
    if (referencePlayer_) referencePlayer_->pause();
    if (!hasData_) {
        playOrigWithBasicPlayer();
        return;
    }
    if (origPlayer_) origPlayer_->pause();
    if (!audioEngineRunning_ && !startLiveEngineIfNeeded()) {
        QPointer<RealtimeEngine> self(this);
        scheduleLiveEngineRecovery(
            [self] {
                if (!self) return;
                self->setLiveEngineError(std::string(HIGH_QUALITY_UNAVAILABLE));
                self->playOrigWithBasicPlayer();
            },
            [self] {
                if (!self || !self->hasData_) return;
                self->setLiveEngineError(std::nullopt);
                self->startLivePlayback();
            });
        return;
    }
    setLiveEngineError(std::nullopt);
    startLivePlayback();
}

void RealtimeEngine::playReference() {
    if (stemReloadGeneration_) {
        pendingMasteredPlay_ = true;
        return;
    }
    if (onPlaybackStart_) onPlaybackStart_();
    velmar_realtime_set_should_play(realtimeState_, false);
    pendingMasteredPlay_ = false;
    if (origPlayer_) origPlayer_->pause();
    if (renderedMasterPlayer_) renderedMasterPlayer_->pause();
    if (!referencePlayer_) {
        setPlayingReference(false);
        setIsPlaying(false);
        return;
    }
    applyChannelMuteToPlayers();
    const double now = referencePlayer_->currentTime();
    if (const auto passage = referenceAuditionBounds()) {
        if (now < passage->first || now >= passage->second) referencePlayer_->setCurrentTime(passage->first);
    } else if (now >= std::max(referencePlayer_->duration() - PLAYER_END_GUARD_SECONDS, 0.0)) {
        referencePlayer_->setCurrentTime(0.0);
    }
    if (referencePlayer_->play()) {
        setPlayingReference(true);
        setPlayingMastered(false);
        setIsPlaying(true);
        startDisplayTimer();
    } else {
        setIsPlaying(false);
    }
}

void RealtimeEngine::playOrigWithBasicPlayer() {
    if (onPlaybackStart_) onPlaybackStart_();
    const FrameRange bounds = playbackBounds();
    const double sr = sampleRate();
    if (origPlayer_) {
        const double now = origPlayer_->currentTime();
        const double start = static_cast<double>(bounds.start) / sr;
        if (now < start || now >= static_cast<double>(bounds.end) / sr) origPlayer_->setCurrentTime(start);
        if (origPlayer_->play()) {
            setIsPlaying(true);
            startDisplayTimer();
            return;
        }
    }
    setIsPlaying(false);
}

void RealtimeEngine::scheduleLiveEngineRecovery(std::function<void()> fallback, std::function<void()> playStep) {
    const int64_t generation = ++liveEngineStartGeneration_;
    rebuildForCurrentOutputDevice();
    QPointer<RealtimeEngine> self(this);
    // Exactly one more attempt, on the next turn of the main thread; a pause, stop or newer
    // recovery in between makes it lapse.
    clock_->schedule(0.0, [self, generation, fallback = std::move(fallback), playStep = std::move(playStep)] {
        if (!self || self->liveEngineStartGeneration_ != generation) return;
        if (self->startLiveEngineIfNeeded()) {
            self->setLiveEngineError(std::nullopt);
            playStep();
        } else {
            fallback();
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Pause and stop

void RealtimeEngine::pauseInternal(bool cancelSwitch, bool restoreFade) {
    if (cancelSwitch) cancelTask(switchFadeTask_);
    cancelTask(seekFadeTask_);
    pendingSeekFraction_.reset();
    velmar_realtime_set_should_play(realtimeState_, false);
    pendingMasteredPlay_ = false;
    ++liveEngineStartGeneration_;
    pausePlainPlayers();
    setIsPlaying(false);
    stopDisplayTimer();
    if (restoreFade) applyMonitorFade(1.0f);
    monitoring_->resetMeters(true);
}

void RealtimeEngine::pause() {
    processingTransport_.clear();
    cancelTask(processingTransportDrain_);
    pauseInternal(true, true);
}

void RealtimeEngine::stop() {
    std::function<void()> pending = std::move(pendingProcessingApply_);
    pendingProcessingApply_ = nullptr;
    cancelTask(processingRevisionTask_);
    processingTransport_.clear();
    cancelTask(processingTransportDrain_);
    cancelTask(switchFadeTask_);
    cancelTask(seekFadeTask_);
    pendingSeekFraction_.reset();
    velmar_realtime_set_should_play(realtimeState_, false);
    pendingMasteredPlay_ = false;
    ++liveEngineStartGeneration_;
    pausePlainPlayers(true);
    setPlayingReference(false);
    setIsPlaying(false);
    stopDisplayTimer();
    const int64_t start = playbackBounds().start;
    velmar_realtime_set_frame_position(realtimeState_, start);
    velmar_realtime_set_render_position(realtimeState_, static_cast<double>(start));
    setProgress(fractionOfFrame(start, duration_, sampleRate()));
    applyMonitorFade(1.0f);
    requestDSPReset();
    if (pending) {
        applyingProcessingRevision_ = true;
        pending();
        applyingProcessingRevision_ = false;
    }
    scheduleStoppedMeterReset();
}

void RealtimeEngine::scheduleStoppedMeterReset() {
    const int64_t generation = liveEngineStartGeneration_;
    QPointer<RealtimeEngine> self(this);
    clock_->schedule(0.0, [self, generation] {
        if (!self || self->isPlaying_ || self->liveEngineStartGeneration_ != generation) return;
        self->monitoring_->resetMeters(false);
    });
}

// ---------------------------------------------------------------------------------------------
// Seeking

void RealtimeEngine::performSeek(double fraction) {
    const FrameRange bounds = playbackBounds();
    const double sr = sampleRate();
    const int64_t target = static_cast<int64_t>(fraction * duration_ * sr);
    const int64_t frame = std::clamp(target, bounds.start, bounds.end - 1);
    if (hasData_) jumpTo(frame);
    const double seconds = static_cast<double>(frame) / sr;
    if (playingReference_) {
        if (referencePlayer_) {
            referencePlayer_->setCurrentTime(playerTime(*referencePlayer_, fraction * referencePlayer_->duration()));
        }
        setProgress(clamp01(fraction));
    } else {
        FilePlayer* player = playingMastered_ ? renderedMasterPlayer_.get() : origPlayer_.get();
        if (player) player->setCurrentTime(playerTime(*player, seconds));
        setProgress(duration_ > 0.0 ? seconds / duration_ : 0.0);
    }
    requestDSPReset();
}

std::optional<double> RealtimeEngine::seekTarget(double fraction) const {
    if (!std::isfinite(fraction) || !std::isfinite(duration_) || !(duration_ > 0.0)) return std::nullopt;
    const double sr = sampleRate();
    if (!std::isfinite(sr) || !(sr > 0.0)) return std::nullopt;
    return std::clamp(fraction, 0.0, 1.0);
}

void RealtimeEngine::seekNow(double requested) {
    const std::optional<double> target = seekTarget(requested);
    if (!target) return;
    const double fraction = *target;
    if (!isPlaying_) {
        performSeek(fraction);
        return;
    }
    pendingSeekFraction_ = fraction;
    if (seekFadeTask_) return;  // the running fade takes the newest target
    cancelTask(switchFadeTask_);
    seekFadeTask_ = tasks_.start([this](TaskControl& self) { return seekFadeTask(self); });
}

void RealtimeEngine::seek(double requested) {
    const std::optional<double> fraction = seekTarget(requested);
    if (!fraction) return;
    if (queueProcessingTransport(DeferredProcessingTransport::seekTo(*fraction))) return;
    seekNow(*fraction);
}

Task RealtimeEngine::seekFadeTask(TaskControl& self) {
    co_await rampMonitorFade(self, 0.0f, 0.020);
    if (self.cancelled()) co_return;
    if (const bool goOn = co_await wait(self, 0.012); !goOn) co_return;
    while (!self.cancelled()) {
        if (pendingSeekFraction_) {
            const double target = *pendingSeekFraction_;
            pendingSeekFraction_.reset();
            performSeek(target);
        }
        if (const bool goOn = co_await wait(self, 0.018); !goOn) co_return;
        if (pendingSeekFraction_) continue;
        if (const bool goOn = co_await wait(self, 0.030); !goOn) co_return;
        if (pendingSeekFraction_) continue;
        co_await rampMonitorFade(self, 1.0f, 0.018);
        if (self.cancelled()) co_return;
        if (!pendingSeekFraction_) break;
        co_await rampMonitorFade(self, 0.0f, 0.006);
    }
    if (isCurrent(seekFadeTask_, self)) seekFadeTask_.reset();
    if (pendingSeekFraction_ && isPlaying_) {
        const double target = *pendingSeekFraction_;
        pendingSeekFraction_.reset();
        seek(target);
    }
}

// ---------------------------------------------------------------------------------------------
// Regions

void RealtimeEngine::setLoopRegion(std::optional<double> start, std::optional<double> end) {
    const bool accepted = start && end && std::isfinite(*start) && std::isfinite(*end) && *start >= 0.0 &&
                          *end <= MAX_REGION_SECONDS && *start + MIN_LOOP_SECONDS < *end;
    if (!accepted) {
        dsp_.dsp_loopStart = 0.0;
        dsp_.dsp_loopEnd = 0.0;
        publishDSPParameters();
        return;
    }
    // Kept at the precision the render thread reads them with.
    dsp_.dsp_loopStart = static_cast<double>(static_cast<float>(*start));
    dsp_.dsp_loopEnd = static_cast<double>(static_cast<float>(*end));
    const FrameRange bounds = playbackBounds();
    const double position = renderFramePos();
    if (position < static_cast<double>(bounds.start) || position >= static_cast<double>(bounds.end)) {
        jumpTo(bounds.start);
        setProgress(fractionOfFrame(bounds.start, duration_, sampleRate()));
        requestDSPReset();
    }
    publishDSPParameters();
}

void RealtimeEngine::setAuditionRegion(std::optional<model::AuditionRegion> region) {
    std::optional<model::AuditionRegion> kept;
    if (region) {
        const auto cleaned = model::AuditionRegion::sanitized({*region}, duration_);
        if (!cleaned.empty()) kept = cleaned.front();
    }
    const bool changed = kept != auditionRegion_;
    auditionRegion_ = std::move(kept);
    refreshAudibleAuditionRegion();
    publishDSPParameters();
    if (changed) Q_EMIT auditionRegionChanged();
}

// ---------------------------------------------------------------------------------------------
// Sources

void RealtimeEngine::switchTo(bool mastered) {
    if (queueProcessingTransport(DeferredProcessingTransport::side(mastered))) return;
    if (mastered && !hasData_ && !renderedMasterPlayer_) {
        // Whatever plays keeps playing until live audio arrives and takes over.
        setPlayingMastered(true);
        setPlayingReference(false);
        pendingMasteredPlay_ = isPlaying_;
        return;
    }
    if (isPlaying_ && !playingReference_ && hasData_) {
        smoothLiveSourceSwitch(mastered);
        return;
    }
    if (isPlaying_) {
        smoothSwitch([this, mastered] {
            setPlayingReference(false);
            setPlayingMastered(mastered);
        });
        return;
    }
    switchInPlace(true, [this, mastered] {
        setPlayingReference(false);
        setPlayingMastered(mastered);
    });
}

void RealtimeEngine::switchToReference() {
    if (!referencePlayer_) return;
    if (queueProcessingTransport(DeferredProcessingTransport::toReference())) return;
    // A translation check changes the listener's headphones and monitor mode: the reference is
    // heard through their own.
    if (endTranslationCheck_) endTranslationCheck_();
    applyChannelMuteToPlayers();
    if (isPlaying_) {
        smoothSwitch([this] {
            setPlayingReference(true);
            setPlayingMastered(false);
        });
        return;
    }
    switchInPlace(true, [this] {
        setPlayingReference(true);
        setPlayingMastered(false);
    });
}

void RealtimeEngine::switchInPlace(bool endFades, const std::function<void()>& change) {
    const double wasProgress = progress_;
    const bool wasReference = playingReference_;
    pauseInternal(endFades, endFades);
    change();
    // The jump belongs to the switch, not to the listener: it is never queued.
    seekNow(switchedPosition(wasProgress, wasReference));
}

void RealtimeEngine::cyclePlaybackSource() {
    if (playingReference_) switchTo(false);
    else if (playingMastered_) referencePlayer_ ? switchToReference() : switchTo(false);
    else switchTo(true);
}

void RealtimeEngine::cancelFadesForSwitch() {
    cancelTask(seekFadeTask_);
    pendingSeekFraction_.reset();
    cancelTask(switchFadeTask_);
}

void RealtimeEngine::smoothLiveSourceSwitch(bool mastered) {
    cancelFadesForSwitch();
    switchFadeTask_ = tasks_.start([this, mastered](TaskControl& self) { return liveSwitchTask(self, mastered); });
}

Task RealtimeEngine::liveSwitchTask(TaskControl& self, bool mastered) {
    co_await rampMonitorFade(self, 0.0f, 0.035);
    if (self.cancelled()) co_return;
    if (const bool goOn = co_await wait(self, 0.030); !goOn || !isPlaying_) co_return;
    setPlayingReference(false);
    setPlayingMastered(mastered);
    if (const bool goOn = co_await wait(self, 0.030); !goOn || !isPlaying_) co_return;
    co_await rampMonitorFade(self, 1.0f, 0.055);
    if (!self.cancelled() && isCurrent(switchFadeTask_, self)) switchFadeTask_.reset();
}

void RealtimeEngine::smoothSwitch(std::function<void()> change) {
    cancelFadesForSwitch();
    switchFadeTask_ = tasks_.start(
        [this, change = std::move(change)](TaskControl& self) { return playerSwitchTask(self, change); });
}

Task RealtimeEngine::playerSwitchTask(TaskControl& self, std::function<void()> change) {
    co_await rampMonitorFade(self, 0.0f, 0.110);
    if (self.cancelled()) co_return;
    switchInPlace(false, change);
    applyMonitorFade(0.0f);
    play();
    co_await rampMonitorFade(self, 1.0f, 0.145);
    if (!self.cancelled() && isCurrent(switchFadeTask_, self)) switchFadeTask_.reset();
}

}  // namespace velmar::playback
