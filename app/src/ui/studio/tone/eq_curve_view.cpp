#include "ui/studio/tone/eq_curve_view.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/viz/cached_layer.h"
#include "ui/viz/frame_flush.h"
#include "ui/kit/raster_bands.h"
#include "ui/viz/spectrum_analyzer_view.h"

namespace velmar::ui::tone {

using kit::AdaptiveColor;
using kit::Theme;

// The layer of the curve, the crosshair and the nodes; the nodes are its children.
class EQCurveCanvas final : public QWidget {
public:
    explicit EQCurveCanvas(EQCurveView* view) : QWidget(view), view_(view) {
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        view_->paintCanvas(painter, event->region());
    }

private:
    EQCurveView* view_;
};

namespace {

constexpr double CORNER_RADIUS = 14.0;

QPainterPath surfaceShape(QSizeF size) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), size), CORNER_RADIUS, CORNER_RADIUS);
    return shape;
}

QFont labelFont(const EQPlotLabel& label) {
    QFont font = kit::kitFont(label.sizePt, label.weight);
    if (label.tracking != 0.0) font.setLetterSpacing(QFont::AbsoluteSpacing, label.tracking);
    return font;
}

void drawLabel(QPainter& p, const EQPlotLabel& label, kit::ColorScheme scheme) {
    const QFont font = labelFont(label);
    const QFontMetricsF metrics(font);
    const double w = label.tabularDigits ? kit::tabularWidth(label.text, font) : metrics.horizontalAdvance(label.text);
    const double h = metrics.height();
    double left = label.anchor.x() - w / 2.0;
    if (label.alignment & Qt::AlignLeft) left = label.anchor.x();
    if (label.alignment & Qt::AlignRight) left = label.anchor.x() - w;
    double top = label.anchor.y() - h / 2.0;
    if (label.alignment & Qt::AlignTop) top = label.anchor.y();
    if (label.alignment & Qt::AlignBottom) top = label.anchor.y() - h;
    // One point of slack each side, so rounding never wraps or clips the text.
    const QRectF box(left - 1.0, top, w + 2.0, h);
    QColor color = label.color.resolve(scheme);
    color.setAlphaF(static_cast<float>(color.alphaF() * label.opacity));
    p.setPen(color);
    p.setFont(font);
    if (label.tabularDigits) {
        kit::drawTabularText(p, box, label.text, font, Qt::AlignHCenter);
    } else {
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, label.text);
    }
}

void strokePieces(QPainter& p, const std::vector<std::vector<QPointF>>& pieces, QColor color, double opacity,
                  double width) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const auto& piece : pieces) p.drawPath(smoothedPath(piece));
}

// ---- The live curve, drawn by distance ----
//
// The curve's five pens (and the ghost's one) are round strokes, so each pixel's colour depends
// only on its distance from the smoothed path: the layered look is worked out once per look as a
// table over distance, and a frame sets each pixel near the path from it. Qt's raster engine
// takes some two milliseconds a pen to fill the outline of a stroke the plot's width, which at
// the live values' thirty frames a second is most of a core; the table and the distances cost a
// fraction of one pen. The distances are kept with the picture, so a move works out again only
// the pixels near where the curve moved, and a new glow (the live cut's size) only looks the kept
// distances up in another table.

struct CurvePen {
    QColor color;  // with its alpha
    double width = 1.0;
};

constexpr int PROFILE_STEPS = 128;  // table entries per square pixel of squared distance
constexpr double GLOW_WIDTH = 12.0;

// How far (device pixels) a pen of `width` (logical) colours a pixel's centre.
double penReach(double width, double ratio) { return width * ratio / 2.0 + 0.5; }

// A hint the compiler keeps: GCC drops __builtin_prefetch as dead code where its address comes
// from memory (the spans, a table's storage), which leaves a walk without its look-ahead.
inline void prefetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

// Premultiplied colours over squared distance (in device pixels) of pens laid bottom to top, each
// pixel's coverage that of its square across a straight stroke; the table reaches as far as
// `reach` (at least the widest pen's).
class CurveProfile {
public:
    CurveProfile() = default;
    CurveProfile(const std::vector<CurvePen>& pens, double ratio, double reach = 0.0) {
        for (const CurvePen& pen : pens) reach = std::max(reach, penReach(pen.width, ratio));
        reach_ = reach;
        const int steps = static_cast<int>(std::ceil(reach * reach * PROFILE_STEPS)) + 1;
        table_.resize(static_cast<size_t>(steps));
        keep_.resize(static_cast<size_t>(steps));
        struct Ink {
            double r, g, b, a, half;
        };
        std::vector<Ink> inks;
        for (const CurvePen& pen : pens)
            inks.push_back({pen.color.redF(), pen.color.greenF(), pen.color.blueF(), pen.color.alphaF(), pen.width * ratio / 2.0});
        for (int i = 0; i < steps; ++i) {
            const double d = std::sqrt(static_cast<double>(i) / PROFILE_STEPS);
            double r = 0, g = 0, b = 0, a = 0, keep = 1.0;
            for (const Ink& ink : inks) {
                const double cover = std::clamp(std::min(d + 0.5, ink.half) - std::max(d - 0.5, -ink.half), 0.0, 1.0);
                const double alpha = ink.a * cover;
                r = ink.r * alpha + r * (1.0 - alpha);
                g = ink.g * alpha + g * (1.0 - alpha);
                b = ink.b * alpha + b * (1.0 - alpha);
                a = alpha + a * (1.0 - alpha);
                keep *= 1.0 - alpha;
            }
            table_[static_cast<size_t>(i)] = {r, g, b, a};
            keep_[static_cast<size_t>(i)] = keep;
        }
        pack();
    }
    // The coverage of one round pen of `width` at each entry of this table: what under() lays
    // below, worked out once per look (a new glow changes only the pen's colour).
    std::vector<double> coverOf(double width, double ratio) const {
        const double half = width * ratio / 2.0;
        std::vector<double> cover(size_);
        for (size_t i = 0; i < cover.size(); ++i) {
            const double d = std::sqrt(static_cast<double>(i) / PROFILE_STEPS);
            cover[i] = std::clamp(std::min(d + 0.5, half) - std::max(d - 0.5, -half), 0.0, 1.0);
        }
        return cover;
    }
    // `top` laid over one round pen of `color` whose coverage `cover` gives (coverOf of `top`,
    // the glow), as if that pen came first. Into `out`, whose storage is kept (a new glow comes
    // with most live frames).
    static void under(CurveProfile& out, const CurveProfile& top, QColor color, const std::vector<double>& cover) {
        // Written entry by entry: a copy of `top` first moved its tables (a third of a megabyte)
        // through the cache once more for each new glow. And only the colours the pixels are set
        // from: nothing is laid under `out` in turn, and its exact colours and shares moved a
        // fifth of a megabyte more through the cache, with a new glow every few live values.
        const size_t n = top.size_;
        out.reach_ = top.reach_;
        out.size_ = n;
        out.table_.clear();
        out.keep_.clear();
        out.colours_.resize(n);
        out.packed_.resize(n);
        const double cr = color.redF(), cg = color.greenF(), cb = color.blueF(), ca = color.alphaF();
        for (size_t i = 0; i < n; ++i) {
            const double alpha = ca * cover[i];
            const double keep = top.keep_[i];
            const auto& c = top.table_[i];
            out.packEntry(i, {c[0] + cr * alpha * keep, c[1] + cg * alpha * keep, c[2] + cb * alpha * keep, c[3] + alpha * keep});
        }
    }
    double reach() const { return reach_; }
    bool empty() const { return size_ == 0; }
    static constexpr size_t NONE = SIZE_MAX;
    // The entry of squared distance `d2` (NONE beyond the reach).
    size_t index(float d2) const {
        const auto i = static_cast<size_t>(d2 * PROFILE_STEPS + 0.5f);
        return i < size_ ? i : NONE;
    }
    const std::array<float, 4>& colour(size_t i) const { return colours_[i]; }
    QRgb packed(size_t i) const { return packed_[i]; }
    // Asks for every colour the pixels are set from, all at once: a redraw looks entries up at
    // distances all over the tables (a tenth of a megabyte), which the rest of a frame's painting
    // has pushed out of the nearer caches, and a live redraw's pixels waited on one such load
    // each, in turn.
    void prefetch() const {
        const auto fetch = [](const void* data, size_t bytes) {
            const char* p = static_cast<const char*>(data);
            for (size_t at = 0; at < bytes; at += 64) prefetchLine(p + at);
        };
        fetch(colours_.data(), colours_.size() * sizeof(colours_[0]));
        fetch(packed_.data(), packed_.size() * sizeof(QRgb));
    }

private:
    void pack() {
        size_ = table_.size();
        colours_.resize(size_);
        packed_.resize(size_);
        for (size_t i = 0; i < size_; ++i) packEntry(i, table_[i]);
    }
    void packEntry(size_t i, const std::array<double, 4>& entry) {
        const auto byte = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
        const auto& [r, g, b, a] = entry;
        colours_[i] = {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a)};
        packed_[i] = qRgba(byte(r), byte(g), byte(b), byte(a));
    }
    // The exact colours and shares, for a profile others are laid under (empty in one of under()).
    std::vector<std::array<double, 4>> table_;
    std::vector<double> keep_;  // the share of what lies below that shows through
    std::vector<std::array<float, 4>> colours_;
    std::vector<QRgb> packed_;
    size_t size_ = 0;  // entries
    double reach_ = 0.0;
};

// The smoothed pieces, flattened, in device pixels.
std::vector<QPolygonF> devicePieces(const std::vector<std::vector<QPointF>>& pieces, double ratio) {
    std::vector<QPolygonF> lines;
    for (const auto& piece : pieces) {
        const QList<QPolygonF> polygons = smoothedPath(piece).toSubpathPolygons(QTransform::fromScale(ratio, ratio));
        for (const QPolygonF& polygon : polygons) lines.push_back(polygon);
    }
    return lines;
}

// The same, flattened only where it passes within `margin` (logical) of the columns of `parts`
// (device pixels): each stretch of points there smoothed as the whole piece smooths it (the same
// quadratics from the same points, each flattened on its own), so the strokes near the parts are
// those of the whole curve.
std::vector<QPolygonF> devicePiecesNear(const std::vector<std::vector<QPointF>>& pieces, double ratio,
                                        const std::vector<QRect>& parts, double margin) {
    std::vector<std::pair<double, double>> spans;  // logical x, merged
    for (const QRect& part : parts) {
        const double lo = part.left() / ratio - margin, hi = (part.right() + 1) / ratio + margin;
        if (!spans.empty() && lo <= spans.back().second)
            spans.back().second = std::max(spans.back().second, hi);
        else
            spans.emplace_back(lo, hi);
    }
    std::vector<QPolygonF> lines;
    const QTransform scale = QTransform::fromScale(ratio, ratio);
    for (const auto& points : pieces) {
        const size_t n = points.size();
        if (n < 3) {
            if (!points.empty())
                for (const QPolygonF& polygon : smoothedPath(points).toSubpathPolygons(scale)) lines.push_back(polygon);
            continue;
        }
        for (const auto& [lo, hi] : spans) {
            // The quadratics k = first … last (quadratic k bends through point k, from the middle
            // of k-1 and k to the middle of k and k+1).
            size_t first = n, last = 0;
            for (size_t k = 0; k < n; ++k) {
                if (points[k].x() < lo || points[k].x() > hi) continue;
                first = std::min(first, k);
                last = k;
            }
            if (first == n) continue;
            first = first > 0 ? first - 1 : 0;
            last = std::min(last + 1, n - 2);
            if (first > last) continue;
            QPainterPath path;
            // Each quadratic takes three elements (the cubic Qt keeps it as).
            path.reserve(static_cast<int>(3 * (last - first + 1) + 2));
            path.moveTo(first == 0 ? points.front() : (points[first - 1] + points[first]) / 2.0);
            for (size_t k = first; k <= last; ++k) path.quadTo(points[k], (points[k] + points[k + 1]) / 2.0);
            if (last == n - 2) path.lineTo(points.back());
            for (const QPolygonF& polygon : path.toSubpathPolygons(scale)) lines.push_back(polygon);
        }
    }
    return lines;
}

