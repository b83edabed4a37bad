#include "repair_history_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "contact_sheet.h"
#include "document/app_model.h"
#include "sheet_models.h"
#include "ui/main/main_window_state.h"
#include "ui/repair/repair_history_list.h"
#include "ui/repair/repair_operation_editor.h"
#include "ui/repair/repair_workbench_view.h"

namespace velmar::gallery {

namespace {

using model::RepairTool;

const std::string HISTORY_SHEET_SONG = "/music/Song.wav";

model::RepairOperation historyOperation(RepairTool tool, double start, double end, double amount, bool enabled = true) {
    model::RepairOperation op;
    op.id = model::Uuid::random();
    op.tool = tool;
    op.start = start;
    op.end = end;
    op.enabled = enabled;
    op.setAmount(amount);
    return op;
}

model::RepairHistoryEntry historyEntry(const model::RepairOperation& op, std::optional<double> removedDB, bool withOperation) {
    model::RepairHistoryEntry e;
    e.id = op.id;
    e.tool = op.tool;
    e.amount = op.amount;
    e.regionStart = op.start;
    e.regionEnd = op.end;
    e.removedDB = removedDB;
    e.date = model::Date::fromUnixSeconds(1780000000.0);
    if (withOperation) e.operation = op;
    return e;
}

// A 200-second song with three applied repairs, the middle one bypassed.
void prepareHistory(document::AppModel& model) {
    model.resetRepairTools(false);
    model::Analysis analysis;
    analysis.durationSec = 200.0;
    model.settings().setAnalysis(analysis);
    model.setInputURL(std::optional<std::string>(HISTORY_SHEET_SONG));
    model.setIsAuditioningMastered(true);
    model.setRepairHistory({historyEntry(historyOperation(RepairTool::deHum, 0, 200, 0.3), -38.2, false),
                            historyEntry(historyOperation(RepairTool::deNoise, 12.5, 47.0, 0.455, false), -118.6, true),
                            historyEntry(historyOperation(RepairTool::deClick, 61.2, 61.9, 0.6), -24.4, true)});
}

model::RepairFinding galleryFinding(RepairTool tool, double start, double end, double confidence, double amount) {
    model::RepairFinding f;
    f.tool = tool;
    f.start = start;
    f.end = end;
    f.confidence = confidence;
    f.amount = amount;
    f.detail = "A short broadband spike stands out from the music around it.";
    return f;
}

}  // namespace

int repairHistorySheetCount() { return 3; }

QStringList writeRepairHistorySheets(const QString& folder) {
    QTemporaryDir scratch;
    QSettings preferences(scratch.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    document::AppModel model(sheetModelServices(preferences, scratch));
    ui::main::MainWindowState state(preferences, false);
    QStringList written;

    WidgetSheet list;
    list.fileName = QStringLiteral("repair-history.png");
    list.title = QStringLiteral("Repair history");
    list.states = {QStringLiteral("interactive, three repairs"), QStringLiteral("read-only"),
                   QStringLiteral("while a repair runs")};
    list.cell = QSize(900, 230);
    list.build = [&model, &state](const QString& name) -> std::unique_ptr<QWidget> {
        prepareHistory(model);
        model.setIsRepairing(name.startsWith(QStringLiteral("while")));
        auto view = std::make_unique<ui::repair::RepairHistoryList>(model, &state, !name.startsWith(QStringLiteral("read")));
        view->flush();
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(list), QDir(folder).filePath(list.fileName))) written.append(list.fileName);
    model.setIsRepairing(false);

    WidgetSheet editor;
    editor.fileName = QStringLiteral("repair-operation-editor.png");
    editor.title = QStringLiteral("Repair operation editor");
    editor.states = {QStringLiteral("DE-NOISE"), QStringLiteral("DE-HUM"), QStringLiteral("UNCOMPRESS, whole track")};
    editor.cell = QSize(560, 640);
    editor.build = [&model](const QString& name) -> std::unique_ptr<QWidget> {
        prepareHistory(model);
        const RepairTool tool = name.startsWith(QStringLiteral("DE-NOISE")) ? RepairTool::deNoise
                                : name.startsWith(QStringLiteral("DE-HUM")) ? RepairTool::deHum
                                                                            : RepairTool::unCompress;
        model::RepairOperation op = historyOperation(tool, tool == RepairTool::unCompress ? 0 : 12.5,
                                                     tool == RepairTool::unCompress ? 200 : 47.0, 0.333);
        op.params.deHumHarmonics = 4;
        auto view = std::make_unique<ui::repair::RepairOperationEditor>(model, op, [] {});
        view->flush();
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(editor), QDir(folder).filePath(editor.fileName))) written.append(editor.fileName);

    WidgetSheet bench;
    bench.fileName = QStringLiteral("repair-workbench.png");
    bench.title = QStringLiteral("Find & Repair");
    bench.states = {QStringLiteral("no scan yet"), QStringLiteral("findings, one chosen"),
                    QStringLiteral("spectral selection, reconstruct"), QStringLiteral("audio changed")};
    bench.cell = QSize(900, 320);
    bench.build = [&model](const QString& name) -> std::unique_ptr<QWidget> {
        prepareHistory(model);
        model.setRepairHistory({});
        model.setRepairScanSource(std::nullopt);
        model.setRepairFindings({});
        model.setRepairScanCapped(false);
        const std::vector<model::RepairFinding> findings = {
            galleryFinding(RepairTool::deClick, 12.3, 12.42, 0.87, 0.45), galleryFinding(RepairTool::deClick, 31.05, 31.1, 0.71, 0.4),
            galleryFinding(RepairTool::deHum, 0, 200, 0.64, 0.3), galleryFinding(RepairTool::deClip, 88.2, 88.9, 0.58, 0.5)};
        if (name.startsWith(QStringLiteral("findings"))) {
            model.setRepairScanSource(HISTORY_SHEET_SONG);
            model.setRepairFindings(findings);
            model.setRepairScanCapped(true);
        } else if (name.startsWith(QStringLiteral("spectral"))) {
            model.settings().editRepairTuning([](model::RepairTuning& t) {
                t.spectralSelection = true;
                t.spectralReplace = true;
                t.spectralAmount = 0.5;
            });
        } else if (name.startsWith(QStringLiteral("audio"))) {
            model.setRepairScanSource(std::string("/music/Song (before).wav"));
            model.setRepairFindings(findings);
        }
        auto view = std::make_unique<ui::repair::RepairWorkbenchView>(model);
        if (name.startsWith(QStringLiteral("findings"))) view->selectFinding(findings[0]);
        view->flush();
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(bench), QDir(folder).filePath(bench.fileName))) written.append(bench.fileName);
    return written;
}

}  // namespace velmar::gallery
