#pragma once
// The main window: its content is the root view (ui/main/content_view.h), which shows the import
// screen, the main screen or the progress card, takes file drops and asks the import question.
#include <QMainWindow>

#include <functional>
#include <string>
#include <vector>

#include "ui/main/content_controller.h"
#include "ui/main/window_chrome_binding.h"
#include "ui/main/import_screen.h"
#include "ui/main/sheet_host.h"
#include "ui/studio/stems/stem_file_panel.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::main {
class ContentView;
}
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::shell {

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    struct Hooks {
        // Asked when the user closes the window; false keeps it open.
        std::function<bool()> shouldClose;
        // Files dropped on the window, in the order given.
        std::function<void(const std::vector<std::string>&)> openDropped;
        // The open session changed (another song or stems, or none): session-bound tool windows close.
        std::function<void()> sessionChanged;
        // The model operations the root view calls (the overlay's Cancel, the section resets…).
        ui::main::ContentController::Actions actions;
        // The header's open, save and appearance.
        ui::main::WindowChromeHooks chrome;
        // The import screen's ways in (browse, stems, saved session, recent session).
        ui::main::ImportScreen::Actions importActions;
        // The window's sheets: the views made above the main window, and the export commands.
        ui::main::SheetHost::Factory sheetFactory;
        ui::main::SheetActions sheetActions;
        // The audio open panel of the Stems card's "Add stem" and "Replace audio…".
        ui::studio::stems::StemFilePicker pickStemFiles;
    };

    MainWindow(document::AppModel& model, ui::tools::ToolWindowStore* toolWindows, Hooks hooks,
               QWidget* parent = nullptr);

    // Whether a sheet covers the window (the import question, or one of the window's sheets).
    bool hasAttachedSheet() const;
    // A modal alert or panel of the application is over the window, or has gone: the window's
    // sheets wait meanwhile (see ContentView::alertBegins).
    void alertBegins();
    void alertEnds();
    // The status line as shown.
    QString statusText() const;
    QString headline() const;
    // The root view: takes drops and shows the status.
    ui::main::ContentView* contentView() const { return content_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    document::AppModel& model_;
    Hooks hooks_;
    ui::main::ContentView* content_ = nullptr;
};

// Local files among dropped URLs, in order; none when any dropped item is not a local file.
std::vector<std::string> droppedLocalFiles(const QList<QUrl>& urls);

}  // namespace velmar::shell
