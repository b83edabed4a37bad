#include "ui/studio/color/single_band_saturation_spectrum_view.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMetaObject>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/paced_display_ticks.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/motion.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/color/color_spectrum_feed.h"
#include "ui/studio/color/color_spectrum_rules.h"
#include "ui/studio/color/single_band_spectrum_raster.h"
#include "ui/viz/cached_layer.h"
#include "ui/viz/frame_flush.h"
#include "ui/viz/on_screen_watch.h"
#include "ui/viz/pool_hand_over.h"
#include "ui/kit/raster_bands.h"

namespace velmar::ui::studio::color {

using kit::Theme;

namespace {

constexpr double SPECTRUM_INSET = 14.0;
constexpr double SPECTRUM_HEADER = 34.0;
constexpr double SPECTRUM_ROW_GAP = 9.0;
constexpr double SPECTRUM_SCALE = 12.0;
constexpr double SPECTRUM_LEGEND = 12.0;
// A falling spectrum's traces lie high on the left and low on the right: repainted in blocks of
// columns, each from its own traces' highest row down, a frame leaves most of the clear rows above
// them alone (and most of what shows when the plot is scrolled partly out of sight).
constexpr int SPECTRUM_TRACE_BLOCKS = 12;

QColor spectrum_rgb(double r, double g, double b, double a = 1.0) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

struct SpectrumInks {
    QColor text, trace, pink, violet, amber;
};

SpectrumInks spectrum_inks(bool light) {
    if (light)
        return {spectrum_rgb(0.13, 0.11, 0.17), spectrum_rgb(0.20, 0.18, 0.25), spectrum_rgb(0.77, 0.18, 0.51),
                spectrum_rgb(0.42, 0.23, 0.72), spectrum_rgb(0.62, 0.34, 0.08)};
    return {spectrum_rgb(1, 1, 1), spectrum_rgb(1, 1, 1), spectrum_rgb(1.00, 0.31, 0.69), spectrum_rgb(0.57, 0.37, 1.00),
            spectrum_rgb(1.00, 0.72, 0.35)};
}

QColor spectrum_alpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

// The traces' colours in this look; the highlight's only where it is shown.
SpectrumTraceInks spectrum_trace_inks(bool light) {
    const SpectrumInks ink = spectrum_inks(light);
    SpectrumTraceInks t;
    t.inputFill = light ? spectrum_alpha(ink.trace, 0.025) : spectrum_alpha(ink.trace, 0.045);
    t.inputLine = light ? spectrum_alpha(ink.trace, 0.48) : spectrum_alpha(ink.trace, 0.32);
    t.addedTop = spectrum_alpha(ink.amber, light ? 0.13 : 0.19);
    t.addedBottom = spectrum_alpha(ink.amber, light ? 0.01 : 0.015);
    t.addedGlow = spectrum_alpha(ink.amber, light ? 0.13 : 0.20);
    t.addedLine = spectrum_alpha(ink.amber, 0.9);
    t.focusFill = {spectrum_alpha(ink.pink, light ? 0.045 : 0.10), spectrum_alpha(ink.pink, light ? 0.09 : 0.20),
                   spectrum_alpha(ink.violet, light ? 0.10 : 0.22), spectrum_alpha(ink.violet, light ? 0.045 : 0.10)};
    t.focusLine = {spectrum_alpha(ink.pink, light ? 0.30 : 0.20), ink.pink, ink.violet,
                   spectrum_alpha(ink.violet, light ? 0.30 : 0.20)};
    return t;
}

SpectrumTraceScene spectrum_scene(const std::vector<float>& bins, const std::vector<float>& addedBins, bool enabled,
                                  bool light) {
    SpectrumTraceScene scene;
    scene.bins = &bins;
    scene.addedBins = &addedBins;
    scene.added = spectrumDrawsAdded(enabled, bins, addedBins);
    scene.inks = spectrum_trace_inks(light);
    return scene;
}

struct SpectrumBackdropKey {
    QSize size;
    bool light = false;
    bool enabled = false;
    bool playing = false;
    QString character;
    double plotHeight = 0.0;
    bool operator==(const SpectrumBackdropKey&) const = default;
};

// The card's fill under the view: the card's look, where the view stands on it, and which drawing
// of the view's own picture lies over it.
struct SpectrumGroundKey {
    kit::CardSurface::FillLook look;
    QPoint at;
    QSize size;
    qreal ratio = 1.0;
    int backdrop = 0;
    bool operator==(const SpectrumGroundKey&) const = default;
};

}  // namespace

struct SingleBandSaturationSpectrumView::Backdrop {
    viz::CachedLayer<SpectrumBackdropKey> layer;
    // The engine hands spectra on up to 120 times a second; the plot draws at most 30 of them,
    // as the other spectrum views do, on the display clock's 30-a-second beats: the meters and
    // the waveform draw on those beats, so a new frame joins their pass instead of taking a pass
    // and a screen flush of its own between them.
    playback::PacedDisplayTicks frames;
    bool pending = false;
    // The plot's traces of the last frame, set pixel by pixel over the kept picture.
    SpectrumTraceRaster raster;
    QImage traces;
    // The kept picture over the card's fill, opaque.
    QImage grounded;
    std::optional<SpectrumGroundKey> groundKey;
    int groundDraws = 0;
    explicit Backdrop(SingleBandSaturationSpectrumView* view)
        : frames(1.0 / 30.0, [this, view](double) {
              // A beat with no new frame ends the pacing until the next frame comes.
              if (!pending) {
                  frames.stop();
                  return;
              }
              pending = false;
              view->requestTracesFrame();
          }) {}
    void offer() {
        pending = true;
        frames.start();
    }
};

SingleBandSaturationSpectrumView::SingleBandSaturationSpectrumView(playback::RealtimeEngine& engine, QWidget* parent)
    : QWidget(parent), engine_(engine), feed_(std::make_shared<ColorSpectrumFeed>()),
      backdrop_(std::make_unique<Backdrop>(this)) {
    setObjectName(QStringLiteral("singleBandSaturationSpectrum"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::tip(this, QStringLiteral(
                       "The neutral and pink trace shows the signal entering Single Band Saturation. The amber overlay "
                       "is a frequency view of the nonlinear correction also measured by Color Density, before output "
                       "matching and the Transformer shelf. Both use the same dB scale and delay-aligned samples. The "
                       "tinted range follows the character's gentle filters."));
    // A new frame changes the plot alone.
    const auto frame = [this] { backdrop_->offer(); };
    connect(feed_.get(), &ColorSpectrumFeed::binsChanged, this, frame);
    connect(feed_.get(), &ColorSpectrumFeed::addedBinsChanged, this, frame);
    if (parent) parent->installEventFilter(this);
    screen_ = new viz::OnScreenWatch(this);
    connect(screen_, &viz::OnScreenWatch::changed, this, &SingleBandSaturationSpectrumView::followScreen);
    connect(&engine_, &playback::RealtimeEngine::isPlayingChanged, this, qOverload<>(&QWidget::update));
    connect(&kit::ThemeState::instance(), &kit::ThemeState::changed, this, [this] {
        backdrop_->layer.invalidate();
        update();
    });
    setSizing(size_, viewport_, focused_);
    updateAccessible();
    setAccessibleName(QStringLiteral("Single-band saturation spectrum"));
}

SingleBandSaturationSpectrumView::~SingleBandSaturationSpectrumView() {
    unregisterColorSpectrumFeed(engine_.monitoring(), feed_);
}

void SingleBandSaturationSpectrumView::setCharacter(const QString& character) {
    if (character == character_) return;
    character_ = character;
    updateAccessible();
    update();
}

void SingleBandSaturationSpectrumView::setEnabledState(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    update();
}

void SingleBandSaturationSpectrumView::setSizing(model::AnalyzerSpace size, double viewport, bool focused) {
    size_ = size;
    viewport_ = viewport;
    focused_ = focused;
    setFixedHeight(int(std::ceil(2 * SPECTRUM_INSET + SPECTRUM_HEADER + plotHeight() + SPECTRUM_SCALE + SPECTRUM_LEGEND +
                                 3 * SPECTRUM_ROW_GAP)));
}

double SingleBandSaturationSpectrumView::plotHeight() const { return singleBandSpectrumHeight(size_, viewport_, focused_); }

void SingleBandSaturationSpectrumView::updateAccessible() {
    kit::setKitAccessibleValue(this, spectrumAccessibleValue(character_));
}

void SingleBandSaturationSpectrumView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Registered as soon as it shows (the frames are there when it is painted); the watch works
    // the answer out on the next turn and this follows it then (a view shown already scrolled
    // away leaves at once; the watch itself only tells changes of its own answer).
    followScreen(true);
    QMetaObject::invokeMethod(this, [this] { followScreen(screen_->onScreen()); }, Qt::QueuedConnection);
}

void SingleBandSaturationSpectrumView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followScreen(false);
}

void SingleBandSaturationSpectrumView::followScreen(bool onScreen) {
    if (onScreen == registered_) return;
    registered_ = onScreen;
    if (onScreen)
        registerColorSpectrumFeed(engine_.monitoring(), feed_, ColorFeedSeed::colorStage);
    else
        unregisterColorSpectrumFeed(engine_.monitoring(), feed_);
}

QRect SingleBandSaturationSpectrumView::plotArea() const {
    const double top = SPECTRUM_INSET + SPECTRUM_HEADER + SPECTRUM_ROW_GAP;
    return QRectF(SPECTRUM_INSET, top, width() - 2 * SPECTRUM_INSET, plotHeight()).toAlignedRect().adjusted(-3, -3, 3, 3) &
           rect();
}

QRect SingleBandSaturationSpectrumView::tracesArea() const {
    const QRect area = plotArea();
    const double w = width() - 2 * SPECTRUM_INSET;
    const SpectrumPlotGeometry plot = spectrumPlotGeometry(w, plotHeight());
    const std::vector<float>& bins = feed_->bins();
    if (!spectrumDrawsTraces(engine_.isPlaying(), bins, plot)) return {};
    const std::vector<float>& added = feed_->addedBins();
    const double top = SPECTRUM_INSET + SPECTRUM_HEADER + SPECTRUM_ROW_GAP +
                       spectrumTracesTop(plot, bins, added, spectrumDrawsAdded(enabled_, bins, added));
    return QRect(QPoint(area.left(), std::max(int(std::floor(top)), area.top())), area.bottomRight()) & area;
}

std::vector<QRect> SingleBandSaturationSpectrumView::traceBlocks() const {
    const QRect area = plotArea();
    std::vector<QRect> blocks;
    if (area.isEmpty()) return blocks;
    const int n = std::min(SPECTRUM_TRACE_BLOCKS, area.width());
    for (int k = 0; k < n; ++k) {
        const int from = area.left() + area.width() * k / n, to = area.left() + area.width() * (k + 1) / n;
        blocks.emplace_back(QPoint(from, area.top()), QPoint(to - 1, area.bottom()));
    }
    return blocks;
}

std::vector<QRect> SingleBandSaturationSpectrumView::tracesBlockAreas() const {
    std::vector<QRect> blocks = traceBlocks();
    const double w = width() - 2 * SPECTRUM_INSET;
    const SpectrumPlotGeometry plot = spectrumPlotGeometry(w, plotHeight());
    const std::vector<float>& bins = feed_->bins();
    if (!spectrumDrawsTraces(engine_.isPlaying(), bins, plot)) {
        for (QRect& block : blocks) block = QRect();
        return blocks;
    }
    const std::vector<float>& added = feed_->addedBins();
    const bool drawsAdded = spectrumDrawsAdded(enabled_, bins, added);
    const double canvasTop = SPECTRUM_INSET + SPECTRUM_HEADER + SPECTRUM_ROW_GAP;
    for (QRect& block : blocks) {
        const double top = canvasTop + spectrumTracesTopWithin(plot, bins, added, drawsAdded, block.left() - SPECTRUM_INSET,
                                                               block.right() + 1 - SPECTRUM_INSET);
        block = QRect(QPoint(block.left(), std::max(int(std::floor(top)), block.top())), block.bottomRight()) & block;
    }
    return blocks;
}

// Above both the last frame's traces and the new ones nothing changes: in each block of columns
// only the rows from the higher of them down are drawn again (and the card under the plot with them).
void SingleBandSaturationSpectrumView::requestTracesFrame() {
    const std::vector<QRect> blocks = traceBlocks();
    const std::vector<QRect> now = tracesBlockAreas();
    if (shownTops_.size() != blocks.size()) shownTops_.assign(blocks.size(), 0);
    std::vector<QRect> parts;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const QRect& block = blocks[k];
        const int top = std::min(shownTops_[k], now[k].isEmpty() ? block.bottom() + 1 : now[k].top());
        if (top <= block.bottom()) parts.emplace_back(QPoint(block.left(), top), block.bottomRight());
    }
    const QRegion frame = spectrumBlocksRegion(parts);
    if (!frame.isEmpty()) viz::requestFrameThisTurn(this, frame);
}

