#include "ui/studio/color/single_band_spectrum_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ui/studio/color/color_spectrum_rules.h"

namespace velmar::ui::studio::color {

namespace {

// Premultiplied colour in 0…1.
struct Premul {
    float r = 0, g = 0, b = 0, a = 0;
    Premul scaled(float k) const { return {r * k, g * k, b * k, a * k}; }
    // `this` laid over `under`.
    Premul over(const Premul& under) const {
        const float keep = 1.0f - a;
        return {r + under.r * keep, g + under.g * keep, b + under.b * keep, a + under.a * keep};
    }
};

// As the painter takes a colour: its 8-bit channels, premultiplied.
Premul raster_premul(const QColor& c) {
    const QRgb rgba = c.rgba();
    const float alpha = float(qAlpha(rgba)) / 255.0f;
    return {float(qRed(rgba)) / 255.0f * alpha, float(qGreen(rgba)) / 255.0f * alpha, float(qBlue(rgba)) / 255.0f * alpha,
            alpha};
}

Premul raster_mix(const Premul& from, const Premul& to, float t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

// A gradient of four stops at 0, 0.33, 0.66 and 1, padded at its ends and interpolated in
// premultiplied colour, as the painter's gradients are.
struct FourStops {
    std::array<Premul, 4> stops;
    explicit FourStops(const std::array<QColor, 4>& colors) {
        for (size_t i = 0; i < 4; ++i) stops[i] = raster_premul(colors[i]);
    }
    Premul at(float t) const {
        t = std::clamp(t, 0.0f, 1.0f);
        constexpr std::array<float, 4> where = {0.0f, 0.33f, 0.66f, 1.0f};
        const int k = t < where[1] ? 0 : t < where[2] ? 1 : 2;
        return raster_mix(stops[size_t(k)], stops[size_t(k + 1)],
                          (t - where[size_t(k)]) / (where[size_t(k + 1)] - where[size_t(k)]));
    }
};

QRgb raster_pack(const Premul& c) {
    const auto byte = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const int a = byte(c.a);
    return qRgba(std::min(byte(c.r), a), std::min(byte(c.g), a), std::min(byte(c.b), a), a);
}

// Whole parts below and above, inline: without SSE4.1 the library's floor and ceil are calls, and
// these run a few times for every column of every frame.
inline int raster_floor(float v) {
    v = std::clamp(v, -1e9f, 1e9f);
    const int i = int(v);
    return i - int(float(i) > v);
}
inline int raster_ceil(float v) {
    v = std::clamp(v, -1e9f, 1e9f);
    const int i = int(v);
    return i + int(float(i) < v);
}

constexpr int SAMPLES = 4;  // sub-columns a pixel's shares are measured at

// One trace as a polyline in device pixels (evenly spaced points), with each segment's slope and
// how much taller than its width a line across it stands (√(1 + slope²)).
struct Polyline {
    std::vector<float> x, y, slope, rise;
    // Each segment's run and rise, squared length and 1 / rise (0 for a level segment): the same
    // for every sub-column a line is measured at, so worked out once a frame.
    std::vector<float> dx, dy, length2, inverseDy;
    float left = 0, right = 0, step = 1;
    int count() const { return int(x.size()); }
};

void raster_polyline(Polyline& line, const SpectrumPlotGeometry& plot, const std::vector<float>& bins, QPointF origin,
                     double ratio) {
    const int n = int(bins.size());
    line.x.resize(size_t(n));
    line.y.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        line.x[size_t(i)] = float((origin.x() + plot.binX(i, n)) * ratio);
        line.y[size_t(i)] = float((origin.y() + plot.traceY(double(bins[size_t(i)]))) * ratio);
    }
    const size_t segments = size_t(std::max(n - 1, 0));
    line.slope.resize(segments);
    line.rise.resize(segments);
    line.dx.resize(segments);
    line.dy.resize(segments);
    line.length2.resize(segments);
    line.inverseDy.resize(segments);
    for (int i = 0; i + 1 < n; ++i) {
        const float dx = line.x[size_t(i + 1)] - line.x[size_t(i)];
        const float s = dx > 0.0f ? (line.y[size_t(i + 1)] - line.y[size_t(i)]) / dx : 0.0f;
        line.slope[size_t(i)] = s;
        line.rise[size_t(i)] = std::sqrt(1.0f + s * s);
        const float dy = line.y[size_t(i + 1)] - line.y[size_t(i)];
        line.dx[size_t(i)] = dx;
        line.dy[size_t(i)] = dy;
        line.length2[size_t(i)] = dx * dx + dy * dy;
        line.inverseDy[size_t(i)] = std::abs(dy) < 1e-6f ? 0.0f : 1.0f / dy;
    }
    line.left = line.x.front();
    line.right = line.x.back();
    line.step = (line.right - line.left) / float(std::max(n - 1, 1));
    if (!(line.step > 0.0f)) line.step = 1.0f;
}

// A trace in one column: its height at each sub-column.
struct ColumnTrace {
    std::array<float, SAMPLES> height{};
    std::array<bool, SAMPLES> inside{};
    bool anyInside = false, allInside = true;
    float low = 1e30f, high = -1e30f;  // the trace's heights over the column
};

// `firstRow` … `endRow` − 1 are the rows drawn: a column whose trace lies wholly below them has
// none of its fill there, one whose trace lies wholly above them is wholly under it there, and
// neither needs its heights worked out.
ColumnTrace raster_column(const Polyline& line, int x, int firstRow, int endRow) {
    ColumnTrace c;
    const int n = line.count();
    const float inverseStep = 1.0f / line.step;
    const float left = float(x) + 0.5f / float(SAMPLES), right = float(x) + (float(SAMPLES) - 0.5f) / float(SAMPLES);
    if (left >= line.left && right <= line.right) {
        const int i0 = std::clamp(raster_floor((float(x) - line.left) * inverseStep), 0, n - 1);
        const int i1 = std::clamp(raster_ceil((float(x + 1) - line.left) * inverseStep), 0, n - 1);
        const auto [low, high] = std::minmax_element(line.y.begin() + i0, line.y.begin() + i1 + 1);
        if (*low >= float(endRow)) {
            c.allInside = false;
            return c;
        }
        if (*high <= float(firstRow)) {
            c.height.fill(*high);
            c.inside.fill(true);
            c.anyInside = true;
            c.low = c.high = *high;
            return c;
        }
    }
    for (int k = 0; k < SAMPLES; ++k) {
        const float u = float(x) + (float(k) + 0.5f) / float(SAMPLES);
        const bool in = u >= line.left && u <= line.right;
        c.inside[size_t(k)] = in;
        c.anyInside = c.anyInside || in;
        c.allInside = c.allInside && in;
        if (!in) continue;
        const int i = std::clamp(raster_floor((u - line.left) * inverseStep), 0, n - 2);
        const float h = line.y[size_t(i)] + line.slope[size_t(i)] * (u - line.x[size_t(i)]);
        c.height[size_t(k)] = h;
        c.low = std::min(c.low, h);
        c.high = std::max(c.high, h);
    }
    return c;
}

// A round line along a trace, in one column: at each sub-column the span of heights it covers (the
// union of the segments' straight bands, each ending square at its ends, and the round joins and
// ends at the points), and the rows it touches.
struct ColumnLine {
    std::array<float, SAMPLES> from{}, to{};
    int firstRow = 1, lastRow = 0;  // none
};

// `H` lines (one or two) of half widths `half[0]` … along the same trace, in column `x`.
template <size_t H>
void raster_column_lines(const Polyline& line, int x, const std::array<float, H>& half, std::array<ColumnLine*, H> out) {
    const int n = line.count();
    float reach = half[0];
    for (size_t h = 1; h < H; ++h) reach = std::max(reach, half[h]);
    const float inverseStep = 1.0f / line.step;
    std::array<float, H> low, high;
    low.fill(1e30f);
    high.fill(-1e30f);
    for (int k = 0; k < SAMPLES; ++k) {
        const float u = float(x) + (float(k) + 0.5f) / float(SAMPLES);
        std::array<float, H> from, to;
        from.fill(1e30f);
        to.fill(-1e30f);
        const int first = std::max(raster_floor(((u - reach - line.left) * inverseStep)), 0);
        const int last = std::min(raster_floor(((u + reach - line.left) * inverseStep)), n - 2);
        for (int i = first; i <= last; ++i) {
            const float ax = line.x[size_t(i)], ay = line.y[size_t(i)];
            const float dx = line.dx[size_t(i)], dy = line.dy[size_t(i)];
            // Between the perpendiculars at the segment's ends: 0 ≤ (p − a)·d ≤ |d|²…
            const float along = (u - ax) * dx, length2 = line.length2[size_t(i)];
            float v0 = -1e30f, v1 = 1e30f;
            if (std::abs(dy) < 1e-6f) {
                if (along < 0.0f || along > length2) continue;
            } else {
                const float inverse = line.inverseDy[size_t(i)];
                v0 = ay - along * inverse;
                v1 = ay + (length2 - along) * inverse;
                if (v0 > v1) std::swap(v0, v1);
            }
            // …and within half a width of its line.
            const float centre = ay + line.slope[size_t(i)] * (u - ax);
            for (size_t h = 0; h < H; ++h) {
                const float lo = std::max(centre - half[h] * line.rise[size_t(i)], v0);
                const float hi = std::min(centre + half[h] * line.rise[size_t(i)], v1);
                if (lo > hi) continue;
                from[h] = std::min(from[h], lo);
                to[h] = std::max(to[h], hi);
            }
        }
        // The round joins and ends.
        const int v0 = std::max(raster_ceil(((u - reach - line.left) * inverseStep)), 0);
        const int v1 = std::min(raster_floor(((u + reach - line.left) * inverseStep)), n - 1);
        for (int v = v0; v <= v1; ++v) {
            const float dv = u - line.x[size_t(v)];
            for (size_t h = 0; h < H; ++h) {
                if (std::abs(dv) >= half[h]) continue;
                const float e = std::sqrt(half[h] * half[h] - dv * dv);
                from[h] = std::min(from[h], line.y[size_t(v)] - e);
                to[h] = std::max(to[h], line.y[size_t(v)] + e);
            }
        }
        for (size_t h = 0; h < H; ++h) {
            out[h]->from[size_t(k)] = from[h];
            out[h]->to[size_t(k)] = to[h];
            low[h] = std::min(low[h], from[h]);
            high[h] = std::max(high[h], to[h]);
        }
    }
    for (size_t h = 0; h < H; ++h) {
        if (low[h] <= high[h]) {
            out[h]->firstRow = raster_floor((low[h]));
            out[h]->lastRow = raster_ceil((high[h])) - 1;
        } else {
            out[h]->firstRow = 1;
            out[h]->lastRow = 0;
        }
    }
}

// The line's share of row `y`.
float raster_line_cover(const ColumnLine& line, int y) {
    if (y < line.firstRow || y > line.lastRow) return 0.0f;
    const float y0 = float(y), y1 = float(y + 1);
    float sum = 0.0f;
    for (int k = 0; k < SAMPLES; ++k)
        sum += std::max(std::min(y1, line.to[size_t(k)]) - std::max(y0, line.from[size_t(k)]), 0.0f);
    return sum / float(SAMPLES);
}

// A fill's share of row `y`: the part under the trace, down to `bottom`.
float raster_fill_cover(const ColumnTrace& c, int y, float bottom) {
    if (!c.anyInside || float(y + 1) <= c.low || float(y) >= bottom) return 0.0f;
    if (c.allInside && float(y) >= c.high && float(y + 1) <= bottom) return 1.0f;
    const float lower = std::min(float(y + 1), bottom);
    float sum = 0.0f;
    for (int k = 0; k < SAMPLES; ++k)
        if (c.inside[size_t(k)]) sum += std::clamp(lower - std::max(float(y), c.height[size_t(k)]), 0.0f, 1.0f);
    return sum / float(SAMPLES);
}

// Rows `first` … `last` grown to take in `from` … `to` (an empty range, first > last, takes them as they are).
void raster_widen(int& first, int& last, int from, int to) {
    if (from > to) return;
    if (first > last) {
        first = from;
        last = to;
        return;
    }
    first = std::min(first, from);
    last = std::max(last, to);
}

// Whether a line of half width `reach` along `line` can touch column `x` within rows `firstRow` …
// `endRow` − 1: a segment's round line lies within its ends' box grown by the half width.
bool raster_lines_reach(const Polyline& line, int x, float reach, int firstRow, int endRow) {
    const int n = line.count();
    const float inverseStep = 1.0f / line.step;
    const int i0 = std::max(raster_floor(((float(x) - reach - line.left) * inverseStep)), 0);
    const int i1 = std::min(raster_ceil(((float(x + 1) + reach - line.left) * inverseStep)), n - 1);
    if (i0 > i1) return false;
    const auto [low, high] = std::minmax_element(line.y.begin() + i0, line.y.begin() + i1 + 1);
    return *high + reach >= float(firstRow) && *low - reach < float(endRow);
}

// Pixels `from` … `to` − 1 of row `y` wholly under the fills: `both` under both fills' first whole
// rows, `input` or `added` under one, transparent under neither. The colours are one for the row
// (`step` 0) or one a pixel (`step` 1, the first for pixel `from`).
void raster_select_row(QRgb* row, int from, int to, int y, const int* inputFull, const int* addedFull, const QRgb* input,
                       const QRgb* added, const QRgb* both, int step) {
    int x = from;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi32(y + 1);
    const __m128i rowInput = _mm_set1_epi32(int(input[0])), rowAdded = _mm_set1_epi32(int(added[0])),
                  rowBoth = _mm_set1_epi32(int(both[0]));
    for (; x + 4 <= to; x += 4) {
        // y ≥ first whole row ⇔ y + 1 > it.
        const __m128i underInput = _mm_cmpgt_epi32(below, _mm_loadu_si128(reinterpret_cast<const __m128i*>(inputFull + x)));
        const __m128i underAdded = _mm_cmpgt_epi32(below, _mm_loadu_si128(reinterpret_cast<const __m128i*>(addedFull + x)));
        const size_t at = size_t(x - from);
        const __m128i in = step ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + at)) : rowInput;
        const __m128i add = step ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(added + at)) : rowAdded;
        const __m128i all = step ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(both + at)) : rowBoth;
        const __m128i pixel = _mm_or_si128(_mm_or_si128(_mm_andnot_si128(underAdded, _mm_and_si128(underInput, in)),
                                                        _mm_andnot_si128(underInput, _mm_and_si128(underAdded, add))),
                                           _mm_and_si128(_mm_and_si128(underInput, underAdded), all));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), pixel);
    }
