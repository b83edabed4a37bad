#include "sheet_models.h"

#include "bridge/engine_runner.h"
#include "ui/kit/motion.h"

namespace velmar::gallery {

document::AppModelServices sheetModelServices(QSettings& preferences, const QTemporaryDir& scratch,
                                              document::Prompter* prompter) {
    document::AppModelServices services;
    services.preferences = &preferences;
    services.scheduler = &ui::kit::uiScheduler();
    services.prompter = prompter;
    services.playerOptions.backend = playback::AudioBackendKind::null;
    services.purgeFolder = scratch.filePath(QStringLiteral("purge")).toStdString();
    services.anotherInstanceIsRunning = [] { return true; };
    services.makeEngine = []() -> std::shared_ptr<const bridge::EngineRunner> { return nullptr; };
    // The start visual quality follows the cores the process may use: a fixed count (that of a
    // machine of eight or more), so that a sheet is the same on every machine, pinned or not.
    services.processorCores = 8;
    return services;
}

SheetModels::SheetModels() : preferences_(scratch_.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat) {}

document::AppModel& SheetModels::newModel(bool withSong) {
    models_.push_back(std::make_unique<document::AppModel>(sheetModelServices(preferences_, scratch_, &prompter_)));
    document::AppModel& model = *models_.back();
    if (withSong) model.setInputURL(SHEET_SONG_PATH);
    return model;
}

model::Stem sheetStem(const std::string& name, double gainDB) {
    model::Stem stem;
    stem.id = model::Uuid::random();
    stem.name = name;
    stem.gainDB = gainDB;
    stem.url = QUrl::fromLocalFile(QStringLiteral("/home/user/Music/Night Drive/%1.wav").arg(QString::fromStdString(name)));
    stem.sourceURL = stem.url;
    stem.eq = model::Stem::defaultEQ(stem.id);
    return stem;
}

}  // namespace velmar::gallery
