#include "ui/studio/tone/eq_curve_view.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/viz/cached_layer.h"
#include "ui/viz/frame_flush.h"
#include "ui/viz/raster_bands.h"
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
// fraction of one pen.

struct CurvePen {
    QColor color;  // with its alpha
    double width = 1.0;
};

constexpr int PROFILE_STEPS = 128;  // table entries per square pixel of squared distance

// Premultiplied colours over squared distance (in device pixels) of pens laid bottom to top, each
// pixel's coverage that of its square across a straight stroke.
class CurveProfile {
public:
    CurveProfile() = default;
    CurveProfile(const std::vector<CurvePen>& pens, double ratio) {
        double reach = 0.0;
        for (const CurvePen& pen : pens) reach = std::max(reach, pen.width * ratio / 2.0 + 0.5);
        reach_ = reach;
        const int steps = static_cast<int>(std::ceil(reach * reach * PROFILE_STEPS)) + 1;
        table_.resize(static_cast<size_t>(steps));
        packed_.resize(static_cast<size_t>(steps));
        const auto byte = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
        for (int i = 0; i < steps; ++i) {
            const double d = std::sqrt(static_cast<double>(i) / PROFILE_STEPS);
            double r = 0, g = 0, b = 0, a = 0;
            for (const CurvePen& pen : pens) {
                const double half = pen.width * ratio / 2.0;
                const double cover = std::clamp(std::min(d + 0.5, half) - std::max(d - 0.5, -half), 0.0, 1.0);
                const double alpha = pen.color.alphaF() * cover;
                r = pen.color.redF() * alpha + r * (1.0 - alpha);
                g = pen.color.greenF() * alpha + g * (1.0 - alpha);
                b = pen.color.blueF() * alpha + b * (1.0 - alpha);
                a = alpha + a * (1.0 - alpha);
            }
            table_[static_cast<size_t>(i)] = {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a)};
            packed_[static_cast<size_t>(i)] = qRgba(byte(r), byte(g), byte(b), byte(a));
        }
    }
    double reach() const { return reach_; }
    bool empty() const { return table_.empty(); }
    static constexpr size_t NONE = SIZE_MAX;
    // The entry of squared distance `d2` (NONE beyond the reach).
    size_t index(float d2) const {
        const auto i = static_cast<size_t>(d2 * PROFILE_STEPS + 0.5f);
        return i < table_.size() ? i : NONE;
    }
    const std::array<float, 4>& colour(size_t i) const { return table_[i]; }
    QRgb packed(size_t i) const { return packed_[i]; }

private:
    std::vector<std::array<float, 4>> table_;
    std::vector<QRgb> packed_;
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

// Writes each pixel's squared distance from the polylines into `field` (the pixels of `area`, row
// by row), where it is nearer than what the field holds; only pixels within `reach` are visited,
// and `rows` (top and bottom of each column of the area) grows to hold them.
void nearestDistances(std::vector<float>& field, std::vector<std::pair<int, int>>& rows, const QRect& area,
                      const std::vector<QPolygonF>& lines, double reach) {
    const int w = area.width();
    for (const QPolygonF& line : lines) {
        for (qsizetype k = 0; k < line.size(); ++k) {
            const QPointF a = line[k];
            const QPointF b = k + 1 < line.size() ? line[k + 1] : line[k];
            if (k + 1 == line.size() && line.size() > 1) break;
            const int x0 = std::max(area.left(), static_cast<int>(std::floor(std::min(a.x(), b.x()) - reach)));
            const int x1 = std::min(area.right(), static_cast<int>(std::ceil(std::max(a.x(), b.x()) + reach)));
            const int y0 = std::max(area.top(), static_cast<int>(std::floor(std::min(a.y(), b.y()) - reach)));
            const int y1 = std::min(area.bottom(), static_cast<int>(std::ceil(std::max(a.y(), b.y()) + reach)));
            if (x0 > x1 || y0 > y1) continue;
            const auto dx = static_cast<float>(b.x() - a.x()), dy = static_cast<float>(b.y() - a.y());
            const float length2 = dx * dx + dy * dy;
            const float inverse = length2 > 0.0f ? 1.0f / length2 : 0.0f;
            const auto ax = static_cast<float>(a.x()), ay = static_cast<float>(a.y());
            for (int x = x0; x <= x1; ++x) {
                auto& [top, bottom] = rows[static_cast<size_t>(x - area.left())];
                top = std::min(top, y0);
                bottom = std::max(bottom, y1);
            }
            for (int y = y0; y <= y1; ++y) {
                float* row = field.data() + static_cast<size_t>(y - area.top()) * static_cast<size_t>(w);
                const float py = static_cast<float>(y) + 0.5f - ay;
                for (int x = x0; x <= x1; ++x) {
                    const float px = static_cast<float>(x) + 0.5f - ax;
                    const float t = std::clamp((px * dx + py * dy) * inverse, 0.0f, 1.0f);
                    const float ex = px - t * dx, ey = py - t * dy;
                    const float d2 = ex * ex + ey * ey;
                    float& kept = row[x - area.left()];
                    if (d2 < kept) kept = d2;
                }
            }
        }
    }
}

