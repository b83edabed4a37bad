#include "ui/viz/spectrum_analyzer_view.h"

#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <array>

#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/viz/frame_flush.h"
#include "ui/viz/gl_programs.h"
#include "ui/viz/raster_bands.h"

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
        if (trace_.acceptTick(at, clock().mediaTime(), drawable)) view_->requestFrame();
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
        if (view_) view_->requestFrame();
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
    // The painter path's per-frame points and picture, kept so a frame allocates nothing once warm.
    std::vector<SpectrumPoint> fill_, line_;
    std::array<QPainterPath, 2> areas_;
    std::array<QPolygonF, 2> polylines_;
    QImage frame_;
};

namespace {
struct SpectrumViewStyle {
    double r, g, b, a, fillAlpha;
};

// The traces a mode draws, back to front, with their colours.
template <typename Draw>
void spectrum_view_each_trace(const SpectrumTrace& trace, const Draw& draw) {
    switch (trace.mode()) {
        case EQAnalyzerMode::pre:
            draw(trace.pre(), SpectrumViewStyle{0.52, 0.46, 0.92, 0.68, 0.20});
            break;
        case EQAnalyzerMode::both:
            draw(trace.pre(), SpectrumViewStyle{0.72, 0.62, 1.00, 0.46, 0.15});
            draw(trace.post(), SpectrumViewStyle{0.32, 0.86, 0.65, 0.68, 0.20});
            break;
        case EQAnalyzerMode::post:
            draw(trace.post(), SpectrumViewStyle{0.32, 0.86, 0.65, 0.68, 0.20});
            break;
    }
}
}  // namespace

// The GL path: the plot background cleared, each trace's fill as one triangle strip (its points
// already alternate trace and baseline) and its line as a line strip, blended over it. Opaque.
class SpectrumGlSurface final : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    explicit SpectrumGlSurface(SpectrumAnalyzerView* view) : QOpenGLWidget(view), view_(view) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool ready() const { return program_ != nullptr; }

protected:
    void initializeGL() override {
        initializeOpenGLFunctions();
        program_ = obtainGlProgram(context(), QString::fromLatin1(SPECTRUM_VERTEX_SHADER),
                                   QString::fromLatin1(SPECTRUM_FRAGMENT_SHADER), GlBlend::alpha);
    }

    void paintGL() override {
        const QColor back = kit::Theme::insetWell.resolve(kit::ThemeState::instance().scheme());
        glClearColor(back.redF(), back.greenF(), back.blueF(), 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!program_ || !SpectrumTrace::drawableSize(width(), height())) return;
        ++view_->framesDrawn_;
        const SpectrumTrace& trace = view_->trace();
        const float eased = SpectrumTrace::ease(float(trace.interpolation(view_->renderer_->clock().mediaTime())));
        const float ratio = float(devicePixelRatioF());
        const float w = float(std::max(1.0, width() - SpectrumAnalyzerView::MARGIN_LEFT - SpectrumAnalyzerView::MARGIN_RIGHT));
        const float h = float(std::max(1.0, height() - SpectrumAnalyzerView::MARGIN_TOP - SpectrumAnalyzerView::MARGIN_BOTTOM));
        program_->bind();
        program_->setUniformValue("plot", float(SpectrumAnalyzerView::MARGIN_LEFT) * ratio,
                                  float(SpectrumAnalyzerView::MARGIN_TOP) * ratio, w * ratio, h * ratio);
        program_->setUniformValue("viewport", float(width()) * ratio, float(height()) * ratio);
        const int point = program_->attributeLocation("point");
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        program_->enableAttributeArray(point);
        spectrum_view_each_trace(trace, [&](const SpectrumTraceSlots& slots, const SpectrumViewStyle& style) {
            if (slots.count() < 2) return;
            slots.blendedFillInto(eased, fill_);
            slots.blendedLineInto(eased, line_);
            program_->setUniformValue("color", float(style.r), float(style.g), float(style.b), float(style.fillAlpha));
            program_->setAttributeArray(point, GL_FLOAT, fill_.data(), 2);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(fill_.size()));
            program_->setUniformValue("color", float(style.r), float(style.g), float(style.b), float(style.a));
            program_->setAttributeArray(point, GL_FLOAT, line_.data(), 2);
            glDrawArrays(GL_LINE_STRIP, 0, GLsizei(line_.size()));
        });
        program_->disableAttributeArray(point);
        glDisable(GL_BLEND);
        program_->release();
    }

private:
    SpectrumAnalyzerView* view_;
    std::shared_ptr<QOpenGLShaderProgram> program_;
    std::vector<SpectrumPoint> fill_, line_;  // reused every frame
};

SpectrumAnalyzerView::SpectrumAnalyzerView(QWidget* parent, std::shared_ptr<playback::DisplayClockInterface> clock)
    : QWidget(parent), renderer_(std::make_shared<SpectrumAnalyzerRenderer>(this, std::move(clock))) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    kit::repaintOnThemeChange(this);
    if (gpuDrawingAvailable()) {
        gl_ = new SpectrumGlSurface(this);
        gl_->setGeometry(rect());
    }
}

bool SpectrumAnalyzerView::drawsWithGl() const { return gl_ != nullptr; }
QWidget* SpectrumAnalyzerView::glSurface() const { return gl_; }