#endif
    for (; x < to; ++x) {
        const bool underInput = y >= inputFull[x], underAdded = y >= addedFull[x];
        const size_t at = step ? size_t(x - from) : 0;
        row[x] = underInput ? (underAdded ? both[at] : input[at]) : (underAdded ? added[at] : 0);
    }
}

// The plot's device rows and the fills' gradients on them.
struct DeviceFrame {
    float top = 0, bottom = 0;           // the plot's edges
    float bandLeft = 0, bandRight = 0;   // the highlight's band
    float gradientX = 0, gradientY = 0;  // the highlight fill's gradient, top left to bottom right
    float gradientLength2 = 1;
};

DeviceFrame raster_device_frame(const SpectrumPlotGeometry& plot, QPointF origin, double ratio, double bandLow,
                                double bandHigh) {
    DeviceFrame d;
    d.top = float((origin.y() + plot.top) * ratio);
    d.bottom = float((origin.y() + plot.bottom) * ratio);
    d.bandLeft = float((origin.x() + bandLow) * ratio);
    d.bandRight = float((origin.x() + bandHigh) * ratio);
    d.gradientX = d.bandRight - d.bandLeft;
    d.gradientY = d.bottom - d.top;
    d.gradientLength2 = std::max(d.gradientX * d.gradientX + d.gradientY * d.gradientY, 1e-6f);
    return d;
}

