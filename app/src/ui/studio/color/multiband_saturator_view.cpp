#include "ui/studio/color/multiband_saturator_view.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/buttons.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/motion.h"
#include "ui/kit/pills.h"
#include "ui/kit/processor_options_button.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/refresher.h"
#include "ui/studio/color/color_spectrum_feed.h"
#include "ui/studio/color/color_spectrum_rules.h"

namespace velmar::ui::studio::color {

using kit::Theme;

namespace {

constexpr double MAP_RADIUS = 14.0;
constexpr double BYPASSED_ROW_OPACITY = 0.42;

bool scheme_light() { return kit::ThemeState::instance().scheme() == kit::ColorScheme::light; }

QColor band_color(int index, double alpha) { return kSaturatorBandColors[size_t(index)].withAlpha(alpha).toQColor(); }

kit::TextLabel* section_label(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

// A bar with a soft glow: the same shape drawn wider and fainter beneath it.
void glow_rect(QPainter& p, const QRectF& r, const QColor& color, double radius) {
    if (radius <= 0.0 || color.alphaF() <= 0.0) return;
    for (int i = 3; i >= 1; --i) {
        const double grow = radius * i / 3.0;
        QColor c = color;
        c.setAlphaF(float(color.alphaF() * 0.22));
        p.fillRect(r.adjusted(-grow * 0.4, -grow * 0.5, grow * 0.4, grow * 0.5), c);
    }
}

const QString kMapTooltip = QStringLiteral(
    "Drag a divider left/right to move a crossover. Drag a band up/down to set its drive (fill height). Click a band "
    "or chip to edit it below. The live spectrum shows the signal after EQ, before the later mastering stages; it does "
    "not measure added saturation harmonics. Band colour marks frequency range, column height is drive, and the "
    "foreground glow is live density.");
const QString kHandleTooltip = QStringLiteral(
    "Drag to move the crossover. Double-click to snap to a nearby musical anchor (100 Hz, 200 Hz, 500 Hz, 1 kHz, 2 kHz, "
    "5 kHz).");

}  // namespace

// ---- The backdrop ----

MultibandSpectrumBackdrop::MultibandSpectrumBackdrop(playback::RealtimeEngine& engine, QWidget* parent)
    : QWidget(parent), engine_(engine), feed_(std::make_shared<ColorSpectrumFeed>()) {
    setObjectName(QStringLiteral("multibandSpectrumBackdrop"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(feed_.get(), &ColorSpectrumFeed::binsChanged, this, qOverload<>(&QWidget::update));
    connect(&engine_, &playback::RealtimeEngine::isPlayingChanged, this, qOverload<>(&QWidget::update));
    kit::repaintOnThemeChange(this);
}

MultibandSpectrumBackdrop::~MultibandSpectrumBackdrop() { unregisterColorSpectrumFeed(engine_.monitoring(), feed_); }

void MultibandSpectrumBackdrop::setCrossovers(double firstX, double secondX) {
    if (firstX == firstX_ && secondX == secondX_) return;
    firstX_ = firstX;
    secondX_ = secondX;
    update();
}

void MultibandSpectrumBackdrop::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    registerColorSpectrumFeed(engine_.monitoring(), feed_, ColorFeedSeed::postEQ);
}

void MultibandSpectrumBackdrop::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    unregisterColorSpectrumFeed(engine_.monitoring(), feed_);
}

void MultibandSpectrumBackdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    draw(p, QSizeF(size()), feed_->bins(), engine_.isPlaying(), firstX_, secondX_, scheme_light());
}

void MultibandSpectrumBackdrop::draw(QPainter& p, QSizeF size, const std::vector<float>& bins, bool playing,
                                     double firstX, double secondX, bool light) {
    const double W = size.width(), H = size.height();
    const BackdropGeometry g = backdropGeometry(playing, int(bins.size()), W, H);
    if (!g.draws) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath curve;
    const int n = int(bins.size());
    for (int i = 0; i < n; ++i) {
        const QPointF pt(g.x(i, n, W), g.y(double(bins[size_t(i)])));
        if (i == 0) curve.moveTo(pt);
        else curve.lineTo(pt);
    }
    QPainterPath area = curve;
    area.lineTo(W, g.baseline);
    area.lineTo(0, g.baseline);
    area.closeSubpath();
    const auto spans = backdropBandSpans(firstX, secondX, W);
    for (int k = 0; k < 3; ++k) {
        if (spans[size_t(k)].empty()) continue;
        p.save();
        p.setClipRect(QRectF(spans[size_t(k)].from, 0, spans[size_t(k)].to - spans[size_t(k)].from, H));
        QLinearGradient fill(0, g.topLine, 0, g.baseline);
        fill.setColorAt(0, band_color(k, light ? 0.2 : 0.29));
        fill.setColorAt(1, band_color(k, light ? 0.045 : 0.075));
        p.fillPath(area, fill);
        p.strokePath(curve, QPen(band_color(k, light ? 0.24 : 0.29), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QColor line = light ? Theme::plotInk.light.withAlpha(0.52).toQColor() : band_color(k, 0.82);
        p.strokePath(curve, QPen(line, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.restore();
    }
    p.restore();
}

// ---- The band map ----

namespace {

// The map's background: the sunken rounded rectangle under the backdrop.
class BandMapSurface final : public QWidget {
public:
    explicit BandMapSurface(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("bandMap"));
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), MAP_RADIUS, MAP_RADIUS);
        p.fillPath(shape, Theme::sink(0.3).resolve());
    }
};

// A crossover handle's pointer strip, 26 pt wide over the divider: it takes the drag and the
// double click before the band regions and carries the handle's tooltip. The handle is drawn
// by the overlay beneath.
class CrossoverHandleStrip final : public QWidget {
public:
    CrossoverHandleStrip(MultibandSaturatorView& view, int index, QWidget* parent)
        : QWidget(parent), view_(view), index_(index) {
        setObjectName(QStringLiteral("crossoverHandle%1").arg(index));
        setCursor(Qt::SizeHorCursor);
        kit::tip(this, kHandleTooltip);
        setAccessibleName(index == 0 ? QStringLiteral("Low/mid crossover") : QStringLiteral("Mid/high crossover"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        view_.dragHandle(index_, mapToParent(event->position()).x());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        view_.dragHandle(index_, mapToParent(event->position()).x());
    }
    void mouseReleaseEvent(QMouseEvent*) override { view_.endHandleDrag(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) view_.snapHandle(index_);
    }

private:
    MultibandSaturatorView& view_;
    int index_;
};

}  // namespace

// Everything drawn over the backdrop, and the band regions' click and drive drag.
class BandMapOverlay final : public QWidget {
public:
    BandMapOverlay(MultibandSaturatorView& view, document::AppModel& model, QWidget* parent)
        : QWidget(parent), view_(view), model_(model) {
        setObjectName(QStringLiteral("bandMapOverlay"));
        kit::tip(this, kMapTooltip);
        setAccessibleName(QStringLiteral("Band map"));
        for (int i = 0; i < 2; ++i) handles_[size_t(i)] = new CrossoverHandleStrip(view, i, this);
        kit::repaintOnThemeChange(this);
    }
    void placeHandles() {
        const BandMapRegions r = view_.regions();
        const double xs[2] = {r.x1, r.x2};
        for (int i = 0; i < 2; ++i) {
            const int half = int(CROSSOVER_HIT_HALF_WIDTH);
            handles_[size_t(i)]->setGeometry(int(std::lround(xs[i])) - half, 0, 2 * half, height());
        }
        // Handle 1 lies over handle 0 where they meet, as it is drawn after it.
        handles_[1]->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override { placeHandles(); }
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        press_ = event->position();
        pressSlot_ = slotAt(press_->x());
        dragBegun_ = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!press_ || !(event->buttons() & Qt::LeftButton)) return;
        const QPointF d = event->position() - *press_;
        if (!dragBegun_ && std::hypot(d.x(), d.y()) < BAND_DRAG_START) return;
        dragBegun_ = true;
        const model::SaturatorBandSettings band = bandOrDefault(model_.settings().saturatorBands(), pressSlot_);
        const BandDragStep step = bandDragStep(view_.draggingDriveSlot() == pressSlot_, band.bypass, d.x(), d.y(),
                                               event->position().y(), height());
        if (step.select) view_.select(pressSlot_);
        if (step.checkpoint) model_.checkpoint();
        if (step.startDrag) view_.setDriveDragging(pressSlot_);
        if (step.drive) {
            const double drive = *step.drive;
            model_.withSaturatorBand(bandIndex(pressSlot_), [drive](model::SaturatorBandSettings& b) { b.drive = drive; });
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!press_) return;
        if (!dragBegun_ && event->button() == Qt::LeftButton) view_.select(pressSlot_);
        press_.reset();
        dragBegun_ = false;
        view_.setDriveDragging(std::nullopt);
    }

private:
    BandSlot slotAt(double x) const {
        const BandMapRegions r = view_.regions();
        if (x < r.left[1]) return BandSlot::low;
        if (x < r.left[2]) return BandSlot::mid;
        return BandSlot::high;
    }
    void paintRegion(QPainter& p, BandSlot slot, const QRectF& rect, bool light, bool playing,
                     const std::vector<float>& density);
    void paintHandle(QPainter& p, int index, double x, bool light);

    MultibandSaturatorView& view_;
    document::AppModel& model_;
    std::array<CrossoverHandleStrip*, 2> handles_{};
    std::optional<QPointF> press_;
    BandSlot pressSlot_ = BandSlot::mid;
    bool dragBegun_ = false;
};

void BandMapOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), H = height();
    const bool light = scheme_light();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), MAP_RADIUS, MAP_RADIUS);
    p.setClipPath(clip);

    // The grid.
    const QColor gridInk = Theme::ink(light ? 0.1 : 0.045).resolve();
    for (double f : kBandMapGrid) {
        const double x = bandMapX(f, W);
        p.fillRect(QRectF(x - 0.5, 0, 1, H), gridInk);
    }

    // The regions.
    const BandMapRegions r = view_.regions();
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    const std::vector<float>& density = engine.monitoring().saturatorBandDensity();
    for (BandSlot slot : kBandSlots) {
        const int i = bandIndex(slot);
        paintRegion(p, slot, QRectF(r.left[size_t(i)], 0, r.width[size_t(i)], H), light, engine.isPlaying(), density);
    }

    // The handles.
    paintHandle(p, 0, r.x1, light);
    paintHandle(p, 1, r.x2, light);

    // The scale.
    const QFont scaleFont = kit::kitFont(8.5, QFont::Black);
    p.setFont(scaleFont);
    const QFontMetricsF fm(scaleFont);
    for (double f : kBandMapScale) {
        const QString text = bandMapScaleLabel(f);
        const double w = fm.horizontalAdvance(text) + 8.0, h = fm.height() + 1.0;
        const QRectF pill(bandMapX(f, W) - w / 2, H - BAND_MAP_SCALE_ABOVE_BOTTOM - h / 2, w, h);
        p.setPen(QPen(Theme::stroke.resolve(), 1.0));
        p.setBrush(kit::HudFill::color(light ? kit::ColorScheme::light : kit::ColorScheme::dark));
        p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), h / 2, h / 2);
        p.setPen(Theme::plotInk.resolve());
        p.drawText(pill, Qt::AlignCenter, text);
    }

    // The title.
    {
        QFont font = kit::kitFont(8, QFont::Black);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
        p.setFont(font);
        const QString title = QStringLiteral("POST-EQ SPECTRUM");
        const QFontMetricsF tm(font);
        const double w = tm.horizontalAdvance(title) + 14.0, h = tm.height() + 8.0;
        const QRectF pill(W - 8.0 - w, 5.0, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::sink(0.22).resolve());
        p.drawRoundedRect(pill, h / 2, h / 2);
        p.setPen(Theme::plotInkDim.resolve());
        p.drawText(pill, Qt::AlignCenter, title);
    }

    // The border.
    p.setClipping(false);
    QLinearGradient border(0, 0, W, H);
    border.setColorAt(0, Theme::lift(0.14).resolve());
    border.setColorAt(0.5, Theme::lift(0.05).resolve());
    border.setColorAt(1, Theme::lift(0.1).resolve());
    p.setPen(QPen(QBrush(border), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), MAP_RADIUS - 0.5, MAP_RADIUS - 0.5);
}

