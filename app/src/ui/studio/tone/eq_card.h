#pragma once
// The Tone section's EQ card: the header ("TONE", its help and the reference-matching control),
// the response plot under its floating toolbar (Routing and Phase menus, the analyzer switch and
// the Pre/Post/Both track) with the "Analyzer off" overlay, the HIGH PASS and LOW PASS rows, the
// editor of the selected tonal band and the place of the Dynamic EQ section. The card owns no
// settings: its host hands in every value (EQCardInputs) and takes every change back through the
// actions (EQCardActions); a sub-view that writes a band calls onBeginEdit first (the host's undo
// step), the Routing and Phase setters and the host's actions take theirs themselves. The card
// keeps only view state: the analyzer mode (Post at first), the selected tonal band ("m") and the
// selected Dynamic EQ band (0). Main thread only.
#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "model/processing/eq_band.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/buttons.h"
#include "ui/kit/theme.h"
#include "ui/studio/tone/dynamic_eq_section.h"
#include "ui/studio/tone/eq_display_response.h"

class QBoxLayout;
class QMenu;
class QPainter;

namespace velmar::playback {
class DisplayClockInterface;
}

namespace velmar::ui::kit {
class InfoDot;
class Knob;
class MiniSlider;
class TextLabel;
class VelmarStatePanel;
}  // namespace velmar::ui::kit

namespace velmar::ui::tone {

class LiveEQAnalyzer;

// A kit button that draws what its owner gives it (the card's chips, menus and round buttons).
class EQPaintedButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const QRectF&, kit::ColorScheme)>;
    EQPaintedButton(QSizeF size, Painter painter, QWidget* parent = nullptr);
    void setLook(QSizeF size, Painter painter);
    // The same for a look named by `key` (every value the painter draws from): the same key at the
    // same size keeps the painted button as it is, so a host that sets its looks again with every
    // refresh repaints it only when it changes.
    void setLook(QSizeF size, const QString& key, Painter painter);
    void setAccessibleValueText(const QString& value) { value_ = value; }
    void setSelectedTrait(bool selected) { selected_ = selected; }
    // The selected trait, with the selected look eased in or out along the micro motion; the
    // first call sets the look at once. A painter reads how far it is with selectionTint().
    void setSelectedAnimated(bool selected);
    double selectionTint() const { return tint_.value(); }
    QString accessibleValue() const override { return value_; }
    bool accessibleSelected() const override { return selected_; }

protected:
    QSizeF contentSize() const override { return size_; }
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QSizeF size_;
    Painter painter_;
    std::optional<QString> lookKey_;
    QString value_;
    bool selected_ = false;
    bool tintSet_ = false;
    kit::Animator tint_;
};

// The colour `t` (0…1, clamped) of the way from `from` to `to`, alpha included.
QColor eqBlend(const QColor& from, const QColor& to, double t);

// One menu of the plot toolbar: the caption, the current option's label in bold and a chevron;
// a click opens the options, the current one checked. Choosing calls `onSelect` with the index.
class EQPlotChooser final : public QWidget {
    Q_OBJECT
public:
    EQPlotChooser(const QString& caption, const QString& accessibilityName, QWidget* parent = nullptr);
    void setOptions(const QStringList& labels, int current, const QString& tooltip);
    void setOnSelect(std::function<void(int)> onSelect) { onSelect_ = std::move(onSelect); }
    // The menu as it opens now (owned by the caller).
    QMenu* buildMenu(QWidget* parent = nullptr);
    EQPaintedButton* button() const { return button_; }
    int current() const { return current_; }
    QString currentLabel() const { return current_ >= 0 && current_ < labels_.size() ? labels_[current_] : QString(); }

private:
    void relook();
    QString caption_;
    QStringList labels_;
    int current_ = 0;
    EQPaintedButton* button_;
    std::function<void(int)> onSelect_;
};

