#include "repair_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "contact_sheet.h"
#include "document/app_model.h"
#include "sheet_models.h"
#include "ui/main/main_window_state.h"
#include "ui/repair/artifact_repair_view.h"
#include "ui/repair/diagnose_panel.h"
#include "ui/repair/uncompress_panel.h"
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

const std::string REPAIR_SHEET_SONG = "/music/Song.wav";

// A scan with findings in four lanes, a recommendation of both source repairs.
model::ArtifactReport sheetArtifactReport(bool clean) {
    model::ArtifactReport report;
    report.durationSec = 200.0;
    report.overallScore = clean ? 0.12 : 0.46;
    if (clean) return report;
    const auto summary = [](const char* kind, const char* label, double score, double affected) {
        model::ArtifactReport::Summary s;
        s.kind = kind;
        s.label = label;
        s.score = score;
        s.affectedPercent = affected;
        return s;
    };
    report.summaries = {summary("clipping", "Clipping", 0.31, 4), summary("flutter", "Pitch flutter", 0.62, 18),
                        summary("granular", "Granular texture", 0.27, 11)};
    const auto finding = [](const char* kind, const char* label, double start, double end, double score,
                            const char* detail) {
        model::ArtifactReport::Finding f;
        f.kind = kind;
        f.label = label;
        f.startSec = start;
        f.endSec = end;
        f.score = score;
        f.confidence = 0.7;
        f.detail = detail;
        return f;
    };
    report.findings = {finding("flutter", "Pitch flutter", 12, 24, 0.71, "14 cents drift"),
                       finding("granular", "Granular texture", 40, 66, 0.35, "Air band"),
                       finding("clipping", "Clipping", 90, 92, 0.4, "12 clipped runs"),
                       finding("flutter", "Pitch flutter", 120, 131, 0.55, "9 cents drift"),
                       finding("stereo", "Unstable stereo", 150, 170, 0.3, "Highs wander")};
    report.recommendation.suggestDeNoise = true;
    report.recommendation.suggestDeClip = true;
    return report;
}

}  // namespace