void BandMapOverlay::paintRegion(QPainter& p, BandSlot slot, const QRectF& rect, bool light, bool playing,
                                 const std::vector<float>& density) {
    const int i = bandIndex(slot);
    const settings::SettingsStore& store = model_.settings();
    const model::SaturatorBandSettings band = bandOrDefault(store.saturatorBands(), slot);
    const BandRegionLook look =
        bandRegionLook(band, slot, store.saturatorSoloBand(), view_.selected(), view_.draggingDriveSlot());
    const double H = rect.height();
    // The selected and dragged looks move in and out: sel and drag are how far each is drawn, and
    // act (selected or dragging) is the larger of the two.
    const double sel = std::clamp(view_.selectionAmount(slot), 0.0, 1.0);
    const double drag = std::clamp(view_.draggingAmount(slot), 0.0, 1.0);
    const double act = std::max(sel, drag);
    auto mix = [](double a, double b, double t) { return a + (b - a) * t; };
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    if (act > 0.0) p.fillRect(rect, band_color(i, 0.06 * act));
    if (look.dimmed && sel < 1.0) {
        QColor veil = Theme::sink(0.22).resolve();
        veil.setAlphaF(float(veil.alphaF() * (1.0 - sel)));
        p.fillRect(rect, veil);
    }

    // Wash.
    const double a0 = look.dimmed ? 0.03 : mix(light ? 0.05 : 0.07, light ? 0.10 : 0.14, act);
    const double a1 = look.dimmed ? 0.01 : (light ? 0.015 : 0.02);
    QLinearGradient wash(0, rect.bottom(), 0, rect.top());
    wash.setColorAt(0, band_color(i, a0));
    wash.setColorAt(0.5, band_color(i, a1));
    wash.setColorAt(1, band_color(i, 0.0));
    p.fillRect(rect, wash);

    // The drive column.
    const double columnH = H * look.fill;
    const QRectF column(rect.left(), rect.bottom() - columnH, rect.width(), columnH);
    const double b0 = look.dimmed ? (light ? 0.10 : 0.18) : mix(light ? 0.30 : 0.58, light ? 0.42 : 0.78, drag);
    const double b1 = look.dimmed ? (light ? 0.04 : 0.08) : (light ? 0.12 : 0.22);
    const double b2 = light ? 0.02 : 0.03;
    QLinearGradient body(0, column.bottom(), 0, column.top());
    body.setColorAt(0, band_color(i, b0));
    body.setColorAt(0.5, band_color(i, b1));
    body.setColorAt(1, band_color(i, b2));
    p.fillRect(column, body);
    QLinearGradient sheen(0, column.top(), 0, column.top() + 18);
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, look.dimmed ? 0.04f : 0.14f));
    sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    p.fillRect(QRectF(column.left(), column.top(), column.width(), std::min(18.0, columnH)), sheen);
    const double edgeH = mix(mix(2.0, 2.5, act), 3.5, drag);
    const QRectF edge(column.left(), column.top(), column.width(), edgeH);
    const double glowAlpha = look.dimmed ? 0.2 : mix(0.55, 0.85, drag);
    glow_rect(p, edge, band_color(i, glowAlpha), mix(mix(4.0, 7.0, act), 10.0, drag));
    p.fillRect(edge, band_color(i, look.dimmed ? 0.35 : mix(0.92, 1.0, drag)));

    // The live glow.
    const double level = bandGlowLevel(look.dimmed, playing, density, i);
    if (level > BAND_GLOW_MIN) {
        const double hazeH = H * std::max(1.08 * level, 0.14);
        QLinearGradient haze(0, rect.bottom(), 0, rect.bottom() - hazeH);
        haze.setColorAt(0, band_color(i, 0.18 + 0.35 * level));
        haze.setColorAt(1, band_color(i, 0.0));
        p.fillRect(QRectF(rect.left(), rect.bottom() - hazeH, rect.width(), hazeH), haze);
        const double coreH = level * H;
        QLinearGradient core(0, rect.bottom(), 0, rect.bottom() - coreH);
        core.setColorAt(0, band_color(i, 0.95));
        core.setColorAt(0.5, band_color(i, 0.42));
        core.setColorAt(1, band_color(i, 0.04));
        p.fillRect(QRectF(rect.left(), rect.bottom() - coreH, rect.width(), coreH), core);
    }

    // The selection bar.
    if (act > 0.0) {
        const QRectF bar(rect.left(), rect.top(), rect.width(), 2);
        glow_rect(p, bar, band_color(i, 0.55 * act), 6);
        QLinearGradient g(rect.left(), 0, rect.right(), 0);
        g.setColorAt(0, band_color(i, 0.95 * act));
        g.setColorAt(1, band_color(i, 0.15 * act));
        p.fillRect(bar, g);
    }

    // The label card.
    if (bandCardVisible(rect.width())) {
        QFont nameFont = kit::kitFont(Theme::Typography::control);
        nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
        QFont soloFont = kit::kitFont(8, QFont::Black);
        QFont charFont = kit::kitFont(8.5, QFont::Black);
        charFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
        const QFont amountFont = kit::kitFont(9, QFont::Bold);
        const QString name = bandSlotName(slot);
        const QString character = bandCardCharacter(band);
        const std::optional<QString> amount = bandCardAmount(band);
        const QFontMetricsF nm(nameFont), sm(soloFont), cm(charFont), am(amountFont);
        double w = nm.horizontalAdvance(name) + (look.soloed ? 4 + sm.horizontalAdvance(QStringLiteral("Solo")) : 0);
        w = std::max(w, cm.horizontalAdvance(character));
        if (amount) w = std::max(w, kit::tabularWidth(*amount, amountFont));
        double h = nm.height() + 2 + cm.height() + (amount ? 2 + am.height() : 0);
        const double maxW = rect.width() - 14.0 - 12.0;
        w = std::min(w, std::max(maxW, 0.0));
        const QRectF card(rect.left() + 7, rect.top() + 26, w + 12, h + 10);
        p.setPen(QPen(light ? Theme::stroke.light.toQColor() : QColor::fromRgbF(1, 1, 1, 0.08f), 1.0));
        p.setBrush(light ? QColor::fromRgbF(1, 1, 1, 0.82f) : QColor::fromRgbF(0, 0, 0, 0.34f));
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        double y = card.top() + 5;
        p.setPen(Theme::plotInk.resolve());
        p.setFont(nameFont);
        p.drawText(QRectF(card.left() + 6, y, w, nm.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
        if (look.soloed) {
            p.setFont(soloFont);
            p.setPen(Theme::Semantic::monitoring.resolve());
            p.drawText(QRectF(card.left() + 6 + nm.horizontalAdvance(name) + 4, y, w, nm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Solo"));
        }
        y += nm.height() + 2;
        p.setFont(charFont);
        p.setPen(band.bypass ? Theme::plotInkDim.resolve() : Theme::plotInk.resolve());
        p.drawText(QRectF(card.left() + 6, y, w, cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   cm.elidedText(character, Qt::ElideRight, w));
        y += cm.height() + 2;
        if (amount) {
            p.setPen(Theme::plotInkDim.resolve());
            kit::drawTabularText(p, QRectF(card.left() + 6, y, w, am.height()), *amount, amountFont, Qt::AlignLeft);
        }
    }
    p.restore();

    // The border.
    p.save();
    p.setBrush(Qt::NoBrush);
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    if (band.bypass) {
        QPen pen(Theme::lift(0.14).resolve(), 1.0, Qt::CustomDashLine);
        pen.setDashPattern({4, 4});
        p.setPen(pen);
    } else if (act > 0.0) {
        p.setPen(QPen(band_color(i, 0.25 * act), 4.0));
        p.drawRect(rect.adjusted(1.25, 1.25, -1.25, -1.25));
        p.setPen(QPen(band_color(i, mix(0.12, mix(0.38, 0.55, drag), act)), mix(1.0, 1.25, act)));
    } else {
        p.setPen(QPen(band_color(i, 0.12), 1.0));
    }
    p.drawRect(inner);
    p.restore();
}

void BandMapOverlay::paintHandle(QPainter& p, int index, double x, bool light) {
    (void)light;
    const double H = height();
    const bool dragging = view_.draggingHandle() == index;
    const int a = index, b = index + 1;
    p.save();
    if (dragging) {
        QLinearGradient g(0, 0, 0, H);
        g.setColorAt(0, band_color(a, 0.35));
        g.setColorAt(1, band_color(b, 0.35));
        p.fillRect(QRectF(x - 4, 0, 8, H), g);
    }
    const double lineW = dragging ? 2.5 : 1.75;
    const QRectF line(x - lineW / 2, 0, lineW, H);
    glow_rect(p, line, dragging ? Theme::accent.withAlpha(0.7).toQColor() : band_color(a, 0.25), dragging ? 8 : 3);
    QLinearGradient lg(0, 0, 0, H);
    lg.setColorAt(0, band_color(a, dragging ? 0.95 : 0.55));
    lg.setColorAt(1, band_color(b, dragging ? 0.95 : 0.55));
    p.fillRect(line, lg);

    // The grip.
    const QRectF grip(x - 5, H / 2 - 12, 10, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.4f));
    p.drawRoundedRect(grip.translated(0, 1).adjusted(-1, -1, 1, 1), 3, 3);
    if (dragging) {
        QLinearGradient gg(grip.left(), 0, grip.right(), 0);
        gg.setColorAt(0, Theme::accentStart.toQColor());
        gg.setColorAt(0.5, Theme::accentMid.toQColor());
        gg.setColorAt(1, Theme::accentEnd.toQColor());
        p.setBrush(gg);
    } else {
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.78f));
    }
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, dragging ? 0.35f : 0.12f), 1.0));
    p.drawRoundedRect(grip.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::sink(0.35).resolve());
    for (int k = -1; k <= 1; ++k) p.drawRoundedRect(QRectF(x - 2, H / 2 + k * 3.5 - 0.75, 4, 1.5), 0.75, 0.75);

    // The readout badge.
    const double hz = index == 0 ? model_.settings().saturatorXover1() : model_.settings().saturatorXover2();
    const QString text = crossoverReadout(hz);
    const QFont font = kit::kitFont(9.5, QFont::Black);
    const QFontMetricsF fm(font);
    const double w = kit::tabularWidth(text, font) + 14.0, h = fm.height() + 6.0;
    const QRectF badge(x - w / 2, 6, w, h);
    if (dragging) {
        QLinearGradient bg(badge.left(), 0, badge.right(), 0);
        bg.setColorAt(0, Theme::accentStart.toQColor());
        bg.setColorAt(0.5, Theme::accentMid.toQColor());
        bg.setColorAt(1, Theme::accentEnd.toQColor());
        p.setBrush(bg);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.25f), 1.0));
    } else {
        p.setBrush(Theme::chipFill.resolve());
        p.setPen(QPen(Theme::stroke.resolve(), 1.0));
    }
    p.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), h / 2, h / 2);
    p.setPen(dragging ? Theme::selectedAccentInk.resolve() : Theme::textPrimary.resolve());
    kit::drawTabularText(p, badge, text, font, Qt::AlignHCenter);
    p.restore();
}

