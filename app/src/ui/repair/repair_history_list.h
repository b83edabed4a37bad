#pragma once
// The "SESSION REPAIRS" section: every applied source repair, newest first, one compact row each
// (tool, passage, amount, time of day, removed level). The interactive form adds the header's
// "Clear All" (which only asks, through the window's reset confirmation), each editable entry's
// actions and each row's "Undo" (the latest) or "Revert here"; the read-only form shows the rows
// alone. The section reads the model and keeps no state of its own. Main thread only.
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "model/source/repair_history_entry.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
}
namespace velmar::ui::main {
class MainWindowState;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::repair {

class RepairButton;
class RepairHistoryActions;

// One row of the list.
class RepairHistoryRow final : public QWidget {
    Q_OBJECT
public:
    RepairHistoryRow(document::AppModel& model, main::MainWindowState* state, const model::RepairHistoryEntry& entry,
                     bool latest, bool interactive, QWidget* parent = nullptr);
    const model::RepairHistoryEntry& entry() const { return entry_; }
    // The same repair as it is now (its fields after an edit or a replay).
    void setEntry(const model::RepairHistoryEntry& entry, bool latest);
    // The texts shown, left to right (the title, the region, the amount, the time, the removed level).
    QStringList texts() const;
    RepairButton* revertButton() const { return revert_; }
    RepairHistoryActions* actions() const { return actions_; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    document::AppModel& model_;
    model::RepairHistoryEntry entry_;
    std::vector<kit::TextLabel*> labels_;
    RepairButton* revert_ = nullptr;
    RepairHistoryActions* actions_ = nullptr;
};

class RepairHistoryList final : public QWidget {
    Q_OBJECT
public:
    // `state` is the window's (needed by the interactive form only).
    RepairHistoryList(document::AppModel& model, main::MainWindowState* state, bool interactive,
                      QWidget* parent = nullptr);
    ~RepairHistoryList() override;
    void flush();

    bool interactive() const { return interactive_; }
    QString countText() const;
    RepairButton* clearAllButton() const { return clearAll_; }
    // The rows as shown, top (newest) first.
    std::vector<RepairHistoryRow*> rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    // Hands keyboard focus back to the Edit of the entry whose editor closed: its row as it is now
    // (rebuilt or not), once the rebuild the editor started has ended. `closing` is the editor's
    // own close; later calls give up when the user has put the focus outside the list.
    void returnFocusToEdit(bool closing);

    document::AppModel& model_;
    main::MainWindowState* state_;
    const bool interactive_;
    std::unique_ptr<main::Refresher> refresher_;
    kit::TextLabel* count_ = nullptr;
    RepairButton* clearAll_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    std::vector<RepairHistoryRow*> rows_;
    std::vector<model::RepairHistoryEntry> shown_;
    bool built_ = false;
    // The operation whose editor an Edit of this list opened, while it is open; then the one whose
    // Edit is to get the focus back.
    std::optional<model::Uuid> editing_;
    std::optional<model::Uuid> focusReturn_;
};

}  // namespace velmar::ui::repair
