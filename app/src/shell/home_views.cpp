#include "shell/home_views.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/history/change_history_view.h"
#include "ui/home/first_run_view.h"
#include "ui/home/quick_find.h"
#include "ui/home/recent_sessions_view.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::shell {

namespace {

QDialog* homeSheetDialog(const QString& title, const QString& name, QWidget* content, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(dialog);
    layout->addWidget(content);
    content->setFocus();
    return dialog;
}

// The history's view of the model: its stacks, the busy flags, the step jump; the tool windows
// for the close button and the versions.
class ModelChangeHistory final : public QObject, public ui::history::ChangeHistoryModel {
public:
    ModelChangeHistory(document::AppModel& model, ui::tools::ToolWindowStore* store)
        : model_(model), store_(store) {}
    std::vector<model::MasteringState> undoStack() const override { return model_.history().undoStack(); }
    std::vector<model::MasteringState> redoStack() const override { return model_.history().redoStack(); }
    model::MasteringState currentMasteringState() const override { return model_.currentMasteringState(); }
    bool historyBusy() const override {
        return model_.isWorking() || model_.isExporting() || model_.repairPreviewActive();
    }
    void moveToHistoryStep(int64_t index) override { model_.moveToHistoryStep(index); }
    void closeHistoryWindow() override {
        if (store_) store_->close(ui::tools::ToolWindow::history);
    }
    void showVersions() override {
        if (store_) store_->show(ui::tools::ToolWindow::referenceVersions);
    }
    void observe(QObject* context, std::function<void()> changed) override {
        QObject::connect(&model_, &document::AppModel::documentChanged, context,
                         [changed = std::move(changed)](document::DocProp prop) {
                             if (prop == document::DocProp::historyRevision || prop == document::DocProp::isWorking ||
                                 prop == document::DocProp::isExporting ||
                                 prop == document::DocProp::repairPreviewActive) {
                                 changed();
                             }
                         });
    }

private:
    document::AppModel& model_;
    QPointer<ui::tools::ToolWindowStore> store_;
};

}  // namespace

ui::main::SheetHost::Factory homeSheetFactory(ui::main::SheetHost::Factory next) {
    return [next = std::move(next)](ui::main::RootSheet sheet, const ui::main::SheetCalls& calls,
                                    QWidget* parent) -> QDialog* {
        if (sheet == ui::main::RootSheet::quickFind) {
            return homeSheetDialog(QStringLiteral("Quick Find"), QStringLiteral("quickFindSheet"),
                                   new ui::home::QuickFindView(calls.chooseQuickFind, calls.close), parent);
        }
        if (sheet == ui::main::RootSheet::firstRun) {
            return homeSheetDialog(QStringLiteral("Welcome to Velmar"), QStringLiteral("firstRunSheet"),
                                   new ui::home::FirstRunView(calls.finishFirstRun), parent);
        }
        return next ? next(sheet, calls, parent) : nullptr;
    };
}

ui::main::ImportScreen::RecentColumnFactory recentSessionsColumn() {
    return [](document::RecentSessionStore& store, std::function<void(const QUrl&)> resume, QWidget* parent) {
        return new ui::home::RecentSessionsView(store, std::move(resume), parent);
    };
}

QWidget* makeChangeHistoryView(document::AppModel& model, ui::tools::ToolWindowStore* store, QWidget* parent) {
    auto* binding = new ModelChangeHistory(model, store);
    auto* view = new ui::history::ChangeHistoryView(*binding, parent);
    binding->setParent(view);
    return view;
}

}  // namespace velmar::shell