// ---- The selected band's controls: frame, solo button, mini meter ----

class BandControlsFrame final : public QWidget {
public:
    explicit BandControlsFrame(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("selectedBandControls"));
        kit::repaintOnThemeChange(this);
    }
    void setBand(int index, bool live) {
        if (index == index_ && live == live_) return;
        index_ = index;
        live_ = live;
        update();
    }
    double borderOpacity() const { return live_ ? 0.4 : 0.14; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(band_color(index_, borderOpacity()), 1.0));
        p.setBrush(Theme::moduleFill.resolve());
        p.drawRoundedRect(r, 13, 13);
    }

private:
    int index_ = 1;
    bool live_ = false;
};

class BandSoloButton final : public kit::KitButtonBase {
public:
    explicit BandSoloButton(QWidget* parent) : KitButtonBase(parent) {
        setButtonStyle(kit::PlainButtonStyle{});
        setAccessibleName(QStringLiteral("Solo"));
        kit::tip(this, QStringLiteral("Monitoring only: hear this band's saturation with the others dry. Never exported."));
    }
    void setSoloed(bool soloed) {
        if (soloed == soloed_) return;
        soloed_ = soloed;
        kit::setKitAccessibleValue(this, accessibleValue());
        update();
    }
    bool soloed() const { return soloed_; }
    QString accessibleValue() const override { return soloed_ ? QStringLiteral("Listening") : QStringLiteral("Off"); }
    bool accessibleSelected() const override { return soloed_; }

protected:
    QSizeF contentSize() const override {
        const QFontMetricsF fm(kit::kitFont(Theme::Typography::control));
        return {fm.horizontalAdvance(QStringLiteral("Solo")) + 20.0, fm.height() + 12.0};
    }
    void paintContent(QPainter& p, const QRectF& r) override {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(soloed_ ? Theme::stroke.resolve() : Theme::idleChipStroke.resolve(), 1.0));
        p.setBrush(soloed_ ? Theme::accent.withAlpha(0.18).toQColor() : Theme::chipFill.resolve());
        const QRectF c = r.adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(c, c.height() / 2, c.height() / 2);
        p.setPen(Theme::textPrimary.resolve());
        p.setFont(kit::kitFont(Theme::Typography::control));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("Solo"));
    }

