#include "color_sheets.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "playback/monitoring/display_clock.h"
#include "ui/kit/motion.h"
#include "ui/kit/theme_state.h"
#include "ui/main/content_view.h"
#include "ui/studio/color/analog_depth_meter.h"
#include "ui/studio/color/analog_depth_module.h"
#include "ui/studio/color/harmonics_depth_card.h"
#include "ui/studio/color/multiband_saturator_rules.h"
#include "ui/studio/color/multiband_saturator_view.h"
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

// The band map's spectrum backdrop alone, playing, with the crossovers at 200 Hz and 3 kHz.
class ColorSheetBackdrop final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        std::vector<float> bins(160);
        for (int j = 0; j < 160; ++j) bins[size_t(j)] = float(-14.0 - 0.25 * j + 6.0 * std::sin(j * 0.17));
        QPainter p(this);
        const bool light = ui::kit::ThemeState::instance().scheme() == ui::kit::ColorScheme::light;
        const double w = width();
        ui::studio::color::MultibandSpectrumBackdrop::draw(p, QSizeF(size()), bins, true,
                                                           ui::studio::color::bandMapX(200, w),
                                                           ui::studio::color::bandMapX(3000, w), light);
    }
};

// A display clock that moves only when the sheet ticks it: the meter's trails step on it, so they
// show the same history on every run.
class ColorSheetClock final : public playback::DisplayClockInterface {
public:
    void add(const std::shared_ptr<playback::DisplayClockClient>& client) override { clients_.push_back(client); }
    void remove(const playback::DisplayClockClient* client) override {
        std::erase_if(clients_, [&](const auto& weak) { return weak.expired() || weak.lock().get() == client; });
    }
    double mediaTime() const override { return now_; }
    void tick(double at) {
        now_ = at;
        for (const auto& weak : std::vector(clients_))
            if (auto client = weak.lock()) client->displayClockTick(at);
    }

private:
    std::vector<std::weak_ptr<playback::DisplayClockClient>> clients_;
    double now_ = 0.0;
};

// The live meter after 2.4 s of readings from a fixed recipe, its trails full, ending on the
// readings its readouts show.
std::unique_ptr<QWidget> color_sheet_live_meter() {
    auto clock = std::make_shared<ColorSheetClock>();
    auto meter = std::make_unique<ui::studio::color::AnalogDepthActivityMeter>(nullptr, clock);
    constexpr int STEPS = 48, TICKS_A_STEP = 3;  // a 60 Hz clock, the trails stepping every 50 ms
    for (int k = 0; k <= STEPS; ++k) {
        const double density = k == STEPS ? 0.032 : 0.03 + 0.014 * std::sin(k * 0.41) + 0.006 * std::sin(k * 1.3);
        const double motion = k == STEPS ? 0.5 : 0.55 + 0.35 * std::sin(k * 0.29 + 1.0) + 0.15 * std::sin(k * 1.7);
        meter->setValues(true, true, density, std::max(motion, 0.0));
        for (int t = 1; t <= TICKS_A_STEP; ++t) clock->tick(double(k * TICKS_A_STEP + t) / 60.0);
    }
    return meter;
}

void color_sheet_spin() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

int colorSheetCount() { return 3; }

QStringList writeColorSheets(const QString& folder) {
    SheetModels sheetModels;
    std::vector<std::unique_ptr<ui::main::ContentView>> views;
    const auto newModel = [&]() -> document::AppModel& { return sheetModels.newModel(); };
    QStringList written;

    WidgetSheet module;
    module.fileName = QStringLiteral("color-analog-depth.png");
    module.title = QStringLiteral("Analog Depth module");
    module.states = {QStringLiteral("new session"), QStringLiteral("depth 60 %, Tape, 2× Drive"),
                     QStringLiteral("bypassed"), QStringLiteral("meter live: 3.2 %, 0.50 dB")};
    module.cell = QSize(560, 330);
    module.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        if (state.startsWith(QStringLiteral("meter"))) return color_sheet_live_meter();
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
    if (saveSheetImage(renderWidgetSheet(module), QDir(folder).filePath(module.fileName))) written.append(module.fileName);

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
    if (saveSheetImage(renderWidgetSheet(spectrum), QDir(folder).filePath(spectrum.fileName)))
        written.append(spectrum.fileName);

    WidgetSheet card;
    card.fileName = QStringLiteral("color-card.png");
    card.title = QStringLiteral("Harmonics and depth card");
    card.states = {QStringLiteral("Single Band, drive 30 %, Tube"),
                   QStringLiteral("Multiband: mid 45 % Tube, high 20 % at 80 % mix, low bypassed"),
                   QStringLiteral("Multiband: mid soloed, crossovers 150 Hz and 1.50 kHz"),
                   QStringLiteral("band map backdrop playing")};
    card.cell = QSize(1100, 1180);
    card.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        if (state.startsWith(QStringLiteral("band map"))) {
            auto plot = std::make_unique<ColorSheetBackdrop>();
            plot->resize(1000, 188);
            return plot;
        }
        document::AppModel& model = newModel();
        model.setInputURL("/home/user/Music/Night Drive (mix 7).wav");
        settings::SettingsStore& s = model.settings();
        s.setDrive(0.3);
        s.setDriveCharacter("tube");
        if (state.startsWith(QStringLiteral("Multiband"))) {
            model.setSaturatorMultiband(true);
            model.withSaturatorBand(1, [](model::SaturatorBandSettings& b) { b.drive = 0.45; });
            model.withSaturatorBand(2, [](model::SaturatorBandSettings& b) {
                b.drive = 0.2;
                b.mix = 0.8;
                b.trimDB = -3;
            });
            model.withSaturatorBand(0, [](model::SaturatorBandSettings& b) {
                b.drive = 0.3;
                b.bypass = true;
            });
        }
        if (state.contains(QStringLiteral("soloed"))) {
            s.setSaturatorSoloBand(1);
            model.setSaturatorCrossovers(150, 1500);
        }
        views.push_back(std::make_unique<ui::main::ContentView>(model, nullptr, false,
                                                                ui::main::ContentController::Actions{},
                                                                ui::main::ContentView::Hooks{}));
        auto& controller = views.back()->controller();
        controller.state().setSelectedProcessingTab(ui::main::ProcessingTab::color);
        controller.state().setWorkspaceViewportHeight(760);
        auto host = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(10, 10, 10, 10);
        auto* made = new ui::studio::color::HarmonicsDepthCard(
            model, controller, [] { return std::optional<double>(0.2); }, [] { return std::optional<double>(0.3); },
            host.get());
        column->addWidget(made);
        column->addStretch(1);
        host->resize(card.cell);
        host->show();
        color_sheet_spin();
        made->refresh();
        color_sheet_spin();
        return host;
    };
    if (saveSheetImage(renderWidgetSheet(card), QDir(folder).filePath(card.fileName))) written.append(card.fileName);
    return written;
}

}  // namespace velmar::gallery
