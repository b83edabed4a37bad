#pragma once
// The Analog Depth module ("ANALOG DEPTH"): the On/Bypassed chip and the options button with
// "2× Drive" in its header; the era pills, the DEPTH (square-root dial), WEIGHT, DIMENSION and
// MOTION knobs with their Smart markers, and the live activity meter in its body. Every control
// records one undo step and writes a setting of the model; bypassing keeps every other setting
// and dims the body. The module keeps no state of its own. Main thread only.
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::kit {
class OpacityFade;
class Knob;
class PillSelector;
class ProcessorOptionsButton;
class VelmarBypassChip;
class VelmarOptionChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {
class Refresher;
}

namespace velmar::ui::studio::color {

class AnalogDepthLiveMeter;

class AnalogDepthModule final : public QWidget {
    Q_OBJECT
public:
    // `depthSmartRaw`: the Smart value of the quick control `depth` (the Studio's rule, boundaries
    // included); empty: no DEPTH marker.
    using SmartRaw = std::function<std::optional<double>()>;
    AnalogDepthModule(document::AppModel& model, SmartRaw depthSmartRaw, QWidget* parent = nullptr);
    ~AnalogDepthModule() override;

    enum class KnobID { depth, weight, dimension, motion };
    kit::Knob& knob(KnobID id) const { return *knobs_[size_t(id)]; }
    kit::PillSelector& eraPills() const { return *eras_; }
    kit::VelmarBypassChip& bypassChip() const { return *bypass_; }
    kit::ProcessorOptionsButton& optionsButton() const { return *options_; }
    // The "2× Drive" chip the options popover shows, built each time it opens: on with the
    // setting, enabled only while the circuit is on.
    kit::VelmarOptionChip* buildDriveChip(QWidget* parent);
    QWidget& body() const { return *body_; }
    double bodyOpacity() const;
    AnalogDepthLiveMeter& liveMeter() const { return *meter_; }
    // Applies the model now (normally coalesced to one pass per event-loop turn).
    void refresh();

private:
    void toggleDrive();
    document::AppModel& model_;
    SmartRaw depthSmartRaw_;
    std::array<kit::Knob*, 4> knobs_{};
    kit::PillSelector* eras_ = nullptr;
    kit::VelmarBypassChip* bypass_ = nullptr;
    kit::ProcessorOptionsButton* options_ = nullptr;
    QWidget* body_ = nullptr;
    AnalogDepthLiveMeter* meter_ = nullptr;
    std::unique_ptr<main::Refresher> refresher_;
    std::unique_ptr<kit::OpacityFade> dim_;
    bool dimShown_ = false;  // the first refresh shows the state at once
};

}  // namespace velmar::ui::studio::color
