#pragma once
// The live engine's readings for the waveform views: its own change signals are forwarded as they
// are sent (signal to signal, no copy, no timer), so the playhead follows the engine's tick.
// The engine must outlive this object. Main thread only.
#include "ui/viz/player_readings.h"

namespace velmar::playback {
class RealtimeEngine;
}

namespace velmar::ui::viz {

class EnginePlayerReadings final : public PlayerReadings {
    Q_OBJECT
public:
    explicit EnginePlayerReadings(playback::RealtimeEngine& engine, QObject* parent = nullptr);

    double progress() const override;
    double duration() const override;
    bool isPlaying() const override;
    float outputPeakDB() const override;

private:
    playback::RealtimeEngine& engine_;
};

}  // namespace velmar::ui::viz