// A row of chips, one per option, the current one tinted (the embedded look of the toolbar).
class EQModeTrack final : public QWidget {
    Q_OBJECT
public:
    EQModeTrack(const QStringList& labels, const QStringList& tooltips, bool embedded, QWidget* parent = nullptr);
    void setCurrent(int index);
    int current() const { return current_; }
    void setOnSelect(std::function<void(int)> onSelect) { onSelect_ = std::move(onSelect); }
    EQPaintedButton* chip(int index) const { return chips_.at(std::size_t(index)); }
    int count() const { return int(chips_.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relook();
    QStringList labels_;
    bool embedded_;
    int current_ = 0;
    std::vector<EQPaintedButton*> chips_;
    std::function<void(int)> onSelect_;
};

// The capsule over the plot.
class EQPlotToolbar final : public QWidget {
    Q_OBJECT
public:
    explicit EQPlotToolbar(QWidget* parent = nullptr);
    void setValues(model::EQScopeRoutingMode routing, model::EQPhaseMode phase, bool analyzerEnabled,
                   playback::EQAnalyzerMode mode);
    std::function<void(model::EQScopeRoutingMode)> onRouting;
    std::function<void(model::EQPhaseMode)> onPhase;
    std::function<void()> onToggleAnalyzer;
    std::function<void(playback::EQAnalyzerMode)> onAnalyzerMode;

    EQPlotChooser* routingMenu() const { return routing_; }
    EQPlotChooser* phaseMenu() const { return phase_; }
    EQPaintedButton* analyzerToggle() const { return toggle_; }
    EQModeTrack* modeTrack() const { return track_; }
    // The rule and the track: disabled and at 0.38 while the analyzer is off.
    QWidget* modeGroup() const { return modeGroup_; }
    double modeGroupOpacity() const;
    bool analyzerOn() const { return analyzerOn_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EQPlotChooser* routing_;
    EQPlotChooser* phase_;
    EQPaintedButton* toggle_;
    QWidget* modeGroup_;
    EQModeTrack* track_;
    bool analyzerOn_ = true;
};

// The editor of one bell or shelf band: header (dot, label, type), power, FREQ, GAIN, Q / WIDTH
// and CHAIN. Each edit writes the whole band list back with the band at its index changed.
class TonalBandEditor final : public QWidget {
    Q_OBJECT
public:
    explicit TonalBandEditor(QWidget* parent = nullptr);
    // Hidden when `index` is none.
    void setBand(const std::vector<model::EQBandParam>& bands, std::optional<std::size_t> index,
                 const std::optional<std::vector<model::EQBandParam>>& smart);
    std::function<void(std::vector<model::EQBandParam>)> setBands;
    std::function<void()> onBeginEdit;

    std::optional<std::size_t> index() const { return index_; }
    QString labelText() const;
    QString typeText() const;
    kit::Knob* freqKnob() const { return freq_; }
    kit::Knob* gainKnob() const { return gain_; }
    kit::Knob* qKnob() const { return q_; }
    EQPaintedButton* powerButton() const { return power_; }
    EQPaintedButton* chainButton() const { return chain_; }
    QString powerText() const;
    QString chainText() const;

    void togglePower();
    void toggleChain();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void write(const std::function<void(model::EQBandParam&)>& change);
    void relook();
    std::vector<model::EQBandParam> bands_;
    std::optional<std::size_t> index_;
    std::optional<std::vector<model::EQBandParam>> smart_;
    bool applied_ = false;  // a band list was shown
    std::optional<std::pair<double, double>> freqEntryRange_;  // the range the FREQ entry was set for
    kit::TextLabel* label_;
    kit::TextLabel* type_;
    QWidget* dot_;
    EQPaintedButton* power_;
    kit::TextLabel* powerState_;
    kit::Knob* freq_;
    kit::Knob* gain_;
    kit::Knob* q_;
    EQPaintedButton* chain_;
    kit::TextLabel* chainState_;
};

// One cut filter row: the on/off pill, the logarithmic frequency slider, the readout and, when
// the routing is per band, the scope badge.
class FilterControlRow final : public QWidget {
    Q_OBJECT
public:
    FilterControlRow(const QString& label, double minFreq, double maxFreq, QWidget* parent = nullptr);
    void setBand(const model::EQBandParam& band, bool showsScope);
    std::function<void(model::EQBandParam)> setBandValue;
    std::function<void()> onBeginEdit;

    const model::EQBandParam& band() const { return band_; }
    QString label() const { return label_; }
    double minFreq() const { return minFreq_; }
    double maxFreq() const { return maxFreq_; }
    EQPaintedButton* pill() const { return pill_; }
    kit::MiniSlider* slider() const { return slider_; }
    double sliderOpacity() const;
    QString readout() const;
    // Present only while the routing is per band.
    EQPaintedButton* scopeBadge() const { return badge_; }
    bool showsScope() const { return showsScope_; }

    void togglePower();
    void cycleScope();
    // A slider position as the user set it.
    void moveSlider(double position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relook();
    QString label_;
    double minFreq_;
    double maxFreq_;
    model::EQBandParam band_;
    bool applied_ = false;  // a band was shown
    bool showsScope_ = false;
    EQPaintedButton* pill_;
    kit::MiniSlider* slider_;
    kit::TextLabel* readout_;
    EQPaintedButton* badge_;
};

struct EQCardInputs {
    std::vector<model::EQBandParam> bands;
    std::optional<std::vector<model::EQBandParam>> smartBands;
    model::EQScopeRoutingMode globalScope = model::EQScopeRoutingMode::stereo;
    model::EQPhaseMode phaseMode = model::EQPhaseMode::minimum;
    bool analyzerEnabled = true;
    bool analyzerActive = false;
    double plotHeight = 280.0;
    DynamicEQDisplay dynEq;  // the Dynamic EQ drawn into the curve
    double intensity = 1.0;
    bool isAdaptiveBalanceOn = false;
    bool isMatchReferenceOn = false;
    bool isMatchReferenceAnalyzing = false;
    DynamicEQValues dynEqValues;  // the Dynamic EQ section's settings
};

// An empty action is an absent one: no reference button without onMatchReference.
struct EQCardActions {
    std::function<void(std::vector<model::EQBandParam>)> setBands;
    std::function<void(model::EQScopeRoutingMode)> setGlobalScope;
    std::function<void(model::EQPhaseMode)> setPhaseMode;
    std::function<void(bool)> setAnalyzerEnabled;
    std::function<void()> onBeginEdit;
    std::function<void()> onMatchReference;
    std::function<void()> onAdaptiveBalance;  // for the Dynamic EQ section
    DynamicEQActions dynEq;                   // the section's other bindings
};

class EQCard final : public QWidget {
    Q_OBJECT
public:
    // `analysisSampleRate` feeds the plot's filter model (see LiveEQAnalyzer).
    EQCard(playback::MonitoringControls& player, std::function<double()> analysisSampleRate,
           QWidget* parent = nullptr, std::shared_ptr<playback::DisplayClockInterface> clock = nullptr);
    ~EQCard() override;

    void setInputs(EQCardInputs inputs);
    void setActions(EQCardActions actions);
    const EQCardInputs& inputs() const { return inputs_; }

    // View state.
    playback::EQAnalyzerMode analyzerMode() const { return analyzerMode_; }
    const std::string& selectedTonalBand() const { return selectedTonalBand_; }
    int selectedDynEqBand() const;
    // A node was clicked on the plot.
    void selectBand(const std::string& id);
    // The track's choice: view state, handed to the player at once; no undo step.
    void chooseAnalyzerMode(playback::EQAnalyzerMode mode);

    LiveEQAnalyzer* plot() const { return plot_; }
    EQPlotToolbar* toolbar() const { return toolbar_; }
    // The "Analyzer off" overlay (shown while the analyzer is off).
    kit::VelmarStatePanel* analyzerOffPanel() const { return analyzerOff_; }
    kit::InfoDot* help() const { return help_; }
    EQPaintedButton* referenceButton() const { return reference_; }
    QString referenceText() const;
    kit::VelmarStatePanel* analyzingReferencePanel() const { return analyzing_; }
    FilterControlRow* highPassRow() const { return highPass_; }
    FilterControlRow* lowPassRow() const { return lowPass_; }
    // The rows side by side (standard, wide) or stacked (compact).
    bool filterRowsStacked() const;
    TonalBandEditor* bandEditor() const { return editor_; }
    // Where the Dynamic EQ section goes.
    QWidget* dynamicEQSlot() const { return dynEqSlot_; }
    DynamicEQSection* dynamicEQSection() const { return dynEq_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void placeOverlays();
    void writeBands(std::vector<model::EQBandParam> bands);
    playback::MonitoringControls& player_;
    EQCardInputs inputs_;
    EQCardActions actions_;
    playback::EQAnalyzerMode analyzerMode_ = playback::EQAnalyzerMode::post;
    std::string selectedTonalBand_ = "m";
    kit::InfoDot* help_ = nullptr;
    EQPaintedButton* reference_ = nullptr;
    kit::VelmarStatePanel* analyzing_ = nullptr;
    QWidget* plotArea_ = nullptr;
    LiveEQAnalyzer* plot_ = nullptr;
    EQPlotToolbar* toolbar_ = nullptr;
    kit::VelmarStatePanel* analyzerOff_ = nullptr;
    QBoxLayout* rows_ = nullptr;
    FilterControlRow* highPass_ = nullptr;
    FilterControlRow* lowPass_ = nullptr;
    TonalBandEditor* editor_ = nullptr;
    QWidget* dynEqSlot_ = nullptr;
    DynamicEQSection* dynEq_ = nullptr;
};

}  // namespace velmar::ui::tone