void SpectrumAnalyzerView::requestFrame() {
    if (gl_) {
        gl_->update();
    } else {
        // The traces stay inside the plot (their points are clamped to it) and the margins are
        // plain ground: a new frame repaints the plot and its antialiased edge only.
        const QRectF plot(MARGIN_LEFT, MARGIN_TOP, std::max(1.0, width() - MARGIN_LEFT - MARGIN_RIGHT),
                          std::max(1.0, height() - MARGIN_TOP - MARGIN_BOTTOM));
        requestFrameThisTurn(this, plot.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(rect()));
    }
}

void SpectrumAnalyzerView::resizeEvent(QResizeEvent* event) {
    if (gl_) gl_->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

SpectrumAnalyzerView::~SpectrumAnalyzerView() { renderer_->dropStem(); }

void SpectrumAnalyzerView::bind(playback::MonitoringControls& engine, std::optional<int> stem, bool meterWindow) {
    renderer_->bind(engine, stem, meterWindow);
}

void SpectrumAnalyzerView::setPresentation(EQAnalyzerMode mode, float referenceDB, bool active) {
    const bool changed = renderer_->trace_.updatePresentation(mode, referenceDB, active, renderer_->clock().mediaTime());
    renderer_->refreshClockRegistration();
    if (changed) requestFrame();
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


// The painter path draws the whole view into an opaque picture of its own and copies that to the
// screen. The raster engine spreads every large antialiased fill over the global thread pool and
// waits for it, at a cost of many thread wake-ups a frame on the main thread; drawing the frame as
// one task on a pool thread (where the engine fills serially) takes those off the main thread and
// gives the same pixels. When no pool thread is free the frame is drawn here, as before. Only the
// asked-for rectangle is drawn and copied (a new frame asks for the plot): the picture keeps
// older pixels elsewhere, which no copy reads before they are drawn again.
void SpectrumAnalyzerView::paintEvent(QPaintEvent* event) {
    if (gl_) return;  // the GL surface covers the whole view
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty()) return;
    QImage& frame = renderer_->frame_;
    if (frame.size() != pixels || frame.devicePixelRatio() != ratio) {
        frame = QImage(pixels, QImage::Format_RGB32);
        frame.setDevicePixelRatio(ratio);
    }
    const QColor back = kit::Theme::insetWell.resolve(kit::ThemeState::instance().scheme());
    const bool drawable = SpectrumTrace::drawableSize(width(), height());
    // The traces' outlines, eased to now, are made here; the task only draws them.
    struct Trace {
        const QPainterPath* area;
        const QPolygonF* line;
        QColor fillColor, lineColor;
    };
    std::array<Trace, 2> traces{};
    size_t count = 0;
    if (drawable) {
        ++framesDrawn_;
        const SpectrumTrace& trace = renderer_->trace_;
        const float eased = SpectrumTrace::ease(float(trace.interpolation(renderer_->clock().mediaTime())));
        spectrum_view_each_trace(trace, [&](const SpectrumTraceSlots& slots, const SpectrumViewStyle& style) {
            if (slots.count() < 2) return;
            std::vector<SpectrumPoint>& fill = renderer_->fill_;
            std::vector<SpectrumPoint>& line = renderer_->line_;
            slots.blendedFillInto(eased, fill);
            slots.blendedLineInto(eased, line);
            // The fill strip alternates trace and baseline points: its outline is the trace
            // forward and the baseline back.
            QPainterPath& area = renderer_->areas_[count];
            area.clear();
            area.moveTo(plotPoint(fill[0]));
            for (size_t i = 2; i < fill.size(); i += 2) area.lineTo(plotPoint(fill[i]));
            for (size_t i = fill.size() - 1; i < fill.size(); i -= 2) area.lineTo(plotPoint(fill[i]));
            area.closeSubpath();
            QPolygonF& polyline = renderer_->polylines_[count];
            polyline.resize(qsizetype(line.size()));
            for (size_t i = 0; i < line.size(); ++i) polyline[qsizetype(i)] = plotPoint(line[i]);
            traces[count++] = {&area, &polyline,
                               QColor::fromRgbF(float(style.r), float(style.g), float(style.b), float(style.fillAlpha)),
                               QColor::fromRgbF(float(style.r), float(style.g), float(style.b), float(style.a))};
        });
    }
    const QRect dirty = event->rect().intersected(rect());
    if (dirty.isEmpty()) return;
    const auto draw = [&] {
        QPainter painter(&frame);
        painter.setClipRect(dirty);
        painter.fillRect(dirty, back);
        painter.setRenderHint(QPainter::Antialiasing);
        for (size_t t = 0; t < count; ++t) {
            painter.fillPath(*traces[t].area, traces[t].fillColor);
            painter.setPen(QPen(traces[t].lineColor, 1.0));
            painter.drawPolyline(*traces[t].line);
            painter.setPen(Qt::NoPen);
        }
    };
    QSemaphore done;
    if (QThreadPool::globalInstance()->tryStart([&] {
            draw();
            done.release();
        })) {
        done.acquire();
    } else {
        draw();
    }
    QPainter painter(this);
    drawInRowBands(painter, dirty, frame);
}

}  // namespace velmar::ui::viz
