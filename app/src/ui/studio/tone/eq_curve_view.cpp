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
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        view_->paintCanvas(painter);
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

}  // namespace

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

EQCurveView::EQCurveView(QWidget* parent, std::shared_ptr<playback::DisplayClockInterface> clock) : QWidget(parent) {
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
    layoutChildren();
    refreshHandles();
    canvas_->update();
}

void EQCurveView::setLiveGainChanges(std::vector<float> dynEqGRLive) {
    if (dynEqGRLive == inputs_.dynEqGRLive) return;
    inputs_.dynEqGRLive = std::move(dynEqGRLive);
    canvas_->update();
}

QSize EQCurveView::sizeHint() const { return {640, static_cast<int>(std::lround(std::max(inputs_.plotHeight, 1.0)))}; }

void EQCurveView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
    refreshHandles();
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
        if (actions_.setBands) actions_.setBands(inputs_.bands);
        refreshHandles();
        canvas_->update();
        return;
    }
}

void EQCurveView::setDragging(std::optional<EQDragState> drag) {
    if (drag == dragging_) return;
    dragging_ = std::move(drag);
    refreshHandles();
    canvas_->update();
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
    scene.main = eqCurveSegments(response, [&](double f) { return dynEqReduction(dynEq, f, live, false); }, plot, range);
    if (dynEqGhostNeeded(dynEq, live)) {
        scene.ghost = eqCurveSegments(response, [&](double f) { return dynEqReduction(dynEq, f, live, true); }, plot, range);
    }
    scene.glowOpacity = glowOpacity(live);
    return scene;
}

void EQCurveView::drawContent(QPainter& p, const EQPlotScene& scene, kit::ColorScheme scheme) {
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

void EQCurveView::paintCanvas(QPainter& p) const {
    const kit::ColorScheme scheme = kit::ThemeState::instance().scheme();
    p.setClipPath(surfaceShape(QSizeF(size())));
    drawContent(p, scene(), scheme);
    if (const auto cross = crosshair()) {
        QPen pen(Theme::accent.withAlpha(0.18).toQColor(), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setDashPattern({4.0, 5.0});
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(pen);
        p.drawLine(cross->first);
        p.drawLine(cross->second);
    }
    for (const auto& entry : handles_) entry.second->paintNode(p);
    // A hairline edge around the surface.
    p.setClipping(false);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::hairline.resolve(scheme), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CORNER_RADIUS, CORNER_RADIUS);
}

}  // namespace velmar::ui::tone