Premul raster_added_at(const Premul& top, const Premul& bottom, const DeviceFrame& d, float cy) {
    return raster_mix(top, bottom, d.bottom > d.top ? std::clamp((cy - d.top) / (d.bottom - d.top), 0.0f, 1.0f) : 0.0f);
}

Premul raster_focus_fill_at(const FourStops& stops, const DeviceFrame& d, float cx, float cy) {
    return stops.at(((cx - d.bandLeft) * d.gradientX + (cy - d.top) * d.gradientY) / d.gradientLength2);
}

}  // namespace

void SpectrumTraceRaster::buildFills(const FillKey& key) {
    key_ = key;
    built_ = true;
    ++fillBuilds_;
    const int width = key.device.width(), height = key.device.height();
    const SpectrumPlotGeometry plot = spectrumPlotGeometry(key.canvas.width(), key.canvas.height());
    const DeviceFrame d = raster_device_frame(plot, key.origin, key.ratio, key.bandLow, key.bandHigh);
    const Premul input = raster_premul(key.inks.inputFill);
    const Premul top = raster_premul(key.inks.addedTop), bottom = raster_premul(key.inks.addedBottom);
    const FourStops focus(key.inks.focusFill);
    rowInput_.assign(size_t(height), raster_pack(input));
    rowAdded_.resize(size_t(height));
    rowBoth_.resize(size_t(height));
    // The highlight's clip: whole pixels whose centres lie in the band and the plot's height.
    bandFirst_ = key.highlight ? std::clamp(raster_ceil((d.bandLeft - 0.5f)), 0, width) : 0;
    bandEnd_ = key.highlight ? std::clamp(raster_ceil((d.bandRight - 0.5f)), bandFirst_, width) : 0;
    const size_t bandWidth = size_t(bandEnd_ - bandFirst_);
    bandInput_.resize(bandWidth * size_t(height));
    bandAdded_.resize(bandWidth * size_t(height));
    bandBoth_.resize(bandWidth * size_t(height));
    for (int y = 0; y < height; ++y) {
        const float cy = float(y) + 0.5f;
        const Premul added = raster_added_at(top, bottom, d, cy);
        const Premul both = added.over(input);
        rowAdded_[size_t(y)] = raster_pack(added);
        rowBoth_[size_t(y)] = raster_pack(both);
        const bool clipRow = cy >= d.top && cy < d.bottom;
        for (int x = bandFirst_; x < bandEnd_; ++x) {
            const size_t at = size_t(y) * bandWidth + size_t(x - bandFirst_);
            bandAdded_[at] = rowAdded_[size_t(y)];
            if (!clipRow) {
                bandInput_[at] = rowInput_[size_t(y)];
                bandBoth_[at] = rowBoth_[size_t(y)];
                continue;
            }
            const Premul f = raster_focus_fill_at(focus, d, float(x) + 0.5f, cy);
            bandInput_[at] = raster_pack(f.over(input));
            bandBoth_[at] = raster_pack(f.over(both));
        }
    }
}

