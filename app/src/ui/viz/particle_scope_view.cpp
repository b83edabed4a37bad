#include "ui/viz/particle_scope_view.h"

#include <QMetaObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "playback/monitoring/paced_display_ticks.h"
#include "ui/kit/text.h"
#include "ui/viz/frame_flush.h"
#include "ui/viz/gl_programs.h"
#include "ui/kit/raster_bands.h"
#include "ui/viz/on_screen_watch.h"
#include "ui/viz/pool_hand_over.h"

namespace velmar::ui::viz {

namespace {

struct ParticleScopePass {
    double sizeFactor, opacity, softness;
};
constexpr std::array<ParticleScopePass, 3> particle_scope_passes{{{3.55, 0.075, 1.0}, {1.85, 0.28, 0.52}, {1.0, 1.0, 0.0}}};
constexpr int particle_scope_sprite_px = 32;  // sprites are drawn scaled from this size

double particle_scope_smoothstep(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

QColor particle_scope_mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// The painter-path scopes (main thread only), so that one request composes every frame due.
std::vector<ParticleScopeView*>& particle_scope_views() {
    static std::vector<ParticleScopeView*> views;
    return views;
}

}  // namespace

// The feed hub's receiver and the clock's paced job; the view owns it, the hub holds it weakly.
// The job runs on the display clock's beats of its frame rate, the beats every other job of that
// pace (the meters, the waveform, the tiles' readouts) draws on, so a scope's frame shares their
// pass and screen flush rather than taking a tick between them.
class ParticleScopeRenderer final : public playback::StereoScopeFrameSink,
                                    public std::enable_shared_from_this<ParticleScopeRenderer> {
public:
    ParticleScopeRenderer(ParticleScopeView* view, std::shared_ptr<playback::DisplayClockInterface> clock)
        : view_(view), clock_(std::move(clock)) {}
    ~ParticleScopeRenderer() override { leave(); }

    playback::DisplayClockInterface& clock() const {
        return clock_ ? *clock_ : static_cast<playback::DisplayClockInterface&>(playback::DisplayClock::shared());
    }
    void ingest(const std::vector<playback::StereoScopeSample>& samples, double at) override {
        // Off screen nothing shows the frame: it is not taken.
        if (view_ && view_->onScreen_) model_.ingest(samples, at);
    }
    void tick() {
        if (!view_ || !view_->drawable() || !model_.animating(clock().mediaTime())) return;
        view_->requestFrame();
    }
    // The frame rate the view draws at: its settings' on the GL path, at most the painter's cap
    // on the painter path.
    void followFrameRate() {
        if (!view_) return;
        const int fps = std::max(1, view_->gl_ ? view_->settings_.framesPerSecond
                                               : std::min(view_->settings_.framesPerSecond, ParticleScopeView::PAINTER_MAX_FPS));
        if (ticks_ && fps == fps_) return;
        fps_ = fps;
        if (ticks_) ticks_->stop();
        ticks_ = std::make_unique<playback::PacedDisplayTicks>(1.0 / fps, [this](double) { tick(); }, clock_);
        if (registered_) ticks_->start();
    }
    void refreshRegistration() {
        const bool want = model_.active() && view_ && view_->onScreen_;
        if (want == registered_) return;
        registered_ = want;
        followFrameRate();
        if (want) {
            ticks_->start();
            if (view_) view_->requestFrame();
        } else if (ticks_) {
            ticks_->stop();
        }
    }
    void leave() {
        if (ticks_) ticks_->stop();
        registered_ = false;
        view_ = nullptr;
    }

    ParticleScopeView* view_;
    std::shared_ptr<playback::DisplayClockInterface> clock_;
    ParticleScopeModel model_;
    std::unique_ptr<playback::PacedDisplayTicks> ticks_;
    int fps_ = 0;
    bool registered_ = false;
};

// The GL path: the tile's ground and the guides through QPainter, then every particle as a point
// sprite in three passes (halo, glow, core) added together (ink over paper in the light look).
// Opaque; the vertex buffer is kept from frame to frame.
class ParticleScopeGlSurface final : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    explicit ParticleScopeGlSurface(ParticleScopeView* view) : QOpenGLWidget(view), view_(view) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void initializeGL() override {
        initializeOpenGLFunctions();
        program_ = obtainGlProgram(context(), QString::fromLatin1(PARTICLE_VERTEX_SHADER),
                                   QString::fromLatin1(PARTICLE_FRAGMENT_SHADER), GlBlend::additive);
    }

