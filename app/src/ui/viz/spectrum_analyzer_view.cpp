#include "ui/viz/spectrum_analyzer_view.h"

#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/viz/frame_flush.h"
#include "ui/viz/gl_programs.h"
#include "ui/viz/on_screen_watch.h"
#include "ui/viz/pool_hand_over.h"
#include "ui/kit/raster_bands.h"

namespace velmar::ui::viz {

using playback::EQAnalyzerMode;

// One painted state of the traces: each trace's fill outline and line in widget coordinates with
// its colours, and the view size they were made for.
struct SpectrumPainterFrame {
    size_t count = 0;
    std::array<QPainterPath, 2> areas;
    std::array<QPolygonF, 2> lines;
    std::array<QColor, 2> fillColors, lineColors;
    QSize size;
    bool valid = false;
};

namespace {

// Columns of the plot compared together when a frame looks for what it changed.
constexpr double spectrum_changed_column = 24.0;

// The area where two frames' pixels can differ: the whole plot (and its antialiased edge) when
// they are not comparable; otherwise, for each strip of columns, the rows between the highest and
// lowest point of every line segment that moved inside it, before and after, with room for the
// antialiased edges. A pixel under both fills, or above both lines, keeps its colour. That holds
// only where both frames' outlines span the column: a segment whose ends moved sideways (silent
// bins at either end gather at the last audible one, and spread out again when they sound) may
// uncover or cover ground below it, so its columns are changed down to the baseline.
std::vector<QRect> spectrum_changed_area(const SpectrumPainterFrame& a, const SpectrumPainterFrame& b, const QRect& plot) {
    bool comparable = a.valid && b.valid && a.size == b.size && a.count == b.count;
    for (size_t t = 0; comparable && t < a.count; ++t)
        comparable = a.lines[t].size() == b.lines[t].size() && a.fillColors[t] == b.fillColors[t] &&
                     a.lineColors[t] == b.lineColors[t];
    if (plot.isEmpty()) return {};
    if (!comparable) return {plot};
    const int columns = int(std::ceil(plot.width() / spectrum_changed_column));
    std::vector<double> top(size_t(columns), std::numeric_limits<double>::infinity());
    std::vector<double> bottom(size_t(columns), -std::numeric_limits<double>::infinity());
    const auto mark = [&](const QPointF& p, const QPointF& q, bool toBaseline) {
        const double left = std::min(p.x(), q.x()) - 2.0 - plot.left(), right = std::max(p.x(), q.x()) + 2.0 - plot.left();
        const int first = std::clamp(int(std::floor(left / spectrum_changed_column)), 0, columns - 1);
        const int last = std::clamp(int(std::floor(right / spectrum_changed_column)), 0, columns - 1);
        const double lowest = toBaseline ? double(plot.bottom()) : std::max(p.y(), q.y());
        for (int c = first; c <= last; ++c) {
            top[size_t(c)] = std::min({top[size_t(c)], p.y(), q.y()});
            bottom[size_t(c)] = std::max(bottom[size_t(c)], lowest);
        }
    };
    for (size_t t = 0; t < a.count; ++t) {
        const QPolygonF& before = a.lines[t];
        const QPolygonF& after = b.lines[t];
        for (qsizetype i = 0; i + 1 < before.size(); ++i) {
            if (before[i] == after[i] && before[i + 1] == after[i + 1]) continue;
            const bool sideways = before[i].x() != after[i].x() || before[i + 1].x() != after[i + 1].x();
            mark(before[i], before[i + 1], sideways);
            mark(after[i], after[i + 1], sideways);
        }
    }
    // Neighbouring strips join into one rectangle while that adds little area: every rectangle
    // costs a copy and a piece of the screen update of its own, and a region of many is slow to
    // build. The rectangles do not overlap.
    std::vector<QRect> changed;
    QRect run;
    int runArea = 0;
    for (int c = 0; c < columns; ++c) {
        if (!(top[size_t(c)] <= bottom[size_t(c)])) continue;
        const int y0 = int(std::floor(top[size_t(c)])) - 3, y1 = int(std::ceil(bottom[size_t(c)])) + 3;
        const int x0 = plot.left() + int(c * spectrum_changed_column);
        const QRect strip = QRect(x0, y0, int(spectrum_changed_column), y1 - y0 + 1).intersected(plot);
        if (strip.isEmpty()) continue;
        const int stripArea = strip.width() * strip.height();
        if (!run.isEmpty() && run.right() + 1 == strip.left()) {
            const QRect joined = run.united(strip);
            if (joined.width() * joined.height() <= (runArea + stripArea) * 3 / 2 + 1536) {
                run = joined;
                runArea += stripArea;
                continue;
            }
        }
        if (!run.isEmpty()) changed.push_back(run);
        run = strip;
        runArea = stripArea;
    }
    if (!run.isEmpty()) changed.push_back(run);
    return changed;
}

}  // namespace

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
        if (!onScreen_) {
            // Off screen the latest frame waits, unread, for the view's return.
            waiting_.pre = pre;
            waiting_.post = post;
            waiting_.at = at;
            waiting_.held = true;
            return;
        }
        trace_.update(pre, post, at);
        refreshClockRegistration();
    }

    void displayClockTick(double at) override {
        const bool drawable = view_ && view_->drawable();
        if (trace_.acceptTick(at, clock().mediaTime(), drawable)) view_->requestFrame();
    }

    // The view went off screen or came back: off screen it leaves the clock and reads no frames;
    // back, it takes the latest one and draws it.
    void screenChanged(bool onScreen) {
        if (onScreen == onScreen_) return;
        onScreen_ = onScreen;
        if (onScreen_ && waiting_.held) {
            waiting_.held = false;
            trace_.update(waiting_.pre, waiting_.post, waiting_.at);
        }
        const bool wasRegistered = registered_;
        refreshClockRegistration();
        // Registering asked for a frame itself; otherwise the picture may hold one from before.
        if (onScreen_ && registered_ == wasRegistered && view_) view_->requestFrame();
    }

    void refreshClockRegistration() {
        const bool wanted = trace_.active() && onScreen_;
        if (registered_ == wanted) return;
        registered_ = wanted;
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
    bool onScreen_ = false;
    // The latest frame that arrived off screen.
    struct {
        std::vector<float> pre, post;
        double at = 0.0;
        bool held = false;
    } waiting_;
    playback::MonitoringControls* bound_ = nullptr;
    std::optional<int> boundStem_;
    bool boundMeterWindow_ = false;
    // The painter path's per-frame points and picture, kept so a frame allocates nothing once warm.
    std::vector<SpectrumPoint> fill_, line_;
    // What the picture holds (drawn_) and the frame a display tick asked for (next_, until painted),
    // with the area where the two differ (unioned over the ticks since the last paint).
    SpectrumPainterFrame drawn_, next_;
    bool prepared_ = false;
    QRegion pending_;
    // The same area as the rectangles it was made of: far fewer than the region's bands, each a
    // copy of its own.
    std::vector<QRect> pendingRects_;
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
    screen_ = new OnScreenWatch(this);
    connect(screen_, &OnScreenWatch::changed, this, [this](bool onScreen) { renderer_->screenChanged(onScreen); });
    renderer_->screenChanged(screen_->onScreen());
}

