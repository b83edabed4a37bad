#include "waveform_sheets.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdint>
#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "ui/main/fade_controls.h"
#include "ui/viz/repair_minimap_view.h"
#include "ui/viz/repair_region_overlay.h"
#include "ui/viz/repair_spectrogram_view.h"
#include "ui/viz/spectral_selection_overlay.h"
#include "ui/viz/timeline_seek_surface.h"
#include "ui/viz/waveform_view.h"

namespace velmar::gallery {

namespace {

using ui::viz::WaveformSamples;
using ui::viz::WaveformView;
using ui::viz::WaveformWindow;

// Song-like peaks from a fixed recipe: a quiet intro, two louder sections with a beat, a fade at
// the end, a little noise (a fixed linear congruential sequence), so every run draws the same.
std::vector<float> waveform_sheet_peaks(size_t bins, double from, double to, uint32_t seed) {
    std::vector<float> peaks(bins);
    uint32_t state = seed;
    for (size_t i = 0; i < bins; ++i) {
        const double t = from + (to - from) * (static_cast<double>(i) + 0.5) / static_cast<double>(bins);
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / 16777216.0;
        double level = t < 0.12 ? 0.25 + 2.5 * t : (t < 0.45 ? 0.62 : (t < 0.55 ? 0.4 : 0.8));
        if (t > 0.9) level *= (1.0 - t) / 0.1;
        const double beat = 0.75 + 0.25 * std::abs(std::sin(t * 3.14159265358979 * 96.0));
        peaks[i] = static_cast<float>(std::clamp(level * beat * (0.82 + 0.18 * noise), 0.0, 1.0));
    }
    return peaks;
}

class WaveformSheetReadings final : public ui::viz::PlayerReadings {
public:
    double progress() const override { return 0.62; }
    double duration() const override { return 214.0; }
    bool isPlaying() const override { return true; }
    float outputPeakDB() const override { return -6.0f; }
};

class WaveformSheetCell final : public QWidget {
public:
    explicit WaveformSheetCell(const QString& state) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        view_ = new WaveformView(this);
        column->addWidget(view_);
        view_->setUnplayedOpacity(0.34);
        WaveformSamples samples;
        const std::vector<float> left = waveform_sheet_peaks(900, 0, 1, 7);
        const std::vector<float> right = waveform_sheet_peaks(900, 0, 1, 11);
        std::vector<float> mono(900);
        for (size_t i = 0; i < mono.size(); ++i) mono[i] = std::max(left[i], right[i]);
        if (state != QStringLiteral("empty")) samples.samples = mono;
        if (state == QStringLiteral("stereo")) {
            samples.left = left;
            samples.right = right;
            view_->setStereoLayout(true);
            view_->setChannelMute(model::OutputChannelMute::right);
            view_->setOnToggleChannelMute([](model::OutputChannelMute) {});
            view_->setProgress(0.3);
        } else if (state == QStringLiteral("zoomed detail")) {
            view_->setWindow(WaveformWindow{0.25, 0.5});
            samples.detail = waveform_sheet_peaks(900, 0.25, 0.5, 19);
            view_->setProgress(0.4);
        } else if (state == QStringLiteral("played half")) {
            view_->setProgress(0.5);
        } else if (state == QStringLiteral("lit playhead")) {
            view_->setIlluminated(true);
            view_->setTimeline(true);
            view_->setPlayer(&readings_);
        }
        view_->setSamples(samples);
        lit_ = state == QStringLiteral("lit playhead");
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!lit_) return;
        // The hover readout at a third of the track.
        if (QWidget* surface = view_->timelineSurface()) {
            const QPointF at(surface->width() / 3.0, surface->height() / 2.0);
            QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(surface, &move);
        }
    }

private:
    WaveformSheetReadings readings_;
    WaveformView* view_ = nullptr;
    bool lit_ = false;
};

// The fade block over a model holding some fades: one set by a handle off the slider's tenths.
class FadeSheetModel final : public settings::ControlModel {
public:
    explicit FadeSheetModel(bool off) {
        if (!off) {
            store.setFadeIn(2.37);
            store.setFadeInShape(-0.7);
            store.setFadeOut(8.0);
            store.setFadeOutShape(0.7);
        }
    }
    const settings::SettingsStore& settings() const override { return store; }
    void checkpoint() override {}
    void setCompressionAmount(int, double) override {}
    void setCompressionMode(int, const std::string&) override {}
    void setFadeLength(settings::FadeEnd end, double seconds) override { settings::writeFadeLength(store, end, seconds); }
    void setFadeShape(settings::FadeEnd end, double shape) override { settings::writeFadeShape(store, end, shape); }
    settings::SettingsStore store;
};

class FadeSheetCell final : public QWidget {
public:
    explicit FadeSheetCell(const QString& state) : model_(state == QStringLiteral("off")) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 6, 14, 10);
        auto* controls = new ui::main::FadeControls(model_, this);
        column->addWidget(controls);
        column->addStretch(1);
        if (state == QStringLiteral("unavailable"))
            controls->setUnavailableReason(QStringLiteral("Fades apply to the Mastered source."));
    }