    void paintGL() override {
        const ParticleScopeSettings& settings = view_->settings_;
        QPainter p(this);
        // The ground and guides as one picture, drawn when the size or look changes (uploaded
        // once, then a single textured quad a frame).
        p.drawPixmap(0, 0, view_->guidesPicture(view_->devicePixelRatioF()));
        p.setRenderHint(QPainter::Antialiasing);
        ParticleScopeModel& model = view_->renderer_->model_;
        const double now = view_->renderer_->clock().mediaTime();
        const auto particles = model.particles();
        if (program_ && !particles.empty() && width() >= 8 && height() >= 8) {
            ++view_->framesDrawn_;
            drawParticles(p, model, particles, now, settings);
            if (model.releaseAfterBloom(now)) update();
        }
    }

private:
    void drawParticles(QPainter& p, const ParticleScopeModel& model, std::span<const ScopeParticle> particles, double now,
                       const ParticleScopeSettings& settings) {
        const double ratio = devicePixelRatioF();
        const double zoom = model.zoom();
        const double half = std::min(width(), height()) / 2.0;
        const double cx = width() / 2.0, cy = height() / 2.0;
        vertices_.resize(particles.size() * 6);
        float* v = vertices_.data();
        const ScopeParticlePlacer placer(zoom, 1.0);
        for (const ScopeParticle& particle : particles) {
            const ScopeParticlePlace place = placer(particle.mid, particle.side);
            const double edge = 0.72 + 0.28 * (1.0 - particle_scope_smoothstep(0.92, 0.995, place.radius));
            *v++ = float((cx + place.x * half) * ratio);
            *v++ = float((cy - place.y * half) * ratio);
            *v++ = particle.age;
            *v++ = float(std::min(place.magnitude, 1.0));
            *v++ = particle.clipped > 0.5f ? 1.0f : 0.0f;
            *v++ = float(edge);
        }
        const double swell = ParticleScopeModel::pointSize(1.0, model.pauseProgress(now), 0.0) / 0.88;
        p.beginNativePainting();
        glEnable(GL_BLEND);
        // Light on dark adds up; ink on paper covers.
        if (settings.paper) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        }
        constexpr GLenum programPointSize = 0x8642;  // GL_PROGRAM_POINT_SIZE / GL_VERTEX_PROGRAM_POINT_SIZE
        constexpr GLenum pointSprite = 0x8861;       // GL_POINT_SPRITE (always on in core profiles)
        glEnable(programPointSize);
        if (context()->format().profile() != QSurfaceFormat::CoreProfile) glEnable(pointSprite);
        program_->bind();
        program_->setUniformValue("viewport", float(width() * ratio), float(height() * ratio));
        program_->setUniformValue("basePixels", float(settings.pointSize * 1.6 * ratio * swell));
        program_->setUniformValue("color", float(settings.color.redF()), float(settings.color.greenF()),
                                  float(settings.color.blueF()));
        program_->setUniformValue("paper", settings.paper ? 1.0f : 0.0f);
        program_->setUniformValue("opacity", float(model.globalOpacity(now)));
        const int position = program_->attributeLocation("position");
        const int info = program_->attributeLocation("info");
        program_->enableAttributeArray(position);
        program_->enableAttributeArray(info);
        program_->setAttributeArray(position, GL_FLOAT, vertices_.data(), 2, 6 * sizeof(float));
        program_->setAttributeArray(info, GL_FLOAT, vertices_.data() + 2, 4, 6 * sizeof(float));
        for (const ParticleScopePass& pass : particle_scope_passes) {
            program_->setUniformValue("pass", float(pass.sizeFactor), float(pass.opacity), float(pass.softness));
            glDrawArrays(GL_POINTS, 0, GLsizei(particles.size()));
        }
        program_->disableAttributeArray(position);
        program_->disableAttributeArray(info);
        program_->release();
        glDisable(programPointSize);
        glDisable(GL_BLEND);
        p.endNativePainting();
    }

    ParticleScopeView* view_;
    std::shared_ptr<QOpenGLShaderProgram> program_;
    std::vector<float> vertices_;  // x, y, age, energy, clipped, edge per particle
};

ParticleScopeView::ParticleScopeView(QWidget* parent, std::shared_ptr<playback::DisplayClockInterface> clock)
    : QWidget(parent), renderer_(std::make_shared<ParticleScopeRenderer>(this, std::move(clock))) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (gpuDrawingAvailable()) {
        gl_ = new ParticleScopeGlSurface(this);
        gl_->setGeometry(rect());
    }
    screen_ = new OnScreenWatch(this);
    QObject::connect(screen_, &OnScreenWatch::changed, this, [this](bool on) { followScreen(on); });
    renderer_->model_.setBudget(settings_.particleBudget);
    renderer_->followFrameRate();
    if (!gl_) particle_scope_views().push_back(this);
}

void ParticleScopeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Frames given now are taken (the scope is being shown); the watch works the answer out on
    // the next turn (a show reaches the view before its ancestors' layouts have placed it) and the
    // scope follows it then, keeping its last frame.
    followScreen(true);
    QMetaObject::invokeMethod(this, [this] { followScreen(screen_->onScreen()); }, Qt::QueuedConnection);
}

void ParticleScopeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    framePrepared_ = false;
    followScreen(false);
}

