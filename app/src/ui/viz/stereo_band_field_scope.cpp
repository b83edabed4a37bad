#include "ui/viz/stereo_band_field_scope.h"

#include <QGridLayout>
#include <QMetaObject>
#include <QPainter>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "playback/engine/realtime_engine.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/view_transition.h"
#include "ui/viz/frame_flush.h"
#include "ui/kit/raster_bands.h"
#include "ui/viz/on_screen_watch.h"

namespace velmar::ui::viz {

namespace {

using kit::Theme;

constexpr double field_scope_header = 16;
constexpr double field_scope_readouts = 12;
constexpr double field_scope_gap = 8;
constexpr double field_scope_level_rail = 36;
constexpr double field_scope_corr_rail = 22;

kit::ColorScheme field_scope_scheme() { return kit::ThemeState::instance().scheme(); }

QColor field_scope_alpha(QColor c, double opacity) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QFont field_scope_font(double size, QFont::Weight weight, double tracking) {
    QFont font = kit::kitFont(size, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// A level column's well: drawn once into the tile's ground.
void field_scope_level_well(QPainter& p, const QRectF& r, kit::ColorScheme scheme) {
    QPainterPath well;
    well.addRoundedRect(r, 3, 3);
    p.fillPath(well, scheme == kit::ColorScheme::light ? QColor(Qt::transparent) : QColor(Qt::black));
}

// A level column's bar and label over its well.
void field_scope_level_column(QPainter& p, const QRectF& r, double level, const QString& label, const QColor& color,
                              kit::ColorScheme scheme) {
    if (level > 0.0) {
        const double h = std::max(level * r.height(), 3.0);
        const QRectF bar(r.left(), r.bottom() - h, r.width(), h);
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        fill.setColorAt(0, color);
        fill.setColorAt(1, field_scope_alpha(color, 0.35));
        QPainterPath path;
        path.addRoundedRect(bar, 3, 3);
        p.fillPath(path, fill);
    }
    p.setFont(kit::kitFont(7, QFont::Black));
    p.setPen(Theme::plotInk.resolve(scheme));
    kit::drawKeptText(p, QRectF(r.left(), r.bottom() - 14, r.width(), 10), Qt::AlignCenter, label);
}

// A head-up state label over the plot face, hidden until its gate opens.
kit::VelmarStatePanel* field_scope_overlay(kit::VelmarWorkspaceState state, QWidget* parent) {
    auto* panel = new kit::VelmarStatePanel(state, std::nullopt, std::nullopt, kit::VelmarStatePanelStyle::overlay,
                                            std::nullopt, {}, {}, std::nullopt, parent);
    panel->hide();
    return panel;
}

}  // namespace

// ---- Tile ----

StereoBandScopeTile::StereoBandScopeTile(playback::StereoImageBand band, std::shared_ptr<scheduling::Scheduler> scheduler,
                                         std::shared_ptr<playback::DisplayClockInterface> clock, QWidget* parent)
    : QWidget(parent),
      band_(band),
      gates_(std::move(scheduler)),
      scope_(new ParticleScopeView(this, clock)),
      playOverlay_(field_scope_overlay(kit::VelmarWorkspaceState::playToAnalyze, this)),
      signalOverlay_(field_scope_overlay(kit::VelmarWorkspaceState::noSignal, this)) {
    gates_.setOnChange([this] {
        refreshOverlays();
        updateChrome();
    });
    setAccessibleName(stereoBandInfo(band).name + QStringLiteral(" stereo field"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    chromeTicks_ = std::make_unique<playback::PacedDisplayTicks>(
        1.0 / ParticleScopeView::PAINTER_MAX_FPS, [this](double) { flushChrome(); }, std::move(clock));
    refreshScope();
    // Where the field and its card go decides whether the card's fill lies under the whole tile.
    if (parent) {
        parent->installEventFilter(this);
        if (parent->parentWidget()) parent->parentWidget()->installEventFilter(this);
    }
}

kit::CardSurface* StereoBandScopeTile::groundCard() const {
    // The field holding the tiles paints nothing of its own.
    QWidget* field = parentWidget();
    auto* card = field && dynamic_cast<StereoBandFieldScope*>(field) ? qobject_cast<kit::CardSurface*>(field->parentWidget()) : nullptr;
    return card && card->fillCovers(QRect(mapTo(card, QPoint(0, 0)), size())) ? card : nullptr;
}

// Opaque over a card, Qt paints nothing under the tile: new readings would otherwise repaint the
// card's gradient and shadow (and the field) under their rectangles, several times a second.
void StereoBandScopeTile::followGround() {
    const bool opaque = groundCard() != nullptr;
    if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque) setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void StereoBandScopeTile::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    followGround();
}

bool StereoBandScopeTile::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        if (QWidget* field = parentWidget()) {
            field->installEventFilter(this);
            if (field->parentWidget()) field->parentWidget()->installEventFilter(this);
        }
        followGround();
    }
    return QWidget::event(event);
}

bool StereoBandScopeTile::eventFilter(QObject* watched, QEvent* event) {
    QWidget* field = parentWidget();
    if (field && watched == field) {
        if (event->type() == QEvent::ParentChange && field->parentWidget()) field->parentWidget()->installEventFilter(this);
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::Move) followGround();
    } else if (field && watched == field->parentWidget() && event->type() == QEvent::Resize) {
        followGround();
    }
    return QWidget::eventFilter(watched, event);
}

QSize StereoBandScopeTile::sizeHint() const {
    const int plot = std::max(plotMax_, MIN_PLOT);
    return {int(field_scope_level_rail + field_scope_corr_rail + 2 * field_scope_gap) + plot + 2 * INSET,
            int(field_scope_header + field_scope_readouts + 2 * field_scope_gap) + MIN_PLOT + 2 * INSET};
}

QSize StereoBandScopeTile::minimumSizeHint() const {
    return {int(field_scope_level_rail + field_scope_corr_rail + 2 * field_scope_gap) + 20 + 2 * INSET,
            int(field_scope_header + field_scope_readouts + 2 * field_scope_gap) + MIN_PLOT + 2 * INSET};
}

void StereoBandScopeTile::setMeter(const StereoBandMeter& meter) {
    const bool metricsChanged = !(meter.metrics == meter_.metrics);
    const bool changed = !(meter == meter_);
    meter_ = meter;
    if (metricsChanged && appeared_) gates_.updateMetrics(meter.metrics);
    if (changed) updateChrome();
}

// New readings redraw what they move: the warning dot, the rails and the readouts; the plot keeps
// its own pace and the rest of the tile stays.
void StereoBandScopeTile::updateChrome() {
    const bool isLive = live();
    const ChromeShown now{isLive,
                          isLive ? meter_.left : 0.0,
                          isLive ? meter_.right : 0.0,
                          isLive ? shownMetrics().correlation : 0.0,
                          warns(),
                          widthText(),
                          correlationText()};
    const ChromeShown before = chromeShown_;
    chromeShown_ = now;
    const TileLayout l = layout();
    QRegion changed;
    if (now.warns != before.warns) changed += l.warning.toAlignedRect();
    if (now.live != before.live || now.left != before.left || now.right != before.right) changed += l.levels.toAlignedRect();
    if (now.live != before.live || now.correlation != before.correlation) changed += l.correlation.toAlignedRect();
    if (now.warns != before.warns || now.widthText != before.widthText || now.correlationText != before.correlationText)
        changed += l.readouts.toAlignedRect();
    // Readings come between display ticks; their repaint waits for the next beat of the pace the
    // scopes and the meters draw at and joins that pass (the clock's next tick may lie between
    // two of them, and a pass there would be one more pass and screen flush of its own).
    if (changed.isEmpty()) return;
    chromeDirty_ += changed - QRegion(scope_->geometry());
    chromeTicks_->start();
}

void StereoBandScopeTile::flushChrome() {
    // A beat with nothing to repaint ends the pacing until new readings move something.
    if (chromeDirty_.isEmpty()) {
        chromeTicks_->stop();
        return;
    }
    requestFrameThisTurn(this, chromeDirty_);
    chromeDirty_ = QRegion();
}

StereoBandScopeTile::TileLayout StereoBandScopeTile::layout() const {
    TileLayout l;
    l.inner = QRectF(rect()).adjusted(INSET, INSET, -INSET, -INSET);
    l.rowTop = l.inner.top() + field_scope_header + field_scope_gap;
    l.rowBottom = l.inner.bottom() - field_scope_readouts - field_scope_gap;
    const double colWidth = (field_scope_level_rail - 4) / 2;
    l.leftColumn = QRectF(l.inner.left(), l.rowTop + 14, colWidth, l.rowBottom - l.rowTop - 14);
    l.rightColumn = l.leftColumn.translated(colWidth + 4, 0);
    l.corr = QRectF(l.inner.right() - field_scope_corr_rail, l.rowTop + 14, field_scope_corr_rail, l.rowBottom - l.rowTop - 14);
    // What may change with the readings, with a pixel to spare for antialiased edges.
    l.warning = QRectF(l.inner.right() - 3 - 5.5, l.inner.top() + 8 - 5.5, 11, 11);
    l.levels = l.leftColumn.united(l.rightColumn).adjusted(-1, -1, 1, 1);
    l.correlation = l.corr.adjusted(-1, -1, 1, 1);
    l.readouts = QRectF(l.inner.left(), l.inner.bottom() - field_scope_readouts, l.inner.width(), field_scope_readouts).adjusted(-1, -1, 1, 1);
    return l;
}

void StereoBandScopeTile::setPlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    if (appeared_) gates_.updatePlaying(playing);
    refreshScope();
    update();
}

