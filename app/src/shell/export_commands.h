#pragma once
// The main window's export commands: the save and open panels of the exports (through the shell's
// FilePanels), their default names, and the model's export operations; the Export menu's commands
// ("velmar.exportCommand") and the export options sheet's buttons end here. The summed stems of a
// stem session are copied here too: to a work file beside the destination, synced, then renamed
// over it, so a copy that fails leaves the earlier file as it was and nothing half-written.
// Main thread only.
#include <QPointer>
#include <QString>

#include <string>

#include "model/processing/setting_enums.h"
#include "shell/prompter.h"
#include "ui/main/content_controller.h"
#include "ui/main/sheet_host.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::shell {

// The save panel of one format: its title name ("24-bit WAV"…), extension and file pattern.
struct ExportFormatPanel {
    const char* name;
    const char* extension;
    const char* pattern;
};
ExportFormatPanel exportFormatPanel(model::ExportFormat format);

// The views of the export options and metadata sheets over `model` (which outlives the host); no
// view for the other sheets (the host's stand-ins).
ui::main::SheetHost::Factory exportSheetFactory(document::AppModel& model);

class ExportCommands final {
public:
    // The model and the panels outlive the commands.
    ExportCommands(document::AppModel& model, FilePanels& panels);

    // The window whose state the commands open sheets in ("options", "metadata", the reviews).
    void setController(ui::main::ContentController* controller) { controller_ = controller; }

    // Each runs its panel at once; a cancelled panel ends silently.
    void exportMaster(model::ExportFormat format);
    void exportAllFormats();
    void exportStemSum();
    void exportProcessedStems();

    // One command of the Export menu or the review window: ignored without a song, while the
    // model is busy, and for any word it does not know.
    void handleFileExportCommand(const QString& command);

    // The export options sheet's buttons, for the window's sheet host.
    ui::main::SheetActions sheetActions();

    static constexpr const char* EXPORT_ALL_MESSAGE =
        "Velmar will render once, create every format, and bundle them into one ZIP package.";

private:
    document::AppModel& model_;
    FilePanels& panels_;
    QPointer<ui::main::ContentController> controller_;
};

}  // namespace velmar::shell
