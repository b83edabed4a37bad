#include "ui/studio/character/frequency_strips.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/main_window_state.h"
#include "ui/viz/on_screen_watch.h"

namespace velmar::ui::studio::character {

using kit::Theme;

namespace {

const kit::Rgba INK{0.13, 0.11, 0.17, 1};
const kit::Rgba AMBER{0.78, 0.5, 0.06, 1};
const kit::Rgba LIGHT_BACKGROUND{0.988, 0.984, 0.996, 1};
const kit::Rgba DARK_BACKGROUND{0.028, 0.026, 0.048, 1};
const kit::Rgba WHITE{1, 1, 1, 1};
const kit::Rgba BLACK{0, 0, 0, 1};
constexpr double GRID_HZ[] = {200, 500, 1000, 2000, 5000, 10000};

bool lightScheme() { return kit::ThemeState::instance().scheme() == kit::ColorScheme::light; }
QColor rgba(const kit::Rgba& c, double alpha) { return c.withAlpha(alpha).toQColor(); }

QPainterPath roundedRect(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// Background, grid and baseline of either strip, over a plot at `top`, `plotH` high.
void paintAxisBackdrop(QPainter& p, double w, double h, double top, double plotH, double baselineTop, bool light) {
    p.fillPath(roundedRect(QRectF(0, 0, w, h), 12), (light ? LIGHT_BACKGROUND : DARK_BACKGROUND).toQColor());
    for (double hz : GRID_HZ) {
        const bool major = hz == 1000.0;
        const QColor c = light ? rgba(INK, major ? 0.2 : 0.11) : rgba(WHITE, major ? 0.16 : 0.1);
        p.fillRect(QRectF(ResonanceAxis::x(hz, w), top, 1, plotH), c);
    }
    p.fillRect(QRectF(0, baselineTop, w, 1), light ? rgba(INK, 0.16) : rgba(WHITE, 0.16));
}

void paintBorder(QPainter& p, double w, double h, bool light) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(light ? rgba(INK, 0.16) : rgba(WHITE, 0.1), 1.0));
    p.drawPath(roundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 11.5));
}

void paintAxisLabels(QPainter& p, double w, double top) {
    const QFont font = kit::kitFont(8.5, QFont::ExtraBold);
    p.setFont(font);
    p.setPen(Theme::plotInk.resolve());
    const QFontMetricsF fm(font);
    const std::pair<double, const char*> labels[] = {{80, "80"}, {1000, "1k"}, {18000, "18k"}};
    for (const auto& [hz, text] : labels) {
        const QString s = QString::fromLatin1(text);
        p.drawText(QRectF(axisLabelLeft(hz, w), top, fm.horizontalAdvance(s) + 2, fm.height()), Qt::AlignLeft | Qt::AlignTop, s);
    }
}

}  // namespace

void paintCutMark(QPainter& p, const QRectF& box, bool applied, bool listened) {
    const QColor c = rgba(Theme::accent, listened ? 1.0 : applied ? 0.9 : 0.55);
    const double cx = box.left() + CUT_MARK_WIDTH / 2.0;
    QPen pen(c, applied ? 1.6 : 1.2);
    if (!applied) pen.setDashPattern({3.5 / 1.2, 3.5 / 1.2});
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.drawLine(QPointF(cx, box.top() + 5), QPointF(cx, box.top() + box.height()));
    const QRectF dot(cx - 3, box.top(), 6, 6);
    if (applied) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(dot);
    } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 1.2));
        p.drawEllipse(dot.adjusted(0.6, 0.6, -0.6, -0.6));
    }
}

// ---- CutsFrequencyStrip ----

CutsFrequencyStrip::CutsFrequencyStrip(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("cutsFrequencyStrip"));
    setAccessibleName(QStringLiteral("Static cut frequencies"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(CUTS_STRIP_HEIGHT));
    kit::tip(this, QStringLiteral("Where Cuts sits on the spectrum. Dashed ticks are proposals; solid ticks are applied. "
                                  "Click either to listen."));
    kit::repaintOnThemeChange(this);
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::resonanceScanResults:
        case settings::Prop::resonanceNotches:
        case settings::Prop::resonanceListenID: update(); break;
        default: break;
        }
    });
}