int repairSheetCount() { return 6; }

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

    WidgetSheet artifacts;
    artifacts.fileName = QStringLiteral("repair-artifacts-tab.png");
    artifacts.title = QStringLiteral("Repair: Artifacts tab");
    artifacts.states = {QStringLiteral("not scanned"), QStringLiteral("scanning"),
                        QStringLiteral("report, Whole Track, De-Warble 40 %"), QStringLiteral("clean report")};
    artifacts.cell = QSize(1100, 1040);
    artifacts.build = [&model, &state](const QString& name) -> std::unique_ptr<QWidget> {
        prepareRepair(model, state, name);
        settings::SettingsStore& s = model.settings();
        s.setArtifactReport(std::nullopt);
        s.setArtifactReportSource(std::nullopt);
        s.setIsScanningArtifacts(name == QStringLiteral("scanning"));
        s.setArtifactLastApplySummary(std::nullopt);
        if (name.contains(QStringLiteral("report"))) {
            s.setArtifactReport(sheetArtifactReport(name.startsWith(QStringLiteral("clean"))));
            s.setArtifactReportSource(REPAIR_SHEET_SONG);
            s.setArtifactEnabledKinds({"flutter", "clipping"});
        }
        if (name.contains(QStringLiteral("Whole Track"))) {
            model.setRepairAmount(RepairTool::deWarble, 0.4);
            s.setArtifactLastApplySummary(std::string("Applied live: Air 45% \u00b7 Smoothness 30%"));
        }
        auto view = std::make_unique<ui::repair::ArtifactRepairView>(model);
        view->flush();
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(artifacts), QDir(folder).filePath(artifacts.fileName))) {
        written.append(artifacts.fileName);
    }

    WidgetSheet uncompress;
    uncompress.fileName = QStringLiteral("repair-uncompress-tab.png");
    uncompress.title = QStringLiteral("Repair: Uncompress tab");
    uncompress.states = {QStringLiteral("not measured"), QStringLiteral("heavily compressed"),
                         QStringLiteral("after an Uncompress, was 2.4 LU")};
    uncompress.cell = QSize(900, 420);
    uncompress.build = [&model, &state](const QString& name) -> std::unique_ptr<QWidget> {
        prepareRepair(model, state, name);
        settings::SettingsStore& s = model.settings();
        model.setDynamicsReport(std::nullopt);
        model.setDynamicsPreviousLRA(std::nullopt);
        model.setDynamicsPreviousTimeline(std::nullopt);
        s.setDynamicsReportSource(std::nullopt);
        if (name != QStringLiteral("not measured")) {
            const bool after = name.startsWith(QStringLiteral("after"));
            model::DynamicsReport report;
            report.loudnessRange = after ? 4.2 : 2.4;
            report.shortTermSpreadDB = after ? 5.1 : 3.0;
            report.verdict = after ? "Fairly compressed" : "Heavily compressed";
            report.suggestedAmount = after ? 0.2 : 0.426;
            std::vector<double> timeline;
            for (int i = 0; i < 48; ++i) timeline.push_back(-16.0 - (after ? 3.0 : 1.5) * ((i * 7) % 5) / 4.0);
            report.timeline = timeline;
            report.p10DB = after ? -19.2 : -17.4;
            report.p95DB = -15.9;
            model.setDynamicsReport(report);
            s.setDynamicsReportSource(REPAIR_SHEET_SONG);
            if (after) {
                model.setDynamicsPreviousLRA(2.4);
                std::vector<double> before;
                for (int i = 0; i < 48; ++i) before.push_back(-16.0 - 1.5 * ((i * 7) % 5) / 4.0);
                model.setDynamicsPreviousTimeline(before);
            }
        }
        auto view = std::make_unique<ui::repair::UncompressPanel>(model, state);
        view->flush();
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(uncompress), QDir(folder).filePath(uncompress.fileName))) {
        written.append(uncompress.fileName);
    }

    WidgetSheet diagnose;
    diagnose.fileName = QStringLiteral("repair-diagnose-tab.png");
    diagnose.title = QStringLiteral("Repair: Diagnose tab");
    diagnose.states = {QStringLiteral("not analysed"), QStringLiteral("3-sample offset, lossy"),
                       QStringLiteral("aligned"), QStringLiteral("mono")};
    diagnose.cell = QSize(900, 360);
    diagnose.build = [&model, &state](const QString& name) -> std::unique_ptr<QWidget> {
        prepareRepair(model, state, name);
        settings::SettingsStore& s = model.settings();
        s.setSourceCheckReport(std::nullopt);
        s.setAlignmentReport(std::nullopt);
        s.setSourceCheckSource(std::nullopt);
        s.setAlignmentReportSource(std::nullopt);
        if (name != QStringLiteral("not analysed")) {
            const bool offset = name.startsWith(QStringLiteral("3-sample"));
            model::SourceCheckReport quality;
            quality.spectralCutoffHz = offset ? 16000 : 20500;
            quality.lossySourceLikely = offset;
            quality.clippedSamples = offset ? 12 : 0;
            quality.clippedPercent = offset ? 0.0004 : 0.0;
            quality.truePeakDB = offset ? 0.31 : -1.02;
            model::AlignmentReport alignment;
            alignment.stereo = name != QStringLiteral("mono");
            alignment.correlation = offset ? 0.21 : 0.84;
            alignment.delaySamples = offset ? 3.0 : 0.0;
            alignment.delayMs = offset ? 0.0625 : 0.0;
            alignment.correlationIfFixed = offset ? 0.9 : 0.84;
            alignment.correlationGain = offset ? 0.69 : 0.0;
            s.setSourceCheckReport(quality);
            s.setAlignmentReport(alignment);
            s.setSourceCheckSource(REPAIR_SHEET_SONG);
            s.setAlignmentReportSource(REPAIR_SHEET_SONG);
        }
        auto view = std::make_unique<ui::repair::DiagnosePanel>(model, state);
        view->flush();
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(diagnose), QDir(folder).filePath(diagnose.fileName))) {
        written.append(diagnose.fileName);
    }
    return written;
}

}  // namespace velmar::gallery
