#include "ui/viz/activity_cards.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "playback/monitoring/media_time.h"
#include "scheduling/latest_throttle.h"
#include "ui/kit/motion.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/viz/cached_layer.h"
#include "ui/viz/frame_flush.h"
#include "ui/viz/on_screen_watch.h"
#include "ui/kit/raster_bands.h"

namespace velmar::ui::viz {

namespace {

using kit::Theme;

constexpr QChar activity_cards_minus(0x2212);

kit::ColorScheme activity_cards_scheme() { return kit::ThemeState::instance().scheme(); }

QColor activity_cards_alpha(QColor c, double opacity) {
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

QColor activity_cards_rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

void activity_cards_card(QPainter& p, const QRectF& r, double radius, kit::ColorScheme scheme) {
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, scheme == kit::ColorScheme::light ? QColor::fromRgbF(0.13f, 0.11f, 0.17f, 0.05f)
                                                       : QColor::fromRgbF(0, 0, 0, 0.12f));
    p.setPen(QPen(Theme::stroke.resolve(scheme), 1.0));
    p.drawPath(path);
}

void activity_cards_text(QPainter& p, const QRectF& r, Qt::Alignment align, const QString& text, const QFont& font, const QColor& color) {
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, static_cast<int>(align), text);
}

}  // namespace

// ---- Clarity ----

bool clarityShowsLive(const ClarityActivityInputs& in) {
    return in.playing && in.mastered && in.liveFeed && in.characterEnabled && in.enabled;
}

QString clarityStateText(const ClarityActivityInputs& in) {
    if (!in.enabled || !in.characterEnabled) return QStringLiteral("Bypassed");
    if (!in.playing) return QStringLiteral("Play to measure");
    if (!in.mastered) return QStringLiteral("Original");
    if (in.liveFeed) return QStringLiteral("Live");
    return QStringLiteral("Rendered playback");
}

double clarityX(double hz, double width) { return width * std::log(hz / 300.0) / std::log(20000.0 / 300.0); }
double clarityY(double db, double height) { return height * (3.0 - db) / 9.0; }

std::vector<ClarityBar> clarityBars(const ClarityActivityInputs& in, double width, double height) {
    const bool live = clarityShowsLive(in);
    const std::vector<float> flat(32, 0.0f);
    const std::vector<float>& values = live ? in.curve : flat;
    const size_t count = values.size();
    const double column = count < 2 ? width : width / static_cast<double>(count);
    const double y0 = height / 3.0;
    std::vector<ClarityBar> bars;
    bars.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const double g = values[i];
        const double y = clarityY(g, height);
        const QRectF rect(column * static_cast<double>(i) + 2.0, std::min(y, y0), std::max(column - 4.0, 1.0),
                          std::max(std::fabs(y - y0), 1.0));
        bars.push_back({rect, g, live && std::fabs(g) > 0.01});
    }
    return bars;
}

ClarityActivityView::ClarityActivityView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(QStringLiteral("Clarity spectral shaping. Play to measure. Positive values open the spectrum; negative values soften it."));
    setToolTip(QStringLiteral("Actual per-frequency gain applied by Clarity, in dB. Open lifts existing detail; Soften reduces "
                              "spectral peaks. This is a gain display, not a measurement of perceived clarity. Both channels "
                              "receive the same correction."));
}

void ClarityActivityView::setInputs(ClarityActivityInputs inputs) {
    inputs_ = std::move(inputs);
    setAccessibleName(QStringLiteral("Clarity spectral shaping. ") + clarityStateText(inputs_) +
                      QStringLiteral(". Positive values open the spectrum; negative values soften it."));
    update();
}

