#include "shell/studio_views.h"

#include "document/app_model.h"
#include "ui/kit/tooltips.h"
#include "ui/reference/reference_versions_view.h"
#include "ui/smart/smart_verification_view.h"
#include "ui/studio/processing_navigator.h"
#include "ui/studio/studio_quick_controls.h"
#include "ui/studio/studio_workspace.h"

namespace velmar::shell {

ui::main::StudioViewFactories studioViewFactories(ui::studio::stems::StemFilePicker pickStemFiles) {
    ui::main::StudioViewFactories views;
    views.navigator = [](const ui::main::StudioWorkspaceParts& parts) -> QWidget* {
        auto* navigator = new ui::studio::ProcessingNavigator(parts.model, parts.controller, parts.parent);
        // The quick controls row reports to the same guidance line as the workspace.
        ui::kit::setStudioGuidance(navigator->quickControls(), parts.guidance);
        navigator->quickControls()->setGuidance(parts.guidance);
        return navigator;
    };
    views.workspace = [pickStemFiles](const ui::main::StudioWorkspaceParts& parts) -> QWidget* {
        return new ui::studio::StudioWorkspace(parts.model, parts.controller, parts.guidance, parts.parent,
                                               smartCheckViewFactories(), pickStemFiles);
    };
    return views;
}

ui::main::SmartCheckViewFactories smartCheckViewFactories() {
    ui::main::SmartCheckViewFactories views = ui::smartcheck::smartCheckViewFactories();
    views.referenceSummary = [](document::AppModel& model, ui::tools::ToolWindowStore* store, QWidget* parent) -> QWidget* {
        return new ui::reference::ReferenceVersionsSummary(model, store, parent);
    };
    return views;
}

void fillCustomPresetSheetActions(document::AppModel& model, ui::main::SheetActions& actions) {
    actions.saveCustomPreset = [&model](const QString& name) { model.saveCustomPreset(name.toStdString()); };
    actions.renameCustomPreset = [&model](const model::CustomPreset& preset, const QString& name) {
        model.renameCustomPreset(preset, name.toStdString());
    };
}

}  // namespace velmar::shell
