#pragma once
// The Dynamics card's arithmetic as plain values: which sub-tab's processor is at work, the
// compression readout, the Low-End Leveler's knob texts, range strip and Smart markers, the bass
// gain-reduction meter's state, colour and bar, the reduction history's scale and curve, and the
// Impact knobs' mapping and texts. Nothing here reads the model or the engine; the views hand in
// what they read, so the rules are tested on numbers.
#include <QPointF>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/documents/smart_recommendation_state.h"
#include "model/processing/live_settings.h"
#include "settings/smart_baseline.h"
#include "ui/kit/meter_chrome.h"
#include "ui/main/workspace_enums.h"

namespace velmar::ui::studio::dynamics {

using main::DynamicsSubtab;

// ---- Sub-tabs ----

// Whether the processor behind a tab changes the sound: switched on, and an amount strictly above
// 0.005 (Impact counts magnitudes; Transient/Sustain counts any channel away from neutral).
bool dynamicsTabIsActive(DynamicsSubtab tab, const model::LiveSettings& settings);
// The dot over a tab: active and not the selected one.
bool dynamicsTabShowsDot(DynamicsSubtab tab, DynamicsSubtab selected, const model::LiveSettings& settings);
QString dynamicsTabSymbol(DynamicsSubtab tab);
QString dynamicsTabTooltip(DynamicsSubtab tab);

// ---- Compression ----

// Both stages at or below 0.01.
bool compressionStagesOff(double stage1, double stage2);
// The readout: Bypassed, Off, "—" unless the mastered side plays, "0.0" below 0.05 dB, else
// "−3.3" (minus sign U+2212, one decimal).
kit::MeterState compressionReadout(bool enabled, double stage1, double stage2, bool playingMastered, float reductionDB);
// Playing, the mastered side heard, not the reference.
bool compressionPlayingMastered(bool playing, bool mastered, bool reference);

// ---- Low-End Leveler ----

// "OFF" below 0.01, else the whole percent (truncated) with "%".
QString levelerStrengthText(double amount);
QString levelerMaxReductionText(double db);
// The crossover truncated to whole hertz, with " Hz".
QString levelerCrossoverText(double hz);
// Knob positions of the settings, and back.
double levelerMaxReductionPosition(double db);
double levelerMaxReductionFromPosition(double position);
double levelerCrossoverPosition(double hz);
double levelerCrossoverFromPosition(double position);
// The range strip: the crossover limited to 50…250 Hz, its whole hertz, and its place on the
// 20…250 Hz axis.
double levelerRangeHz(double hz);
int levelerRangeWholeHz(double hz);
double levelerRangeFraction(double hz);
// The delta chip can be pressed from Strength 0.01 on.
bool levelerDeltaAvailable(double amount);
// The tint of the leveler's marks: amber while compressor stage 1 is "punchy".
bool levelerTintIsWarn(const std::string& compressionMode);

// Smart markers: Strength from the quick control's Smart value, limited to 0…1; Max Reduction and
// Crossover from the recommendation, none while dynamics is blocked, without one, or when the
// position falls outside 0…1 or is not a number.
std::optional<double> levelerStrengthMarker(std::optional<double> smartAmount);
std::optional<double> levelerMaxReductionMarker(const std::optional<model::SmartRecommendationState>& recommendation,
                                                const settings::SmartSections& blocked);
std::optional<double> levelerCrossoverMarker(const std::optional<model::SmartRecommendationState>& recommendation,
                                             const settings::SmartSections& blocked);
// An Impact knob's marker: the position when it is a number within 0…1, else none.
std::optional<double> impactMarker(std::optional<double> position);

// The low-band Impact sub-cards' sentence: below −0.01 the lowering one, above +0.01 the raising
// one, else "Unchanged from the input.".
QString lowBandDescription(bool sustain, double value);

// ---- Bass gain-reduction meter ----

enum class BassMeterRole { tint, warn, danger };
// Strength at or below 0.01 counts as off here (the knob already reads 1 % at 0.01).
kit::MeterState bassMeterState(bool enabled, double strength, bool playing, float reductionDB);
// The bar's value: the reduction while the reading is a zero or a value, else 0.
float bassMeterBarValue(const kit::MeterState& state, float reductionDB);
// The scale: the maximum reduction, at least 0.5 dB.
float bassMeterScale(float maxReductionDB);
double bassMeterBarFraction(float barValue, float scale);
// Above 6 dB danger, above 3 dB warn, else the tint.
BassMeterRole bassMeterRole(float reductionDB);
// The reading is coloured for a zero or a value, dim otherwise.
bool bassMeterReadingColoured(const kit::MeterState& state);
// "—", "Off", "Bypassed", or "4.3 of 3.0 decibels".
QString bassMeterAccessibleValue(const kit::MeterState& state, float barValue, float scale);

// ---- Reduction history ----

// The largest sample and the ceiling, at least 0.5 dB.
float bassHistoryScaleTop(const std::vector<float>& history, float maxReductionDB);
bool bassHistoryHasData(const std::vector<float>& history);
// "Recent playback" while playing, "Last playback" with data, else "Play to measure".
QString bassHistoryStatus(bool playing, bool hasData);
// Top to bottom: "0", half the top ("%.1f"), the top ("%.1f dB").
std::array<QString, 3> bassHistoryScaleLabels(float scaleTop);
// The curve's points on a canvas `width` × `height`: spread over the full width, the reduction
// hanging down from the top; none without data.
std::vector<QPointF> bassHistoryPoints(const std::vector<float>& history, float scaleTop, double width, double height);
QString bassHistoryAccessibleLabel(float scaleTop);
QString bassHistoryAccessibleValue(const std::vector<float>& history);

// ---- Impact ----

double impactPosition(double setting);
double impactFromPosition(double position);
// "+35%", "+0%", "0%" for −0.004, "-1%" for −0.005 (halves away from zero).
QString impactDisplay(double setting);
// The band's live gain, 0 dB when the engine published fewer gains.
float impactBandGain(const std::vector<float>& gains, int band);

}  // namespace velmar::ui::studio::dynamics