void ParticleScopeView::followScreen(bool onScreen) {
    if (onScreen == onScreen_) return;
    onScreen_ = onScreen;
    renderer_->refreshRegistration();
    if (onScreen) requestFrame();
}

bool ParticleScopeView::drawsWithGl() const { return gl_ != nullptr; }
QWidget* ParticleScopeView::glSurface() const { return gl_; }

void ParticleScopeView::requestFrame() {
    if (gl_) {
        gl_->update();
        return;
    }
    // A composed frame is made now, away from this thread, and changes only where the last frame's
    // points were and where the new ones go.
    if (const std::optional<double> extent = composedExtent()) {
        if (!composedNow(*extent)) composeAway(*extent);
        framePrepared_ = true;
        requestFrameThisTurn(this, (frameBounds_ | drawnBounds_) & rect());
        return;
    }
    requestFrameThisTurn(this, rect());
}

std::optional<double> ParticleScopeView::composedExtent() {
    const ParticleScopeModel& model = renderer_->model_;
    if (width() < 8 || height() < 8) return std::nullopt;
    const double swell = ParticleScopeModel::pointSize(1.0, model.pauseProgress(renderer_->clock().mediaTime()), 0.0) / 0.88;
    // Asked once: the ratio is looked up through the window at the top of the tree, and every
    // scope asks on every beat.
    const double ratio = devicePixelRatioF();
    if (!composes(swell, ratio)) return std::nullopt;
    if (spriteRatio_ != ratio) buildSprites(ratio);
    guidesPicture(ratio);
    return spritePixels_ / ratio * swell;
}

bool ParticleScopeView::composes(double swell, double ratio) const {
    return !settings_.paper && ratio == 1.0 && !(swell > 1.0001);
}

void ParticleScopeView::composeAway(double extent) {
    struct Job {
        ParticleScopeView* view;
        double extent;
        QSize size;
    };
    std::vector<Job> jobs{{this, extent, size()}};
    // The other scopes of a field draw on this beat: their frames go in the same hand-over (each
    // costs this thread a wake-up and a wait).
    for (ParticleScopeView* other : particle_scope_views()) {
        if (other == this || !other->renderer_->registered_ || !other->drawable() ||
            !other->renderer_->model_.animating(other->renderer_->clock().mediaTime()))
            continue;
        const std::optional<double> otherExtent = other->composedExtent();
        if (otherExtent && !other->composedNow(*otherExtent)) jobs.push_back({other, *otherExtent, other->size()});
    }
    // Plain loops over the models, the sprites and the pictures, which nothing else touches while
    // this thread waits: a pool thread takes the frames' cost off the main thread, to the same bits.
    const auto compose = [&] {
        for (const Job& job : jobs) job.view->composeFrame(job.extent, job.size);
    };
    runOnPoolThreadAndWait(compose);
}

ParticleScopeView::PlacementKey ParticleScopeView::placementKey(double extent, QSize size) const {
    const ParticleScopeModel& model = renderer_->model_;
    return {model.count(), model.generation(), model.zoom(), std::min(size.width(), size.height()) / 2.0, extent, size};
}

bool ParticleScopeView::composedNow(double extent) const {
    return frameComposed_ && composedKey_ == ComposedKey{placementKey(extent, size()), guidesImage_.cacheKey(), spritesMade_};
}

void ParticleScopeView::composeFrame(double extent, QSize size) {
    const std::vector<PlacedPoint>& points = placedPoints(extent, size);
    const ComposedKey key{placedKey_, guidesImage_.cacheKey(), spritesMade_};
    if (frameComposed_ && key == composedKey_) return;
    const QRect whole(QPoint(0, 0), size);
    if (frame_.size() != guidesImage_.size() || frame_.format() != guidesImage_.format() || !frameComposed_ ||
        key.guides != composedKey_.guides) {
        frame_ = guidesImage_.copy();
    } else {
        // Outside the last frame's points the picture holds the guides alone already: only there
        // are they put back.
        const QRect area = frameBounds_ & whole;
        const size_t rowBytes = size_t(area.width()) * sizeof(QRgb);
        const qsizetype offset = area.left() * qsizetype(sizeof(QRgb));
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memcpy(frame_.scanLine(y) + offset, guidesImage_.constScanLine(y) + offset, rowBytes);
    }
    const double opacity = 1.0;  // a composed frame is never faded as a whole (no bloom)
    splats_.resize(points.size());
    ParticleScopeSplat* out = splats_.data();
    for (const PlacedPoint& point : points)
        *out++ = {&composedSprites_[point.level][point.energy][point.clipped], QPointF(point.x, point.y),
                  point.edge < 0.99 ? opacity * point.edge : opacity};
    particleScopeAddSprites(frame_, splats_);
    frameBounds_ = placedBounds_;
    composedKey_ = key;
    frameComposed_ = true;
}

