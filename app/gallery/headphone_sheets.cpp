#include "headphone_sheets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>

#include <memory>

#include "contact_sheet.h"
#include "headphones/binaural_room_response.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/headphone_handoff.h"
#include "sheet_models.h"
#include "headphones/headphone_profile_store.h"
#include "ui/headphones/headphone_reference_panel.h"
#include "ui/headphones/preset_section.h"
#include "ui/headphones/profile_picker.h"
#include "ui/main/headphone_reference_control.h"

namespace velmar::gallery {

namespace {

using ui::headphones::HeadphoneReferencePanel;
using ui::main::HeadphoneReferenceControl;

// Waits (at most 5 s) until the monitor in use matches the setup.
void settleHeadphones(playback::HeadphoneHandoff& headphones) {
    QElapsedTimer waited;
    waited.start();
    while (headphones.reconfiguring() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

}  // namespace

// The bundled catalogue from the source tree's resources (the gallery is not beside the program).
const std::vector<headphones::HeadphoneProfile>& galleryCatalogue() {
    static const std::vector<headphones::HeadphoneProfile> catalogue =
        headphones::loadHeadphoneCatalogue({std::string(VELMAR_GALLERY_RESOURCES)});
    return catalogue;
}

int headphoneSheetCount() { return 3; }

QStringList writeHeadphoneSheets(const QString& folder) {
    QStringList written;
    SheetModels models;
    QTemporaryDir rooms;

    WidgetSheet window;
    window.fileName = QStringLiteral("headphones-window.png");
    window.title = QStringLiteral("Headphone Monitoring, each page");
    window.states = {QStringLiteral("Listening"), QStringLiteral("Listening, Car wide"), QStringLiteral("Setup"),
                     QStringLiteral("Levels")};
    window.cell = QSize(HeadphoneReferencePanel::SHEET_WIDTH, 860);
    window.build = [&models, &rooms](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = models.newModel(true);
        playback::HeadphoneHandoff& headphones = model.realtimePlayer().headphones();
        if (state == QStringLiteral("Listening, Car wide")) {
            headphones.setRoom(*headphones::BinauralRoomResponse::findModel("car"));
            headphones.setSpeakerSetup(headphones::HeadphoneSpeakerSetup::wide);
            headphones.setCalibration(ui::headphones::withSubwooferBoost(headphones.calibration(), 2.5));
        }
        ui::headphones::HeadphonePanelOptions options;
        options.roomDirectory = rooms.path().toStdString();
        options.measuredRoomAvailable = false;
        auto panel = std::make_unique<HeadphoneReferencePanel>(model.realtimePlayer(), models.preferences(), nullptr,
                                                               std::nullopt, [] {}, options);
        if (state == QStringLiteral("Setup")) {
            panel->setPage(QStringLiteral("Setup"));
            // The presets strip with its name row open.
            panel->presetSection()->toggleSave();
        }
        if (state == QStringLiteral("Levels")) panel->setPage(QStringLiteral("Levels"));
        return panel;
    };
    if (saveSheetImage(renderWidgetSheet(window), QDir(folder).filePath(window.fileName))) {
        written.append(window.fileName);
    }

    WidgetSheet pill;
    pill.fileName = QStringLiteral("headphones-pill.png");
    pill.title = QStringLiteral("Headphone pill, compact and listening bar");
    pill.states = {QStringLiteral("off"), QStringLiteral("monitoring"), QStringLiteral("loading"),
                   QStringLiteral("exporting")};
    pill.cell = QSize(300, 70);
    pill.build = [&models](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = models.newModel(false);
        playback::HeadphoneHandoff& headphones = model.realtimePlayer().headphones();
        if (state != QStringLiteral("off")) headphones.setEnabled(true);
        if (state == QStringLiteral("monitoring") || state == QStringLiteral("exporting")) settleHeadphones(headphones);
        if (state == QStringLiteral("exporting")) model.setIsExporting(true);
        auto row = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(row.get());
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(12);
        layout->addWidget(new HeadphoneReferenceControl(HeadphoneReferenceControl::Presentation::compact, model, nullptr),
                          0, Qt::AlignVCenter);
        layout->addWidget(
            new HeadphoneReferenceControl(HeadphoneReferenceControl::Presentation::listeningBar, model, nullptr), 0,
            Qt::AlignVCenter);
        layout->addStretch(1);
        return row;
    };
    if (saveSheetImage(renderWidgetSheet(pill), QDir(folder).filePath(pill.fileName))) written.append(pill.fileName);

    WidgetSheet picker;
    picker.fileName = QStringLiteral("headphones-picker.png");
    picker.title = QStringLiteral("Headphone profile picker");
    picker.states = {QStringLiteral("All, recently used"), QStringLiteral("In-ear"), QStringLiteral("hd 6"),
                     QStringLiteral("Nothing matches")};
    picker.cell = QSize(ui::headphones::HeadphoneProfilePicker::WIDTH, ui::headphones::HeadphoneProfilePicker::HEIGHT);
    picker.build = [&models](const QString& state) -> std::unique_ptr<QWidget> {
        QSettings& preferences = models.preferences();
        const std::vector<headphones::HeadphoneProfile>& catalogue = galleryCatalogue();
        headphones::HeadphoneProfileStore store(preferences, &catalogue);
        // Two imports of the user's own, two recently used shapes, one of them the default.
        for (const char* name : {"Sennheiser HD 650", "Sennheiser HD 600"}) {
            headphones::HeadphoneProfile own;
            own.id = std::string("autoeq-") + name;
            own.name = name;
            own.source = headphones::ProfileSource::autoEq;
            own.preampDB = -3.5;
            own.bands = {{model::EQBandType::bell, 2800.0, -2.5, 1.4}, {model::EQBandType::lowShelf, 105.0, 3.0, 0.7}};
            store.saveImported(own);
        }
        if (catalogue.size() > 4) {
            store.remember(catalogue[4]);
            store.remember(catalogue[1]);
            store.setDefault(catalogue[1]);
        }
        auto view = std::make_unique<ui::headphones::HeadphoneProfilePicker>(
            preferences, [](const headphones::HeadphoneProfile&) {}, &catalogue);
        if (state == QStringLiteral("In-ear")) view->setFormFactor(headphones::FormFactor::inEar);
        if (state == QStringLiteral("hd 6")) view->setQuery(QStringLiteral("hd 6"));
        if (state == QStringLiteral("Nothing matches")) view->setQuery(QStringLiteral("zzz"));
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(picker), QDir(folder).filePath(picker.fileName))) {
        written.append(picker.fileName);
    }
    return written;
}

}  // namespace velmar::gallery
