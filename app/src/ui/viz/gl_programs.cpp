#include "ui/viz/gl_programs.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QThread>
#include <QTimer>

namespace velmar::ui::viz {

namespace {
bool gl_programs_allowed = true;

// Both programs, the spectrum analyzer's first, in a context of `share`'s group made current on
// `surface` on the calling thread. Programs made off the main thread are handed to it, where the
// views use them.
void gl_programs_compile_shared(QOpenGLContext* share, QOffscreenSurface* surface, QThread* main,
                                GlProgramCache& cache) {
    QOpenGLContext context;
    context.setShareContext(share);
    context.setFormat(share->format());
    if (!context.create() || !context.makeCurrent(surface)) return;
    const auto compile = [&](const char* vertex, const char* fragment, GlBlend blend) {
        const std::shared_ptr<QOpenGLShaderProgram> program =
            obtainGlProgram(&context, QString::fromLatin1(vertex), QString::fromLatin1(fragment), blend, cache);
        if (program && program->thread() == QThread::currentThread() && main != QThread::currentThread())
            program->moveToThread(main);
    };
    compile(SPECTRUM_VERTEX_SHADER, SPECTRUM_FRAGMENT_SHADER, GlBlend::alpha);
    compile(PARTICLE_VERTEX_SHADER, PARTICLE_FRAGMENT_SHADER, GlBlend::additive);
    context.doneCurrent();
}
}  // namespace

GlProgramCache& sharedGlPrograms() {
    static GlProgramCache cache;
    return cache;
}

bool gpuDrawingAvailable() {
    if (!gl_programs_allowed) return false;
    // Probed once: whether the platform makes a GL context does not change while running.
    static const bool available = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
        QOpenGLContext context;
        if (!context.create()) return false;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
        const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
        const bool software = isSoftwareGlRenderer(QString::fromLatin1(renderer ? renderer : ""));
        context.doneCurrent();
        return !software || qEnvironmentVariable("VELMAR_GL") == QLatin1String("force");
    }();
    return available;
}

bool isSoftwareGlRenderer(const QString& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swiftshader", "software rasterizer"})
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive)) return true;
    return false;
}

void setGpuDrawingAllowed(bool allowed) { gl_programs_allowed = allowed; }

std::shared_ptr<QOpenGLShaderProgram> obtainGlProgram(QOpenGLContext* context, const QString& vertex,
                                                      const QString& fragment, GlBlend blend, GlProgramCache& cache) {
    GlProgramKey key;
    key.shareGroup = reinterpret_cast<uintptr_t>(context ? context->shareGroup() : nullptr);
    key.vertex = vertex;
    key.fragment = fragment;
    key.blend = blend;
    return cache.obtain(key, [&]() -> std::shared_ptr<QOpenGLShaderProgram> {
        auto program = std::make_shared<QOpenGLShaderProgram>();
        if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex)) return nullptr;
        if (!program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment)) return nullptr;
        if (!program->link()) return nullptr;
        return program;
    });
}

GlProgramPrewarm::GlProgramPrewarm(GlProgramCache& cache) {
    if (!QCoreApplication::instance() || !gpuDrawingAvailable()) return;
    // Views share programs through the global share context; without one a program compiled
    // here would serve no view.
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    if (share == nullptr || !share->isValid()) return;
    surface_ = new QOffscreenSurface;
    surface_->setFormat(share->format());
    surface_->create();
    if (!surface_->isValid()) {
        delete surface_;
        surface_ = nullptr;
        return;
    }
    started_ = true;
    QThread* main = QCoreApplication::instance()->thread();
    QOffscreenSurface* surface = surface_;
    GlProgramCache* target = &cache;
    if (!QOpenGLContext::supportsThreadedOpenGL()) {
        // Not on the launch's own turn of the loop, but on the main thread.
        QTimer::singleShot(0, surface_, [share, surface, main, target] {
            gl_programs_compile_shared(share, surface, main, *target);
        });
        return;
    }
    worker_ = QThread::create([share, surface, main, target] { gl_programs_compile_shared(share, surface, main, *target); });
    worker_->start(QThread::LowPriority);
}

