#pragma once
// What the Tone plot draws, as pure functions of its inputs: the plot's dB range and geometry, the
// display model of the tonal EQ (the live chain's own band design, so the curve is what is
// heard), the six-band Dynamic EQ's cut and boost at any frequency (assigned depth and the live,
// meter-following depth), the curve's sampling into the pieces that lie inside the plot, and their
// smoothing; and, for a curve drawn again with every live value, the Dynamic EQ's shapes at the
// curve's samples worked out once. A band whose frequency, gain or Q is
// not finite is left out of every result, so no such value ever reaches a path.
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <tuple>
#include <vector>

#include "live/dsp/mastering_dsp_math.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_band.h"

namespace velmar::ui::tone {

// Half the plot's height in dB: 24 when an enabled bell or shelf has a stored gain above 12 dB in
// size, else 12 (also without such a band).
double eqDBRange(std::span<const model::EQBandParam> bands);

// Whether two bands hold the same settings, every field (a refresh with the same bands leaves
// what shows them alone).
bool sameEQBand(const model::EQBandParam& a, const model::EQBandParam& b);
bool sameEQBands(std::span<const model::EQBandParam> a, std::span<const model::EQBandParam> b);

// Whether a band can be drawn at all: finite frequency and gain, and a finite Q when one is set.
bool eqBandDrawable(const model::EQBandParam& band);

// The plot rectangle of a drawing area and the axes over it: 36 points of dB labels at the left,
// 18 at the right, 30 of frequency labels below, `chromeTop` above (18 when 0 or less). Three
// decades from 20 Hz at the left edge to 20 kHz at the right; +range at the top, -range at the
// bottom.
struct EQPlotGeometry {
    static constexpr double LEFT = 36.0, RIGHT = 18.0, BOTTOM = 30.0, DEFAULT_TOP = 18.0;

    QRectF plot;
    double range = 12.0;

    static EQPlotGeometry of(QSizeF size, double chromeTop, double range);
    // x of a frequency (limited to the plot; below 20 Hz or not finite: the left edge).
    double x(double frequencyHz) const;
    // y of a gain held to +-range (not finite: the 0 dB line).
    double y(double gainDB) const;
    // The frequency at an x inside the plot (x limited to its edges).
    double frequencyAt(double x) const;
};

// The display model of the tonal EQ: one section per enabled, drawable band, designed as the live
// chain designs it (gain scaled by clamp(intensity, 0, 1)^0.8, limited to +-24 dB; corner held
// below 0.49 x rate and at least 10 Hz; the band's effective Q), at the larger of the sample
// rate and 8000 Hz. Placement, scope and phase mode do not change what is drawn.
class DisplayEQResponse {
public:
    DisplayEQResponse(std::span<const model::EQBandParam> bands, double intensity, double sampleRate);

    // The summed level of all sections at a frequency in Hz (0 dB with none; each section at
    // least -120 dB; 0 for a frequency that is not finite).
    double gainDB(double frequencyHz) const;

