#pragma once
// The two popovers of the Direction actions. The boundaries: one switch per Smart section and
// "Allow all"; every flip is stored at once through the model. The Sound Context: Auto Detect,
// up to two influences and their blend, the measured profile of the analysed song, and the
// button that closes the popover and analyses with the chosen context. Both redraw from the
// model whenever it changes, also while open. Main thread only.
#include <QWidget>

#include <functional>
#include <vector>

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class MiniSlider;
class TextLabel;
class VelmarChip;
class VelmarOptionChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::studio::direction {

class SmartBoundariesPopover final : public QWidget {
    Q_OBJECT
public:
    explicit SmartBoundariesPopover(document::AppModel& model, QWidget* parent = nullptr);
    void refresh();
    // Tone, Stereo, Character, Color, Dynamics, Loudness.
    const std::vector<kit::VelmarOptionChip*>& switches() const { return switches_; }
    kit::VelmarChip* allowAll() const { return allowAll_; }

private:
    document::AppModel& model_;
    std::vector<kit::VelmarOptionChip*> switches_;
    kit::VelmarChip* allowAll_ = nullptr;
};

class SoundContextPopover final : public QWidget {
    Q_OBJECT
public:
    // `close` closes the popover (the apply button calls it before the analysis starts).
    SoundContextPopover(document::AppModel& model, std::function<void()> close, QWidget* parent = nullptr);
    void refresh();
    kit::VelmarOptionChip* autoDetect() const { return autoDetect_; }
    // One per selectable family, in the order of the families.
    const std::vector<kit::VelmarOptionChip*>& families() const { return families_; }
    // Shown only with two influences; its 0…1 travel is the primary's weight 0.2…0.8.
    kit::MiniSlider* blend() const { return blend_; }
    bool blendShown() const;
    kit::VelmarChip* apply() const { return apply_; }
    bool profileShown() const;
    // The profile's rows: label and percent ("Jazz 13%"), and each bar's share of its track.
    QStringList profileRows() const;
    std::vector<double> profileBars() const { return bars_; }

private:
    document::AppModel& model_;
    std::function<void()> close_;
    QWidget* profile_ = nullptr;
    kit::TextLabel* profileLevel_ = nullptr;
    std::vector<kit::TextLabel*> profileRows_;
    kit::TextLabel* profileTraits_ = nullptr;
    std::vector<double> bars_;
    kit::VelmarOptionChip* autoDetect_ = nullptr;
    std::vector<kit::VelmarOptionChip*> families_;
    QWidget* blendBox_ = nullptr;
    kit::TextLabel* blendLabels_ = nullptr;
    kit::MiniSlider* blend_ = nullptr;
    kit::TextLabel* hybridHint_ = nullptr;
    kit::VelmarChip* apply_ = nullptr;
};

}  // namespace velmar::ui::studio::direction