void StereoBandScopeTile::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    refreshScope();
}

void StereoBandScopeTile::setQuality(model::VisualQualityMode quality) {
    // The host sets it on every refresh of its card.
    if (quality == quality_) return;
    quality_ = quality;
    refreshScope();
}

void StereoBandScopeTile::setPlotMax(int plotMax) {
    plotMax_ = std::max(plotMax, MIN_PLOT);
    updateGeometry();
    resizeEvent(nullptr);
}

void StereoBandScopeTile::refreshScope() {
    const ParticleSettings particles = particleSettings(quality_);
    ParticleScopeSettings settings;
    settings.color = bandColor();
    settings.particleBudget = particles.particleBudget;
    settings.pointSize = particles.pointSize;
    settings.framesPerSecond = particles.framesPerSecond;
    paper_ = field_scope_scheme() == kit::ColorScheme::light;
    settings.paper = paper_;
    scope_->setSettings(settings);
    scope_->setPresentation(active_, playing_);
}

void StereoBandScopeTile::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_) return;
    appeared_ = true;
    gates_.appear(meter_.metrics, playing_);
    refreshOverlays();
}

// "Play to analyze" takes precedence; each label fades in and out, the play gate at the pace of
// the playing change, the signal gate at the quick one.
void StereoBandScopeTile::refreshOverlays() {
    const bool play = gates_.playToAnalyzeVisible();
    const bool signal = !play && gates_.lowSignalVisible();
    const auto follow = [&](kit::VelmarStatePanel* panel, bool shown, const kit::MotionToken& token) {
        // Each change starts one transition; a label already coming or going keeps its own.
        const kit::ViewTransition& transition = panel->viewTransition();
        if (shown) {
            placeOverlays();
            panel->raise();
            if (panel->isHidden() || transition.leaving()) panel->insertAnimated(token, kit::Motion::TransitionKind::fade);
        } else if (!panel->isHidden() && !transition.leaving()) {
            panel->removeAnimated(token, kit::Motion::TransitionKind::fade);
        }
    };
    follow(playOverlay_, play, kit::Motion::tabFade);
    follow(signalOverlay_, signal, kit::Motion::micro);
}