void ClarityActivityView::paintEvent(QPaintEvent*) {
    ++paints_;
    const kit::ColorScheme scheme = activity_cards_scheme();
    const bool light = scheme == kit::ColorScheme::light;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    activity_cards_card(p, rect(), 12, scheme);
    const QColor open = light ? activity_cards_rgb(0.67, 0.16, 0.61) : Theme::accent.toQColor();
    const QColor soften = light ? activity_cards_rgb(0.13, 0.36, 0.57) : activity_cards_rgb(0.39, 0.74, 0.95);
    const QColor dim = Theme::textDim.resolve(scheme);
    const QColor stroke = Theme::stroke.resolve(scheme);
    const QRectF inner = QRectF(rect()).adjusted(14, 14, -14, -14);

    // Header.
    const QFont label = kit::kitFont(10, QFont::DemiBold);
    activity_cards_text(p, QRectF(inner.left(), inner.top(), 140, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("SPECTRAL SHAPING"), label, dim);
    activity_cards_text(p, QRectF(inner.left() + 130, inner.top(), 160, 16), Qt::AlignLeft | Qt::AlignVCenter, clarityStateText(inputs_),
                        kit::kitFont(10, QFont::Normal), dim);
    double lx = inner.right();
    for (const auto& [text, color] : {std::pair{QStringLiteral("Soften"), soften}, std::pair{QStringLiteral("Open"), open}}) {
        const double w = QFontMetricsF(label).horizontalAdvance(text) + 14;
        lx -= w;
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(lx + 4, inner.top() + 8), 4, 4);
        activity_cards_text(p, QRectF(lx + 10, inner.top(), w, 16), Qt::AlignLeft | Qt::AlignVCenter, text, label, dim);
        lx -= 8;
    }

    // Gain axis and plot.
    const double top = inner.top() + 16 + 10;
    const double h = PLOT_HEIGHT;
    const QRectF plot(inner.left() + 40, top, std::max(inner.width() - 40, 1.0), h);
    const QFont axis = kit::kitFont(9, QFont::Medium);
    const std::pair<double, QString> gains[] = {{3, QStringLiteral("+3")}, {0, QStringLiteral("0")},
                                                {-3, QString(activity_cards_minus) + QStringLiteral("3")},
                                                {-6, QString(activity_cards_minus) + QStringLiteral("6 dB")}};
    for (const auto& [g, text] : gains) {
        const double y = std::clamp(clarityY(g, h), 6.0, h - 6.0);
        activity_cards_text(p, QRectF(inner.left() - 8, top + y - 7, 48, 14), Qt::AlignCenter, text, axis, dim);
    }
    p.save();
    p.translate(plot.topLeft());
    p.setClipRect(QRectF(0, 0, plot.width(), h));
    const double w = plot.width();
    const double band = std::max(clarityX(inputs_.highHz, w) - clarityX(inputs_.lowHz, w), 0.0);
    p.fillRect(QRectF(clarityX(inputs_.lowHz, w), 0, band, h), activity_cards_alpha(Theme::accent.toQColor(), 0.035));
    for (const double g : {-6.0, -3.0, 0.0, 3.0}) {
        p.setPen(QPen(g == 0.0 ? stroke : activity_cards_alpha(stroke, 0.45), g == 0.0 ? 1.0 : 0.5));
        p.drawLine(QPointF(0, clarityY(g, h)), QPointF(w, clarityY(g, h)));
    }
    p.setPen(QPen(activity_cards_alpha(stroke, 0.4), 0.5));
    for (const double f : {300.0, 1000.0, 3000.0, 10000.0, 20000.0}) p.drawLine(QPointF(clarityX(f, w), 0), QPointF(clarityX(f, w), h));
    const bool live = clarityShowsLive(inputs_);
    QPainterPath curve;
    const std::vector<ClarityBar> bars = clarityBars(inputs_, w, h);
    for (size_t i = 0; i < bars.size(); ++i) {
        const ClarityBar& bar = bars[i];
        const QColor c = bar.value >= 0 ? open : soften;
        QPainterPath shape;
        shape.addRoundedRect(bar.rect, 2, 2);
        p.fillPath(shape, activity_cards_alpha(c, 0.22));
        if (bar.outlined) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(activity_cards_alpha(c, 0.55), 0.5));
            p.drawPath(shape);
        }
        const double column = bars.size() < 2 ? w : w / static_cast<double>(bars.size());
        const QPointF point(column * (static_cast<double>(i) + 0.5), clarityY(bar.value, h));
        if (i == 0) curve.moveTo(point);
        else curve.lineTo(point);
    }
    p.setBrush(Qt::NoBrush);
    if (live) {
        const double y0 = h / 3.0;
        p.save();
        p.setClipRect(QRectF(0, 0, w, y0));
        p.setPen(QPen(open, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(curve);
        p.restore();
        p.save();
        p.setClipRect(QRectF(0, y0, w, h - y0));
        p.setPen(QPen(soften, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(curve);
        p.restore();
    } else {
        p.setPen(QPen(activity_cards_alpha(dim, 0.45), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(curve);
    }
    p.restore();

    // Frequency axis.
    const double rowWidth = inner.width();
    const double rowTop = top + h + 10;
    const std::pair<double, QString> freqs[] = {{300, QStringLiteral("300 Hz")}, {1000, QStringLiteral("1k")},
                                                {3000, QStringLiteral("3k")}, {10000, QStringLiteral("10k")},
                                                {20000, QStringLiteral("20k")}};
    for (const auto& [f, text] : freqs) {
        const double x = 40 + std::clamp(std::log(f / 300.0) * (rowWidth - 40) / std::log(20000.0 / 300.0), 12.0, std::max(12.0, rowWidth - 56));
        activity_cards_text(p, QRectF(inner.left() + x - 24, rowTop, 48, 12), Qt::AlignCenter, text, axis, dim);
    }
}

// ---- Compressor reduction ----

ReductionRole reductionRole(double reductionDB) {
    if (reductionDB > 4.0) return ReductionRole::danger;
    if (reductionDB > 1.5) return ReductionRole::warn;
    return ReductionRole::accent;
}

QString reductionStatusText(const kit::MeterState& reading, bool playingMastered, size_t sampleCount) {
    if (reading.kind() == kit::MeterState::Kind::off) return QStringLiteral("OFF");
    if (reading.kind() == kit::MeterState::Kind::bypassed) return QStringLiteral("BYPASSED");
    if (playingMastered) return QStringLiteral("LIVE");
    if (sampleCount > 1) return QStringLiteral("HISTORY");
    return QStringLiteral("READY");
}

QString reductionReadoutText(const kit::MeterState& reading) {
    switch (reading.kind()) {
    case kit::MeterState::Kind::none: return QStringLiteral("—");
    case kit::MeterState::Kind::off: return QStringLiteral("Off");
    case kit::MeterState::Kind::bypassed: return QStringLiteral("Bypassed");
    case kit::MeterState::Kind::zero: return QStringLiteral("0.0");
    case kit::MeterState::Kind::value: break;
    }
    return reading.text();
}

QString reductionAccessibleValue(const kit::MeterState& reading, size_t sampleCount) {
    switch (reading.kind()) {
    case kit::MeterState::Kind::none:
        return sampleCount < 2 ? QStringLiteral("—") : QStringLiteral("Paused 8-second history");
    case kit::MeterState::Kind::off: return QStringLiteral("Off");
    case kit::MeterState::Kind::bypassed: return QStringLiteral("Bypassed");
    case kit::MeterState::Kind::zero:
    case kit::MeterState::Kind::value: break;
    }
    return QStringLiteral("Live ") + reductionReadoutText(reading) + QStringLiteral(" decibels, recent 8-second history");
}

QString reductionMessage(const kit::MeterState& reading, size_t sampleCount) {
    if (reading.kind() == kit::MeterState::Kind::off) return QStringLiteral("Turn up either stage to view compression");
    if (reading.kind() == kit::MeterState::Kind::bypassed) return QStringLiteral("Compression bypassed");
    if (sampleCount < 2) return QStringLiteral("Play Mastered to view compression");
    return {};
}

std::vector<QString> reductionGridLabels() {
    std::vector<QString> labels{QStringLiteral("0")};
    for (int k = 1; k <= 4; ++k) labels.push_back(QString(activity_cards_minus) + QString::number(k * 1.5, 'f', 1));
    return labels;
}

ReductionGraph reductionGraph(QSizeF canvas, const kit::MeterState& reading,
                              const std::vector<playback::CompressionGRSample>& samples, bool playingMastered,
                              double now, double windowSeconds) {
    ReductionGraph graph;
    const double right = std::max(canvas.width() - 6.0, 32.0);
    const double pw = right - 32.0;
    const double bottom = std::max(canvas.height() - 6.0, 6.0);
    const double ph = bottom - 6.0;
    if (pw <= 0.0 || ph <= 0.0) return graph;
    graph.drawn = true;
    graph.plot = QRectF(32.0, 6.0, pw, ph);
    if (!reductionMessage(reading, samples.size()).isEmpty() || windowSeconds <= 0.0) return graph;
    const double end = playingMastered ? now : samples.back().at;
    const double start = end - windowSeconds;
    for (const playback::CompressionGRSample& s : samples) {
        if (s.at < start) continue;
        const double x = std::clamp(32.0 + pw * (s.at - start) / windowSeconds, 32.0, right);
        const double d = std::clamp(static_cast<double>(s.db), 0.0, 6.0);
        graph.trace.emplace_back(x, 6.0 + ph * d / 6.0);
    }
    return graph;
}

struct CompressorReductionMeter::Backdrop {
    struct Key {
        QSize size;
        kit::ColorScheme scheme = kit::ColorScheme::dark;
        int graphHeight = 0;
        bool operator==(const Key&) const = default;
    };
    CachedLayer<Key> layer;
    // The kept picture laid over the card's fill under the meter, while the meter paints
    // opaquely: drawn again when either changes.
    struct GroundKey {
        qint64 backdrop = 0;
        kit::CardSurface::FillLook look;
        QPoint at;
        qreal ratio = 0.0;
        bool operator==(const GroundKey&) const = default;
    };
    std::optional<GroundKey> groundKey;
    QImage grounded;
    std::vector<QPointer<QWidget>> watched;
    // New readings while the mastered side plays come at the engine's rate; the graph is drawn
    // at most 30 times a second.
    scheduling::LatestThrottle<int> frames;
    explicit Backdrop(CompressorReductionMeter* meter)
        : frames(kit::uiScheduler(), 0.033, [meter](const int&) { updateWithNextFrame(meter, meter->graphArea()); }) {}
};

CompressorReductionMeter::CompressorReductionMeter(QWidget* parent, std::function<double()> now)
    : QWidget(parent), now_(std::move(now)), backdrop_(std::make_unique<Backdrop>(this)) {
    if (!now_) now_ = [] { return playback::mediaTimeSeconds(); };
    watchAncestors();
    setAccessibleName(QStringLiteral("Combined compressor gain-reduction history"));
    setAccessibleDescription(reductionAccessibleValue(inputs_.reading, 0));
    setToolTip(QStringLiteral("The full-width graph shows the combined gain reduction actually applied by both compressor stages "
                              "over the last eight seconds. Dips show compression; rising back toward zero shows recovery. The "
                              "number is the readable live meter and can exceed the graph's 6 dB scale. The graph uses raw "
                              "measurements, without the number's slow display decay. No separate stage readings are implied."));
}

CompressorReductionMeter::~CompressorReductionMeter() = default;

const kit::CardSurface* CompressorReductionMeter::groundCard() const {
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (const auto* card = qobject_cast<const kit::CardSurface*>(w))
            return card->fillCovers(QRect(mapTo(card, QPoint(0, 0)), size())) ? card : nullptr;
    }
    return nullptr;
}

// Opaque over the card, Qt paints nothing under the meter: each graph frame would otherwise
// repaint the card's gradient and shadow (and the widgets between) under its rectangle.
void CompressorReductionMeter::followGround() {
    const bool opaque = groundCard() != nullptr;
    if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque) {
        setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        update();
    }
}

// The meter's place in the card changes when a widget between them moves or the card resizes.
void CompressorReductionMeter::watchAncestors() {
    for (const QPointer<QWidget>& w : backdrop_->watched)
        if (w) w->removeEventFilter(this);
    backdrop_->watched.clear();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        backdrop_->watched.emplace_back(w);
        if (qobject_cast<kit::CardSurface*>(w)) break;
    }
    followGround();
}

bool CompressorReductionMeter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) followGround();
    return QWidget::eventFilter(watched, event);
}

