// Changing the live chain's processing revision while music plays: the change waits behind a
// fade (out, pause, apply, reposition, wait for the chain to flush, back in), and every seek or
// source switch asked for meanwhile is held in a bounded queue and replayed in order afterwards.
// Main thread only.
#include <algorithm>

#include "playback/engine/realtime_engine.h"

namespace velmar::playback {

namespace {

// The longest wait for the chain's latency to flush before a revision change fades back in.
constexpr double MAX_REVISION_DRAIN_SECONDS = 0.5;

}  // namespace

bool RealtimeEngine::deferProcessingRevisionChange(int revision, std::function<void()> apply) {
    if (applyingProcessingRevision_) return false;
    revision = std::clamp(revision, 1, 3);
    if (revision == dsp_.dsp_processingRevision) {
        if (!pendingProcessingApply_) return false;
        cancelTask(processingRevisionTask_);
        pendingProcessingApply_ = nullptr;
        applyMonitorFade(1.0f);
        drainProcessingTransport();
        return false;
    }
    if (isPlaying_ && hasData_) {
        pendingProcessingApply_ = std::move(apply);
        if (!processingRevisionTask_) {
            processingRevisionTask_ = tasks_.start([this](TaskControl& self) { return processingRevisionTask(self); });
        }
        return true;
    }
    cancelTask(processingRevisionTask_);
    pendingProcessingApply_ = nullptr;
    requestDSPReset();
    drainProcessingTransport();
    return false;
}

Task RealtimeEngine::processingRevisionTask(TaskControl& self) {
    if (switchFadeTask_ && !switchFadeTask_->finished()) {
        if (const bool goOn = co_await TaskEnd(*clock_, self, switchFadeTask_); !goOn) co_return;
    }
    cancelTask(seekFadeTask_);
    co_await rampMonitorFade(self, 0.0f, 0.045);
    if (self.cancelled()) co_return;
    if (const bool goOn = co_await wait(self, 0.020); !goOn) co_return;
    const double position = pendingSeekFraction_ ? *pendingSeekFraction_ : progress_;
    const bool wasPlaying = isPlaying_;
    pauseInternal(true, false);
    applyingProcessingRevision_ = true;
    std::function<void()> apply = std::move(pendingProcessingApply_);
    pendingProcessingApply_ = nullptr;
    if (apply) apply();
    requestDSPReset();
    seek(position);
    applyingProcessingRevision_ = false;
    if (wasPlaying) {
        applyMonitorFade(0.0f);
        play();
        const double drain = static_cast<double>(playbackDrainFrames()) / sampleRate();
        if (const bool goOn = co_await wait(self, std::min(drain, MAX_REVISION_DRAIN_SECONDS)); !goOn) co_return;
        co_await rampMonitorFade(self, 1.0f, 0.075);
        if (self.cancelled()) co_return;
    } else {
        applyMonitorFade(1.0f);
        if (self.cancelled()) co_return;
    }
    std::function<void()> newer = std::move(pendingProcessingApply_);
    pendingProcessingApply_ = nullptr;
    if (isCurrent(processingRevisionTask_, self)) processingRevisionTask_.reset();
    if (newer) newer();
    drainProcessingTransport();
}

bool RealtimeEngine::queueProcessingTransport(const DeferredProcessingTransport& request) {
    if (!processingRevisionTask_ && !processingTransportDrain_) return false;
    if (applyingProcessingRevision_ || applyingProcessingTransport_) return false;
    using Kind = DeferredProcessingTransport::Kind;
    if (request.kind == Kind::seek && !processingTransport_.empty() && processingTransport_.back().kind == Kind::seek) {
        processingTransport_.back().fraction = request.fraction;
        return true;
    }
    if (processingTransport_.size() == MAX_DEFERRED_TRANSPORT) processingTransport_.erase(processingTransport_.begin());
    processingTransport_.push_back(request);
    return true;
}

void RealtimeEngine::drainProcessingTransport() {
    if (processingRevisionTask_ || processingTransportDrain_ || processingTransport_.empty()) return;
    processingTransportDrain_ =
        tasks_.start([this](TaskControl& self) { return processingTransportDrainTask(self); });
}

Task RealtimeEngine::processingTransportDrainTask(TaskControl& self) {
    using Kind = DeferredProcessingTransport::Kind;
    while (true) {
        if (processingTransport_.empty() || processingRevisionTask_) {
            if (isCurrent(processingTransportDrain_, self)) processingTransportDrain_.reset();
            co_return;
        }
        const DeferredProcessingTransport request = processingTransport_.front();
        processingTransport_.erase(processingTransport_.begin());
        applyingProcessingTransport_ = true;
        switch (request.kind) {
        case Kind::mastered: switchTo(request.mastered); break;
        case Kind::reference: switchToReference(); break;
        case Kind::seek: seek(request.fraction); break;
        }
        applyingProcessingTransport_ = false;
        const TaskHandle started = request.kind == Kind::seek ? seekFadeTask_ : switchFadeTask_;
        if (started && !started->finished()) {
            if (const bool goOn = co_await TaskEnd(*clock_, self, started); !goOn) co_return;
        }
        if (self.cancelled()) co_return;
    }
}

}  // namespace velmar::playback
