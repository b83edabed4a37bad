#include "color_sheets.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "document/app_model.h"
#include "shell/qt_prompter.h"
#include "ui/kit/motion.h"
#include "ui/kit/theme_state.h"
#include "ui/studio/color/analog_depth_meter.h"
#include "ui/studio/color/analog_depth_module.h"
#include "ui/studio/color/single_band_saturation_spectrum_view.h"

namespace velmar::gallery {

namespace {

// The plot alone, playing, with a music-like input falling with frequency and a smaller added trace.
class ColorSheetPlot final : public QWidget {
public:
    explicit ColorSheetPlot(bool enabled) : enabled_(enabled) {}

protected:
    void paintEvent(QPaintEvent*) override {
        std::vector<float> bins(160), added(160);
        for (int j = 0; j < 160; ++j) {
            bins[size_t(j)] = float(-18.0 - 0.22 * j + 5.0 * std::sin(j * 0.21));
            added[size_t(j)] = float(-52.0 - 0.18 * j + 4.0 * std::sin(j * 0.33 + 1.0));
        }
        QPainter p(this);
        const bool light = ui::kit::ThemeState::instance().scheme() == ui::kit::ColorScheme::light;
        ui::studio::color::SingleBandSaturationSpectrumView::drawSpectrum(p, QSizeF(size()), bins, added, true, enabled_,
                                                                          light);
    }

private:
    bool enabled_;
};

void color_sheet_spin() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

int colorSheetCount() { return 2; }

QStringList writeColorSheets(const QString& folder) {
    QTemporaryDir scratch;
    QSettings preferences(scratch.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    shell::QtPrompter prompter;
    std::vector<std::unique_ptr<document::AppModel>> models;
    const auto newModel = [&]() -> document::AppModel& {
        document::AppModelServices services;
        services.preferences = &preferences;
        services.scheduler = &ui::kit::uiScheduler();
        services.prompter = &prompter;
        services.playerOptions.backend = playback::AudioBackendKind::null;
        services.purgeFolder = scratch.filePath(QStringLiteral("purge")).toStdString();
        services.anotherInstanceIsRunning = [] { return true; };
        services.makeEngine = []() -> std::shared_ptr<const bridge::EngineRunner> { return nullptr; };
        models.push_back(std::make_unique<document::AppModel>(std::move(services)));
        return *models.back();
    };
    QStringList written;

    WidgetSheet module;
    module.fileName = QStringLiteral("color-analog-depth.png");
    module.title = QStringLiteral("Analog Depth module");
    module.states = {QStringLiteral("new session"), QStringLiteral("depth 60 %, Tape, 2× Drive"),
                     QStringLiteral("bypassed"), QStringLiteral("meter live: 3.2 %, 0.50 dB")};
    module.cell = QSize(560, 330);
    module.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        if (state.startsWith(QStringLiteral("meter"))) {
            auto meter = std::make_unique<ui::studio::color::AnalogDepthActivityMeter>();
            meter->setValues(true, true, 0.032, 0.5);
            return meter;
        }
        document::AppModel& model = newModel();
        if (state.startsWith(QStringLiteral("depth"))) {
            model.settings().setAnalogDepth(0.36);
            model.settings().setAnalogDepthEra(model::AnalogDepthEra::tape);
            model.settings().setAnalogDepthDrive2x(true);
        }
        if (state == QStringLiteral("bypassed")) model.settings().setAnalogDepthEnabled(false);
        auto made = std::make_unique<ui::studio::color::AnalogDepthModule>(model, [] { return std::optional<double>(0.3); });
        made->refresh();
        color_sheet_spin();
        return made;
    };
    if (renderWidgetSheet(module).save(QDir(folder).filePath(module.fileName), "PNG")) written.append(module.fileName);

    WidgetSheet spectrum;
    spectrum.fileName = QStringLiteral("color-single-band-spectrum.png");
    spectrum.title = QStringLiteral("Single-band saturation spectrum");
    spectrum.states = {QStringLiteral("stopped, tape"), QStringLiteral("plot playing"),
                       QStringLiteral("plot playing, Color off")};
    spectrum.cell = QSize(640, 300);
    spectrum.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        if (state.startsWith(QStringLiteral("plot"))) {
            auto plot = std::make_unique<ColorSheetPlot>(!state.contains(QStringLiteral("off")));
            plot->resize(600, 150);
            return plot;
        }
        document::AppModel& model = newModel();
        auto view = std::make_unique<ui::studio::color::SingleBandSaturationSpectrumView>(model.realtimePlayer());
        view->setEnabledState(true);
        color_sheet_spin();
        return view;
    };
    if (renderWidgetSheet(spectrum).save(QDir(folder).filePath(spectrum.fileName), "PNG"))
        written.append(spectrum.fileName);
    return written;
}

}  // namespace velmar::gallery
