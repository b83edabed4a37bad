#include "shell/main_window.h"

#include <QCloseEvent>
#include <QUrl>

#include "document/app_model.h"
#include "model/records/file_url.h"
#include "shell/guided_views.h"
#include "shell/home_views.h"
#include "shell/repair_views.h"
#include "shell/studio_views.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/main/import_analysis_sheet.h"

namespace velmar::shell {

std::vector<std::string> droppedLocalFiles(const QList<QUrl>& urls) {
    std::vector<std::string> files;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) return {};
        files.push_back(model::localFilePath(url));
    }
    return files;
}

MainWindow::MainWindow(document::AppModel& model, ui::tools::ToolWindowStore* toolWindows, Hooks hooks,
                       QWidget* parent)
    : QMainWindow(parent), model_(model), hooks_(std::move(hooks)) {
    setWindowTitle(QStringLiteral("Velmar"));
    ui::main::ContentView::Hooks viewHooks;
    viewHooks.openDropped = hooks_.openDropped;
    viewHooks.chrome = hooks_.chrome;
    viewHooks.importActions = hooks_.importActions;
    viewHooks.sheetFactory = hooks_.sheetFactory;
    viewHooks.sheetActions = hooks_.sheetActions;
    viewHooks.guidedViews = guidedViewFactories(model_, toolWindows);
    viewHooks.studioViews = studioViewFactories(hooks_.pickStemFiles);
    viewHooks.recentColumn = recentSessionsColumn();
    viewHooks.repairPanel = repairPanelFactory(model_);
    viewHooks.repairToolbar = repairToolbarFactory(model_);
    content_ = new ui::main::ContentView(model_, toolWindows, false, hooks_.actions, std::move(viewHooks), this);
    setCentralWidget(content_);
    // The session counter marks a session change (a song or session opened or closed, a stem
    // session begun); renaming a stem or saving rewrites the stems without changing the session.
    connect(&model_, &document::AppModel::sessionGenerationChanged, this, [this] {
        if (hooks_.sessionChanged) hooks_.sessionChanged();
    });
}

bool MainWindow::hasAttachedSheet() const {
    const ui::main::ImportAnalysisSheetModifier* hook = content_->importSheet();
    if (hook != nullptr && hook->sheet() != nullptr && hook->sheet()->isVisible()) return true;
    return content_->sheets() != nullptr && content_->sheets()->dialog() != nullptr;
}

void MainWindow::alertBegins() { content_->alertBegins(); }

void MainWindow::alertEnds() { content_->alertEnds(); }

QString MainWindow::statusText() const {
    content_->flush();
    return content_->mainScreen()->status();
}

QString MainWindow::headline() const {
    content_->flush();
    return model_.inputURL() ? content_->mainScreen()->headline() : QStringLiteral("Velmar");
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (hooks_.shouldClose && !hooks_.shouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace velmar::shell
