#pragma once
// The live circuit activity of Analog Depth: two lanes (DENSITY, the share of the signal the
// circuit adds or changes; MOTION, the transient rounding in dB), each a readout over a heat
// trail of 48 bars that steps every 50 ms on the display clock. `AnalogDepthActivityMeter` draws
// plain values; `AnalogDepthLiveMeter` feeds it from the playback engine's published readouts.
// Main thread only.
#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

#include "playback/monitoring/paced_display_ticks.h"
#include "ui/studio/color/analog_depth_rules.h"

class QPainter;

namespace velmar::playback {
class RealtimeEngine;
}

namespace velmar::ui::kit {
class TextLabel;
}

namespace velmar::ui::viz {
class OnScreenWatch;
}

namespace velmar::ui::studio::color {

// One lane's scrolling bar row. Its history lives with the widget and starts from zeros.
class ActivityHeatTrail final : public QWidget {
    Q_OBJECT
public:
    // `color` is resolved at paint time. `clock` none: the application's display clock.
    ActivityHeatTrail(std::function<QColor()> color, QWidget* parent = nullptr,
                      std::shared_ptr<playback::DisplayClockInterface> clock = nullptr);
    void setLevel(double level);
    void setActive(bool active);
    const ActivityHeatTrailModel& trail() const { return trail_; }
    bool stepping() const { return ticks_.active(); }
    // Off screen (scrolled away, under the pinned section, or the meter hidden) the trail keeps
    // stepping and taking levels, so the history it shows when it comes back is the audio's, but
    // asks for no repaints; back on screen it repaints once.
    void setOnScreen(bool onScreen);
    // Whether a repaint waits for the next beat (the tests' look).
    bool repaintPending() const { return repaints_.active(); }
    QSize sizeHint() const override { return {196, 25}; }
    // The still parts of a trail of `size` (its sink and its bars' tracks), as it draws them.
    static void paintGround(QPainter& painter, QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateKey();
    void repaintOnBeat();
    std::function<QColor()> color_;
    ActivityHeatTrailModel trail_;
    playback::PacedDisplayTicks ticks_;
    // The trail steps 20 times a second and its level changes ten times a second, neither on the
    // beats the meters and the plots draw on (30 a second): its repaint waits for the next beat
    // and joins that pass instead of taking a pass and a screen flush of its own.
    playback::PacedDisplayTicks repaints_;
    bool dirty_ = false;
    bool active_ = false;
    bool onScreen_ = true;
};

class AnalogDepthActivityMeter final : public QWidget {
    Q_OBJECT
public:
    explicit AnalogDepthActivityMeter(QWidget* parent = nullptr,
                                      std::shared_ptr<playback::DisplayClockInterface> clock = nullptr);
    void setValues(bool enabled, bool playing, double densityRatio, double motionDB);
    // A reading while the meter shows nowhere: the trails alone take it, so the history they show
    // when the meter comes back is the audio's; the readouts catch up then through setValues.
    void setTrailValues(bool enabled, bool playing, double densityRatio, double motionDB);

    QString densityReadout() const;
    QString motionReadout() const;
    ActivityLane densityLaneValue() const { return density_; }
    ActivityLane motionLaneValue() const { return motion_; }
    ActivityHeatTrail& densityTrail() const { return *densityTrail_; }
    ActivityHeatTrail& motionTrail() const { return *motionTrail_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::TextLabel* densityText_ = nullptr;
    kit::TextLabel* motionText_ = nullptr;
    ActivityHeatTrail* densityTrail_ = nullptr;
    ActivityHeatTrail* motionTrail_ = nullptr;
    ActivityLane density_, motion_;
    QString accessibleValue_;
};

// The meter over the engine: its playing state and the two Analog Depth readouts.
class AnalogDepthLiveMeter final : public QWidget {
    Q_OBJECT
public:
    AnalogDepthLiveMeter(playback::RealtimeEngine& engine, QWidget* parent = nullptr);
    // The circuit is on and its amount is above the meter threshold.
    void setCircuitLive(bool enabled);
    AnalogDepthActivityMeter& meter() const { return *meter_; }
    // How many times the readouts read the engine (the tests' count).
    int refreshCount() const { return refreshes_; }

private:
    void refresh();
    void reading();
    playback::RealtimeEngine& engine_;
    AnalogDepthActivityMeter* meter_ = nullptr;
    viz::OnScreenWatch* screen_ = nullptr;
    bool enabled_ = false;
    int refreshes_ = 0;
};

}  // namespace velmar::ui::studio::color