std::optional<QString> CutsFrequencyStrip::emptyText() const {
    const settings::SettingsStore& s = model_.settings();
    return cutsStripEmptyText(!s.resonanceNotches().empty(), s.resonanceScanResults());
}

std::vector<CutsFrequencyStrip::Mark> CutsFrequencyStrip::marks() const {
    const settings::SettingsStore& s = model_.settings();
    std::vector<Mark> list;
    const double w = width();
    const double plotH = plotHeight();
    if (const auto& proposals = s.resonanceScanResults()) {
        for (const model::ResonanceNotch& n : *proposals) {
            list.push_back({QString::fromStdString(n.id), QStringLiteral("Proposed static cut at ") + hzLabel(n.freqHz),
                            cutMarkBox(n.freqHz, w, CUTS_PLOT_TOP, plotH), false});
        }
    }
    for (const model::ResonanceNotch& n : s.resonanceNotches()) {
        list.push_back({QString::fromStdString(n.id), QStringLiteral("Applied static cut at ") + hzLabel(n.freqHz),
                        cutMarkBox(n.freqHz, w, CUTS_PLOT_TOP, plotH), true});
    }
    return list;
}

int CutsFrequencyStrip::markAt(QPointF at) const {
    const std::vector<Mark> list = marks();
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        if (list[size_t(i)].box.contains(at)) return i;
    }
    return -1;
}

void CutsFrequencyStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const double plotH = plotHeight();
    const bool light = lightScheme();
    p.setClipPath(roundedRect(QRectF(0, 0, w, h), 12));
    paintAxisBackdrop(p, w, h, CUTS_PLOT_TOP, plotH, CUTS_PLOT_TOP + plotH - 1, light);
    const std::optional<std::string>& listened = model_.settings().resonanceListenID();
    for (const Mark& m : marks()) paintCutMark(p, m.box, m.applied, listened && *listened == m.id.toStdString());
    if (const std::optional<QString> text = emptyText()) {
        p.setFont(kit::kitFont(Theme::Typography::supporting));
        p.setPen(Theme::textDim.resolve());
        p.drawText(QRectF(0, CUTS_PLOT_TOP, w, plotH), Qt::AlignCenter, *text);
    }
    paintAxisLabels(p, w, 2);
    p.setClipping(false);
    paintBorder(p, w, h, light);
}

void CutsFrequencyStrip::mousePressEvent(QMouseEvent* event) {
    pressedMark_ = event->button() == Qt::LeftButton ? markAt(event->position()) : -1;
    event->accept();
}

void CutsFrequencyStrip::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = pressedMark_;
    pressedMark_ = -1;
    if (pressed < 0 || markAt(event->position()) != pressed) return;
    const std::vector<Mark> list = marks();
    const std::string id = list[size_t(pressed)].id.toStdString();
    const settings::SettingsStore& s = model_.settings();
    for (const model::ResonanceNotch& n : s.resonanceNotches()) {
        if (n.id == id && list[size_t(pressed)].applied) return model_.toggleResonanceListen(n);
    }
    if (const auto& proposals = s.resonanceScanResults()) {
        for (const model::ResonanceNotch& n : *proposals) {
            if (n.id == id) return model_.toggleResonanceListen(n);
        }
    }
}

// ---- SmoothnessLivePlot ----