// One straight part of a flattened curve and how far past each end a pixel may lie whose nearest
// point of the whole curve is that end: a cap's full reach at the ends of a piece, and at a joint
// the reach times the sine of the turn there (a pixel on the outside of a bend, nearest to the
// joint, lies within that distance of both parts' lines extended), plus a pixel of slack.
struct CurveStroke {
    QPointF a, b;
    double beforeA = 0.0, afterB = 0.0;
    QRectF bounds;  // of the pixels it may be nearest to
};

std::vector<CurveStroke> curveStrokes(const std::vector<QPolygonF>& lines, double reach) {
    std::vector<CurveStroke> strokes;
    size_t total = 0;
    for (const QPolygonF& line : lines) total += static_cast<size_t>(std::max<qsizetype>(line.size() - 1, 1));
    strokes.reserve(total);
    for (const QPolygonF& line : lines) {
        if (line.isEmpty()) continue;
        const qsizetype count = std::max<qsizetype>(line.size() - 1, 1);
        // Each part's length and each joint's turn once: a joint ends one stroke and starts the
        // next, and the lengths (std::hypot, the walk's dearest step) served two joints each.
        const auto part = [&](qsizetype k) { return line[k + 1] - line[k]; };
        const auto length = [](QPointF d) { return std::hypot(d.x(), d.y()); };
        // The reach past point k (0 < k < size - 1), between part k-1 (u) and part k (v).
        const auto turn = [&](QPointF u, double lu, QPointF v, double lv) {
            if (!(lu > 0.0) || !(lv > 0.0)) return reach;
            const double cross = std::abs(u.x() * v.y() - u.y() * v.x()) / (lu * lv);
            const double dot = (u.x() * v.x() + u.y() * v.y()) / (lu * lv);
            return dot <= 0.0 ? reach : std::min(reach, reach * cross + 1.0);
        };
        QPointF v = line.size() > 1 ? part(0) : QPointF();
        double lv = line.size() > 1 ? length(v) : 0.0;
        double before = reach;  // at point 0, a piece's end
        for (qsizetype k = 0; k < count; ++k) {
            CurveStroke s;
            s.a = line[k];
            s.b = line.size() > 1 ? line[k + 1] : line[k];
            s.beforeA = before;
            if (k + 2 < line.size()) {
                const QPointF u = v;
                const double lu = lv;
                v = part(k + 1);
                lv = length(v);
                s.afterB = turn(u, lu, v, lv);
            } else {
                s.afterB = reach;  // the piece's last point (or its only one)
            }
            before = s.afterB;
            const double grow = reach + std::max(s.beforeA, s.afterB);
            s.bounds = QRectF(s.a, s.b).normalized().adjusted(-grow, -grow, grow, grow);
            strokes.push_back(s);
        }
    }
    return strokes;
}

// Writes into `field` (the squared distances of the pixels of `fieldRect`, column by column) each pixel's
// squared distance from the strokes where it is nearer than what the field holds; only pixels
// within `reach` of a stroke's own stretch (its line, extended past its ends as the stroke says)
// are visited. With `firstRow` and `lastRow` (indexed by column from the area's left) each
// column's first and last row written is noted there as well.
// std::floor and std::ceil to an int for a value well within an int's range: the library's calls
// cost more than the rest of a row of the curve's distances.
inline int floorToInt(double v) {
    const int i = static_cast<int>(v);
    return i - (v < static_cast<double>(i) ? 1 : 0);
}
inline int ceilToInt(double v) {
    const int i = static_cast<int>(v);
    return i + (v > static_cast<double>(i) ? 1 : 0);
}

using DistanceLanes = float __attribute__((vector_size(16)));
using DistanceRows = int __attribute__((vector_size(16)));

template <typename Strokes>
void nearestDistances(std::vector<float>& field, const QRect& area, const QRect& fieldRect, const Strokes& strokes,
                      double reach, int* firstRow = nullptr, int* lastRow = nullptr) {
    const QRectF box = QRectF(area).adjusted(-1, -1, 1, 1);
    const size_t h = static_cast<size_t>(fieldRect.height());
    for (const CurveStroke& s : strokes) {
        if (!s.bounds.intersects(box)) continue;
        const double dx = s.b.x() - s.a.x(), dy = s.b.y() - s.a.y();
        // (The direction and length only bound the pixels visited, each with half a pixel of
        // slack: the distances themselves come from the stroke's ends.)
        const double length = std::sqrt(dx * dx + dy * dy);
        const double ux = length > 0.0 ? dx / length : 1.0, uy = length > 0.0 ? dy / length : 0.0;
        // Along u: from -beforeA to length + afterB; across (along n = (-uy, ux)): within the reach.
        const double alongLow = -s.beforeA - 0.5, alongHigh = length + s.afterB + 0.5;
        const double across = reach + 0.5;
        const auto fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
        const float length2 = fdx * fdx + fdy * fdy;
        const float inverse = length2 > 0.0f ? 1.0f / length2 : 0.0f;
        const auto ax = static_cast<float>(s.a.x()), ay = static_cast<float>(s.a.y());
        // The stretch is walked in lines across its length: the columns of a stroke more level
        // than steep, else the rows. A stroke of the flattened curve is a pixel or two long and
        // its stretch as wide as the reach, so this is a few lines of many pixels, where walking
        // the other way gave many lines of a few, each line's bounds costing more than its pixels.
        const bool columns = std::abs(ux) > std::abs(uy);
        // In a line's coordinate q and a run's r (relative to a: q = py and r = px for rows, the
        // other way round for columns), a band low <= k r + m q <= high of the two (along the
        // stroke and across it) holds the runs from (low - m q) / k to (high - m q) / k, a start
        // and a step per line.
        struct Band {
            bool flat = false;         // k is all but 0: the line is in or out as a whole
            double low = 0, high = 0;  // the band's limits (flat), else its two ends at q = 0
            double m = 0, step = 0;    // m, else the ends' move per unit of q (-m / k)
        };
        const auto band = [](double k, double m, double low, double high) {
            Band b;
            if (std::abs(k) < 1e-12) {
                b.flat = true;
                b.low = low;
                b.high = high;
                b.m = m;
                return b;
            }
            const double inverse = 1.0 / k;
            b.low = low * inverse;
            b.high = high * inverse;
            if (b.low > b.high) std::swap(b.low, b.high);
            b.step = -m * inverse;
            return b;
        };
        // along = ux px + uy py, across = -uy px + ux py.
        const Band along = columns ? band(uy, ux, alongLow, alongHigh) : band(ux, uy, alongLow, alongHigh);
        const Band side = columns ? band(ux, -uy, -across, across) : band(-uy, ux, -across, across);
        const auto limit = [](const Band& b, double q, double& from, double& to) {
            if (b.flat) {
                const double c = b.m * q;
                if (c < b.low || c > b.high) to = from - 1.0;
            } else {
                from = std::max(from, b.low + b.step * q);
                to = std::min(to, b.high + b.step * q);
            }
        };
        // The lines whose centres the stretch can reach: between its corners' places across the
        // lines, with a line of slack either side for rounding (a line beyond finds no pixel).
        const double ua = columns ? ux : uy, ub = columns ? uy : ux;
        const double cornerLow = std::min(alongLow * ua, alongHigh * ua) - across * std::abs(ub);
        const double cornerHigh = std::max(alongLow * ua, alongHigh * ua) + across * std::abs(ub);
        const double qa = columns ? s.a.x() : s.a.y(), ra = columns ? s.a.y() : s.a.x();
        const int lineLow = columns ? area.left() : area.top(), lineHigh = columns ? area.right() : area.bottom();
        const int runLow = columns ? area.top() : area.left(), runHigh = columns ? area.bottom() : area.right();
        const double boundLow = columns ? s.bounds.left() : s.bounds.top();
        const double boundHigh = columns ? s.bounds.right() : s.bounds.bottom();
        const int q0 = std::max({lineLow, floorToInt(boundLow), floorToInt(qa + cornerLow - 0.5) - 1});
        const int q1 = std::min({lineHigh, ceilToInt(boundHigh), ceilToInt(qa + cornerHigh - 0.5) + 1});
        const double first = runLow + 0.5 - ra, last = runHigh + 0.5 - ra;
        const double toPixel = ra - 0.5;  // from centres relative to a to the pixels' places
        for (int q = q0; q <= q1; ++q) {
            const double pq = q + 0.5 - qa;
            double from = first, to = last;
            limit(along, pq, from, to);
            limit(side, pq, from, to);
            if (!(from <= to)) continue;
            // Within the area, so well within an int.
            const int r0 = std::max(runLow, ceilToInt(from + toPixel));
            const int r1 = std::min(runHigh, floorToInt(to + toPixel));
            if (columns) {
                const int x = q;
                float* const column = field.data() + static_cast<size_t>(x - fieldRect.left()) * h - static_cast<size_t>(fieldRect.top());
                const float px = static_cast<float>(x) + 0.5f - ax;
                const float alongX = px * fdx;
                // Four rows at a time, each lane taking the single-precision steps of the row
                // loop below to the last bit (the same operations in the same order; the build
                // contracts no multiply and add into one): a stroke's stretch is many rows tall
                // and they lie in order down the column.
                // A last group that runs past r1 keeps the rows beyond as they were (they lie
                // further down this column or in the next), where they lie within the field.
                const size_t pastLast = static_cast<size_t>(x - fieldRect.left()) * h + static_cast<size_t>(r1 - fieldRect.top()) + 3;
                const int groupsEnd = pastLast < field.size() ? r1 : r1 - 3;
                int y = r0;
                for (; y <= groupsEnd; y += 4) {
                    const DistanceRows index = DistanceRows{y, y + 1, y + 2, y + 3};
                    const DistanceLanes fy = __builtin_convertvector(index, DistanceLanes) + 0.5f - ay;
                    DistanceLanes t = (alongX + fy * fdy) * inverse;
                    t = t < 0.0f ? DistanceLanes{0, 0, 0, 0} : t;
                    t = 1.0f < t ? DistanceLanes{1, 1, 1, 1} : t;
                    const DistanceLanes ex = px - t * fdx, ey = fy - t * fdy;
                    const DistanceLanes d2 = ex * ex + ey * ey;
                    DistanceLanes kept;
                    std::memcpy(&kept, column + y, sizeof(kept));
                    kept = d2 < kept && index <= r1 ? d2 : kept;
                    std::memcpy(column + y, &kept, sizeof(kept));
                }
                for (; y <= r1; ++y) {
                    const float fy = static_cast<float>(y) + 0.5f - ay;
                    const float t = std::clamp((alongX + fy * fdy) * inverse, 0.0f, 1.0f);
                    const float ex = px - t * fdx, ey = fy - t * fdy;
                    const float d2 = ex * ex + ey * ey;
                    column[y] = std::min(column[y], d2);
                }
                if (firstRow && r0 <= r1) {
                    const size_t k = static_cast<size_t>(x - area.left());
                    firstRow[k] = std::min(firstRow[k], r0);
                    lastRow[k] = std::max(lastRow[k], r1);
                }
            } else {
                const int y = q;
                float* const row = field.data() + static_cast<size_t>(y - fieldRect.top()) -
                                   static_cast<size_t>(fieldRect.left()) * h;
                const float fy = static_cast<float>(y) + 0.5f - ay;
                for (int x = r0; x <= r1; ++x) {
                    const float px = static_cast<float>(x) + 0.5f - ax;
                    const float t = std::clamp((px * fdx + fy * fdy) * inverse, 0.0f, 1.0f);
                    const float ex = px - t * fdx, ey = fy - t * fdy;
                    const float d2 = ex * ex + ey * ey;
                    float& kept = row[static_cast<size_t>(x) * h];
                    kept = std::min(kept, d2);
                }
                if (firstRow)
                    for (int x = r0; x <= r1; ++x) {
                        const size_t k = static_cast<size_t>(x - area.left());
                        firstRow[k] = std::min(firstRow[k], y);
                        lastRow[k] = std::max(lastRow[k], y);
                    }
            }
        }
    }
}

