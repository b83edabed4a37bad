#include "stem_repair_sheets.h"

#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "ui/stem_repair/stem_repair_history.h"
#include "ui/stem_repair/stem_repair_tool_grid.h"
#include "ui/stem_repair/stem_repair_workbench_view.h"

namespace velmar::gallery {

namespace {

void stem_repair_sheet_spin() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A made-up picture: a bright low band fading upwards, with a few vertical clicks.
model::RepairSpectrogram stem_repair_sheet_spectrogram() {
    model::RepairSpectrogram s;
    s.image.width = 120;
    s.image.height = 48;
    s.fMin = 30;
    s.fMax = 16000;
    s.regionStart = 10;
    s.regionEnd = 20;
    for (int y = 0; y < s.image.height; ++y) {
        for (int x = 0; x < s.image.width; ++x) {
            double level = 0.25 + 0.6 * double(y) / s.image.height + 0.05 * std::sin(x * 0.4 + y * 0.2);
            if (x % 37 == 11) level = 0.95;
            const auto rgb = model::RepairSpectrogram::color(level);
            s.image.rgba.insert(s.image.rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
        }
    }
    return s;
}

}  // namespace

int stemRepairSheetCount() { return 1; }

QStringList writeStemRepairSheets(const QString& folder) {
    SheetModels sheetModels;
    QStringList written;
    WidgetSheet sheet;
    sheet.fileName = QStringLiteral("stem-repair-views.png");
    sheet.title = QStringLiteral("Stem repair views");
    sheet.states = {QStringLiteral("tool grid: De-Click 40 %, De-Noise 25 %"),
                    QStringLiteral("history editor on an applied De-Noise pass"),
                    QStringLiteral("workbench: spectrum with a patch, two candidates")};
    sheet.cell = QSize(720, 560);
    sheet.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = sheetModels.newModel();
        model.setStems({sheetStem("Drums"), sheetStem("Vocals"), sheetStem("Bass")});
        const model::Stem vocals = model.stems()[1];
        model.setStemDurations({{vocals.id, 30.0}});
        if (state.startsWith(QStringLiteral("history"))) {
            model::StemRepairRecord record;
            record.id = model::Uuid::random();
            record.repair.deNoise = 0.29;
            record.repair.regionStart = 12.0;
            record.repair.regionEnd = 14.5;
            record.repair.options = model::StemRepairOptions{};
            auto editor = std::make_unique<ui::stems::StemRepairHistoryEditor>(model, vocals, record);
            editor->setWindowModality(Qt::NonModal);
            editor->resize(sheet.cell);
            editor->show();
            stem_repair_sheet_spin();
            return editor;
        }
        auto host = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(10, 10, 10, 10);
        if (state.startsWith(QStringLiteral("tool"))) {
            model.setStemRepair(0.4, model::StemRepairTool::deClick, vocals);
            model.setStemRepair(0.25, model::StemRepairTool::deNoise, vocals);
            auto* grid = new ui::stems::StemRepairToolGrid(model, vocals, host.get());
            column->addWidget(grid);
        } else {
            model::StemRepair draft = model.stemRepair(vocals);
            draft.regionStart = 12.5;
            draft.regionEnd = 17.5;
            draft.options->tuning.spectralLow = 144.2;
            draft.options->tuning.spectralHigh = 3329.4;
            draft.setAmount(model::StemRepairTool::spectral, 0.5);
            model.modifyStemRepairDraft([&](auto& t) { t[vocals.id] = draft; });
            model.modifyStemRepairSpectrograms([&](auto& t) { t[vocals.id] = stem_repair_sheet_spectrogram(); });
            model::RepairFinding click;
            click.tool = model::RepairTool::deClick;
            click.start = 3.1;
            click.end = 3.14;
            click.confidence = 0.876;
            click.detail = "Isolated click above the surrounding level";
            model::RepairFinding hum = click;
            hum.tool = model::RepairTool::deHum;
            hum.start = 0;
            hum.end = 30;
            hum.confidence = 0.64;
            hum.detail = "Steady 50 Hz hum with harmonics";
            model.modifyStemRepairScanSources([&](auto& t) { t[vocals.id] = vocals.url.toLocalFile().toStdString(); });
            model.modifyStemRepairFindings([&](auto& t) { t[vocals.id] = {click, hum}; });
            auto* bench = new ui::stems::StemRepairWorkbenchView(model, vocals, host.get());
            column->addWidget(bench);
            bench->toggleSpectrum();
            bench->setFindingsExpanded(true);
            // The sheet's model has no engine: the spectrum stays the one set above.
            model.modifyStemRepairBusy([](auto& busy) { busy.clear(); });
            model.modifyStemRepairSpectrograms([&](auto& t) { t[vocals.id] = stem_repair_sheet_spectrogram(); });
            bench->flush();
        }
        column->addStretch(1);
        host->resize(sheet.cell);
        host->show();
        stem_repair_sheet_spin();
        return host;
    };
    if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);
    return written;
}

}  // namespace velmar::gallery
