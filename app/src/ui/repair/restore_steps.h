#pragma once
// The Restore tab's body: the problem-scan workbench (FIND & REPAIR), step 1 (the step label with
// "Selection", "Whole Track" and the "Clear" pill), the intro line, step 2 (the tool list with the
// "Specialist restoration" group) and steps 3 and 4 (the chosen tool's card, and the
// sparse-passage note for the two specialist tools). The chosen tool and the group's state are
// the window's (`selectedRepairTool`, `showSpecialistRepairs`). Main thread only.
#include <QWidget>

#include <map>
#include <memory>

#include "model/processing/setting_enums.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class GlyphView;
class TextLabel;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class MainWindowState;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::repair {

class RepairButton;
class RepairRegionPill;
class RepairToolCard;
class RepairWorkbenchView;

class RestoreSteps final : public QWidget {
    Q_OBJECT
public:
    RestoreSteps(document::AppModel& model, main::MainWindowState& state, QWidget* parent = nullptr);
    ~RestoreSteps() override;
    void flush();

    kit::TextLabel* stepLabel() const { return stepText_; }
    QString stepSymbol() const;
    RepairButton* selectionButton() const { return selection_; }
    RepairButton* wholeTrackButton() const { return wholeTrack_; }
    RepairRegionPill* clearPill() const { return clear_; }
    RepairButton* toolRow(model::RepairTool tool) const;
    RepairButton* specialistDisclosure() const { return disclosure_; }
    RepairToolCard* toolCard() const { return card_; }
    RepairWorkbenchView* workbench() const { return workbench_; }
    kit::TextLabel* sparseNote() const { return sparseNote_; }

private:
    void refresh();
    RepairButton* makeToolRow(model::RepairTool tool, QWidget* parent);

    document::AppModel& model_;
    main::MainWindowState& state_;
    std::unique_ptr<main::Refresher> refresher_;
    QWidget* stepGlyphSlot_ = nullptr;
    kit::GlyphView* stepGlyph_ = nullptr;
    QString stepSymbol_;
    int stepTone_ = -1;
    kit::TextLabel* stepText_ = nullptr;
    RepairButton* selection_ = nullptr;
    RepairButton* wholeTrack_ = nullptr;
    RepairRegionPill* clear_ = nullptr;
    std::map<model::RepairTool, RepairButton*> rows_;
    RepairButton* disclosure_ = nullptr;
    QWidget* specialist_ = nullptr;
    RepairToolCard* card_ = nullptr;
    RepairWorkbenchView* workbench_ = nullptr;
    kit::TextLabel* sparseNote_ = nullptr;
};

}  // namespace velmar::ui::repair
