#include "shell/guided_views.h"

#include "document/app_model.h"
#include "ui/guided/guided_finish_bar.h"
#include "ui/guided/guided_listening_view.h"
#include "ui/guided/guided_mastering_view.h"
#include "ui/guided/guided_playback_bar.h"
#include "shell/studio_views.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::shell {

ui::main::GuidedViewFactories guidedViewFactories(document::AppModel& model, ui::tools::ToolWindowStore* toolWindows) {
    ui::main::GuidedViewFactories views;
    document::AppModel* m = &model;
    QPointer<ui::tools::ToolWindowStore> store(toolWindows);
    views.listening = [m, store](QWidget* parent) -> QWidget* {
        return new ui::guided::GuidedListeningView(*m, store.data(), false, parent);
    };
    views.workspace = ui::guided::guidedMasteringFactory(smartCheckViewFactories());
    views.finishBar = ui::guided::makeGuidedFinishBar;
    views.pinnedPlaybackBar = [m, store](QWidget* parent) -> QWidget* {
        ui::guided::GuidedPlaybackBar::Options options;
        options.compact = true;
        options.embedded = false;
        options.enablesKeyboardShortcut = false;
        return new ui::guided::GuidedPlaybackBar(*m, store.data(), options, parent);
    };
    return views;
}

}  // namespace velmar::shell
