#pragma once
// The ten stem repair tools of one stem as dials in a grid: each dial is a knob for the tool's
// amount in the stem's draft, its one-line description and an "Options" button that opens the
// tool's advanced options in a popover over the draft. The grid lays out 5, 2 or 1 columns by the
// width it is given. Only view state lives here (the measured width, the open popover); every
// value is read from the model and every edit goes back through it. The host decides when the
// grid is disabled. Main thread only.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "model/source/stem.h"
#include "model/source/stem_repair.h"

class QGridLayout;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class Knob;
class Popover;
class TextLabel;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class Refresher;
}

namespace velmar::ui::stems {

class StemPlainSymbolButton;
class StemRepairAdvancedControls;

class StemRepairDial final : public QWidget {
    Q_OBJECT
public:
    static constexpr double KNOB_SIZE = 64.0;

    StemRepairDial(document::AppModel& model, model::Stem stem, model::StemRepairTool tool, QWidget* parent = nullptr);
    ~StemRepairDial() override;

    void setStem(const model::Stem& stem);
    // Reads the draft into the knob (and the open popover).
    void refresh();
    // Opens or closes the Options popover.
    void setAdvanced(bool open);

    model::StemRepairTool tool() const { return tool_; }
    bool advanced() const { return advanced_; }
    kit::Knob* knob() const { return knob_; }
    kit::TextLabel* blurb() const { return blurb_; }
    StemPlainSymbolButton* optionsButton() const { return options_; }
    // The popover's controls while it is open, else null.
    StemRepairAdvancedControls* advancedControls() const;

private:
    document::AppModel& model_;
    model::Stem stem_;
    model::StemRepairTool tool_;
    bool advanced_ = false;
    kit::Knob* knob_ = nullptr;
    kit::TextLabel* blurb_ = nullptr;
    StemPlainSymbolButton* options_ = nullptr;
    QPointer<kit::Popover> popover_;
    StemRepairAdvancedControls* controls_ = nullptr;
};

class StemRepairToolGrid final : public QWidget {
    Q_OBJECT
public:
    StemRepairToolGrid(document::AppModel& model, model::Stem stem, QWidget* parent = nullptr);
    ~StemRepairToolGrid() override;

    void setStem(const model::Stem& stem);
    // Runs a pending refresh now.
    void flush();

    // The width last measured (700 until the grid is first shown) and the columns it gives.
    double measuredWidth() const { return width_; }
    int columns() const { return columns_; }
    const std::vector<StemRepairDial*>& dials() const { return dials_; }
    StemRepairDial* dial(model::StemRepairTool tool) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void measure(double width);
    void layOut();
    void refresh();

    document::AppModel& model_;
    model::Stem stem_;
    double width_;
    int columns_ = 0;
    QGridLayout* grid_ = nullptr;
    std::vector<StemRepairDial*> dials_;
    std::unique_ptr<main::Refresher> refresher_;
};

}  // namespace velmar::ui::stems
