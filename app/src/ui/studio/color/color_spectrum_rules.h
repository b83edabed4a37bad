#pragma once
// The arithmetic of the colour spectra as plain values: the single-band saturation plot (its
// rectangle, frequency and level positions, labels, the character's focus range and what is
// drawn when) and the multiband backdrop behind the band map (baseline, levels, band spans).
#include <QRect>
#include <QRegion>
#include <QString>

#include <array>
#include <vector>

#include "model/processing/analyzer_space.h"

namespace velmar::ui::studio::color {

// ---- Single-band saturation spectrum ----

struct SpectrumPlotGeometry {
    double left = 28.0, top = 7.0, right = 28.0, bottom = 7.0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    // 20 Hz on the left edge, 20 kHz on the right, each decade a third of the width.
    double x(double hz) const;
    // −80 dB on the bottom edge, +6 dB on the top edge (not limited: the grid).
    double y(double db) const;
    // The traces: the fraction limited to 0…1, an undefined level on the bottom edge.
    double traceY(double db) const;
    // Bin i of n, evenly spaced across the plot.
    double binX(int index, int count) const;
};
SpectrumPlotGeometry spectrumPlotGeometry(double width, double height);

inline constexpr std::array<double, 3> kSpectrumLevelGrid = {-12.0, -36.0, -60.0};
inline constexpr std::array<double, 3> kSpectrumFrequencyGrid = {100.0, 1000.0, 10000.0};
inline constexpr std::array<int, 5> kSpectrumScaleLabels = {20, 100, 1000, 10000, 20000};

// "120 Hz", "9.0 kHz".
QString spectrumFrequencyLabel(double hz);
// "20", "100", "1k", "10k", "20k".
QString spectrumAxisLabel(int hz);
// The centre of a scale label on a strip `width` wide: 20 Hz at 28, 20 kHz at W − 12, the others
// at their plot positions.
double spectrumScaleLabelX(int hz, double width);

struct FocusRange {
    double low = 0.0, high = 0.0;  // Hz
};
// The character's circuit band (case-insensitive; unknown characters take tape's).
FocusRange colorFocusRange(const QString& character);
// "TAPE".
QString focusChipTitle(const QString& character);
// "120 Hz – 9.0 kHz".
QString focusRangeText(const QString& character);
// "Tape focus, 120 Hz to 9.0 kHz. Delay-aligned input and added density spectra."
QString spectrumAccessibleValue(const QString& character);
inline constexpr const char* kSpectrumAccessibleLabel = "Single-band saturation spectrum";

// Whether the input trace is drawn: playing, two bins or more, a plot of some size.
bool spectrumDrawsTraces(bool playing, const std::vector<float>& bins, const SpectrumPlotGeometry& plot);
// Whether the amber overlay is drawn (on top of the traces): enabled, as many added bins as
// input bins, and at least one above −80 dB.
bool spectrumDrawsAdded(bool enabled, const std::vector<float>& bins, const std::vector<float>& addedBins);

// The highest canvas y a frame's traces touch: the highest trace point of `bins` (and of
// `addedBins` when the overlay is drawn, `added`) less the half width of the widest line drawn
// there (the overlay's 5 pt glow, else the focus line's 2.2 pt) and a pixel for the antialiased
// edge. Above it a frame leaves every pixel clear; the fills reach from the traces to the bottom.
double spectrumTracesTop(const SpectrumPlotGeometry& plot, const std::vector<float>& bins,
                         const std::vector<float>& addedBins, bool added);
// The same over the canvas columns `from` … `to` alone: the points whose lines can reach them
// (within the line's half width of them, and the neighbour beyond, whose segment crosses in).
// The plot's bottom when no trace point is that near.
double spectrumTracesTopWithin(const SpectrumPlotGeometry& plot, const std::vector<float>& bins,
                               const std::vector<float>& addedBins, bool added, double from, double to);

// Blocks of columns side by side, left to right, each from a top row of its own down to the same
// bottom row (a frame's repaint), as one region: their union, built band by band of rows, since
// adding them one by one works the region's union out again for each.
QRegion spectrumBlocksRegion(const std::vector<QRect>& blocks);
// Whether `region` covers the whole of `rect` (an empty one always), and the bounding rectangle of
// the part of `region` inside `rect`: read from the region's rectangles, with none of the region
// arithmetic (each operation allocating a region of its own) a paint would do a dozen times.
bool regionCovers(const QRegion& region, const QRect& rect);
QRect regionBoundsWithin(const QRegion& region, const QRect& rect);

// The canvas height: 150 (230 in Focus) scaled for the analyzer size, at least 100.
double singleBandSpectrumHeight(model::AnalyzerSpace size, double viewport, bool focused);

// ---- Multiband backdrop ----

struct BackdropGeometry {
    bool draws = false;
    double baseline = 0.0;  // H − 23
    double topLine = 29.0;
    double y(double db) const;
    double x(int index, int count, double width) const;
};
// Draws only while playing, with two bins or more, W > 0 and H > 52.
BackdropGeometry backdropGeometry(bool playing, int binCount, double width, double height);

struct BandSpan {
    double from = 0.0, to = 0.0;
    bool empty() const { return !(to > from); }
};
// The three bands between 0, the two crossovers and W; a negative span is empty.
std::array<BandSpan, 3> backdropBandSpans(double firstCrossover, double secondCrossover, double width);

}  // namespace velmar::ui::studio::color
