#pragma once
// A player of one audio file, without the mastering chain, heard exactly as the live master is
// heard: through the live engine's headphone monitoring, monitor mode, channel mute and output
// device (its "monitor engine"). Codec previews, the quality preview, delivery reviews, the
// full-song review and the Smart comparison make one player per file.
//
// The player owns its output stream, the monitoring processor on it (with its own real-time
// state and headphone stage) and its own build scheduler. It follows the monitor engine's
// setup by observation: a change of the listening preset rebuilds its monitor off the main
// thread (the programme match frozen at the live engine's learned values), a change of the
// enabled flag, monitor mode, channel mute or amounts is only republished, and a change of the
// output device re-routes it. Seeks fade out over 15 ms and jump 25 ms later; the end of the
// file is reported 0.8 s after it was played. Every wait is a timer on the main thread; three
// generation tokens make late work lapse, and after stop() nothing fires.
//
// Main thread only, except the monitor preparation (off the main thread, spare monitor only)
// and the render callback.
#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playback/loading/audio_data.h"
#include "playback/monitoring/headphone_handoff.h"
#include "playback/monitoring/monitoring_processor.h"
#include "playback/output/audio_output.h"
#include "scheduling/scheduler.h"

namespace velmar::playback {

class EngineOutputDevices;
class MonitoringControls;

inline constexpr const char* MONITORING_ERROR_DOMAIN = "VelmarMonitoring";
inline constexpr int MONITORING_FORMAT_ERROR = 3;
inline constexpr const char* MONITORING_FORMAT_MESSAGE = "This audio format cannot be auditioned.";

// The live engine as the player follows it; a part that is gone reads as absent.
struct MonitorEngineLink {
    QPointer<HeadphoneHandoff> headphones;
    QPointer<MonitoringControls> monitoring;
    QPointer<EngineOutputDevices> devices;
};

struct MonitoredPlayerOptions {
    std::optional<AudioBackendKind> backend;  // default: chosenAudioBackend()
    std::shared_ptr<scheduling::Scheduler> clock;    // default: Qt timers
    std::unique_ptr<BackgroundRunner> runner;  // default: a thread per preparation
    // Default: prepareHeadphoneMonitor.
    std::function<void(const HeadphoneMonitoringConfiguration&, live::HeadphoneMonitor&, double, bool)> prepare;
    // Opens the stream on a device (none: the default); default: openAudioOutput.
    std::function<std::unique_ptr<AudioOutputStream>(const AudioStreamConfig&, AudioRenderer&, std::optional<uint32_t>)>
        openStream;
};

class MonitoredAudioPlayer : public QObject {
    Q_OBJECT

public:
    static constexpr double SEEK_FADE_SEC = 0.015;
    static constexpr double SEEK_JUMP_SEC = 0.025;
    static constexpr double FINISH_DELAY_SEC = 0.8;
    static constexpr double ROUTE_RECOVERY_SEC = 0.06;
    static constexpr double CLOCK_SEC = 0.05;
    static constexpr float DEFAULT_GAIN_DURATION = 0.01f;

    // Opens the file and builds the player's stream (nothing plays). Throws DomainError
    // ("VelmarMonitoring", 3, "This audio format cannot be auditioned.") for a file with 3 or
    // more channels, no frames or a rate below 8,000 Hz, and DomainError for a file that cannot
    // be read or a route that cannot be opened.
    static std::unique_ptr<MonitoredAudioPlayer> open(const std::string& path, MonitorEngineLink monitor,
                                                      MonitoredPlayerOptions options = {});
    ~MonitoredAudioPlayer() override;

    // Prepares the first monitor off the main thread (again when the monitor engine's setup
    // changed meanwhile), routes and publishes it; `done` receives none when the player is
    // ready, else the failure's message (the player is then stopped). Destroying the player
    // first drops `done`.
    void prepare(std::function<void(std::optional<std::string>)> done);
    bool isPrepared() const { return prepared_; }