// The looks of the curve (its glow included) and of the ghost.
struct CurveLook {
    CurveProfile main, ghost;
};

// The curve's picture at the device pixel ratio with the squared distances of the plot's pixels
// (those whose centres lie in it, the curve's clip) from the curve and from the ghost.
class CurveRaster {
public:
    static constexpr float FAR = 1e9f;

    bool fits(QSize device, qreal ratio, QRect clip) const {
        return !image_.isNull() && image_.size() == device && image_.devicePixelRatio() == ratio && clip_ == clip;
    }
    // A clear picture of `device` pixels whose curve lies within `clip`.
    void reset(QSize device, qreal ratio, QRect clip) {
        if (image_.size() != device) image_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(ratio);
        // Cleared by hand: QImage::fill spreads a tall image over the global thread pool and waits.
        if (!image_.isNull()) std::memset(image_.bits(), 0, size_t(image_.sizeInBytes()));
        clip_ = clip & image_.rect();
        const size_t count = static_cast<size_t>(std::max(clip_.width(), 0)) * static_cast<size_t>(std::max(clip_.height(), 0));
        main_.assign(count, FAR);
        ghost_.assign(count, FAR);
        spans_.assign(static_cast<size_t>(std::max(clip_.width(), 0)), {clip_.bottom() + 1, clip_.top() - 1});
        ghostSpans_ = spans_;
        fresh_.clear();
    }
    // Works the distances out again in `parts` (device pixels, apart) and sets their pixels with
    // `look`. With no `ghost` the ghost stands where it was and its kept distances hold: a live
    // value moves the curve alone.
    void redraw(const std::vector<QRect>& parts, const std::vector<CurveStroke>& main, const std::vector<CurveStroke>* ghost,
                const CurveLook& look) {
        // The tables arrive while the distances are worked out.
        look.ghost.prefetch();
        look.main.prefetch();
        fresh_.assign(spans_.size(), {clip_.bottom() + 1, clip_.top() - 1});
        mainBuckets_.fill(main, image_.width());
        if (!ghost) {
            redrawCurveAlone(parts, main, look);
            return;
        }
        ghostBuckets_.fill(*ghost, image_.width());
        for (const QRect& area : parts) {
            const QRect part = area & clip_;
            if (part.isEmpty()) continue;
            for (int x = part.left(); x <= part.right(); ++x) {
                const size_t at = offset(x, part.top());
                std::fill_n(main_.begin() + static_cast<std::ptrdiff_t>(at), part.height(), FAR);
                std::fill_n(ghost_.begin() + static_cast<std::ptrdiff_t>(at), part.height(), FAR);
            }
            nearestDistances(main_, part, clip_, mainBuckets_.near(part, main), look.main.reach());
            const size_t columns = static_cast<size_t>(part.width());
            if (!ghost->empty()) {
                nearFirst_.assign(columns, part.bottom() + 1);
                nearLast_.assign(columns, part.top() - 1);
                nearestDistances(ghost_, part, clip_, ghostBuckets_.near(part, *ghost), look.ghost.reach(), nearFirst_.data(),
                                 nearLast_.data());
                for (int x = part.left(); x <= part.right(); ++x) {
                    const size_t k = static_cast<size_t>(x - part.left());
                    if (nearFirst_[k] > nearLast_[k]) continue;
                    auto& [first, last] = ghostSpans_[static_cast<size_t>(x - clip_.left())];
                    first = std::min(first, nearFirst_[k]);
                    last = std::max(last, nearLast_[k]);
                }
            }
            uchar* const bits = image_.bits();
            nearFirst_.assign(columns, part.bottom() + 1);
            nearLast_.assign(columns, part.top() - 1);
            for (int x = part.left(); x <= part.right(); ++x) {
                const size_t k = static_cast<size_t>(x - part.left());
                setColumn(bits, x, part.top(), part.bottom(), k, look);
                trimSpan(x, part.top(), part.bottom(), nearFirst_[k], nearLast_[k]);
                fresh_[static_cast<size_t>(x - clip_.left())] = {part.top(), part.bottom()};
            }
        }
    }
    // Sets every pixel near the curve again with `look` (the distances as kept). Only the curve's
    // look changes with the glow: a pixel the ghost alone reaches keeps its colour. A pixel that
    // redraw() just set with `look` is set to the same colour again, so nothing is skipped. Each
    // column is walked down its span alone: blocks of columns walked row by row went through every
    // row any of their columns spans, and where the curve climbs steeply those were most of the
    // block's pixels, each looked at to be passed over. The rows a column touches are those of the
    // column before, near at hand.
    // A column the redraw before set again in rows that hold all its span now (a live value that
    // brings a new glow mostly moves the curve along much of its length) is passed over: its
    // pixels near the curve took `look` there.
    void recolour(const CurveLook& look) {
        uchar* const bits = image_.bits();
        const qsizetype line = image_.bytesPerLine();
        const bool fresh = fresh_.size() == spans_.size();
        for (int x = clip_.left(); x <= clip_.right(); ++x) {
            if (x + PREFETCH_AHEAD <= clip_.right()) prefetchSpan(x + PREFETCH_AHEAD);
            const auto [first, last] = spans_[static_cast<size_t>(x - clip_.left())];
            if (first > last) continue;
            if (fresh) {
                const auto [setFirst, setLast] = fresh_[static_cast<size_t>(x - clip_.left())];
                if (setFirst <= first && last <= setLast) continue;
            }
            const auto [ghostFirst, ghostLast] = ghostSpans_[static_cast<size_t>(x - clip_.left())];
            auto* out = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(first) * line) + x;
            size_t i = offset(x, first);
            for (int y = first; y <= last; ++y, ++i, out = reinterpret_cast<QRgb*>(reinterpret_cast<uchar*>(out) + line)) {
                const float curve = main_[i];
                if (!(curve < FAR)) continue;
                const size_t at = look.main.index(curve);
                const float ghost = y >= ghostFirst && y <= ghostLast ? ghost_[i] : FAR;
                const size_t under = ghost < FAR ? look.ghost.index(ghost) : CurveProfile::NONE;
                if (under != CurveProfile::NONE)
                    *out = overGhost(at, under, look);
                else if (at != CurveProfile::NONE)
                    *out = look.main.packed(at);  // the curve's alone (most of them)
            }
        }
        fresh_.clear();
    }
    const QImage& image() const { return image_; }

