#pragma once
// A stem's Repair tab: in one column the title, the passage panel (the scope choice and hint over
// the stem's waveform with the repair-region overlay), the tools panel (the tool grid's place and
// the mains row while De-hum acts), the workbench's place, the status panel (state symbol, status
// lines, Preview/Stop, Cancel, Undo Last, Revert All, Apply) and the list of applied passes. It
// keeps no state of its own: it reads the stem's draft, busy state and preview from the model on
// each change. Preview and Stop run the model's in-context preview; Revert All only asks, through
// the main window's `pendingStemRepairRevert` (the editor shows the confirmation); Cancel, Undo
// Last and Apply go through `StemRepairCommands`, which the stem repair model fills. Main thread
// only.
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "model/source/stem.h"

class QVBoxLayout;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class PillSelector;
class TextLabel;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class ContentController;
}
namespace velmar::ui::stems {
class StemCapsuleButton;
class StemRepairHistoryActions;
class StemRepairToolGrid;
class StemRepairWorkbenchView;
}  // namespace velmar::ui::stems
namespace velmar::ui::viz {
class PlayerReadings;
class RepairRegionOverlay;
class WaveformView;
}  // namespace velmar::ui::viz

namespace velmar::ui::studio::stems {

class StemCapsule;
class StemPassBadge;

// What Cancel, Undo Last and Apply run (the stem editor gives the model's). A tab given none, as
// a gallery sheet's, runs nothing: Apply is off and says why.
struct StemRepairCommands {
    std::function<void(int index)> apply;
    std::function<void(const model::Stem& stem)> cancel;
    std::function<void(int index)> undoLast;
};

class StemRepairTab : public QWidget {
    Q_OBJECT
public:
    StemRepairTab(main::ContentController& controller, const model::Stem& stem, QWidget* parent = nullptr);
    ~StemRepairTab() override;
    // The stem's new state (the editor calls it on each change).
    void display(const model::Stem& stem);
    void setCommands(StemRepairCommands commands);

    // The places of the tool grid (in the tools panel, above the mains row) and the workbench
    // (between the tools and the status panel), and the views placed in them.
    QWidget* toolGridSlot() const { return toolGrid_; }
    QWidget* workbenchSlot() const { return workbench_; }
    ui::stems::StemRepairToolGrid* toolGrid() const { return grid_; }
    ui::stems::StemRepairWorkbenchView* workbenchView() const { return bench_; }
    // The history rows' actions, newest pass first.
    std::vector<ui::stems::StemRepairHistoryActions*> historyActions() const;
    // The history rows' texts, newest first: position, summary, state tag ("" when none), and
    // whether the position's badge is filled with the accent (else outlined on a faint fill).
    struct HistoryRowText {
        QString position;
        QString summary;
        QString tag;
        bool badgeFilled = false;
    };
    std::vector<HistoryRowText> historyRows() const;

    // What the tab shows, for tests.
    int index() const { return index_; }
    StemCapsule* previewButton() const { return preview_; }
    StemCapsule* cancelButton() const { return cancel_; }
    StemCapsule* undoButton() const { return undo_; }
    ui::stems::StemCapsuleButton* revertButton() const { return revert_; }
    StemCapsule* applyButton() const { return apply_; }
    QString applyReason() const { return applyReason_; }
    QWidget* mainsRow() const { return mains_; }
    // The scope buttons: the active one carries a check on the accent.
    StemCapsule* selectionButton() const { return selection_; }
    StemCapsule* wholeStemButton() const { return whole_; }
    kit::PillSelector* mainsSelector() const { return mainsChoice_; }
    QString mainsCaption() const;
    QWidget* passageBox() const { return box_; }
    viz::RepairRegionOverlay* regionOverlay() const { return overlay_; }
    QWidget* historyPanel() const { return history_; }
    QWidget* monitorRow() const { return monitorRow_; }
    kit::PillSelector* monitorSelector() const { return monitorChoice_; }
    QString monitorLevelLine() const;
    QString monitorDetailLine() const;
    QString stateSymbol() const { return stateSymbol_; }
    QStringList statusLines() const;
    QString passageHint() const;
    // The passage row's "Whole stem" or range, and the monitor's level line.
    kit::TextLabel* regionLabel() const { return hint_; }
    kit::TextLabel* levelLabel() const { return levelLine_; }
    // The history header's count of passes.
    QString historyCount() const;
    double statusBorderAlpha() const { return borderAlpha_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    model::StemRepair draft() const;
    main::ContentController& controller_;
    document::AppModel& model_;
    model::Stem stem_;
    int index_ = -1;
    StemRepairCommands commands_;
    QString waveSource_;
    std::unique_ptr<viz::PlayerReadings> readings_;
    StemCapsule* selection_ = nullptr;
    StemCapsule* whole_ = nullptr;
    kit::TextLabel* hint_ = nullptr;
    QWidget* box_ = nullptr;
    viz::WaveformView* wave_ = nullptr;
    viz::RepairRegionOverlay* overlay_ = nullptr;
    QWidget* tools_ = nullptr;
    QWidget* toolGrid_ = nullptr;
    QWidget* mains_ = nullptr;
    kit::PillSelector* mainsChoice_ = nullptr;
    kit::TextLabel* mainsCaption_ = nullptr;
    QWidget* workbench_ = nullptr;
    QWidget* status_ = nullptr;
    QWidget* symbol_ = nullptr;
    kit::TextLabel* line1_ = nullptr;
    kit::TextLabel* line2_ = nullptr;
    kit::TextLabel* scopeLine_ = nullptr;
    kit::TextLabel* monitorIdle_ = nullptr;
    QWidget* monitorRow_ = nullptr;
    kit::PillSelector* monitorChoice_ = nullptr;
    kit::TextLabel* levelLine_ = nullptr;
    kit::TextLabel* detailLine_ = nullptr;
    kit::TextLabel* error_ = nullptr;
    StemCapsule* preview_ = nullptr;
    StemCapsule* cancel_ = nullptr;
    StemCapsule* undo_ = nullptr;
    ui::stems::StemCapsuleButton* revert_ = nullptr;
    StemCapsule* apply_ = nullptr;
    QWidget* history_ = nullptr;
    StemPassBadge* historyCount_ = nullptr;
    QVBoxLayout* historyList_ = nullptr;
    ui::stems::StemRepairToolGrid* grid_ = nullptr;
    ui::stems::StemRepairWorkbenchView* bench_ = nullptr;
    // One row a pass, newest first; rebuilt only when the number of passes changes, so an open
    // history editor or removal question outlives the redraws.
    struct HistoryRow {
        QWidget* row = nullptr;
        StemPassBadge* position = nullptr;
        kit::TextLabel* summary = nullptr;
        kit::TextLabel* scope = nullptr;
        kit::TextLabel* time = nullptr;
        kit::TextLabel* tag = nullptr;
        ui::stems::StemRepairHistoryActions* actions = nullptr;
    };
    std::vector<HistoryRow> historyRows_;
    void refreshHistory(bool busy);
    QString stateSymbol_;
    QString applyReason_;
    double borderAlpha_ = 0.0;
};

}  // namespace velmar::ui::studio::stems
