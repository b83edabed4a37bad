#pragma once
// An applied pass of a stem: its action row (bypass or enable, edit, remove after a question) and
// the editor sheet, which changes the pass on a private copy of its record (enabled, the amount of
// each tool, the passage, the tools' advanced options) and hands the copy to the model only on
// "Update Repair". Every change that reaches the model is a history rebuild of the model's own.
// Main thread only.
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "model/source/stem.h"
#include "model/source/stem_repair.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class MiniSlider;
class TextLabel;
class VelmarChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::stems {

class StemRepairAdvancedControls;

class StemRepairHistoryEditor final : public QDialog {
    Q_OBJECT
public:
    static constexpr int WIDTH = 500;

    StemRepairHistoryEditor(document::AppModel& model, model::Stem stem, model::StemRepairRecord record,
                            QWidget* parent = nullptr);

    // The private copy as edited so far.
    const model::StemRepairRecord& record() const { return record_; }
    model::StemRepairTool tool() const { return tool_; }
    void setTool(model::StemRepairTool tool);
    // The stem's length as the passes use it: its measured duration, else the player's.
    double duration() const;
    bool updateAllowed() const;
    // Hands the copy to the model and closes (nothing while it is not allowed).
    void updateRepair();

    QCheckBox* enabledToggle() const { return enabled_; }
    QComboBox* toolPicker() const { return picker_; }
    kit::MiniSlider* amountSlider() const { return amount_; }
    kit::TextLabel* amountText() const { return amountText_; }
    QCheckBox* wholeStemToggle() const { return whole_; }
    QWidget* passageFields() const { return passage_; }
    QLineEdit* startField() const { return start_; }
    QLineEdit* endField() const { return end_; }
    StemRepairAdvancedControls* advancedControls() const { return advanced_; }
    kit::VelmarChip* cancelButton() const { return cancel_; }
    kit::VelmarChip* updateButton() const { return update_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void rebuildAdvanced();
    void commitPassage(bool isStart);

    document::AppModel& model_;
    model::Stem stem_;
    model::StemRepairRecord record_;
    model::StemRepairTool tool_ = model::StemRepairTool::deClick;
    QCheckBox* enabled_ = nullptr;
    QComboBox* picker_ = nullptr;
    kit::MiniSlider* amount_ = nullptr;
    kit::TextLabel* amountText_ = nullptr;
    QCheckBox* whole_ = nullptr;
    QWidget* passage_ = nullptr;
    QLineEdit* start_ = nullptr;
    QLineEdit* end_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    StemRepairAdvancedControls* advanced_ = nullptr;
    kit::VelmarChip* cancel_ = nullptr;
    kit::VelmarChip* update_ = nullptr;
};

class StemRepairHistoryActions final : public QWidget {
    Q_OBJECT
public:
    StemRepairHistoryActions(document::AppModel& model, model::Stem stem, model::StemRepairRecord record,
                             QWidget* parent = nullptr);

    // The host hands in the row's current record on every redraw.
    void setRecord(const model::StemRepairRecord& record);
    void setStem(const model::Stem& stem);
    const model::StemRepairRecord& record() const { return record_; }

    void toggleBypass();
    void edit();
    void askRemove();

    bool editing() const { return editor_ != nullptr; }
    bool removing() const { return question_ != nullptr; }
    kit::VelmarChip* bypassButton() const { return bypass_; }
    kit::VelmarChip* editButton() const { return edit_; }
    kit::VelmarChip* removeButton() const { return remove_; }
    StemRepairHistoryEditor* editor() const { return editor_; }
    QMessageBox* removeQuestion() const { return question_; }

private:
    document::AppModel& model_;
    model::Stem stem_;
    model::StemRepairRecord record_;
    kit::VelmarChip* bypass_ = nullptr;
    kit::VelmarChip* edit_ = nullptr;
    kit::VelmarChip* remove_ = nullptr;
    QPointer<StemRepairHistoryEditor> editor_;
    QPointer<QMessageBox> question_;
};

}  // namespace velmar::ui::stems
