#pragma once
// The readings of one stereo band (correlation, width, RMS level, left and right levels) from its
// mid/side samples, the band table (names, ranges, colours), the particle settings by visual
// quality, and one band tile's two overlay gates: "No signal yet" after 0.6 s at or below
// -56 dBFS while playing (hidden again at -49 dBFS, the band between is the hysteresis) and
// "Play to analyze" 0.6 s after playback stops. Both gates count generations: a scheduled show
// runs only when nothing cancelled it meanwhile. Pure except for the gates' scheduler.
#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "model/processing/setting_enums.h"
#include "playback/monitoring/stereo_scope_feed.h"
#include "scheduling/scheduler.h"

namespace velmar::ui::viz {

struct StereoScopeMetrics {
    double correlation = 1.0;  // -1 ... 1, (M² - S²) / (M² + S²)
    int widthPercent = 0;      // side RMS as a percentage of mid RMS, capped at 100
    double rmsDBFS = -120.0;   // -120 when not measured
    bool isReliable = false;
    bool operator==(const StereoScopeMetrics&) const = default;
};

struct StereoBandMeter {
    StereoScopeMetrics metrics;
    double left = 0.0;   // 0 ... 1 on a 48 dB scale
    double right = 0.0;
    bool operator==(const StereoBandMeter&) const = default;

    static constexpr size_t MIN_SAMPLES = 64;
    static constexpr double RELIABLE_DBFS = -52.0;
    // One pass over the band's samples; the neutral meter when there are none.
    static StereoBandMeter measure(std::span<const playback::StereoScopeSample> samples);
};

struct StereoBandInfo {
    QString name;
    QString range;
    QColor color;
};
const StereoBandInfo& stereoBandInfo(playback::StereoImageBand band);

struct ParticleSettings {
    int framesPerSecond = 60;
    int particleBudget = 1400;
    double pointSize = 1.16;
};
ParticleSettings particleSettings(model::VisualQualityMode quality);

// The readouts: "WIDTH 42%" / "WIDTH —", "CORR +0.53" / "CORR —" (a correlation that rounds to
// zero prints "+0.00", never "-0.00").
QString stereoWidthText(const StereoScopeMetrics& metrics, bool live);
QString stereoCorrelationText(const StereoScopeMetrics& metrics, bool live);

// One tile's held readings and overlay gates.
class StereoBandTileGates {
public:
    static constexpr double GATE_DELAY_SECONDS = 0.6;
    static constexpr double LOW_SIGNAL_SHOW_DBFS = -56.0;
    static constexpr double LOW_SIGNAL_HIDE_DBFS = -49.0;

    explicit StereoBandTileGates(std::shared_ptr<scheduling::Scheduler> scheduler);
    ~StereoBandTileGates();
    StereoBandTileGates(const StereoBandTileGates&) = delete;
    StereoBandTileGates& operator=(const StereoBandTileGates&) = delete;

    // Called when an overlay appears or goes (the view repaints).
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // The tile comes on screen with these readings and this playback state.
    void appear(const StereoScopeMetrics& metrics, bool playing);
    // New readings for the band.
    void updateMetrics(const StereoScopeMetrics& metrics);
    // Playback started or stopped.
    void updatePlaying(bool playing);

    void updateSignalGate(const StereoScopeMetrics& metrics);
    void updatePlayToAnalyzeGate(bool playing);

    bool lowSignalVisible() const { return lowSignalVisible_; }
    bool lowSignalPending() const { return lowSignalPending_; }
    bool playToAnalyzeVisible() const { return playToAnalyzeVisible_; }
    bool playing() const { return playing_; }
    const std::optional<StereoScopeMetrics>& lastReliableMetrics() const { return lastReliable_; }

    // What the tile shows for `current`: the reliable readings, else the held ones, else current.
    StereoScopeMetrics shownMetrics(const StereoScopeMetrics& current) const;
    // Live: playing, no low-signal overlay, and reliable or held readings.
    bool live(const StereoScopeMetrics& current) const;
    // The overlay title over the plot, or an empty string.
    QString overlayTitle() const;

private:
    void changed();
    std::shared_ptr<scheduling::Scheduler> scheduler_;
    std::function<void()> onChange_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool playing_ = false;
    bool lowSignalVisible_ = false;
    bool lowSignalPending_ = false;
    int64_t lowSignalGeneration_ = 0;
    bool playToAnalyzeVisible_ = false;
    int64_t playToAnalyzeGeneration_ = 0;
    uint64_t lowSignalTimer_ = 0;
    uint64_t playToAnalyzeTimer_ = 0;
    StereoScopeMetrics current_;
    std::optional<StereoScopeMetrics> lastReliable_;
};

}  // namespace velmar::ui::viz