bool CompressorReductionMeter::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) watchAncestors();
    return QWidget::event(event);
}

void CompressorReductionMeter::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    followGround();
}

void CompressorReductionMeter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    followGround();
}

void CompressorReductionMeter::setGraphHeight(int height) {
    graphHeight_ = std::max(height, 100);
    updateGeometry();
    update();
}

QRect CompressorReductionMeter::readoutArea() const {
    const QRectF inner = QRectF(rect()).adjusted(14, 14, -14, -14);
    return QRectF(inner.left(), inner.top() - 4, inner.width(), 38).toAlignedRect() & rect();
}

QRect CompressorReductionMeter::graphArea() const {
    const QRectF inner = QRectF(rect()).adjusted(14, 14, -14, -14);
    return QRectF(inner.left(), inner.top() + 42, inner.width(), graphHeight_).toAlignedRect().adjusted(-3, -3, 3, 3) & rect();
}

int CompressorReductionMeter::backdropDraws() const { return backdrop_->layer.draws(); }

void CompressorReductionMeter::setInputs(CompressorReductionInputs inputs) {
    const bool stateChanged = !(inputs.reading == inputs_.reading) || inputs.playingMastered != inputs_.playingMastered;
    const bool roleChanged = reductionRole(inputs.reductionDB) != reductionRole(inputs_.reductionDB);
    const QString status = reductionStatusText(inputs.reading, inputs.playingMastered, inputs.samples.size());
    const bool readout = stateChanged || roleChanged || status != statusText();
    const bool messageChanged = reductionMessage(inputs.reading, inputs.samples.size()) != message();
    const bool still = !inputs.playingMastered;
    inputs_ = std::move(inputs);
    setAccessibleDescription(reductionAccessibleValue(inputs_.reading, inputs_.samples.size()));
    // Off screen nothing is repainted: what shows again is painted from the inputs then.
    if (!OnScreenWatch::visibleNow(this)) return;
    if (readout) updateWithNextFrame(this, readoutArea());
    if (stateChanged || messageChanged || still) updateWithNextFrame(this, graphArea());
    else backdrop_->frames.offer(0);
}