int SingleBandSaturationSpectrumView::backdropDraws() const { return backdrop_->layer.draws(); }

int SingleBandSaturationSpectrumView::groundDraws() const { return backdrop_->groundDraws; }

bool SingleBandSaturationSpectrumView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
        // The card's size decides where its fill shows.
        if (parentWidget()) parentWidget()->installEventFilter(this);
        followGround();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        followGround();
        break;
    default: break;
    }
    return handled;
}

bool SingleBandSaturationSpectrumView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) followGround();
    return QWidget::eventFilter(watched, event);
}

kit::CardSurface* SingleBandSaturationSpectrumView::ground() const {
    auto* card = qobject_cast<kit::CardSurface*>(parentWidget());
    return card && card->fillCovers(geometry()) ? card : nullptr;
}

// Opaque, Qt paints nothing under the view: the card's gradient (and its shadow's copy) under a
// frame's rows would otherwise cost more than the frame itself.
void SingleBandSaturationSpectrumView::followGround() {
    const bool opaque = ground() != nullptr;
    if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque) setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

const QImage& SingleBandSaturationSpectrumView::groundedBackdrop(const kit::CardSurface& card, const QImage& backdrop) {
    Backdrop& b = *backdrop_;
    const qreal ratio = devicePixelRatioF();
    const SpectrumGroundKey key{card.fillLook(), pos(), size(), ratio, b.layer.draws()};
    if (b.groundKey == key) return b.grounded;
    // The fill is drawn as the card draws itself whole, from its left edge on: a gradient's steps
    // along a row are counted from where the row's fill begins, so a fill begun at the view's edge
    // could differ from the card's by a level here and there. Then the part under the view is kept
    // and the picture laid over it as the screen laid it over the card.
    QImage rows(QSize(qRound((pos().x() + width()) * ratio), qRound(height() * ratio)), QImage::Format_RGB32);
    if (rows.isNull()) return b.grounded;
    rows.setDevicePixelRatio(ratio);
    {
        QPainter q(&rows);
        q.translate(0, -pos().y());
        card.paintFill(q);
    }
    b.grounded = rows.copy(QRect(QPoint(qRound(pos().x() * ratio), 0), backdrop.size()));
    b.grounded.setDevicePixelRatio(ratio);
    {
        QPainter q(&b.grounded);
        q.drawImage(QPointF(0, 0), backdrop);
    }
    b.groundKey = key;
    ++b.groundDraws;
    return b.grounded;
}