private:
    // Each column's distances lie a plot's height of memory from the next one's, and the fields
    // (a megabyte each at the plot's size) are larger than the nearer caches: a walk along the
    // curve waited on memory at nearly every column. It now asks for a column's rows (the curve's,
    // and the ghost's where the two meet) PREFETCH_AHEAD columns before it reads them, so the
    // waits overlap the work on the columns between.
    static constexpr int PREFETCH_AHEAD = 8;
    static constexpr int PREFETCH_LINES = 16;  // cache lines of a column, at most (a steep climb)
    void prefetchSpan(int x) const {
        const auto [first, last] = spans_[static_cast<size_t>(x - clip_.left())];
        prefetchRows(x, first, last, true);
    }
    // Rows `first` to `last` of column `x`: the curve's distances with `curve`, and the ghost's
    // where its span meets them.
    void prefetchRows(int x, int first, int last, bool curve) const {
        if (first > last) return;
        const size_t column = static_cast<size_t>(x - clip_.left());
        constexpr int ROWS_PER_LINE = 16;  // floats in a line of 64 bytes
        const auto fetch = [&](const std::vector<float>& field, int from, int to) {
            const float* start = field.data() + offset(x, from);
            const int rows = std::min(to - from, PREFETCH_LINES * ROWS_PER_LINE);
            for (int r = 0; r < rows; r += ROWS_PER_LINE) prefetchLine(start + r);
            prefetchLine(start + rows);  // the line of the last row
        };
        if (curve) fetch(main_, first, last);
        const auto [ghostFirst, ghostLast] = ghostSpans_[column];
        const int from = std::max(first, ghostFirst), to = std::min(last, ghostLast);
        if (from <= to) fetch(ghost_, from, to);
    }
    // redraw() of a live value: the ghost stands, so a pixel whose distance from the curve was
    // beyond every pen before and is after keeps its colour. In each column of a part only the
    // rows the curve may have coloured (its kept span) are cleared and only those and the rows
    // the curve now reaches are set again: the part's box, around points that moved, is taller
    // than the curve's own rows (where the curve climbs, many times taller), and each pixel set
    // is a line of memory the frame reads and writes.
    void redrawCurveAlone(const std::vector<QRect>& parts, const std::vector<CurveStroke>& main, const CurveLook& look) {
        uchar* const bits = image_.bits();
        const qsizetype line = image_.bytesPerLine();
        for (const QRect& area : parts) {
            const QRect part = area & clip_;
            if (part.isEmpty()) continue;
            const size_t columns = static_cast<size_t>(part.width());
            keptFirst_.resize(columns);
            keptLast_.resize(columns);
            for (int x = part.left(); x <= part.right(); ++x) {
                const size_t k = static_cast<size_t>(x - part.left());
                if (x + PREFETCH_AHEAD <= part.right()) {
                    const auto [first, last] = spans_[static_cast<size_t>(x + PREFETCH_AHEAD - clip_.left())];
                    prefetchRows(x + PREFETCH_AHEAD, std::max(first, part.top()), std::min(last, part.bottom()), true);
                }
                const auto [first, last] = spans_[static_cast<size_t>(x - clip_.left())];
                const int from = std::max(first, part.top()), to = std::min(last, part.bottom());
                keptFirst_[k] = from;
                keptLast_[k] = to;
                if (from <= to) std::fill_n(main_.begin() + static_cast<std::ptrdiff_t>(offset(x, from)), to - from + 1, FAR);
            }
            nearFirst_.assign(columns, part.bottom() + 1);
            nearLast_.assign(columns, part.top() - 1);
            nearestDistances(main_, part, clip_, mainBuckets_.near(part, main), look.main.reach(), nearFirst_.data(),
                             nearLast_.data());
            for (int x = part.left(); x <= part.right(); ++x) {
                const size_t k = static_cast<size_t>(x - part.left());
                if (x + PREFETCH_AHEAD <= part.right()) {
                    const size_t ahead = k + PREFETCH_AHEAD;
                    prefetchRows(x + PREFETCH_AHEAD, std::min(keptFirst_[ahead], nearFirst_[ahead]),
                                 std::max(keptLast_[ahead], nearLast_[ahead]), false);
                }
                const int from = std::min(keptFirst_[k], nearFirst_[k]), to = std::max(keptLast_[k], nearLast_[k]);
                if (from <= to) {
                    const auto [ghostFirst, ghostLast] = ghostSpans_[static_cast<size_t>(x - clip_.left())];
                    auto* out = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(from) * line) + x;
                    size_t i = offset(x, from);
                    for (int y = from; y <= to; ++y, ++i, out = reinterpret_cast<QRgb*>(reinterpret_cast<uchar*>(out) + line))
                        *out = pixel(main_[i], y >= ghostFirst && y <= ghostLast ? ghost_[i] : FAR, look);
                }
                trimSpan(x, part.top(), part.bottom(), nearFirst_[k], nearLast_[k]);
                fresh_[static_cast<size_t>(x - clip_.left())] = {part.top(), part.bottom()};
            }
        }
    }

    static constexpr int BUCKET = 32;  // device pixels a bucket of strokes spans
    // The strokes that may be nearest to some pixel of each band of columns. Kept with the
    // picture and filled again for each redraw, so a frame reuses the lists' storage.
    class Buckets {
    public:
        void fill(const std::vector<CurveStroke>& strokes, int width) {
            lists_.resize(static_cast<size_t>(width / BUCKET + 1));
            for (std::vector<uint32_t>& list : lists_) list.clear();
            seen_.assign(strokes.size(), 0);
            stamp_ = 0;
            for (size_t i = 0; i < strokes.size(); ++i) {
                const QRectF& b = strokes[i].bounds;
                const int first = std::clamp(static_cast<int>(std::floor(b.left() / BUCKET)), 0, static_cast<int>(lists_.size()) - 1);
                const int last = std::clamp(static_cast<int>(std::floor(b.right() / BUCKET)), 0, static_cast<int>(lists_.size()) - 1);
                for (int k = first; k <= last; ++k) lists_[static_cast<size_t>(k)].push_back(static_cast<uint32_t>(i));
            }
        }
        // The strokes of the bands `part` spans, each once (valid until the next call).
        const std::vector<CurveStroke>& near(const QRect& part, const std::vector<CurveStroke>& strokes) {
            std::vector<CurveStroke>& out = near_;
            out.clear();
            ++stamp_;
            const int first = std::clamp(part.left() / BUCKET, 0, static_cast<int>(lists_.size()) - 1);
            const int last = std::clamp(part.right() / BUCKET, 0, static_cast<int>(lists_.size()) - 1);
            for (int k = first; k <= last; ++k)
                for (const uint32_t i : lists_[static_cast<size_t>(k)]) {
                    if (seen_[i] == stamp_) continue;
                    seen_[i] = stamp_;
                    out.push_back(strokes[i]);
                }
            return out;
        }

    private:
        std::vector<std::vector<uint32_t>> lists_;
        std::vector<uint32_t> seen_;
        uint32_t stamp_ = 0;
        std::vector<CurveStroke> near_;
    };
    Buckets mainBuckets_, ghostBuckets_;

    // Only the curve's pixels are recoloured (one the ghost alone reaches keeps its colour), so a
    // column's span holds the curve's rows alone: where the ghost lies apart from the curve, a span
    // of both took in every row between them.
    bool near(size_t i) const { return main_[i] < FAR; }
    // The rows of column `x` that may take the curve's colour (its first and last pixels near the
    // curve), after rows
    // `top` to `bottom` were worked out again and found near from `partFirst` to `partLast`
    // (none: partFirst > partLast). Rows outside the part are as they were, so the span's ends
    // outside it stand; only where the part held an end and now holds nothing near is the column
    // walked (a pixel at a time down a column, each in a row of its own).
    void trimSpan(int x, int top, int bottom, int partFirst, int partLast) {
        auto& [first, last] = spans_[static_cast<size_t>(x - clip_.left())];
        const bool inPart = partFirst <= partLast;
        int from = first, to = last;
        if (first >= top) {
            from = inPart ? partFirst : bottom + 1;
            if (!inPart)
                while (from <= last && !near(offset(x, from))) ++from;
        }
        if (last <= bottom) {
            to = inPart ? partLast : top - 1;
            if (!inPart)
                while (to >= first && !near(offset(x, to))) --to;
        }
        const bool any = from <= to;
        first = any ? from : clip_.bottom() + 1;
        last = any ? to : clip_.top() - 1;
    }
    // The distances are kept column by column: the curve runs across the plot, so the pixels
    // near it in a column lie together, and the walks down a column's span (a live value's redraw,
    // a recolour) read them in order where rows of the plot's width put each in a line of its own.
    size_t offset(int x, int y) const {
        return static_cast<size_t>(x - clip_.left()) * static_cast<size_t>(clip_.height()) + static_cast<size_t>(y - clip_.top());
    }
    // The colour of a pixel the ghost reaches (its entry `under`), under the curve's entry `top`
    // (NONE where the curve does not reach it). Elsewhere a pixel is the curve's packed colour,
    // or clear. The four channels go side by side, each lane taking the single-precision steps
    // of one channel alone (clamped to 0 and 1, rounded as static_cast<int>(v * 255 + 0.5)
    // rounds), so the colours are those of a channel at a time to the last bit: a recolour sets
    // most of the curve's pixels over the ghost, which runs under the curve where they agree.
    using Lanes = float __attribute__((vector_size(16)));
    using IntLanes = int __attribute__((vector_size(16)));
    static QRgb overGhost(size_t top, size_t under, const CurveLook& look) {
        Lanes c = {0, 0, 0, 0};
        if (top != CurveProfile::NONE) std::memcpy(&c, look.main.colour(top).data(), sizeof(c));
        Lanes below;
        std::memcpy(&below, look.ghost.colour(under).data(), sizeof(below));
        const float keep = 1.0f - c[3];
        c += below * keep;
        c = c < 0.0f ? Lanes{0, 0, 0, 0} : c;
        c = 1.0f < c ? Lanes{1, 1, 1, 1} : c;
        const IntLanes bytes = __builtin_convertvector(c * 255.0f + 0.5f, IntLanes);
        return qRgba(bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    // Sets the pixels of column `x` from `top` to `bottom` from their distances, and notes the
    // column's first and last rows near the curve in nearFirst_[k] and nearLast_[k]. (A column at
    // a time: the distances lie in order down it, and the picture's lines it writes are those of
    // the column before.)
    void setColumn(uchar* bits, int x, int top, int bottom, size_t k, const CurveLook& look) {
        const qsizetype line = image_.bytesPerLine();
        auto* out = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(top) * line) + x;
        size_t i = offset(x, top);
        for (int y = top; y <= bottom; ++y, ++i, out = reinterpret_cast<QRgb*>(reinterpret_cast<uchar*>(out) + line)) {
            const float curve = main_[i], ghost = ghost_[i];
            if (!(curve < FAR) && !(ghost < FAR)) {
                *out = 0;  // nothing reaches it (most of a redrawn part)
                continue;
            }
            if (curve < FAR) {
                nearFirst_[k] = std::min(nearFirst_[k], y);
                nearLast_[k] = y;
            }
            *out = pixel(curve, ghost, look);
        }
    }
    // The colour of a pixel at squared distances `curve` and `ghost` (FAR: not reached).
    static QRgb pixel(float curve, float ghost, const CurveLook& look) {
        const size_t top = curve < FAR ? look.main.index(curve) : CurveProfile::NONE;
        const size_t under = ghost < FAR ? look.ghost.index(ghost) : CurveProfile::NONE;
        if (under != CurveProfile::NONE) return overGhost(top, under, look);
        if (top != CurveProfile::NONE) return look.main.packed(top);  // the curve alone
        return 0;
    }

    QImage image_;
    QRect clip_;
    std::vector<float> main_, ghost_;
    std::vector<std::pair<int, int>> spans_;  // per column of the clip: the rows the curve may colour
    // Per column of the clip, rows that hold every ghost distance below FAR (more rows than that,
    // at times: a redraw only widens them, a new picture starts them again). A walk down the
    // curve's rows reads a ghost distance only inside them and FAR elsewhere, so where the curve
    // runs apart from the ghost, or there is none, it reads one field of distances, not two.
    std::vector<std::pair<int, int>> ghostSpans_;
    std::vector<int> nearFirst_, nearLast_;   // per column of a redrawn part: its near rows
    std::vector<int> keptFirst_, keptLast_;   // and the rows of its kept span within the part
    // Per column of the clip, the rows the last redraw set again (none: first > last), for the
    // recolour after it; empty once that is done or the picture is new.
    std::vector<std::pair<int, int>> fresh_;
};

// The pens of the curve above its glow (bottom to top), its glow, and the ghost's, as drawCurve
// strokes them.
QColor eqCurveInk(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

std::vector<CurvePen> topPens(kit::ColorScheme scheme) {
    const QColor accent = Theme::accent.toQColor();
    return {{eqCurveInk(accent, 0.18), 8.0},
            {eqCurveInk(accent, 0.42), 4.2},
            {eqCurveInk(accent, 0.92), 2.0},
            {eqCurveInk(Theme::ink(0.2).resolve(scheme), 1.0), 0.75}};
}

QColor glowColor(double glow, kit::ColorScheme scheme) { return eqCurveInk(Theme::positive.resolve(scheme), glow); }

std::vector<CurvePen> ghostPens() {
    QColor accent = Theme::accent.toQColor();
    accent.setAlphaF(static_cast<float>(accent.alphaF() * 0.22));
    return {{accent, 2.4}};
}

// What the kept background is drawn from.
struct EQBackdropKey {
    QSize size;
    kit::ColorScheme scheme = kit::ColorScheme::dark;
    double range = 12.0;
    double chromeTop = 0.0;
    QString legend;
    bool operator==(const EQBackdropKey&) const = default;
};

// What the kept curve is drawn from.
struct EQCurveKey {
    QSize size;
    kit::ColorScheme scheme = kit::ColorScheme::dark;
    QRectF plot;
    std::vector<std::vector<QPointF>> main, ghost;
    std::optional<double> glow;
    bool operator==(const EQCurveKey&) const = default;
};

EQBackdropKey backdropKey(const EQPlotScene& scene, QSize size, kit::ColorScheme scheme) {
    return {size, scheme, scene.geometry.range, scene.geometry.plot.top(), scene.legend ? scene.legend->text : QString()};
}

EQCurveKey curveKey(const EQPlotScene& scene, QSize size, kit::ColorScheme scheme) {
    return {size, scheme, scene.geometry.plot, scene.main, scene.ghost, scene.glowOpacity};
}

// The same into `key`, whose storage is kept.
void assignCurveKey(EQCurveKey& key, const EQPlotScene& scene, QSize size, kit::ColorScheme scheme) {
    key.size = size;
    key.scheme = scheme;
    key.plot = scene.geometry.plot;
    key.main = scene.main;
    key.ghost = scene.ghost;
    key.glow = scene.glowOpacity;
}

// The largest move of a point between two sets of pieces of the same shape; none when their
// shapes differ.
std::optional<double> largestShift(const std::vector<std::vector<QPointF>>& before,
                                   const std::vector<std::vector<QPointF>>& after) {
    if (before.size() != after.size()) return std::nullopt;
    double largest = 0.0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i].size() != after[i].size()) return std::nullopt;
        for (size_t k = 0; k < before[i].size(); ++k) {
            const QPointF d = after[i][k] - before[i][k];
            largest = std::max({largest, std::abs(d.x()), std::abs(d.y())});
        }
    }
    return largest;
}