QString CompressorReductionMeter::statusText() const {
    return reductionStatusText(inputs_.reading, inputs_.playingMastered, inputs_.samples.size());
}

QString CompressorReductionMeter::message() const { return reductionMessage(inputs_.reading, inputs_.samples.size()); }

const QImage& CompressorReductionMeter::groundedBackdrop(const QImage& backdrop) {
    const kit::CardSurface* card = testAttribute(Qt::WA_OpaquePaintEvent) ? groundCard() : nullptr;
    if (!card) return backdrop;
    const qreal ratio = devicePixelRatioF();
    const Backdrop::GroundKey key{backdrop.cacheKey(), card->fillLook(), mapTo(card, QPoint(0, 0)), ratio};
    if (backdrop_->groundKey == key) return backdrop_->grounded;
    backdrop_->groundKey = key;
    // The card's fill is drawn as the card draws itself, from its left edge on (a gradient's steps
    // along a row count from where the row's fill begins); the part under the meter is kept and
    // the picture laid over it as the screen lays it over the card: the same pixels.
    QImage rows(QSize(qRound((key.at.x() + width()) * ratio), backdrop.height()), QImage::Format_RGB32);
    if (rows.isNull()) {
        backdrop_->grounded = backdrop;
        return backdrop_->grounded;
    }
    rows.setDevicePixelRatio(ratio);
    // Cleared by hand (QImage::fill spreads a tall image over the thread pool); the fill covers
    // every pixel kept.
    std::memset(rows.bits(), 0, size_t(rows.sizeInBytes()));
    {
        QPainter q(&rows);
        q.translate(0, -key.at.y());
        card->paintFill(q);
    }
    backdrop_->grounded = rows.copy(QRect(QPoint(qRound(key.at.x() * ratio), 0), backdrop.size()));
    backdrop_->grounded.setDevicePixelRatio(ratio);
    {
        QPainter q(&backdrop_->grounded);
        kit::drawInRowBands(q, QPointF(0, 0), backdrop);
    }
    return backdrop_->grounded;
}