    // Starts or resumes; false when stopped for good, not prepared, or the stream cannot start.
    bool play();
    // Keeps the position.
    void pause();
    // Ends the player for good: nothing scheduled before fires afterwards.
    void stop();
    bool isClosed() const { return closed_; }

    double currentTime() const;
    // Seeks (while playing behind a 15 ms fade, jumping 25 ms later).
    void setCurrentTime(double seconds);
    double duration() const { return duration_; }
    double sampleRate() const { return audio_->sr; }
    bool isPlaying() const { return isPlaying_; }
    float volume() const { return volume_; }
    void setVolume(float value);
    float auditionGain() const { return auditionGain_; }
    // Linear gain of the player's output (a loudness match), published to its monitor at once.
    void setAuditionGain(float value);

    std::function<void(MonitoredAudioPlayer&)> onFinish;
    std::function<void(const std::string&)> onError;

    // The stream changed its configuration or lost its device: re-route and go on.
    void recoverOutput();

    // For checks.
    AudioRenderer& renderer();
    MonitoringProcessor& processor() { return *processor_; }
    const HeadphoneMonitoringConfiguration& configuration() const { return configuration_; }
    const std::optional<std::string>& routeUID() const { return routeUID_; }
    const std::optional<uint32_t>& routedDevice() const { return routedDevice_; }
    bool routeNeedsRebuild() const { return routeNeedsRebuild_; }
    float gainDuration() const { return gainDuration_; }
    // The time the next volume or gain change ramps over, in seconds (published with it).
    void setGainDuration(float seconds) { gainDuration_ = seconds; }
    AudioOutputStream* stream() const { return stream_.get(); }

private:
    struct Node;
    class Renderer;

    MonitoredAudioPlayer(AudioDataPtr audio, MonitorEngineLink monitor, MonitoredPlayerOptions options);

    bool engineRunning() const;
    void routeOutput();
    void schedule(double seconds);
    void setPosition(double seconds);
    void cancelSeek();
    void pauseTransport();
    void publishControls();
    void observeMonitoring();
    void monitoringChanged();
    void refreshMonitoring();
    void prepareConfiguration(const HeadphoneMonitoringConfiguration& configuration, uint64_t token);
    void prepareFirst(HeadphoneMonitoringConfiguration configuration);
    void tick();
    void cancelTimer(std::optional<uint64_t>& timer);

    AudioDataPtr audio_;
    double duration_ = 0.0;
    MonitorEngineLink monitor_;
    MonitoredPlayerOptions options_;
    std::shared_ptr<scheduling::Scheduler> clock_;
    std::unique_ptr<MonitoringProcessor> processor_;
    std::unique_ptr<Node> node_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<AudioOutputStream> stream_;
    HeadphoneBuildScheduler builder_;
    HeadphoneMonitoringConfiguration configuration_;
    uint64_t configurationGeneration_ = 0;
    uint64_t playbackGeneration_ = 0;
    uint64_t observationGeneration_ = 0;
    std::optional<std::string> routeUID_;
    std::optional<uint32_t> routedDevice_;
    bool routed_ = false;
    bool scheduled_ = false;
    double anchor_ = 0.0;
    double pausedTime_ = 0.0;
    std::optional<uint64_t> seekTask_;
    std::optional<float> seekRestoreVolume_;
    std::optional<double> seekPosition_;
    float gainDuration_ = DEFAULT_GAIN_DURATION;
    bool closed_ = false;
    bool prepared_ = false;
    std::optional<uint64_t> routeRecovery_;
    bool routeNeedsRebuild_ = false;
    bool routeResumeRequested_ = false;
    std::optional<double> routePosition_;
    double lastKnownTime_ = 0.0;
    std::optional<uint64_t> clockTimer_;
    std::optional<uint64_t> finishFor_;
    bool refreshQueued_ = false;
    std::vector<QMetaObject::Connection> observations_;
    std::function<void(std::optional<std::string>)> prepareDone_;
    bool isPlaying_ = false;
    float volume_ = 1.0f;
    float auditionGain_ = 1.0f;
};

}  // namespace velmar::playback
