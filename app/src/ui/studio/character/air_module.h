#pragma once
// The Air panel of the Character card: the "AIR" header with its bypass and delta-listen chips,
// then four tiles: the AIR amount, MAX DEPTH and SELECTIVITY dials and the live Flutter meter (a
// 24-segment ribbon under its reading). The meter follows the engine's published reduction and
// repaints alone on each tick; the dials follow the settings. Main thread only.
#include <QWidget>

#include <array>

#include "ui/studio/character/panel_rules.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::kit {
class Knob;
class ListenChip;
class MeterChromeHeader;
class TextLabel;
class VelmarBypassChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::studio::character {

// The inputs of the Flutter meter, as the panel reads them.
struct AirFlutterInputs {
    bool enabled = false;
    bool bypassed = false;
    bool isPlaying = false;
    float reductionDB = 0;
    float ceilingDB = 6;
    bool active() const { return enabled && !bypassed && isPlaying; }
};

// The segmented ribbon: a capsule of AIR_PIP_COUNT segments, lit by the reduction's share of the
// ceiling, the lit ones from the nineteenth on in the warning colour while it runs hot.
class AirFlutterRibbon final : public QWidget {
    Q_OBJECT
public:
    explicit AirFlutterRibbon(QWidget* parent = nullptr);
    void setInputs(const AirFlutterInputs& inputs);
    const AirFlutterInputs& inputs() const { return inputs_; }
    int litCount() const;
    bool hot() const;
    int paintCount() const { return paints_; }
    QSize sizeHint() const override { return {240, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AirFlutterInputs inputs_;
    int paints_ = 0;
};

// The meter as a whole: its reading row, the ribbon and the 0 … MAX scale.
class AirFlutterMeterView final : public QWidget {
    Q_OBJECT
public:
    explicit AirFlutterMeterView(QWidget* parent = nullptr);
    void setInputs(const AirFlutterInputs& inputs);
    AirFlutterReading reading() const;
    kit::MeterChromeHeader& header() const { return *header_; }
    AirFlutterRibbon& ribbon() const { return *ribbon_; }
    QString scaleText() const;

private:
    kit::MeterChromeHeader* header_ = nullptr;
    AirFlutterRibbon* ribbon_ = nullptr;
    kit::TextLabel* scaleMax_ = nullptr;
};

class AirModule final : public QWidget {
    Q_OBJECT
public:
    enum class Dial { amount, maxDepth, selectivity };

    explicit AirModule(document::AppModel& model, QWidget* parent = nullptr);

    kit::Knob& knob(Dial dial) const { return *knobs_[size_t(dial)]; }
    kit::VelmarBypassChip& bypassChip() const { return *bypass_; }
    kit::ListenChip& listenChip() const { return *listen_; }
    AirFlutterMeterView& meter() const { return *meter_; }
    // How many times the dial tiles were refreshed (a meter tick leaves this alone).
    int controlRefreshes() const { return refreshes_; }
    void refresh();
    // Reads the engine again into the meter only.
    void refreshMeter();

private:
    void toggleBypass();
    document::AppModel& model_;
    std::array<kit::Knob*, 3> knobs_{};
    kit::VelmarBypassChip* bypass_ = nullptr;
    kit::ListenChip* listen_ = nullptr;
    AirFlutterMeterView* meter_ = nullptr;
    int refreshes_ = 0;
};

}  // namespace velmar::ui::studio::character
