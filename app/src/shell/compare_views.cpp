#include "shell/compare_views.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "shell/tool_window.h"
#include "ui/compare/smart_comparison_view.h"

namespace velmar::shell {

ui::main::SheetHost::Factory smartComparisonSheetFactory(document::AppModel& model,
                                                         ui::tools::ToolWindowStore* toolWindows) {
    QPointer<ui::tools::ToolWindowStore> store(toolWindows);
    return [&model, store](ui::main::RootSheet sheet, const ui::main::SheetCalls& calls, QWidget* parent) -> QDialog* {
        if (sheet != ui::main::RootSheet::smartComparison) return nullptr;
        auto* dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("smartComparisonSheet"));
        dialog->setWindowTitle(QString::fromLatin1(ui::compare::SMART_COMPARISON_TITLE));
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ui::compare::SmartComparisonView(model, store.data(), std::nullopt, calls.close, dialog));
        return dialog;
    };
}

QWidget* makeSmartComparisonPage(document::AppModel& model, ui::tools::ToolWindowStore& store, QWidget* parent) {
    QPointer<ui::tools::ToolWindowStore> guard(&store);
    return new ui::compare::SmartComparisonView(model, &store, ToolWindow::comparisons, [guard] {
        if (guard) guard->close(ToolWindow::comparisons);
    }, parent);
}

}  // namespace velmar::shell
