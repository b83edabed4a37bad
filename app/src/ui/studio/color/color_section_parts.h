#pragma once
// What the Color tab shows until its card is built around them: the single-band saturation
// spectrum (while the saturator runs single-band), then the Analog Depth module. Main thread only.
#include <QWidget>

#include "ui/studio/color/analog_depth_module.h"

namespace velmar::ui::studio::color {

class SingleBandSaturationSpectrumView;

class ColorSectionParts final : public QWidget {
    Q_OBJECT
public:
    ColorSectionParts(document::AppModel& model, AnalogDepthModule::SmartRaw depthSmartRaw, QWidget* parent = nullptr);
    AnalogDepthModule& analogDepth() const { return *module_; }
    SingleBandSaturationSpectrumView& spectrum() const { return *spectrum_; }
    void refresh();

private:
    document::AppModel& model_;
    SingleBandSaturationSpectrumView* spectrum_ = nullptr;
    AnalogDepthModule* module_ = nullptr;
};

}  // namespace velmar::ui::studio::color
