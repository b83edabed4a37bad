#pragma once
// What the loudness meter reads of live playback: short-term, integrated and true-peak readings,
// whether they describe audio playing now, which source plays, and the measurement reset. The live
// engine provides them through EngineLoudnessReadings; view tests give a small fake. Main thread.
#include <QObject>

namespace velmar::playback {
class RealtimeEngine;
}

namespace velmar::ui::viz {

class LoudnessReadings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual float shortTermLUFS() const = 0;
    virtual float integratedLUFS() const = 0;
    virtual float truePeakDB() const = 0;
    // The readings describe audio that is playing now.
    virtual bool playbackLoudnessAvailable() const = 0;
    virtual bool playingReference() const = 0;
    virtual bool playingMastered() const = 0;
    // Every live loudness reading back to "nothing measured"; playback goes on.
    virtual void resetPlaybackLoudness() = 0;

Q_SIGNALS:
    void shortTermLUFSChanged();
    void integratedLUFSChanged();
    void truePeakDBChanged();
    void playbackLoudnessAvailableChanged();
    void sourceChanged();
};

// The live engine's readings. Availability has no signal of its own in the engine, so it is
// re-read whenever anything it depends on may have moved and announced only when it changed.
// The engine must outlive this object.
class EngineLoudnessReadings final : public LoudnessReadings {
    Q_OBJECT
public:
    explicit EngineLoudnessReadings(playback::RealtimeEngine& engine, QObject* parent = nullptr);

    float shortTermLUFS() const override;
    float integratedLUFS() const override;
    float truePeakDB() const override;
    bool playbackLoudnessAvailable() const override { return available_; }
    bool playingReference() const override;
    bool playingMastered() const override;
    void resetPlaybackLoudness() override;

private:
    void refreshAvailability();
    playback::RealtimeEngine& engine_;
    bool available_ = false;
};

}  // namespace velmar::ui::viz
