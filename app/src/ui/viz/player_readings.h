#pragma once
// What the waveform views read of live playback: the position as a fraction of the track, the
// track's length, whether it plays and the output peak, each with its change signal. The live
// engine provides them through EnginePlayerReadings; view tests give a small fake instead. Only
// the playhead layer and the timeline surface listen, so position updates (about 30 a second)
// repaint those two and never the bar pictures. Main thread only.
#include <QObject>

namespace velmar::ui::viz {

class PlayerReadings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual double progress() const = 0;   // 0…1 of the loaded track
    virtual double duration() const = 0;   // seconds; 0 while nothing is loaded
    virtual bool isPlaying() const = 0;
    virtual float outputPeakDB() const = 0;  // not finite: no signal

Q_SIGNALS:
    void progressChanged();
    void durationChanged();
    void isPlayingChanged();
    void outputPeakDBChanged();
};

}  // namespace velmar::ui::viz
