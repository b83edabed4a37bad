#pragma once
// The fine controls of six repair tools, shown in the tool card's popover under its heading: a
// flat column of section headers, sliders with readouts, option toggles, the De-hum base buttons,
// the frequency-bias group, the "Learn Noise" and "Detect" measurements with their outcomes. Every
// value is the model's (document-wide, shared by every card that shows it); sliders take one undo
// step per drag, base buttons one per change, toggles none. Main thread only.
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "model/processing/setting_enums.h"
#include "ui/kit/theme.h"

class QCheckBox;
class QVBoxLayout;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class MiniSlider;
class TextLabel;
class VelmarStatePanel;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class Refresher;
}

namespace velmar::ui::repair {

class RepairButton;

class AdvancedToolControls final : public QWidget {
    Q_OBJECT
public:
    AdvancedToolControls(document::AppModel& model, model::RepairTool tool, const kit::AdaptiveColor& accent,
                         QWidget* parent = nullptr);
    ~AdvancedToolControls() override;
    void flush();

    // What shows now (null where the tool has no such control).
    kit::MiniSlider* slider(const QString& objectName) const;
    kit::TextLabel* biasLabel() const { return biasLabel_; }
    kit::TextLabel* harmonicsHeader() const { return harmonics_; }
    RepairButton* measureButton() const { return measure_; }
    RepairButton* baseButton(model::DeHumBaseMode mode) const;
    QWidget* customHzSlider() const { return customHz_; }
    kit::VelmarStatePanel* detectionBanner() const { return banner_; }
    QWidget* profileReady() const { return profileReady_; }
    kit::TextLabel* profileHint() const { return profileHint_; }

private:
    void build();
    void refresh();
    kit::TextLabel* header(const QString& text);
    // A slider over `lower`…`upper` with its readout of `decimals` places and `unit` (none when
    // `decimals` is below 0); `objectName` names the slider.
    QWidget* valueSlider(const QString& objectName, double lower, double upper, int decimals, const QString& unit,
                         std::function<double()> get, std::function<void(double)> set, double step = 0.0);
    QCheckBox* toggle(const QString& text, std::function<bool()> get, std::function<void(bool)> set);
    void biasGroup(bool declick);
    void baseButtons();
    void measureButtonFor(bool noise);

    document::AppModel& model_;
    model::RepairTool tool_;
    kit::AdaptiveColor accent_;
    std::unique_ptr<main::Refresher> refresher_;
    QVBoxLayout* column_ = nullptr;
    std::vector<std::function<void()>> pulls_;
    kit::TextLabel* biasLabel_ = nullptr;
    kit::TextLabel* harmonics_ = nullptr;
    RepairButton* measure_ = nullptr;
    std::vector<RepairButton*> bases_;
    QWidget* customHz_ = nullptr;
    kit::VelmarStatePanel* banner_ = nullptr;
    QWidget* bannerSlot_ = nullptr;
    int bannerKind_ = 0;  // 0 none, 1 clipping, 2 no clipping
    QWidget* profileReady_ = nullptr;
    kit::TextLabel* profileHint_ = nullptr;
};

}  // namespace velmar::ui::repair
