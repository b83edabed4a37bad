// The transport around what is loaded: the reference track's player, releasing every piece of
// session audio, and the stem reload that holds play requests until the new stems are in.
// Main thread only.
#include <algorithm>

#include "playback/engine/realtime_engine.h"

namespace velmar::playback {

namespace {

constexpr const char* REFERENCE_LOAD_PREFIX = "Could not load reference: ";
constexpr const char* RENDERED_MASTER_LOAD_PREFIX = "Could not load the rendered master: ";
// The rendered-master player is put at least this far before its end (seconds).
constexpr double RENDERED_MASTER_END_GUARD_SECONDS = 0.01;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reference track

void RealtimeEngine::loadReference(const std::string& path) {
    // Gains matched against the previous reference do not hold for this one.
    monitoring_->setPassageMatchGains(std::nullopt);
    std::string error;
    referencePlayer_.reset();
    auto player = FilePlayer::open(path, backend_, outputRate_, &error, false);
    if (!player) {
        setLiveEngineError(REFERENCE_LOAD_PREFIX + error);
        return;
    }
    player->prepareToPlay();
    player->setVolume(dsp_.dsp_monitorFade * monitoring_->referenceAuditionGain(), 0.0);
    referencePlayer_ = std::move(player);
    applyChannelMuteToPlayers();
}

void RealtimeEngine::clearReference() {
    monitoring_->setPassageMatchGains(std::nullopt);
    if (referencePlayer_) referencePlayer_->pause();
    referencePlayer_.reset();
    setPlayingReference(false);
}

// ---------------------------------------------------------------------------------------------
// The rendered master

void RealtimeEngine::installMastered(const std::string& path, std::optional<double> seekTo, bool forcePlay,
                                     bool /*isClip*/, double /*clipStart*/) {
    dsp_.dsp_enabled = true;
    if (forcePlay || playbackSource() == model::PlaybackSource::mastered) {
        setPlayingMastered(true);
        setPlayingReference(false);
    }
    publishDSPParameters();
    const double position = seekTo ? *seekTo : progress_ * duration_;
    // With live audio the chain makes the mastered sound from the song in memory: the file is
    // not needed.
    if (!hasData_) {
        std::string error;
        const bool wasPlaying = renderedMasterPlayer_ && renderedMasterPlayer_->isPlaying();
        renderedMasterPlayer_.reset();
        std::unique_ptr<FilePlayer> player = FilePlayer::open(path, backend_, outputRate_, &error, false);
        if (!player) {
            setLiveEngineError(RENDERED_MASTER_LOAD_PREFIX + error);
        } else {
            player->prepareToPlay();
            player->setCurrentTime(
                std::min(std::max(player->duration() - RENDERED_MASTER_END_GUARD_SECONDS, 0.0), position));
            player->setVolume(dsp_.dsp_auditionGain * dsp_.dsp_monitorFade, 0.0);
            renderedMasterPlayer_ = std::move(player);
            applyChannelMuteToPlayers();
            // A new render while the previous one sounded carries on from the same place.
            if (wasPlaying) renderedMasterPlayer_->play();
        }
    }
    const int64_t frame = clampedFrame(position);
    velmar_realtime_set_frame_position(realtimeState_, frame);
    velmar_realtime_set_render_position(realtimeState_, static_cast<double>(frame));
    if (forcePlay) play();
}

// ---------------------------------------------------------------------------------------------
// Session audio and stem reloads

void RealtimeEngine::releaseSessionAudio() {
    monitoring_->setPassageMatchGains(std::nullopt);
    const bool hadRegion = auditionRegion_.has_value();
    auditionRegion_.reset();
    refreshAudibleAuditionRegion();
    setReferenceCues(model::ReferenceCuePair{});
    audioLoadGeneration_.fetch_add(1);
    if (audioLoadTask_) audioLoadTask_->request_stop();
    audioLoadTask_.reset();
    stemReloadGeneration_.reset();
    cancelTask(processingRevisionTask_);
    pendingProcessingApply_ = nullptr;
    stop();
    stopAudioEngine();
    destroySource();
    audioBox_.reset();
    originalAudioBox_.reset();
    resampledAudioCache_.clear();
    clearStemMix();
    origPlayer_.reset();
    renderedMasterPlayer_.reset();
    referencePlayer_.reset();
    hasData_ = false;
    setMasteredReady(false);
    velmar_realtime_set_should_play(realtimeState_, false);
    pendingMasteredPlay_ = false;
    setPlayingMastered(true);
    setPlayingReference(false);
    setDuration(0.0);
    setProgress(0.0);
    velmar_realtime_set_frame_position(realtimeState_, 0);
    velmar_realtime_set_render_position(realtimeState_, 0.0);
    velmar_realtime_reset_analyzer(realtimeState_);
    monitoring_->resetSpectrumAnalysis();
    publishDSPParameters();
    monitoring_->resetMeters(false);
    if (hadRegion) Q_EMIT auditionRegionChanged();
}

uint64_t RealtimeEngine::beginStemReload() {
    const bool resume = isPlaying_ || pendingMasteredPlay_;
    pause();
    stopAudioEngine();
    const uint64_t generation = audioLoadGeneration_.fetch_add(1) + 1;
    if (audioLoadTask_) audioLoadTask_->request_stop();
    audioLoadTask_.reset();
    stemReloadGeneration_ = generation;
    pendingMasteredPlay_ = resume;
    origPlayer_.reset();
    renderedMasterPlayer_.reset();
    setLiveEngineError(std::nullopt);
    requestDSPReset();
    return generation;
}

void RealtimeEngine::discardStemReloadAudio() {
    pause();
    stopAudioEngine();
    // The stream goes before the audio it played.
    destroySource();
    stemReloadGeneration_.reset();
    hasData_ = false;
    setMasteredReady(false);
    clearStemMix();
    audioBox_.reset();
    originalAudioBox_.reset();
    resampledAudioCache_.clear();
    origPlayer_.reset();
    renderedMasterPlayer_.reset();
}

void RealtimeEngine::abandonStemReload() {
    if (!stemReloadGeneration_) return;
    audioLoadGeneration_.fetch_add(1);
    discardStemReloadAudio();
}

void RealtimeEngine::failStemReload(const std::string& message) {
    discardStemReloadAudio();
    setLiveEngineError(message);
}

bool RealtimeEngine::completeStemReload(uint64_t generation) {
    if (!stemReloadGeneration_ || *stemReloadGeneration_ != generation ||
        generation != audioLoadGeneration_.load()) {
        return false;
    }
    stemReloadGeneration_.reset();
    if (pendingMasteredPlay_) play();
    return true;
}

}  // namespace velmar::playback
