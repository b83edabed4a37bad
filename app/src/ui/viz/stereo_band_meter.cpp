#include "ui/viz/stereo_band_meter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmar::ui::viz {

namespace {

double stereoBandMeterLevel(double sumSquares, double n) {
    const double level = (20.0 * std::log10(std::sqrt(sumSquares / n) + 1e-12) + 48.0) / 48.0;
    if (std::isnan(level)) return 0.0;
    return std::clamp(level, 0.0, 1.0);
}

}  // namespace

StereoBandMeter StereoBandMeter::measure(std::span<const playback::StereoScopeSample> samples) {
    StereoBandMeter meter;
    if (samples.empty()) return meter;
    double m2 = 0.0, s2 = 0.0, l2 = 0.0, r2 = 0.0;
    for (const playback::StereoScopeSample& s : samples) {
        const double mid = s.mid, side = s.side;
        m2 += mid * mid;
        s2 += side * side;
        const double l = (mid + side) * 0.70710678, r = (mid - side) * 0.70710678;
        l2 += l * l;
        r2 += r * r;
    }
    const double n = static_cast<double>(samples.size());
    if (samples.size() >= MIN_SAMPLES && m2 + s2 > 1e-16) {
        StereoScopeMetrics& m = meter.metrics;
        m.rmsDBFS = 20.0 * std::log10(std::max(std::sqrt((m2 + s2) / (2.0 * n)), 1e-12));
        m.widthPercent = static_cast<int>(std::min(std::sqrt(s2 / std::max(m2, 1e-16)) * 100.0, 100.0));
        m.isReliable = m.rmsDBFS >= RELIABLE_DBFS;
        m.correlation = std::clamp((m2 - s2) / (m2 + s2), -1.0, 1.0);
    }
    meter.left = stereoBandMeterLevel(l2, n);
    meter.right = stereoBandMeterLevel(r2, n);
    return meter;
}

const StereoBandInfo& stereoBandInfo(playback::StereoImageBand band) {
    static const std::array<StereoBandInfo, 4> bands{{
        {QStringLiteral("LOW"), QStringLiteral("20–180 Hz"), QColor::fromRgbF(0.57f, 0.38f, 0.98f)},
        {QStringLiteral("LOW-MID"), QStringLiteral("180 Hz–1 kHz"), QColor::fromRgbF(0.31f, 0.58f, 0.98f)},
        {QStringLiteral("HIGH-MID"), QStringLiteral("1–5 kHz"), QColor::fromRgbF(0.24f, 0.78f, 0.76f)},
        {QStringLiteral("HIGH"), QStringLiteral("5–20 kHz"), QColor::fromRgbF(0.43f, 0.91f, 0.69f)},
    }};
    return bands[static_cast<size_t>(std::clamp(static_cast<int>(band), 0, 3))];
}

ParticleSettings particleSettings(model::VisualQualityMode quality) {
    switch (quality) {
    case model::VisualQualityMode::eco: return {30, 700, 1.04};
    case model::VisualQualityMode::high: return {60, 1800, 1.26};
    case model::VisualQualityMode::standard: break;
    }
    return {60, 1400, 1.16};
}

QString stereoWidthText(const StereoScopeMetrics& metrics, bool live) {
    if (!live) return QStringLiteral("WIDTH —");
    return QStringLiteral("WIDTH %1%").arg(metrics.widthPercent);
}

QString stereoCorrelationText(const StereoScopeMetrics& metrics, bool live) {
    if (!live) return QStringLiteral("CORR —");
    double shown = std::round(metrics.correlation * 100.0) / 100.0;
    if (shown == 0.0) shown = 0.0;  // -0 and values rounding to it read "+0.00"
    return QStringLiteral("CORR %1%2").arg(shown < 0.0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(std::fabs(shown), 0, 'f', 2);
}

StereoBandTileGates::StereoBandTileGates(std::shared_ptr<scheduling::Scheduler> scheduler)
    : scheduler_(std::move(scheduler)) {}

StereoBandTileGates::~StereoBandTileGates() {
    *alive_ = false;
    if (lowSignalTimer_) scheduler_->cancel(lowSignalTimer_);
    if (playToAnalyzeTimer_) scheduler_->cancel(playToAnalyzeTimer_);
}

void StereoBandTileGates::changed() {
    if (onChange_) onChange_();
}

void StereoBandTileGates::appear(const StereoScopeMetrics& metrics, bool playing) {
    playing_ = playing;
    current_ = metrics;
    updateSignalGate(metrics);
    updatePlayToAnalyzeGate(playing);
}

void StereoBandTileGates::updateMetrics(const StereoScopeMetrics& metrics) {
    current_ = metrics;
    updateSignalGate(metrics);
}

void StereoBandTileGates::updatePlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    updatePlayToAnalyzeGate(playing);
    if (playing) {
        updateSignalGate(current_);
    } else {
        ++lowSignalGeneration_;
        const bool was = lowSignalVisible_;
        lowSignalPending_ = false;
        lowSignalVisible_ = false;
        if (was) changed();
    }
}

void StereoBandTileGates::updateSignalGate(const StereoScopeMetrics& metrics) {
    if (metrics.isReliable) lastReliable_ = metrics;
    if (!playing_ || metrics.rmsDBFS >= LOW_SIGNAL_HIDE_DBFS) {
        ++lowSignalGeneration_;
        const bool was = lowSignalVisible_;
        lowSignalPending_ = false;
        lowSignalVisible_ = false;
        if (was) changed();
        return;
    }
    if (metrics.rmsDBFS > LOW_SIGNAL_SHOW_DBFS) {
        if (lowSignalVisible_) return;
        ++lowSignalGeneration_;
        lowSignalPending_ = false;
        return;
    }
    if (lowSignalVisible_ || lowSignalPending_) return;
    lowSignalPending_ = true;
    const int64_t generation = ++lowSignalGeneration_;
    std::weak_ptr<bool> alive = alive_;
    lowSignalTimer_ = scheduler_->schedule(GATE_DELAY_SECONDS, [this, alive, generation] {
        if (alive.expired()) return;
        lowSignalTimer_ = 0;
        if (generation != lowSignalGeneration_ || !playing_) return;
        lowSignalPending_ = false;
        lowSignalVisible_ = true;
        changed();
    });
}

void StereoBandTileGates::updatePlayToAnalyzeGate(bool playing) {
    const int64_t generation = ++playToAnalyzeGeneration_;
    if (playing) {
        const bool was = playToAnalyzeVisible_;
        playToAnalyzeVisible_ = false;
        if (was) changed();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    playToAnalyzeTimer_ = scheduler_->schedule(GATE_DELAY_SECONDS, [this, alive, generation] {
        if (alive.expired()) return;
        playToAnalyzeTimer_ = 0;
        if (generation != playToAnalyzeGeneration_ || playing_) return;
        playToAnalyzeVisible_ = true;
        changed();
    });
}

StereoScopeMetrics StereoBandTileGates::shownMetrics(const StereoScopeMetrics& current) const {
    if (current.isReliable) return current;
    if (lastReliable_) return *lastReliable_;
    return current;
}

bool StereoBandTileGates::live(const StereoScopeMetrics& current) const {
    return playing_ && !lowSignalVisible_ && (current.isReliable || lastReliable_.has_value());
}

QString StereoBandTileGates::overlayTitle() const {
    if (playToAnalyzeVisible_) return QStringLiteral("Play to analyze");
    if (lowSignalVisible_) return QStringLiteral("No signal yet");
    return {};
}

}  // namespace velmar::ui::viz