const std::vector<ParticleScopeView::PlacedPoint>& ParticleScopeView::placedPoints(double extent, QSize size) {
    const PlacementKey key = placementKey(extent, size);
    if (placedValid_ && key == placedKey_) return placed_;
    const auto particles = renderer_->model_.particles();
    const double half = key.half;
    placedKey_ = key;
    placedValid_ = true;
    placed_.resize(particles.size());
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    places_.resize(particles.size());
    ScopeParticlePlacer(key.zoom, 1.0).placeAll(particles, places_.data());
    PlacedPoint* out = placed_.data();
    const ScopeParticlePlace* places = places_.data();
    double left = std::numeric_limits<double>::infinity(), right = -left, top = left, bottom = -left;
    for (const ScopeParticle& particle : particles) {
        const ScopeParticlePlace& place = *places++;
        // Inside 0.92 of the radius the fade is nothing (the smoothstep's 0, to the bit).
        out->edge = place.radius <= 0.92 ? 0.72 + 0.28 * 1.0 : 0.72 + 0.28 * (1.0 - particle_scope_smoothstep(0.92, 0.995, place.radius));
        out->level = quint8(std::clamp(static_cast<int>(particle.age * LEVELS), 0, LEVELS - 1));
        out->energy = quint8(std::clamp(static_cast<int>(std::min(place.magnitude, 1.0) * ENERGIES), 0, ENERGIES - 1));
        out->clipped = particle.clipped > 0.5f ? 1 : 0;
        out->x = centre.x() + place.x * half - extent / 2;
        out->y = centre.y() - place.y * half - extent / 2;
        left = std::min(left, out->x);
        right = std::max(right, out->x);
        top = std::min(top, out->y);
        bottom = std::max(bottom, out->y);
        ++out;
    }
    placedBounds_ = {};
    if (!placed_.empty()) {
        const QPoint topLeft(int(std::floor(left)) - 1, int(std::floor(top)) - 1);
        const QPoint bottomRight(int(std::ceil(right)) + spritePixels_ + 1, int(std::ceil(bottom)) + spritePixels_ + 1);
        placedBounds_ = QRect(topLeft, bottomRight) & QRect(QPoint(0, 0), size);
    }
    return placed_;
}

