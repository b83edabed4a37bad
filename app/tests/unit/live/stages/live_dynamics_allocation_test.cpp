// Proves that the limiter and dynamics stages neither allocate nor free on the render thread,
// including across a sample-rate change between buffers and a chain reset. Counts every plain
// operator new and delete of the calling thread while a window is open.
#include <cmath>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "live/dsp/realtime_crossovers.h"
#include "live/stages/live_dynamics_section.h"
#include "live/stages/live_limiter_stage.h"
#include "support/replaced_allocation.h"

namespace {
thread_local bool counting = false;
thread_local int allocations = 0;
}  // namespace

void replaced_allocation::onAllocate() {
    if (counting) ++allocations;
}
void replaced_allocation::onFree(void* p) {
    if (counting && p) ++allocations;
}

namespace velmar::live {
namespace live_dynamics_allocation_test {

TEST(LiveDynamicsRealtime, RenderCallsNeverAllocateAcrossRateChangesAndResets) {
    LiveLimiterStage limiter;
    LiveDynamicsSection dynamics;
    RealtimeCrossovers crossovers;
    const float responses[] = {1.0f, 1.65f, 0.58f, 1.0f, 1.0f, 1.0f};

    LiveLimiterStage::Settings limiterSettings{true, true, 1, true, 0.5f, 0.999f, 3};
    LiveDynamicsSection::Settings dynamicsSettings;
    dynamicsSettings.enabled = true;
    dynamicsSettings.thresh = -30.0f;
    dynamicsSettings.ratio = 1.75f;
    dynamicsSettings.compRMS = true;
    dynamicsSettings.comp2Thresh = -20.0f;
    dynamicsSettings.comp2Ratio = 1.5f;
    dynamicsSettings.impact = {0.5f, -0.5f, 0.2f, 0.0f, 1.0f, 0.0f};

    counting = true;
    float sink = 0.0f;
    for (double rate : {44100.0, 48000.0, 96000.0, 768000.0, 7000.0, 48000.0}) {
        for (int buffer = 0; buffer < 4; ++buffer) {
            crossovers.configure(rate, 110.0f, responses);
            limiterSettings.architecture = buffer % 2;
            limiter.beginBuffer(limiterSettings, rate);
            dynamics.beginBuffer(dynamicsSettings, rate, crossovers);
            for (int n = 0; n < 512; ++n) {
                const float x = (n % 64) < 32 ? 0.9f : -0.9f;
                const auto [l, r] = dynamics.process(x, -x);
                const auto out = limiter.process(l, r, 1.2f, 1.1f);
                sink += out.first;
            }
            sink += dynamics.endBuffer().compressionDB;
        }
        limiter.reset();
        dynamics.reset();
    }
    counting = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace velmar::live