void SmoothnessLivePlot::draw(QPainter& p) const {
    const LivePlotPicture pic = picture();
    const double base = height - 1.0;
    const double S = height - 8.0;
    if (pic.drawsRidge) {
        QPainterPath area = catmull(pic.ridge);
        area.lineTo(x1, base);
        area.lineTo(x0, base);
        area.closeSubpath();
        const QPointF from(0, base - S * pic.peak);
        const QPointF to(0, base);
        // The glow: a wider, fainter fill standing in for the blur.
        QLinearGradient glow(from, to);
        glow.setColorAt(0, rgba(Theme::meterWarn, light ? 0.32 : 0.55));
        glow.setColorAt(1, rgba(Theme::meterWarn, light ? 0.06 : 0.08));
        p.save();
        p.setOpacity(0.5);
        p.setPen(QPen(QBrush(glow), light ? 8.0 : 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QBrush(glow));
        p.drawPath(area);
        p.restore();
        QLinearGradient body(from, to);
        body.setColorAt(0, light ? rgba({0.86, 0.52, 0.1, 1}, 0.72) : rgba({1, 0.92, 0.55, 1}, 0.7));
        body.setColorAt(0.5, rgba(Theme::meterWarn, light ? 0.55 : 0.48));
        body.setColorAt(1, rgba(Theme::meterWarn, light ? 0.1 : 0.06));
        p.fillPath(area, QBrush(body));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(light ? rgba({0.62, 0.36, 0.04, 1}, 0.88) : rgba({1, 0.94, 0.62, 1}, 0.9), 1.15));
        p.drawPath(catmull(pic.ridge));
    }
    for (const LivePlotBar& bar : pic.bars) {
        const double u = bar.band / 23.0;
        const kit::Rgba c = bar.solo ? Theme::accent
                            : light  ? kit::Rgba{0.82, 0.42 + 0.18 * u, 0.06 + 0.08 * u, 1}
                                     : kit::Rgba{1, 0.56 + 0.36 * u, 0.16 + 0.32 * u, 1};
        const double r = bar.rect.width() / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(c, 0.55 * 0.35));
        p.drawRoundedRect(bar.rect.adjusted(-2.5, -2.5, 2.5, 2.5), r + 2.5, r + 2.5);
        QLinearGradient g(bar.rect.center().x(), bar.rect.top(), bar.rect.center().x(), bar.rect.bottom());
        g.setColorAt(0, rgba(WHITE, 0.85));
        g.setColorAt(0.5, c.toQColor());
        g.setColorAt(1, rgba(c, 0.55));
        p.setBrush(QBrush(g));
        p.drawRoundedRect(bar.rect, r, r);
    }
}

// ---- SmoothnessActivityStrip ----

SmoothnessActivityStrip::SmoothnessActivityStrip(document::AppModel& model, main::MainWindowState& state, QWidget* parent)
    : QWidget(parent), model_(model), state_(state) {
    setObjectName(QStringLiteral("smoothnessActivityStrip"));
    setAccessibleName(QStringLiteral("Smoothness focus range"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(SMOOTHNESS_STRIP_HEIGHT));
    kit::tip(this, QStringLiteral(
                       "The range Smoothness works in, and where it is pulling. Drag either edge to aim it. Each tooth is "
                       "one detector band; the ridge is those reductions drawn as one landscape, so you can see which "
                       "frequency is being held down rather than only how much. Bands outside the range are left alone "
                       "entirely. Click a tooth to solo that band and hear what the detector hears."));
    kit::repaintOnThemeChange(this);
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::sootheLowHz:
        case settings::Prop::sootheHighHz:
        case settings::Prop::soothe:
        case settings::Prop::sootheSoloBand:
        case settings::Prop::resonanceScanResults:
        case settings::Prop::resonanceNotches:
        case settings::Prop::resonanceListenID: update(); break;
        default: break;
        }
    });
    connect(&state_, &main::MainWindowState::changed, this, [this](main::StateMember member) {
        if (member == main::StateMember::sootheDragHandle || member == main::StateMember::sootheBandDragStart) update();
    });
    // Only the plot's rectangle is painted again on a meter tick, and only while the strip is on
    // screen (it paints the latest bands when it comes back).
    playback::MonitoringControls& monitoring = model_.realtimePlayer().monitoring();
    viz::OnScreenWatch* screen = viz::OnScreenWatch::gate(this, [this] { update(); });
    connect(&monitoring, &playback::MonitoringControls::sootheBandGRChanged, this, [this, screen] {
        if (!screen->onScreen()) return;
        const SmoothnessGeometry g = geometry();
        update(QRectF(0, SMOOTHNESS_PLOT_TOP, width(), g.plotH).toAlignedRect());
    });
}

SmoothnessGeometry SmoothnessActivityStrip::geometry() const {
    const settings::SettingsStore& s = model_.settings();
    return smoothnessGeometry(width(), height(), s.sootheLowHz(), s.sootheHighHz());
}

SmoothnessLivePlot SmoothnessActivityStrip::livePlot() const {
    const SmoothnessGeometry g = geometry();
    SmoothnessLivePlot plot;
    plot.bands = model_.realtimePlayer().monitoring().sootheBandGR();
    plot.solo = model_.settings().sootheSoloBand();
    plot.width = width();
    plot.height = g.plotH;
    plot.x0 = g.x0;
    plot.x1 = g.x1;
    plot.light = lightScheme();
    return plot;
}