void ParticleScopeView::resizeEvent(QResizeEvent* event) {
    if (gl_) gl_->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

ParticleScopeView::~ParticleScopeView() {
    std::erase(particle_scope_views(), this);
    renderer_->leave();
}

void ParticleScopeView::bind(playback::StereoScopeFeedHub& hub, playback::StereoImageBand band) {
    hub.registerSink(renderer_, static_cast<int>(band));
}

void ParticleScopeView::setSettings(const ParticleScopeSettings& settings) {
    // The same settings again draw the same frame: no repaint.
    if (settings == settings_) return;
    const bool look = settings.color != settings_.color || settings.paper != settings_.paper;
    settings_ = settings;
    renderer_->model_.setBudget(settings.particleBudget);
    renderer_->followFrameRate();
    if (look) spriteRatio_ = 0.0;
    if (gl_) gl_->update();
    update();
}

void ParticleScopeView::setPresentation(bool active, bool playing) {
    const bool redraw = renderer_->model_.setPresentation(active, playing, renderer_->clock().mediaTime());
    renderer_->refreshRegistration();
    if (redraw) {
        if (gl_) gl_->update();
        update();
    }
}

const ParticleScopeModel& ParticleScopeView::model() const { return renderer_->model_; }
std::shared_ptr<playback::StereoScopeFrameSink> ParticleScopeView::sink() const { return renderer_; }
bool ParticleScopeView::clockRegistered() const { return renderer_->registered_; }

// A visible widget is in a shown window (window() is never null; it walks the whole parent chain,
// and this is asked of every scope on every beat).
bool ParticleScopeView::drawable() const { return isVisible() && width() >= 8 && height() >= 8; }

QColor ParticleScopeView::tileColor(bool paper) {
    return paper ? QColor::fromRgbF(0.988f, 0.984f, 0.996f) : QColor::fromRgbF(0.028f, 0.026f, 0.048f);
}

void ParticleScopeView::drawGuides(QPainter& p, QSizeF size, bool paper) {
    const double cx = size.width() / 2, cy = size.height() / 2;
    const double r = std::min(size.width(), size.height()) * 0.46;
    const QColor ink = paper ? QColor::fromRgbF(0.13f, 0.11f, 0.17f) : QColor(Qt::white);
    const auto inked = [&](double opacity) {
        QColor c = ink;
        c.setAlphaF(float(opacity));
        return c;
    };
    const double ring = paper ? 0.16 : 0.1;
    p.setBrush(Qt::NoBrush);
    for (const double f : {0.5, 0.75, 1.0}) {
        p.setPen(QPen(inked(ring * (f == 1.0 ? 1.0 : 0.55)), f == 1.0 ? 0.7 : 0.45));
        p.drawEllipse(QPointF(cx, cy), r * f, r * f);
    }
    struct Axis {
        double dx, dy;
        bool main;
    };
    for (const Axis a : {Axis{0, 1, true}, Axis{1, 0, true}, Axis{0.707, 0.707, false}, Axis{-0.707, 0.707, false}}) {
        p.setPen(QPen(inked(a.main ? (paper ? 0.3 : 0.16) : (paper ? 0.16 : 0.1)), a.main ? 0.7 : 0.5));
        p.drawLine(QPointF(cx - r * a.dx, cy + r * a.dy), QPointF(cx + r * a.dx, cy - r * a.dy));
    }
    p.setFont(kit::kitFont(7, QFont::Black));
    p.setPen(inked(paper ? 0.3 : 0.16));
    const auto label = [&](QPointF at, const QString& text) { p.drawText(QRectF(at.x() - 8, at.y() - 6, 16, 12), Qt::AlignCenter, text); };
    label({cx, cy - 1.08 * r}, QStringLiteral("M"));
    label({cx - 0.78 * r, cy - 0.78 * r}, QStringLiteral("L"));
    label({cx + 0.78 * r, cy - 0.78 * r}, QStringLiteral("R"));
}

// Each sprite is one point's whole picture at one freshness and energy level: the halo, glow and
// core passes added together at their own sizes (all three sit on the same point and add up, so
// one blit per point gives the three passes), tinted toward white (dark look) or darker ink
// (paper) as it gets hotter, or the danger red when clipped. Sprites are made at device pixel
// size, so drawing is an unscaled blit.
void ParticleScopeView::buildSprites(double ratio) {
    spriteRatio_ = ratio;
    ++spritesMade_;
    const QColor danger = QColor::fromRgbF(1.0f, 0.22f, 0.28f);
    const QColor& c = settings_.color;
    const double paper = settings_.paper ? 1.0 : 0.0;
    // Pixel diameters of the passes for a mid-energy point (the energy factor 0.88 ... 1.1).
    const double base = settings_.pointSize * 1.6 * ratio;
    spritePixels_ = std::max(3, static_cast<int>(std::ceil(base * particle_scope_passes[0].sizeFactor * 1.1)));
    const int px = spritePixels_;
    for (int level = 0; level < LEVELS; ++level) {
        const double freshness = std::pow((level + 0.5) / LEVELS, 1.28);
        for (int band = 0; band < ENERGIES; ++band) {
            const double energy = (band + 0.5) / ENERGIES;
            const double sizeFactor = 0.88 + energy * 0.22;
            for (int clipped = 0; clipped < 2; ++clipped) {
                QImage sprite(px, px, QImage::Format_ARGB32_Premultiplied);
                sprite.fill(Qt::transparent);
                for (int y = 0; y < px; ++y) {
                    auto* line = reinterpret_cast<QRgb*>(sprite.scanLine(y));
                    for (int x = 0; x < px; ++x) {
                        const double dist = std::hypot(x + 0.5 - px / 2.0, y + 0.5 - px / 2.0);
                        double red = 0, green = 0, blue = 0, alphaSum = 0;
                        for (const ParticleScopePass& pass : particle_scope_passes) {
                            const double radius = base * pass.sizeFactor * sizeFactor / 2.0;
                            const double r = dist / std::max(radius, 0.5);
                            if (r > 1.0) continue;
                            const double sigma = 9.2 + (2.15 - 9.2) * pass.softness;
                            const double gauss = std::exp(-r * r * sigma);
                            const double heat = std::clamp(freshness * 0.5 + energy * 0.38 + gauss * (1 - pass.softness) * 0.42, 0.0, 1.0);
                            const QColor hot = particle_scope_mix(c, Qt::white, heat * 0.58);
                            const QColor ink = particle_scope_mix(QColor::fromRgbF(float(c.redF() * 0.42), float(c.greenF() * 0.42), float(c.blueF() * 0.42)),
                                                                  QColor::fromRgbF(float(c.redF() * 0.18), float(c.greenF() * 0.18), float(c.blueF() * 0.18)), heat);
                            QColor tint = particle_scope_mix(hot, ink, paper);
                            if (clipped) tint = danger;
                            const double alpha = (0.045 + freshness * 0.58 + energy * 0.22) * gauss * pass.opacity * (1 + 0.45 * paper) *
                                                 particle_scope_smoothstep(0.0015, 0.010, energy + freshness * 0.004);
                            red += tint.redF() * alpha;
                            green += tint.greenF() * alpha;
                            blue += tint.blueF() * alpha;
                            alphaSum += alpha;
                        }
                        const double a = std::min(alphaSum, 1.0);
                        const double k = alphaSum > 1.0 ? 1.0 / alphaSum : 1.0;
                        line[x] = qRgba(int(std::min(red * k, 1.0) * 255 + 0.5), int(std::min(green * k, 1.0) * 255 + 0.5),
                                        int(std::min(blue * k, 1.0) * 255 + 0.5), int(a * 255 + 0.5));
                    }
                }
                // The composed frames' copy, widened with clear pixels to whole groups of four:
                // each row is then added four pixels at a time with no pixel left to add alone
                // (adding a clear pixel changes nothing).
                QImage padded((px + 3) / 4 * 4, px, QImage::Format_ARGB32_Premultiplied);
                padded.fill(Qt::transparent);
                for (int y = 0; y < px; ++y) std::memcpy(padded.scanLine(y), sprite.constScanLine(y), size_t(px) * sizeof(QRgb));
                composedSprites_[static_cast<size_t>(level)][static_cast<size_t>(band)][static_cast<size_t>(clipped)] =
                    ParticleScopeSprite(padded);
                sprite.setDevicePixelRatio(ratio);
                sprites_[static_cast<size_t>(level)][static_cast<size_t>(band)][static_cast<size_t>(clipped)] = sprite;
            }
        }
    }
}

const QPixmap& ParticleScopeView::guidesPicture(double ratio) {
    if (guides_.isNull() || guides_.deviceIndependentSize() != QSizeF(size()) || guides_.devicePixelRatio() != ratio ||
        guidesPaper_ != settings_.paper) {
        guides_ = QPixmap((QSizeF(size()) * ratio).toSize());
        guides_.setDevicePixelRatio(ratio);
        guides_.fill(tileColor(settings_.paper));
        QPainter g(&guides_);
        g.setRenderHint(QPainter::Antialiasing);
        drawGuides(g, size(), settings_.paper);
        g.end();
        guidesPaper_ = settings_.paper;
        // Opaque (the ground fills the tile): copied to the screen as plain rows, not blended. The
        // sprites' additions leave its alpha bytes at full.
        guidesImage_ = guides_.toImage().convertToFormat(QImage::Format_RGB32);
    }
    return guides_;
}

namespace {
// Each byte of `d` plus the same byte of `s`, at most 255.
inline uint particle_scope_add_saturated(uint d, uint s) {
    uint rb = (d & 0xff00ffu) + (s & 0xff00ffu);
    uint ag = ((d >> 8) & 0xff00ffu) + ((s >> 8) & 0xff00ffu);
    rb |= 0x1000100u - ((rb >> 8) & 0x10001u);
    ag |= 0x1000100u - ((ag >> 8) & 0x10001u);
    return (rb & 0xff00ffu) | ((ag & 0xff00ffu) << 8);
}

// x·a + y·b over 255 in two channels at a time, rounded as the painter rounds.
inline uint particle_scope_mix(uint x, uint a, uint y, uint b) {
    uint t = (x & 0xff00ffu) * a + (y & 0xff00ffu) * b;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    uint u = ((x >> 8) & 0xff00ffu) * a + ((y >> 8) & 0xff00ffu) * b;
    u = u + ((u >> 8) & 0xff00ffu) + 0x800080u;
    u &= 0xff00ff00u;
    return u | t;
}

// One row of `count` pixels: each byte of `d` plus the same byte of `s`, at most 255.
inline void particle_scope_add_row(uint* d, const uint* s, int count) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= count; x += 4) {
        const __m128i sum = _mm_adds_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), sum);
    }