    const std::vector<live::MasteringDSPMath::PreciseBiquadCoefficients>& sections() const { return sections_; }
    double sampleRate() const { return rate_; }

private:
    std::vector<live::MasteringDSPMath::PreciseBiquadCoefficients> sections_;
    double rate_;
};

// The Dynamic EQ as the plot models it: one entry per band in the order Low, Low-Mid, Mid,
// Presence, High-Mid, High (or all empty: no Dynamic EQ). `depths` gives the number of bands; a
// missing entry of another list reads as range 4 dB, Q 0.7, bell, the band's default frequency,
// not fixed and cut.
struct DynamicEQDisplay {
    std::vector<double> depths;     // amount, 1 = full depth
    std::vector<double> rangeDB;
    std::vector<double> q;
    std::vector<model::DynamicEQBandType> type;
    std::vector<double> freq;       // Hz
    std::vector<model::DynamicEQBandMode> mode;
    std::vector<model::DynamicEQDirection> directions;
    int processingRevision = 3;
    double sampleRate = 48000.0;    // for the exact shelves of revision 3
    bool operator==(const DynamicEQDisplay&) const = default;
};

// The depth of band `index` in dB, positive for a cut. Revision 2 and lower: amount x range, at
// most 12 dB of cut or 3 dB of boost. Revision 3: the live circuit's reduction law (at most about
// 4 dB of cut, 3 dB of boost). With `assigned`, or for a fixed band, the assigned depth; else the
// live reading (`live`, positive = cut) limited to it and to its sign. Within +-0.0001 dB: 0.
double dynEqBandDepth(const DynamicEQDisplay& dynEq, std::size_t index, std::span<const float> live, bool assigned);
// The Dynamic EQ's change at a frequency in dB, positive where it cuts: bells (and every band
// below revision 3) as a Gaussian over log frequency as wide as the bell, shelves of revision 3
// through the live Dynamic EQ's own shelf section.
double dynEqReduction(const DynamicEQDisplay& dynEq, double frequencyHz, std::span<const float> live, bool assigned);
// The same with each band's depth (dynEqBandDepth) given: a curve works the depths out once, not
// at each of its points.
double dynEqReductionAt(const DynamicEQDisplay& dynEq, double frequencyHz, std::span<const double> depths);
std::vector<double> dynEqBandDepths(const DynamicEQDisplay& dynEq, std::span<const float> live, bool assigned);
// Whether a band's assigned depth (more than 0.08 dB in size) differs from its live-following
// depth by more than 0.08 dB.
bool dynEqGhostNeeded(const DynamicEQDisplay& dynEq, std::span<const float> live);

// The Dynamic EQ's change at fixed frequencies for any depths, each band's shape at them worked
// out once: reduce() writes what dynEqReductionAt gives at each frequency, to the last bit, for a
// fraction of its cost (a curve takes new live depths thirty times a second). A shelf's levels
// are kept for the depth they were worked out at: a shelf held at its full depth, or resting while
// other bands move, comes back with the same depth frame after frame, and its logarithm at every
// frequency was most of a frame's work.
class DynEQReductionSamples {
public:
    DynEQReductionSamples(const DynamicEQDisplay& dynEq, std::span<const double> frequenciesHz);
    void reduce(std::span<const double> depths, std::vector<double>& out);

private:
    struct Band {
        model::DynamicEQBandType type = model::DynamicEQBandType::bell;
        double centre = 0.0;
        bool usable = false;
        bool shelf = false;          // the live shelf section (revision 3), worked out per depth
        std::vector<double> weights; // a bell's (or an older shelf's) weight at each frequency
        // A shelf's 10 log10 |H|^2 at each frequency for the depth whose bits `keptDepth` holds.
        std::vector<double> levels;
        std::uint64_t keptDepth = 0;
        bool kept = false;
    };
    DynamicEQDisplay dynEq_;
    std::vector<double> frequencies_;
    std::vector<Band> bands_;
    bool shelvesDrawn_ = false;
    std::vector<std::tuple<double, double, double, double>> angles_;  // cos w, cos 2w, sin w, sin 2w
};

// The curve's samples: index 0 to EQ_CURVE_LAST_SAMPLE, at t (0 the plot's left edge, 1 its right)
// from -0.035 to 1.035, and the frequency of each (20 Hz x 1000^t).
inline constexpr int EQ_CURVE_LAST_SAMPLE = 520;
double eqCurveSampleT(int index);
double eqCurveSampleFrequency(int index);

// The visible pieces of the curve response - reduction over the plot: 521 samples from 3.5 % left
// of the plot to 3.5 % right of it; a piece ends (and the next begins) on the border where the
// curve leaves (or re-enters) the +-range band, so a curve beyond the range is cut, never drawn as
// a flat line. Pieces of fewer than two points are dropped; an empty or non-finite plot gives none.
std::vector<std::vector<QPointF>> eqCurveSegments(const DisplayEQResponse& response,
                                                  const std::function<double(double)>& reduction,
                                                  const QRectF& plotRect, double plotRange);
// The same from the level at each sample (index i at eqCurveSampleT(i)), in dB.
std::vector<std::vector<QPointF>> eqCurveSegmentsOf(std::span<const double> values, const QRectF& plotRect, double plotRange);
// The same into `pieces`, whose storage is kept (a live curve is worked out thirty times a second).
void eqCurveSegmentsInto(std::span<const double> values, const QRectF& plotRect, double plotRange,
                         std::vector<std::vector<QPointF>>& pieces);

// Quadratic segments through the midpoints of the points, each point its control, then a line to
// the last one; two points: a line; one point: an empty move.
QPainterPath smoothedPath(std::span<const QPointF> points);

}  // namespace velmar::ui::tone