QString SmoothnessActivityStrip::capsuleText() const {
    const settings::SettingsStore& s = model_.settings();
    return rangeCapsuleText(s.sootheLowHz(), s.sootheHighHz());
}

std::vector<const model::ResonanceNotch*> SmoothnessActivityStrip::markNotches() const {
    const settings::SettingsStore& s = model_.settings();
    std::vector<const model::ResonanceNotch*> list;
    if (const auto& proposals = s.resonanceScanResults()) {
        for (const model::ResonanceNotch& n : *proposals) list.push_back(&n);
    }
    for (const model::ResonanceNotch& n : s.resonanceNotches()) list.push_back(&n);
    return list;
}

void SmoothnessActivityStrip::paintHandle(QPainter& p, int index, double x, double value, const SmoothnessGeometry& g,
                                          bool light) {
    const bool active = state_.sootheDragHandle() == index;
    const kit::Rgba c = active ? Theme::accent : light ? AMBER : Theme::meterWarn;
    const double top = SMOOTHNESS_PLOT_TOP;
    // The glow, then the line.
    const double lineW = active ? 3.0 : 2.0;
    const double glowR = active ? 7.0 : 3.0;
    const double glowA = active ? 0.75 : light ? 0.18 : 0.28;
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(c, glowA * 0.4));
    p.drawRoundedRect(QRectF(x - lineW / 2 - glowR / 2, top, lineW + glowR, g.plotH), (lineW + glowR) / 2, (lineW + glowR) / 2);
    p.setBrush(rgba(c, active ? 1.0 : light ? 0.95 : 0.88));
    p.drawRoundedRect(QRectF(x - lineW / 2, top, lineW, g.plotH), lineW / 2, lineW / 2);
    // The grip, centred 10 pt below the plot's top.
    const QRectF grip(x - 4.5, top + 10 - 8, 9, 16);
    p.setBrush(rgba(c, light ? 0.22 : 0.45));
    p.drawRoundedRect(grip.adjusted(-2, -2, 2, 2), 6.5, 6.5);
    p.setBrush(c.toQColor());
    p.setPen(QPen(light ? rgba(INK, 0.28) : rgba(WHITE, 0.35), 0.8));
    p.drawRoundedRect(grip.adjusted(0.4, 0.4, -0.4, -0.4), 4.1, 4.1);
    if (!active) return;
    // The value label, 18 pt above the box's top.
    const QFont font = kit::kitFont(9.5, QFont::ExtraBold);
    const QString text = hzLabel(value);
    const double tw = kit::tabularWidth(text, font);
    const double lh = QFontMetricsF(font).height();
    const QRectF label(x - (tw + 12) / 2, top - 18, tw + 12, lh + 4);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::accent.toQColor());
    p.drawRoundedRect(label, label.height() / 2, label.height() / 2);
    p.setPen(Theme::selectedAccentInk.resolve());
    kit::drawTabularText(p, label, text, font, Qt::AlignHCenter);
}

