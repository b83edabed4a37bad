#pragma once
// The EQ card's plot: an EQCurveView fed from the live engine. It takes the Dynamic EQ's live gain
// changes from the engine's stream at most once per 33 ms (keeping the latest), the song's sample
// rate for the filter model (48000 until one is known), and tells the engine which spectra to
// capture: on appear while active, on every change of the analyzer mode (shown or not), and when
// the analyzer becomes active. No stem, no legend, 48 points of card chrome above the plot.
// While the plot shows nowhere on screen (hidden, or scrolled away or under the pinned section)
// it takes no live values; back on screen it takes the engine's current ones. Main thread only.
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "scheduling/latest_throttle.h"
#include "ui/studio/tone/eq_curve_view.h"

namespace velmar::playback {
class RealtimeEngine;
}

namespace velmar::ui::viz {
class OnScreenWatch;
}

namespace velmar::ui::tone {

class LiveEQAnalyzer final : public QWidget {
    Q_OBJECT
public:
    static constexpr double CHROME_TOP = 48.0;
    static constexpr double LIVE_INTERVAL_SEC = 0.033;
    static constexpr double FALLBACK_SAMPLE_RATE = 48000.0;

    // `analysisSampleRate`: the loaded song's rate (0 or less before one is loaded); the host also
    // hands each new rate to takeSampleRate (connectEngine does both for the real engine).
    LiveEQAnalyzer(playback::MonitoringControls& player, std::function<double()> analysisSampleRate,
                   QWidget* parent = nullptr, std::shared_ptr<playback::DisplayClockInterface> clock = nullptr);
    ~LiveEQAnalyzer() override;
    // Fed by the real engine: its monitoring, its rate and the rate's changes.
    static LiveEQAnalyzer* forEngine(playback::RealtimeEngine& engine, QWidget* parent = nullptr);

    // The host's inputs; the live values, the sample rate, the stem, the legend and the chrome are
    // this wrapper's own and replace those of `inputs`.
    void setInputs(EQCurveInputs inputs);
    void setActions(EQCurveActions actions);

    // One value of the engine's analysis sample rate stream (0 or less is ignored).
    void takeSampleRate(double rate);
    // One value of the Dynamic EQ stream, throttled; dropped while the plot is off screen.
    void takeLiveValues(const std::vector<float>& values);

    EQCurveView* curve() const { return curve_; }
    const std::vector<float>& dynEqGRLive() const { return live_; }
    double sampleRate() const { return sampleRate_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void push();
    void showLive(const std::vector<float>& values);

    playback::MonitoringControls& player_;
    std::function<double()> analysisSampleRate_;
    EQCurveView* curve_;
    EQCurveInputs inputs_;
    std::vector<float> live_ = std::vector<float>(6, 0.0f);
    double sampleRate_ = FALLBACK_SAMPLE_RATE;
    scheduling::LatestThrottle<std::vector<float>> throttle_;
    viz::OnScreenWatch* screen_ = nullptr;
};

}  // namespace velmar::ui::tone