void CompressorReductionMeter::paintEvent(QPaintEvent* event) {
    ++paints_;
    const kit::ColorScheme scheme = activity_cards_scheme();
    const bool light = scheme == kit::ColorScheme::light;
    const QColor accent = light ? activity_cards_rgb(0.70, 0.19, 0.51) : Theme::accentMid.toQColor();
    const QColor warn = light ? activity_cards_rgb(0.67, 0.39, 0.07) : Theme::meterWarn.toQColor();
    const QColor danger = light ? activity_cards_rgb(0.74, 0.18, 0.35) : Theme::meterDanger.toQColor();
    const QColor grid = light ? QColor::fromRgbF(0.13f, 0.11f, 0.17f, 0.16f) : QColor::fromRgbF(1, 1, 1, 0.10f);
    const QColor active = reductionRole(inputs_.reductionDB) == ReductionRole::danger ? danger
                          : reductionRole(inputs_.reductionDB) == ReductionRole::warn ? warn
                                                                                        : accent;
    const QColor dim = Theme::textDim.resolve(scheme);
    const QColor secondary = Theme::textSecondary.resolve(scheme);
    const QColor inkDim = Theme::plotInkDim.resolve(scheme);
    const QRectF inner = QRectF(rect()).adjusted(14, 14, -14, -14);
    const QRectF canvas(inner.left(), inner.top() + 42, inner.width(), graphHeight_);

    // The kept picture: the card, its titles, the graph's grid and scale, the time axis.
    const QImage& backdrop = backdrop_->layer.image({size(), scheme, graphHeight_}, size(), devicePixelRatioF(), [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        activity_cards_card(p, rect(), 14, scheme);
        activity_cards_text(p, QRectF(inner.left(), inner.top(), inner.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                            QStringLiteral("GAIN REDUCTION"), kit::kitFont(10, QFont::DemiBold), dim);
        activity_cards_text(p, QRectF(inner.left(), inner.top() + 17, inner.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                            QStringLiteral("Combined stages · recent movement"), kit::kitFont(10, QFont::Normal), secondary);
        const ReductionGraph frame = reductionGraph(canvas.size(), kit::MeterState::none(), {}, false, 0.0, 0.0);
        if (frame.drawn) {
            p.save();
            p.translate(canvas.topLeft());
            const QRectF& plot = frame.plot;
            const std::vector<QString> labels = reductionGridLabels();
            const QFont axis = kit::kitFont(8, QFont::Medium);
            for (int k = 0; k <= 4; ++k) {
                const double y = plot.top() + plot.height() * k / 4.0;
                p.setPen(QPen(grid, k == 0 ? 1.1 : 0.8));
                p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
                activity_cards_text(p, QRectF(0, y - 6, 27, 12), Qt::AlignRight | Qt::AlignVCenter, labels[static_cast<size_t>(k)], axis, inkDim);
            }
            p.setPen(QPen(activity_cards_alpha(grid, 0.55), 0.8));
            for (int i = 1; i <= 3; ++i) {
                const double gx = plot.left() + plot.width() * i / 4.0;
                p.drawLine(QPointF(gx, plot.top()), QPointF(gx, plot.bottom()));
            }
            p.restore();
        }
        const QRectF axisRow(inner.left(), canvas.bottom() + 8, inner.width(), 12);
        const QFont axis = kit::kitFont(9, QFont::Medium);
        activity_cards_text(p, axisRow, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("8 s ago"), axis, inkDim);
        activity_cards_text(p, axisRow, Qt::AlignHCenter | Qt::AlignVCenter,
                            QStringLiteral("0 to ") + QString(activity_cards_minus) + QStringLiteral("6 dB · full reading above"), axis, inkDim);
        activity_cards_text(p, axisRow, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Now"), axis, inkDim);
    });
    QPainter p(this);
    kit::drawInRowBands(p, event->region(), groundedBackdrop(backdrop));
    p.setRenderHint(QPainter::Antialiasing);

    // The readout, its unit and the status, from kept layouts.
    if (event->region().intersects(readoutArea())) {
        const kit::MeterState::Kind kind = inputs_.reading.kind();
        const bool dimReadout = kind == kit::MeterState::Kind::none || kind == kit::MeterState::Kind::off ||
                                kind == kit::MeterState::Kind::bypassed;
        const bool withUnit = kind == kit::MeterState::Kind::zero || kind == kit::MeterState::Kind::value;
        const auto kept = [&](const QRectF& r, Qt::Alignment align, const QString& text, const QFont& font, const QColor& color) {
            p.setFont(font);
            p.setPen(color);
            kit::drawKeptText(p, r, static_cast<int>(align), text);
        };
        double x = inner.right();
        if (withUnit) {
            kept(QRectF(x - 20, inner.top(), 20, 32), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("dB"),
                 kit::kitFont(10, QFont::Normal), dim);
            x -= 24;
        }
        const QFont big = kit::kitFont(25, QFont::DemiBold);
        const QString readout = reductionReadoutText(inputs_.reading);
        const double readoutWidth = std::max(88.0, kit::keptAdvance(big, readout));
        kept(QRectF(x - readoutWidth, inner.top() - 4, readoutWidth, 38), Qt::AlignRight | Qt::AlignBottom, readout, big,
             dimReadout ? dim : active);
        x -= readoutWidth + 12;
        QFont status = kit::kitFont(9, QFont::Bold);
        status.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        kept(QRectF(x - 90, inner.top(), 90, 32), Qt::AlignRight | Qt::AlignVCenter, statusText(), status, dim);
    }

    // The trace and the message.
    if (!event->region().intersects(graphArea())) return;
    const ReductionGraph graph = reductionGraph(canvas.size(), inputs_.reading, inputs_.samples, inputs_.playingMastered,
                                                now_(), inputs_.windowSeconds);
    if (graph.drawn && !graph.trace.empty()) {
        p.save();
        p.translate(canvas.topLeft());
        const QRectF& plot = graph.plot;
        QPainterPath trace;
        trace.moveTo(graph.trace.front());
        for (size_t i = 1; i < graph.trace.size(); ++i) trace.lineTo(graph.trace[i]);
        QPainterPath area = trace;
        area.lineTo(graph.trace.back().x(), plot.top());
        area.lineTo(graph.trace.front().x(), plot.top());
        area.closeSubpath();
        QLinearGradient fill(QPointF(32, plot.top()), QPointF(32, plot.bottom()));
        fill.setColorAt(0, activity_cards_alpha(accent, 0.06));
        fill.setColorAt(0.5, activity_cards_alpha(accent, 0.18));
        fill.setColorAt(1, activity_cards_alpha(warn, 0.2));
        p.fillPath(area, fill);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(activity_cards_alpha(accent, 0.1), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(trace);
        QLinearGradient line(QPointF(32, plot.top()), QPointF(32, plot.bottom()));
        line.setColorAt(0, accent);
        line.setColorAt(0.5, warn);
        line.setColorAt(1, danger);
        p.setPen(QPen(QBrush(line), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(trace);
        p.setPen(Qt::NoPen);
        p.setBrush(active);
        p.drawEllipse(graph.trace.back(), 2.5, 2.5);
        p.restore();
    }
    const QString text = message();
    if (!text.isEmpty()) {
        const QFont font = kit::kitFont(11, QFont::Medium);
        const QSizeF size(QFontMetricsF(font).horizontalAdvance(text) + 20, QFontMetricsF(font).height() + 10);
        const QRectF chip(canvas.center().x() - size.width() / 2, canvas.center().y() - size.height() / 2, size.width(), size.height());
        QPainterPath capsule;
        capsule.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        p.fillPath(capsule, Theme::chipFill.resolve(scheme));
        activity_cards_text(p, chip, Qt::AlignCenter, text, font, secondary);
    }
}

}  // namespace velmar::ui::viz
