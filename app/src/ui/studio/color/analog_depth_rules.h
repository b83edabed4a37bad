#pragma once
// The rules of the Analog Depth module and its live activity meter as plain values: the era
// texts, the knobs' readouts and the square-root DEPTH dial, the Smart markers, when the meter
// runs, the two lanes' readouts and levels, the meter's accessible value, and the heat trail's
// history and bar geometry. Holds no widgets, so everything is tested on numbers.
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "model/documents/smart_recommendation_state.h"
#include "model/processing/resonance_notch.h"
#include "settings/smart_baseline.h"

namespace velmar::ui::studio::color {

// ---- The module ----

// In selector order.
inline constexpr std::array<model::AnalogDepthEra, 4> kAnalogDepthEras = {
    model::AnalogDepthEra::modern, model::AnalogDepthEra::console, model::AnalogDepthEra::tape,
    model::AnalogDepthEra::vintage};
QString analogDepthEraLabel(model::AnalogDepthEra era);    // "Console"
QString analogDepthEraTooltip(model::AnalogDepthEra era);

// Below this stored depth the DEPTH readout says "OFF".
inline constexpr double ANALOG_DEPTH_OFF_BELOW = 0.01;
// Above this stored depth (with the circuit on) the activity meter runs.
inline constexpr double ANALOG_DEPTH_METER_ABOVE = 0.005;
// The body's opacity while the circuit is bypassed.
inline constexpr double ANALOG_DEPTH_BYPASSED_OPACITY = 0.42;

// The DEPTH dial is a square-root dial: position = √value, value = position².
double analogDepthPosition(double value);
double analogDepthFromPosition(double position);
// "OFF" below 0.01, else the whole percent (halves away from zero) and "%".
QString analogDepthReadout(double value);
// WEIGHT, DIMENSION, MOTION: value × 100 rounded, "%".
QString analogPercentReadout(double value);
bool analogDepthMeterEnabled(bool circuitOn, double depth);
QString analogDepthBypassTooltip(bool circuitOn);

// DEPTH: the quick control's Smart value clamped to 0…1 and square-rooted; none without one.
std::optional<double> analogDepthSmartMarker(std::optional<double> smartRaw);
enum class AnalogLinearKnob { weight, dimension, motion };
// The linear knobs: none while Color is blocked, without a recommendation, or when its field is
// absent, not finite or outside 0…1.
std::optional<double> analogLinearSmartMarker(AnalogLinearKnob knob,
                                              const std::optional<model::SmartRecommendationState>& recommendation,
                                              const settings::SmartSections& blocked);

// ---- The activity meter ----

struct ActivityLane {
    QString readout;
    double level = 0.0;  // 0…1
    bool operator==(const ActivityLane&) const = default;
};
inline constexpr double DENSITY_FULL_RATIO = 0.08;
inline constexpr double MOTION_FULL_DB = 2.0;
// Idle: "—" with the circuit on, "Off" with it off; live: the reading.
ActivityLane densityLane(bool enabled, bool playing, double densityRatio);
ActivityLane motionLane(bool enabled, bool playing, double motionDB);
// "Idle" unless the lanes are live, else "Density 3.2 percent, motion 0.50 decibels".
QString analogDepthAccessibleValue(bool enabled, bool playing, double densityRatio, double motionDB);
// The readout is tinted with the lane colour above this level.
inline constexpr double LANE_TINT_ABOVE = 0.01;

// ---- The heat trail ----

inline constexpr int HEAT_TRAIL_BARS = 48;
inline constexpr double HEAT_TRAIL_STEP_SECONDS = 0.05;
// Its repaints, on the display beats the meters and plots draw on.
inline constexpr double HEAT_TRAIL_REPAINT_SECONDS = 1.0 / 30.0;

// The trail's own history: 48 samples, oldest first. The key (live and not reduce motion) starts
// and stops the stepping; whenever it turns false the history is back at zeros.
class ActivityHeatTrailModel {
public:
    ActivityHeatTrailModel();
    // Every new level is kept (clamped to 0…1) for the next step.
    void setLevel(double level);
    // Returns whether the trail should step (the key). A key that turns false clears the
    // history; one that turns true samples the current level at once.
    bool setState(bool active, bool reduceMotion);
    // One 50 ms step: drops the oldest sample and appends the latest level.
    void step();
    bool stepping() const { return key_; }
    const std::vector<double>& history() const { return history_; }
    double latestLevel() const { return latestLevel_; }
    // What the bars show: with reduce motion 48 copies of the level while active (else zeros);
    // otherwise the history.
    std::vector<double> displayValues() const;

private:
    std::vector<double> history_;
    double level_ = 0.0;
    double latestLevel_ = 0.0;
    bool active_ = false;
    bool reduceMotion_ = false;
    bool key_ = false;
};

struct HeatTrailBar {
    double x = 0.0, y = 0.0, width = 0.0, trackHeight = 0.0;
    double barHeight = 0.0;   // 0: no level bar
    double opacity = 0.0;     // of the level bar
};
// Bar width max((W − 100) / 48, 2); bar i at x = 3 + i × (width + 2), the track 3 pt down and
// max(H − 6, 1) high; a level bar of max(T × √v, 3) above 0.005, at 0.42 + 0.58 × v opacity.
HeatTrailBar heatTrailBar(int index, double value, double width, double height);

}  // namespace velmar::ui::studio::color