#endif
    for (; x < count; ++x) d[x] = particle_scope_add_saturated(d[x], s[x]);
}

// The same row added at `constAlpha` (1…254 of 255): the sum mixed with what was there. A pixel
// whose sprite is empty mixes with itself and keeps its value exactly.
void particle_scope_add_row_faded(uint* d, const uint* s, int count, uint constAlpha) {
    const uint rest = 255 - constAlpha;
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi16(short(constAlpha));
    const __m128i others = _mm_set1_epi16(short(rest));
    const __m128i half = _mm_set1_epi16(0x80);
    // x·a + y·b over 255 per byte, in 16-bit lanes: (t + (t >> 8) + 0x80) >> 8, as the scalar form.
    const auto mix = [&](__m128i sum8, __m128i old8) {
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(sum8, alpha), _mm_mullo_epi16(old8, others));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    for (; x + 4 <= count; x += 4) {
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
        const __m128i sum = _mm_adds_epu8(old, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)));
        const __m128i low = mix(_mm_unpacklo_epi8(sum, zero), _mm_unpacklo_epi8(old, zero));
        const __m128i high = mix(_mm_unpackhi_epi8(sum, zero), _mm_unpackhi_epi8(old, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < count; ++x)
        if (s[x] != 0) d[x] = particle_scope_mix(particle_scope_add_saturated(d[x], s[x]), constAlpha, d[x], rest);
}

