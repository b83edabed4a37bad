// The repair view window and its zoomed waveform: the window's arithmetic (pure), the model's
// zoom and pan commands, the debounced extraction of the window's peaks scaled by the whole
// song's cached peak, and the reload of everything derived from the working source after it
// changed outside an applied repair.
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "document/repair/repair_zoom.h"
#include "text/decimal_rounding.h"

namespace velmar::document {

namespace {

// The zoomed window is read with this many bins per channel; the song's peak with as many as
// the source waveform.
constexpr int REPAIR_ZOOM_BINS = 5000;
constexpr int REPAIR_ZOOM_PEAK_BINS = 900;
// Rapid zooming and panning: only the window still current after this wait is read.
constexpr double REPAIR_ZOOM_DEBOUNCE_SEC = 0.09;
constexpr float REPAIR_ZOOM_FLOOR = 0.000001f;

float repairZoomLargest(const std::vector<float>& values) {
    float largest = 0.0f;
    for (const float v : values) largest = std::max(largest, v);
    return largest;
}

}  // namespace

bool repairWindowIsZoomed(const RepairViewWindow& window) { return window.start > 0.0001 || window.end < 0.9999; }

double repairMinimumSpan(double durationSec) {
    if (!(durationSec > 0.001)) return 5.0;
    return std::max(0.005 / durationSec, 0.00001);
}

RepairViewWindow zoomedRepairWindow(const RepairViewWindow& window, double factor, double pivot, double durationSec) {
    const double span = window.end - window.start;
    if (!std::isfinite(span) || span <= 1e-9 || !std::isfinite(factor) || factor <= 0.0) return {};
    const double p = std::isfinite(pivot) ? std::clamp(pivot, 0.0, 1.0) : 0.5;
    const double newSpan = std::min(std::max(span / factor, repairMinimumSpan(durationSec)), 1.0);
    if (newSpan >= 0.9999) return {};
    const double start = std::clamp(window.start + p * span - p * newSpan, 0.0, 1.0 - newSpan);
    return {start, start + newSpan};
}

double repairSelectionPivot(const RepairViewWindow& window, std::optional<double> selectionStart,
                            std::optional<double> selectionEnd, double durationSec) {
    const double span = window.end - window.start;
    if (!selectionStart || !selectionEnd || !(durationSec > 0.0) || !(span > 1e-9)) return 0.5;
    return ((*selectionStart + *selectionEnd) / 2.0 / durationSec - window.start) / span;
}

RepairSelectionZoom repairWindowAroundSelection(std::optional<double> selectionStart, std::optional<double> selectionEnd,
                                                double durationSec) {
    if (!selectionStart || !selectionEnd || !(durationSec > 0.0)) return {};
    const double s = std::min(*selectionStart, *selectionEnd) / durationSec;
    const double e = std::max(*selectionStart, *selectionEnd) / durationSec;
    const double minimum = repairMinimumSpan(durationSec);
    const double margin = std::max(0.25 * (e - s), minimum);
    const RepairViewWindow window{std::max(s - margin, 0.0), std::min(e + margin, 1.0)};
    // A selection of non-finite times fails this test too and resets the view.
    if (!(window.end - window.start >= minimum)) return {RepairSelectionZoom::Kind::reset, {}};
    return {RepairSelectionZoom::Kind::window, window};
}

RepairViewWindow pannedRepairWindow(const RepairViewWindow& window, double fraction) {
    const double span = window.end - window.start;
    if (!std::isfinite(fraction)) return window;
    const double start = std::max(std::min(window.start + fraction * span, 1.0 - span), 0.0);
    return {start, start + span};
}

float repairPeakOf(const playback::WaveformPeaks& wholeSong) {
    return std::max({repairZoomLargest(wholeSong.left), repairZoomLargest(wholeSong.right), REPAIR_ZOOM_FLOOR});
}

playback::WaveformPeaks scaledRepairZoomPeaks(const playback::WaveformPeaks& window, float peak) {
    const float divisor = std::max(peak, REPAIR_ZOOM_FLOOR);
    playback::WaveformPeaks scaled = window;
    for (std::vector<float>* list : {&scaled.left, &scaled.right}) {
        for (float& v : *list) v = std::min(v / divisor, 1.0f);
    }
    return scaled;
}

// ---- The model's commands ----

void RepairJob::resetRepairZoom() {
    store_.setRepairViewStart(0.0);
    store_.setRepairViewEnd(1.0);
    refreshRepairZoomWave();
}

void RepairJob::zoomRepair(double factor, double pivot) {
    const RepairViewWindow w =
        zoomedRepairWindow({store_.repairViewStart(), store_.repairViewEnd()}, factor, pivot, player_->duration());
    store_.setRepairViewStart(w.start);
    store_.setRepairViewEnd(w.end);
    refreshRepairZoomWave();
}

void RepairJob::zoomRepairOnSelection(double factor) {
    zoomRepair(factor, repairSelectionPivot({store_.repairViewStart(), store_.repairViewEnd()},
                                            store_.repairSelectionStart(), store_.repairSelectionEnd(),
                                            player_->duration()));
}

void RepairJob::zoomRepairToSelection() {
    const RepairSelectionZoom zoom =
        repairWindowAroundSelection(store_.repairSelectionStart(), store_.repairSelectionEnd(), player_->duration());
    switch (zoom.kind) {
    case RepairSelectionZoom::Kind::nothing: return;
    case RepairSelectionZoom::Kind::reset: resetRepairZoom(); return;
    case RepairSelectionZoom::Kind::window:
        store_.setRepairViewStart(zoom.window.start);
        store_.setRepairViewEnd(zoom.window.end);
        refreshRepairZoomWave();
        return;
    }
}

void RepairJob::panRepair(double windowFraction) {
    const RepairViewWindow w = pannedRepairWindow({store_.repairViewStart(), store_.repairViewEnd()}, windowFraction);
    store_.setRepairViewStart(w.start);
    store_.setRepairViewEnd(w.end);
    refreshRepairZoomWave();
}

void RepairJob::refreshRepairZoomWave() {
    auto& task = work_.task(WorkTask::repairZoomWaveTask);
    if (task) task->cancel();
    task.reset();
    const RepairViewWindow window{store_.repairViewStart(), store_.repairViewEnd()};
    const std::optional<std::string> source = effectiveInputURL();
    if (!store_.repairMode() || !repairWindowIsZoomed(window) || !source || !(player_->duration() > 0.0)) {
        setRepairZoomWave(playback::WaveformPeaks::empty);
        return;
    }
    std::optional<float> cachedPeak;
    if (repairGlobalPeak_ && repairGlobalPeak_->path == *source) cachedPeak = repairGlobalPeak_->value;

    auto token = std::make_shared<scheduling::TaskControl>();
    task = token;
    QPointer<AppModel> guard(&model());
    const std::string path = *source;
    services_.scheduler->schedule(REPAIR_ZOOM_DEBOUNCE_SEC, [guard, token, path, window, cachedPeak] {
        if (!guard || token->cancelled()) return;
        // The file work is not stopped by a newer request: it reads to its end and its result is
        // dropped on arrival.
        QThreadPool::globalInstance()->start([guard, token, path, window, cachedPeak] {
            const float peak = cachedPeak ? *cachedPeak
                                          : repairPeakOf(playback::WaveformExtractor::rawPeaks(
                                                path, REPAIR_ZOOM_PEAK_BINS, 0.0, 1.0));
            playback::WaveformPeaks scaled = scaledRepairZoomPeaks(
                playback::WaveformExtractor::rawPeaks(path, REPAIR_ZOOM_BINS, window.start, window.end), peak);
            QMetaObject::invokeMethod(
                QThreadPool::globalInstance(), [guard, token, path, peak, scaled = std::move(scaled)] {
                    if (!guard || token->cancelled()) return;
                    guard->repairGlobalPeak_ = RepairGlobalPeak{path, peak};
                    guard->setRepairZoomWave(scaled);
                },
                Qt::QueuedConnection);
        });
    });
}

void RepairJob::reloadAfterRepairSourceChange(const std::string& status) {
    const std::optional<std::string> source = effectiveInputURL();
    if (!source) return;
    // Both results belong to this document and this source: a later song, a new session or
    // another source change makes them stale, and they are dropped.
    const uint64_t gen = sessionGeneration_;
    const std::string path = *source;
    QPointer<AppModel> guard(&model());
    const auto current = [guard, gen, path] {
        return guard && guard->sessionGeneration_ == gen && guard->effectiveInputURL() == std::optional<std::string>(path);
    };
    player_->loadAudioIntoEngine(path, std::nullopt, true, [guard, current](bool) {
        if (current()) guard->installStereoStemEQAudio();
    });
    QThreadPool::globalInstance()->start([guard, current, path] {
        playback::WaveformPeaks peaks = playback::WaveformExtractor::peaks(path, REPAIR_ZOOM_PEAK_BINS);
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(), [guard, current, peaks = std::move(peaks)] {
                if (current()) guard->setOriginalWave(peaks);
            },
            Qt::QueuedConnection);
    });
    lastRenderedFingerprint_.reset();
    setIsExportCurrent(false);
    if (!status.empty()) setStatus(status);
    scheduleAutomaticMaster();
    refreshRepairZoomWave();
}

std::optional<RepairViewWindow> RepairJob::repairZoomWindow() const {
    const double start = store_.repairViewStart();
    const double end = store_.repairViewEnd();
    if (!std::isfinite(start) || !std::isfinite(end) || !(start < end)) return std::nullopt;
    return RepairViewWindow{start, end};
}

bool RepairJob::canZoomRepairIn() const {
    return store_.repairViewEnd() - store_.repairViewStart() > 1.05 * repairMinimumSpan(player_->duration());
}

std::pair<double, double> RepairJob::repairSpectroWindowSec() const {
    const double duration = std::max(player_->duration(), 0.0);
    const RepairViewWindow window{store_.repairViewStart(), store_.repairViewEnd()};
    if (!repairWindowIsZoomed(window)) return {0.0, duration};
    return {duration * window.start, duration * window.end};
}

std::string RepairJob::repairSpectroSignature() const {
    const auto [start, end] = repairSpectroWindowSec();
    return std::string(store_.repairShowSpectrogram() ? "1" : "0") + "_" + text::fixed_text(start, 4) + "_" +
           text::fixed_text(end, 4) + "_" + effectiveInputURL().value_or(std::string());
}

}  // namespace velmar::document