private:
    bool soloed_ = false;
};

BandMiniMeter::BandMiniMeter(QWidget* parent) : QWidget(parent) {
    setFixedSize(WIDTH, HEIGHT);
    kit::repaintOnThemeChange(this);
}

void BandMiniMeter::setValues(double amount, bool bipolar, double center) {
    amount_ = amount;
    bipolar_ = bipolar;
    center_ = center;
    update();
}

void BandMiniMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::sink(0.35).resolve());
    p.drawRoundedRect(QRectF(rect()), HEIGHT / 2.0, HEIGHT / 2.0);
    const MiniMeterBar b = bar();
    const QRectF r(b.x, 0, b.width, HEIGHT);
    if (bipolar_) {
        p.setBrush(Theme::accent.withAlpha(0.75).toQColor());
    } else {
        QLinearGradient g(0, 0, WIDTH, 0);
        g.setColorAt(0, Theme::accentStart.toQColor());
        g.setColorAt(0.5, Theme::accentMid.toQColor());
        g.setColorAt(1, Theme::accentEnd.toQColor());
        p.setBrush(g);
    }
    p.drawRoundedRect(r, HEIGHT / 2.0, HEIGHT / 2.0);
}

// ---- The panel ----

MultibandSaturatorView::MultibandSaturatorView(document::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("multibandSaturatorView"));
    for (BandSlot slot : kBandSlots) {
        const size_t i = size_t(bandIndex(slot));
        auto repaint = [this](double) {
            if (overlay_) overlay_->update();
        };
        selectionMix_[i] = std::make_unique<kit::Animator>(repaint, slot == selected_ ? 1.0 : 0.0);
        draggingMix_[i] = std::make_unique<kit::Animator>(repaint, 0.0);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildGlobalRow());

    auto* surface = new BandMapSurface(this);
    map_ = surface;
    backdrop_ = new MultibandSpectrumBackdrop(model_.realtimePlayer(), surface);
    overlay_ = new BandMapOverlay(*this, model_, surface);
    surface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    surface->setMinimumWidth(120);
    surface->installEventFilter(this);
    column->addWidget(surface);
    column->addWidget(buildBandControls());

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::saturatorBands:
        case settings::Prop::saturatorXover1:
        case settings::Prop::saturatorXover2:
        case settings::Prop::saturatorSoloBand:
        case settings::Prop::saturatorLinearPhase:
        case settings::Prop::saturatorOversample:
        case settings::Prop::saturatorAutoGain:
            refresher_->request();
            break;
        default: break;
        }
    });
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    connect(&engine.monitoring(), &playback::MonitoringControls::saturatorBandDensityChanged, overlay_,
            qOverload<>(&QWidget::update));
    connect(&engine, &playback::RealtimeEngine::isPlayingChanged, overlay_, qOverload<>(&QWidget::update));
    setSizing(size_, viewport_);
    refresh();
}

