#include "ui/viz/spectrum_analyzer_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::viz {

using playback::EQAnalyzerMode;

// The engine's sink and the clock's client: keeps the trace, registers with the clock while the
// view is active, and asks the view to paint on the ticks that should draw.
class SpectrumAnalyzerRenderer final : public playback::SpectrumTraceSink,
                                       public playback::DisplayClockClient,
                                       public std::enable_shared_from_this<SpectrumAnalyzerRenderer> {
public:
    SpectrumAnalyzerRenderer(SpectrumAnalyzerView* view, std::shared_ptr<playback::DisplayClockInterface> clock)
        : view_(view), clock_(std::move(clock)) {}
    ~SpectrumAnalyzerRenderer() override {
        if (registered_) clock().remove(this);
    }

    playback::DisplayClockInterface& clock() const {
        return clock_ ? *clock_ : static_cast<playback::DisplayClockInterface&>(playback::DisplayClock::shared());
    }

    void spectrumTraceDidUpdate(const std::vector<float>& pre, const std::vector<float>& post, double at) override {
        trace_.update(pre, post, at);
        refreshClockRegistration();
    }

    void displayClockTick(double at) override {
        const bool drawable = view_ && view_->drawable();
        if (trace_.acceptTick(at, clock().mediaTime(), drawable)) view_->update();
    }

    void refreshClockRegistration() {
        if (registered_ == trace_.active()) return;
        registered_ = trace_.active();
        if (!registered_) {
            clock().remove(this);
            return;
        }
        trace_.restartAt(clock().mediaTime());
        clock().add(shared_from_this());
        if (view_) view_->update();
    }

    void bind(playback::MonitoringControls& engine, std::optional<int> stem, bool meterWindow) {
        const std::shared_ptr<playback::SpectrumTraceSink> self = shared_from_this();
        const double now = clock().mediaTime();
        if (meterWindow) {
            // The window's sink is not readable back, so a rebind to the same engine is a no-op.
            if (bound_ == &engine && boundMeterWindow_) return;
            dropStem();
            bound_ = &engine;
            boundMeterWindow_ = true;
            engine.setMeterSpectrumSink(self);
            spectrumTraceDidUpdate({}, engine.singleBandColorSpectrumEnabled() ? engine.colorInputSpectrum()
                                                                            : engine.postEQSpectrum(), now);
            return;
        }
        if (!stem) {
            if (bound_ == &engine && !boundStem_ && !boundMeterWindow_) return;
            dropStem();
            bound_ = &engine;
            boundMeterWindow_ = false;
            engine.setSpectrumTraceSink(self);
            spectrumTraceDidUpdate(engine.preEQSpectrum(), engine.postEQSpectrum(), now);
            return;
        }
        if (bound_ == &engine && boundStem_ == stem) {
            auto it = engine.stemTraceSinkBox().find(*stem);
            if (it != engine.stemTraceSinkBox().end() && it->second.lock() == self) return;
        }
        dropStem();
        bound_ = &engine;
        boundMeterWindow_ = false;
        boundStem_ = stem;
        engine.stemTraceSinkBox()[*stem] = self;
        const auto spectra = engine.stemSpectra().find(*stem);
        spectrumTraceDidUpdate({}, spectra == engine.stemSpectra().end() ? std::vector<float>{} : spectra->second, now);
    }

    void dropStem() {
        if (bound_ && boundStem_) bound_->stemTraceSinkBox().erase(*boundStem_);
        boundStem_.reset();
    }

    QPointer<SpectrumAnalyzerView> view_;
    std::shared_ptr<playback::DisplayClockInterface> clock_;
    SpectrumTrace trace_;
    bool registered_ = false;
    playback::MonitoringControls* bound_ = nullptr;
    std::optional<int> boundStem_;
    bool boundMeterWindow_ = false;
};

SpectrumAnalyzerView::SpectrumAnalyzerView(QWidget* parent, std::shared_ptr<playback::DisplayClockInterface> clock)
    : QWidget(parent), renderer_(std::make_shared<SpectrumAnalyzerRenderer>(this, std::move(clock))) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    kit::repaintOnThemeChange(this);
}