void SingleBandSaturationSpectrumView::drawSpectrum(QPainter& p, QSizeF size, const std::vector<float>& bins,
                                                    const std::vector<float>& addedBins, bool playing, bool enabled,
                                                    bool light) {
    drawSpectrumGrid(p, size, light);
    drawSpectrumTraces(p, size, bins, addedBins, playing, enabled, light);
}

void SingleBandSaturationSpectrumView::drawSpectrumGrid(QPainter& p, QSizeF size, bool light) {
    const SpectrumInks ink = spectrum_inks(light);
    const SpectrumPlotGeometry plot = spectrumPlotGeometry(size.width(), size.height());
    const QColor grid = light ? spectrum_alpha(ink.text, 0.16) : spectrum_alpha(ink.text, 0.10);
    p.setRenderHint(QPainter::Antialiasing);
    // Level grid and its labels.
    QPen dashed(grid, 0.7);
    dashed.setDashPattern({2.0 / 0.7, 4.0 / 0.7});
    p.setFont(kit::kitFont(8, QFont::Normal));
    for (double db : kSpectrumLevelGrid) {
        const double y = plot.y(db);
        p.setPen(dashed);
        p.drawLine(QPointF(plot.left, y), QPointF(plot.right, y));
        p.setPen(Theme::plotInkDim.resolve(light ? kit::ColorScheme::light : kit::ColorScheme::dark));
        p.drawText(QRectF(0, y - 6, 23, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(int(db)));
    }
    // Frequency grid.
    p.setPen(QPen(grid, 1.0));
    for (double hz : kSpectrumFrequencyGrid) {
        const double x = plot.x(hz);
        p.drawLine(QPointF(x, plot.top), QPointF(x, plot.bottom));
    }
}

void SingleBandSaturationSpectrumView::drawSpectrumTraces(QPainter& p, QSizeF size, const std::vector<float>& bins,
                                                          const std::vector<float>& addedBins, bool playing,
                                                          bool enabled, bool light) {
    // The focus band and the focus highlight belong to the character: the view draws them.
    if (!spectrumDrawsTraces(playing, bins, spectrumPlotGeometry(size.width(), size.height()))) return;
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QImage layer(QSize(qRound(size.width() * ratio), qRound(size.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.setDevicePixelRatio(ratio);
    SpectrumTraceRaster raster;
    raster.compose(layer, QPointF(0, 0), size, spectrum_scene(bins, addedBins, enabled, light));
    p.drawImage(QPointF(0, 0), layer);
}

int SingleBandSaturationSpectrumView::traceFillBuilds() const { return backdrop_->raster.fillBuilds(); }

void SingleBandSaturationSpectrumView::paintEvent(QPaintEvent* event) {
    const bool light = kit::ThemeState::instance().scheme() == kit::ColorScheme::light;
    const bool playing = engine_.isPlaying();
    const SpectrumBackdropKey key{size(), light, enabled_, playing, character_, plotHeight()};
    const QImage& backdrop = backdrop_->layer.image(key, size(), devicePixelRatioF(),
                                                    [&](QPainter& q) { paintBackdrop(q, light, playing); });
    followGround();
    const kit::CardSurface* card = testAttribute(Qt::WA_OpaquePaintEvent) ? ground() : nullptr;
    QPainter p(this);
    kit::drawInRowBands(p, event->region(), card ? groundedBackdrop(*card, backdrop) : backdrop);
    const QRect area = plotArea();
    if (!event->region().intersects(area)) return;
    // What traces the screen may show now in each block: those painted here, and where this paint
    // does not reach down from the highest row shown before, what was there.
    const std::vector<QRect> blocks = traceBlocks();
    const std::vector<QRect> traced = tracesBlockAreas();
    if (shownTops_.size() != blocks.size()) shownTops_.assign(blocks.size(), 0);
    for (size_t k = 0; k < blocks.size(); ++k) {
        const QRect& block = blocks[k];
        const int tracedTop = traced[k].isEmpty() ? block.bottom() + 1 : traced[k].top();
        const QRect before(QPoint(block.left(), std::max(shownTops_[k], block.top())), block.bottomRight());
        shownTops_[k] = regionCovers(event->region(), before) ? tracedTop : std::min(shownTops_[k], tracedTop);
    }
    const double w = width() - 2 * SPECTRUM_INSET;
    const double ph = plotHeight();
    const SpectrumPlotGeometry plot = spectrumPlotGeometry(w, ph);
    if (!spectrumDrawsTraces(playing, feed_->bins(), plot)) return;
    // The traces are set into a frame of the plot's area and laid over the picture at once.
    QImage& frame = backdrop_->traces;
    const qreal ratio = devicePixelRatioF();
    const QSize device(qRound(area.width() * ratio), qRound(area.height() * ratio));
    if (frame.size() != device) frame = QImage(device, QImage::Format_ARGB32_Premultiplied);
    if (frame.isNull()) return;
    frame.setDevicePixelRatio(ratio);
    SpectrumTraceScene scene = spectrum_scene(feed_->bins(), feed_->addedBins(), enabled_, light);
    if (enabled_) {
        const FocusRange focus = colorFocusRange(character_);
        scene.highlight = true;
        scene.bandLow = plot.x(focus.low);
        scene.bandHigh = plot.x(focus.high);
    }
    const QPointF origin = QPointF(SPECTRUM_INSET, SPECTRUM_INSET + SPECTRUM_HEADER + SPECTRUM_ROW_GAP) - QPointF(area.topLeft());
    // Only the rows being painted (the view often shows partly, the rest scrolled away), block by
    // block: a frame's repaint reaches down from another row in each. At a fractional pixel ratio
    // a device column can straddle two blocks: the rows painted anywhere are drawn across the width.
    const QRegion painted = event->region() & area;
    const auto deviceRows = [&](const QRect& part) {
        return SpectrumRows{int(std::floor((part.left() - area.left()) * ratio)),
                            int(std::ceil((part.right() + 1 - area.left()) * ratio)),
                            int(std::floor((part.top() - area.top()) * ratio)),
                            int(std::ceil((part.bottom() + 1 - area.top()) * ratio))};
    };
    std::vector<SpectrumRows> rows;
    if (ratio == std::floor(ratio)) {
        for (const QRect& block : blocks) {
            const QRect part = regionBoundsWithin(painted, block);
            if (!part.isEmpty()) rows.push_back(deviceRows(part));
        }
    } else {
        const QRect all = painted.boundingRect();
        rows.push_back(deviceRows(QRect(area.left(), all.top(), area.width(), all.height())));
    }
    // Setting the pixels is most of a frame's cost: done on a pool thread while this one waits
    // (it touches no widget, and the feed's bins stay as they are meanwhile), the same bits.
    viz::runOnPoolThreadAndWait([&] { backdrop_->raster.compose(frame, origin, QSizeF(w, ph), scene, rows); });
    p.translate(area.topLeft());
    kit::drawInRowBands(p, painted.translated(-area.topLeft()), frame);
}

void SingleBandSaturationSpectrumView::paintBackdrop(QPainter& p, bool light, bool playing) const {
    p.setRenderHint(QPainter::Antialiasing);
    const SpectrumInks ink = spectrum_inks(light);
    const double w = width() - 2 * SPECTRUM_INSET;
    // The instrument surface.
    QPainterPath surface;
    surface.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(surface, Theme::sink(0.18).resolve());
    p.translate(SPECTRUM_INSET, SPECTRUM_INSET);

    // Header: titles and the character chip.
    QFont heavy = kit::kitFont(10, QFont::Black);
    heavy.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(heavy);
    p.setPen(ink.text);
    p.drawText(QRectF(0, 0, w, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("SINGLE-BAND SPECTRUM"));
    p.setFont(kit::kitFont(10, QFont::Medium));
    p.setPen(spectrum_alpha(ink.text, 0.76));
    p.drawText(QRectF(0, 17, w, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Input and added density · selected character focus"));
    const QColor chipText = enabled_ ? ink.pink : (light ? spectrum_alpha(ink.text, 0.7) : spectrum_alpha(ink.text, 0.66));
    QFont chipFont = kit::kitFont(11, QFont::Bold);
    const QString range = focusRangeText(character_);
    const QString title = focusChipTitle(character_);
    QFont titleFont = kit::kitFont(9, QFont::Black);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    const double chipW = 10 + 6 + 8 + QFontMetricsF(titleFont).horizontalAdvance(title) + 8 +
                         QFontMetricsF(chipFont).horizontalAdvance(range) + 10;
    const QRectF chip(w - chipW, 3, chipW, 28);
    QPainterPath capsule;
    capsule.addRoundedRect(chip, 14, 14);
    p.fillPath(capsule, light ? spectrum_alpha(spectrum_rgb(0.77, 0.18, 0.51), 0.075) : spectrum_alpha(ink.text, 0.06));
    p.setPen(Qt::NoPen);
    p.setBrush(enabled_ ? ink.pink : QColor(142, 142, 147));
    p.drawEllipse(QPointF(chip.left() + 13, chip.center().y()), 3, 3);
    p.setPen(chipText);
    p.setFont(titleFont);
    double x = chip.left() + 24;
    p.drawText(QRectF(x, chip.top(), chipW, chip.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    x += QFontMetricsF(titleFont).horizontalAdvance(title) + 8;
    p.setFont(chipFont);
    p.drawText(QRectF(x, chip.top(), chipW, chip.height()), Qt::AlignLeft | Qt::AlignVCenter, range);

    // The plot, with the focus band behind the traces.
    const double plotTop = SPECTRUM_HEADER + SPECTRUM_ROW_GAP;
    const double ph = plotHeight();
    p.save();
    p.translate(0, plotTop);
    const SpectrumPlotGeometry plot = spectrumPlotGeometry(w, ph);
    if (enabled_) {
        const FocusRange focus = colorFocusRange(character_);
        const double xl = plot.x(focus.low), xh = plot.x(focus.high);
        QLinearGradient band(xl, 0, xh, 0);
        band.setColorAt(0, spectrum_alpha(ink.pink, light ? 0.01 : 0.015));
        band.setColorAt(0.33, spectrum_alpha(ink.pink, light ? 0.055 : 0.095));
        band.setColorAt(0.66, spectrum_alpha(ink.violet, light ? 0.06 : 0.10));
        band.setColorAt(1, spectrum_alpha(ink.violet, light ? 0.01 : 0.015));
        p.fillRect(QRectF(xl, plot.top, std::max(xh - xl, 0.0), plot.height()), band);
    }
    drawSpectrumGrid(p, QSizeF(w, ph), light);
    if (!playing) {
        const QString hint = QStringLiteral("Play to view spectrum");
        const QFont hintFont = kit::kitFont(11, QFont::DemiBold);
        const QSizeF text = QFontMetricsF(hintFont).size(0, hint);
        const QRectF pill(w / 2 - text.width() / 2 - 11, ph / 2 - text.height() / 2 - 6, text.width() + 22,
                          text.height() + 12);
        QPainterPath hintPath;
        hintPath.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.fillPath(hintPath, light ? spectrum_alpha(ink.trace, 0.055) : spectrum_alpha(ink.trace, 0.075));
        p.setFont(hintFont);
        p.setPen(spectrum_alpha(ink.text, light ? 0.8 : 0.76));
        p.drawText(pill, Qt::AlignCenter, hint);
    }
    p.restore();

    // The frequency scale and the legend.
    const double scaleTop = plotTop + ph + SPECTRUM_ROW_GAP;
    const QColor dim = Theme::plotInkDim.resolve(light ? kit::ColorScheme::light : kit::ColorScheme::dark);
    p.setFont(kit::kitFont(9, QFont::DemiBold));
    p.setPen(dim);
    for (int hz : kSpectrumScaleLabels) {
        const double cx = spectrumScaleLabelX(hz, w);
        p.drawText(QRectF(cx - 20, scaleTop, 40, SPECTRUM_SCALE), Qt::AlignCenter, spectrumAxisLabel(hz));
    }
    const double legendTop = scaleTop + SPECTRUM_SCALE + SPECTRUM_ROW_GAP;
    QFont legendFont = kit::kitFont(8, QFont::Bold);
    legendFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    p.setFont(legendFont);
    double lx = 0;
    const std::pair<QString, QColor> items[] = {
        {QStringLiteral("PRE-COLOR INPUT"), light ? spectrum_alpha(ink.trace, 0.65) : spectrum_alpha(ink.trace, 0.55)},
        {QStringLiteral("ADDED DENSITY"), ink.amber},
    };
    for (const auto& [label, tint] : items) {
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(QPointF(lx + 2.5, legendTop + SPECTRUM_LEGEND / 2), 2.5, 2.5);
        p.setPen(dim);
        const double tw = QFontMetricsF(legendFont).horizontalAdvance(label);
        p.drawText(QRectF(lx + 10, legendTop, tw + 2, SPECTRUM_LEGEND), Qt::AlignLeft | Qt::AlignVCenter, label);
        lx += 10 + tw + 12;
    }
    p.drawText(QRectF(0, legendTop, w, SPECTRUM_LEGEND), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("dB · 20 Hz–20 kHz · SOFT FILTER EDGES"));
}

}  // namespace velmar::ui::studio::color