bool SpectrumAnalyzerView::drawsWithGl() const { return gl_ != nullptr; }
QWidget* SpectrumAnalyzerView::glSurface() const { return gl_; }

void SpectrumAnalyzerView::requestFrame() {
    if (gl_) {
        gl_->update();
    } else {
        // The frame is made now, and only where it differs from the picture is repainted.
        SpectrumAnalyzerRenderer& r = *renderer_;
        makePainterFrame(r.next_);
        r.prepared_ = true;
        const std::vector<QRect> changed = devicePixelRatioF() == 1.0 ? spectrum_changed_area(r.drawn_, r.next_, plotArea())
                                                                       : std::vector<QRect>{plotArea()};
        if (changed.empty()) return;
        QRegion area;
        for (const QRect& rect : changed) area += rect;
        r.pending_ += area;
        r.pendingRects_.insert(r.pendingRects_.end(), changed.begin(), changed.end());
        requestFrameThisTurn(this, area);
    }
}

QRect SpectrumAnalyzerView::plotArea() const {
    // The traces stay inside the plot (their points are clamped to it) and the margins are plain
    // ground: a frame changes the plot and its antialiased edge only.
    const QRectF plot(MARGIN_LEFT, MARGIN_TOP, std::max(1.0, width() - MARGIN_LEFT - MARGIN_RIGHT),
                      std::max(1.0, height() - MARGIN_TOP - MARGIN_BOTTOM));
    return plot.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(rect());
}

void SpectrumAnalyzerView::makePainterFrame(SpectrumPainterFrame& frame) const {
    frame.count = 0;
    frame.size = size();
    frame.valid = true;
    if (!SpectrumTrace::drawableSize(width(), height())) return;
    SpectrumAnalyzerRenderer& r = *renderer_;
    const SpectrumTrace& trace = r.trace_;
    // The traces' outlines, eased to now.
    const float eased = SpectrumTrace::ease(float(trace.interpolation(r.clock().mediaTime())));
    spectrum_view_each_trace(trace, [&](const SpectrumTraceSlots& slots, const SpectrumViewStyle& style) {
        if (slots.count() < 2) return;
        std::vector<SpectrumPoint>& fill = r.fill_;
        std::vector<SpectrumPoint>& line = r.line_;
        slots.blendedFillInto(eased, fill);
        slots.blendedLineInto(eased, line);
        // The fill strip alternates trace and baseline points: its outline is the trace forward
        // and the baseline back.
        QPainterPath& area = frame.areas[frame.count];
        area.clear();
        area.moveTo(plotPoint(fill[0]));
        for (size_t i = 2; i < fill.size(); i += 2) area.lineTo(plotPoint(fill[i]));
        for (size_t i = fill.size() - 1; i < fill.size(); i -= 2) area.lineTo(plotPoint(fill[i]));
        area.closeSubpath();
        QPolygonF& polyline = frame.lines[frame.count];
        polyline.resize(qsizetype(line.size()));
        for (size_t i = 0; i < line.size(); ++i) polyline[qsizetype(i)] = plotPoint(line[i]);
        frame.fillColors[frame.count] =
            QColor::fromRgbF(float(style.r), float(style.g), float(style.b), float(style.fillAlpha));
        frame.lineColors[frame.count] = QColor::fromRgbF(float(style.r), float(style.g), float(style.b), float(style.a));
        ++frame.count;
    });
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
    // Off screen the change is drawn on the view's return.
    if (changed && screen_->onScreen()) requestFrame();
}

