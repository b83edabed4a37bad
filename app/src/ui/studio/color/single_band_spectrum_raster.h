#pragma once
// The single-band saturation spectrum's traces set pixel by pixel: the input's fill and line, the
// amber overlay's fill and two lines and, with the character's focus shown, the pink and violet
// highlight of the input inside its band, on a transparent frame laid over the plot's picture.
//
// The spectrum is a function of x, so each pixel column is one span under each trace: the pixels
// wholly under a fill take that fill's colour, kept from frame to frame in a few rows and the
// band's columns (they change only with the size, the look and the band), and only the pixels a
// trace's edge or line touches are worked out, each with its share of every fill (its part under
// the trace) and line (its part within half the line's width of the trace, round joins and ends).
// The painter's antialiased paths cost some milliseconds a frame for the same picture and spread
// each tall fill over the global thread pool. One thread at a time (one raster per view, which
// sets a frame's pixels on a pool thread while the GUI thread waits).
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <vector>

namespace velmar::ui::studio::color {

// The traces' colours (the gradients' stops at 0, 0.33, 0.66 and 1 where there are four).
struct SpectrumTraceInks {
    QColor inputFill, inputLine;
    QColor addedTop, addedBottom;  // the overlay's fill, from the plot's top to its bottom
    QColor addedGlow, addedLine;
    std::array<QColor, 4> focusFill;  // from the band's top left to its bottom right
    std::array<QColor, 4> focusLine;  // from the band's left edge to its right edge
    bool operator==(const SpectrumTraceInks&) const = default;
};

struct SpectrumTraceScene {
    const std::vector<float>* bins = nullptr;       // the input spectrum (dB), two values or more
    const std::vector<float>* addedBins = nullptr;  // what the stage adds (dB); drawn when `added`
    bool added = false;
    // The highlight of the input between `bandLow` and `bandHigh` (canvas x, logical pixels).
    bool highlight = false;
    double bandLow = 0.0, bandHigh = 0.0;
    SpectrumTraceInks inks;
};

// Device rows `firstRow` … `endRow` − 1 of columns `firstColumn` … `endColumn` − 1 of a frame.
struct SpectrumRows {
    int firstColumn = 0, endColumn = 0;
    int firstRow = 0, endRow = 0;
};

class SpectrumTraceRaster {
public:
    // Sets every pixel of `frame` (premultiplied 32-bit, at its device pixel ratio) to the traces of
    // `scene` on a transparent ground: a plot canvas of `canvas` (logical pixels, the plot's
    // geometry) with its top left at `origin` (logical) of the frame.
    void compose(QImage& frame, QPointF origin, QSizeF canvas, const SpectrumTraceScene& scene);
    // The same for device rows `firstRow` … `endRow` − 1 of the frame alone (the part on show);
    // the other rows are left as they are.
    void compose(QImage& frame, QPointF origin, QSizeF canvas, const SpectrumTraceScene& scene, int firstRow, int endRow);
    // The same for blocks of columns, each with rows of its own (the parts a frame changes), in
    // order from the left and apart; the other pixels are left as they are.
    void compose(QImage& frame, QPointF origin, QSizeF canvas, const SpectrumTraceScene& scene,
                 const std::vector<SpectrumRows>& blocks);
    // How many times the fills' kept colours were worked out (the tests' count).
    int fillBuilds() const { return fillBuilds_; }

private:
    struct FillKey {
        QSize device;
        QPointF origin;
        QSizeF canvas;
        double ratio = 0.0;
        bool highlight = false;
        double bandLow = 0.0, bandHigh = 0.0;
        SpectrumTraceInks inks;
        bool operator==(const FillKey&) const = default;
    };
    void buildFills(const FillKey& key);
    FillKey key_;
    bool built_ = false;
    int fillBuilds_ = 0;
    // Wholly under the input's fill, under the overlay's, under both: a colour a row outside the
    // band, a colour a pixel inside it (band columns `bandFirst_` … `bandEnd_` − 1).
    std::vector<uint32_t> rowInput_, rowAdded_, rowBoth_;
    std::vector<uint32_t> bandInput_, bandAdded_, bandBoth_;
    int bandFirst_ = 0, bandEnd_ = 0;
    // Per column: the first row wholly under each fill.
    std::vector<int> inputFull_, addedFull_;
};

}  // namespace velmar::ui::studio::color
