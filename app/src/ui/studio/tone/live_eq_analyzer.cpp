#include "ui/studio/tone/live_eq_analyzer.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include "playback/engine/realtime_engine.h"
#include "ui/kit/motion.h"
#include "ui/viz/on_screen_watch.h"

namespace velmar::ui::tone {

LiveEQAnalyzer::LiveEQAnalyzer(playback::MonitoringControls& player, std::function<double()> analysisSampleRate,
                               QWidget* parent, std::shared_ptr<playback::DisplayClockInterface> clock)
    : QWidget(parent),
      player_(player),
      analysisSampleRate_(std::move(analysisSampleRate)),
      throttle_(kit::uiScheduler(), LIVE_INTERVAL_SEC, [this](const std::vector<float>& values) { showLive(values); }) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    curve_ = new EQCurveView(this, std::move(clock));
    column->addWidget(curve_);
    curve_->bind(player_);
    screen_ = new viz::OnScreenWatch(curve_, this);
    connect(screen_, &viz::OnScreenWatch::changed, this, [this](bool onScreen) {
        if (onScreen) showLive(player_.dynEqGRLive());
    });
    connect(&player_, &playback::MonitoringControls::dynEqGRLiveStream, this,
            [this](QList<float> values) { takeLiveValues(std::vector<float>(values.begin(), values.end())); });
    push();
}

LiveEQAnalyzer::~LiveEQAnalyzer() = default;

LiveEQAnalyzer* LiveEQAnalyzer::forEngine(playback::RealtimeEngine& engine, QWidget* parent) {
    auto* view = new LiveEQAnalyzer(engine.monitoring(), [&engine] { return engine.analysisSampleRate(); }, parent);
    connect(&engine, &playback::RealtimeEngine::analysisSampleRateChanged, view, &LiveEQAnalyzer::takeSampleRate);
    return view;
}

void LiveEQAnalyzer::setInputs(EQCurveInputs inputs) {
    const bool modeChanged = inputs.analyzerMode != inputs_.analyzerMode;
    const bool activated = inputs.analyzerActive && !inputs_.analyzerActive;
    inputs_ = std::move(inputs);
    // The capture follows the mode even while the analyzer is hidden, so it is ready when shown.
    if (modeChanged || activated) player_.setSpectrumAnalyzerMode(inputs_.analyzerMode);
    push();
}

void LiveEQAnalyzer::setActions(EQCurveActions actions) { curve_->setActions(std::move(actions)); }

void LiveEQAnalyzer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    const std::vector<float>& current = player_.dynEqGRLive();
    live_ = current;
    const double rate = analysisSampleRate_ ? analysisSampleRate_() : 0.0;
    sampleRate_ = rate > 0.0 ? rate : FALLBACK_SAMPLE_RATE;
    if (inputs_.analyzerActive) player_.setSpectrumAnalyzerMode(inputs_.analyzerMode);
    push();
}

void LiveEQAnalyzer::takeSampleRate(double rate) {
    if (!(rate > 0.0)) return;
    sampleRate_ = rate;
    push();
}

void LiveEQAnalyzer::takeLiveValues(const std::vector<float>& values) {
    // The watch's answer as last worked out (again on the turn after any show, hide, move or
    // resize): asking afresh for every value cost more than taking it.
    if (!screen_->onScreen()) return;
    throttle_.offer(values);
}

void LiveEQAnalyzer::showLive(const std::vector<float>& values) {
    // A value the throttle held while the plot went off screen waits for its return.
    if (!screen_->onScreen()) return;
    live_ = values;
    // Only the live values changed since the last push of the inputs.
    curve_->setLiveGainChanges(live_);
}

void LiveEQAnalyzer::push() {
    EQCurveInputs shown = inputs_;
    shown.dynEqGRLive = live_;
    shown.sampleRate = sampleRate_ > 0.0 ? sampleRate_ : FALLBACK_SAMPLE_RATE;
    shown.analyzerStemIndex.reset();
    shown.showsAnalyzerLegend = false;
    shown.chromeTop = CHROME_TOP;
    curve_->setInputs(std::move(shown));
}

}  // namespace velmar::ui::tone
