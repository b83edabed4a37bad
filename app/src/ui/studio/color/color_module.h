#pragma once
// The Color module ("SATURATION"): the saturation stage's On/Bypassed chip in its header and, in
// Single Band, the Listen chip and the options button (oversampling 2×/4× and "2× Drive"); its
// body is the character pills, the COLOR (square-root dial) and MIX knobs and the live density
// meter, or in Multiband the three-band saturator's panel. Every control records one undo step
// before it writes a setting of the model, except Listen (monitoring); bypassing keeps every other
// setting, dims the body and ends a running Color delta listen. Main thread only.
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "model/processing/analyzer_space.h"

class QPainter;

namespace velmar::document {
class AppModel;
}

namespace velmar::playback {
class RealtimeEngine;
}

namespace velmar::ui::kit {
class OpacityFade;
class Knob;
class ListenChip;
class PillSelector;
class ProcessorOptionsButton;
class TextLabel;
class VelmarBypassChip;
class VelmarOptionChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {
class Refresher;
}

namespace velmar::ui::viz {
class OnScreenWatch;
}

namespace velmar::ui::studio::color {

class ActivityHeatTrail;
class MultibandSaturatorView;

// "DENSITY": how much harmonic content Color adds right now, over a heat trail full at 40 %.
class ColorAddedMeter final : public QWidget {
    Q_OBJECT
public:
    explicit ColorAddedMeter(QWidget* parent = nullptr);
    void setValues(bool enabled, double ratio, bool playing);
    // A reading while the meter shows nowhere: the trail alone takes it, so the history it shows
    // when the meter comes back is the audio's; the readout catches up then through setValues.
    void setTrailValues(bool enabled, double ratio, bool playing);
    QString readout() const;
    bool readoutAccent() const { return accent_; }
    ActivityHeatTrail& trail() const { return *trail_; }
    // The meter's tile of `size`, as it draws itself.
    static void paintTile(QPainter& painter, QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::TextLabel* value_ = nullptr;
    ActivityHeatTrail* trail_ = nullptr;
    bool accent_ = false;
    QString accessibleValue_;
};

// The meter over the engine's published density and playing state.
class ColorAddedLiveMeter final : public QWidget {
    Q_OBJECT
public:
    ColorAddedLiveMeter(playback::RealtimeEngine& engine, QWidget* parent = nullptr);
    void setProducing(bool enabled);
    ColorAddedMeter& meter() const { return *meter_; }
    // How many times the readout read the engine (the tests' count).
    int refreshCount() const { return refreshes_; }

private:
    void refresh();
    void reading();
    playback::RealtimeEngine& engine_;
    ColorAddedMeter* meter_ = nullptr;
    viz::OnScreenWatch* screen_ = nullptr;
    bool enabled_ = false;
    int refreshes_ = 0;
};

class ColorModule final : public QWidget {
    Q_OBJECT
public:
    // `colorSmartRaw`: the Smart value of the quick control `color` (boundaries applied); empty:
    // no COLOR marker.
    using SmartRaw = std::function<std::optional<double>()>;
    ColorModule(document::AppModel& model, SmartRaw colorSmartRaw, QWidget* parent = nullptr);
    ~ColorModule() override;

    enum class KnobID { color, mix };
    kit::Knob& knob(KnobID id) const { return *knobs_[size_t(id)]; }
    kit::PillSelector& characterPills() const { return *characters_; }
    kit::VelmarBypassChip& bypassChip() const { return *bypass_; }
    kit::ListenChip& listenChip() const { return *listen_; }
    kit::ProcessorOptionsButton& optionsButton() const { return *options_; }
    // The popover's oversample selector and "2× Drive" chip, built each time it opens.
    kit::PillSelector* buildOversampleSelector(QWidget* parent);
    kit::VelmarOptionChip* buildDriveChip(QWidget* parent);
    ColorAddedLiveMeter& liveMeter() const { return *meter_; }
    QWidget& singleBandBody() const { return *single_; }
    // Present in Multiband.
    MultibandSaturatorView* multiband() const { return multiband_; }
    // The opacity of the body shown for the mode: a switch of mode fades the new body in with the
    // tab fade (the short fade under reduce motion) while the old one goes at once.
    double modeBodyOpacity() const;
    double bodyOpacity() const;
    bool bodyEnabled() const;
    void setSizing(model::AnalyzerSpace size, double viewport);
    void refresh();

private:
    void toggleBypass();
    document::AppModel& model_;
    SmartRaw colorSmartRaw_;
    QWidget* body_ = nullptr;
    QWidget* single_ = nullptr;
    MultibandSaturatorView* multiband_ = nullptr;
    kit::PillSelector* characters_ = nullptr;
    std::array<kit::Knob*, 2> knobs_{};
    kit::ListenChip* listen_ = nullptr;
    kit::ProcessorOptionsButton* options_ = nullptr;
    kit::VelmarBypassChip* bypass_ = nullptr;
    ColorAddedLiveMeter* meter_ = nullptr;
    model::AnalyzerSpace size_ = model::AnalyzerSpace::standard;
    double viewport_ = 900.0;
    std::unique_ptr<main::Refresher> refresher_;
    std::unique_ptr<kit::OpacityFade> dim_;
    bool dimShown_ = false;  // the first refresh shows the state at once
    std::unique_ptr<kit::OpacityFade> singleFade_;
    std::unique_ptr<kit::OpacityFade> multibandFade_;
    std::optional<bool> shownMultiband_;
};

}  // namespace velmar::ui::studio::color