private:
    FadeSheetModel model_;
};

// The repair canvas over a 10 s song: the region overlay on the waveform, the spectrogram card
// with its outline, the spectral patch, and the minimap under them.
class RepairCanvasSheetCell final : public QWidget {
public:
    explicit RepairCanvasSheetCell(const QString& state) {
        const bool spectro = state != QStringLiteral("region") && state != QStringLiteral("no region");
        const std::optional<double> start = state == QStringLiteral("no region") ? std::nullopt : std::optional(3.0);
        const std::optional<double> end = state == QStringLiteral("no region") ? std::nullopt : std::optional(5.5);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(6);
        auto* stack = new QWidget(this);
        stack->setFixedHeight(120);
        column->addWidget(stack);
        const QRect area(0, 0, 580, 120);
        if (spectro) {
            auto* card = new ui::viz::RepairSpectrogramView(stack);
            card->setGeometry(area);
            if (state != QStringLiteral("analysing")) {
                // A fixed grid: a hum line, a click, a falling haze.
                const int rows = 140;
                const int columns = 320;
                std::vector<uint8_t> cells(size_t(rows) * size_t(columns));
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < columns; ++c) {
                        double v = 150.0 - r * 0.8 + 20.0 * std::sin(c * 0.21 + r * 0.13);
                        if (r == 22 || r == 23) v = 235.0;
                        if (c == 200) v = 220.0;
                        cells[size_t(r) * size_t(columns) + size_t(c)] = uint8_t(std::clamp(v, 0.0, 255.0));
                    }
                model::RepairSpectrogram s;
                s.image = *model::RepairSpectrogram::makeImage(rows, columns, cells);
                s.fMin = 30.0;
                s.fMax = 22050.0;
                s.regionStart = 0.0;
                s.regionEnd = 10.0;
                card->setSpectrogram(s);
            } else {
                card->setLoading(true);
            }
            card->setOutline(start, end);
            if (state == QStringLiteral("spectral selection")) {
                auto* patch = new ui::viz::SpectralSelectionOverlay({}, stack);
                patch->setGeometry(area);
                ui::viz::SpectralSelectionOverlay::Inputs in;
                in.fMin = 30.0;
                in.fMax = 22050.0;
                in.viewEnd = 10.0;
                in.selectionStart = start;
                in.selectionEnd = end;
                in.spectralLow = 200.0;
                in.spectralHigh = 4000.0;
                patch->setInputs(in);
            }
        } else {
            auto* wave = new WaveformView(stack);
            wave->setGeometry(area);
            WaveformSamples samples;
            samples.samples = waveform_sheet_peaks(600, 0.0, 1.0, 7u);
            wave->setSamples(samples);
            auto* overlay = new ui::viz::RepairRegionOverlay({}, stack);
            overlay->setGeometry(area);
            overlay->setInputs({start, end, 10.0, 0.0, 0.0, std::optional(4.2)});
        }
        auto* minimap = new ui::viz::RepairMinimapView({}, this);
        ui::viz::RepairMinimapView::Inputs m;
        m.peaks = waveform_sheet_peaks(900, 0.0, 1.0, 11u);
        m.viewStart = 0.2;
        m.viewEnd = 0.7;
        m.selectionStart = start ? std::optional(*start / 10.0) : std::nullopt;
        m.selectionEnd = end ? std::optional(*end / 10.0) : std::nullopt;
        minimap->setInputs(std::move(m));
        column->addWidget(minimap);
    }
};

std::vector<WidgetSheet> waveform_sheets_list() {
    return {
        {QStringLiteral("viz-waveform.png"), QStringLiteral("Waveform view"),
         QStringList{QStringLiteral("empty"), QStringLiteral("mono"), QStringLiteral("stereo"),
                     QStringLiteral("zoomed detail"), QStringLiteral("played half"), QStringLiteral("lit playhead")},
         QSize(620, 124), [](const QString& state) { return std::make_unique<WaveformSheetCell>(state); }},
        {QStringLiteral("main-fade-controls.png"), QStringLiteral("Fades and trim"),
         QStringList{QStringLiteral("set"), QStringLiteral("off"), QStringLiteral("unavailable")}, QSize(480, 120),
         [](const QString& state) { return std::make_unique<FadeSheetCell>(state); }},
        {QStringLiteral("viz-repair-canvas.png"), QStringLiteral("Repair canvas"),
         QStringList{QStringLiteral("no region"), QStringLiteral("region"), QStringLiteral("spectrogram"),
                     QStringLiteral("spectral selection"), QStringLiteral("analysing")},
         QSize(600, 190), [](const QString& state) { return std::make_unique<RepairCanvasSheetCell>(state); }},
    };
}

}  // namespace

int waveformSheetCount() { return static_cast<int>(waveform_sheets_list().size()); }

QStringList writeWaveformSheets(const QString& folder) {
    QStringList written;
    for (const WidgetSheet& sheet : waveform_sheets_list())
        if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);
    return written;
}

}  // namespace velmar::gallery
