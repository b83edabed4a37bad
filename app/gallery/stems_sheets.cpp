#include "stems_sheets.h"

#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "settings/settings_store.h"
#include "ui/main/content_view.h"
#include "ui/studio/stems/stem_editor_panel.h"
#include "ui/studio/stems/stems_card.h"
#include "ui/studio/stems/stems_rules.h"

namespace velmar::gallery {

namespace {

void stems_sheet_spin() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

int stemsSheetCount() { return 2; }

QStringList writeStemsSheets(const QString& folder) {
    SheetModels sheetModels;
    std::vector<std::unique_ptr<ui::main::ContentView>> views;
    QStringList written;

    WidgetSheet card;
    card.fileName = QStringLiteral("stems-card.png");
    card.title = QStringLiteral("Stems card");
    card.states = {QStringLiteral("three stems, a sum with two warnings"),
                   QStringLiteral("Bass soloed, Drums trimmed with its editor open, recheck analysis")};
    card.cell = QSize(1000, 720);
    card.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = sheetModels.newModel();
        const bool busy = state.startsWith(QStringLiteral("Bass"));
        std::vector<model::Stem> stems{sheetStem("Drums", busy ? 1.5 : 0.0), sheetStem("Bass", 0.0),
                                       sheetStem("Vocals", busy ? -0.8 : 0.0)};
        stems[0].compression = busy ? 0.3 : 0.0;
        stems[0].eq[2].gain = busy ? 2.0 : 0.0;
        model.setStems(stems);
        model::StemReport report;
        report.count = 3;
        report.sampleRate = 48000;
        report.durationSec = 214.4;
        report.summedPeakDB = 1.3;
        report.headroomTrimDB = -1.8;
        using Band = model::StemReport::BandContribution;
        using Share = model::StemReport::BandShare;
        report.bandContributions = std::vector<Band>{Band{"sub", {Share{"Bass", 78.2}}}, Band{"low", {Share{"Drums", 61.5}}},
                                                     Band{"mid", {Share{"Vocals", 48.0}}},
                                                     Band{"presence", {Share{"Vocals", 66.0}}}};
        report.padded = {{"Vocals", 0.42}};
        for (const auto& [name, peak] : std::vector<std::pair<std::string, double>>{{"Drums", -3.1}, {"Bass", -6.4}, {"Vocals", -8.9}})
            report.stems.push_back({name, 0.0, peak, std::nullopt});
        model.setStemReport(report);
        views.push_back(std::make_unique<ui::main::ContentView>(model, nullptr, false,
                                                                ui::main::ContentController::Actions{},
                                                                ui::main::ContentView::Hooks{}));
        auto& controller = views.back()->controller();
        controller.state().setSelectedProcessingTab(ui::main::ProcessingTab::stems);
        if (busy) {
            model.toggleSolo(model.stems()[1]);
            controller.state().setExpandedStems({model.stems()[0].id});
            model.settings().setStemAnalysisStaleVisible(true);
        }
        auto host = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(10, 10, 10, 10);
        auto* made = new ui::studio::stems::StemsCard(model, controller, {}, host.get());
        column->addWidget(made);
        column->addStretch(1);
        host->resize(card.cell);
        host->show();
        stems_sheet_spin();
        made->flush();
        stems_sheet_spin();
        return host;
    };
    if (saveSheetImage(renderWidgetSheet(card), QDir(folder).filePath(card.fileName))) written.append(card.fileName);

    // One stem's editor on each of its tabs, with something set on each so the dots show.
    WidgetSheet editor;
    editor.fileName = QStringLiteral("stem-editor.png");
    editor.title = QStringLiteral("Stem editor");
    for (const auto tab : ui::studio::stems::stemEditorTabs()) editor.states.append(ui::studio::stems::stemEditorTabLabel(tab));
    editor.cell = QSize(1000, 720);
    editor.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = sheetModels.newModel();
        std::vector<model::Stem> stems{sheetStem("Vox", 0.0), sheetStem("Bass", 0.0)};
        stems[0].eq[3].gain = 6.0;
        stems[0].compression = 0.42;
        stems[0].compressionMode = "glue";
        stems[0].saturation = 0.26;
        stems[0].saturationCharacter = "tube";
        stems[0].saturationTrimDB = -1.5;
        model.setStems(stems);
        views.push_back(std::make_unique<ui::main::ContentView>(model, nullptr, false,
                                                                ui::main::ContentController::Actions{},
                                                                ui::main::ContentView::Hooks{}));
        auto& controller = views.back()->controller();
        const auto tab = ui::studio::stems::stemEditorTabFromLabel(state);
        if (tab) controller.state().setStemEditorTab({{model.stems()[0].id, *tab}});
        auto host = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(10, 10, 10, 10);
        column->addWidget(new ui::studio::stems::StemEditorPanel(controller, model.stems()[0], host.get()));
        column->addStretch(1);
        host->resize(editor.cell);
        host->show();
        stems_sheet_spin();
        return host;
    };
    if (saveSheetImage(renderWidgetSheet(editor), QDir(folder).filePath(editor.fileName))) written.append(editor.fileName);
    return written;
}

}  // namespace velmar::gallery