void SpectrumTraceRaster::compose(QImage& frame, QPointF origin, QSizeF canvas, const SpectrumTraceScene& scene) {
    compose(frame, origin, canvas, scene, 0, frame.height());
}

void SpectrumTraceRaster::compose(QImage& frame, QPointF origin, QSizeF canvas, const SpectrumTraceScene& scene,
                                  int firstRow, int endRow) {
    compose(frame, origin, canvas, scene, {SpectrumRows{0, frame.width(), firstRow, endRow}});
}

void SpectrumTraceRaster::compose(QImage& frame, QPointF origin, QSizeF canvas, const SpectrumTraceScene& scene,
                                  const std::vector<SpectrumRows>& asked) {
    if (frame.isNull() || frame.format() != QImage::Format_ARGB32_Premultiplied) return;
    const int width = frame.width(), height = frame.height();
    // The blocks within the frame, in order and apart, none empty.
    static thread_local std::vector<SpectrumRows> blocks;
    blocks.clear();
    for (SpectrumRows b : asked) {
        b.firstColumn = std::clamp(b.firstColumn, blocks.empty() ? 0 : blocks.back().endColumn, width);
        b.endColumn = std::clamp(b.endColumn, b.firstColumn, width);
        b.firstRow = std::clamp(b.firstRow, 0, height);
        b.endRow = std::clamp(b.endRow, b.firstRow, height);
        if (b.firstColumn < b.endColumn && b.firstRow < b.endRow) blocks.push_back(b);
    }
    const qsizetype stride = frame.bytesPerLine() / qsizetype(sizeof(QRgb));
    auto* bits = reinterpret_cast<QRgb*>(frame.bits());
    const SpectrumPlotGeometry plot = spectrumPlotGeometry(canvas.width(), canvas.height());
    if (!scene.bins || scene.bins->size() < 2) {
        for (const SpectrumRows& b : blocks)
            for (int y = b.firstRow; y < b.endRow; ++y)
                std::memset(bits + qsizetype(y) * stride + b.firstColumn, 0, size_t(b.endColumn - b.firstColumn) * sizeof(QRgb));
        return;
    }
    const double ratio = frame.devicePixelRatio();
    const FillKey key{frame.size(), origin,         canvas,        ratio,
                      scene.highlight, scene.bandLow, scene.bandHigh, scene.inks};
    if (!built_ || !(key_ == key)) buildFills(key);
    const bool added = scene.added && scene.addedBins && scene.addedBins->size() == scene.bins->size();
    const DeviceFrame d = raster_device_frame(plot, origin, ratio, scene.bandLow, scene.bandHigh);

    static thread_local Polyline input, overlay;
    raster_polyline(input, plot, *scene.bins, origin, ratio);
    if (added) raster_polyline(overlay, plot, *scene.addedBins, origin, ratio);

    const Premul inputFill = raster_premul(scene.inks.inputFill), inputLine = raster_premul(scene.inks.inputLine);
    const Premul addedTop = raster_premul(scene.inks.addedTop), addedBottom = raster_premul(scene.inks.addedBottom);
    const Premul addedGlow = raster_premul(scene.inks.addedGlow), addedLine = raster_premul(scene.inks.addedLine);
    const FourStops focusFill(scene.inks.focusFill), focusLine(scene.inks.focusLine);
    const float r = float(ratio);
    const float inputHalf = 1.3f * r / 2.0f, glowHalf = 5.0f * r / 2.0f, addedHalf = 1.5f * r / 2.0f,
                focusHalf = 2.2f * r / 2.0f;
    const int wholeRows = std::clamp(raster_floor((d.bottom)), 0, height);  // rows wholly above the bottom

    // Which rows of each column lie wholly under each fill (none for a column the trace does not
    // cross whole); every other pixel a fill or line touches is worked out below.
    inputFull_.assign(size_t(width), height);
    addedFull_.assign(size_t(width), height);
    struct Edges {
        ColumnTrace in, add;
        ColumnLine inLine, focus, glow, addLine;
        int inFirst, inLast, addFirst, addLast;
    };
    static thread_local std::vector<Edges> edges;
    edges.resize(size_t(width));
    // Rows reaching over the whole of a trace's height (a frame's: from its top to the bottom)
    // hold its line in every column: no column need ask.
    const auto extent = [](const Polyline& line) {
        const auto [low, high] = std::minmax_element(line.y.begin(), line.y.end());
        return std::pair{*low, *high};
    };
    const auto inputExtent = extent(input);
    const auto overlayExtent = added ? extent(overlay) : std::pair{0.0f, 0.0f};
    const auto reachesAll = [](std::pair<float, float> line, float half, int firstRow, int endRow) {
        return float(firstRow) <= line.first - half && float(endRow) >= line.second + half;
    };
    for (const SpectrumRows& block : blocks) {
        const int firstRow = block.firstRow, endRow = block.endRow;
        const bool inputEverywhere = reachesAll(inputExtent, std::max(inputHalf, focusHalf), firstRow, endRow);
        const bool overlayEverywhere = added && reachesAll(overlayExtent, glowHalf, firstRow, endRow);
        for (int x = block.firstColumn; x < block.endColumn; ++x) {
            Edges& e = edges[size_t(x)];
            const bool inBand = x >= bandFirst_ && x < bandEnd_;
            e.in = raster_column(input, x, firstRow, endRow);
            e.inLine = ColumnLine{};
            e.focus = ColumnLine{};
            // The lines are worked out only where they can show in the rows drawn.
            if (!inputEverywhere && !raster_lines_reach(input, x, std::max(inputHalf, focusHalf), firstRow, endRow)) {
            } else if (inBand) {
                raster_column_lines<2>(input, x, {inputHalf, focusHalf}, {&e.inLine, &e.focus});
            } else {
                raster_column_lines<1>(input, x, {inputHalf}, {&e.inLine});
            }
            e.inFirst = e.inLine.firstRow;
            e.inLast = e.inLine.lastRow;
            if (e.focus.firstRow <= e.focus.lastRow) raster_widen(e.inFirst, e.inLast, e.focus.firstRow, e.focus.lastRow);
            if (e.in.anyInside) {
                // A column the trace ends in is worked out down to the bottom.
                const int last = e.in.allInside ? raster_ceil((e.in.high)) - 1 : raster_ceil((d.bottom)) - 1;
                raster_widen(e.inFirst, e.inLast, raster_floor((e.in.low)), last);
                if (e.in.allInside) inputFull_[size_t(x)] = std::max(raster_ceil((e.in.high)), 0);
            }
            e.add = added ? raster_column(overlay, x, firstRow, endRow) : ColumnTrace{};
            e.addFirst = 1;
            e.addLast = 0;
            if (added) {
                e.glow = ColumnLine{};
                e.addLine = ColumnLine{};
                if (overlayEverywhere || raster_lines_reach(overlay, x, glowHalf, firstRow, endRow))
                    raster_column_lines<2>(overlay, x, {glowHalf, addedHalf}, {&e.glow, &e.addLine});
                e.addFirst = e.glow.firstRow;
                e.addLast = e.glow.lastRow;
                if (e.add.anyInside) {
                    const int last = e.add.allInside ? raster_ceil((e.add.high)) - 1 : raster_ceil((d.bottom)) - 1;
                    raster_widen(e.addFirst, e.addLast, raster_floor((e.add.low)), last);
                    if (e.add.allInside) addedFull_[size_t(x)] = std::max(raster_ceil((e.add.high)), 0);
                }
            }
        }
    }

    // Row by row, the pixels wholly under the fills take their kept colours; the rest clear.
    const size_t bandWidth = size_t(bandEnd_ - bandFirst_);
    for (const SpectrumRows& block : blocks) {
        const int from = block.firstColumn, to = block.endColumn;
        int firstFull = height;
        for (int x = from; x < to; ++x) firstFull = std::min({firstFull, inputFull_[size_t(x)], addedFull_[size_t(x)]});
        // The band's columns within the block.
        const int bandFrom = std::clamp(bandFirst_, from, to), bandTo = std::clamp(bandEnd_, bandFrom, to);
        for (int y = block.firstRow; y < block.endRow; ++y) {
            QRgb* row = bits + qsizetype(y) * stride;
            if (y >= wholeRows || y < firstFull) {
                std::memset(row + from, 0, size_t(to - from) * sizeof(QRgb));
                continue;
            }
            const int* inFull = inputFull_.data();
            const int* addFull = addedFull_.data();
            const QRgb* rowInput = rowInput_.data() + y;
            const QRgb* rowAdded = rowAdded_.data() + y;
            const QRgb* rowBoth = rowBoth_.data() + y;
            raster_select_row(row, from, bandFrom, y, inFull, addFull, rowInput, rowAdded, rowBoth, 0);
            if (bandTo > bandFrom) {
                // The band's own colours, a row of them from the first column drawn.
                const size_t at = size_t(y) * bandWidth + size_t(bandFrom - bandFirst_);
                raster_select_row(row, bandFrom, bandTo, y, inFull, addFull, bandInput_.data() + at,
                                  bandAdded_.data() + at, bandBoth_.data() + at, 1);
            }
            raster_select_row(row, bandTo, to, y, inFull, addFull, rowInput, rowAdded, rowBoth, 0);
        }
    }

    // Column by column, the pixels an edge or a line touches: every fill and line in the painter's
    // order, each at its share of the pixel.
    const int bottomRow = d.bottom > float(wholeRows) ? wholeRows : -1;  // the row the bottom edge cuts
    for (const SpectrumRows& block : blocks) {
        const int firstRow = block.firstRow, endRow = block.endRow;
        for (int x = block.firstColumn; x < block.endColumn; ++x) {
            const Edges& e = edges[size_t(x)];
            const float cx = float(x) + 0.5f;
            const bool inBand = x >= bandFirst_ && x < bandEnd_;
            const Premul focusInk = inBand ? focusLine.at(d.gradientX > 0.0f ? (cx - d.bandLeft) / d.gradientX : 0.0f) : Premul{};
            const auto shade = [&](int y) {
                const float cy = float(y) + 0.5f;
                Premul c;
                const float inCover = raster_fill_cover(e.in, y, d.bottom);
                if (inCover > 0.0f) c = inputFill.scaled(inCover).over(c);
                if (const float cover = raster_line_cover(e.inLine, y); cover > 0.0f) c = inputLine.scaled(cover).over(c);
                if (added) {
                    const float addCover = raster_fill_cover(e.add, y, d.bottom);
                    if (addCover > 0.0f) c = raster_added_at(addedTop, addedBottom, d, cy).scaled(addCover).over(c);
                    if (const float cover = raster_line_cover(e.glow, y); cover > 0.0f) c = addedGlow.scaled(cover).over(c);
                    if (const float cover = raster_line_cover(e.addLine, y); cover > 0.0f) c = addedLine.scaled(cover).over(c);
                }
                if (inBand && cy >= d.top && cy < d.bottom) {
                    if (inCover > 0.0f) c = raster_focus_fill_at(focusFill, d, cx, cy).scaled(inCover).over(c);
                    if (const float cover = raster_line_cover(e.focus, y); cover > 0.0f) c = focusInk.scaled(cover).over(c);
                }
                bits[qsizetype(y) * stride + x] = raster_pack(c);
            };
            const int inFirst = std::max(e.inFirst, firstRow), inLast = std::min(e.inLast, endRow - 1);
            for (int y = inFirst; y <= inLast; ++y) shade(y);
            const int addFirst = std::max(e.addFirst, firstRow), addLast = std::min(e.addLast, endRow - 1);
            for (int y = addFirst; y <= addLast; ++y)
                if (y < inFirst || y > inLast) shade(y);
            if (bottomRow >= firstRow && bottomRow < endRow && (bottomRow < inFirst || bottomRow > inLast) &&
                (bottomRow < addFirst || bottomRow > addLast))
                shade(bottomRow);
        }
    }
}

}  // namespace velmar::ui::studio::color
