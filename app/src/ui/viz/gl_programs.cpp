#include "ui/viz/gl_programs.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

namespace velmar::ui::viz {

namespace {
bool gl_programs_allowed = true;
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
        return surface.isValid() && context.makeCurrent(&surface);
    }();
    return available;
}

void setGpuDrawingAllowed(bool allowed) { gl_programs_allowed = allowed; }

std::shared_ptr<QOpenGLShaderProgram> obtainGlProgram(QOpenGLContext* context, const QString& vertex,
                                                      const QString& fragment, GlBlend blend) {
    GlProgramKey key;
    key.shareGroup = reinterpret_cast<uintptr_t>(context ? context->shareGroup() : nullptr);
    key.vertex = vertex;
    key.fragment = fragment;
    key.blend = blend;
    return sharedGlPrograms().obtain(key, [&]() -> std::shared_ptr<QOpenGLShaderProgram> {
        auto program = std::make_shared<QOpenGLShaderProgram>();
        if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex)) return nullptr;
        if (!program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment)) return nullptr;
        if (!program->link()) return nullptr;
        return program;
    });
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

}  // namespace velmar::ui::viz
