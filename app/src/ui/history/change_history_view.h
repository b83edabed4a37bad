#pragma once
// The Change History window's view: one numbered row per state of the undo history, oldest first,
// each saying what changed to reach it, the settings playing now marked "Current", and "Restore"
// on every other row. The timeline is rebuilt from the model on every change of its history and
// never kept. While the model renders, exports or previews a repair the body takes no clicks; the
// header's close button still works.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "model/documents/mastering_state.h"
#include "ui/history/mastering_change_summary.h"

class QScrollArea;
class QVBoxLayout;

namespace velmar::ui::kit {
class TextLabel;
class VelmarChip;
class VelmarIconButton;
}  // namespace velmar::ui::kit

namespace velmar::ui::history {

// What the view reads and asks of the document and the tool windows.
class ChangeHistoryModel {
public:
    virtual ~ChangeHistoryModel() = default;
    virtual std::vector<model::MasteringState> undoStack() const = 0;
    virtual std::vector<model::MasteringState> redoStack() const = 0;
    virtual model::MasteringState currentMasteringState() const = 0;
    // Working, exporting or previewing a repair.
    virtual bool historyBusy() const = 0;
    virtual void moveToHistoryStep(int64_t index) = 0;
    // The tool windows; nothing without them.
    virtual void closeHistoryWindow() = 0;
    virtual void showVersions() = 0;
    // Calls `changed` (for as long as `context` lives) whenever the history or the busy state
    // changes.
    virtual void observe(QObject* context, std::function<void()> changed) = 0;
};

// The history as one list: the undo states, the current one, then the redo states newest last.
struct HistoryTimeline {
    std::vector<model::MasteringState> states;
    size_t currentIndex = 0;
    static HistoryTimeline of(const ChangeHistoryModel& model);
};

// "01", "02" … "81", "100".
QString historyStepNumber(size_t position);
// "1 STEP · THIS SESSION", "81 STEPS · THIS SESSION".
QString historyStepCount(size_t states);

class ChangeHistoryRow;

class ChangeHistoryView final : public QWidget {
    Q_OBJECT
public:
    // The model outlives the view.
    explicit ChangeHistoryView(ChangeHistoryModel& model, QWidget* parent = nullptr);

    // Rebuilds the timeline now (the model's changes do it on their own).
    void refresh();
    const std::vector<ChangeHistoryRow*>& rows() const { return rows_; }
    kit::VelmarChip* returnToLatest() const { return returnToLatest_; }
    kit::VelmarChip* versionsChip() const { return versions_; }
    kit::VelmarIconButton* closeButton() const { return close_; }
    kit::TextLabel* counter() const { return counter_; }
    QWidget* body() const { return body_; }
    QScrollArea* list() const { return scroll_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void centreCurrent();
    ChangeHistoryModel& model_;
    QWidget* body_ = nullptr;
    kit::VelmarChip* returnToLatest_ = nullptr;
    kit::VelmarChip* versions_ = nullptr;
    kit::VelmarIconButton* close_ = nullptr;
    kit::TextLabel* counter_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* listContent_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    std::vector<ChangeHistoryRow*> rows_;
    size_t currentIndex_ = 0;
    size_t lastPosition_ = 0;
};

// One step: number, symbol, title over detail, then "Current" or "Restore".
class ChangeHistoryRow final : public QWidget {
    Q_OBJECT
public:
    ChangeHistoryRow(size_t position, const MasteringChangeSummary& summary, bool current,
                     std::function<void()> restore, QWidget* parent);
    size_t position() const { return position_; }
    const MasteringChangeSummary& summary() const { return summary_; }
    bool current() const { return current_; }
    QString number() const { return historyStepNumber(position_); }
    // Null on the current row.
    kit::VelmarChip* restoreChip() const { return restore_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    size_t position_;
    MasteringChangeSummary summary_;
    bool current_;
    kit::VelmarChip* restore_ = nullptr;
};

}  // namespace velmar::ui::history