void StereoBandScopeTile::placeOverlays() {
    const QRect plot = scope_->geometry();
    for (kit::VelmarStatePanel* panel : {playOverlay_, signalOverlay_}) {
        const QSize size = panel->sizeHint();
        panel->setGeometry(QRect(QPoint(plot.x() + (plot.width() - size.width()) / 2, plot.y() + (plot.height() - size.height()) / 2),
                                 size));
    }
}

QRectF StereoBandScopeTile::plotRect() const {
    const QRectF inner = QRectF(rect()).adjusted(INSET, INSET, -INSET, -INSET);
    const double rowTop = inner.top() + field_scope_header + field_scope_gap;
    const double rowHeight = std::max(inner.height() - field_scope_header - field_scope_readouts - 2 * field_scope_gap, 0.0);
    const double room = std::max(inner.width() - field_scope_level_rail - field_scope_corr_rail - 2 * field_scope_gap, 0.0);
    const double side = std::min({room, rowHeight, double(std::max(plotMax_, MIN_PLOT))});
    const double left = inner.left() + field_scope_level_rail + field_scope_gap + (room - side) / 2;
    return {left, rowTop + (rowHeight - side) / 2, side, side};
}

void StereoBandScopeTile::resizeEvent(QResizeEvent*) {
    scope_->setGeometry(plotRect().toAlignedRect());
    placeOverlays();
    followGround();
}