// Adds rows `firstRow` … `endRow` − 1 of `sprite`, each its columns `span(row)` alone, at `at`.
template <typename Span>
void particle_scope_add_rows(uchar* bits, qsizetype bytesPerLine, QSize size, const ParticleScopeSprite& sprite, int firstRow,
                             int endRow, Span span, QPointF at, double opacity) {
    // The painter places an unscaled image at its rounded position (halves away from zero) and
    // applies its opacity in 1/256 steps (truncated), scaled to 0…255 for the mix.
    const int left = qRound(at.x());
    const int top = qRound(at.y());
    const uint constAlpha = uint((255 * int(std::clamp(opacity, 0.0, 1.0) * 256)) >> 8);
    const int y0 = std::max(top + firstRow, 0), y1 = std::min(top + endRow, size.height());
    if (left >= size.width() || left + sprite.width <= 0 || y0 >= y1 || constAlpha == 0) return;
    const uchar* spriteBits = sprite.bits;
    const qsizetype spriteLine = sprite.bytesPerLine;
    for (int y = y0; y < y1; ++y) {
        const auto [first, end] = span(y - top);
        const int x0 = std::max(left + first, 0), x1 = std::min(left + end, size.width());
        if (x0 >= x1) continue;
        auto* d = reinterpret_cast<uint*>(bits + y * bytesPerLine) + x0;
        const auto* s = reinterpret_cast<const uint*>(spriteBits + (y - top) * spriteLine) + (x0 - left);
        if (constAlpha == 255) particle_scope_add_row(d, s, x1 - x0);
        else particle_scope_add_row_faded(d, s, x1 - x0, constAlpha);
    }
}

void particle_scope_add_sprite(uchar* bits, qsizetype bytesPerLine, QSize size, const ParticleScopeSprite& sprite, QPointF at,
                               double opacity) {
    const int left = qRound(at.x());
    const int top = qRound(at.y());
    const int width = sprite.width;
    // Most points lie wholly inside at full opacity: their coloured rows are added straight.
    if (opacity >= 1.0 && left >= 0 && left + width <= size.width() && top + sprite.firstRow >= 0 &&
        top + sprite.endRow <= size.height()) {
        const uchar* spriteBits = sprite.bits;
        const qsizetype spriteLine = sprite.bytesPerLine;
        for (int row = sprite.firstRow; row < sprite.endRow; ++row) {
            const ParticleScopeSprite::Row r = sprite.rows[size_t(row)];
            particle_scope_add_row(reinterpret_cast<uint*>(bits + (top + row) * bytesPerLine) + left + r.first,
                                   reinterpret_cast<const uint*>(spriteBits + row * spriteLine) + r.first, r.end - r.first);
        }
        return;
    }
    particle_scope_add_rows(
        bits, bytesPerLine, size, sprite, sprite.firstRow, sprite.endRow,
        [&](int row) {
            const ParticleScopeSprite::Row& r = sprite.rows[size_t(row)];
            return std::pair{r.first, r.end};
        },
        at, opacity);
}

// Adds the sprite of a point that lies wholly inside at full opacity: every row of its coloured
// band whole, four pixels at a time (its clear pixels add nothing, and the padded width holds no
// pixel outside the target).
inline void particle_scope_add_inside(uchar* bits, qsizetype bytesPerLine, const ParticleScopeSprite& sprite, int left, int top) {
    const qsizetype spriteLine = sprite.bytesPerLine;
    const uchar* s = sprite.bits + sprite.firstRow * spriteLine;
    uchar* d = bits + (top + sprite.firstRow) * bytesPerLine + left * qsizetype(sizeof(uint));
    const int width = sprite.width;
#if defined(__SSE2__)
    if (width == 8) {
        // The composed sprites at one pixel a point of the usual size: seven pixels and a clear one,
        // two groups of four a row with no loop over the row.
        for (int row = sprite.firstRow; row < sprite.endRow; ++row, s += spriteLine, d += bytesPerLine) {
            auto* out = reinterpret_cast<__m128i*>(d);
            const auto* in = reinterpret_cast<const __m128i*>(s);
            const __m128i low = _mm_adds_epu8(_mm_loadu_si128(out), _mm_loadu_si128(in));
            const __m128i high = _mm_adds_epu8(_mm_loadu_si128(out + 1), _mm_loadu_si128(in + 1));
            _mm_storeu_si128(out, low);
            _mm_storeu_si128(out + 1, high);
        }
        return;
    }
#endif
    for (int row = sprite.firstRow; row < sprite.endRow; ++row, s += spriteLine, d += bytesPerLine)
        particle_scope_add_row(reinterpret_cast<uint*>(d), reinterpret_cast<const uint*>(s), width);
}

// `left` and `top` are the splat's rounded position, as particle_scope_add_sprite() rounds it.
void particle_scope_add_splat(uchar* bits, qsizetype bytesPerLine, QSize size, const ParticleScopeSplat& splat, int left,
                              int top) {
    const ParticleScopeSprite& sprite = *splat.sprite;
    if (splat.opacity >= 1.0 && left >= 0 && left + sprite.width <= size.width() && top + sprite.firstRow >= 0 &&
        top + sprite.endRow <= size.height()) {
        particle_scope_add_inside(bits, bytesPerLine, sprite, left, top);
        return;
    }
    particle_scope_add_sprite(bits, bytesPerLine, size, sprite, splat.at, splat.opacity);
}

}  // namespace

