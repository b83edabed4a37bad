#pragma once
// The editor of the Transient / Sustain processor: the sensitivity box, the On/Bypassed chip and
// one card per component (Transient, Sustain) with its TONE knobs (BASS, TREBLE) and COLOR & WIDTH
// knobs. It holds no settings of its own: the host sets the value and hears every edit through
// `settingsEdited`, after `onBeginEdit` ran once for it (a chip click, a knob or slider gesture, a
// double-click on the percentage); switching the processor on from the chip calls `onEnable`
// after the change. The compact width tier draws it smaller. Main thread only.
#include <QWidget>

#include <functional>

#include "model/processing/precision_settings.h"
#include "ui/kit/theme.h"

namespace velmar::ui::kit {
class Knob;
class MiniSlider;
class TextLabel;
class VelmarBypassChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::studio {

// Texts of the panel's values: "%.0f%%" of the sensitivity; "%+.1f dB"; the colour "OFF" below
// 0.005 (and for NaN), else "%.0f%%"; the width "%.0f%%". Values are limited to their ranges first.
QString temporalPercentText(double fraction);
QString temporalGainText(double db);
QString temporalColorText(double color);

// The sizes that follow the width tier.
struct TemporalPanelSizes {
    double sensitivityWidth;
    double knobSize;
    double cardPadding;
    double knobRowSpacing;
    double dividerHeight;
};
TemporalPanelSizes temporalPanelSizes(kit::Theme::Layout::WidthTier tier);

class TemporalPanel final : public QWidget {
    Q_OBJECT
public:
    enum class Component { transient, sustain };
    enum class Control { bass, treble, color, width };

    TemporalPanel(const model::TemporalSettings& settings, std::function<void()> onBeginEdit,
                  std::function<void()> onEnable = {}, QWidget* parent = nullptr);
    ~TemporalPanel() override;

    void setSettings(const model::TemporalSettings& settings);
    const model::TemporalSettings& settings() const { return settings_; }

    kit::VelmarBypassChip* bypassChip() const { return chip_; }
    kit::MiniSlider* sensitivitySlider() const { return slider_; }
    kit::TextLabel* sensitivityValue() const { return value_; }
    QWidget* sensitivityBox() const { return box_; }
    kit::Knob* knob(Component component, Control control) const;
    // The card of a component and its divider between the two groups.
    QWidget* card(Component component) const;
    const TemporalPanelSizes& sizes() const { return sizes_; }

    // The double-click on the percentage (and the accessibility action "Reset sensitivity").
    void resetSensitivity();
    void toggleEnabled();

Q_SIGNALS:
    void settingsEdited(const model::TemporalSettings& settings);

private:
    void build();
    QWidget* buildCard(Component component);
    void edit(const std::function<void(model::TemporalSettings&)>& change, bool checkpoint = true);
    void refresh();
    model::TemporalSettings settings_;
    std::function<void()> onBeginEdit_;
    std::function<void()> onEnable_;
    TemporalPanelSizes sizes_;
    kit::Theme::Layout::WidthTier tier_ = kit::Theme::Layout::WidthTier::standard;
    QWidget* content_ = nullptr;
    QWidget* box_ = nullptr;
    kit::TextLabel* value_ = nullptr;
    kit::MiniSlider* slider_ = nullptr;
    kit::VelmarBypassChip* chip_ = nullptr;
    QWidget* cards_[2] = {nullptr, nullptr};
    kit::Knob* knobs_[2][4] = {};
};

}  // namespace velmar::ui::studio
