#include "ui/viz/engine_player_readings.h"

#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"

namespace velmar::ui::viz {

EnginePlayerReadings::EnginePlayerReadings(playback::RealtimeEngine& engine, QObject* parent)
    : PlayerReadings(parent), engine_(engine) {
    connect(&engine_, &playback::RealtimeEngine::progressChanged, this, &PlayerReadings::progressChanged);
    connect(&engine_, &playback::RealtimeEngine::durationChanged, this, &PlayerReadings::durationChanged);
    connect(&engine_, &playback::RealtimeEngine::isPlayingChanged, this, &PlayerReadings::isPlayingChanged);
    connect(&engine_.monitoring(), &playback::MonitoringControls::outputPeakDBChanged, this,
            &PlayerReadings::outputPeakDBChanged);
}

double EnginePlayerReadings::progress() const { return engine_.progress(); }
double EnginePlayerReadings::duration() const { return engine_.duration(); }
bool EnginePlayerReadings::isPlaying() const { return engine_.isPlaying(); }
float EnginePlayerReadings::outputPeakDB() const { return engine_.monitoring().outputPeakDB(); }

}  // namespace velmar::ui::viz