// The tile's ground (card, border, band mark and the rails' wells) as one picture per size and
// look; the texts, bars, dots and readouts are drawn over it each time, in the order they overlap.
void StereoBandScopeTile::refreshGround(const TileLayout& l, kit::ColorScheme scheme) {
    const bool light = scheme == kit::ColorScheme::light;
    const double ratio = devicePixelRatioF();
    const kit::CardSurface* card = testAttribute(Qt::WA_OpaquePaintEvent) ? groundCard() : nullptr;
    const GroundUnder under = card ? GroundUnder{true, card->fillLook(), mapTo(card, QPoint(0, 0))} : GroundUnder{};
    if (!ground_.isNull() && ground_.deviceIndependentSize() == QSizeF(size()) && ground_.devicePixelRatio() == ratio &&
        groundScheme_ == int(scheme) && groundUnder_ == under)
        return;
    ground_ = QPixmap((QSizeF(size()) * ratio).toSize());
    ground_.setDevicePixelRatio(ratio);
    ground_.fill(Qt::transparent);
    groundScheme_ = int(scheme);
    groundUnder_ = under;
    drawGround(l, scheme, light);
    if (!card) return;
    // The card's fill is drawn as the card draws itself, from its left edge on (a gradient's
    // steps along a row are counted from where the row's fill begins); the part under the tile is
    // kept and the ground laid over it as the screen lays it over the card.
    QImage rows(QSize(qRound((under.at.x() + width()) * ratio), ground_.height()), QImage::Format_RGB32);
    if (rows.isNull()) return;
    rows.setDevicePixelRatio(ratio);
    {
        QPainter q(&rows);
        q.translate(0, -under.at.y());
        card->paintFill(q);
    }
    QImage grounded = rows.copy(QRect(QPoint(qRound(under.at.x() * ratio), 0), ground_.size()));
    grounded.setDevicePixelRatio(ratio);
    {
        QPainter q(&grounded);
        q.drawPixmap(QPointF(0, 0), ground_);
    }
    ground_ = QPixmap::fromImage(std::move(grounded));
}

void StereoBandScopeTile::drawGround(const TileLayout& l, kit::ColorScheme scheme, bool light) {
    QPainter p(&ground_);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = bandColor();
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(tile, ParticleScopeView::tileColor(light));
    p.setPen(QPen(light ? Theme::stroke.resolve(scheme) : QColor::fromRgbF(1, 1, 1, 0.08f), 1));
    p.drawPath(tile);
    p.setPen(Qt::NoPen);
    p.setBrush(field_scope_alpha(color, 0.35));
    p.drawEllipse(QPointF(l.inner.left() + 2.25, l.inner.top() + 8), 4, 4);
    p.setBrush(color);
    p.drawEllipse(QPointF(l.inner.left() + 2.25, l.inner.top() + 8), 2.25, 2.25);
    field_scope_level_well(p, l.leftColumn, scheme);
    field_scope_level_well(p, l.rightColumn, scheme);
    QPainterPath well;
    well.addRoundedRect(l.corr, 4, 4);
    p.fillPath(well, light ? QColor(Qt::transparent) : QColor(Qt::black));
    p.fillRect(QRectF(l.corr.left(), l.corr.center().y() - 0.5, l.corr.width(), 1), Theme::stroke.resolve(scheme));
}

