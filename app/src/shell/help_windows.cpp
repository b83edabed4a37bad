#include "shell/help_windows.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/help/help_guide_view.h"
#include "ui/main/import_screen.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::shell {

namespace {

ui::help::HelpGuideView::Options helpWindowsOptions() {
    // The same support page as the import screen's link.
    return {ui::main::ImportScreen::supportAddress(), {}};
}

}  // namespace

ui::main::SheetHost::Factory helpGuideSheetFactory(ui::tools::ToolWindowStore* toolWindows) {
    QPointer<ui::tools::ToolWindowStore> store(toolWindows);
    return [store](ui::main::RootSheet sheet, const ui::main::SheetCalls& calls, QWidget* parent) -> QDialog* {
        if (sheet != ui::main::RootSheet::helpGuide) return nullptr;
        auto* dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("helpGuideSheet"));
        dialog->setWindowTitle(QStringLiteral("Velmar Guide"));
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ui::help::HelpGuideView(store.data(), std::nullopt, calls.close, helpWindowsOptions(), dialog));
        return dialog;
    };
}

QWidget* makeHelpGuidePage(ui::tools::ToolWindowStore& store, QWidget* parent) {
    QPointer<ui::tools::ToolWindowStore> guard(&store);
    return new ui::help::HelpGuideView(&store, ui::tools::ToolWindow::help, [guard] {
        if (guard) guard->close(ui::tools::ToolWindow::help);
    }, helpWindowsOptions(), parent);
}

}  // namespace velmar::shell
