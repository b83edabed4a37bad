#include "stem_repair_tab_sheets.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QThreadPool>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "ui/kit/theme.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/stem_repair/stem_repair_history.h"
#include "ui/studio/stems/stem_repair_tab.h"

namespace velmar::gallery {

namespace {

void stem_repair_tab_spin() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A vocal waveform: phrases that swell and stop, 900 bins.
playback::WaveformPeaks stem_repair_tab_wave() {
    playback::WaveformPeaks peaks;
    for (int i = 0; i < 900; ++i) {
        const double phrase = std::max(0.0, std::sin(double(i) * 0.021));
        const float v = float(0.08 + 0.7 * phrase * (0.55 + 0.45 * std::abs(std::sin(double(i) * 0.53))));
        peaks.left.push_back(v);
        peaks.right.push_back(v * 0.95f);
    }
    return peaks;
}

model::StemRepairRecord stem_repair_tab_pass(double hoursAgo, std::optional<bool> enabled) {
    model::StemRepairRecord record;
    record.id = model::Uuid::random();
    record.enabled = enabled;
    // Fixed times of day, so the sheet reads the same on every run.
    record.appliedAt = model::Date::fromUnixSeconds(1'780'000'000.0 - hoursAgo * 3600.0);
    return record;
}

// Three passes, oldest first: De-Click over the whole stem, a bypassed De-Noise with De-Ess on a
// passage, and De-Hum at 50 Hz over the whole stem.
std::vector<model::StemRepairRecord> stem_repair_tab_history() {
    model::StemRepairRecord click = stem_repair_tab_pass(2.0, std::nullopt);
    click.repair.deClick = 0.4;
    model::StemRepairRecord noise = stem_repair_tab_pass(1.0, false);
    noise.repair.deNoise = 0.35;
    noise.repair.deEss = 0.2;
    noise.repair.regionStart = 72.9;
    noise.repair.regionEnd = 80.0;
    model::StemRepairRecord hum = stem_repair_tab_pass(0.25, true);
    hum.repair.deHum = 0.6;
    hum.repair.humBaseHz = 50;
    return {click, noise, hum};
}

// A shade over the tab while a sheet is open on it.
class StemRepairTabScrim final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0, 0, 0, 96));
    }
};

// What a tab needs of the main window: its view state and its controller, without the window's
// workspaces.
struct StemRepairTabWindow {
    std::unique_ptr<ui::main::MainWindowState> state;
    std::unique_ptr<ui::main::ContentController> controller;
};

struct StemRepairTabCell {
    std::unique_ptr<QWidget> host;
    ui::studio::stems::StemRepairTab* tab = nullptr;
};

StemRepairTabCell stem_repair_tab_cell(SheetModels& models, std::vector<StemRepairTabWindow>& windows, QSize cell) {
    document::AppModel& model = models.newModel();
    std::vector<model::Stem> stems{sheetStem("Drums"), sheetStem("Bass"), sheetStem("Vocals")};
    stems[2].repairHistory = stem_repair_tab_history();
    stems[2].bakedRepair = stems[2].repairHistory.back().repair;
    model.setStems(stems);
    StemRepairTabWindow window;
    window.state = std::make_unique<ui::main::MainWindowState>(models.preferences(), false);
    window.controller = std::make_unique<ui::main::ContentController>(*window.state, model, nullptr,
                                                                      ui::main::ContentController::Actions{});
    windows.push_back(std::move(window));
    StemRepairTabCell out;
    out.host = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(out.host.get());
    column->setContentsMargins(12, 12, 12, 12);
    out.tab = new ui::studio::stems::StemRepairTab(*windows.back().controller, model.stems()[2], out.host.get());
    column->addWidget(out.tab);
    column->addStretch(1);
    out.host->resize(cell);
    out.host->show();
    stem_repair_tab_spin();
    // The tab asks for the waveform of a file the gallery does not have; once that read has ended,
    // the sheet gives the stem its picture and length.
    QThreadPool::globalInstance()->waitForDone();
    stem_repair_tab_spin();
    model.setStemWaves({{stems[2].id, stem_repair_tab_wave()}});
    model.setStemDurations({{stems[2].id, 186.0}});
    stem_repair_tab_spin();
    return out;
}

}  // namespace

int stemRepairTabSheetCount() { return 2; }

QStringList writeStemRepairTabSheets(const QString& folder) {
    SheetModels sheetModels;
    std::vector<StemRepairTabWindow> windows;
    QStringList written;

    WidgetSheet tab;
    tab.fileName = QStringLiteral("stems-repair-tab-history.png");
    tab.title = QStringLiteral("Stem editor: Repair tab and its passes");
    // The tab with nothing set is the first state of stems-repair-tab.png.
    tab.states = {QStringLiteral("three passes, newest first, the middle one bypassed")};
    tab.cell = QSize(1000, 1140);
    tab.build = [&](const QString&) -> std::unique_ptr<QWidget> {
        return stem_repair_tab_cell(sheetModels, windows, tab.cell).host;
    };
    if (saveSheetImage(renderWidgetSheet(tab), QDir(folder).filePath(tab.fileName))) written.append(tab.fileName);

    WidgetSheet editor;
    editor.fileName = QStringLiteral("stems-repair-history-editor.png");
    editor.title = QStringLiteral("Stem editor: a pass's editor open over the Repair tab");
    editor.states = {QStringLiteral("the newest pass (De-Hum 60 % at 50 Hz) opened from its row")};
    editor.cell = QSize(1000, 1140);
    editor.build = [&](const QString&) -> std::unique_ptr<QWidget> {
        StemRepairTabCell cell = stem_repair_tab_cell(sheetModels, windows, editor.cell);
        const auto actions = cell.tab->historyActions();
        if (actions.empty()) return std::move(cell.host);
        actions.front()->edit();
        stem_repair_tab_spin();
        QWidget* sheet = actions.front()->editor();
        if (!sheet) return std::move(cell.host);
        // Drawn as the window shows it: the sheet over the shaded tab, hung from its top edge.
        auto* scrim = new StemRepairTabScrim(cell.host.get());
        scrim->setGeometry(cell.host->rect());
        scrim->show();
        sheet->setParent(cell.host.get(), Qt::Widget);
        sheet->adjustSize();
        sheet->move((cell.host->width() - sheet->width()) / 2, 0);
        sheet->show();
        sheet->raise();
        stem_repair_tab_spin();
        return std::move(cell.host);
    };
    if (saveSheetImage(renderWidgetSheet(editor), QDir(folder).filePath(editor.fileName))) written.append(editor.fileName);
    return written;
}

}  // namespace velmar::gallery
