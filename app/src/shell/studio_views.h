#pragma once
// The Studio workspace's views as the main window receives them: the processor navigator and the
// workspace column, built over the model.
#include "ui/main/main_screen.h"
#include "ui/main/sheet_host.h"
#include "ui/main/smart_check_views.h"
#include "ui/studio/stems/stem_file_panel.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::shell {

// `pickStemFiles` shows the audio open panel for the Stems card (none: it chooses nothing).
ui::main::StudioViewFactories studioViewFactories(ui::studio::stems::StemFilePicker pickStemFiles = {});
// The Smart check panel and the automatic full-song review switch, for the Direction tab and the
// Guided processing details.
ui::main::SmartCheckViewFactories smartCheckViewFactories();

// The custom preset name sheets' commits, through the model (which trims the name and reports).
void fillCustomPresetSheetActions(document::AppModel& model, ui::main::SheetActions& actions);

}  // namespace velmar::shell
