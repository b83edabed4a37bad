#include "ui/viz/loudness_readings.h"

#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"

namespace velmar::ui::viz {

EngineLoudnessReadings::EngineLoudnessReadings(playback::RealtimeEngine& engine, QObject* parent)
    : LoudnessReadings(parent), engine_(engine) {
    using playback::MonitoringControls;
    using playback::RealtimeEngine;
    MonitoringControls& monitoring = engine_.monitoring();
    available_ = monitoring.playbackLoudnessAvailable();
    // Availability first, so a reading's handler sees the state it belongs to.
    const auto refresh = [this] { refreshAvailability(); };
    connect(&engine_, &RealtimeEngine::isPlayingChanged, this, refresh);
    connect(&engine_, &RealtimeEngine::playingReferenceChanged, this, refresh);
    connect(&engine_, &RealtimeEngine::playingMasteredChanged, this, refresh);
    connect(&monitoring, &MonitoringControls::liveShortTermLUFSChanged, this, refresh);
    connect(&monitoring, &MonitoringControls::liveTruePeakDBChanged, this, refresh);
    connect(&engine_, &RealtimeEngine::playingReferenceChanged, this, &LoudnessReadings::sourceChanged);
    connect(&engine_, &RealtimeEngine::playingMasteredChanged, this, &LoudnessReadings::sourceChanged);
    connect(&monitoring, &MonitoringControls::liveShortTermLUFSChanged, this, &LoudnessReadings::shortTermLUFSChanged);
    connect(&monitoring, &MonitoringControls::liveIntegratedLUFSChanged, this,
            &LoudnessReadings::integratedLUFSChanged);
    connect(&monitoring, &MonitoringControls::liveTruePeakDBChanged, this, &LoudnessReadings::truePeakDBChanged);
}

void EngineLoudnessReadings::refreshAvailability() {
    const bool now = engine_.monitoring().playbackLoudnessAvailable();
    if (now == available_) return;
    available_ = now;
    Q_EMIT playbackLoudnessAvailableChanged();
}

float EngineLoudnessReadings::shortTermLUFS() const { return engine_.monitoring().liveShortTermLUFS(); }
float EngineLoudnessReadings::integratedLUFS() const { return engine_.monitoring().liveIntegratedLUFS(); }
float EngineLoudnessReadings::truePeakDB() const { return engine_.monitoring().liveTruePeakDB(); }
bool EngineLoudnessReadings::playingReference() const { return engine_.playingReference(); }
bool EngineLoudnessReadings::playingMastered() const { return engine_.playingMastered(); }
void EngineLoudnessReadings::resetPlaybackLoudness() { engine_.monitoring().resetPlaybackLoudness(); }

}  // namespace velmar::ui::viz
