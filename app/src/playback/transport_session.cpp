// The transport around what is loaded: the reference track's player, releasing every piece of
// session audio, and the stem reload that holds play requests until the new stems are in.
// Main thread only.
#include "playback/realtime_engine.h"

namespace velmar::playback {

namespace {

constexpr const char* REFERENCE_LOAD_PREFIX = "Could not load reference: ";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reference track

void RealtimeEngine::loadReference(const std::string& path) {
    std::string error;
    referencePlayer_.reset();
    auto player = FilePlayer::open(path, backend_, outputRate_, &error, false);
    if (!player) {
        setLiveEngineError(REFERENCE_LOAD_PREFIX + error);
        return;
    }
    player->prepareToPlay();
    player->setVolume(dsp_.dsp_monitorFade * referenceAuditionGain_, 0.0);
    referencePlayer_ = std::move(player);
    applyChannelMuteToPlayers();
}

void RealtimeEngine::clearReference() {
    if (referencePlayer_) referencePlayer_->pause();
    referencePlayer_.reset();
    setPlayingReference(false);
}

// ---------------------------------------------------------------------------------------------
// Session audio and stem reloads

void RealtimeEngine::releaseSessionAudio() {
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
    publishStemMix(nullptr);
    stemBoxesRetained_.clear();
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
    publishDSPParameters();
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