// Draws the ghost and the curve into `area` (device pixels) of the premultiplied `layer`, which is
// clear there, inside the plot.
void rasterizeCurve(QImage& layer, QRect area, const std::vector<QPolygonF>& main, const std::vector<QPolygonF>& ghost,
                    const CurveProfile& mainLook, const CurveProfile& ghostLook, const QRectF& plot) {
    area &= layer.rect();
    // Pixels whose centres lie in the plot (its clip).
    area &= QRect(QPoint(static_cast<int>(std::ceil(plot.left() - 0.5)), static_cast<int>(std::ceil(plot.top() - 0.5))),
                  QPoint(static_cast<int>(std::floor(plot.right() - 0.5)), static_cast<int>(std::floor(plot.bottom() - 0.5))));
    if (area.isEmpty()) return;
    const size_t count = static_cast<size_t>(area.width()) * static_cast<size_t>(area.height());
    constexpr float FAR = 1e9f;
    std::vector<float> nearMain(count, FAR), nearGhost;
    std::vector<std::pair<int, int>> rows(static_cast<size_t>(area.width()), {area.bottom() + 1, area.top() - 1});
    nearestDistances(nearMain, rows, area, main, mainLook.reach());
    if (!ghost.empty()) {
        nearGhost.assign(count, FAR);
        nearestDistances(nearGhost, rows, area, ghost, ghostLook.reach());
    }
    for (int x = area.left(); x <= area.right(); ++x) {
        const auto [first, last] = rows[static_cast<size_t>(x - area.left())];
        for (int y = first; y <= last; ++y) {
            auto* out = reinterpret_cast<QRgb*>(layer.scanLine(y));
            const size_t i = static_cast<size_t>(y - area.top()) * static_cast<size_t>(area.width()) +
                             static_cast<size_t>(x - area.left());
            constexpr size_t NONE = CurveProfile::NONE;
            const size_t top = nearMain[i] < FAR ? mainLook.index(nearMain[i]) : NONE;
            const size_t under = !nearGhost.empty() && nearGhost[i] < FAR ? ghostLook.index(nearGhost[i]) : NONE;
            if (top == NONE && under == NONE) continue;
            if (under == NONE) {
                out[x] = mainLook.packed(top);
                continue;
            }
            std::array<float, 4> c = top != NONE ? mainLook.colour(top) : std::array<float, 4>{0, 0, 0, 0};
            const std::array<float, 4>& below = ghostLook.colour(under);
            const float keep = 1.0f - c[3];
            for (size_t k = 0; k < 4; ++k) c[k] += below[k] * keep;
            const auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
            out[x] = qRgba(byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3]));
        }
    }
}

