#pragma once
// The album window where the shell places it: the main window's "Album / Batch Master" sheet and
// the album tool window, each an AlbumView over the model's album queue, choosing files and the
// destination through the application's file panels. Main thread only.
#include "ui/album/album_view.h"
#include "ui/main/sheet_host.h"
#include "ui/tools/tool_window_store.h"

class QWidget;

namespace velmar::document {
class AppModel;
}

namespace velmar::shell {

class FilePanels;

// The add panel ("Add tracks to the album", "Add", several files) and the folder panel ("Choose a
// folder for the mastered album", "Master Album") through `panels`; none: the toolkit's own.
ui::album::AlbumPanels albumPanels(FilePanels* panels);

// The album sheet (1080 × 720); its close writes the sheet's flag back. No view for the other
// sheets.
ui::main::SheetHost::Factory albumSheetFactory(document::AppModel& model, FilePanels* panels);

// The album tool window's view; closing it closes the window.
QWidget* makeAlbumToolPage(document::AppModel& model, ui::tools::ToolWindowStore& store, FilePanels* panels,
                           QWidget* parent);

}  // namespace velmar::shell
