#pragma once
// The application's compiled GL programs: one cache for every view, keyed by share group, and
// the decision whether views draw with GL at all. GL is used only when the platform can make a
// context (an offscreen or minimal platform, a headless test or the gallery cannot) and that
// context is not a software rasteriser; the QPainter paths draw the same pictures otherwise. Main thread only, except the cache itself.
#include <QString>

#include <memory>

#include "ui/viz/gl_program_cache.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLShaderProgram;
class QThread;

namespace velmar::ui::viz {

using GlProgramCache = GlProgramCacheOf<QOpenGLShaderProgram>;
GlProgramCache& sharedGlPrograms();

// Whether the views may draw with GL: a context can be created here, GL was not switched off, and
// the context draws on a graphics processor. A software rasteriser would do the views' drawing on
// the processor at a higher cost than the QPainter paths, so it is not used unless the
// environment has VELMAR_GL=force (the GL-against-painter tests under Xvfb set it).
bool gpuDrawingAvailable();
// Whether a GL_RENDERER string names a software rasteriser (Mesa's llvmpipe or softpipe,
// SwiftShader, a "software rasterizer").
bool isSoftwareGlRenderer(const QString& renderer);
// Switches GL drawing off (or back on when it is available) for views created from now on; the
// bench compares both paths with it.
void setGpuDrawingAllowed(bool allowed);

// The program for these sources in `context`'s share group (compiled and stored in `cache` on
// first use); none when it does not compile or link. `context` must be current.
std::shared_ptr<QOpenGLShaderProgram> obtainGlProgram(QOpenGLContext* context, const QString& vertex,
                                                      const QString& fragment, GlBlend blend,
                                                      GlProgramCache& cache = sharedGlPrograms());

// One compile of the spectrum analyzer's program, then the particle scope's, into `cache` for the
// views' share group: on a background thread in a context of its own that shares with the
// application's global share context (Qt::AA_ShareOpenGLContexts, set before the application
// object), or in a later turn of the main loop where contexts cannot be used from other threads.
// Starting returns at once; it does not start (started() false) when views do not draw with GL or
// there is no valid global share context (no display, no GL, an offscreen platform). Made and
// destroyed on the main thread; destroying it waits for the compile.
class GlProgramPrewarm {
public:
    explicit GlProgramPrewarm(GlProgramCache& cache = sharedGlPrograms());
    ~GlProgramPrewarm();
    GlProgramPrewarm(const GlProgramPrewarm&) = delete;
    GlProgramPrewarm& operator=(const GlProgramPrewarm&) = delete;

    bool started() const { return started_; }
    // Waits until the compile has finished (at once when it did not start).
    void wait();

private:
    bool started_ = false;
    QThread* worker_ = nullptr;
    QOffscreenSurface* surface_ = nullptr;
};

// The application's prewarm at launch into the shared cache: the first call starts it (true when
// it started), later calls do nothing. It is waited for when the application quits.
bool prewarmGlPrograms();

// The spectrum trace's program: normalised plot points placed in the plot rectangle, one colour.
extern const char* const SPECTRUM_VERTEX_SHADER;
extern const char* const SPECTRUM_FRAGMENT_SHADER;

// The particle scope's point sprites: one soft point per particle, its colour and weight from its
// freshness, energy and clipping, drawn once per pass (halo, glow, core).
extern const char* const PARTICLE_VERTEX_SHADER;
extern const char* const PARTICLE_FRAGMENT_SHADER;

}  // namespace velmar::ui::viz
