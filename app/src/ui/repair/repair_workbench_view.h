#pragma once
// The "FIND & REPAIR" block atop the Restore tab: the restoration scan ("Scan for Problems",
// "Re-scan", a spinner and "Cancel"), the Spectral Selection switch with its mode pills, band
// readout, amount, Preview and Apply and the monitor buttons, and the scan's results: the
// findings list and the inspector with Preview / Stop preview, "Apply repair" and "Skip". The view
// holds no repair logic: every action is a model operation and every state shown a model value,
// but for the finding on show in the inspector (its id, cleared when the working source changes
// or a scan starts). Main thread only.
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/source/repair_scan_report.h"
#include "ui/kit/buttons.h"

class QScrollArea;
class QVBoxLayout;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class MiniSlider;
class PillSelector;
class Spinner;
class TextLabel;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class Refresher;
}

namespace velmar::ui::repair {

class RepairFindingRow;

class RepairWorkbenchView final : public QWidget {
    Q_OBJECT
public:
    explicit RepairWorkbenchView(document::AppModel& model, QWidget* parent = nullptr);
    ~RepairWorkbenchView() override;
    void flush();

    const std::optional<std::string>& selectedFindingID() const { return selectedFindingID_; }
    // The finding in the inspector: none unless the scan belongs to the working source.
    std::optional<model::RepairFinding> selectedFinding() const;
    // Shows `finding` in the inspector and reviews it (what a click on its row does).
    void selectFinding(const model::RepairFinding& finding);
    // Takes `finding` off the list and moves the inspector to the one in its place.
    void skip(const model::RepairFinding& finding);

    kit::VelmarButton* scanButton() const { return scan_; }
    kit::VelmarButton* cancelButton() const { return cancel_; }
    kit::Spinner* spinner() const { return spinner_; }
    kit::VelmarOptionChip* spectralChip() const { return chip_; }
    QWidget* spectralControls() const { return spectralRow_; }
    QWidget* monitorRow() const { return monitorRow_; }
    kit::TextLabel* reconstructNote() const { return reconstructNote_; }
    kit::PillSelector* modePills() const { return modes_; }
    kit::TextLabel* bandReadout() const { return band_; }
    kit::MiniSlider* amountSlider() const { return amount_; }
    kit::TextLabel* amountReadout() const { return amountText_; }
    kit::VelmarButton* spectralPreview() const { return spectralPreview_; }
    kit::VelmarButton* spectralApply() const { return spectralApply_; }
    std::vector<kit::VelmarButton*> monitorButtons() const { return monitors_; }
    // The results row: the message shown (empty with the findings area or nothing), the area.
    QString resultsMessage() const;
    QWidget* findingsArea() const { return area_; }
    kit::TextLabel* countLine() const { return count_; }
    kit::TextLabel* cappedNote() const { return capped_; }
    std::vector<RepairFindingRow*> findingRows() const { return rows_; }
    // The inspector: its title ("Choose a passage" without a finding) and buttons.
    QString inspectorTitle() const;
    kit::VelmarChip* inspectorPreview() const { return inspectPreview_; }
    kit::VelmarChip* inspectorStop() const { return inspectStop_; }
    kit::VelmarButton* inspectorApply() const { return inspectApply_; }
    kit::VelmarButton* inspectorSkip() const { return inspectSkip_; }

private:
    void refresh();
    void rebuildRows(const std::vector<model::RepairFinding>& findings);

    document::AppModel& model_;
    std::unique_ptr<main::Refresher> refresher_;
    std::optional<std::string> selectedFindingID_;
    std::optional<std::optional<std::string>> lastSource_;
    bool lastScanning_ = false;

    kit::Spinner* spinner_ = nullptr;
    kit::VelmarButton* cancel_ = nullptr;
    kit::VelmarButton* scan_ = nullptr;
    kit::VelmarOptionChip* chip_ = nullptr;
    QWidget* spectralRow_ = nullptr;
    kit::PillSelector* modes_ = nullptr;
    kit::TextLabel* band_ = nullptr;
    kit::MiniSlider* amount_ = nullptr;
    kit::TextLabel* amountText_ = nullptr;
    kit::VelmarButton* spectralPreview_ = nullptr;
    kit::VelmarButton* spectralApply_ = nullptr;
    QWidget* monitorRow_ = nullptr;
    std::vector<kit::VelmarButton*> monitors_;
    kit::TextLabel* reconstructNote_ = nullptr;
    kit::TextLabel* audioChanged_ = nullptr;
    kit::TextLabel* empty_ = nullptr;
    QWidget* area_ = nullptr;
    kit::TextLabel* capped_ = nullptr;
    kit::TextLabel* count_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rowsColumn_ = nullptr;
    std::vector<RepairFindingRow*> rows_;
    std::vector<std::string> rowIDs_;
    QWidget* inspectorChosen_ = nullptr;
    QWidget* inspectorNone_ = nullptr;
    kit::TextLabel* inspectTitle_ = nullptr;
    kit::TextLabel* inspectConfidence_ = nullptr;
    kit::TextLabel* inspectDetail_ = nullptr;
    kit::TextLabel* inspectTimes_ = nullptr;
    kit::TextLabel* inspectSuggested_ = nullptr;
    kit::VelmarChip* inspectPreview_ = nullptr;
    kit::VelmarChip* inspectStop_ = nullptr;
    kit::VelmarButton* inspectApply_ = nullptr;
    kit::VelmarButton* inspectSkip_ = nullptr;
};

// One finding of the list: the tool's title over its times, the mark ("waveform" while selected,
// else "chevron.right") at the trailing edge; accessible as "Select <TITLE>, a to b seconds".
class RepairFindingRow final : public kit::KitButtonBase {
    Q_OBJECT
public:
    RepairFindingRow(const model::RepairFinding& finding, QWidget* parent = nullptr);
    const model::RepairFinding& finding() const { return finding_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    bool accessibleSelected() const override { return selected_; }
    QString timesText() const;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    model::RepairFinding finding_;
    bool selected_ = false;
};

}  // namespace velmar::ui::repair
