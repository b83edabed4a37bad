// The export windows of the main window: the export options and the metadata sheet, made for the
// window's sheet host (which opens them one at a time over the window and closes them through the
// window state), and the receipt shown over the window after every finished export.
#include <QDialog>
#include <QVBoxLayout>

#include <utility>

#include "document/app_model.h"
#include "shell/app_delegate.h"
#include "shell/export_commands.h"
#include "shell/main_window.h"
#include "ui/export/export_completion_view.h"
#include "ui/export/export_metadata_sheet.h"
#include "ui/export/export_options_view.h"
#include "ui/main/content_view.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::shell {

namespace {

// A sheet dialog holding `content`; the host sizes it, makes it window-modal and opens it.
QDialog* exportSheetsDialog(const char* title, const QString& name, QWidget* content, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(QString::fromUtf8(title));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(dialog);
    layout->addWidget(content);
    // Return and the views' keys reach the view once the sheet is active.
    content->setFocus();
    return dialog;
}

}  // namespace

ui::main::SheetHost::Factory exportSheetFactory(document::AppModel& model) {
    return [&model](ui::main::RootSheet sheet, const ui::main::SheetCalls& calls, QWidget* parent) -> QDialog* {
        if (sheet == ui::main::RootSheet::exportOptions) {
            ui::exports::ExportOptionsActions actions;
            actions.onClose = calls.close;
            actions.onExport = calls.exportMaster;
            actions.onExportAll = calls.exportAllFormats;
            actions.onStemSum = calls.exportStemSum;
            actions.onProcessedStems = calls.exportProcessedStems;
            actions.onReview = calls.reviewOverview;
            return exportSheetsDialog(ui::exports::EXPORT_OPTIONS_TITLE, QStringLiteral("exportOptionsSheet"),
                                      new ui::exports::ExportOptionsView(model, std::move(actions)), parent);
        }
        if (sheet == ui::main::RootSheet::exportMetadata) {
            return exportSheetsDialog(
                ui::exports::EXPORT_METADATA_TITLE, QStringLiteral("exportMetadataSheet"),
                new ui::exports::ExportMetadataSheet(ui::exports::ExportMetadataBinding::to(model), calls.close),
                parent);
        }
        return nullptr;
    };
}

void AppDelegate::wireExportWindows() {
    document::AppModel& model = *model_;
    ui::exports::ExportCompletionPresentation::Actions receipt;
    // "Review notes": the delivery review where the window's controller puts it (the Review window
    // when it is open, else the main window's Delivery Review sheet).
    receipt.onReview = [this] {
        if (window_) window_->contentView()->controller().presentReview(ui::tools::ReviewPage::delivery);
    };
    receipt.onCloseSession = [this] { closeSession(); };
    receipt.onSaveSession = [this] { saveSession(false); };
    new ui::exports::ExportCompletionPresentation(model, window_, std::move(receipt), this);
    if (exportCommands_ && window_) exportCommands_->setController(&window_->contentView()->controller());
}

}  // namespace velmar::shell