const SpectrumTrace& SpectrumAnalyzerView::trace() const { return renderer_->trace_; }
std::shared_ptr<playback::SpectrumTraceSink> SpectrumAnalyzerView::sink() const { return renderer_; }
bool SpectrumAnalyzerView::clockRegistered() const { return renderer_->registered_; }
std::optional<int> SpectrumAnalyzerView::boundStem() const { return renderer_->boundStem_; }

bool SpectrumAnalyzerView::drawable() const {
    // Scrolled away or covered, a view draws no frames (it repaints what it holds when exposed).
    // The watch's answer: it is worked out again on the turn after the view or an ancestor is
    // shown, hidden, moved or resized, and asking afresh on every tick cost more than the tick.
    // (A widget shown lies in a window that is shown; asking for the window as well walked up
    // through every ancestor on every tick, the most of a tick's cost.)
    return isVisible() && SpectrumTrace::drawableSize(width(), height()) && screen_->onScreen();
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
// gives the same pixels. When no pool thread is free the frame is drawn here, as before.
//
// The picture always holds one whole frame (`drawn_`). A display tick's frame is drawn where it
// differs from that one (and wherever the screen asks), so the picture then holds the new frame
// whole; only the asked-for area is copied to the screen. A repaint between ticks copies the
// frame on screen from the picture, or draws a frame made now when the whole plot is asked for.
void SpectrumAnalyzerView::paintEvent(QPaintEvent* event) {
    if (gl_) return;  // the GL surface covers the whole view
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty()) return;
    SpectrumAnalyzerRenderer& r = *renderer_;
    QImage& frame = r.frame_;
    QRegion draw = event->region().intersected(rect());
    if (frame.size() != pixels || frame.devicePixelRatio() != ratio) {
        frame = QImage(pixels, QImage::Format_RGB32);
        frame.setDevicePixelRatio(ratio);
        r.drawn_.valid = false;
    }
    const bool fresh = !r.drawn_.valid || r.drawn_.size != size();
    // A new picture, or one of another size, is drawn whole.
    if (fresh) draw = QRegion(rect());
    // (A region that does not bound the plot cannot cover it: the usual repaint under the EQ
    // curve, a strip of the plot, skips the subtraction of regions.)
    const QRect plot = plotArea();
    if (fresh || plot.isEmpty() || (draw.boundingRect().contains(plot) && (QRegion(plot) - draw).isEmpty())) {
        // The whole plot is drawn: a frame made now.
        makePainterFrame(r.next_);
        r.prepared_ = true;
    }
    if (draw.isEmpty()) return;
    QPainter painter(this);
    const QRegion asked = event->region().intersected(rect());
    if (!r.prepared_) {
        // No new frame: the picture holds the one on screen whole, so a repaint the system asks
        // for (a widget over the plot that repainted, an expose) is a copy. Filling the traces
        // again there cost a whole fill per pass under an EQ node drag.
        kit::drawInRowBands(painter, asked, frame);
        return;
    }
    draw += r.pending_;
    const SpectrumPainterFrame& shown = r.next_;
    if (SpectrumTrace::drawableSize(width(), height())) ++framesDrawn_;
    const QColor back = kit::Theme::insetWell.resolve(kit::ThemeState::instance().scheme());
    const auto paint = [&] {
        QPainter picture(&frame);
        picture.setClipRegion(draw);
        picture.fillRect(draw.boundingRect(), back);
        picture.setRenderHint(QPainter::Antialiasing);
        for (size_t t = 0; t < shown.count; ++t) {
            picture.fillPath(shown.areas[t], shown.fillColors[t]);
            picture.setPen(QPen(shown.lineColors[t], 1.0));
            picture.drawPolyline(shown.lines[t]);
            picture.setPen(Qt::NoPen);
        }
    };
    runOnPoolThreadAndWait(paint);
    if (asked == r.pending_) {
        for (const QRect& area : r.pendingRects_) kit::drawInRowBands(painter, area, frame);
    } else {
        kit::drawInRowBands(painter, asked, frame);
    }
    std::swap(r.drawn_, r.next_);
    r.prepared_ = false;
    r.pending_ = QRegion();
    r.pendingRects_.clear();
}

}  // namespace velmar::ui::viz