void StereoBandScopeTile::paintEvent(QPaintEvent* event) {
    const kit::ColorScheme scheme = field_scope_scheme();
    const bool light = scheme == kit::ColorScheme::light;
    if (light != paper_) refreshScope();
    const TileLayout l = layout();
    refreshGround(l, scheme);
    const QRegion& region = event->region();
    const auto needs = [&](const QRectF& r) { return region.intersects(r.toAlignedRect()); };
    QPainter p(this);
    kit::drawInRowBands(p, region.intersected(rect()), ground_);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = bandColor();
    const QRectF& inner = l.inner;
    const bool isLive = live();
    const StereoScopeMetrics shown = shownMetrics();
    // Header.
    const QRectF header(inner.left(), inner.top(), inner.width(), field_scope_header);
    if (needs(header)) {
        const StereoBandInfo& info = stereoBandInfo(band_);
        const QFont name = field_scope_font(9, QFont::Black, 0.55);
        p.setFont(name);
        p.setPen(Theme::textPrimary.resolve(scheme));
        const double nameWidth = QFontMetricsF(name).horizontalAdvance(info.name);
        kit::drawKeptText(p, QRectF(inner.left() + 9, inner.top(), nameWidth + 2, field_scope_header), Qt::AlignLeft | Qt::AlignVCenter, info.name);
        p.setFont(kit::kitFont(9.5, QFont::DemiBold));
        p.setPen(Theme::textSecondary.resolve(scheme));
        kit::drawKeptText(p, QRectF(inner.left() + 15 + nameWidth, inner.top(), inner.width(), field_scope_header), Qt::AlignLeft | Qt::AlignVCenter, info.range);
    }
    if (warns()) {
        p.setPen(Qt::NoPen);
        p.setBrush(field_scope_alpha(Theme::meterWarn.toQColor(), 0.42));
        p.drawEllipse(QPointF(inner.right() - 3, inner.top() + 8), 4.5, 4.5);
        p.setBrush(Theme::meterWarn.toQColor());
        p.drawEllipse(QPointF(inner.right() - 3, inner.top() + 8), 2.5, 2.5);
    }

    // Rails.
    const double rowTop = l.rowTop;
    const QFont heading = field_scope_font(6.5, QFont::Black, 0.6);
    if (needs(QRectF(inner.left(), rowTop, field_scope_level_rail, l.rowBottom - rowTop))) {
        p.setFont(heading);
        p.setPen(Theme::plotInk.resolve(scheme));
        kit::drawKeptText(p, QRectF(inner.left(), rowTop, field_scope_level_rail, 10), Qt::AlignCenter, QStringLiteral("L/R"));
        field_scope_level_column(p, l.leftColumn, isLive ? meter_.left : 0.0, QStringLiteral("L"), color, scheme);
        field_scope_level_column(p, l.rightColumn, isLive ? meter_.right : 0.0, QStringLiteral("R"), color, scheme);
    }

    const QRectF& corr = l.corr;
    if (needs(QRectF(corr.left(), rowTop, corr.width(), l.rowBottom - rowTop).adjusted(-4, 0, 4, 0))) {
        p.setFont(heading);
        p.setPen(Theme::plotInk.resolve(scheme));
        kit::drawKeptText(p, QRectF(corr.left(), rowTop, corr.width(), 10), Qt::AlignCenter, QStringLiteral("Ø"));
        p.setFont(kit::kitFont(6, QFont::Black));
        p.setPen(Theme::plotInkDim.resolve(scheme));
        kit::drawKeptText(p, QRectF(corr.left(), corr.top() + 4, corr.width(), 10), Qt::AlignCenter, QStringLiteral("+1"));
        kit::drawKeptText(p, QRectF(corr.left(), corr.bottom() - 14, corr.width(), 10), Qt::AlignCenter, QStringLiteral("−1"));
        const double c = isLive ? shown.correlation : 0.0;
        const QColor dot = !isLive ? Theme::plotInkDim.resolve(scheme)
                           : c < 0.25  ? Theme::meterWarn.toQColor()
                           : c < 0.55  ? QColor::fromRgbF(0.98f, 0.78f, 0.28f)
                                       : Theme::positive.resolve(scheme);
        const QPointF dotAt(corr.center().x(), corr.center().y() - c * (corr.height() / 2 - 7));
        p.setPen(Qt::NoPen);
        if (isLive) {
            p.setBrush(field_scope_alpha(dot, 0.3));
            p.drawEllipse(dotAt, 7, 7);
        }
        p.setBrush(dot);
        p.drawEllipse(dotAt, 4.5, 4.5);
    }

    // Readouts.
    const QRectF row(inner.left(), inner.bottom() - field_scope_readouts, inner.width(), field_scope_readouts);
    if (needs(row)) {
        const QFont readout = field_scope_font(7, QFont::Black, 0.45);
        p.setFont(readout);
        p.setPen(Theme::plotInk.resolve(scheme));
        kit::drawKeptText(p, row, Qt::AlignLeft | Qt::AlignVCenter, widthText());
        p.setPen(warns() ? Theme::Semantic::warningInk.resolve(scheme) : Theme::plotInk.resolve(scheme));
        kit::drawKeptText(p, row, Qt::AlignRight | Qt::AlignVCenter, correlationText());
    }
}

