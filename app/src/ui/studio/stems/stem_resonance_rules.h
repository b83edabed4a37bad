#pragma once
// The Resonance tab's rules as plain values: when the stem's suppressor acts, the three knobs'
// positions, stored values and texts, the DETECTION and RESPONSE choices with their descriptions,
// and the resonance map's working range (band count, log axis, handle drags), live readout and
// bar fills. No widgets and no model: the tab and its tests read them alike.
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/source/stem.h"

namespace velmar::ui::studio::stems {

// The suppressor acts above this amount.
inline constexpr double RESONANCE_ACTIVE_ABOVE = 0.005;
// MAX CUT's range, dB, and its double-click value.
inline constexpr double RESONANCE_MAX_CUT_TOP_DB = 9.0;
inline constexpr double RESONANCE_MAX_CUT_RESET_DB = 3.0;
// FOCUS's double-click value and the band Q it spans.
inline constexpr double RESONANCE_FOCUS_RESET = 0.2;
inline constexpr double RESONANCE_Q_LOW = 1.25;
inline constexpr double RESONANCE_Q_HIGH = 5.0;
// The working range's defaults and the map's frequency axis, Hz.
inline constexpr double RESONANCE_DEFAULT_LOW_HZ = 200.0;
inline constexpr double RESONANCE_DEFAULT_HIGH_HZ = 8000.0;
inline constexpr double RESONANCE_AXIS_LOW_HZ = 40.0;
inline constexpr double RESONANCE_AXIS_HIGH_HZ = 18000.0;
// A readout below this many dB of total cut reads "0.0"; above it, it is drawn as a warning.
inline constexpr double RESONANCE_READOUT_FLOOR_DB = 0.05;
inline constexpr int RESONANCE_BANDS = 9;

bool resonanceActive(double resonance);

// SENSITIVITY: "OFF" while inactive, else the whole percentage ("50%").
QString resonanceSensitivityText(double resonance);
// The status chip: "ACTIVE" or "OFF".
QString resonanceStatusText(double resonance);

// MAX CUT: the knob position of a cut and the cut a position stores (0..9 dB in tenths,
// halves away from zero).
double resonanceMaxCutPosition(double maxReductionDB);
double resonanceMaxCutFromPosition(double position);
QString resonanceMaxCutText(double maxReductionDB);

// FOCUS: the band Q of a focus (clamped to 0..1 first) and its text "Q 2.0".
double resonanceFocusQ(double focus);
QString resonanceFocusText(double focus);

// One choice of the DETECTION or RESPONSE selector.
struct ResonanceChoice {
    std::string value;
    QString label;
    QString description;
    QString tooltip;
};
const std::vector<ResonanceChoice>& resonanceDetectionChoices();
const std::vector<ResonanceChoice>& resonanceResponseChoices();
// The choice a stored text shows: its own, else the default's ("balanced", "natural").
const ResonanceChoice& resonanceDetectionShown(const std::string& mode);
const ResonanceChoice& resonanceResponseShown(const std::string& response);

// ---- The resonance map ----

// The nine fixed band centres the live chain measures, whatever the working range.
const std::array<double, RESONANCE_BANDS>& resonanceMapCentres();
// The centres inside low..high (both ends included).
int resonanceBandsInRange(double lowHz, double highHz);
// "N/9 BANDS".
QString resonanceRangeHint(double lowHz, double highHz);
// Whether the range differs from 200 Hz..8 kHz (exact comparisons): the reset button shows.
bool resonanceRangeChanged(double lowHz, double highHz);
// "%.0f Hz" below 1000 Hz, else "%.1f kHz".
QString resonanceHzLabel(double hz);

// x of a frequency on a plot `width` wide, log 40 Hz..18 kHz (outside: the nearer edge).
double resonanceAxisX(double hz, double width);
// The frequency under x on a plot `width` wide (a width below 1 counts as 1).
double resonanceAxisHz(double x, double width);
// Which end a drag starting at `startX` moves: the low end when it is at least as near.
bool resonanceDragMovesLow(double startX, double lowX, double highX);
// The end a drag to `hz` stores: the low end at most half the high end and at least 40 Hz, the
// high end at least twice the low end and at most 18 kHz.
double resonanceDraggedLowHz(double hz, double highHz);
double resonanceDraggedHighHz(double hz, double lowHz);

// The live total-cut readout: "Off" while inactive, "0.0" below 0.05 dB, else "−2.3" (U+2212);
// `warning` while active and above 0.05 dB.
struct ResonanceReadout {
    QString text;
    bool warning = false;
};
ResonanceReadout resonanceReadout(double resonance, double totalCutDB);

// One band's bar: the fill fraction of the slot, none when the band is outside the range or the
// fraction is 0.01 or less. Full scale is the MAX CUT, at least 1 dB; square-root scale.
std::optional<double> resonanceBarFill(double cutDB, double maxReductionDB, bool inRange);
// The fill's height in a slot `slotHeight` tall: at least 5 points.
double resonanceBarHeight(double fill, double slotHeight);

// The footer's sentence.
QString resonanceFooterText(double resonance);

}  // namespace velmar::ui::studio::stems