void SmoothnessActivityStrip::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const SmoothnessGeometry g = geometry();
    const settings::SettingsStore& s = model_.settings();
    const bool light = lightScheme();
    const bool engaged = s.soothe() > 0.01;
    const double top = SMOOTHNESS_PLOT_TOP;
    const QRectF plotRect(0, top, w, g.plotH);
    if (event->rect() == plotRect.toAlignedRect()) ++livePlotPaints_;
    p.setClipPath(roundedRect(QRectF(0, 0, w, h), 12));
    paintAxisBackdrop(p, w, h, top, g.plotH, g.plotH + 19, light);
    // Dark only: the shade outside the range (from the plot's top to y = P, as the row lays out).
    if (!light) {
        const QColor shade = Theme::sink(0.46).resolve();
        const double shadeH = std::max(g.plotH - top, 0.0);
        p.fillRect(QRectF(0, top, g.x0, shadeH), shade);
        p.fillRect(QRectF(g.x0 + g.regionW, top, std::max(w - g.x1, 0.0), shadeH), shade);
    }
    // The focus glass.
    const QRectF region = g.region();
    const QPainterPath glass = roundedRect(region, 8);
    if (light) {
        p.fillPath(glass, rgba(WHITE, engaged ? 0.92 : 0.78));
        QLinearGradient wash(region.topLeft(), QPointF(region.left(), region.center().y()));
        wash.setColorAt(0, rgba(AMBER, engaged ? 0.07 : 0.04));
        wash.setColorAt(1, Qt::transparent);
        p.fillPath(glass, QBrush(wash));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(rgba(AMBER, engaged ? 0.78 : 0.48), 1.2));
        p.drawPath(roundedRect(region.adjusted(0.6, 0.6, -0.6, -0.6), 7.4));
        p.fillRect(QRectF(region.left() + 10, region.top() + 1, std::max(region.width() - 20, 0.0), 1), rgba(WHITE, 0.95));
    } else {
        QLinearGradient fill(region.topLeft(), region.bottomLeft());
        fill.setColorAt(0, rgba(Theme::meterWarn, engaged ? 0.11 : 0.05));
        fill.setColorAt(0.5, rgba(Theme::meterWarn, engaged ? 0.025 : 0.012));
        fill.setColorAt(1, rgba(Theme::meterWarn, engaged ? 0.07 : 0.03));
        p.fillPath(glass, QBrush(fill));
        p.fillPath(roundedRect(QRectF(region.left(), region.top() - 8, region.width(), 28), 8),
                   rgba(Theme::meterWarn, (engaged ? 0.22 : 0.1) * 0.35));
        QLinearGradient edge(region.topLeft(), region.bottomLeft());
        edge.setColorAt(0, rgba(Theme::meterWarn, engaged ? 0.85 : 0.45));
        edge.setColorAt(1, rgba(Theme::meterWarn, engaged ? 0.35 : 0.18));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QBrush(edge), 1.15));
        p.drawPath(roundedRect(region.adjusted(0.575, 0.575, -0.575, -0.575), 7.4));
        p.fillRect(QRectF(region.left() + 10, region.top() + 1, std::max(region.width() - 20, 0.0), 1),
                   rgba(WHITE, engaged ? 0.16 : 0.06));
    }
    // The teeth.
    const std::optional<int> solo = s.sootheSoloBand();
    p.setPen(Qt::NoPen);
    for (int k = 0; k < DETECTOR_BANDS; ++k) {
        const BandNub nub = bandNub(k, w, g.plotH, g.x0, g.x1);
        QColor c;
        if (solo == k) c = Theme::accent.toQColor();
        else if (light) c = nub.inRange ? rgba(AMBER, 0.88) : rgba(INK, 0.28);
        else c = Theme::ink(nub.inRange ? 0.22 : 0.07).resolve();
        p.setBrush(c);
        p.drawRoundedRect(nub.rect, nub.rect.width() / 2, nub.rect.width() / 2);
    }
    // The live plot.
    p.save();
    p.translate(0, top);
    p.setClipRect(QRectF(0, 0, w, g.plotH), Qt::IntersectClip);
    livePlot().draw(p);
    p.restore();
    // The cut marks.
    const std::optional<std::string>& listened = s.resonanceListenID();
    const size_t proposals = s.resonanceScanResults() ? s.resonanceScanResults()->size() : 0;
    const std::vector<const model::ResonanceNotch*> notches = markNotches();
    for (size_t i = 0; i < notches.size(); ++i) {
        paintCutMark(p, cutMarkBox(notches[i]->freqHz, w, top, g.plotH), i >= proposals,
                     listened && *listened == notches[i]->id);
    }
    // The handles: the high one on top.
    paintHandle(p, 0, g.x0, s.sootheLowHz(), g, light);
    paintHandle(p, 1, g.x1, s.sootheHighHz(), g, light);
    paintAxisLabels(p, w, 4);
    p.setFont(kit::kitFont(8, QFont::ExtraBold));
    p.setPen(Theme::textDim.resolve());
    kit::drawTabularText(p, QRectF(6, 22, 10, 10), QStringLiteral("6"), kit::kitFont(8, QFont::ExtraBold));
    // The range capsule.
    const QFont capsuleFont = kit::kitFont(9.5, QFont::ExtraBold);
    const QString text = capsuleText();
    const double tw = kit::tabularWidth(text, capsuleFont);
    const double ch = QFontMetricsF(capsuleFont).height() + 6;
    const QRectF capsule(g.capsuleCentre.x() - (tw + 18) / 2, g.capsuleCentre.y() - ch / 2, tw + 18, ch);
    p.setBrush(light ? WHITE.toQColor() : rgba(BLACK, 0.55));
    p.setPen(QPen(light ? rgba(AMBER, 0.45) : rgba(Theme::meterWarn, 0.35), 1.0));
    p.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), ch / 2 - 0.5, ch / 2 - 0.5);
    p.setPen(Theme::textPrimary.resolve());
    kit::drawTabularText(p, capsule, text, capsuleFont, Qt::AlignHCenter);
    p.setClipping(false);
    paintBorder(p, w, h, light);
}

