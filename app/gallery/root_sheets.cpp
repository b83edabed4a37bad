#include "root_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "ui/kit/motion.h"
#include "ui/main/content_view.h"

namespace velmar::gallery {

int rootSheetCount() { return 2; }

QStringList writeRootSheets(const QString& folder) {
    // Models with no engine on the null audio backend, kept until the sheets are written.
    SheetModels sheetModels;
    const auto newModel = [&]() -> document::AppModel& { return sheetModels.newModel(); };

    WidgetSheet sheet;
    sheet.fileName = QStringLiteral("main-root.png");
    sheet.title = QStringLiteral("Main window root at its minimum size");
    sheet.states = {QStringLiteral("import screen"),          QStringLiteral("Analyzing Audio"),
                    QStringLiteral("Summing Stems"),          QStringLiteral("Smart Analysis Complete"),
                    QStringLiteral("main screen"),            QStringLiteral("Repair Workbench (detached)")};
    sheet.cell = QSize(1080, 740);
    sheet.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = newModel();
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
    if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);

    // The main screen's two workspaces and Studio's Focus mode with a song open (the workspaces'
    // own panels are placeholders until they arrive).
    WidgetSheet workspaces;
    workspaces.fileName = QStringLiteral("main-workspaces.png");
    workspaces.title = QStringLiteral("Main screen: Guided, Studio and Focus at the launch size");
    workspaces.states = {QStringLiteral("Guided"), QStringLiteral("Studio"), QStringLiteral("Focus")};
    workspaces.cell = QSize(1280, 880);
    workspaces.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = newModel();
        model.setInputURL("/home/user/Music/Night Drive (mix 7).wav");
        model.setStatus("Analyzed (Balanced). Smart settings applied. Live monitoring ready.");
        auto view = std::make_unique<ui::main::ContentView>(model, nullptr, false);
        view->state().setWorkspaceModeRaw(state == QStringLiteral("Guided") ? QStringLiteral("Guided")
                                                                             : QStringLiteral("Studio"));
        view->state().setProcessorFocused(state == QStringLiteral("Focus"));
        view->flush();
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(workspaces), QDir(folder).filePath(workspaces.fileName))) {
        written.append(workspaces.fileName);
    }
    return written;
}

}  // namespace velmar::gallery
