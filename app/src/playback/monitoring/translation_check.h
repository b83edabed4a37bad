#pragma once
// The translation check: hearing the master in other listening situations (mono, a nearfield
// room, a car, a club) by switching the headphone room and the monitor mode, and returning
// afterwards exactly to the listener's own setup, which is saved when the check begins. Each
// perspective starts again from that saved setup, so rooms never stack. Main thread only.
#include <QObject>

#include <functional>
#include <optional>

#include "model/processing/setting_enums.h"
#include "playback/monitoring/headphone_setup.h"

namespace velmar::playback {

class HeadphoneHandoff;
class MonitoringControls;

// What the check needs from the engine; the transport hooks may be empty (then nothing is
// heard from the reference and nothing else is stopped).
struct TranslationCheckHost {
    HeadphoneHandoff* headphones = nullptr;
    MonitoringControls* monitoring = nullptr;
    std::function<bool()> playingReference, isPlaying;
    std::function<void()> pause, play;
    std::function<void(bool)> switchTo;  // true: the mastered side
    // Stops any other audition that holds the single audible playback.
    std::function<void()> stopCurrentAudition;
};

class TranslationCheck : public QObject {
    Q_OBJECT

public:
    static constexpr const char* BASELINE_NAME = "Before translation";

    struct Baseline {
        HeadphoneListeningPreset preset;
        std::optional<HeadphoneRoomAsset> imported;
        bool enabled = false;
        model::MonitorMode mode = model::MonitorMode::stereo;
        model::OutputChannelMute mute = model::OutputChannelMute::none;
    };

    explicit TranslationCheck(TranslationCheckHost host, QObject* parent = nullptr);

    const std::optional<TranslationPerspective>& perspective() const { return perspective_; }
    // Notifies only on a change.
    void setPerspective(std::optional<TranslationPerspective> value);
    const std::optional<Baseline>& baseline() const { return baseline_; }

    // Saves the listener's setup as the baseline and hears `normal`; nothing when a check runs.
    void begin();
    // Hears the master from `perspective` (the reference switches to the master first, still
    // playing), starting from the baseline.
    void select(TranslationPerspective perspective);
    // Restores the baseline exactly and ends the check; nothing when no check runs. Also what a
    // switch to the reference calls.
    void end();

Q_SIGNALS:
    void perspectiveChanged();

private:
    void restoreModeAndMute(const Baseline& baseline);

    TranslationCheckHost host_;
    std::optional<TranslationPerspective> perspective_;
    std::optional<Baseline> baseline_;
};

}  // namespace velmar::playback