// A new glow recolours the whole curve and repaints its whole length, and under a Dynamic EQ at
// work it drifts with nearly every live value: a drift of a hundredth or more is taken with every
// GLOW_FRAMES-th live value only, a move of GLOW_JUMP or more (a dB of cut) at once.
constexpr double GLOW_STEP = 0.01, GLOW_JUMP = 0.05;
constexpr int GLOW_FRAMES = 4;

// The curve to draw for a live value, from the one drawn (`drawn`) and the exact one (`exact`) of
// the same place: the points that move by half a pixel or more taken, each with its neighbours as
// far as they move by a tenth, the ghost taken whole when a point of it moves by half a pixel, the
// glow when it comes or goes, moves by GLOW_JUMP, or moves by GLOW_STEP and `glowDue` (GLOW_FRAMES
// live values came since it was taken); false when nothing is taken. Pieces of another shape are
// taken whole. Into `out`, whose storage is kept (one comes with every live value).
bool liveCurveChange(const EQCurveKey& drawn, const EQCurveKey& exact, bool glowDue, EQCurveKey& out) {
    constexpr double TAKE = 0.5, SEAM = 0.1;
    out = drawn;
    bool changed = false;
    if (const std::optional<double> shift = largestShift(drawn.main, exact.main); !shift) {
        out.main = exact.main;
        changed = true;
    } else if (*shift >= TAKE) {
        for (size_t i = 0; i < exact.main.size(); ++i) {
            const std::vector<QPointF>& now = exact.main[i];
            std::vector<QPointF>& kept = out.main[i];
            const auto move = [&](size_t k) {
                const QPointF d = now[k] - drawn.main[i][k];
                return std::max(std::abs(d.x()), std::abs(d.y()));
            };
            std::vector<char> take(now.size(), 0);
            for (size_t k = 0; k < now.size(); ++k) {
                if (take[k] || move(k) < TAKE) continue;
                size_t from = k, to = k;
                while (from > 0 && move(from - 1) >= SEAM) --from;
                while (to + 1 < now.size() && move(to + 1) >= SEAM) ++to;
                for (size_t j = from; j <= to; ++j) take[j] = 1;
            }
            for (size_t k = 0; k < now.size(); ++k)
                if (take[k]) kept[k] = now[k];
        }
        changed = true;
    }
    if (const std::optional<double> shift = largestShift(drawn.ghost, exact.ghost); !shift || *shift >= TAKE) {
        out.ghost = exact.ghost;
        changed = true;
    }
    const bool glowKept = [&] {
        if (drawn.glow.has_value() != exact.glow.has_value()) return false;
        if (!drawn.glow) return true;
        const double moved = std::abs(*drawn.glow - *exact.glow);
        // (With a hair of slack: glows a whole dB apart differ by 0.05 less a rounding.)
        return moved < GLOW_STEP || (moved < GLOW_JUMP - 1e-9 && !glowDue);
    }();
    if (!glowKept) {
        out.glow = exact.glow;
        changed = true;
    }
    return changed;
}

// How far the widest stroke (the glow) and the smoothing reach beyond the curve's points.
constexpr double CURVE_REACH = 9.0;
// The width of the strips a changed area is kept in (points).
constexpr double CHANGE_STRIP = 24.0;

// An area around some of a curve's points, kept as one box per strip of the plot's width: it hugs
// the curve where it moved, where its bounding box could take in most of the plot.
class CurveArea {
public:
    void add(QPointF p) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return;
        const int first = floorToInt((p.x() - CURVE_REACH) / CHANGE_STRIP);
        const int last = floorToInt((p.x() + CURVE_REACH) / CHANGE_STRIP);
        for (int k = std::max(first, 0); k <= std::min(last, 4096); ++k) {
            if (static_cast<size_t>(k) >= boxes_.size()) boxes_.resize(static_cast<size_t>(k) + 1);
            std::optional<QRectF>& box = boxes_[static_cast<size_t>(k)];
            const QRectF point(p, QSizeF(0, 0));
            box = box ? QRectF(QPointF(std::min(box->left(), p.x()), std::min(box->top(), p.y())),
                               QPointF(std::max(box->right(), p.x()), std::max(box->bottom(), p.y())))
                      : point;
        }
    }
    void add(const std::vector<QPointF>& piece, size_t from = 0, size_t to = SIZE_MAX) {
        if (piece.empty()) return;
        to = std::min(to, piece.size() - 1);
        for (size_t k = from; k <= to; ++k) add(piece[k]);
    }
    // The boxes grown by the curve's reach, each within its strip and within `limit`.
    std::vector<QRectF> rects(const QRectF& limit) const {
        std::vector<QRectF> out;
        for (size_t k = 0; k < boxes_.size(); ++k) {
            if (!boxes_[k]) continue;
            const QRectF strip(QPointF(static_cast<double>(k) * CHANGE_STRIP, -1e6), QPointF(static_cast<double>(k + 1) * CHANGE_STRIP, 1e6));
            const QRectF box = boxes_[k]->adjusted(-CURVE_REACH, -CURVE_REACH, CURVE_REACH, CURVE_REACH) & strip & limit;
            if (!box.isEmpty()) out.push_back(box);
        }
        return out;
    }
    // Takes in another's boxes, strip by strip.
    void add(const CurveArea& other) {
        if (boxes_.size() < other.boxes_.size()) boxes_.resize(other.boxes_.size());
        for (size_t k = 0; k < other.boxes_.size(); ++k) {
            const std::optional<QRectF>& theirs = other.boxes_[k];
            if (!theirs) continue;
            std::optional<QRectF>& box = boxes_[k];
            box = box ? box->united(*theirs) : *theirs;
        }
    }
    QRegion region(const QRectF& limit) const {
        QRegion area;
        for (const QRectF& box : rects(limit)) area += box.toAlignedRect();
        return area;
    }

private:
    std::vector<std::optional<QRectF>> boxes_;
};

// Where two sets of a curve's pieces differ: around the points that moved (and their neighbours,
// which the smoothed path bends through) before and after.
void curveChange(CurveArea& area, const std::vector<std::vector<QPointF>>& before, const std::vector<std::vector<QPointF>>& after) {
    if (before.size() != after.size()) {
        for (const auto& piece : before) area.add(piece);
        for (const auto& piece : after) area.add(piece);
        return;
    }
    for (size_t i = 0; i < before.size(); ++i) {
        const std::vector<QPointF>& was = before[i];
        const std::vector<QPointF>& now = after[i];
        if (was.size() != now.size()) {
            area.add(was);
            area.add(now);
            continue;
        }
        // Each point once, though it neighbours two that moved.
        size_t next = 0;  // the first point not yet added
        for (size_t k = 0; k < was.size(); ++k) {
            const QPointF d = now[k] - was[k];
            if (std::abs(d.x()) < 0.004 && std::abs(d.y()) < 0.004) continue;
            for (size_t j = std::max(k > 0 ? k - 1 : 0, next); j <= std::min(k + 1, was.size() - 1); ++j) {
                area.add(was[j]);
                area.add(now[j]);
            }
            next = std::max(next, k + 2);
        }
    }
}

// Where the picture of one curve differs from another's of the same size, scheme and plot: where
// its points moved (`movedArea`), and along the whole curve when the glow changed (`withGlow`).
CurveArea movedArea(const EQCurveKey& before, const EQCurveKey& after) {
    CurveArea area;
    curveChange(area, before.main, after.main);
    curveChange(area, before.ghost, after.ghost);
    return area;
}

void withGlow(CurveArea& area, const EQCurveKey& before, const EQCurveKey& after) {
    if (before.glow == after.glow) return;
    for (const auto& piece : before.main) area.add(piece);
    for (const auto& piece : after.main) area.add(piece);
}

std::vector<QRectF> curveAreaRects(const CurveArea& area, const EQCurveKey& after) { return area.rects(after.plot.adjusted(-1, -1, 1, 1)); }

std::vector<QRectF> curveAreaBetween(const EQCurveKey& before, const EQCurveKey& after, bool glow) {
    CurveArea area = movedArea(before, after);
    if (glow) withGlow(area, before, after);
    return curveAreaRects(area, after);
}

// The union of `boxes`, halves first: a region of many bands takes each box added to it one at a
// time by merging all its bands again, and the boxes of a curve's strips lie side by side at
// heights of their own.
QRegion unionOf(std::span<const QRect> boxes) {
    if (boxes.empty()) return {};
    if (boxes.size() == 1) return QRegion(boxes.front());
    const size_t half = boxes.size() / 2;
    return unionOf(boxes.first(half)).united(unionOf(boxes.subspan(half)));
}

bool samePlace(const EQCurveKey& a, const EQCurveKey& b) { return a.size == b.size && a.scheme == b.scheme && a.plot == b.plot; }

QRect lineArea(const QLineF& line) {
    return QRectF(line.p1(), line.p2()).normalized().adjusted(-2, -2, 2, 2).toAlignedRect();
}

// What the curve is drawn from besides the live values: the tonal EQ's level and the Dynamic
// EQ's shapes at the curve's samples, the ghost (the assigned depths, which no live value moves).
struct CurveBasis {
    DynamicEQDisplay dynEq;
    std::vector<double> response;
    std::optional<DynEQReductionSamples> reduction;
    std::vector<std::vector<QPointF>> ghost;
    QRectF plot;
    double range = 12.0;
    std::vector<double> values;  // the live curve's levels, kept for the next live value's
};

std::vector<double> curveSampleFrequencies() {
    std::vector<double> f(EQ_CURVE_LAST_SAMPLE + 1);
    for (int i = 0; i <= EQ_CURVE_LAST_SAMPLE; ++i) f[static_cast<size_t>(i)] = eqCurveSampleFrequency(i);
    return f;
}

