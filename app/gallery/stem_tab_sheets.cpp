#include "stem_tab_sheets.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "ui/main/content_view.h"
#include "ui/studio/stems/stem_repair_tab.h"
#include "ui/studio/stems/stem_resonance_section.h"

namespace velmar::gallery {

namespace {

void stem_tab_spin() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A stem waveform that swells and fades, 900 bins.
playback::WaveformPeaks stem_tab_wave() {
    playback::WaveformPeaks peaks;
    for (int i = 0; i < 900; ++i) {
        const double envelope = 0.35 + 0.5 * std::pow(std::sin(double(i) * 0.011), 2);
        const float v = float(envelope * (0.6 + 0.4 * std::abs(std::sin(double(i) * 0.37))));
        peaks.left.push_back(v);
        peaks.right.push_back(v * 0.92f);
    }
    return peaks;
}

struct StemTabHost {
    SheetModels& models;
    std::vector<std::unique_ptr<ui::main::ContentView>>& views;
    ui::main::ContentController& controller(document::AppModel& model) {
        views.push_back(std::make_unique<ui::main::ContentView>(model, nullptr, false, ui::main::ContentController::Actions{},
                                                                ui::main::ContentView::Hooks{}));
        return views.back()->controller();
    }
};

std::unique_ptr<QWidget> stem_tab_frame(QWidget* content, QSize cell) {
    auto host = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(host.get());
    column->setContentsMargins(12, 12, 12, 12);
    content->setParent(host.get());
    column->addWidget(content);
    column->addStretch(1);
    host->resize(cell);
    host->show();
    stem_tab_spin();
    return host;
}

}  // namespace

int stemTabSheetCount() { return 2; }

QStringList writeStemTabSheets(const QString& folder) {
    SheetModels sheetModels;
    std::vector<std::unique_ptr<ui::main::ContentView>> views;
    StemTabHost hosts{sheetModels, views};
    QStringList written;
    ui::studio::stems::StemResonanceReadings readings;
    readings.totalCutDB = [](int) { return 2.34; };
    readings.bandCutDB = [](int, int band) { return std::array<double, 9>{0.2, 0.4, 0.9, 2.6, 1.1, 3.4, 0.7, 0.3, 0.1}[size_t(band)]; };

    WidgetSheet resonance;
    resonance.fileName = QStringLiteral("stems-resonance-tab.png");
    resonance.title = QStringLiteral("Stem editor: Resonance tab");
    resonance.states = {QStringLiteral("suppression off, defaults"),
                        QStringLiteral("active, 317 Hz–6 kHz, live cuts, listening"),
                        QStringLiteral("detecting, unknown stored mode")};
    resonance.cell = QSize(1000, 340);
    resonance.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = sheetModels.newModel();
        std::vector<model::Stem> stems{sheetStem("Vox"), sheetStem("Bass")};
        if (state.startsWith(QStringLiteral("active"))) {
            stems[0].resonance = 0.46;
            stems[0].resonanceMaxReductionDB = 4.5;
            stems[0].resonanceFocus = 0.47;
            stems[0].resonanceMode = "deep";
            stems[0].resonanceLowHz = 317;
            stems[0].resonanceHighHz = 6000;
        } else if (state.startsWith(QStringLiteral("detecting"))) {
            stems[0].resonance = 0.2;
            stems[0].resonanceMode = "surgical";
        }
        model.setStems(stems);
        if (state.startsWith(QStringLiteral("active"))) model.setListeningStems({stems[0].id});
        if (state.startsWith(QStringLiteral("detecting"))) model.setLearningResonanceStems({stems[0].id});
        auto& controller = hosts.controller(model);
        auto* section = new ui::studio::stems::StemResonanceSection(controller, model.stems()[0]);
        if (state.startsWith(QStringLiteral("active"))) section->setReadings(&readings);
        return stem_tab_frame(section, resonance.cell);
    };
    if (saveSheetImage(renderWidgetSheet(resonance), QDir(folder).filePath(resonance.fileName)))
        written.append(resonance.fileName);

    WidgetSheet repair;
    repair.fileName = QStringLiteral("stems-repair-tab.png");
    repair.title = QStringLiteral("Stem editor: Repair tab");
    repair.states = {QStringLiteral("nothing set"), QStringLiteral("De-hum on 1:05–1:12 with the mains row"),
                     QStringLiteral("two passes applied, previewing")};
    repair.cell = QSize(1000, 1000);
    repair.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = sheetModels.newModel();
        std::vector<model::Stem> stems{sheetStem("Vox"), sheetStem("Bass")};
        const bool repaired = state.startsWith(QStringLiteral("two"));
        if (repaired) {
            model::StemRepairRecord first;
            first.id = model::Uuid::random();
            first.repair.deClick = 0.35;
            model::StemRepairRecord second;
            second.id = model::Uuid::random();
            second.repair.deNoise = 0.5;
            stems[0].repairHistory = {first, second};
            stems[0].bakedRepair = second.repair;
        }
        model.setStems(stems);
        if (!state.startsWith(QStringLiteral("nothing"))) {
            model::StemRepair draft;
            draft.deHum = repaired ? 0.0 : 0.42;
            draft.deEss = repaired ? 0.3 : 0.0;
            draft.humBaseHz = 60;
            if (!repaired) {
                draft.regionStart = 65.0;
                draft.regionEnd = 72.0;
            }
            model.setStemRepairDraft({{stems[0].id, draft}});
        }
        if (repaired) {
            document::StemRepairPreview preview;
            preview.stemID = stems[0].id;
            preview.removedDB = -38.2;
            preview.removedBelowStemDB = 22.0;
            preview.renderedRange = {12.4, 20.9};
            model.setStemRepairPreview(preview);
        }
        auto& controller = hosts.controller(model);
        auto* tab = new ui::studio::stems::StemRepairTab(controller, model.stems()[0]);
        auto host = stem_tab_frame(tab, repair.cell);
        // The tab asks for the waveform of a file the gallery does not have; once that read has
        // ended, the sheet gives the stem its picture and length.
        QThreadPool::globalInstance()->waitForDone();
        stem_tab_spin();
        model.setStemWaves({{stems[0].id, stem_tab_wave()}});
        model.setStemDurations({{stems[0].id, 214.0}});
        stem_tab_spin();
        return host;
    };
    if (saveSheetImage(renderWidgetSheet(repair), QDir(folder).filePath(repair.fileName))) written.append(repair.fileName);
    return written;
}

}  // namespace velmar::gallery