MultibandSaturatorView::~MultibandSaturatorView() = default;

QWidget& MultibandSaturatorView::bandMap() const { return *overlay_; }

void MultibandSaturatorView::setSizing(model::AnalyzerSpace size, double viewport) {
    size_ = size;
    viewport_ = viewport;
    map_->setFixedHeight(int(std::lround(mapHeight())));
}

double MultibandSaturatorView::mapHeight() const { return bandMapHeight(size_, viewport_); }

BandMapRegions MultibandSaturatorView::regions() const {
    const settings::SettingsStore& s = model_.settings();
    return bandMapRegions(s.saturatorXover1(), s.saturatorXover2(), overlay_->width());
}

void MultibandSaturatorView::select(BandSlot slot) {
    if (slot == selected_) return;
    selected_ = slot;
    for (BandSlot s : kBandSlots) selectionMix_[size_t(bandIndex(s))]->animateTo(s == slot ? 1.0 : 0.0, kit::Motion::soft);
    refresh();
}

void MultibandSaturatorView::setDriveDragging(std::optional<BandSlot> slot) {
    if (slot == draggingDriveSlot_) return;
    draggingDriveSlot_ = slot;
    for (BandSlot s : kBandSlots) {
        draggingMix_[size_t(bandIndex(s))]->animateTo(slot == s ? 1.0 : 0.0, kit::Motion::micro);
    }
    overlay_->update();
}

