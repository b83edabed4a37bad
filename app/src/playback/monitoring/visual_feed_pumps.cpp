#include "playback/monitoring/visual_feed_pumps.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

#include "live/render_path/meter_taps.h"
#include "playback/monitoring/media_time.h"

namespace velmar::playback {

namespace {

constexpr float VISUAL_FEED_FLOOR_DB = -96.0f;
constexpr size_t VISUAL_FEED_STEM_TRACE_VALUES = RealtimeSpectrumAnalyzer::BANDS;

std::array<std::vector<StereoScopeSample>, 4> visualFeedBands(StereoScopeFrame frame) {
    std::array<std::vector<StereoScopeSample>, 4> bands;
    for (size_t j = 0; j < bands.size() && j < frame.size(); ++j) bands[j] = std::move(frame[j]);
    return bands;
}

}  // namespace

VisualFeedPumps::VisualFeedPumps(MonitoringControls& monitoring, VisualFeedSources sources,
                                 std::shared_ptr<DisplayClockInterface> clock)
    : monitoring_(monitoring),
      sources_(std::move(sources)),
      clock_(std::move(clock)),
      spectrumWorker_(std::make_unique<RealtimeSpectrumAnalyzer>()),
      stereoScopeWorker_(std::make_unique<RealtimeStereoScopeSnapshotter>()) {}

VisualFeedPumps::~VisualFeedPumps() {
    leaveClock();
    waitUntilIdle();
}

DisplayClockInterface& VisualFeedPumps::clock() const { return clock_ ? *clock_ : DisplayClock::shared(); }

double VisualFeedPumps::mediaTime() const { return clock_ ? clock_->mediaTime() : mediaTimeSeconds(); }

void VisualFeedPumps::onMainThread(std::function<void(VisualFeedPumps&)> action) {
    // The monitoring controls live on the main thread and outlive every worker (the owner waits
    // for them first); the pumps may be gone by the time the call runs.
    std::weak_ptr<VisualFeedPumps> weak = weak_from_this();
    QMetaObject::invokeMethod(
        &monitoring_,
        [weak, action = std::move(action)] {
            if (const auto self = weak.lock()) action(*self);
        },
        Qt::QueuedConnection);
}

void VisualFeedPumps::displayClockTick(double at) {
    pumpSpectrumAnalysis(at);
    pumpStemSpectrumAnalysis(at);
    pumpStereoScopeSnapshot(at);
}

void VisualFeedPumps::refreshRegistration() {
    const bool scope = sources_.state != nullptr && velmar_realtime_get_scope_enabled(sources_.state);
    const bool wanted =
        (monitoring_.spectrumEnabled_ && spectrumPumpActive_) || scope || monitoring_.analyzedStemMask_ != 0;
    if (wanted && !registered_) {
        registered_ = true;
        clock().add(shared_from_this());
    } else if (!wanted && registered_) {
        registered_ = false;
        clock().remove(this);
    }
}

void VisualFeedPumps::setSpectrumPumpActive(bool active) {
    if (spectrumPumpActive_ == active) return;
    spectrumPumpActive_ = active;
    refreshRegistration();
}

void VisualFeedPumps::leaveClock() {
    if (!registered_) return;
    registered_ = false;
    clock().remove(this);
}

void VisualFeedPumps::waitUntilIdle() {
    spectrumWorker_->waitUntilIdle();
    for (auto& [stem, analyzer] : stemAnalyzers_) analyzer->waitUntilIdle();
    stereoScopeWorker_->waitUntilIdle();
}

RealtimeSpectrumAnalyzer* VisualFeedPumps::stemAnalyzer(int stem) const {
    const auto found = stemAnalyzers_.find(stem);
    return found == stemAnalyzers_.end() ? nullptr : found->second.get();
}

void VisualFeedPumps::mergeTrace(std::vector<float>& stored, std::vector<float> fresh) {
    if (fresh.empty()) return;
    const size_t n = fresh.size();
    if (n >= 3) {
        const std::vector<float> original = fresh;
        for (size_t k = 1; k + 1 < n; ++k) {
            fresh[k] = 0.25f * original[k - 1] + 0.5f * original[k] + 0.25f * original[k + 1];
        }
    }
    if (stored.size() != n) {
        stored = std::move(fresh);
        return;
    }
    for (size_t k = 0; k < n; ++k) {
        const float alpha = fresh[k] > stored[k] ? 0.76f : 0.46f;
        stored[k] = fresh[k] * alpha + stored[k] * (1.0f - alpha);
    }
}

// ---- Main spectrum ---------------------------------------------------------------------------

void VisualFeedPumps::pumpSpectrumAnalysis(double now) {
    MonitoringControls& m = monitoring_;
    if (!m.spectrumEnabled_ || !spectrumPumpActive_ || m.spectrumAnalysisBusy_) return;
    if (now - m.lastSpectrumAnalysisAt_ < MIN_REQUEST_INTERVAL_SECONDS) return;
    if (sources_.state == nullptr) return;
    const live::RingPosition position = live::LiveMeterTaps::analyzerPosition(sources_.state);
    if (position.total < MIN_SPECTRUM_SAMPLES || position.total == m.lastSpectrumAnalyzedWrites_) return;
    const int64_t available = std::min(position.total, VisualFeedSources::ANALYZER_CAPACITY);
    m.lastSpectrumAnalysisAt_ = now;
    m.lastSpectrumAnalyzedWrites_ = position.total;
    m.spectrumAnalysisBusy_ = true;
    const int64_t generation = ++m.spectrumRequestGeneration_;
    const bool colour = m.singleBandColorSpectrumEnabled_;

    const auto& rings = sources_.analyzer;
    using Pair = RealtimeSpectrumAnalyzer::RingPair;
    const Pair pre = colour ? Pair{rings[4], rings[5]} : Pair{rings[0], rings[1]};
    const Pair post = colour ? Pair{rings[6], rings[7]} : Pair{rings[2], rings[3]};
    const bool capturePre = colour || m.spectrumCapturePre_;
    const bool capturePost = colour || m.spectrumCapturePost_;
    const double rate = sources_.analysisRate ? sources_.analysisRate() : 44100.0;
    spectrumWorker_->schedule(pre, post, VisualFeedSources::ANALYZER_CAPACITY, position.writeIndex, available, rate,
                              capturePre, capturePost,
                              [this, generation, colour](std::vector<float> preTrace, std::vector<float> postTrace) {
                                  onMainThread([generation, colour, preTrace = std::move(preTrace),
                                                postTrace = std::move(postTrace)](VisualFeedPumps& self) mutable {
                                      self.acceptSpectrum(generation, colour, std::move(preTrace),
                                                          std::move(postTrace));
                                  });
                              });
}

void VisualFeedPumps::acceptSpectrum(int64_t generation, bool colour, std::vector<float> pre,
                                     std::vector<float> post) {
    MonitoringControls& m = monitoring_;
    // A reset of the feed (switches, mode, colour) since the request makes its result stale; the
    // reset cleared the busy flag itself.
    if (!m.spectrumEnabled_ || m.spectrumRequestGeneration_ != generation) return;
    mergeTrace(colour ? m.colorInputSpectrum_ : m.preEQSpectrum_, std::move(pre));
    mergeTrace(colour ? m.colorAddedSpectrum_ : m.postEQSpectrum_, std::move(post));
    m.publishSpectrumTraceFrame();
    m.spectrumAnalysisBusy_ = false;
}

// ---- Stem spectra ----------------------------------------------------------------------------

void VisualFeedPumps::pumpStemSpectrumAnalysis(double now) {
    MonitoringControls& m = monitoring_;
    if (m.analyzedStemMask_ == 0 || !sources_.stemRing) return;
    for (int i = 0; i < VisualFeedSources::STEMS; ++i) {
        if (((m.analyzedStemMask_ >> i) & 1u) == 0) continue;
        StemAnalysisState& state = m.stemAnalysisState_[static_cast<size_t>(i)];
        if (state.busy || now - state.requestedAt < MIN_REQUEST_INTERVAL_SECONDS) continue;
        const StemAnalyzerRing ring = sources_.stemRing(i);
        if (ring.total <= MIN_SPECTRUM_SAMPLES - 1 || ring.total == state.lastWrites) continue;
        auto& worker = stemAnalyzers_[i];
        if (!worker) {
            try {
                worker = std::make_unique<RealtimeSpectrumAnalyzer>();
            } catch (const std::exception&) {
                // No transform for this stem: it shows no spectrum, and nothing stays in flight.
                stemAnalyzers_.erase(i);
                continue;
            }
        }
        state.busy = true;
        state.lastWrites = ring.total;
        state.requestedAt = now;
        const RealtimeSpectrumAnalyzer::RingPair pair{ring.left, ring.right};
        const double rate = sources_.analysisRate ? sources_.analysisRate() : 44100.0;
        worker->schedule(pair, pair, VisualFeedSources::ANALYZER_CAPACITY, ring.writeIndex,
                         std::min(ring.total, VisualFeedSources::ANALYZER_CAPACITY), rate, false, true,
                         [this, i](std::vector<float>, std::vector<float> post) {
                             onMainThread([i, post = std::move(post)](VisualFeedPumps& self) mutable {
                                 self.acceptStemSpectrum(i, std::move(post));
                             });
                         });
    }
}

void VisualFeedPumps::acceptStemSpectrum(int stem, std::vector<float> post) {
    MonitoringControls& m = monitoring_;
    // A stem that left the analysed set keeps its busy flag: the selection reset its state.
    if (((m.analyzedStemMask_ >> stem) & 1u) == 0) return;
    auto stored = m.stemSpectra_.find(stem);
    if (stored == m.stemSpectra_.end()) {
        stored = m.stemSpectra_.emplace(stem, std::vector<float>(VISUAL_FEED_STEM_TRACE_VALUES, VISUAL_FEED_FLOOR_DB))
                     .first;
    }
    mergeTrace(stored->second, std::move(post));
    const auto box = m.stemTraceSinkBox_.find(stem);
    if (box != m.stemTraceSinkBox_.end()) {
        if (const auto sink = box->second.lock()) sink->spectrumTraceDidUpdate({}, stored->second, mediaTime());
    }
    m.stemAnalysisState_[static_cast<size_t>(stem)].busy = false;
}

// ---- Stereo scope ----------------------------------------------------------------------------

void VisualFeedPumps::pumpStereoScopeSnapshot(double now) {
    MonitoringControls& m = monitoring_;
    if (sources_.state == nullptr || !velmar_realtime_get_scope_enabled(sources_.state)) return;
    if (m.stereoScopeSnapshotBusy_) return;
    const live::RingPosition position = live::LiveMeterTaps::scopePosition(sources_.state);
    if (position.total < 1) {
        // The scope was reset: the points still shown go, once.
        const bool shown = std::any_of(m.stereoBandScopeSamples_.begin(), m.stereoBandScopeSamples_.end(),
                                       [](const auto& band) { return !band.empty(); });
        if (!shown) return;
        m.setStereoBandScopeSamples({});
        const double t = mediaTime();
        m.stereoScopeUpdatedAt_ = t;
        Q_EMIT m.stereoScopeUpdatedAtStream(t);
        if (sources_.stereoScopeFeed) sources_.stereoScopeFeed->publish(m.stereoBandScopeSamples_, t);
        return;
    }
    if (position.total == m.lastScopeAnalyzedWrites_ || now - m.lastStereoScopeScheduleAt_ < MIN_REQUEST_INTERVAL_SECONDS) {
        return;
    }
    m.lastStereoScopeScheduleAt_ = now;
    m.lastScopeAnalyzedWrites_ = position.total;
    m.stereoScopeSnapshotBusy_ = true;
    const int64_t generation = ++m.stereoScopeRequestGeneration_;
    const int64_t count = std::min(position.total, SCOPE_SAMPLES);
    stereoScopeWorker_->schedule(
        sources_.scopeBandMid, sources_.scopeBandSide, VisualFeedSources::SCOPE_CAPACITY, position.writeIndex, count,
        count,
        [this, generation](StereoScopeFrame frame) {
            onMainThread([generation, frame = std::move(frame)](VisualFeedPumps& self) mutable {
                self.acceptScopeFrame(generation, std::move(frame));
            });
        },
        std::move(spareScopeFrame_));
}

void VisualFeedPumps::acceptScopeFrame(int64_t generation, StereoScopeFrame frame) {
    MonitoringControls& m = monitoring_;
    if (sources_.state == nullptr || !velmar_realtime_get_scope_enabled(sources_.state)) return;
    if (m.stereoScopeRequestGeneration_ != generation) return;
    const double t = mediaTime();
    if (sources_.stereoScopeFeed) sources_.stereoScopeFeed->publish(frame, t);
    if (t - lastScopeMetricsPublishAt_ >= SCOPE_METRICS_INTERVAL_SECONDS) {
        // The observable copy moves at most ten times a second; the scope views get every frame.
        lastScopeMetricsPublishAt_ = t;
        m.setStereoBandScopeSamples(visualFeedBands(std::move(frame)));
        m.stereoScopeUpdatedAt_ = t;
        Q_EMIT m.stereoScopeUpdatedAtStream(t);
    } else {
        // Given back to the worker with the next request, which writes the next frame into it.
        spareScopeFrame_ = std::move(frame);
    }
    m.stereoScopeSnapshotBusy_ = false;
}

}  // namespace velmar::playback
