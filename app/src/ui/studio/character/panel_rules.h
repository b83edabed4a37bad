#pragma once
// The texts and numbers of the Cleanup and Air panels over plain values: the readouts of the
// squared amount dials, the Smart markers of those dials, the Air depth and selectivity readouts,
// and the Flutter ribbon's reading, lit segments and warning segments. No widget and no model
// here, so each rule is checked on its own. Texts are C-locale.
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "ui/main/workspace_enums.h"

namespace velmar::ui::studio::character {

// "OFF" below 1 % (and for a value that is not a number), else the whole percent, truncated
// toward zero, of the amount held to 0…1: 0.256 → "25%", 1.0 → "100%".
QString squaredPercentReadout(double amount);
// The dial position of a recommended amount on a squared dial: √max(value, 0), none when absent,
// not finite or beyond the travel.
std::optional<double> squaredSmartMarker(std::optional<double> value);
// A recommended value used as the position itself: none when absent, not finite or outside 0…1.
std::optional<double> directSmartMarker(std::optional<double> value);

// ---- Activity dots ----
// What the sub-tab chips and the mode cards read to say whether a tool does something now.
struct CharacterActivityInputs {
    bool cleanupEnabled = true;
    double cleanupAmounts[5] = {0, 0, 0, 0, 0};  // de-rumble, de-mud, de-ess, de-spike, de-harsh
    bool smoothnessEnabled = true;
    double soothe = 0;
    bool staticCutsEnabled = true;
    std::vector<bool> notchesEnabled;  // the applied cuts' switches (proposals never count)
    bool clarityEnabled = false;
    double clarityAmount = 0;
    bool airEnabled = true;
    double air = 0;
};
// An amount counts from above 0.005.
inline constexpr double CHARACTER_ACTIVITY_FLOOR = 0.005;
bool characterModeIsActive(main::ResonanceMode mode, const CharacterActivityInputs& in);
bool characterTabIsActive(main::CharacterTab tab, const CharacterActivityInputs& in);
// The dot is drawn for an active tab that is not the selected one.
inline bool characterDotShown(bool active, bool selected) { return active && !selected; }

// ---- Clarity ----
// The focus choice a band reads as, by exact equality: "full" (300–20000 Hz), "presence"
// (1000–12000 Hz), "highs" (3000–20000 Hz), else "custom", which no pill shows.
QString clarityFocus(double lowHz, double highHz);
// The band a focus choice writes; "full" for anything but "presence" and "highs".
std::pair<double, double> clarityFocusBand(const QString& focus);
// "30%" (truncated, held to 0…1 first); "—" when not a number.
QString clarityAmountReadout(double amount);
// "Neutral" below 0.01 in magnitude, else "+25%", "-30%" (whole, rounded); "—" when not a number.
QString clarityTiltReadout(double tilt);
// "+1.5 dB" and "−3.0 dB" (U+2212); "—" when not a number.
QString clarityBoostReadout(double maxBoostDB);
QString clarityCutReadout(double maxCutDB);

// ---- Air ----
inline constexpr double AIR_MIN_CEILING_DB = 0.5;
inline constexpr double AIR_CEILING_SPAN_DB = 11.5;
inline constexpr int AIR_PIP_COUNT = 24;
// The first segment drawn in the warning colour while the meter runs hot.
inline constexpr int AIR_WARN_FROM_PIP = 18;
// "6.0 dB" (one decimal); "—" when not a number.
QString airMaxDepthReadout(double ceilingDB);
// The MAX DEPTH dial: position (dB − 0.5) / 11.5 held to 0…1, and back.
double airMaxDepthPosition(double ceilingDB);
double airMaxDepthDB(double position);
// "Broad" below 0.15, "Narrow" above 0.75, else the whole percent (truncated).
QString airSelectivityReadout(double selectivity);
// The Smart marker of MAX DEPTH for a recommended ceiling in dB.
std::optional<double> airMaxDepthSmartMarker(std::optional<double> ceilingDB);

// The Flutter meter's reading, in the order its cases are tested.
struct AirFlutterReading {
    enum class Kind { bypassed, off, none, zero, value };
    Kind kind = Kind::none;
    QString text;           // "Bypassed", "Off", "—", "0.0", "4.5"
    QString accessibleValue;  // "Bypassed", "Off", "—", "4.5 decibels"
};
AirFlutterReading airFlutterReading(bool enabled, bool bypassed, bool isPlaying, float reductionDB);
// How many of `pips` segments are lit, and whether the lit ones from AIR_WARN_FROM_PIP on warn.
int airLitPips(bool active, float reductionDB, float ceilingDB, int pips = AIR_PIP_COUNT);
bool airRibbonHot(bool active, float reductionDB, float ceilingDB);
// "MAX 6.0 dB" of max(ceiling, 0.5).
QString airScaleMaxText(float ceilingDB);

// ---- Smoothness ----
inline constexpr int SMOOTHNESS_BAND_COUNT = 24;
// The centre of detector band 0…23: 120 × 1.2434051^band Hz, in single precision as the detector
// spaces them (120 Hz, …, 18 kHz).
double sootheBandCentreHz(int band);
// LIVE REDUCTION: "Bypassed", "Off" below 1 %, "—" while stopped (or for a reading that is not a
// number), "0.0" below 0.05 dB, else "−0.2" (U+2212). Warning ink above 0.15 dB whatever the text.
struct SmoothnessLiveReading {
    QString text;
    bool warn = false;
};
SmoothnessLiveReading smoothnessLiveReading(bool enabled, double soothe, bool isPlaying, float reductionDB);
// MAX DEPTH: "9.0 dB"; the dial's position (dB − 1) / 11 held to 0…1, and back.
QString smoothnessMaxDepthReadout(double ceilingDB);
double smoothnessMaxDepthPosition(double ceilingDB);
double smoothnessMaxDepthDB(double position);
std::optional<double> smoothnessMaxDepthSmartMarker(std::optional<double> ceilingDB);
// The texts chosen by the detection, response and stereo words; a word none names reads as the
// balanced (or linked) entry.
QString smoothnessDetectionTooltip(const QString& mode);
QString smoothnessResponseDetail(const QString& response);
QString smoothnessResponseTooltip(const QString& response);
QString smoothnessStereoDetail(const QString& stereo);
QString smoothnessStereoTooltip(const QString& stereo);
// A starting point's chip tooltip: its own tip, then what applying it does.
QString sootheStartingPointTooltip(const QString& tip);

}  // namespace velmar::ui::studio::character