double MultibandSaturatorView::selectionAmount(BandSlot slot) const {
    return selectionMix_[size_t(bandIndex(slot))]->value();
}
double MultibandSaturatorView::draggingAmount(BandSlot slot) const {
    return draggingMix_[size_t(bandIndex(slot))]->value();
}

void MultibandSaturatorView::dragHandle(int index, double x) {
    if (draggingHandle_ != index) {
        model_.checkpoint();
        draggingHandle_ = index;
        handleDragPressX_ = x;
        handleDragMoved_ = false;
    }
    if (x != handleDragPressX_) handleDragMoved_ = true;
    stillHandleDrag_.reset();
    const double f = bandMapFrequency(x, overlay_->width());
    const settings::SettingsStore& s = model_.settings();
    if (index == 0) model_.setSaturatorCrossovers(f, s.saturatorXover2());
    else model_.setSaturatorCrossovers(s.saturatorXover1(), f);
    refresh();
}

void MultibandSaturatorView::endHandleDrag() {
    if (!draggingHandle_) return;
    // A press let go where it landed: the first click of a double click, whose undo step the
    // double click shares.
    if (!handleDragMoved_) stillHandleDrag_ = draggingHandle_;
    draggingHandle_.reset();
    overlay_->update();
}

void MultibandSaturatorView::snapHandle(int index) {
    // Qt delivers a double click's first press as a drag that went nowhere; its undo step already
    // holds the state before the gesture, so the snap joins it.
    if (stillHandleDrag_ != index) model_.checkpoint();
    stillHandleDrag_.reset();
    const settings::SettingsStore& s = model_.settings();
    const double anchor = crossoverSnapAnchor(index == 0 ? s.saturatorXover1() : s.saturatorXover2());
    if (index == 0) model_.setSaturatorCrossovers(anchor, s.saturatorXover2());
    else model_.setSaturatorCrossovers(s.saturatorXover1(), anchor);
    refresh();
}

QWidget* MultibandSaturatorView::buildGlobalRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(section_label(QStringLiteral("BAND PROCESSING"), row));
    layout->addStretch(1);
    layout->addSpacing(8);
    options_ = new kit::ProcessorOptionsButton(QStringLiteral("Multiband Saturation"), std::nullopt,
                                               QStringLiteral("oversample"), [this] { return buildOptionsContent(); }, row);
    layout->addWidget(options_);
    autoGain_ = new kit::VelmarOptionChip(QStringLiteral("Auto Gain"), QStringLiteral("scale.3d"),
                                          model_.settings().saturatorAutoGain(), true, row);
    autoGain_->setObjectName(QStringLiteral("saturatorAutoGain"));
    kit::tip(autoGain_,
             QStringLiteral("Level-matches saturation output to input so you can judge texture at a comparable level."));
    connect(autoGain_, &QAbstractButton::clicked, this, [this] {
        model_.checkpoint();
        model_.settings().setSaturatorAutoGain(!model_.settings().saturatorAutoGain());
    });
    layout->addWidget(autoGain_);
    return row;
}

QWidget* MultibandSaturatorView::buildOptionsContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const settings::SettingsStore& s = model_.settings();

    auto* phaseColumn = new QVBoxLayout;
    phaseColumn->setSpacing(8);
    phaseColumn->addWidget(section_label(QStringLiteral("CROSSOVER PHASE"), content));
    auto* phase = new kit::PillSelector(
        {{QVariant(false), QStringLiteral("Minimum")}, {QVariant(true), QStringLiteral("Linear")}},
        QVariant(s.saturatorLinearPhase()), 3,
        [](const QVariant& v) -> std::optional<QString> {
            if (v.toBool())
                return QStringLiteral(
                    "Linear-phase crossover: the three bands stay time-aligned, so the split adds no phase shift of its "
                    "own. It costs latency (about 5 ms at 48 kHz) and can pre-ring on sharp transients. The bands are "
                    "derived by subtraction, so they sum back to the input exactly.");
            return QStringLiteral(
                "Linkwitz-Riley crossover: no latency and no pre-ringing, at the cost of the phase rotation any "
                "analog-style filter has. The summed response is still flat to 0.000 dB. Leave this on unless you have "
                "a reason.");
        },
        content);
    phase->setObjectName(QStringLiteral("saturatorPhase"));
    connect(phase, &kit::PillSelector::selectionChanged, this, [this, phase](const QVariant& v) {
        model_.checkpoint();
        if (v.toBool() != model_.settings().saturatorLinearPhase()) model_.settings().setSaturatorLinearPhase(v.toBool());
        phase->setSelection(QVariant(model_.settings().saturatorLinearPhase()));
    });
    phaseColumn->addWidget(phase);
    column->addLayout(phaseColumn);

    auto* osColumn = new QVBoxLayout;
    osColumn->setSpacing(8);
    osColumn->addWidget(section_label(QStringLiteral("OVERSAMPLE"), content));
    auto* factors = new kit::PillSelector(
        {{QVariant(1), QStringLiteral("Off")}, {QVariant(2), QStringLiteral("2×")}, {QVariant(4), QStringLiteral("4×")}},
        QVariant(s.saturatorOversample()), 3,
        [](const QVariant& v) -> std::optional<QString> { return multibandOversampleTip(v.toInt()); }, content);
    factors->setObjectName(QStringLiteral("saturatorOversample"));
    connect(factors, &kit::PillSelector::selectionChanged, this, [this, factors](const QVariant& v) {
        model_.checkpoint();
        if (v.toInt() != model_.settings().saturatorOversample()) model_.settings().setSaturatorOversample(v.toInt());
        factors->setSelection(QVariant(model_.settings().saturatorOversample()));
    });
    osColumn->addWidget(factors);
    column->addLayout(osColumn);
    return content;
}