void SmoothnessActivityStrip::dragEdge(int index, double x) {
    if (state_.sootheDragHandle() != index) {
        model_.checkpoint();
        state_.setSootheDragHandle(index);
    }
    const double w = width();
    if (!(w > 0.0)) return;
    const double f = edgeDragHz(x, w);
    const settings::SettingsStore& s = model_.settings();
    if (index == 0) model_.setSootheFocus(f, s.sootheHighHz());
    else model_.setSootheFocus(s.sootheLowHz(), f);
}

void SmoothnessActivityStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    event->accept();
    pressAt_ = event->position();
    moved_ = false;
    std::vector<double> hz;
    for (const model::ResonanceNotch* n : markNotches()) hz.push_back(n->freqHz);
    const StripHit hit = smoothnessHit(pressAt_, width(), geometry(), hz);
    switch (hit.kind) {
    case StripHit::Kind::lowHandle:
    case StripHit::Kind::highHandle:
        gesture_ = Gesture::edge;
        dragEdge(hit.kind == StripHit::Kind::lowHandle ? 0 : 1, pressAt_.x());
        break;
    case StripHit::Kind::cutMark:
        gesture_ = Gesture::mark;
        pressedMark_ = hit.mark;
        pressedMarkID_ = QString::fromStdString(markNotches()[size_t(hit.mark)]->id);
        break;
    case StripHit::Kind::range: gesture_ = Gesture::range; break;
    case StripHit::Kind::none: gesture_ = Gesture::none; break;
    }
}

void SmoothnessActivityStrip::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    switch (gesture_) {
    case Gesture::edge:
        if (const std::optional<int> handle = state_.sootheDragHandle()) dragEdge(*handle, at.x());
        break;
    case Gesture::range: {
        if (!moved_ && isClick(pressAt_, at)) break;
        moved_ = true;
        if (!state_.sootheBandDragStart()) {
            model_.checkpoint();
            state_.setSootheBandDragStart(main::DragStart{model_.settings().sootheLowHz(), model_.settings().sootheHighHz()});
        }
        const double w = width();
        if (!(w > 0.0)) break;
        const auto [low, high] = movedRange(at.x() - pressAt_.x(), w, *state_.sootheBandDragStart());
        model_.setSootheFocus(low, high);
        break;
    }
    case Gesture::mark:
    case Gesture::none: break;
    }
}

void SmoothnessActivityStrip::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (gesture_ == Gesture::range && !moved_ && width() > 0) {
        const SmoothnessGeometry g = geometry();
        const int band = soloClickBand(pressAt_.x() - g.x0, g.x0, width());
        model_.settings().setSootheSoloBand(toggledSolo(model_.settings().sootheSoloBand(), band));
    } else if (gesture_ == Gesture::mark) {
        std::vector<double> hz;
        const std::vector<const model::ResonanceNotch*> notches = markNotches();
        for (const model::ResonanceNotch* n : notches) hz.push_back(n->freqHz);
        const StripHit hit = smoothnessHit(at, width(), geometry(), hz);
        if (hit.kind == StripHit::Kind::cutMark && hit.mark == pressedMark_ &&
            QString::fromStdString(notches[size_t(hit.mark)]->id) == pressedMarkID_) {
            const model::ResonanceNotch notch = *notches[size_t(hit.mark)];
            finish();
            model_.toggleResonanceListen(notch);
            return;
        }
    }
    finish();
}

void SmoothnessActivityStrip::finish() {
    gesture_ = Gesture::none;
    pressedMark_ = -1;
    pressedMarkID_.clear();
    if (state_.sootheDragHandle()) state_.setSootheDragHandle(std::nullopt);
    if (state_.sootheBandDragStart()) state_.setSootheBandDragStart(std::nullopt);
}

}  // namespace velmar::ui::studio::character
