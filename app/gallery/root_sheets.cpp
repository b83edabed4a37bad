#include "root_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "document/app_model.h"
#include "shell/qt_prompter.h"
#include "ui/kit/motion.h"
#include "ui/main/content_view.h"

namespace velmar::gallery {

int rootSheetCount() { return 1; }

QStringList writeRootSheets(const QString& folder) {
    QTemporaryDir scratch;
    QSettings preferences(scratch.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    shell::QtPrompter prompter;
    std::vector<std::unique_ptr<document::AppModel>> models;

    WidgetSheet sheet;
    sheet.fileName = QStringLiteral("main-root.png");
    sheet.title = QStringLiteral("Main window root at its minimum size (import and main screens are placeholders)");
    sheet.states = {QStringLiteral("import screen"),          QStringLiteral("Analyzing Audio"),
                    QStringLiteral("Summing Stems"),          QStringLiteral("Smart Analysis Complete"),
                    QStringLiteral("main screen"),            QStringLiteral("Repair Workbench (detached)")};
    sheet.cell = QSize(1080, 740);
    sheet.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModelServices services;
        services.preferences = &preferences;
        services.scheduler = &ui::kit::uiScheduler();
        services.prompter = &prompter;
        services.playerOptions.backend = playback::AudioBackendKind::null;
        services.purgeFolder = scratch.filePath(QStringLiteral("purge")).toStdString();
        services.anotherInstanceIsRunning = [] { return true; };
        services.makeEngine = []() -> std::shared_ptr<const bridge::EngineRunner> { return nullptr; };
        models.push_back(std::make_unique<document::AppModel>(std::move(services)));
        document::AppModel& model = *models.back();
        const bool detached = state.contains(QStringLiteral("detached"));
        if (state == QStringLiteral("Analyzing Audio")) {
            model.setInputURL("/home/user/Music/Night Drive (mix 7).wav");
            model.setIsAnalyzing(true);
            model.setAnalyzeProgress(0.42);
        } else if (state == QStringLiteral("Summing Stems")) {
            model.setSummingLabel("6 stems");
            model.setIsSummingStems(true);
            model.setSummingProgress(0.3);
        } else if (state == QStringLiteral("Smart Analysis Complete")) {
            model.setInputURL("/home/user/Music/Night Drive (mix 7).wav");
            model.setIsAnalyzing(true);
            model.setAnalyzeProgress(1.0);
        } else if (state == QStringLiteral("main screen") || detached) {
            model.setInputURL("/home/user/Music/Night Drive (mix 7).wav");
            model.setStatus("Loaded without Smart Analysis. Live monitoring ready.");
        }
        auto view = std::make_unique<ui::main::ContentView>(model, nullptr, detached);
        view->flush();
        return view;
    };
    QStringList written;
    if (renderWidgetSheet(sheet).save(QDir(folder).filePath(sheet.fileName), "PNG")) written.append(sheet.fileName);
    return written;
}

}  // namespace velmar::gallery
