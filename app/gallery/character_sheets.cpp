#include "character_sheets.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/pills.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/main/content_view.h"
#include "ui/main/main_window_state.h"
#include "ui/studio/character/air_module.h"
#include "ui/studio/character/character_card.h"
#include "ui/studio/character/clarity_module.h"
#include "ui/studio/character/cleanup_module.h"
#include "ui/studio/character/frequency_strips.h"
#include "ui/studio/character/smoothness_module.h"
#include "ui/studio/character/static_cuts_module.h"

namespace velmar::gallery {

namespace {

using model::ResonanceField;
using model::ResonanceNotch;
namespace character = ui::studio::character;

ResonanceNotch sheetNotch(const char* id, double hz, double depth, ResonanceField field, double prominence, double share) {
    ResonanceNotch n;
    n.id = id;
    n.freqHz = hz;
    n.depthDB = depth;
    n.q = 8.0;
    n.enabled = false;
    n.prominenceDB = prominence;
    n.persistence = share;
    n.field = field;
    return n;
}

// A scan of three, one applied (and muted), one auditioned.
void fillCuts(document::AppModel& model, bool applyAll) {
    settings::SettingsStore& s = model.settings();
    model.applyResonance(sheetNotch("cut-1", 2010, 4.5, ResonanceField::both, 5.1, 0.81));
    model.applyResonance(sheetNotch("cut-2", 320, 3.0, ResonanceField::mid, 3.4, 0.58));
    std::vector<ResonanceNotch> proposals = {sheetNotch("p-1", 4870, 3.5, ResonanceField::side, 4.0, 0.66),
                                             sheetNotch("p-2", 1480, 2.5, ResonanceField::both, 2.9, 0.47)};
    s.setResonanceScanResults(proposals);
    s.setResonanceScanFoundCount(4);
    if (applyAll) {
        for (const ResonanceNotch& p : proposals) model.applyResonance(p);
        return;
    }
    model.setResonanceEnabled(s.resonanceNotches().at(0), false);
    model.toggleResonanceListen(proposals.at(0));
}

// The live plot alone over a range of 1.2 to 12 kHz, one band soloed.
class LivePlotSheet final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), ui::kit::ThemeState::instance().scheme() == ui::kit::ColorScheme::light
                               ? QColor::fromRgbF(0.988f, 0.984f, 0.996f)
                               : QColor::fromRgbF(0.028f, 0.026f, 0.048f));
        character::SmoothnessLivePlot plot;
        plot.bands = std::vector<float>(24, 0.0f);
        const float levels[] = {0.4f, 1.2f, 2.6f, 4.1f, 3.0f, 1.1f, 0.6f, 2.2f, 3.6f, 1.4f, 0.3f};
        for (int k = 0; k < 11; ++k) plot.bands[size_t(k + 10)] = levels[k];
        plot.solo = 20;
        plot.width = width();
        plot.height = height();
        plot.x0 = character::ResonanceAxis::x(1200, width());
        plot.x1 = character::ResonanceAxis::x(12000, width());
        plot.light = ui::kit::ThemeState::instance().scheme() == ui::kit::ColorScheme::light;
        plot.draw(p);
    }
};

void character_sheet_spin() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

int characterSheetCount() { return 6; }

