#pragma once
// The Low-End sub-tab of the Dynamics card: the low-band Impact strip (Attack and Body of the
// Impact low band with their bipolar scales), the Low-End Leveler card (style pills, Strength,
// Max Reduction and Crossover knobs, the approximate range strip, Auto Detect) and the meter card
// (the live bass gain-reduction meter, the delta-listen chip and the reduction history plot).
// Every knob gesture, bypass and Auto Detect is one undo step; the style pills and the delta chip
// take none. The meter and the plot only display the engine's published readings (the plot keeps
// no samples of its own) and repaint with the display clock's frames. Main thread only.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/kit/meter_chrome.h"
#include "ui/studio/dynamics/dynamics_rules.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class Knob;
class ListenChip;
class MeterChromeHeader;
class PillSelector;
class TextLabel;
class VelmarBypassChip;
class VelmarChip;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class Refresher;
}
namespace velmar::ui::viz {
class LowEndFocusScale;
}

namespace velmar::ui::studio::dynamics {

using SmartRaw = std::function<std::optional<double>()>;
// The Smart position of an Impact knob (band 0 low, 1 mid, 2 high), none without one.
using ImpactReference = std::function<std::optional<double>(int band, bool sustain)>;

// The live meter of the leveler's gain reduction: "GAIN REDUCTION" with its reading over a 7 pt bar.
class BassReductionMeter final : public QWidget {
    Q_OBJECT
public:
    explicit BassReductionMeter(QWidget* parent = nullptr);
    // `tintWarn`: compressor stage 1 is "punchy".
    void setInputs(bool enabled, double strength, bool playing, float reductionDB, float maxReductionDB, bool tintWarn);
    const kit::MeterState& state() const { return state_; }
    float barValue() const { return bar_; }
    float scale() const { return scale_; }
    BassMeterRole role() const { return role_; }
    bool tintWarn() const { return tintWarn_; }
    QString kindLabel() const;
    QColor readingColor() const;
    QString barAccessibleValue() const { return bassMeterAccessibleValue(state_, bar_, scale_); }
    kit::MeterChromeHeader& header() const { return *header_; }
    QWidget& bar() const { return *barView_; }

private:
    kit::MeterChromeHeader* header_ = nullptr;
    QWidget* barView_ = nullptr;
    kit::MeterState state_ = kit::MeterState::none();
    float bar_ = 0.0f;
    float scale_ = 3.0f;
    BassMeterRole role_ = BassMeterRole::tint;
    bool tintWarn_ = false;
    bool playing_ = false;
};

// The reduction over the engine's recent history (about 24 s), oldest at the left.
// It reads the engine's samples through `source` whenever it draws and keeps none of its own.
class BassReductionHistoryPlot final : public QWidget {
    Q_OBJECT
public:
    using HistorySource = std::function<const std::vector<float>&()>;
    explicit BassReductionHistoryPlot(HistorySource source, QWidget* parent = nullptr);
    void setInputs(float maxReductionDB, bool playing, bool tintWarn);
    // The samples changed: new texts and a new frame.
    void historyChanged();
    float scaleTop() const { return scaleTop_; }
    bool hasData() const { return bassHistoryHasData(source_()); }
    QString statusText() const;
    std::array<QString, 3> scaleLabels() const { return bassHistoryScaleLabels(scaleTop_); }
    // The message over the canvas, empty when the curve is drawn.
    QString overlayText() const;
    QWidget& canvas() const { return *canvas_; }
    const std::vector<float>& history() const { return source_(); }
    bool tintWarn() const { return tintWarn_; }
    int paints() const { return paints_; }

private:
    friend class BassHistoryCanvas;
    void update_texts();
    HistorySource source_;
    float maxReductionDB_ = 3.0f;
    float scaleTop_ = 3.0f;
    bool playing_ = false;
    bool tintWarn_ = false;
    int paints_ = 0;
    kit::TextLabel* status_ = nullptr;
    std::array<kit::TextLabel*, 3> labels_{};
    QWidget* canvas_ = nullptr;
};

// The approximate range strip under the leveler's knobs.
class LevelerRangeStrip final : public QWidget {
    Q_OBJECT
public:
    explicit LevelerRangeStrip(QWidget* parent = nullptr);
    void setInputs(double crossoverHz, bool tintWarn);
    double fraction() const { return levelerRangeFraction(hz_); }
    QString valueText() const;
    // The fill's and the marker's rectangles in a bar `width` wide.
    static QRectF fillRect(double width, double fraction);
    static QRectF markerRect(double width, double fraction);
    QSize sizeHint() const override { return {220, 30}; }
    QSize minimumSizeHint() const override { return {120, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double hz_ = 120.0;
    bool tintWarn_ = false;
};

// One Impact knob over a −1…+1 setting: position (v + 1) / 2, "+35%", typed −100…100 %.
kit::Knob* impactKnob(const QString& label, double setting, QWidget* parent = nullptr);

class LowEndLevelerPanel final : public QWidget {
    Q_OBJECT
public:
    LowEndLevelerPanel(document::AppModel& model, SmartRaw strengthSmartRaw, ImpactReference impactReference,
                       QWidget* parent = nullptr);
    ~LowEndLevelerPanel() override;

    kit::Knob& strengthKnob() const { return *strength_; }
    kit::Knob& maxReductionKnob() const { return *maxReduction_; }
    kit::Knob& crossoverKnob() const { return *crossover_; }
    kit::Knob& attackKnob() const { return *attack_; }
    kit::Knob& bodyKnob() const { return *body_; }
    kit::PillSelector& styles() const { return *styles_; }
    kit::VelmarBypassChip& levelerChip() const { return *levelerChip_; }
    kit::VelmarBypassChip& impactChip() const { return *impactChip_; }
    kit::ListenChip& deltaChip() const { return *delta_; }
    kit::VelmarChip& autoDetect() const { return *autoDetect_; }
    kit::TextLabel& attackDescription() const { return *attackText_; }
    kit::TextLabel& bodyDescription() const { return *bodyText_; }
    viz::LowEndFocusScale& attackScale() const { return *attackScale_; }
    viz::LowEndFocusScale& bodyScale() const { return *bodyScale_; }
    LevelerRangeStrip& range() const { return *range_; }
    BassReductionMeter& meter() const { return *meter_; }
    BassReductionHistoryPlot& history() const { return *history_; }
    bool subCardsStacked() const { return stacked_ == true; }
    // Applies pending setting changes now; the meter card follows the engine at once.
    void flush();

private:
    QWidget* buildFocusStrip();
    QWidget* buildLevelerCard();
    QWidget* buildMeterCard();
    void refresh();
    void refreshMeters();
    void arrangeSubCards();

    document::AppModel& model_;
    SmartRaw strengthSmartRaw_;
    ImpactReference impactReference_;
    kit::Knob* strength_ = nullptr;
    kit::Knob* maxReduction_ = nullptr;
    kit::Knob* crossover_ = nullptr;
    kit::Knob* attack_ = nullptr;
    kit::Knob* body_ = nullptr;
    kit::PillSelector* styles_ = nullptr;
    kit::VelmarBypassChip* levelerChip_ = nullptr;
    kit::VelmarBypassChip* impactChip_ = nullptr;
    kit::ListenChip* delta_ = nullptr;
    kit::VelmarChip* autoDetect_ = nullptr;
    kit::TextLabel* attackText_ = nullptr;
    kit::TextLabel* bodyText_ = nullptr;
    viz::LowEndFocusScale* attackScale_ = nullptr;
    viz::LowEndFocusScale* bodyScale_ = nullptr;
    QWidget* subCards_ = nullptr;
    QWidget* attackCard_ = nullptr;
    QWidget* bodyCard_ = nullptr;
    std::optional<bool> stacked_;
    LevelerRangeStrip* range_ = nullptr;
    BassReductionMeter* meter_ = nullptr;
    BassReductionHistoryPlot* history_ = nullptr;
    std::unique_ptr<main::Refresher> refresher_;
};

}  // namespace velmar::ui::studio::dynamics
