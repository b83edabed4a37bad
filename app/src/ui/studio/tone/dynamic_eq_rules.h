#pragma once
// The Dynamic EQ section's pure rules: the six bands' texts, the DEPTH knob's squared scale and its
// text, the band of a tonal node, the band editor's knob scales and texts, the padded list writes,
// and the gain-reduction meters' hold and look. No widgets.
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <string_view>
#include <vector>

#include "model/processing/dynamic_eq.h"

namespace velmar::ui::tone {

inline constexpr int DYN_EQ_BAND_COUNT = 6;

// "LOW", "LOW-MID", …; "20–180 Hz", …; the tiles' help texts; the tonal node of each band.
QStringList dynEqTileNames();
QStringList dynEqTileRanges();
QStringList dynEqHelps();
std::string_view dynEqNodeId(int band);
// A band index limited to 0…5.
int dynEqClampBand(int band);

// The DEPTH knob: position √amount (a negative or non-finite amount counts as 0), amount = position².
double dynEqDepthPosition(double amount);
double dynEqAmountFromPosition(double position);
// "OFF" at or below 0.01 (and for NaN), else the amount (limited to 1) in whole percent, rounded.
QString dynEqDepthText(double amount);

// The Dynamic EQ band at the place of a tonal node (0 for anything unknown): the id's last
// non-empty part after "-" — hp, ls → 0; lm, b1 → 1; m, b2 → 2; pr → 3; hm, b3 → 4; hs, lp → 5.
int dynEqIndex(std::string_view tonalId);

// Band editor knobs.
// Sensitivity in whole percent, limited to 0…100 and truncated ("57%" for 0.579, "58%" for 0.58
// whose product is 57.999… in binary; NaN "0%").
QString dynEqSensitivityText(double sensitivity);
// RANGE: dB = 1 + 11·position; position limited to 0…1; "%.1f dB".
double dynEqRangePosition(double db);
double dynEqRangeFromPosition(double position);
QString dynEqRangeText(double db);
// FREQ on a logarithmic axis over the band's detector range.
double dynEqFreqPosition(int band, double hz);
double dynEqFreqFromPosition(int band, double position);
// RESPONSE: position·2 rounded (halves away from zero) into smooth, balanced, fast; and back.
model::DynamicEQResponse dynEqResponseFromPosition(double position);
double dynEqResponsePosition(model::DynamicEQResponse response);
// The raw word with a capital first letter ("Balanced", "Dynamic", "Stereo").
QString dynEqCapitalised(std::string_view word);
// "Lift capped at +3 dB" for boost, else "Cut up to Range".
QString dynEqActionNote(model::DynamicEQDirection direction);

// One entry of a per-band list, or the fallback outside it.
template <class T>
T dynEqEntry(const std::vector<T>& list, int index, T fallback) {
    return index >= 0 && std::size_t(index) < list.size() ? list[std::size_t(index)] : fallback;
}
// The list padded to six entries with `fill` (longer lists keep their tail), entry `index` set.
template <class T>
std::vector<T> dynEqWithEntry(std::vector<T> list, int index, T value, T fill) {
    while (list.size() < std::size_t(DYN_EQ_BAND_COUNT)) list.push_back(fill);
    if (index >= 0 && std::size_t(index) < list.size()) list[std::size_t(index)] = value;
    return list;
}

// The meter row's live values and holds (engine sign: positive = cut). Each received list
// becomes the live values; a hold is replaced by a value at least as large, else decays by 8 %.
struct DynEqGRHold {
    std::vector<float> live = std::vector<float>(DYN_EQ_BAND_COUNT, 0.0f);
    std::vector<float> hold = std::vector<float>(DYN_EQ_BAND_COUNT, 0.0f);
    void start(const std::vector<float>& current);
    void receive(const std::vector<float>& values);
    float liveAt(int band) const { return dynEqEntry(live, band, 0.0f); }
    float holdAt(int band) const { return dynEqEntry(hold, band, 0.0f); }
};

// What one band's meter shows.
struct DynEqMeterLook {
    bool active = false;   // depth above 0.01
    bool working = false;  // active and |gr| above 0.05 dB
    QString text;          // "Off", "0.0 dB" or the negated change, "%+.1f dB"
    double fraction = 0;   // bar: |gr| / max(range, 1), limited to 0…1
    double holdFraction = 0;
    double barOpacity = 0;      // 0.95 working, 0.4 otherwise (0 without a bar)
    double tickOpacity = 0;     // 0 without a tick
    double capsuleOpacity = 1;  // 1 active, 0.45 not
    double meterOpacity = 1;    // 0.42 while another band is soloed
    QString accessibleValue;    // "%.1f decibels" or "off"
    double textGR = 0;          // the change the texts were written for
    bool showsBar() const { return fraction > 0.0; }
    bool showsTick() const { return holdFraction > 0.02; }
    // The bar's width (at least 2 points) and the tick's left edge in a capsule `width` wide.
    double barWidth(double width) const;
    double tickX(double width) const;
};
DynEqMeterLook dynEqMeterLook(double amount, double gr, double hold, double rangeDB, bool dimmed);
// The same look, its texts taken from `previous` where they read the same: the meters take a
// value some thirty times a second, and most of them print as the one before.
DynEqMeterLook dynEqMeterLook(double amount, double gr, double hold, double rangeDB, bool dimmed,
                              const DynEqMeterLook& previous);
// Whether two gain changes print alike with one decimal ("%.1f", the sign of a zero included),
// decided without printing them; false wherever that is not certain (next to a half tenth, not
// finite, huge).
bool dynEqSameTenth(double a, double b);

// How far the picture about a moving edge of the capsule reaches (points): `behind` it and `ahead`
// of it; below `whole` the shape's rounding shrinks with it, so it changes over its whole length.
struct DynEqEdgeReach {
    double behind = 0, ahead = 0, whole = 0;
};
// The bar's end: its cap and its glow's both begin 2 points before it, the glow ends 1.5 after it,
// and both caps are full from a 4-point bar on.
inline constexpr DynEqEdgeReach DYN_EQ_BAR_REACH{2.0, 1.5, 4.0};
// The hold tick: 1.5 points from its left edge.
inline constexpr DynEqEdgeReach DYN_EQ_TICK_REACH{0.0, 1.5, 0.0};
// The capsule's columns (its 6 rows, within `width`) that an edge moved from `before` to `after`
// changes, with a point of slack either side.
QRect dynEqMovedColumns(double before, double after, const DynEqEdgeReach& reach, int width);

}  // namespace velmar::ui::tone