GlProgramPrewarm::~GlProgramPrewarm() {
    wait();
    delete worker_;
    delete surface_;
}

void GlProgramPrewarm::wait() {
    if (worker_) {
        worker_->wait();
    } else if (surface_) {
        // The main-thread form runs from the surface's queued timer.
        QCoreApplication::sendPostedEvents(surface_);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

bool prewarmGlPrograms() {
    static bool asked = false;
    static GlProgramPrewarm* prewarm = nullptr;
    if (asked || !QCoreApplication::instance()) return false;
    asked = true;
    prewarm = new GlProgramPrewarm;
    if (!prewarm->started()) {
        delete prewarm;
        prewarm = nullptr;
        return false;
    }
    // The worker must not outlive the application, nor the surface its platform: a quit waits.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        delete prewarm;
        prewarm = nullptr;
    });
    return true;
}

// GLSL 1.20 (any desktop GL 2.1 and later, including software Mesa) keeps one source for all.
const char* const SPECTRUM_VERTEX_SHADER = R"(#version 120
attribute vec2 point;
uniform vec4 plot;      // left, top, width, height in pixels
uniform vec2 viewport;  // width, height in pixels
void main() {
    vec2 p = plot.xy + point * plot.zw;
    gl_Position = vec4(2.0 * p.x / viewport.x - 1.0, 1.0 - 2.0 * p.y / viewport.y, 0.0, 1.0);
}
)";

const char* const SPECTRUM_FRAGMENT_SHADER = R"(#version 120
uniform vec4 color;
void main() { gl_FragColor = color; }
)";

const char* const PARTICLE_VERTEX_SHADER = R"(#version 120
attribute vec2 position;  // pixels from the top left
attribute vec4 info;      // age (0 oldest … 1 newest), energy (0…1), clipped (0 or 1), edge fade
uniform vec2 viewport;
uniform float basePixels;  // a mid-energy point's core diameter in pixels, swell included
uniform vec3 pass;         // size factor, opacity, softness
varying vec4 particle;     // freshness, energy, clipped, edge
void main() {
    float freshness = pow(clamp(info.x, 0.0, 1.0), 1.28);
    float energy = clamp(info.y, 0.0, 1.0);
    gl_PointSize = max(1.0, basePixels * pass.x * (0.88 + energy * 0.22));
    gl_Position = vec4(2.0 * position.x / viewport.x - 1.0, 1.0 - 2.0 * position.y / viewport.y, 0.0, 1.0);
    particle = vec4(freshness, energy, info.z, info.w);
}
)";

const char* const PARTICLE_FRAGMENT_SHADER = R"(#version 120
uniform vec3 pass;
uniform vec3 color;
uniform float paper;
uniform float opacity;
varying vec4 particle;
void main() {
    float r = length(gl_PointCoord * 2.0 - 1.0);
    if (r > 1.0) discard;
    float freshness = particle.x;
    float energy = particle.y;
    float gauss = exp(-r * r * mix(9.2, 2.15, pass.z));
    float heat = clamp(freshness * 0.5 + energy * 0.38 + gauss * (1.0 - pass.z) * 0.42, 0.0, 1.0);
    vec3 hot = mix(color, vec3(1.0), heat * 0.58);
    vec3 ink = mix(color * 0.42, color * 0.18, heat);
    vec3 tint = particle.z > 0.5 ? vec3(1.0, 0.22, 0.28) : mix(hot, ink, paper);
    float alpha = (0.045 + freshness * 0.58 + energy * 0.22) * gauss * pass.y * (1.0 + 0.45 * paper)
                * smoothstep(0.0015, 0.010, energy + freshness * 0.004) * opacity * particle.w;
    gl_FragColor = vec4(tint, clamp(alpha, 0.0, 1.0));
}
)";

}  // namespace velmar::ui::viz