QWidget* MultibandSaturatorView::buildBandControls() {
    controls_ = new BandControlsFrame(this);
    auto* column = new QVBoxLayout(controls_);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(12);

    // Header row.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* bar = new QWidget(controls_);
    bar->setFixedSize(3, 16);
    bar->setObjectName(QStringLiteral("bandColorBar"));
    struct BarPainter : QObject {
        MultibandSaturatorView* view;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() != QEvent::Paint) return false;
            auto* w = static_cast<QWidget*>(o);
            QPainter p(w);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(band_color(bandIndex(view->selected()), 1.0));
            p.drawRoundedRect(QRectF(w->rect()), 2, 2);
            return true;
        }
    };
    auto* painter = new BarPainter;
    painter->setParent(bar);
    painter->view = this;
    bar->installEventFilter(painter);
    header->addWidget(bar);
    bandName_ = section_label(QString(), controls_);
    header->addWidget(bandName_);
    rangeHint_ = new kit::TextLabel(QString(), kit::kitFont(9.5, QFont::Black), Theme::textDim, controls_);
    rangeHint_->setTabularDigits(true);
    header->addWidget(rangeHint_);
    header->addStretch(1);
    header->addSpacing(8);
    solo_ = new BandSoloButton(controls_);
    solo_->setObjectName(QStringLiteral("bandSolo"));
    connect(solo_, &QAbstractButton::clicked, this, [this] {
        // Monitoring: no undo step.
        const int index = bandIndex(selected_);
        const std::optional<int> solo = model_.settings().saturatorSoloBand();
        model_.settings().setSaturatorSoloBand(solo == index ? std::nullopt : std::optional<int>(index));
    });
    header->addWidget(solo_);
    drive2x_ = new kit::VelmarOptionChip(QStringLiteral("2× Drive"), QStringLiteral("bolt.fill"), false, true, controls_);
    drive2x_->setObjectName(QStringLiteral("bandDrive2x"));
    connect(drive2x_, &QAbstractButton::clicked, this, [this] {
        model_.checkpoint();
        model_.withSaturatorBand(bandIndex(selected_), [](model::SaturatorBandSettings& b) { b.drive2x = !b.drive2x; });
    });
    header->addWidget(drive2x_);
    bypass_ = new kit::VelmarBypassChip(true, QStringLiteral("MID Color band"), true, std::nullopt, controls_);
    bypass_->setObjectName(QStringLiteral("bandBypass"));
    connect(bypass_, &QAbstractButton::clicked, this, [this] {
        model_.checkpoint();
        model_.withSaturatorBand(bandIndex(selected_), [](model::SaturatorBandSettings& b) { b.bypass = !b.bypass; });
    });
    header->addWidget(bypass_);
    reset_ = new kit::VelmarChip(QStringLiteral("Reset band"), QStringLiteral("arrow.counterclockwise"),
                                 kit::VelmarChipKind::quiet, true, true, std::nullopt, false, controls_);
    reset_->setObjectName(QStringLiteral("bandReset"));
    kit::tip(reset_, QStringLiteral("Return this band to clean: drive off, full mix, zero trim, Tape, 2× off, not bypassed."));
    connect(reset_, &QAbstractButton::clicked, this, [this] {
        model_.checkpoint();
        model_.withSaturatorBand(bandIndex(selected_), [](model::SaturatorBandSettings& b) {
            const BandSlot slot = b.slot;
            b = model::SaturatorBandSettings{};
            b.slot = slot;
        });
    });
    header->addWidget(reset_);
    column->addLayout(header);

    // Character row.
    auto* characterRow = new QHBoxLayout;
    characterRow->setSpacing(12);
    std::vector<kit::PillSelector::Option> options;
    for (const char* c : {"tape", "tube", "transformer", "warm", "hot"})
        options.push_back({QVariant(QString::fromLatin1(c)), characterLabel(c)});
    characters_ = new kit::PillSelector(
        std::move(options), QVariant(QStringLiteral("tape")), 3,
        [](const QVariant& v) -> std::optional<QString> { return bandCharacterTip(v.toString().toStdString()); },
        controls_);
    characters_->setObjectName(QStringLiteral("bandCharacter"));
    connect(characters_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& v) {
        model_.checkpoint();
        const std::string character = v.toString().toStdString();
        model_.withSaturatorBand(bandIndex(selected_), [&](model::SaturatorBandSettings& b) { b.character = character; });
        refresher_->request();
    });
    characterRow->addWidget(characters_, 1);
    copy_ = new kit::VelmarChip(QStringLiteral("Copy character to all"), QStringLiteral("square.on.square"),
                                kit::VelmarChipKind::quiet, true, true, std::nullopt, false, controls_);
    copy_->setObjectName(QStringLiteral("bandCopyCharacter"));
    connect(copy_, &QAbstractButton::clicked, this, [this] {
        model_.checkpoint();
        const std::string character = bandOrDefault(model_.settings().saturatorBands(), selected_).character;
        for (int i = 0; i < 3; ++i)
            model_.withSaturatorBand(i, [&](model::SaturatorBandSettings& b) { b.character = character; });
    });
    characterRow->addWidget(copy_);
    column->addLayout(characterRow);

    // Knob row.
    knobRow_ = new QWidget(controls_);
    auto* knobs = new QHBoxLayout(knobRow_);
    knobs->setContentsMargins(0, 0, 0, 0);
    knobs->setSpacing(0);
    const struct {
        const char* title;
        double reset;
        kit::KnobValueScale entry;
    } specs[3] = {
        {"DRIVE", 0.0, kit::KnobValueScale::linear(0, 100, "%", 0)},
        {"MIX", 1.0, kit::KnobValueScale::linear(0, 100, "%", 0)},
        {"TRIM", 0.5, kit::KnobValueScale::linear(-12, 12, "dB", 1)},
    };
    for (int k = 0; k < 3; ++k) {
        auto* group = new QWidget(knobRow_);
        auto* g = new QVBoxLayout(group);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(6);
        auto* knob = new kit::Knob(QString::fromLatin1(specs[k].title), 0.0, QString(), 80, group);
        knob->setResetValue(specs[k].reset);
        knob->setEntry(specs[k].entry);
        connect(knob, &kit::Knob::editStarted, this, [this] { model_.checkpoint(); });
        connect(knob, &kit::Knob::valueEdited, this, [this, k](double pos) {
            const int index = bandIndex(selected_);
            if (k == 0) model_.saturatorBinding(index, &model::SaturatorBandSettings::drive, 0.0).set(pos);
            else if (k == 1) model_.saturatorBinding(index, &model::SaturatorBandSettings::mix, 1.0).set(pos);
            else {
                const double trim = bandTrimFromPosition(pos);
                model_.withSaturatorBand(index, [trim](model::SaturatorBandSettings& b) { b.trimDB = trim; });
            }
        });
        knobs_[size_t(k)] = knob;
        g->addWidget(knob, 0, Qt::AlignHCenter);
        meters_[size_t(k)] = new BandMiniMeter(group);
        g->addWidget(meters_[size_t(k)], 0, Qt::AlignHCenter);
        knobs->addWidget(group, 1, Qt::AlignTop);
    }
    auto* dim = new QGraphicsOpacityEffect(knobRow_);
    dim->setOpacity(1.0);
    knobRow_->setGraphicsEffect(dim);
    column->addWidget(knobRow_);
    return controls_;
}