SpectrumAnalyzerView::~SpectrumAnalyzerView() { renderer_->dropStem(); }

void SpectrumAnalyzerView::bind(playback::MonitoringControls& engine, std::optional<int> stem, bool meterWindow) {
    renderer_->bind(engine, stem, meterWindow);
}

void SpectrumAnalyzerView::setPresentation(EQAnalyzerMode mode, float referenceDB, bool active) {
    const bool changed = renderer_->trace_.updatePresentation(mode, referenceDB, active, renderer_->clock().mediaTime());
    renderer_->refreshClockRegistration();
    if (changed) update();
}

const SpectrumTrace& SpectrumAnalyzerView::trace() const { return renderer_->trace_; }
std::shared_ptr<playback::SpectrumTraceSink> SpectrumAnalyzerView::sink() const { return renderer_; }
bool SpectrumAnalyzerView::clockRegistered() const { return renderer_->registered_; }
std::optional<int> SpectrumAnalyzerView::boundStem() const { return renderer_->boundStem_; }

bool SpectrumAnalyzerView::drawable() const {
    return isVisible() && window() && SpectrumTrace::drawableSize(width(), height());
}

QPointF SpectrumAnalyzerView::plotPoint(const SpectrumPoint& p) const {
    const double w = std::max(1.0, width() - MARGIN_LEFT - MARGIN_RIGHT);
    const double h = std::max(1.0, height() - MARGIN_TOP - MARGIN_BOTTOM);
    return {MARGIN_LEFT + p.x * w, MARGIN_TOP + p.y * h};
}

namespace {
struct SpectrumViewStyle {
    double r, g, b, a, fillAlpha;
};
}  // namespace

void SpectrumAnalyzerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kit::Theme::insetWell.resolve(kit::ThemeState::instance().scheme()));
    if (!SpectrumTrace::drawableSize(width(), height())) return;
    ++framesDrawn_;
    const SpectrumTrace& trace = renderer_->trace_;
    const float eased = SpectrumTrace::ease(float(trace.interpolation(renderer_->clock().mediaTime())));
    painter.setRenderHint(QPainter::Antialiasing);
    const auto draw = [&](const SpectrumTraceSlots& slots, const SpectrumViewStyle& style) {
        if (slots.count() < 2) return;
        const std::vector<SpectrumPoint> fill = slots.blendedFill(eased);
        const std::vector<SpectrumPoint> line = slots.blendedLine(eased);
        // The fill strip alternates trace and baseline points: its outline is the trace forward
        // and the baseline back.
        QPainterPath area;
        area.moveTo(plotPoint(fill[0]));
        for (size_t i = 2; i < fill.size(); i += 2) area.lineTo(plotPoint(fill[i]));
        for (size_t i = fill.size() - 1; i < fill.size(); i -= 2) area.lineTo(plotPoint(fill[i]));
        area.closeSubpath();
        painter.fillPath(area, QColor::fromRgbF(float(style.r), float(style.g), float(style.b), float(style.fillAlpha)));
        QPolygonF polyline;
        polyline.reserve(qsizetype(line.size()));
        for (const SpectrumPoint& p : line) polyline << plotPoint(p);
        painter.setPen(QPen(QColor::fromRgbF(float(style.r), float(style.g), float(style.b), float(style.a)), 1.0));
        painter.drawPolyline(polyline);
        painter.setPen(Qt::NoPen);
    };
    switch (trace.mode()) {
        case EQAnalyzerMode::pre:
            draw(trace.pre(), {0.52, 0.46, 0.92, 0.68, 0.20});
            break;
        case EQAnalyzerMode::both:
            draw(trace.pre(), {0.72, 0.62, 1.00, 0.46, 0.15});
            draw(trace.post(), {0.32, 0.86, 0.65, 0.68, 0.20});
            break;
        case EQAnalyzerMode::post:
            draw(trace.post(), {0.32, 0.86, 0.65, 0.68, 0.20});
            break;
    }
}

}  // namespace velmar::ui::viz