CurveBasis curveBasis(const EQCurveInputs& in, const QRectF& plot, double range) {
    static const std::vector<double> frequencies = curveSampleFrequencies();
    CurveBasis basis;
    basis.plot = plot;
    basis.range = range;
    basis.dynEq = in.dynEq;
    basis.dynEq.sampleRate = in.sampleRate;
    const DisplayEQResponse response(in.bands, in.intensity, in.sampleRate);
    basis.response.resize(frequencies.size());
    for (size_t i = 0; i < frequencies.size(); ++i) basis.response[i] = response.gainDB(frequencies[i]);
    basis.reduction.emplace(basis.dynEq, frequencies);
    std::vector<double> values;
    basis.reduction->reduce(dynEqBandDepths(basis.dynEq, {}, true), values);
    for (size_t i = 0; i < values.size(); ++i) values[i] = basis.response[i] - values[i];
    basis.ghost = eqCurveSegmentsOf(values, plot, range);
    return basis;
}

EQPlotScene sceneFrame(const EQCurveInputs& in, QSizeF size);

// Whether two sets of inputs draw the same (a host hands the plot its inputs again with every
// refresh, most of them unchanged).
bool sameInputs(const EQCurveInputs& a, const EQCurveInputs& b) {
    return sameEQBands(a.bands, b.bands) &&
           a.perBandScope == b.perBandScope && a.dynEqGRLive == b.dynEqGRLive && a.dynEq == b.dynEq &&
           a.analyzerMode == b.analyzerMode && a.sampleRate == b.sampleRate && a.intensity == b.intensity &&
           a.analyzerActive == b.analyzerActive && a.analyzerStemIndex == b.analyzerStemIndex &&
           a.selectedBandID == b.selectedBandID && a.plotHeight == b.plotHeight &&
           a.showsAnalyzerLegend == b.showsAnalyzerLegend && a.chromeTop == b.chromeTop;
}

// The curve, the ghost and the glow of `live` values into `scene`.
void placeLiveCurve(EQPlotScene& scene, CurveBasis& basis, std::span<const float> live) {
    std::vector<double>& values = basis.values;
    basis.reduction->reduce(dynEqBandDepths(basis.dynEq, live, false), values);
    for (size_t i = 0; i < values.size(); ++i) values[i] = basis.response[i] - values[i];
    eqCurveSegmentsInto(values, basis.plot, basis.range, scene.main);
    if (dynEqGhostNeeded(basis.dynEq, live))
        scene.ghost = basis.ghost;
    else
        scene.ghost.clear();
    scene.glowOpacity = EQCurveView::glowOpacity(live);
}

}  // namespace

struct EQCurveView::PaintCache {
    viz::CachedLayer<EQBackdropKey> backdrop;
    viz::CachedLayer<std::pair<QSize, kit::ColorScheme>> edge;
    // Where the edge is set down, for `rimSize`: five region operations a paint, each a few
    // microseconds, for a shape that changes only with the size.
    QRegion rim;
    QSize rimSize;
    // The kept curve, the key it was drawn for, and how many times it was drawn.
    CurveRaster curve;
    std::optional<EQCurveKey> curveKey;
    int curveDraws = 0;
    // The scene of `revision` and `liveRevision` at `size`, and what its curve is worked out from.
    std::optional<EQPlotScene> scene;
    std::optional<CurveBasis> basis;
    uint64_t revision = 0;
    uint64_t liveRevision = 0;
    QSize size;
    // What the last repaint request showed (its background's key; the scheme's change repaints
    // everything on its own).
    std::optional<EQBackdropKey> shownBackdrop;
    std::vector<QRectF> shownNodes;
    std::optional<std::pair<QLineF, QLineF>> shownCross;
    // The curve the canvas shows (a live value that moves it by less than half a pixel keeps it).
    std::optional<EQCurveKey> drawnCurve;
    EQCurveKey exactCurve, takenCurve;  // a live value's exact and taken curve, kept for their storage
    // Where the curve the canvas shows moved since the kept picture was drawn (valid while every
    // change of drawnCurve since then went through repaintChanges in the same place): a paint
    // draws the picture again there, as it would where the two curves differ.
    CurveArea movedSinceDrawn;
    bool movedSinceDrawnValid = false;
    int liveSinceGlow = 0;  // live values since the shown glow was taken
    // The looks over distance: the pens above the glow for a scheme and pixel ratio, and with the
    // glow of the curve as drawn.
    std::optional<std::pair<kit::ColorScheme, qreal>> topKey;
    CurveProfile top;
    std::vector<double> glowCover;  // the glow pen's coverage over the entries of `top`
    std::optional<std::optional<double>> lookGlow;
    CurveLook look;
    const CurveLook& lookFor(std::optional<double> glow, kit::ColorScheme scheme, qreal ratio) {
        if (!(topKey == std::make_pair(scheme, ratio))) {
            topKey = std::make_pair(scheme, ratio);
            top = CurveProfile(topPens(scheme), ratio, penReach(GLOW_WIDTH, ratio));
            glowCover = top.coverOf(GLOW_WIDTH, ratio);
            look.ghost = CurveProfile(ghostPens(), ratio);
            lookGlow.reset();
        }
        if (!lookGlow || *lookGlow != glow) {
            lookGlow = glow;
            if (glow)
                CurveProfile::under(look.main, top, glowColor(*glow, scheme), glowCover);
            else
                look.main = top;
        }
        return look;
    }
};

EQCurveInputs staticEQCurveInputs(std::vector<model::EQBandParam> bands, double sampleRate) {
    EQCurveInputs in;
    in.bands = std::move(bands);
    in.perBandScope = false;
    in.dynEqGRLive = std::vector<float>(6, 0.0f);
    in.dynEq.depths = std::vector<double>(6, 0.0);
    in.dynEq.rangeDB = std::vector<double>(6, 4.0);
    in.dynEq.q = std::vector<double>(6, 0.7);
    in.dynEq.type = {model::DynamicEQBands::DEFAULT_TYPES.begin(), model::DynamicEQBands::DEFAULT_TYPES.end()};
    in.dynEq.freq = {model::DynamicEQBands::DEFAULT_FREQS.begin(), model::DynamicEQBands::DEFAULT_FREQS.end()};
    in.dynEq.mode = {model::DynamicEQBands::DEFAULT_MODE.begin(), model::DynamicEQBands::DEFAULT_MODE.end()};
    in.dynEq.directions = std::vector<model::DynamicEQDirection>(6, model::DynamicEQDirection::cut);
    in.dynEq.processingRevision = 1;
    in.sampleRate = sampleRate;
    in.dynEq.sampleRate = sampleRate;
    in.analyzerMode = playback::EQAnalyzerMode::post;
    in.intensity = 1.0;
    return in;
}

EQCurveView::EQCurveView(QWidget* parent, std::shared_ptr<playback::DisplayClockInterface> clock)
    : QWidget(parent), cache_(std::make_unique<PaintCache>()) {
    setAttribute(Qt::WA_NoSystemBackground);
    analyzer_ = new viz::SpectrumAnalyzerView(this, std::move(clock));
    analyzer_->setObjectName(QStringLiteral("eqAnalyzer"));
    // The trace is a picture under the curve; the pointer belongs to the nodes.
    analyzer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    analyzer_->setVisible(false);
    canvas_ = new EQCurveCanvas(this);
    canvas_->setObjectName(QStringLiteral("eqCurveCanvas"));
    connect(&kit::ThemeState::instance(), &kit::ThemeState::changed, this, [this] {
        update();
        canvas_->update();
    });
    setFixedHeight(static_cast<int>(std::lround(inputs_.plotHeight)));
    layoutChildren();
}

EQCurveView::~EQCurveView() {
    // The nodes go while the plot is whole: one hidden as its parents go would write a held step
    // of its drag into a plot whose members are gone.
    for (auto& entry : handles_) delete entry.second;
}

void EQCurveView::bind(playback::MonitoringControls& player) {
    player_ = &player;
    analyzer_->bind(player, inputs_.analyzerStemIndex, false);
}

void EQCurveView::setInputs(EQCurveInputs inputs) {
    // The same inputs again (the host's refresh after the plot's own edit) change nothing.
    if (revision_ > 0 && sameInputs(inputs, inputs_)) return;
    const bool rebind = inputs.analyzerStemIndex != inputs_.analyzerStemIndex;
    inputs_ = std::move(inputs);
    if (std::isfinite(inputs_.plotHeight) && inputs_.plotHeight > 0.0) {
        const int height = static_cast<int>(std::lround(inputs_.plotHeight));
        if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
    }
    if (rebind && player_) analyzer_->bind(*player_, inputs_.analyzerStemIndex, false);
    ++revision_;
    layoutChildren();
    refreshHandles();
    repaintChanges(false);
}

void EQCurveView::setLiveGainChanges(std::vector<float> dynEqGRLive) {
    if (dynEqGRLive == inputs_.dynEqGRLive) return;
    inputs_.dynEqGRLive = std::move(dynEqGRLive);
    ++liveRevision_;
    // A stream's value: drawn with the display tick's frames.
    repaintChanges(true);
}

const EQPlotScene& EQCurveView::paintedScene() const {
    PaintCache& cache = *cache_;
    if (!cache.scene || cache.revision != revision_ || cache.size != size()) {
        cache.scene = sceneFrame(inputs_, QSizeF(size()));
        cache.basis.reset();
        if (size().width() > 0 && size().height() > 0) {
            cache.basis = curveBasis(inputs_, cache.scene->geometry.plot, cache.scene->geometry.range);
            placeLiveCurve(*cache.scene, *cache.basis, inputs_.dynEqGRLive);
        }
        cache.revision = revision_;
        cache.liveRevision = liveRevision_;
        cache.size = size();
    } else if (cache.liveRevision != liveRevision_) {
        // Only the live values moved: the grid, the labels and the curve's basis stay.
        if (cache.basis) placeLiveCurve(*cache.scene, *cache.basis, inputs_.dynEqGRLive);
        cache.liveRevision = liveRevision_;
    }
    return *cache.scene;
}

