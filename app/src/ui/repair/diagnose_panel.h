#pragma once
// The Diagnose tab: the working source's bandwidth, true peak, clipping and channel
// correlation, the phase verdict with an alignment fault's headline, and "Use Correction",
// "Clear" and "Re-analyse", beside the Alignment tool card that previews and applies what is
// armed. It starts the analysis by itself once for each working source while it is shown.
// Main thread only.
#include <optional>

#include "ui/repair/repair_readout_tab.h"

namespace velmar::ui::kit {
class InfoDot;
class TextLabel;
class VelmarStatePanel;
}  // namespace velmar::ui::kit

namespace velmar::ui::repair {

class RepairRegionPill;

class DiagnosePanel final : public RepairReadoutTab {
    Q_OBJECT
public:
    DiagnosePanel(document::AppModel& model, main::MainWindowState& state, QWidget* parent = nullptr);

    RepairRegionPill* runButton() const { return run_; }
    RepairRegionPill* useCorrectionButton() const { return useCorrection_; }
    RepairRegionPill* clearButton() const { return clear_; }
    RepairRegionPill* reanalyseButton() const { return reanalyse_; }
    QWidget* diagnosis() const { return diagnosis_; }
    QWidget* analysing() const { return analysing_; }
    RepairTabStat* stat(int index) const { return stats_[index]; }
    kit::TextLabel* lossyNote() const { return lossy_; }
    kit::TextLabel* faultHeadline() const { return headline_; }
    kit::TextLabel* faultDetail() const { return detail_; }
    // The banner of the phase verdict, when one shows.
    kit::VelmarStatePanel* phaseBanner() const { return banner_; }
    RepairToolCard* alignmentCard() const { return toolCard(); }

private:
    void refresh() override;
    QWidget* analysing_ = nullptr;
    RepairRegionPill* run_ = nullptr;
    QWidget* diagnosis_ = nullptr;
    RepairTabStat* stats_[4] = {};
    kit::TextLabel* lossy_ = nullptr;
    QWidget* bannerSlot_ = nullptr;
    kit::VelmarStatePanel* banner_ = nullptr;
    std::optional<QString> bannerKey_;
    QWidget* fault_ = nullptr;
    kit::TextLabel* headline_ = nullptr;
    kit::TextLabel* detail_ = nullptr;
    RepairRegionPill* useCorrection_ = nullptr;
    RepairRegionPill* clear_ = nullptr;
    RepairRegionPill* reanalyse_ = nullptr;
};

}  // namespace velmar::ui::repair
