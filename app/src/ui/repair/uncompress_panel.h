#pragma once
// The Uncompress tab: how much macro-dynamic movement the working source has left (the verdict,
// LOUDNESS RANGE and SECTION SPREAD, the 0–10 LU scale with the before and after markers, LEVEL
// OVER TIME), "Use Suggested" and "Re-measure", beside the Uncompress tool card that previews
// and applies. It measures by itself once for each working source while it is shown. Main
// thread only.
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "ui/kit/theme.h"
#include "ui/repair/repair_readout_tab.h"

namespace velmar::ui::kit {
class Animator;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::repair {

class RepairButton;
class RepairRegionPill;

// The 0–10 LU scale with its zones, the typical band and the value markers.
class LoudnessRangeScale final : public QWidget {
    Q_OBJECT
public:
    explicit LoudnessRangeScale(QWidget* parent = nullptr);
    void setValues(double currentLU, std::optional<double> previousLU);
    double current() const { return current_; }
    std::optional<double> previous() const { return previous_; }
    void setDimmed(bool dimmed);
    bool dimmed() const { return dimmed_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double current_ = 0.0;
    std::optional<double> previous_;
    bool dimmed_ = false;
};

// The short-term level over time between the quiet and loud percentiles.
class LevelPlot final : public QWidget {
    Q_OBJECT
public:
    explicit LevelPlot(QWidget* parent = nullptr);
    void setSeries(std::vector<double> series, std::optional<std::vector<double>> previous, double p10DB,
                   double p95DB, const kit::AdaptiveColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> series_;
    std::optional<std::vector<double>> previous_;
    double p10_ = 0.0;
    double p95_ = 0.0;
    kit::AdaptiveColor tint_;
};

class UncompressPanel final : public RepairReadoutTab {
    Q_OBJECT
public:
    UncompressPanel(document::AppModel& model, main::MainWindowState& state, QWidget* parent = nullptr);
    ~UncompressPanel() override;

    QWidget* report() const { return report_; }
    QWidget* measuring() const { return measuring_; }
    RepairRegionPill* measureButton() const { return measure_; }
    kit::TextLabel* verdict() const { return verdict_; }
    kit::TextLabel* subLine() const { return subLine_; }
    RepairTabStat* loudnessRange() const { return range_; }
    RepairTabStat* sectionSpread() const { return spread_; }
    LoudnessRangeScale* scale() const { return scale_; }
    QWidget* levelPlot() const { return plotRow_; }
    RepairRegionPill* useSuggestedButton() const { return useSuggested_; }
    RepairButton* remeasureButton() const { return remeasure_; }
    RepairToolCard* toolCard() const { return RepairReadoutTab::toolCard(); }
    // How far the Re-measure pill's ink has gone from the secondary text colour (0) to the
    // positive one (1) it takes while a new reading has just landed.
    double remeasureInkProgress() const;

private:
    void refresh() override;
    void paintRemeasureInk(double progress);
    QWidget* report_ = nullptr;
    QWidget* measuring_ = nullptr;
    RepairRegionPill* measure_ = nullptr;
    kit::TextLabel* verdict_ = nullptr;
    kit::TextLabel* subLine_ = nullptr;
    RepairTabStat* range_ = nullptr;
    RepairTabStat* spread_ = nullptr;
    LoudnessRangeScale* scale_ = nullptr;
    QWidget* plotRow_ = nullptr;
    kit::TextLabel* before_ = nullptr;
    LevelPlot* plot_ = nullptr;
    RepairRegionPill* useSuggested_ = nullptr;
    RepairButton* remeasure_ = nullptr;
    std::unique_ptr<kit::Animator> remeasureInk_;
};

}  // namespace velmar::ui::repair
