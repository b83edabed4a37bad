#pragma once
// The Loudness tab's "LIMITER" card: the drive readout, the architecture and release choices
// (choosing the selected pill again takes no checkpoint and writes nothing), the DRIVE slider over
// 0…6 dB (each written value rounded to a tenth, an equal one not written again, one checkpoint
// when a drag or key step begins) and the "TRUE PEAK LOCK" switch with its caption. Redrawn from
// the model's settings. Main thread only.
#include <QWidget>

#include <memory>

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class MiniSlider;
class PillSelector;
class TextLabel;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class CleanupToggleChip;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::studio::loudness {

class LimiterPanel final : public QWidget {
    Q_OBJECT
public:
    explicit LimiterPanel(document::AppModel& model, QWidget* parent = nullptr);
    ~LimiterPanel() override;

    kit::TextLabel* driveReadout() const { return readout_; }
    kit::MiniSlider* driveSlider() const { return slider_; }
    kit::PillSelector* architecture() const { return architecture_; }
    kit::PillSelector* release() const { return release_; }
    kit::TextLabel* architectureCaption() const { return architectureCaption_; }
    kit::TextLabel* releaseCaption() const { return releaseCaption_; }
    main::CleanupToggleChip* safetySwitch() const { return safety_; }
    kit::TextLabel* safetyCaption() const { return safetyCaption_; }
    void flush();

    static constexpr double DRIVE_MAXIMUM = 6.0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void writeDrive(double position);
    document::AppModel& model_;
    kit::TextLabel* readout_ = nullptr;
    kit::PillSelector* architecture_ = nullptr;
    kit::TextLabel* architectureCaption_ = nullptr;
    kit::MiniSlider* slider_ = nullptr;
    kit::PillSelector* release_ = nullptr;
    kit::TextLabel* releaseCaption_ = nullptr;
    main::CleanupToggleChip* safety_ = nullptr;
    kit::TextLabel* safetyCaption_ = nullptr;
    std::unique_ptr<main::Refresher> refresher_;
};

}  // namespace velmar::ui::studio::loudness
