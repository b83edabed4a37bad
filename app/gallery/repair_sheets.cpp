#include "repair_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "contact_sheet.h"
#include "document/app_model.h"
#include "sheet_models.h"
#include "ui/main/main_window_state.h"
#include "ui/repair/repair_tool_card.h"
#include "ui/repair/repair_tools_panel.h"

namespace velmar::gallery {

namespace {

using model::RepairTool;

// The model as a state shows it: a 200-second song, a passage or the whole track, amounts.
void prepareRepair(document::AppModel& model, ui::main::MainWindowState& state, const QString& name) {
    model.resetRepairTools(false);
    settings::SettingsStore& s = model.settings();
    model::Analysis analysis;
    analysis.durationSec = 200.0;
    s.setAnalysis(analysis);
    model.setInputURL(std::optional<std::string>("/music/Song.wav"));
    model.setIsAuditioningMastered(!name.startsWith(QStringLiteral("Original")));
    s.setRepairTab(model::RepairTab::restore);
    s.setRepairSelectionStart(std::nullopt);
    s.setRepairSelectionEnd(std::nullopt);
    state.setSelectedRepairTool(RepairTool::deClick);
    state.setShowSpecialistRepairs(false);
    if (name.contains(QStringLiteral("Whole Track"))) {
        s.setRepairSelectionStart(0.0);
        s.setRepairSelectionEnd(200.0);
    } else if (name.contains(QStringLiteral("passage"))) {
        s.setRepairSelectionStart(42.0);
        s.setRepairSelectionEnd(47.5);
    }
    if (name.contains(QStringLiteral("50 %"))) model.setRepairAmount(RepairTool::deClick, 0.5);
    if (name.contains(QStringLiteral("hum dot"))) model.setRepairAmount(RepairTool::deHum, 0.3);
    if (name.contains(QStringLiteral("DE-REVERB"))) {
        state.setSelectedRepairTool(RepairTool::deReverb);
        state.setShowSpecialistRepairs(true);
        model.setRepairAmount(RepairTool::deReverb, 0.25);
    }
    model.setRepairRemovedDB(name.contains(QStringLiteral("removed"))
                                 ? document::RepairRemovedLevels{{RepairTool::deClick, -41.6}}
                                 : document::RepairRemovedLevels{});
}

}  // namespace

int repairSheetCount() { return 3; }

QStringList writeRepairSheets(const QString& folder) {
    QTemporaryDir scratch;
    QSettings preferences(scratch.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    document::AppModel model(sheetModelServices(preferences, scratch));
    ui::main::MainWindowState state(preferences, false);
    QStringList written;

    WidgetSheet panel;
    panel.fileName = QStringLiteral("repair-tools-panel.png");
    panel.title = QStringLiteral("Repair tools panel");
    panel.states = {QStringLiteral("Restore, nothing selected"), QStringLiteral("Whole Track, DE-CLICK 50 %, hum dot"),
                    QStringLiteral("passage, DE-REVERB, specialist open")};
    panel.cell = QSize(980, 720);
    panel.build = [&model, &state](const QString& name) -> std::unique_ptr<QWidget> {
        prepareRepair(model, state, name);
        auto view = std::make_unique<ui::repair::RepairToolsPanel>(model, state);
        view->flush();
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(panel), QDir(folder).filePath(panel.fileName))) written.append(panel.fileName);

    WidgetSheet card;
    card.fileName = QStringLiteral("repair-tool-card.png");
    card.title = QStringLiteral("Repair tool card");
    card.states = {QStringLiteral("not set up"), QStringLiteral("passage, 50 %, removed level"),
                   QStringLiteral("Whole Track, Uncompress")};
    card.cell = QSize(520, 230);
    card.build = [&model, &state](const QString& name) -> std::unique_ptr<QWidget> {
        prepareRepair(model, state, name);
        const RepairTool tool = name.contains(QStringLiteral("Uncompress")) ? RepairTool::unCompress : RepairTool::deClick;
        if (tool == RepairTool::unCompress) model.setRepairAmount(tool, 0.35);
        auto view = std::make_unique<ui::repair::RepairToolCard>(model, state, tool);
        view->setFixedWidth(480);
        view->flush();
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(card), QDir(folder).filePath(card.fileName))) written.append(card.fileName);

    WidgetSheet unavailable;
    unavailable.fileName = QStringLiteral("repair-unavailable-panel.png");
    unavailable.title = QStringLiteral("Repair unavailable panel");
    unavailable.states = {QStringLiteral("Original heard")};
    unavailable.cell = QSize(760, 200);
    unavailable.build = [&model, &state](const QString& name) -> std::unique_ptr<QWidget> {
        prepareRepair(model, state, name);
        auto view = std::make_unique<ui::repair::RepairUnavailablePanel>(model);
        view->flush();
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(unavailable), QDir(folder).filePath(unavailable.fileName))) {
        written.append(unavailable.fileName);
    }
    return written;
}

}  // namespace velmar::gallery