// The pens of the curve (bottom to top) and of the ghost, as drawCurve strokes them.
std::vector<CurvePen> mainPens(std::optional<double> glow, kit::ColorScheme scheme) {
    const auto with = [](QColor color, double opacity) {
        color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
        return color;
    };
    const QColor accent = Theme::accent.toQColor();
    std::vector<CurvePen> pens;
    if (glow) pens.push_back({with(Theme::positive.resolve(scheme), *glow), 12.0});
    pens.push_back({with(accent, 0.18), 8.0});
    pens.push_back({with(accent, 0.42), 4.2});
    pens.push_back({with(accent, 0.92), 2.0});
    pens.push_back({with(Theme::ink(0.2).resolve(scheme), 1.0), 0.75});
    return pens;
}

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

// The bounds of the points of `pieces` from `from` to `to` (all of them by default), joined to `box`.
void joinPoints(QRectF& box, const std::vector<QPointF>& piece, size_t from = 0, size_t to = SIZE_MAX) {
    if (piece.empty()) return;
    to = std::min(to, piece.size() - 1);
    for (size_t k = from; k <= to; ++k) {
        const QRectF point(piece[k], QSizeF(0.001, 0.001));
        box = box.isNull() ? point : box.united(point);
    }
}

// Where two sets of a curve's pieces differ: the points that moved (and their neighbours, which
// the smoothed path bends through) before and after.
QRectF curveChange(const std::vector<std::vector<QPointF>>& before, const std::vector<std::vector<QPointF>>& after) {
    QRectF box;
    if (before.size() != after.size()) {
        for (const auto& piece : before) joinPoints(box, piece);
        for (const auto& piece : after) joinPoints(box, piece);
        return box;
    }
    for (size_t i = 0; i < before.size(); ++i) {
        const std::vector<QPointF>& was = before[i];
        const std::vector<QPointF>& now = after[i];
        if (was.size() != now.size()) {
            joinPoints(box, was);
            joinPoints(box, now);
            continue;
        }
        size_t first = SIZE_MAX, last = 0;
        for (size_t k = 0; k < was.size(); ++k) {
            const QPointF d = now[k] - was[k];
            if (std::abs(d.x()) < 0.004 && std::abs(d.y()) < 0.004) continue;
            first = std::min(first, k);
            last = k;
        }
        if (first == SIZE_MAX) continue;
        const size_t from = first > 0 ? first - 1 : 0;
        joinPoints(box, was, from, last + 1);
        joinPoints(box, now, from, last + 1);
    }
    return box;
}

// How far the widest stroke (the glow) and the smoothing reach beyond the curve's points.
constexpr double CURVE_REACH = 9.0;

// Where the picture of one curve differs from another's of the same size, scheme and plot.
QRectF curveAreaBetween(const EQCurveKey& before, const EQCurveKey& after) {
    QRectF curve = curveChange(before.main, after.main);
    if (before.glow != after.glow) {
        for (const auto& piece : before.main) joinPoints(curve, piece);
        for (const auto& piece : after.main) joinPoints(curve, piece);
    }
    QRectF area;
    for (const QRectF& box : {curve, curveChange(before.ghost, after.ghost)}) {
        if (box.isNull()) continue;
        const QRectF reach = box.adjusted(-CURVE_REACH, -CURVE_REACH, CURVE_REACH, CURVE_REACH).intersected(after.plot.adjusted(-1, -1, 1, 1));
        area = area.isNull() ? reach : area.united(reach);
    }
    return area;
}

bool samePlace(const EQCurveKey& a, const EQCurveKey& b) { return a.size == b.size && a.scheme == b.scheme && a.plot == b.plot; }

QRect lineArea(const QLineF& line) {
    return QRectF(line.p1(), line.p2()).normalized().adjusted(-2, -2, 2, 2).toAlignedRect();
}

}  // namespace