void EQCurveView::repaintChanges(bool withNextFrame) {
    PaintCache& cache = *cache_;
    const EQPlotScene& next = paintedScene();
    const kit::ColorScheme scheme = kit::ThemeState::instance().scheme();
    // A live value moves neither a node nor the crosshair (they stand on the bands' own
    // settings): at display rate only the curve is looked at.
    std::vector<QRectF> nodes;
    std::optional<std::pair<QLineF, QLineF>> cross;
    if (withNextFrame) {
        nodes = cache.shownNodes;
        cross = cache.shownCross;
    } else {
        for (const auto& entry : handles_) nodes.push_back(entry.second->nodeArea());
        cross = crosshair();
    }
    // The curve: a live value takes the points it moves by half a pixel or more (with their
    // neighbours on either side as far as they move by a tenth), keeping the drawn ones elsewhere,
    // and the glow when it moves by a hundredth; so no drawn point is half a pixel from its place
    // and a seam between taken and kept points is under a tenth. An edit always takes the new
    // curve, so a node sits on it.
    // (The exact and the taken curve are kept keys, filled in place: their storage serves the next
    // live value.)
    EQCurveKey& nextCurve = cache.exactCurve;
    assignCurveKey(nextCurve, next, size(), scheme);
    EQCurveKey& taken = cache.takenCurve;
    bool took = true;
    const double NO_GLOW = -1.0;
    const double glowBefore = cache.drawnCurve ? cache.drawnCurve->glow.value_or(NO_GLOW) : NO_GLOW;
    if (withNextFrame && cache.drawnCurve && samePlace(*cache.drawnCurve, nextCurve)) {
        ++cache.liveSinceGlow;
        took = liveCurveChange(*cache.drawnCurve, nextCurve, cache.liveSinceGlow >= GLOW_FRAMES, taken);
    } else {
        taken = nextCurve;
    }
    if (took && taken.glow.value_or(NO_GLOW) != glowBefore) cache.liveSinceGlow = 0;
    QRegion curveArea;
    if (took) {
        if (cache.drawnCurve && samePlace(*cache.drawnCurve, taken)) {
            CurveArea moved = movedArea(*cache.drawnCurve, taken);
            cache.movedSinceDrawn.add(moved);
            withGlow(moved, *cache.drawnCurve, taken);
            std::vector<QRect> boxes;
            for (const QRectF& box : curveAreaRects(moved, taken)) boxes.push_back(box.toAlignedRect());
            curveArea = unionOf(joinedStrips(boxes));
        } else {
            cache.movedSinceDrawnValid = false;
        }
        if (cache.drawnCurve)
            std::swap(*cache.drawnCurve, taken);
        else
            cache.drawnCurve = taken;
    }
    QRegion area;
    EQBackdropKey nextBackdrop = backdropKey(next, next.size.toSize(), scheme);
    if (cache.shownBackdrop) cache.shownBackdrop->scheme = scheme;
    if (!(cache.shownBackdrop == nextBackdrop)) {
        area = canvas_->rect();
    } else {
        area += curveArea;
        if (nodes != cache.shownNodes) {
            for (const QRectF& node : cache.shownNodes) area += node.toAlignedRect();
            for (const QRectF& node : nodes) area += node.toAlignedRect();
        }
        if (cross != cache.shownCross) {
            for (const auto& lines : {cache.shownCross, cross}) {
                if (!lines) continue;
                area += lineArea(lines->first);
                area += lineArea(lines->second);
            }
        }
    }
    cache.shownBackdrop = std::move(nextBackdrop);
    cache.shownNodes = std::move(nodes);
    cache.shownCross = cross;
    area &= canvas_->rect();
    if (area.isEmpty()) return;
    if (withNextFrame)
        viz::updateWithNextFrame(canvas_, area);
    else
        canvas_->update(area);
}

int EQCurveView::backdropDraws() const { return cache_->backdrop.draws(); }
int EQCurveView::curveDraws() const { return cache_->curveDraws; }

QSize EQCurveView::sizeHint() const { return {640, static_cast<int>(std::lround(std::max(inputs_.plotHeight, 1.0)))}; }

void EQCurveView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
    refreshHandles();
    repaintChanges(false);
}

void EQCurveView::layoutChildren() {
    const double top = inputs_.chromeTop;
    const int pad = std::isfinite(top) && top > 0.0 ? static_cast<int>(std::lround(std::min(top, 10000.0))) : 0;
    analyzer_->setGeometry(0, pad, width(), std::max(height() - pad, 0));
    analyzer_->setPresentation(inputs_.analyzerMode, ANALYZER_REFERENCE_DB, inputs_.analyzerActive);
    // In place either way; only seen while active.
    analyzer_->setVisible(inputs_.analyzerActive);
    canvas_->setGeometry(rect());
    canvas_->raise();
}

const model::EQBandParam* EQCurveView::findBand(std::string_view id) const {
    for (const model::EQBandParam& band : inputs_.bands) {
        if (band.id == id) return &band;
    }
    return nullptr;
}

BandHandle* EQCurveView::handle(std::string_view id) const {
    for (const auto& [bandID, handle] : handles_) {
        if (bandID == id) return handle;
    }
    return nullptr;
}

std::vector<BandHandle*> EQCurveView::handles() const {
    std::vector<BandHandle*> out;
    for (const auto& entry : handles_) out.push_back(entry.second);
    return out;
}

void EQCurveView::refreshHandles() {
    const double range = eqDBRange(inputs_.bands);
    std::vector<std::pair<std::string, BandHandle*>> kept;
    for (const model::EQBandParam& band : inputs_.bands) {
        if (band.isFilter() || !eqBandDrawable(band)) continue;
        const auto seen = [&](const auto& entry) { return entry.first == band.id; };
        if (std::any_of(kept.begin(), kept.end(), seen)) continue;  // one node per id
        BandHandle* node = nullptr;
        const auto found = std::find_if(handles_.begin(), handles_.end(), seen);
        if (found != handles_.end()) {
            node = found->second;
            handles_.erase(found);
        } else {
            const std::string id = band.id;
            BandHandle::Binding binding{
                [this, id] {
                    const model::EQBandParam* current = findBand(id);
                    if (current) return *current;
                    model::EQBandParam missing;
                    missing.id = id;
                    return missing;
                },
                [this, id](const model::EQBandParam& edited) { writeBand(id, edited); },
            };
            BandHandle::DragBinding drag{[this] { return dragging_; },
                                         [this](std::optional<EQDragState> value) { setDragging(std::move(value)); }};
            node = new BandHandle(std::move(binding), std::move(drag), canvas_);
            node->setObjectName(QStringLiteral("bandHandle-") + QString::fromStdString(id));
            node->show();
        }
        BandHandle::Inputs in;
        in.size = QSizeF(size());
        in.showsScope = inputs_.perBandScope;
        in.plotRange = range;
        in.isSelected = inputs_.selectedBandID == band.id;
        in.chromeTop = inputs_.chromeTop;
        in.onSelect = [this](const std::string& id) {
            if (actions_.onSelectBand) actions_.onSelectBand(id);
        };
        in.onBeginEdit = [this] {
            if (actions_.onBeginEdit) actions_.onBeginEdit();
        };
        node->setInputs(std::move(in));
        kept.emplace_back(band.id, node);
    }
    // The nodes let go are hidden after the kept ones are in place: a hidden node writes a held
    // step of its drag, which comes back here.
    std::vector<std::pair<std::string, BandHandle*>> gone = std::move(handles_);
    handles_ = std::move(kept);
    for (auto& [id, node] : gone) {
        node->hide();
        node->deleteLater();
    }
}

void EQCurveView::writeBand(const std::string& id, const model::EQBandParam& band) {
    for (model::EQBandParam& stored : inputs_.bands) {
        if (stored.id != id) continue;
        stored = band;
        ++revision_;
        if (actions_.setBands) actions_.setBands(inputs_.bands);
        refreshHandles();
        repaintChanges(false);
        return;
    }
}

void EQCurveView::setDragging(std::optional<EQDragState> drag) {
    if (drag == dragging_) return;
    dragging_ = std::move(drag);
    refreshHandles();
    repaintChanges(false);
}

std::vector<double> EQCurveView::dbGridValues(double range) {
    if (range > 12.0) return {-24, -12, 0, 12, 24};
    return {-12, -6, 0, 6, 12};
}

QString EQCurveView::dbLabel(double value) {
    const long whole = std::lround(value);
    if (whole == 0) return QStringLiteral(" 0");
    return (whole > 0 ? QStringLiteral("+") : QString()) + QString::number(whole);
}

QString EQCurveView::frequencyLabel(double hz) {
    if (hz >= 1000.0) return QString::number(std::lround(hz / 1000.0)) + QStringLiteral("k");
    return QString::number(std::lround(hz));
}

std::optional<double> EQCurveView::glowOpacity(std::span<const float> live) {
    double largest = 0.0;
    for (const float v : live) {
        if (std::isfinite(v)) largest = std::max(largest, static_cast<double>(v));
    }
    if (!(largest > 0.05)) return std::nullopt;
    return std::min(largest * 0.05, 0.2);
}

std::vector<QRect> EQCurveView::joinedStrips(std::span<const QRect> boxes) {
    const auto size = [](const QRect& r) { return static_cast<long long>(r.width()) * r.height(); };
    std::vector<QRect> out;
    long long inside = 0;  // the area of the boxes joined in out.back()
    for (const QRect& box : boxes) {
        if (!out.empty()) {
            const QRect joint = out.back().united(box);
            if (size(joint) <= inside + size(box) + JOIN_SLACK) {
                out.back() = joint;
                inside += size(box);
                continue;
            }
        }
        out.push_back(box);
        inside = size(box);
    }
    return out;
}

namespace {

// The frame of the inputs at a size without its curve, ghost and glow.
EQPlotScene sceneFrame(const EQCurveInputs& in, QSizeF size) {
    EQPlotScene scene;
    scene.size = size;
    const double range = eqDBRange(in.bands);
    scene.geometry = EQPlotGeometry::of(size, in.chromeTop, range);
    if (!(size.width() > 0.0) || !(size.height() > 0.0)) return scene;
    const EQPlotGeometry& g = scene.geometry;
    const QRectF& plot = g.plot;

    if (in.showsAnalyzerLegend) {
        EQPlotLabel legend;
        legend.anchor = QPointF(plot.left() + 10.0, plot.top() + 12.0);
        legend.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        legend.sizePt = 8.0;
        legend.weight = QFont::ExtraBold;
        legend.tracking = 0.75;
        legend.opacity = 0.62;
        switch (in.analyzerMode) {
            case playback::EQAnalyzerMode::pre:
                legend.text = QStringLiteral("PRE \u00B7 BEFORE EQ");
                legend.color = Theme::textSecondary;
                break;
            case playback::EQAnalyzerMode::post:
                legend.text = QStringLiteral("POST \u00B7 AFTER EQ");
                legend.color = Theme::positive;
                break;
            case playback::EQAnalyzerMode::both:
                legend.text = QStringLiteral("LIVE AFTER EQ \u00B7 ORIGINAL UNDERLAY");
                legend.color = Theme::positive;
                break;
        }
        scene.legend = legend;
    }

    for (const double value : EQCurveView::dbGridValues(range)) {
        const double y = g.y(value);
        EQPlotLine line;
        line.line = QLineF(plot.left(), y, plot.right(), y);
        if (value == 0.0) {
            line.width = 1.1;
            line.color = Theme::ink(0.22);
        } else {
            line.width = 0.5;
            line.color = Theme::ink(0.06);
            line.dashed = true;
        }
        scene.dbLines.push_back(line);

        EQPlotLabel label;
        label.text = EQCurveView::dbLabel(value);
        label.anchor = QPointF(plot.left() - 7.0, y);
        label.alignment = Qt::AlignRight | Qt::AlignVCenter;
        label.sizePt = 8.5;
        label.tabularDigits = true;
        label.weight = value == 0.0 ? QFont::Bold : QFont::Medium;
        label.color = value == 0.0 ? Theme::ink(0.38) : Theme::ink(0.25);
        scene.dbLabels.push_back(label);
    }
    for (const double f : EQCurveView::GRID_FREQS) {
        const double x = g.x(f);
        const bool decade = f == 100.0 || f == 1000.0 || f == 10000.0;
        scene.freqLines.push_back({QLineF(x, plot.top(), x, plot.bottom()), 0.55, Theme::ink(decade ? 0.07 : 0.038), false});
        EQPlotLabel label;
        label.text = EQCurveView::frequencyLabel(f);
        label.anchor = QPointF(x, size.height() - 7.0);
        label.alignment = Qt::AlignBottom | (f == 20.0 ? Qt::AlignLeft : f == 20000.0 ? Qt::AlignRight : Qt::AlignHCenter);
        label.sizePt = 8.5;
        label.weight = QFont::DemiBold;
        label.color = Theme::ink(0.28);
        scene.freqLabels.push_back(label);
    }

    return scene;
}

}  // namespace

