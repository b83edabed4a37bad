#include "ui/studio/stereo/live_stereo_scope_feed.h"

#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"

namespace velmar::ui::studio::stereo {

EngineStereoScopeSource::EngineStereoScopeSource(playback::RealtimeEngine& engine, QObject* parent)
    : StereoScopeSource(parent), engine_(&engine) {
    connect(&engine.monitoring(), &playback::MonitoringControls::stereoScopeUpdatedAtStream, this,
            &StereoScopeSource::updatedAtSent);
    connect(&engine, &playback::RealtimeEngine::isPlayingStream, this, &StereoScopeSource::playingSent);
}

std::span<const std::vector<playback::StereoScopeSample>> EngineStereoScopeSource::bandSamples() const {
    if (!engine_) return {};
    return engine_->monitoring().stereoBandScopeSamples();
}

double EngineStereoScopeSource::updatedAt() const { return engine_ ? engine_->monitoring().stereoScopeUpdatedAt() : 0.0; }

bool EngineStereoScopeSource::isPlaying() const { return engine_ && engine_->isPlaying(); }

LiveStereoScopeFeed::LiveStereoScopeFeed(StereoScopeSource& source, QObject* parent)
    : QObject(parent), source_(&source) {
    frame_ = {meters(source.bandSamples()), source.updatedAt()};
    isPlaying_ = source.isPlaying();
    // Qt ends both connections with either object, so a released feed hears nothing more.
    connect(&source, &StereoScopeSource::updatedAtSent, this, &LiveStereoScopeFeed::update);
    connect(&source, &StereoScopeSource::playingSent, this, &LiveStereoScopeFeed::setPlaying);
}

std::vector<viz::StereoBandMeter> LiveStereoScopeFeed::meters(std::span<const std::vector<playback::StereoScopeSample>> bands) {
    std::vector<viz::StereoBandMeter> out;
    out.reserve(BAND_COUNT);
    for (size_t band = 0; band < BAND_COUNT; ++band) {
        out.push_back(band < bands.size() ? viz::StereoBandMeter::measure(bands[band]) : viz::StereoBandMeter::measure({}));
    }
    return out;
}

void LiveStereoScopeFeed::update(double at) {
    if (!source_) return;
    // The time only says that the samples changed; they are read from the source now.
    std::vector<viz::StereoBandMeter> next = meters(source_->bandSamples());
    if (next == frame_.meters) return;
    frame_ = {std::move(next), at};
    Q_EMIT frameChanged();
}

void LiveStereoScopeFeed::setPlaying(bool playing) {
    if (playing == isPlaying_) return;
    isPlaying_ = playing;
    Q_EMIT isPlayingChanged();
}

}  // namespace velmar::ui::studio::stereo
