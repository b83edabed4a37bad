#pragma once
// The two stereo-detail processors of the precision extensions, side by side: Recover Sides
// (keeps some of the side detail that narrowing removes, in the centre) and Stereoize (subtle
// width above 250 Hz). Each tile has its On/Bypassed chip and an AMOUNT knob over 0…50 %. The
// panel holds no state of its own: the host sets the value and hears every edit through
// `settingsEdited`, after `onBeginEdit` ran once for it (a chip click, a knob gesture).
#include <QWidget>

class QPainter;

#include <functional>

#include "model/processing/precision_settings.h"

namespace velmar::ui::kit {
class Knob;
class VelmarBypassChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::studio::stereo {

// The amount knob: position = amount × 2 (the dial covers 0…0.5), "20%" as text.
double stereoDetailKnobPosition(double amount);
double stereoDetailAmount(double position);
QString stereoDetailAmountText(double amount);
// A processor's tile, `size` big, as the panel draws it (its knob's host draws it under the knob).
void paintStereoDetailTile(QPainter& painter, QSize size);

class StereoDetailPanel final : public QWidget {
    Q_OBJECT
public:
    StereoDetailPanel(const model::StereoDetailSettings& settings, std::function<void()> onBeginEdit,
                      QWidget* parent = nullptr);

    void setSettings(const model::StereoDetailSettings& settings);
    const model::StereoDetailSettings& settings() const { return settings_; }
    kit::VelmarBypassChip& recoverChip() const { return *recoverChip_; }
    kit::VelmarBypassChip& stereoizeChip() const { return *stereoizeChip_; }
    kit::Knob& recoverKnob() const { return *recoverKnob_; }
    kit::Knob& stereoizeKnob() const { return *stereoizeKnob_; }

Q_SIGNALS:
    void settingsEdited(const model::StereoDetailSettings& settings);

private:
    QWidget* tile(const QString& title, const QString& description, bool recover);
    void edit(const std::function<void(model::StereoDetailSettings&)>& change);
    void refresh();
    model::StereoDetailSettings settings_;
    std::function<void()> onBeginEdit_;
    kit::VelmarBypassChip* recoverChip_ = nullptr;
    kit::VelmarBypassChip* stereoizeChip_ = nullptr;
    kit::Knob* recoverKnob_ = nullptr;
    kit::Knob* stereoizeKnob_ = nullptr;
};

}  // namespace velmar::ui::studio::stereo
