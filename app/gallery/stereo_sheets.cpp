#include "stereo_sheets.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "ui/kit/motion.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/main/content_view.h"
#include "ui/studio/stereo/mono_bass_crossover_control.h"
#include "ui/studio/stereo/stereo_field_card.h"
#include "ui/viz/impact_band_meter.h"
#include "ui/viz/low_end_focus_scale.h"
#include "ui/viz/stereo_band_field_scope.h"

namespace velmar::gallery {

namespace {

using playback::StereoScopeSample;

// A music-like band from a fixed recipe: two partials in the mid, a narrower pair in the side
// (wider in the upper bands), the level falling from band to band.
std::vector<StereoScopeSample> stereo_sheet_band(int band) {
    std::vector<StereoScopeSample> samples(1350);
    const double level = 0.5 * std::pow(0.75, band);
    const double width = 0.2 + 0.18 * band;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i);
        const double mid = level * (std::sin(t * 0.029 * (band + 1)) + 0.4 * std::sin(t * 0.107 + 0.9));
        const double side = level * width * (std::sin(t * 0.043 * (band + 1) + 0.4) + 0.5 * std::cos(t * 0.173));
        samples[i] = {float(mid), float(side)};
    }
    return samples;
}

void stereo_sheet_spin() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

int stereoSheetCount() { return 2; }

QStringList writeStereoSheets(const QString& folder) {
    SheetModels sheetModels;
    sheetModels.preferences().setValue(QStringLiteral("velmar.workspaceMode"), QStringLiteral("Studio"));
    std::vector<std::unique_ptr<ui::main::ContentView>> views;
    const auto newModel = [&]() -> document::AppModel& {
        document::AppModel& model = sheetModels.newModel(true);
        model.settings().setWidthLowPct(78);
        model.settings().setWidthHighMidPct(112);
        model.settings().setWidthHighPct(124);
        model.settings().setBassMono(95);
        model.captureSmartRecommendationState();
        model.settings().setWidthHighPct(131);
        return model;
    };
    QStringList written;

    WidgetSheet card;
    card.fileName = QStringLiteral("stereo-card.png");
    card.title = QStringLiteral("Stereo image card");
    card.states = {QStringLiteral("stopped"), QStringLiteral("playing, Advanced Display open")};
    card.cell = QSize(1180, 1240);
    card.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = newModel();
        views.push_back(std::make_unique<ui::main::ContentView>(model, nullptr, false,
                                                                ui::main::ContentController::Actions{},
                                                                ui::main::ContentView::Hooks{}));
        auto& controller = views.back()->controller();
        controller.state().setSelectedProcessingTab(ui::main::ProcessingTab::stereo);
        controller.state().setWorkspaceViewportHeight(760);
        const bool playing = state.startsWith(QStringLiteral("playing"));
        controller.state().setShowStereoDisplayAdvanced(playing);
        auto host = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(10, 10, 10, 10);
        auto* made = new ui::studio::stereo::StereoFieldCard(model, controller, host.get());
        column->addWidget(made);
        column->addStretch(1);
        host->resize(card.cell);
        host->show();
        stereo_sheet_spin();
        ui::viz::StereoBandFieldScope& scope = made->scope();
        if (playing) {
            std::vector<ui::viz::StereoBandMeter> meters;
            for (int band = 0; band < 4; ++band) {
                const std::vector<StereoScopeSample> samples = stereo_sheet_band(band);
                scope.tile(band).scope().sink()->ingest(samples, 10.0);
                meters.push_back(ui::viz::StereoBandMeter::measure(samples));
            }
            scope.setPlaying(true);
            scope.setMeters(meters);
            // A scope shows the frame composed at its last request (at the show, before these
            // particles) until its clock's next beat, which a loaded machine may not reach before
            // the capture: each composes its frame with them now.
            for (int band = 0; band < 4; ++band) scope.tile(band).scope().requestFrame();
        }
        stereo_sheet_spin();
        return host;
    };
    if (saveSheetImage(renderWidgetSheet(card), QDir(folder).filePath(card.fileName))) written.append(card.fileName);

    WidgetSheet controls;
    controls.fileName = QStringLiteral("stereo-controls.png");
    controls.title = QStringLiteral("Mono Bass, low-end focus scale and Impact meter");
    controls.states = {QStringLiteral("Mono Bass off"), QStringLiteral("Mono Bass 120 Hz"),
                       QStringLiteral("Mono Bass typing, error"), QStringLiteral("Mono Bass 700 Hz set elsewhere"),
                       QStringLiteral("focus scales 0, -1, 0.6; Impact stopped, +2.5, -3.4, 0.0")};
    controls.cell = QSize(720, 200);
    controls.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        if (state.startsWith(QStringLiteral("Mono Bass"))) {
            double cutoff = 0;
            if (state.contains(QStringLiteral("120"))) cutoff = 120;
            if (state.contains(QStringLiteral("typing"))) cutoff = 120;
            if (state.contains(QStringLiteral("700"))) cutoff = 700;
            auto control = std::make_unique<ui::studio::stereo::MonoBassCrossoverControl>(cutoff, 48000.0, [] {});
            if (state.contains(QStringLiteral("typing"))) {
                control->beginFrequencyEntry();
                control->entryField()->setText(QStringLiteral("120 Hz"));
                control->commitFrequency();
            }
            return control;
        }
        auto host = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(16, 12, 16, 12);
        column->setSpacing(12);
        column->addWidget(new ui::viz::LowEndFocusScale(0.0, QStringLiteral("SOFTER"), QStringLiteral("STRONGER"), host.get()));
        column->addWidget(new ui::viz::LowEndFocusScale(-1.0, QStringLiteral("LEANER"), QStringLiteral("FULLER"), host.get()));
        column->addWidget(new ui::viz::LowEndFocusScale(0.6, QStringLiteral("SOFTER"), QStringLiteral("STRONGER"), host.get()));
        auto* meters = new QHBoxLayout;
        meters->setSpacing(18);
        meters->addWidget(new ui::viz::ImpactBandMeter(2.0f, false, host.get()));
        meters->addWidget(new ui::viz::ImpactBandMeter(2.5f, true, host.get()));
        meters->addWidget(new ui::viz::ImpactBandMeter(-3.44f, true, host.get()));
        meters->addWidget(new ui::viz::ImpactBandMeter(-0.04f, true, host.get()));
        column->addLayout(meters);
        return host;
    };
    if (saveSheetImage(renderWidgetSheet(controls), QDir(folder).filePath(controls.fileName)))
        written.append(controls.fileName);
    return written;
}

}  // namespace velmar::gallery