QWidget& MultibandSaturatorView::soloButton() const { return *solo_; }

QString MultibandSaturatorView::rangeHintText() const { return rangeHint_->text(); }

QString MultibandSaturatorView::bandNameText() const { return bandName_->text(); }

double MultibandSaturatorView::controlsBorderOpacity() const { return controls_->borderOpacity(); }

double MultibandSaturatorView::knobRowOpacity() const {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(knobRow_->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void MultibandSaturatorView::refresh() {
    const settings::SettingsStore& s = model_.settings();
    const model::SaturatorBandSettings b = bandOrDefault(s.saturatorBands(), selected_);
    const int index = bandIndex(selected_);

    // Global row.
    options_->setSummary(multibandOptionsSummary(s.saturatorLinearPhase(), s.saturatorOversample()));
    autoGain_->setOn(s.saturatorAutoGain());

    // Header.
    controls_->setBand(index, bandLive(b));
    bandName_->setText(bandSlotName(selected_));
    rangeHint_->setText(bandRangeHint(selected_, s.saturatorXover1(), s.saturatorXover2()));
    solo_->setSoloed(s.saturatorSoloBand() == index);
    drive2x_->setOn(b.drive2x);
    drive2x_->setEnabled(!b.bypass);
    kit::tip(drive2x_, band2xTip(selected_));
    bypass_->setProcessorEnabled(!b.bypass);
    bypass_->setAccessibleName(bandSlotName(selected_) + QStringLiteral(" Color band"));
    kit::tip(bypass_, bandBypassTip(selected_, b.bypass));
    characters_->setSelection(QVariant(QString::fromStdString(b.character)));
    kit::tip(copy_, bandCopyCharacterTip(b.character));

    // Knobs.
    const double positions[3] = {b.drive, b.mix, bandTrimPosition(b.trimDB)};
    const QString displays[3] = {bandDriveReadout(b.drive), wholePercent(b.mix), bandTrimReadout(b.trimDB)};
    for (int k = 0; k < 3; ++k) {
        if (!knobs_[size_t(k)]->dragging()) knobs_[size_t(k)]->setValue(positions[k]);
        knobs_[size_t(k)]->setDisplay(displays[k]);
    }
    kit::tip(knobs_[0], bandDriveTip(selected_));
    kit::tip(knobs_[1], QStringLiteral("Dry/wet for this band alone. Drive decides how much harmonic content is generated, "
                                       "Mix how much you keep. Parallel saturation on one band without touching the "
                                       "others."));
    kit::tip(knobs_[2], QStringLiteral("Level for this band after the shaper, up to 12 dB either way. A balance control, "
                                       "not a tone one: it moves the whole band."));
    meters_[0]->setValues(b.bypass ? 0.0 : b.drive, false, 0.0);
    meters_[1]->setValues(b.bypass ? 0.0 : b.mix, false, 0.0);
    meters_[2]->setValues(0.0, true, b.trimDB / 12.0);
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(knobRow_->graphicsEffect())) {
        effect->setOpacity(b.bypass ? BYPASSED_ROW_OPACITY : 1.0);
        // At full opacity the row draws as it is, without an offscreen pass.
        effect->setEnabled(b.bypass);
    }

    // The map.
    const BandMapRegions r = regions();
    backdrop_->setGeometry(map_->rect());
    overlay_->setGeometry(map_->rect());
    backdrop_->setCrossovers(r.x1, r.x2);
    overlay_->placeHandles();
    overlay_->update();
    controls_->update();
}

bool MultibandSaturatorView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == map_ && event->type() == QEvent::Resize) {
        backdrop_->setGeometry(map_->rect());
        overlay_->setGeometry(map_->rect());
        const BandMapRegions r = regions();
        backdrop_->setCrossovers(r.x1, r.x2);
        overlay_->placeHandles();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmar::ui::studio::color
