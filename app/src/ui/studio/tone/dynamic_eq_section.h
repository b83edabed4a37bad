#pragma once
// The EQ card's Dynamic EQ section: the header (title, badge, help, Adaptive Balance, delta chip,
// Reset behind its alert), six band tiles (DEPTH knob, Solo), the live gain-reduction meters, the
// "Advanced detector" row and the editor of the selected band. It owns no settings: the host
// hands in the values (DynamicEQValues) and takes every change back through DynamicEQActions;
// every change of a setting is preceded by one onBeginEdit (the host's undo step), solo and delta
// listening take none (monitoring only). It keeps only view state: the selected band (0), the
// advanced area (closed). Main thread only.
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <functional>
#include <optional>
#include <vector>

#include "model/processing/dynamic_eq.h"
#include "model/processing/precision_settings.h"
#include "playback/monitoring/monitoring_controls.h"
#include "scheduling/latest_throttle.h"
#include "ui/kit/motion.h"
#include "ui/studio/tone/dynamic_eq_rules.h"

class QMessageBox;
class QPainter;

namespace velmar::ui::viz {
class OnScreenWatch;
}  // namespace velmar::ui::viz

namespace velmar::ui::kit {
class HeightReveal;
class OpacityFade;
}  // namespace velmar::ui::kit

namespace velmar::ui::kit {
class Knob;
class ListenChip;
class InfoDot;
class TextLabel;
class VelmarDisclosureLabel;
class PillSelector;
}  // namespace velmar::ui::kit

namespace velmar::ui::tone {

class EQPaintedButton;
class EQModeTrack;

struct DynamicEQValues {
    std::array<double, DYN_EQ_BAND_COUNT> amounts{};
    std::vector<double> sensitivity;
    std::vector<double> rangeDB;
    std::vector<model::DynamicEQResponse> response;
    std::vector<double> q;
    std::vector<model::DynamicEQBandType> type;
    std::vector<model::DynamicEQBandMode> mode;
    std::vector<double> freq;
    model::PrecisionSettings precision;
    std::optional<int> soloBand;
    bool deltaListen = false;
    bool adaptiveBalanceOn = false;
    friend bool operator==(const DynamicEQValues&, const DynamicEQValues&) = default;
};

// An empty action is an absent one: no Adaptive Balance button without onAdaptiveBalance.
struct DynamicEQActions {
    std::function<void(int band, double amount)> setAmount;
    std::function<void(std::vector<double>)> setSensitivity;
    std::function<void(std::vector<double>)> setRangeDB;
    std::function<void(std::vector<model::DynamicEQResponse>)> setResponse;
    std::function<void(std::vector<double>)> setQ;
    std::function<void(std::vector<model::DynamicEQBandType>)> setType;
    std::function<void(std::vector<model::DynamicEQBandMode>)> setMode;
    std::function<void(std::vector<double>)> setFreq;
    std::function<void(model::PrecisionSettings)> setPrecision;
    std::function<void(std::optional<int>)> setSoloBand;
    std::function<void(bool)> setDeltaListen;
    std::function<void()> onToggleDelta;
    std::function<void()> onBeginEdit;
    std::function<void()> onAdaptiveBalance;
};

// One band's live meter: the capsule (track, border, bar, hold tick) and the signed readout.
class DynEqBandGRMeter final : public QWidget {
    Q_OBJECT
public:
    explicit DynEqBandGRMeter(QWidget* parent = nullptr);
    ~DynEqBandGRMeter() override;
    void setValues(const QString& name, kit::Rgba color, kit::AdaptiveColor ink, double rangeDB, double amount,
                   bool dimmed, double gr, double hold);
    const DynEqMeterLook& look() const { return look_; }
    QSize sizeHint() const override { return QSize(60, 18); }
    // The capsule's rectangle (4 points high, full width).
    QRectF capsuleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The track, bar and hold tick.
    void paintCapsule(QPainter& p, kit::ColorScheme scheme, const QRectF& r, double w);
    QString name_;
    kit::Rgba color_;
    kit::AdaptiveColor ink_;
    DynEqMeterLook look_;
    struct Track;
    std::unique_ptr<Track> track_;  // the capsule's empty track, kept as a picture
};

// The six meters on the engine's smoothed gain changes, at most one list per 33 ms, and none while
// the row shows nowhere on screen.
class DynEqGRMeterRow final : public QWidget {
    Q_OBJECT
public:
    explicit DynEqGRMeterRow(playback::MonitoringControls& player, QWidget* parent = nullptr);
    ~DynEqGRMeterRow() override;
    void setSettings(std::array<double, DYN_EQ_BAND_COUNT> amounts, std::vector<double> ranges,
                     std::optional<int> soloBand);
    const DynEqGRHold& values() const { return hold_; }
    DynEqBandGRMeter* meter(int band) const { return meters_[std::size_t(dynEqClampBand(band))]; }
    // One received list, as the throttle hands it on.
    void take(const std::vector<float>& values);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void receive(const std::vector<float>& values);
    void push();
    playback::MonitoringControls& player_;
    std::array<DynEqBandGRMeter*, DYN_EQ_BAND_COUNT> meters_{};
    std::array<double, DYN_EQ_BAND_COUNT> amounts_{};
    std::vector<double> ranges_;
    std::optional<int> solo_;
    DynEqGRHold hold_;
    scheduling::LatestThrottle<std::vector<float>> throttle_;
    viz::OnScreenWatch* screen_ = nullptr;
};

// The editor of one band's detector.
class DynamicEQBandEditor final : public QWidget {
    Q_OBJECT
public:
    explicit DynamicEQBandEditor(QWidget* parent = nullptr);
    void setBand(int band, const DynamicEQValues& values);
    int band() const { return band_; }
    std::function<void(const std::function<void(DynamicEQValues&)>&)> write;  // the section's writer
    std::function<void()> onBeginEdit;

