#include "dynamics_sheets.h"

#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "ui/main/content_view.h"
#include "ui/studio/dynamics/dynamics_card.h"
#include "ui/studio/temporal_panel.h"

namespace velmar::gallery {

namespace {

void dynamics_sheet_spin() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// About 24 s of a kick-driven reduction: peaks every half second, decaying between them.
std::vector<float> dynamics_sheet_history() {
    std::vector<float> history(180);
    for (size_t i = 0; i < history.size(); ++i) {
        const double phase = std::fmod(double(i), 3.75) / 3.75;
        history[i] = float(2.6 * std::exp(-3.0 * phase) * (0.8 + 0.2 * std::sin(double(i) * 0.05)));
    }
    return history;
}

}  // namespace

int dynamicsSheetCount() { return 2; }

QStringList writeDynamicsSheets(const QString& folder) {
    using ui::main::DynamicsSubtab;
    SheetModels sheetModels;
    std::vector<std::unique_ptr<ui::main::ContentView>> views;
    QStringList written;

    WidgetSheet card;
    card.fileName = QStringLiteral("dynamics-card.png");
    card.title = QStringLiteral("Dynamics card");
    card.states = {QStringLiteral("Low-End: Strength 40 %, Tight, attack -30 %, body +20 %"),
                   QStringLiteral("Transient/Sustain"),
                   QStringLiteral("Compression: 35 % glue, 16 % punchy, Smart marks"),
                   QStringLiteral("Impact: low attack +40 %, high sustain -25 %")};
    card.cell = QSize(1000, 760);
    card.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = sheetModels.newModel();
        model.setInputURL("/home/user/Music/Night Drive (mix 7).wav");
        settings::SettingsStore& s = model.settings();
        s.setCompression2(0.16);
        s.setImpactLowAttack(-0.3);
        s.setImpactLowSustain(0.2);
        DynamicsSubtab tab = DynamicsSubtab::compression;
        if (state.startsWith(QStringLiteral("Low-End"))) {
            tab = DynamicsSubtab::lowEnd;
            s.setBassControlAmount(0.4);
            s.setBassControlResponse(model::LowEndResponse::tight);
        } else if (state.startsWith(QStringLiteral("Transient"))) {
            tab = DynamicsSubtab::temporal;
        } else if (state.startsWith(QStringLiteral("Impact"))) {
            tab = DynamicsSubtab::impact;
            s.setImpactLowAttack(0.4);
            s.setImpactHighSustain(-0.25);
        }
        views.push_back(std::make_unique<ui::main::ContentView>(model, nullptr, false,
                                                                ui::main::ContentController::Actions{},
                                                                ui::main::ContentView::Hooks{}));
        auto& controller = views.back()->controller();
        controller.state().setSelectedProcessingTab(ui::main::ProcessingTab::dynamics);
        controller.state().setSelectedDynamicsSubtab(tab);
        ui::studio::dynamics::DynamicsCardSources sources;
        sources.compression1 = [] { return std::optional<double>(0.25); };
        sources.compression2 = [] { return std::optional<double>(0.09); };
        sources.lowEnd = [] { return std::optional<double>(0.5); };
        sources.impact = [](int band, bool sustain) -> std::optional<double> {
            return band == 0 && !sustain ? std::optional<double>(0.6) : std::nullopt;
        };
        sources.temporalPanel = [&model](QWidget* parent) -> QWidget* {
            return new ui::studio::TemporalPanel(model.settings().precision().temporal, [] {}, [] {}, parent);
        };
        auto host = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(10, 10, 10, 10);
        auto* made = new ui::studio::dynamics::DynamicsCard(model, controller, std::move(sources), host.get());
        column->addWidget(made);
        column->addStretch(1);
        host->resize(card.cell);
        host->show();
        dynamics_sheet_spin();
        made->flush();
        dynamics_sheet_spin();
        return host;
    };
    if (saveSheetImage(renderWidgetSheet(card), QDir(folder).filePath(card.fileName))) written.append(card.fileName);

    static const std::vector<float> history = dynamics_sheet_history();
    static const std::vector<float> spike = [] {
        std::vector<float> h = dynamics_sheet_history();
        h[120] = 7.0f;
        return h;
    }();
    static const std::vector<float> none;
    WidgetSheet meters;
    meters.fileName = QStringLiteral("dynamics-bass-meter.png");
    meters.title = QStringLiteral("Bass gain-reduction meter and history");
    meters.states = {QStringLiteral("playing, 2.1 dB of 3.0"), QStringLiteral("4.3 dB over a 3.0 dB ceiling, punchy"),
                     QStringLiteral("last playback with a 7 dB peak"), QStringLiteral("stopped, no history")};
    meters.cell = QSize(520, 300);
    meters.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(12);
        auto* meter = new ui::studio::dynamics::BassReductionMeter(host.get());
        const std::vector<float>* samples = &history;
        if (state.startsWith(QStringLiteral("playing"))) {
            meter->setInputs(true, 0.4, true, 2.1f, 3.0f, false);
        } else if (state.startsWith(QStringLiteral("4.3"))) {
            meter->setInputs(true, 0.4, true, 4.26f, 3.0f, true);
        } else if (state.startsWith(QStringLiteral("last"))) {
            meter->setInputs(true, 0.4, false, 0.0f, 3.0f, false);
            samples = &spike;
        } else {
            meter->setInputs(true, 0.4, false, 0.0f, 3.0f, false);
            samples = &none;
        }
        auto* plot = new ui::studio::dynamics::BassReductionHistoryPlot(
            [samples]() -> const std::vector<float>& { return *samples; }, host.get());
        plot->setMinimumHeight(150);
        plot->setInputs(3.0f, state.startsWith(QStringLiteral("playing")) || state.startsWith(QStringLiteral("4.3")),
                        state.contains(QStringLiteral("punchy")));
        column->addWidget(meter);
        column->addWidget(plot, 1);
        host->resize(meters.cell);
        host->show();
        dynamics_sheet_spin();
        return host;
    };
    if (saveSheetImage(renderWidgetSheet(meters), QDir(folder).filePath(meters.fileName))) written.append(meters.fileName);
    return written;
}

}  // namespace velmar::gallery