EQPlotScene EQCurveView::makeScene(const EQCurveInputs& in, QSizeF size) {
    EQPlotScene scene = sceneFrame(in, size);
    if (!(size.width() > 0.0) || !(size.height() > 0.0)) return scene;
    CurveBasis basis = curveBasis(in, scene.geometry.plot, scene.geometry.range);
    placeLiveCurve(scene, basis, in.dynEqGRLive);
    return scene;
}

void EQCurveView::drawContent(QPainter& p, const EQPlotScene& scene, kit::ColorScheme scheme) {
    drawBackdrop(p, scene, scheme);
    drawCurve(p, scene, scheme);
}

void EQCurveView::drawBackdrop(QPainter& p, const EQPlotScene& scene, kit::ColorScheme scheme) {
    const QSizeF size = scene.size;
    if (!(size.width() > 0.0) || !(size.height() > 0.0)) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient tint(QPointF(0, 0), QPointF(size.width(), size.height()));
    tint.setColorAt(0.0, Theme::lift(0.03).resolve(scheme));
    tint.setColorAt(0.5, Qt::transparent);
    tint.setColorAt(1.0, Theme::accent.withAlpha(0.03).toQColor());
    p.fillRect(QRectF(QPointF(0, 0), size), tint);

    if (scene.legend) drawLabel(p, *scene.legend, scheme);

    for (const EQPlotLine& line : scene.dbLines) {
        QPen pen(line.color.resolve(scheme), line.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        // Dash lengths are in pen widths: 3 on, 6 off.
        if (line.dashed) pen.setDashPattern({3.0 / line.width, 6.0 / line.width});
        p.setPen(pen);
        p.drawLine(line.line);
    }
    for (const EQPlotLine& line : scene.freqLines) {
        p.setPen(QPen(line.color.resolve(scheme), line.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawLine(line.line);
    }
    for (const EQPlotLabel& label : scene.dbLabels) drawLabel(p, label, scheme);
    for (const EQPlotLabel& label : scene.freqLabels) drawLabel(p, label, scheme);
    p.restore();
}

void EQCurveView::drawCurve(QPainter& p, const EQPlotScene& scene, kit::ColorScheme scheme) {
    const QSizeF size = scene.size;
    if (!(size.width() > 0.0) || !(size.height() > 0.0)) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(scene.geometry.plot, Qt::IntersectClip);
    const QColor accent = Theme::accent.toQColor();
    if (!scene.ghost.empty()) strokePieces(p, scene.ghost, accent, 0.22, 2.4);
    if (scene.glowOpacity) strokePieces(p, scene.main, Theme::positive.resolve(scheme), *scene.glowOpacity, 12.0);
    strokePieces(p, scene.main, accent, 0.18, 8.0);
    strokePieces(p, scene.main, accent, 0.42, 4.2);
    strokePieces(p, scene.main, accent, 0.92, 2.0);
    strokePieces(p, scene.main, Theme::ink(0.2).resolve(scheme), 1.0, 0.75);
    p.restore();
}

std::optional<std::pair<QLineF, QLineF>> EQCurveView::crosshair() const {
    if (!dragging_) return std::nullopt;
    const model::EQBandParam* band = findBand(dragging_->id);
    if (!band || !eqBandDrawable(*band)) return std::nullopt;
    const EQPlotGeometry g = EQPlotGeometry::of(QSizeF(size()), inputs_.chromeTop, eqDBRange(inputs_.bands));
    const double x = g.x(band->freq), y = g.y(band->gain);
    return std::make_pair(QLineF(x, g.plot.top(), x, g.plot.bottom()), QLineF(g.plot.left(), y, g.plot.right(), y));
}

void EQCurveView::paintEvent(QPaintEvent*) {
    // The instrument surface the plot sits on; the live analyzer covers it while it is shown.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::ColorScheme scheme = kit::ThemeState::instance().scheme();
    p.fillPath(surfaceShape(QSizeF(size())), Theme::insetWell.resolve(scheme));
}

void EQCurveView::paintCanvas(QPainter& p, const QRegion& area) const {
    const kit::ColorScheme scheme = kit::ThemeState::instance().scheme();
    const EQPlotScene& scene = paintedScene();
    const QSize size = this->size();
    const qreal ratio = canvas_->devicePixelRatioF();
    PaintCache& cache = *cache_;
    // The kept pictures, clipped to the surface's rounded shape once, as they are drawn.
    const QImage& backdrop = cache.backdrop.image(backdropKey(scene, size, scheme), size, ratio, [&](QPainter& q) {
        q.setClipPath(surfaceShape(QSizeF(size)));
        drawBackdrop(q, scene, scheme);
    });
    if (!cache.drawnCurve || cache.drawnCurve->size != size || cache.drawnCurve->scheme != scheme) {
        cache.drawnCurve = curveKey(scene, size, scheme);
        cache.movedSinceDrawnValid = false;
    }
    const EQCurveKey& want = *cache.drawnCurve;
    // The kept curve is drawn again only where it moved, by distance (above); a new glow only
    // recolours it.
    const QSize device(qRound(size.width() * ratio), qRound(size.height() * ratio));
    const QRectF plot(want.plot.topLeft() * ratio, want.plot.size() * ratio);
    // Pixels whose centres lie in the plot (its clip).
    const QRect clip(QPoint(static_cast<int>(std::ceil(plot.left() - 0.5)), static_cast<int>(std::ceil(plot.top() - 0.5))),
                     QPoint(static_cast<int>(std::floor(plot.right() - 0.5)), static_cast<int>(std::floor(plot.bottom() - 0.5))));
    CurveRaster& raster = cache.curve;
    const std::optional<EQCurveKey>& kept = cache.curveKey;
    const bool whole = !(kept && samePlace(*kept, want) && raster.fits(device, ratio, clip & QRect(QPoint(0, 0), device)));
    if (whole || !(*kept == want)) {
        const CurveLook& look = cache.lookFor(want.glow, scheme, ratio);
        const double reach = look.main.reach();
        // The ghost's distances are worked out again only where it moved.
        const bool ghostMoved = whole || !(kept->ghost == want.ghost);
        std::vector<QRect> moved;
        if (whole) {
            raster.reset(device, ratio, clip);
            moved.push_back(QRect(QPoint(0, 0), device));
        } else {
            const std::vector<QRectF> parts = cache.movedSinceDrawnValid ? curveAreaRects(cache.movedSinceDrawn, want)
                                                                         : curveAreaBetween(*kept, want, false);
            // While the ghost stands, strips whose columns touch are drawn again as their joint
            // box (a redraw with the ghost sets every pixel of its parts, where a box around a
            // climb would take in many more than its strips): each part sets up
            // every stroke that reaches it, a stroke near a seam reaches the strips either side
            // of it alike, and a curve moved along its length made a dozen parts. The box's
            // columns are the strips', so the strokes flattened near them are all those near its
            // pixels: one of its rows beyond a strip's own comes out as it was kept, and a live
            // redraw walks only the rows its curve colours there.
            for (const QRectF& part : parts) {
                const QRect box = QRectF(part.topLeft() * ratio, part.size() * ratio).toAlignedRect();
                if (!ghostMoved && !moved.empty() && box.left() <= moved.back().right() + 1 &&
                    box.right() + 1 >= moved.back().left())
                    moved.back() |= box;
                else
                    moved.push_back(box);
            }
        }
        // The strokes near the parts drawn again: all of them for a whole picture.
        const auto pieces = [&](const std::vector<std::vector<QPointF>>& curve) {
            return whole ? devicePieces(curve, ratio) : devicePiecesNear(curve, ratio, moved, reach / ratio + 3.0);
        };
        std::vector<CurveStroke> ghost;
        if (ghostMoved && !want.ghost.empty()) ghost = curveStrokes(pieces(want.ghost), look.ghost.reach());
        raster.redraw(moved, curveStrokes(pieces(want.main), reach), ghostMoved ? &ghost : nullptr, look);
        if (!whole && kept->glow != want.glow) raster.recolour(look);
        cache.curveKey = want;
        ++cache.curveDraws;
    }
    // The kept picture is the shown curve's now.
    cache.movedSinceDrawn = {};
    cache.movedSinceDrawnValid = true;
    const QImage& curve = raster.image();
    kit::drawInRowBands(p, area, backdrop);
    kit::drawInRowBands(p, area, curve);
    if (const auto cross = crosshair()) {
        QPen pen(Theme::accent.withAlpha(0.18).toQColor(), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setDashPattern({4.0, 5.0});
        p.save();
        p.setClipPath(surfaceShape(QSizeF(size)));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(pen);
        p.drawLine(cross->first);
        p.drawLine(cross->second);
        p.restore();
    }
    // The nodes the repaint reaches; one near a rounded corner is clipped to the surface.
    const QRectF rows(0, CORNER_RADIUS, size.width(), size.height() - 2 * CORNER_RADIUS);
    const QRectF columns(CORNER_RADIUS, 0, size.width() - 2 * CORNER_RADIUS, size.height());
    const QRect bounds = area.boundingRect();
    for (const auto& entry : handles_) {
        const QRectF node = entry.second->nodeArea();
        if (!node.intersects(bounds) || !area.intersects(node.toAlignedRect())) continue;
        const bool nearCorner = !rows.contains(node) && !columns.contains(node);
        if (nearCorner) {
            p.save();
            p.setClipPath(surfaceShape(QSizeF(size)));
        }
        entry.second->paintNode(p);
        if (nearCorner) p.restore();
    }
    // A hairline edge around the surface, kept as a picture and set down only along the edge.
    const QImage& edge = cache.edge.image({size, scheme}, size, ratio, [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(QPen(Theme::hairline.resolve(scheme), 1.0));
        q.setBrush(Qt::NoBrush);
        q.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), CORNER_RADIUS, CORNER_RADIUS);
    });
    if (cache.rimSize != size || cache.rim.isEmpty()) {
        const int reach = static_cast<int>(CORNER_RADIUS) + 1;
        QRegion rim = QRegion(rect()) - QRegion(rect().adjusted(2, 2, -2, -2));
        for (const QPoint corner : {rect().topLeft(), rect().topRight() - QPoint(reach - 1, 0),
                                    rect().bottomLeft() - QPoint(0, reach - 1), rect().bottomRight() - QPoint(reach - 1, reach - 1)})
            rim += QRect(corner, QSize(reach, reach));
        cache.rim = std::move(rim);
        cache.rimSize = size;
    }
    kit::drawInRowBands(p, cache.rim & area, edge);
}

}  // namespace velmar::ui::tone