QStringList writeCharacterSheets(const QString& folder) {
    SheetModels sheetModels;
    std::vector<std::unique_ptr<ui::main::ContentView>> views;
    QStringList written;
    const auto newView = [&](document::AppModel& model) -> ui::main::ContentController& {
        views.push_back(std::make_unique<ui::main::ContentView>(model, nullptr, false, ui::main::ContentController::Actions{},
                                                                ui::main::ContentView::Hooks{}));
        return views.back()->controller();
    };
    const auto host = [](QSize size, auto make) {
        auto widget = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(widget.get());
        column->setContentsMargins(10, 10, 10, 10);
        auto* made = make(widget.get());
        column->addWidget(made);
        column->addStretch(1);
        widget->resize(size);
        widget->show();
        character_sheet_spin();
        return widget;
    };

    WidgetSheet card;
    card.fileName = QStringLiteral("character-card.png");
    card.title = QStringLiteral("Cleanup and detail card");
    card.states = {QStringLiteral("Cleanup"), QStringLiteral("Resonance: Adaptive, strip engaged, band 19 soloed"),
                   QStringLiteral("Resonance: Fixed Cuts, proposals and cuts")};
    card.cell = QSize(1000, 920);
    card.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = sheetModels.newModel();
        model.setInputURL("/home/user/Music/Night Drive (mix 7).wav");
        ui::main::ContentController& controller = newView(model);
        controller.state().setSelectedProcessingTab(ui::main::ProcessingTab::character);
        if (state.startsWith(QStringLiteral("Resonance"))) controller.state().setCharacterTab(ui::main::CharacterTab::resonance);
        if (state.contains(QStringLiteral("Fixed"))) {
            controller.state().setResonanceMode(ui::main::ResonanceMode::fixedCuts);
            fillCuts(model, false);
        }
        if (state.contains(QStringLiteral("Adaptive"))) {
            model.settings().setSoothe(0.4);
            model.settings().setSootheSoloBand(19);
            fillCuts(model, true);
        }
        return host(card.cell, [&](QWidget* parent) { return new character::CharacterCard(model, controller, parent); });
    };
    if (saveSheetImage(renderWidgetSheet(card), QDir(folder).filePath(card.fileName))) written.append(card.fileName);

    WidgetSheet panel;
    panel.fileName = QStringLiteral("character-fixed-cuts.png");
    panel.title = QStringLiteral("Fixed Cuts panel");
    panel.states = {QStringLiteral("before a scan"), QStringLiteral("two proposals (one heard), two cuts (one muted)"),
                    QStringLiteral("all four applied"), QStringLiteral("scanning, Post-EQ, Track")};
    panel.cell = QSize(900, 720);
    panel.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = sheetModels.newModel();
        model.setInputURL("/home/user/Music/Night Drive (mix 7).wav");
        ui::main::ContentController& controller = newView(model);
        if (state.startsWith(QStringLiteral("two"))) fillCuts(model, false);
        if (state.startsWith(QStringLiteral("all"))) fillCuts(model, true);
        if (state.startsWith(QStringLiteral("scanning"))) {
            model.settings().setResonanceScanRunning(true);
            model.settings().setResonanceScanHearing(model::ResonanceScanHearing::afterTone);
            model.settings().setResonanceScanLength(model::ResonanceScanLength::track);
        }
        return host(panel.cell, [&](QWidget* parent) {
            return new character::StaticCutsModule(model, character::resonanceModeSelector(model, controller), parent);
        });
    };
    if (saveSheetImage(renderWidgetSheet(panel), QDir(folder).filePath(panel.fileName))) written.append(panel.fileName);

    WidgetSheet strips;
    strips.fileName = QStringLiteral("character-strips.png");
    strips.title = QStringLiteral("Cuts and Smoothness strips");
    strips.states = {QStringLiteral("cuts strip: no scan"), QStringLiteral("cuts strip: proposals, cuts, one heard"),
                     QStringLiteral("Smoothness: defaults"), QStringLiteral("Smoothness: engaged, low edge dragged, cuts"),
                     QStringLiteral("live plot: 1.2-12 kHz, band 20 soloed")};
    strips.cell = QSize(640, 190);
    strips.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        if (state.startsWith(QStringLiteral("live"))) {
            auto plot = std::make_unique<LivePlotSheet>();
            plot->resize(600, 120);
            return plot;
        }
        document::AppModel& model = sheetModels.newModel();
        ui::main::ContentController& controller = newView(model);
        if (state.contains(QStringLiteral("proposals"))) fillCuts(model, false);
        if (state.startsWith(QStringLiteral("cuts"))) {
            auto strip = std::make_unique<character::CutsFrequencyStrip>(model);
            strip->resize(600, 78);
            return strip;
        }
        if (state.contains(QStringLiteral("engaged"))) {
            model.settings().setSoothe(0.5);
            model.setSootheFocus(1200, 12000);
            fillCuts(model, false);
            controller.state().setSootheDragHandle(0);
        }
        auto strip = std::make_unique<character::SmoothnessActivityStrip>(model, controller.state());
        strip->resize(600, 168);
        return strip;
    };
    if (saveSheetImage(renderWidgetSheet(strips), QDir(folder).filePath(strips.fileName))) written.append(strips.fileName);

    WidgetSheet panels;
    panels.fileName = QStringLiteral("character-panels.png");
    panels.title = QStringLiteral("Cleanup, Smoothness, Air and Clarity panels");
    panels.states = {QStringLiteral("Cleanup: new document"), QStringLiteral("Cleanup: De-Mud 50 %, De-Ess 12 %, DC off, Smart markers"),
                     QStringLiteral("Cleanup: bypassed"), QStringLiteral("Air: new document"),
                     QStringLiteral("Air: 25 %, narrow, ceiling 4 dB, listening"), QStringLiteral("Air: bypassed"),
                     QStringLiteral("Clarity: new document (bypassed)"), QStringLiteral("Clarity: on, Presence, tilt -30 %, listening"),
                     QStringLiteral("Smoothness: new document"),
                     QStringLiteral("Smoothness: Sibilance, band 10 soloed, Smart markers"),
                     QStringLiteral("Smoothness: bypassed")};
    panels.cell = QSize(980, 780);
    panels.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = sheetModels.newModel();
        settings::SettingsStore& s = model.settings();
        if (state.contains(QStringLiteral("De-Mud"))) {
            s.setDeMud(0.5);
            s.setDeEss(0.125);
            s.setDcRemove(false);
            model::SmartRecommendationState rec;
            rec.deMud = 0.36;
            rec.subRumble = 0.04;
            model.setSmartRecommendationState(rec);
        }
        if (state.startsWith(QStringLiteral("Cleanup: bypassed"))) {
            s.setHarshness(0.2);
            s.setCleanupEnabled(false);
        }
        if (state.contains(QStringLiteral("listening"))) {
            s.setAir(0.25);
            s.setAirSelectivity(0.8);
            s.setAirMaxReductionDB(4.0);
            model.toggleRealtimeDelta(model::AuditionTarget::air);
        }
        if (state.startsWith(QStringLiteral("Air: bypassed"))) {
            s.setAir(0.3);
            s.setAirEnabled(false);
        }
        if (state.startsWith(QStringLiteral("Clarity: on"))) {
            model::ClaritySettings c = s.clarity();
            c.enabled = true;
            c.tilt = -0.3;
            c.lowHz = 1000;
            c.highHz = 12000;
            s.setClarity(c);
            model.toggleRealtimeDelta(model::AuditionTarget::clarity);
        }
        if (state.startsWith(QStringLiteral("Smoothness"))) {
            if (state.contains(QStringLiteral("Sibilance"))) {
                model.applySoothePreset("sibilance");
                s.setSootheSoloBand(10);
                model::SmartRecommendationState rec;
                rec.soothe = 0.3;
                rec.sootheMaxReductionDB = 7.0;
                rec.sootheSelectivity = 0.6;
                model.setSmartRecommendationState(rec);
            }
            if (state.contains(QStringLiteral("bypassed"))) {
                s.setSoothe(0.3);
                s.setSmoothnessEnabled(false);
            }
            ui::main::ContentController& controller = newView(model);
            return host(panels.cell, [&](QWidget* parent) {
                return new character::SmoothnessModule(model, controller.state(),
                                                       character::resonanceModeSelector(model, controller), parent);
            });
        }
        if (state.startsWith(QStringLiteral("Clarity")))
            return host(panels.cell, [&](QWidget* parent) { return new character::ClarityModule(model, parent); });
        if (state.startsWith(QStringLiteral("Air")))
            return host(panels.cell, [&](QWidget* parent) { return new character::AirModule(model, parent); });
        return host(panels.cell, [&](QWidget* parent) { return new character::CleanupModule(model, parent); });
    };
    if (saveSheetImage(renderWidgetSheet(panels), QDir(folder).filePath(panels.fileName))) written.append(panels.fileName);

    // The four panels at the two ends of the window's width: compact (the starting points last
    // under Smoothness) and wide (beside DETECTION), each with its tools at work.
    const auto widthSheet = [&](bool wide) {
        WidgetSheet sheet;
        sheet.fileName = wide ? QStringLiteral("character-panels-wide.png") : QStringLiteral("character-panels-compact.png");
        sheet.title = wide ? QStringLiteral("Cleanup, Smoothness, Clarity and Air panels, wide window")
                           : QStringLiteral("Cleanup, Smoothness, Clarity and Air panels, compact window");
        sheet.states = {QStringLiteral("Cleanup: De-Mud 40 %"), QStringLiteral("Smoothness: Sibilance"),
                        QStringLiteral("Clarity: on, Presence"), QStringLiteral("Air: 30 %")};
        sheet.cell = wide ? QSize(1400, 760) : QSize(720, 1000);
        sheet.build = [&, wide, cell = sheet.cell](const QString& state) -> std::unique_ptr<QWidget> {
            document::AppModel& model = sheetModels.newModel();
            settings::SettingsStore& s = model.settings();
            const auto tiered = [&](auto make) {
                auto widget = host(cell, make);
                ui::kit::EnvScope::set(widget.get(), ui::kit::EnvKey::velmarWidthTier,
                                       static_cast<int>(wide ? ui::kit::Theme::Layout::WidthTier::wide
                                                             : ui::kit::Theme::Layout::WidthTier::compact));
                character_sheet_spin();
                return widget;
            };
            if (state.startsWith(QStringLiteral("Smoothness"))) {
                model.applySoothePreset("sibilance");
                ui::main::ContentController& controller = newView(model);
                return tiered([&](QWidget* parent) {
                    return new character::SmoothnessModule(model, controller.state(),
                                                           character::resonanceModeSelector(model, controller), parent);
                });
            }
            if (state.startsWith(QStringLiteral("Clarity"))) {
                model::ClaritySettings c = s.clarity();
                c.enabled = true;
                c.lowHz = 1000;
                c.highHz = 12000;
                s.setClarity(c);
                return tiered([&](QWidget* parent) { return new character::ClarityModule(model, parent); });
            }
            if (state.startsWith(QStringLiteral("Air"))) {
                s.setAir(0.3);
                return tiered([&](QWidget* parent) { return new character::AirModule(model, parent); });
            }
            s.setDeMud(0.4);
            return tiered([&](QWidget* parent) { return new character::CleanupModule(model, parent); });
        };
        if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);
    };
    widthSheet(false);
    widthSheet(true);
    return written;
}

}  // namespace velmar::gallery