void particleScopeAddSprites(QImage& target, std::span<const ParticleScopeSplat> splats) {
    uchar* bits = target.bits();
    const qsizetype bytesPerLine = target.bytesPerLine();
    const QSize size = target.size();
    // In the list's order: sorting the splats by rows to keep the additions near in memory cost more
    // than it saved (a frame's points lie within a few thousand pixels that stay in the cache).
    for (const ParticleScopeSplat& splat : splats)
        particle_scope_add_splat(bits, bytesPerLine, size, splat, qRound(splat.at.x()), qRound(splat.at.y()));
}

void particleScopeAddSprite(QImage& target, const ParticleScopeSprite& sprite, QPointF at, double opacity) {
    particle_scope_add_sprite(target.bits(), target.bytesPerLine(), target.size(), sprite, at, opacity);
}

ParticleScopeSprite::ParticleScopeSprite(QImage sprite)
    : image(std::move(sprite)), bits(image.constBits()), bytesPerLine(image.bytesPerLine()), width(image.width()) {
    rows.resize(size_t(std::max(image.height(), 0)));
    firstRow = image.height();
    endRow = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const uint*>(image.constScanLine(y));
        int first = 0, end = image.width();
        while (first < end && line[first] == 0) ++first;
        while (end > first && line[end - 1] == 0) --end;
        if (first == end) continue;
        // Whole groups of four from the row's start, as the additions go (within the row).
        rows[size_t(y)] = {first / 4 * 4, std::min((end + 3) / 4 * 4, image.width())};
        firstRow = std::min(firstRow, y);
        endRow = y + 1;
    }
    if (endRow == 0) firstRow = 0;
}

void ParticleScopeView::paintEvent(QPaintEvent* event) {
    if (gl_) return;  // the GL surface covers the whole view
    QPainter p(this);
    const double ratio = devicePixelRatioF();
    const QPixmap& guides = guidesPicture(ratio);
    ParticleScopeModel& model = renderer_->model_;
    const double now = renderer_->clock().mediaTime();
    // The count, not the particles: reading them packs a frame that the prepared one may not show.
    if (model.count() <= 0 || width() < 8 || height() < 8) {
        p.drawPixmap(0, 0, guides);
        drawnBounds_ = {};
        return;
    }
    ++framesDrawn_;
    if (spriteRatio_ != ratio) buildSprites(ratio);
    const double progress = model.pauseProgress(now);
    const double opacity = model.globalOpacity(now);
    // During the bloom the points swell (up to x 1.16): scaled blits; otherwise unscaled.
    const double swell = ParticleScopeModel::pointSize(1.0, progress, 0.0) / 0.88;
    const double extent = spritePixels_ / ratio * swell;
    // Light on dark adds up: unscaled at one device pixel a point, the frame is composed in a
    // picture of its own and copied; paper (ink covering a pale ground), scaled sprites and other
    // ratios go through the painter.
    if (composes(swell, ratio)) {
        // The frame's request composed it, and the paint shows that frame (particles that came
        // between the two show with the next frame); a paint with no request (an expose, a repaint
        // under an overlay) after new particles composes it here.
        const bool prepared = framePrepared_ && frameComposed_ && composedKey_.placement.size == size() &&
                              composedKey_.placement.extent == extent && composedKey_.guides == guidesImage_.cacheKey() &&
                              composedKey_.sprites == spritesMade_;
        if (!prepared) composeFrame(extent, size());
        framePrepared_ = false;
        const QRect area = event->region().boundingRect() & rect();
        kit::drawInRowBands(p, area, frame_);
        // What shows of the last frame's points is gone only where this paint reached.
        drawnBounds_ = area.contains(drawnBounds_) ? frameBounds_ : drawnBounds_ | frameBounds_;
        if (model.releaseAfterBloom(now)) update();
        return;
    }
    drawnBounds_ = rect();
    p.drawPixmap(0, 0, guides);
    p.setOpacity(opacity);
    // Paper shows ink on a pale ground: sprites darken by covering; light on dark adds up.
    p.setCompositionMode(settings_.paper ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Plus);
    for (const PlacedPoint& point : placedPoints(extent, size())) {
        const QPointF at(point.x, point.y);
        const double edge = point.edge;
        const QImage& sprite = sprites_[point.level][point.energy][point.clipped];
        if (edge < 0.99) p.setOpacity(opacity * edge);
        if (swell > 1.0001) p.drawImage(QRectF(at, QSizeF(extent, extent)), sprite);
        else p.drawImage(at, sprite);
        if (edge < 0.99) p.setOpacity(opacity);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(1.0);
    if (model.releaseAfterBloom(now)) update();
}

}  // namespace velmar::ui::viz