    kit::PillSelector* actionSelector() const { return action_; }
    kit::PillSelector* targetSelector() const { return target_; }
    QString noteText() const;
    kit::Knob* sensitivityKnob() const { return sensitivity_; }
    kit::Knob* rangeKnob() const { return range_; }
    kit::Knob* freqKnob() const { return freq_; }
    kit::Knob* responseKnob() const { return response_; }
    EQModeTrack* modeTrack() const { return modes_; }
    // The opacity of the SENSITIVITY and RESPONSE knobs (0.38 in Fixed mode).
    double detectorKnobOpacity() const;

    void chooseAction(model::DynamicEQDirection direction);
    void chooseTarget(model::DynamicEQRouting routing);
    void chooseMode(model::DynamicEQBandMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relook();
    void editPrecision(const std::function<void(model::PrecisionSettings&, std::size_t band)>& edit);
    int band_ = 0;
    DynamicEQValues values_;
    bool looked_ = false;  // a band was shown
    kit::TextLabel* name_;
    kit::TextLabel* range_label_;
    QWidget* dot_;
    kit::PillSelector* action_;
    kit::PillSelector* target_;
    kit::TextLabel* note_;
    kit::Knob* sensitivity_;
    kit::Knob* range_;
    kit::Knob* freq_;
    kit::Knob* response_;
    EQModeTrack* modes_;
    kit::TextLabel* modeLabel_;
};

class DynEqBandTile;

class DynamicEQSection final : public QWidget {
    Q_OBJECT
public:
    explicit DynamicEQSection(playback::MonitoringControls& player, QWidget* parent = nullptr);
    ~DynamicEQSection() override;

    void setValues(const DynamicEQValues& values);
    void setActions(DynamicEQActions actions);
    const DynamicEQValues& values() const { return values_; }

    int selectedBand() const { return selected_; }
    void selectBand(int band);
    bool advancedOpen() const { return advanced_; }
    void setAdvancedOpen(bool open);

    // Parts.
    QWidget* tile(int band) const;
    kit::Knob* depthKnob(int band) const;
    EQPaintedButton* soloButton(int band) const;
    // The tile's opacity (0.42 while another band is soloed) and whether it is drawn selected.
    double tileOpacity(int band) const;
    // How far the tile draws its selected fill and border (0 … 1): a selection change moves it with
    // the tab fade (a knob drag, Solo, a tonal node) or the disclosure motion (a tap on the tile).
    double tileSelection(int band) const;
    void tapTile(int band);
    DynEqGRMeterRow* meters() const { return meters_; }
    kit::VelmarDisclosureLabel* advancedRow() const { return disclosure_; }
    DynamicEQBandEditor* editor() const { return editor_; }
    EQPaintedButton* adaptiveBalanceButton() const { return balance_; }
    QString adaptiveBalanceText() const;
    kit::ListenChip* deltaChip() const { return delta_; }
    EQPaintedButton* resetButton() const { return reset_; }
    kit::InfoDot* help() const { return help_; }
    // The open "Reset Dynamic EQ?" alert, if any (non-blocking).
    QMessageBox* resetAlert() const { return alert_; }
    // What the alert's "Reset Dynamic EQ" does: every band off, the defaults back, one undo step.
    void resetDynamicEQ();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class DynEqBandTile;
    void refresh();
    void write(const std::function<void(DynamicEQValues&)>& change);
    void toggleSolo(int band);
    void askReset();
    playback::MonitoringControls& player_;
    DynamicEQValues values_;
    bool valuesShown_ = false;
    DynamicEQActions actions_;
    int selected_ = 0;
    bool advanced_ = false;
    kit::MotionToken selectionMotion_ = kit::Motion::tabFade;
    kit::InfoDot* help_ = nullptr;
    EQPaintedButton* balance_ = nullptr;
    kit::ListenChip* delta_ = nullptr;
    EQPaintedButton* reset_ = nullptr;
    std::array<DynEqBandTile*, DYN_EQ_BAND_COUNT> tiles_{};
    DynEqGRMeterRow* meters_ = nullptr;
    kit::VelmarDisclosureLabel* disclosure_ = nullptr;
    DynamicEQBandEditor* editor_ = nullptr;
    // The editor opens and shuts with the disclosure motion; a new band fades its editor in.
    std::unique_ptr<kit::HeightReveal> editorReveal_;
    std::unique_ptr<kit::OpacityFade> editorFade_;
    int editorBand_ = 0;
    QPointer<QMessageBox> alert_;
};

}  // namespace velmar::ui::tone