struct EQCurveView::PaintCache {
    viz::CachedLayer<EQBackdropKey> backdrop;
    viz::CachedLayer<EQCurveKey> curve;
    viz::CachedLayer<std::pair<QSize, kit::ColorScheme>> edge;
    // The scene of `revision` at `size`.
    std::optional<EQPlotScene> scene;
    uint64_t revision = 0;
    QSize size;
    // What the last repaint request showed.
    std::optional<EQPlotScene> shown;
    std::vector<QRectF> shownNodes;
    std::optional<std::pair<QLineF, QLineF>> shownCross;
    // The curve the canvas shows (a live value that moves it by less than half a pixel keeps it).
    std::optional<EQCurveKey> drawnCurve;
    // The curve's and the ghost's looks over distance, for a glow, scheme and pixel ratio.
    std::pair<std::tuple<std::optional<double>, kit::ColorScheme, qreal>, CurveProfile> mainLook{
        std::make_tuple(std::optional<double>(), kit::ColorScheme::dark, qreal(-1)), CurveProfile()};
    CurveProfile ghostLook;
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

EQCurveView::~EQCurveView() = default;

void EQCurveView::bind(playback::MonitoringControls& player) {
    player_ = &player;
    analyzer_->bind(player, inputs_.analyzerStemIndex, false);
}

void EQCurveView::setInputs(EQCurveInputs inputs) {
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
    ++revision_;
    // A stream's value: drawn with the display tick's frames.
    repaintChanges(true);
}

const EQPlotScene& EQCurveView::paintedScene() const {
    PaintCache& cache = *cache_;
    if (!cache.scene || cache.revision != revision_ || cache.size != size()) {
        cache.scene = makeScene(inputs_, QSizeF(size()));
        cache.revision = revision_;
        cache.size = size();
    }
    return *cache.scene;
}

void EQCurveView::repaintChanges(bool withNextFrame) {
    PaintCache& cache = *cache_;
    const EQPlotScene& next = paintedScene();
    const kit::ColorScheme scheme = kit::ThemeState::instance().scheme();
    std::vector<QRectF> nodes;
    for (const auto& entry : handles_) nodes.push_back(entry.second->nodeArea());
    const std::optional<std::pair<QLineF, QLineF>> cross = crosshair();
    // The curve: a live value that moves no point by half a pixel (nor the glow by a hundredth)
    // keeps the drawn one; an edit always takes the new one, so a node sits on its curve.
    const EQCurveKey nextCurve = curveKey(next, size(), scheme);
    bool takeCurve = true;
    if (withNextFrame && cache.drawnCurve && samePlace(*cache.drawnCurve, nextCurve)) {
        const std::optional<double> mainShift = largestShift(cache.drawnCurve->main, nextCurve.main);
        const std::optional<double> ghostShift = largestShift(cache.drawnCurve->ghost, nextCurve.ghost);
        const std::optional<double>& glowWas = cache.drawnCurve->glow;
        const bool glowClose = glowWas.has_value() == nextCurve.glow.has_value() &&
                               (!glowWas || std::abs(*glowWas - *nextCurve.glow) < 0.01);
        takeCurve = !(mainShift && *mainShift < 0.5 && ghostShift && *ghostShift < 0.5 && glowClose);
    }
    QRectF curveArea;
    if (takeCurve) {
        if (cache.drawnCurve && samePlace(*cache.drawnCurve, nextCurve)) curveArea = curveAreaBetween(*cache.drawnCurve, nextCurve);
        cache.drawnCurve = nextCurve;
    }
    QRegion area;
    if (!cache.shown || !(backdropKey(*cache.shown, cache.shown->size.toSize(), scheme) ==
                          backdropKey(next, next.size.toSize(), scheme))) {
        area = canvas_->rect();
    } else {
        if (!curveArea.isNull()) area += curveArea.toAlignedRect();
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
    cache.shown = next;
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
int EQCurveView::curveDraws() const { return cache_->curve.draws(); }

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
    for (auto& [id, node] : handles_) {
        node->hide();
        node->deleteLater();
    }
    handles_ = std::move(kept);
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

EQPlotScene EQCurveView::makeScene(const EQCurveInputs& in, QSizeF size) {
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

    for (const double value : dbGridValues(range)) {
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
        label.text = dbLabel(value);
        label.anchor = QPointF(plot.left() - 7.0, y);
        label.alignment = Qt::AlignRight | Qt::AlignVCenter;
        label.sizePt = 8.5;
        label.tabularDigits = true;
        label.weight = value == 0.0 ? QFont::Bold : QFont::Medium;
        label.color = value == 0.0 ? Theme::ink(0.38) : Theme::ink(0.25);
        scene.dbLabels.push_back(label);
    }
    for (const double f : GRID_FREQS) {
        const double x = g.x(f);
        const bool decade = f == 100.0 || f == 1000.0 || f == 10000.0;
        scene.freqLines.push_back({QLineF(x, plot.top(), x, plot.bottom()), 0.55, Theme::ink(decade ? 0.07 : 0.038), false});
        EQPlotLabel label;
        label.text = frequencyLabel(f);
        label.anchor = QPointF(x, size.height() - 7.0);
        label.alignment = Qt::AlignBottom | (f == 20.0 ? Qt::AlignLeft : f == 20000.0 ? Qt::AlignRight : Qt::AlignHCenter);
        label.sizePt = 8.5;
        label.weight = QFont::DemiBold;
        label.color = Theme::ink(0.28);
        scene.freqLabels.push_back(label);
    }

    const DisplayEQResponse response(in.bands, in.intensity, in.sampleRate);
    DynamicEQDisplay dynEq = in.dynEq;
    dynEq.sampleRate = in.sampleRate;
    const std::span<const float> live(in.dynEqGRLive);
    const std::vector<double> liveDepths = dynEqBandDepths(dynEq, live, false);
    scene.main = eqCurveSegments(response, [&](double f) { return dynEqReductionAt(dynEq, f, liveDepths); }, plot, range);
    if (dynEqGhostNeeded(dynEq, live)) {
        const std::vector<double> assignedDepths = dynEqBandDepths(dynEq, live, true);
        scene.ghost = eqCurveSegments(response, [&](double f) { return dynEqReductionAt(dynEq, f, assignedDepths); }, plot, range);
    }
    scene.glowOpacity = glowOpacity(live);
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
    if (!cache.drawnCurve || cache.drawnCurve->size != size || cache.drawnCurve->scheme != scheme)
        cache.drawnCurve = curveKey(scene, size, scheme);
    const EQCurveKey& want = *cache.drawnCurve;
    // The kept curve is drawn again only where it moved, by distance (above).
    const std::optional<EQCurveKey>& kept = cache.curve.key();
    const bool whole = !(kept && samePlace(*kept, want));
    const QRect moved = whole ? rect() : curveAreaBetween(*kept, want).toAlignedRect();
    if (!(cache.mainLook.first == std::make_tuple(want.glow, scheme, ratio))) {
        cache.mainLook = {std::make_tuple(want.glow, scheme, ratio), CurveProfile(mainPens(want.glow, scheme), ratio)};
        cache.ghostLook = CurveProfile(ghostPens(), ratio);
    }
    const auto draw = [&](QPainter& q) {
        q.end();
        QImage& layer = cache.curve.target();
        const QRect device = QRectF(QRectF(moved).topLeft() * ratio, QRectF(moved).size() * ratio).toAlignedRect();
        rasterizeCurve(layer, device, devicePieces(want.main, ratio), devicePieces(want.ghost, ratio), cache.mainLook.second,
                       cache.ghostLook, QRectF(want.plot.topLeft() * ratio, want.plot.size() * ratio));
    };
    const QImage& curve = kept && *kept == want ? cache.curve.image(want, size, ratio, draw)
                          : whole             ? cache.curve.image(want, size, ratio, draw)
                                              : cache.curve.redraw(want, moved, size, ratio, draw);
    viz::drawInRowBands(p, area, backdrop);
    viz::drawInRowBands(p, area, curve);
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
    const int reach = static_cast<int>(CORNER_RADIUS) + 1;
    QRegion rim = QRegion(rect()) - QRegion(rect().adjusted(2, 2, -2, -2));
    for (const QPoint corner : {rect().topLeft(), rect().topRight() - QPoint(reach - 1, 0),
                                rect().bottomLeft() - QPoint(0, reach - 1), rect().bottomRight() - QPoint(reach - 1, reach - 1)})
        rim += QRect(corner, QSize(reach, reach));
    viz::drawInRowBands(p, rim & area, edge);
}

}  // namespace velmar::ui::tone
