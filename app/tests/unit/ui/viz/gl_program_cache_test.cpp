// The compiled-program cache: a stored program is reused without compiling, the first program
// stored for a key wins when two compilations race, and a failed compilation is not kept. The
// launch prewarm (on a display with GL) compiles both views' programs for the views' share group
// in the background, and a program it made still draws in another context of that group.
#include "ui/viz/gl_program_cache.h"

#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QThread>

#include "ui/viz/gl_programs.h"

namespace velmar::ui::viz {
namespace gl_program_cache_test {

struct FakeProgram {
    int id = 0;
};

const GlProgramKey spectrumKey{1, QStringLiteral("spectrumVertex"), QStringLiteral("spectrumFragment"), GlBlend::alpha};

TEST(GlProgramCache, StoredProgramIsReusedWithoutCompiling) {
    GlProgramCacheOf<FakeProgram> cache;
    int compiles = 0;
    const auto compile = [&] {
        ++compiles;
        return std::make_shared<FakeProgram>(FakeProgram{compiles});
    };
    const auto first = cache.obtain(spectrumKey, compile);
    const auto second = cache.obtain(spectrumKey, compile);
    EXPECT_EQ(first, second);
    EXPECT_EQ(compiles, 1);
    // Another blend, share group or function name is another program.
    GlProgramKey additive = spectrumKey;
    additive.blend = GlBlend::additive;
    GlProgramKey otherGroup = spectrumKey;
    otherGroup.shareGroup = 2;
    EXPECT_NE(cache.obtain(additive, compile), first);
    EXPECT_NE(cache.obtain(otherGroup, compile), first);
    EXPECT_EQ(cache.size(), 3u);
}

TEST(GlProgramCache, FirstStoredWinsWhenCompilationsRace) {
    GlProgramCacheOf<FakeProgram> cache;
    std::shared_ptr<FakeProgram> storedMeanwhile;
    // While this caller compiles (outside the lock), another one stores its program first.
    const auto result = cache.obtain(spectrumKey, [&] {
        storedMeanwhile = cache.obtain(spectrumKey, [] { return std::make_shared<FakeProgram>(FakeProgram{1}); });
        return std::make_shared<FakeProgram>(FakeProgram{2});
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id, 1);
    EXPECT_EQ(result, storedMeanwhile);
    EXPECT_EQ(cache.find(spectrumKey), storedMeanwhile);
}

TEST(GlProgramCache, FailuresAreNotStored) {
    GlProgramCacheOf<FakeProgram> cache;
    EXPECT_EQ(cache.obtain(spectrumKey, [] { return std::shared_ptr<FakeProgram>(); }), nullptr);
    EXPECT_EQ(cache.size(), 0u);
    int compiles = 0;
    const auto later = cache.obtain(spectrumKey, [&] {
        ++compiles;
        return std::make_shared<FakeProgram>(FakeProgram{7});
    });
    ASSERT_TRUE(later);
    EXPECT_EQ(compiles, 1);
    EXPECT_EQ(later->id, 7);
}

GlProgramKey viewsKey(const char* vertex, const char* fragment, GlBlend blend) {
    return {reinterpret_cast<uintptr_t>(QOpenGLContext::globalShareContext()->shareGroup()), QString::fromLatin1(vertex),
            QString::fromLatin1(fragment), blend};
}

// Renderer strings as the drivers report them: software rasterisers are recognised whatever their
// case or version text; hardware drivers (and Mesa's hardware drivers) are not.
TEST(GlProgramsTest, SoftwareRenderersAreRecognisedByName) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Google SwiftShader", true},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", true},
        {"Mesa X11 software rasterizer", true},
        {"Software Rasterizer", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSoftwareGlRenderer(QString::fromLatin1(c.renderer)), c.software) << c.renderer;
}

TEST(GlProgramPrewarmTest, GlPrewarmStoresBothProgramsForTheViewsShareGroup) {
    if (!gpuDrawingAvailable()) GTEST_SKIP() << "no GL context on this platform";
    ASSERT_NE(QOpenGLContext::globalShareContext(), nullptr);
    ASSERT_TRUE(QOpenGLContext::globalShareContext()->isValid());
    GlProgramCache cache;
    {
        GlProgramPrewarm prewarm(cache);
        ASSERT_TRUE(prewarm.started());
        prewarm.wait();
    }
    EXPECT_EQ(cache.size(), 2u);
    const auto spectrum = cache.find(viewsKey(SPECTRUM_VERTEX_SHADER, SPECTRUM_FRAGMENT_SHADER, GlBlend::alpha));
    const auto particles = cache.find(viewsKey(PARTICLE_VERTEX_SHADER, PARTICLE_FRAGMENT_SHADER, GlBlend::additive));
    ASSERT_NE(spectrum, nullptr);
    ASSERT_NE(particles, nullptr);
    EXPECT_TRUE(spectrum->isLinked());
    EXPECT_TRUE(particles->isLinked());
    // Made on the worker, handed to the main thread, where the views use them.
    EXPECT_EQ(spectrum->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(particles->thread(), QCoreApplication::instance()->thread());
}

TEST(GlProgramPrewarmTest, GlPrewarmProgramDrawsInAnotherContextOfTheGroup) {
    if (!gpuDrawingAvailable()) GTEST_SKIP() << "no GL context on this platform";
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    ASSERT_TRUE(share != nullptr && share->isValid());
    GlProgramCache cache;
    {
        GlProgramPrewarm prewarm(cache);
        ASSERT_TRUE(prewarm.started());
    }  // the prewarm's own context is gone now
    const auto program = cache.find(viewsKey(SPECTRUM_VERTEX_SHADER, SPECTRUM_FRAGMENT_SHADER, GlBlend::alpha));
    ASSERT_NE(program, nullptr);

    QOffscreenSurface surface;
    surface.setFormat(share->format());
    surface.create();
    QOpenGLContext context;
    context.setShareContext(share);
    context.setFormat(share->format());
    ASSERT_TRUE(context.create());
    ASSERT_TRUE(context.makeCurrent(&surface));
    {
        QOpenGLFramebufferObject target(16, 16);
        ASSERT_TRUE(target.bind());
        QOpenGLFunctions* gl = context.functions();
        gl->glViewport(0, 0, 16, 16);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        // The plot's left half as a quad in the program's one colour (pure green).
        const float quad[] = {0, 0, 1, 0, 0, 1, 1, 1};
        ASSERT_TRUE(program->bind());
        program->setUniformValue("plot", 0.0f, 0.0f, 8.0f, 16.0f);
        program->setUniformValue("viewport", 16.0f, 16.0f);
        program->setUniformValue("color", 0.0f, 1.0f, 0.0f, 1.0f);
        const int point = program->attributeLocation("point");
        program->enableAttributeArray(point);
        program->setAttributeArray(point, GL_FLOAT, quad, 2);
        gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        program->disableAttributeArray(point);
        program->release();
        const QImage image = target.toImage();
        EXPECT_EQ(QColor(image.pixel(3, 8)), QColor(0, 255, 0));   // inside the quad
        EXPECT_EQ(QColor(image.pixel(12, 8)), QColor(0, 0, 0));    // outside it
        target.release();
    }
    context.doneCurrent();
}

}  // namespace gl_program_cache_test
}  // namespace velmar::ui::viz
