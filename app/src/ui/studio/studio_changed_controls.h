#pragma once
// The changed-controls filter of the Studio: the moved controls of one section as a grid of small
// rows, each dragged, typed into or reset on its own, every edit one undo step. The rows follow
// the model: the list is rebuilt from the catalogue after every change, and a row keeps its
// popover, draft and drag across rebuilds as long as its control stays listed. Main thread only.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "document/core/studio_changed_catalog.h"

class QAbstractButton;
class QGridLayout;
class QLineEdit;
class QPushButton;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class MiniSlider;
class Popover;
class TextLabel;
class VelmarChip;
struct KnobValueScale;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class Refresher;
}

namespace velmar::ui::studio {

// The display and typed-entry scale of a move.
kit::KnobValueScale studioMoveScale(const document::StudioChangedMove& move);

class StudioChangedControlRow final : public QWidget {
    Q_OBJECT
public:
    StudioChangedControlRow(document::AppModel& model, document::StudioChangedMove move, QWidget* parent = nullptr);
    ~StudioChangedControlRow() override;

    void setMove(document::StudioChangedMove move);
    const document::StudioChangedMove& move() const { return move_; }

    // Opens the value editor with the shown number as its draft.
    void beginEditing();
    // Reads the draft: a value within range is written after one checkpoint and closes the
    // editor; anything else is refused, nothing is written and the editor stays open.
    bool commit();
    // One checkpoint, then the move's reset or bypass.
    void restore();

    QPushButton* valueButton() const { return valueButton_; }
    kit::VelmarChip* resetButton() const { return resetButton_; }
    // Null for an on/off row.
    kit::MiniSlider* slider() const { return slider_; }
    kit::Popover* editor() const;
    QLineEdit* valueField() const { return field_; }
    QString hint() const;
    bool invalidValue() const { return invalid_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    document::AppModel& model_;
    document::StudioChangedMove move_;
    kit::TextLabel* title_ = nullptr;
    kit::TextLabel* context_ = nullptr;
    QPushButton* valueButton_ = nullptr;
    kit::VelmarChip* resetButton_ = nullptr;
    kit::MiniSlider* slider_ = nullptr;
    QPointer<kit::Popover> editor_;
    QLineEdit* field_ = nullptr;
    kit::TextLabel* hint_ = nullptr;
    QString draft_;
    bool invalid_ = false;
    bool dragging_ = false;
};

class StudioChangedControls final : public QWidget {
    Q_OBJECT
public:
    // `showAll` turns the filter off (the "All controls" chip).
    StudioChangedControls(document::AppModel& model, std::function<void()> showAll, QWidget* parent = nullptr);
    ~StudioChangedControls() override;

    void setProcessor(model::StudioProcessor processor);
    model::StudioProcessor processor() const { return processor_; }

    // The rows in catalogue order.
    std::vector<StudioChangedControlRow*> rows() const;
    StudioChangedControlRow* row(const std::string& id) const;
    kit::VelmarChip* allControlsChip() const { return allControls_; }
    QWidget* emptyState() const { return empty_; }
    QWidget* toneNote() const { return note_; }
    // Runs a pending rebuild now.
    void flush();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void arrange();
    document::AppModel& model_;
    model::StudioProcessor processor_ = model::StudioProcessor::tone;
    kit::VelmarChip* allControls_ = nullptr;
    QWidget* gridHost_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* note_ = nullptr;
    std::vector<std::string> order_;
    std::map<std::string, StudioChangedControlRow*> rows_;
    int columns_ = 0;
    bool stale_ = false;
    std::unique_ptr<main::Refresher> refresher_;
};

}  // namespace velmar::ui::studio
