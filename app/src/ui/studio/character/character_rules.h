#pragma once
// The arithmetic of the Character card's pictures and gestures, over plain values: the shared
// logarithmic axis from 80 Hz to 18 kHz, the hertz labels, the texts of the fixed-cut views, the
// geometry of the cuts strip and of the Smoothness activity strip (focus edges, the 24 detector
// teeth, the range capsule), what a press on that strip reaches and what its drags and clicks
// write, the live plot's ridge and bars, and the colour of the Air meter's readout. No widget
// and no model here, so every number can be checked on its own.
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "model/processing/resonance_notch.h"
#include "ui/main/workspace_enums.h"

namespace velmar::ui::studio::character {

// The frequency axis of both strips: natural logarithms of 80 Hz and 18 kHz.
struct ResonanceAxis {
    static const double lo;
    static const double hi;
    static const double span;
    // Where `hz` lies as a share of the width, 0…1 (below 80 Hz at 0, from 18 kHz at 1).
    static double fraction(double hz);
    static double x(double hz, double width) { return width * fraction(hz); }
    // The frequency at `x` (held to 0…width) on an axis `width` wide: 80 · 225^(x / width).
    static double hz(double x, double width);
};

// "950 Hz" below 1 kHz (whole hertz, halves away from zero), "1.5 kHz" from 1 kHz; "—" for a
// value that is not a number.
QString hzLabel(double hz);
// "Cut −4.5 dB", "−4.5 dB" and "6.0": the Cut chip, the DEPTH and the Q readouts (U+2212 minus).
QString cutChipTitle(double depthDB);
QString depthReadout(double depthDB);
QString qReadout(double q);
// "BOTH", "MID", "SIDE".
QString fieldBadgeText(model::ResonanceField field);

// Tooltips of the INPUT and HOLD options and of the Analyze chip.
QString hearingOptionTooltip(model::ResonanceScanHearing option, bool toneEnabled);
QString lengthOptionTooltip(model::ResonanceScanLength option);
QString scanHearingSummary(model::ResonanceScanHearing hearing, bool toneEnabled);
QString scanChipTooltip(model::ResonanceScanHearing hearing, bool toneEnabled, model::ResonanceScanLength length);

// The line shown in place of the proposals when none is left: text, symbol, and whether it is
// drawn in the accent (else the secondary text colour).
struct OutcomeLine {
    QString text;
    QString symbol;
    bool accent = false;
};
OutcomeLine outcomeLine(std::optional<int> foundCount);
// The cuts strip's text while nothing is marked on it (none while marks are drawn).
std::optional<QString> cutsStripEmptyText(bool anyApplied, const std::optional<std::vector<model::ResonanceNotch>>& proposals);

// ---- The cuts frequency strip ----
inline constexpr double CUTS_STRIP_HEIGHT = 78.0;
inline constexpr double CUTS_PLOT_TOP = 14.0;
inline constexpr double CUT_MARK_WIDTH = 14.0;
// Plot height for a strip H high: max(H − 32, 8).
double cutsPlotHeight(double height);
// The box of one mark (its button) for a strip `width` wide with the plot at `top`, `plotH` high.
QRectF cutMarkBox(double freqHz, double width, double top, double plotH);
// Left edge of an axis label ("80", "1k", "18k") at `hz`.
double axisLabelLeft(double hz, double width);

// ---- The Smoothness activity strip ----
inline constexpr double SMOOTHNESS_STRIP_HEIGHT = 168.0;
inline constexpr double SMOOTHNESS_PLOT_TOP = 20.0;
inline constexpr int DETECTOR_BANDS = 24;
inline constexpr double HANDLE_WIDTH = 22.0;
// A press that moves less than this is a click.
inline constexpr double CLICK_DISTANCE = 3.0;

struct SmoothnessGeometry {
    double plotH = 8;
    double x0 = 0;             // low edge
    double effectiveHigh = 0;  // max(high, 1.5 · low)
    double x1 = 0;             // high edge as drawn
    double regionW = 6;        // max(x1 − x0, 6)
    QPointF capsuleCentre;
    QRectF region() const { return {x0, SMOOTHNESS_PLOT_TOP, regionW, plotH}; }
};
SmoothnessGeometry smoothnessGeometry(double width, double height, double lowHz, double highHz);

// Detector band k: centre 120 · 1.2434051^k Hz in single precision, and the slot's edges.
float bandCentreHz(int band);
double bandLowerEdgeHz(int band);
double bandUpperEdgeHz(int band);
// The slot (x, width) of band k: 0.75 pt inside each edge, at least 2 pt wide.
std::pair<double, double> bandSlot(int band, double width);
// One tooth: its capsule and whether the band's centre lies in the focus range.
struct BandNub {
    QRectF rect;
    bool inRange = false;
};
BandNub bandNub(int band, double width, double plotH, double x0, double x1);
// "2.0 kHz – 16.0 kHz" of the stored edges.
QString rangeCapsuleText(double lowHz, double highHz);

// What a press at `at` reaches, front-most first: the high handle, the low handle, a cut mark
// (index into `markHz`, in drawing order), the range target, nothing.
struct StripHit {
    enum class Kind { none, range, cutMark, lowHandle, highHandle };
    Kind kind = Kind::none;
    int mark = -1;
};
StripHit smoothnessHit(QPointF at, double width, const SmoothnessGeometry& geometry, const std::vector<double>& markHz);
// The frequency an edge drag sets for the pointer at `x`: 80 · 225^(x / width), x held to 0…width.
double edgeDragHz(double x, double width);
// The range a move by `dx` makes of the range at the drag's start, held at both ends of the axis
// with its ratio kept (the model's own limits apply afterwards).
std::pair<double, double> movedRange(double dx, double width, std::pair<double, double> start);
// The band a click at `xInTarget` (from the range target's left edge, at x0) reaches.
int soloClickBand(double xInTarget, double x0, double width);
// The solo after a click on `band`: none when it was that band.
std::optional<int> toggledSolo(std::optional<int> current, int band);
bool isClick(QPointF pressed, QPointF now);

// ---- The live plot ----
struct LivePlotBar {
    int band = 0;
    QRectF rect;
    bool solo = false;
};
struct LivePlotPicture {
    std::vector<QPointF> ridge;  // from (x0, h − 1) to (x1, h − 1)
    double peak = 0;
    bool drawsRidge = false;
    std::vector<LivePlotBar> bars;
};
// The level of a reduction: dB / 6 held to 0…1.
double livePlotLevel(float reductionDB);
LivePlotPicture livePlotPicture(const std::vector<float>& bands, std::optional<int> solo, double w, double h, double x0,
                                double x1);
// A uniform Catmull-Rom curve through the points as cubic segments.
QPainterPath catmull(const std::vector<QPointF>& points);

// ---- The Air meter's readout ----
enum class AirReadoutTone { dim, warn, accent };
struct AirFlutterMeter {
    // r / ceiling, with 0.5 dB as the divisor for a ceiling below 0.5 dB.
    static double fraction(float reductionDB, float ceilingDB);
    static AirReadoutTone readoutColor(bool enabled, bool bypassed, bool isPlaying, float reductionDB, float ceilingDB);
};

// ---- The card ----
enum class CharacterModule { cleanup, smoothness, fixedCuts, clarity, air };
CharacterModule characterModule(main::CharacterTab tab, main::ResonanceMode mode);
// The Quick Find destination of a module ("cleanup", "smoothness", "fixedCuts", "clarity", "air").
QString characterModuleDestination(CharacterModule module);

}  // namespace velmar::ui::studio::character
