#pragma once
// The frame the Uncompress and Diagnose tabs share: a readout card (its column inset 14, 12
// apart) beside the 250-wide tool card that previews and applies, one coalesced refresh for any
// number of model changes, and the measurement started by itself once for each working source
// while the tab is shown. Main thread only.
#include <QWidget>

#include <memory>

#include "model/processing/setting_enums.h"
#include "ui/repair/repair_tab_parts.h"

class QVBoxLayout;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::main {
class MainWindowState;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::repair {

class RepairToolCard;

class RepairReadoutTab : public QWidget {
    Q_OBJECT
public:
    ~RepairReadoutTab() override;
    // Runs a pending refresh now, the tool card's too.
    void flush();

protected:
    RepairReadoutTab(document::AppModel& model, main::MainWindowState& state, model::RepairTool tool,
                     RepairAutoStart::Probe measure, QWidget* parent);
    // The readout card and its column, for the tab's own content.
    QWidget* readoutCard() const { return readout_; }
    QVBoxLayout* readoutColumn() const { return column_; }
    RepairToolCard* toolCard() const { return card_; }
    // The tab's drawing of the model; each refresh first starts the measurement when it is due.
    virtual void refresh() = 0;
    void refreshNow();
    void showEvent(QShowEvent* event) override;

    document::AppModel& model_;

private:
    std::unique_ptr<main::Refresher> refresher_;
    std::unique_ptr<RepairAutoStart> autoStart_;
    QWidget* readout_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    RepairToolCard* card_ = nullptr;
};

}  // namespace velmar::ui::repair
