#pragma once
// The actions of one history entry that carries an editable operation: "Bypass" / "Enable", which
// hands the operation with its switch flipped to the model (the history is then replayed from its
// baseline), and "Edit", which opens the operation editor: the window's sheet in the main window,
// a window-modal dialog in the detached Repair Workbench (which has no sheets). Both are off while
// a repair job runs. Main thread only.
#include <QPointer>
#include <QWidget>

#include "model/source/repair_history_entry.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class VelmarButton;
}
namespace velmar::ui::main {
class MainWindowState;
}

namespace velmar::ui::repair {

class RepairOperationEditor;

class RepairHistoryActions final : public QWidget {
    Q_OBJECT
public:
    // `state` is the window's; without one Edit opens the dialog.
    RepairHistoryActions(document::AppModel& model, main::MainWindowState* state, model::RepairHistoryEntry entry,
                         QWidget* parent = nullptr);

    // Takes the entry as it is now (the same row after a rebuild) and the model's repair flag.
    void setEntry(const model::RepairHistoryEntry& entry);
    void refresh();
    void flush() { refresh(); }

    kit::VelmarButton* bypassButton() const { return bypass_; }
    kit::VelmarButton* editButton() const { return edit_; }
    // The detached window's open editor, if any.
    RepairOperationEditor* openDialog() const { return dialog_; }

Q_SIGNALS:
    // The detached window's editor closed (Update Repair or Cancel).
    void dialogClosed();

private:
    void bypass();
    void edit();

    document::AppModel& model_;
    main::MainWindowState* state_;
    model::RepairHistoryEntry entry_;
    kit::VelmarButton* bypass_ = nullptr;
    kit::VelmarButton* edit_ = nullptr;
    QPointer<RepairOperationEditor> dialog_;
};

}  // namespace velmar::ui::repair
