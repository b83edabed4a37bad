#pragma once
// The Levels page's card: monitor level match on or off, its method, the status line with the
// capture bar, the monitor's sample peak after the headphone chain, the headroom reserve and
// Recheck. It keeps no state: every change signal of the engine re-reads a snapshot and redraws.
// Main thread only; the engine outlives the card.
#include <QWidget>

#include <memory>

#include "ui/headphones/level_section_rules.h"

namespace velmar::playback {
class RealtimeEngine;
}  // namespace velmar::playback

namespace velmar::ui::kit {
class GlyphView;
class LiveMeterBar;
class OpacityFade;
class PillSelector;
class ProgressBar;
class TextLabel;
class VelmarBypassChip;
class VelmarChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::headphones {

// The values the card reads, from the live engine now.
LevelMatchSnapshot levelMatchSnapshot(playback::RealtimeEngine& player);

class HeadphoneLevelSection final : public QWidget {
    Q_OBJECT
public:
    explicit HeadphoneLevelSection(playback::RealtimeEngine& player, QWidget* parent = nullptr);
    ~HeadphoneLevelSection() override;

    // The three operations, as the controls perform them.
    void toggleGainMatch();
    void chooseProgramMatch(bool programMatch);
    void recheck();

    // ---- Parts, for tests ----
    kit::VelmarBypassChip* gainMatchToggle() const { return toggle_; }
    kit::PillSelector* methodSelector() const { return method_; }
    double methodOpacity() const;
    kit::TextLabel* statusTitle() const { return title_; }
    kit::TextLabel* statusDetail() const { return detail_; }
    kit::ProgressBar* progressBar() const { return progress_; }
    kit::TextLabel* peakValue() const { return peakValue_; }
    kit::TextLabel* peakNote() const { return peakNote_; }
    kit::TextLabel* reserveLabel() const { return reserve_; }
    kit::VelmarChip* recheckButton() const { return recheck_; }
    QWidget* monitorPeakReadout() const { return readout_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    playback::RealtimeEngine& player_;
    kit::VelmarBypassChip* toggle_ = nullptr;
    kit::PillSelector* method_ = nullptr;
    std::unique_ptr<kit::OpacityFade> methodFade_;
    QWidget* statusRow_ = nullptr;
    QWidget* symbolHolder_ = nullptr;
    kit::GlyphView* symbol_ = nullptr;
    QString symbolName_;
    kit::TextLabel* title_ = nullptr;
    kit::TextLabel* detail_ = nullptr;
    kit::ProgressBar* progress_ = nullptr;
    QWidget* readout_ = nullptr;
    kit::TextLabel* peakValue_ = nullptr;
    kit::LiveMeterBar* meter_ = nullptr;
    kit::TextLabel* peakNote_ = nullptr;
    kit::TextLabel* reserve_ = nullptr;
    kit::VelmarChip* recheck_ = nullptr;
};

}  // namespace velmar::ui::headphones