// ---- Field ----

StereoBandFieldScope::StereoBandFieldScope(QWidget* parent, std::shared_ptr<scheduling::Scheduler> scheduler,
                                           std::shared_ptr<playback::DisplayClockInterface> clock)
    : QWidget(parent) {
    if (!scheduler) scheduler = std::make_shared<scheduling::QtScheduler>();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    for (int i = 0; i < 4; ++i) {
        tiles_[static_cast<size_t>(i)] = new StereoBandScopeTile(static_cast<playback::StereoImageBand>(i), scheduler, clock, this);
        grid->addWidget(tiles_[static_cast<size_t>(i)], 0, i);
        grid->setColumnStretch(i, 1);
        grid->setColumnMinimumWidth(i, 10);
    }
    setAccessibleName(QStringLiteral("Stereo field by band"));
    screen_ = new OnScreenWatch(this);
    QObject::connect(screen_, &OnScreenWatch::changed, this, [this](bool on) { followScreen(on); });
}

void StereoBandFieldScope::followScreen(bool onScreen) {
    if (onScreen == onScreen_) return;
    onScreen_ = onScreen;
    // Readings given while it was away were not taken: the latest come now.
    if (onScreen && meterSource_) setMeters(meterSource_());
}

void StereoBandFieldScope::bind(playback::RealtimeEngine& engine) {
    engine_ = &engine;
    for (StereoBandScopeTile* tile : tiles_) tile->scope().bind(engine.stereoScopeFeed(), tile->band());
    playback::MonitoringControls& monitoring = engine.monitoring();
    setMeterSource([&monitoring] {
        std::vector<StereoBandMeter> meters;
        for (const auto& band : monitoring.stereoBandScopeSamples()) meters.push_back(StereoBandMeter::measure(band));
        return meters;
    });
    connect(&monitoring, &playback::MonitoringControls::stereoBandScopeSamplesChanged, this, [this] {
        // Off screen the samples are not even measured.
        if (onScreen_) setMeters(meterSource_());
    });
    connect(&engine, &playback::RealtimeEngine::isPlayingChanged, this, [this, &engine] { setPlaying(engine.isPlaying()); });
    setPlaying(engine.isPlaying());
    if (isVisible() && !turnedScopeOn_) {
        engine.monitoring().setStereoScopeEnabled(true);
        turnedScopeOn_ = true;
    }
}

void StereoBandFieldScope::setMeters(const std::vector<StereoBandMeter>& meters) {
    if (!onScreen_) return;
    for (size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->setMeter(i < meters.size() ? meters[i] : StereoBandMeter{});
}

void StereoBandFieldScope::setPlaying(bool playing) {
    for (StereoBandScopeTile* tile : tiles_) tile->setPlaying(playing);
}

void StereoBandFieldScope::setActive(bool active) {
    for (StereoBandScopeTile* tile : tiles_) tile->setActive(active);
}

void StereoBandFieldScope::setQuality(model::VisualQualityMode quality) {
    for (StereoBandScopeTile* tile : tiles_) tile->setQuality(quality);
}

void StereoBandFieldScope::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Readings given now are taken (the field is being shown); the watch works the answer out on
    // the next turn and this follows it, with the source's latest readings once it shows.
    onScreen_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            onScreen_ = false;
            followScreen(screen_->onScreen());
        },
        Qt::QueuedConnection);
    setActive(true);
    if (engine_ && !turnedScopeOn_) {
        engine_->monitoring().setStereoScopeEnabled(true);
        turnedScopeOn_ = true;
    }
}

void StereoBandFieldScope::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followScreen(false);
    setActive(false);
    if (engine_ && turnedScopeOn_) {
        engine_->monitoring().setStereoScopeEnabled(false);
        turnedScopeOn_ = false;
    }
}

void StereoBandFieldScope::setPlotMax(std::optional<int> plotMax) {
    if (plotMax_ == plotMax) return;
    plotMax_ = plotMax;
    resizeEvent(nullptr);
}

void StereoBandFieldScope::resizeEvent(QResizeEvent* event) {
    if (event) QWidget::resizeEvent(event);
    const int plotMax = std::max(StereoBandScopeTile::MIN_PLOT, plotMax_.value_or(height()));
    for (StereoBandScopeTile* tile : tiles_) tile->setPlotMax(plotMax);
}

}  // namespace velmar::ui::viz
