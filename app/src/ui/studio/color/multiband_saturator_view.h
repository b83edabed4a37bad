#pragma once
// The three-band saturator's panel, shown by the Color module in Multiband: the global row
// ("BAND PROCESSING", the crossover phase and oversampling in an options popover, Auto Gain), the
// band map (a logarithmic 20 Hz–20 kHz strip with one region per band whose column height is its
// drive, the live post-EQ spectrum behind them, a frequency grid and scale, and two crossover
// handles on the dividers), and the selected band's controls (Solo, 2× Drive, bypass, Reset band,
// the character pills, Copy character to all, and DRIVE, MIX and TRIM with mini meters).
//
// What is selected or dragged lives here and starts afresh with each panel (the mid band is
// selected first); every setting is the model's. A drive drag, a handle drag and a double click
// on a handle are one undo step each; Solo is monitoring and records none. Main thread only.
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "model/processing/analyzer_space.h"
#include "ui/studio/color/multiband_saturator_rules.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::playback {
class RealtimeEngine;
}

namespace velmar::ui::kit {
class Animator;
class Knob;
class PillSelector;
class ProcessorOptionsButton;
class TextLabel;
class VelmarBypassChip;
class VelmarChip;
class VelmarOptionChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {
class Refresher;
}

class QPainter;

namespace velmar::ui::studio::color {

class ColorSpectrumFeed;
class BandMapOverlay;
class BandMiniMeter;
class BandSoloButton;
class BandControlsFrame;

// The live post-EQ spectrum behind the band map, tinted band by band. It owns one colour feed
// and is the engine's colour sink while shown. Takes no pointer events.
class MultibandSpectrumBackdrop final : public QWidget {
    Q_OBJECT
public:
    explicit MultibandSpectrumBackdrop(playback::RealtimeEngine& engine, QWidget* parent = nullptr);
    ~MultibandSpectrumBackdrop() override;
    void setCrossovers(double firstX, double secondX);
    ColorSpectrumFeed& feed() const { return *feed_; }
    // The picture on a canvas of `size` (also what the tests and the gallery draw).
    static void draw(QPainter& painter, QSizeF size, const std::vector<float>& bins, bool playing, double firstX,
                     double secondX, bool light);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    playback::RealtimeEngine& engine_;
    std::shared_ptr<ColorSpectrumFeed> feed_;
    double firstX_ = 0.0, secondX_ = 0.0;
};

class MultibandSaturatorView final : public QWidget {
    Q_OBJECT
public:
    explicit MultibandSaturatorView(document::AppModel& model, QWidget* parent = nullptr);
    ~MultibandSaturatorView() override;

    // The analyzer size of the Color section and the workspace viewport's height.
    void setSizing(model::AnalyzerSpace size, double viewport);
    double mapHeight() const;

    // View state.
    BandSlot selected() const { return selected_; }
    std::optional<int> draggingHandle() const { return draggingHandle_; }
    std::optional<BandSlot> draggingDriveSlot() const { return draggingDriveSlot_; }
    // How far a region draws its selected look (moving with the soft spring, so it may overshoot
    // a little) and its drive-drag look (the micro ease), 0 … 1.
    double selectionAmount(BandSlot slot) const;
    double draggingAmount(BandSlot slot) const;

    // The map's surface (pointer gestures land here) and its regions at its current width.
    QWidget& bandMap() const;
    BandMapRegions regions() const;
    MultibandSpectrumBackdrop& backdrop() const { return *backdrop_; }
    // A double click on a handle: one undo step, then the nearest anchor; right after a press on
    // the same handle that did not move (the double click's first click) it shares that press's step.
    void snapHandle(int index);
    // A handle drag's change at x (map coordinates): the first change records the undo step.
    void dragHandle(int index, double x);
    void endHandleDrag();

    // The selected band's controls.
    enum class KnobID { drive, mix, trim };
    kit::Knob& knob(KnobID id) const { return *knobs_[size_t(id)]; }
    BandMiniMeter& miniMeter(KnobID id) const { return *meters_[size_t(id)]; }
    QWidget& soloButton() const;
    kit::VelmarOptionChip& drive2xChip() const { return *drive2x_; }
    kit::VelmarBypassChip& bandBypassChip() const { return *bypass_; }
    kit::VelmarChip& resetChip() const { return *reset_; }
    kit::VelmarChip& copyCharacterChip() const { return *copy_; }
    kit::PillSelector& characterPills() const { return *characters_; }
    QString rangeHintText() const;
    QString bandNameText() const;
    double controlsBorderOpacity() const;
    double knobRowOpacity() const;
    // The global row.
    kit::ProcessorOptionsButton& optionsButton() const { return *options_; }
    kit::VelmarOptionChip& autoGainChip() const { return *autoGain_; }
    // The popover's two selectors, built each time it opens.
    QWidget* buildOptionsContent();

    // Applies the model now (normally coalesced to one pass per event-loop turn).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class BandMapOverlay;
    void select(BandSlot slot);
    void setDriveDragging(std::optional<BandSlot> slot);
    QWidget* buildGlobalRow();
    QWidget* buildBandControls();
    document::AppModel& model_;
    BandSlot selected_ = BandSlot::mid;
    std::optional<int> draggingHandle_;
    double handleDragPressX_ = 0.0;
    bool handleDragMoved_ = false;
    std::optional<int> stillHandleDrag_;
    std::optional<BandSlot> draggingDriveSlot_;
    std::array<std::unique_ptr<kit::Animator>, 3> selectionMix_;
    std::array<std::unique_ptr<kit::Animator>, 3> draggingMix_;
    model::AnalyzerSpace size_ = model::AnalyzerSpace::standard;
    double viewport_ = 900.0;

    QWidget* map_ = nullptr;
    MultibandSpectrumBackdrop* backdrop_ = nullptr;
    BandMapOverlay* overlay_ = nullptr;
    kit::ProcessorOptionsButton* options_ = nullptr;
    kit::VelmarOptionChip* autoGain_ = nullptr;
    BandControlsFrame* controls_ = nullptr;
    kit::TextLabel* bandName_ = nullptr;
    kit::TextLabel* rangeHint_ = nullptr;
    BandSoloButton* solo_ = nullptr;
    kit::VelmarOptionChip* drive2x_ = nullptr;
    kit::VelmarBypassChip* bypass_ = nullptr;
    kit::VelmarChip* reset_ = nullptr;
    kit::VelmarChip* copy_ = nullptr;
    kit::PillSelector* characters_ = nullptr;
    QWidget* knobRow_ = nullptr;
    std::array<kit::Knob*, 3> knobs_{};
    std::array<BandMiniMeter*, 3> meters_{};
    std::unique_ptr<main::Refresher> refresher_;
};

// The small meter under a band knob: the setting, not a live level.
class BandMiniMeter final : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDTH = 78;
    static constexpr int HEIGHT = 4;
    explicit BandMiniMeter(QWidget* parent = nullptr);
    void setValues(double amount, bool bipolar, double center);
    MiniMeterBar bar() const { return miniMeterBar(amount_, bipolar_, center_, WIDTH); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double amount_ = 0.0, center_ = 0.0;
    bool bipolar_ = false;
};

}  // namespace velmar::ui::studio::color
