// The colour stages' render-thread calls must not allocate: this suite counts every global
// allocation while they run.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "live/stages/analog_depth.h"
#include "live/stages/color_saturation_stage.h"
#include "support/replaced_allocation.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void replaced_allocation::onAllocate() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
void replaced_allocation::onFree(void*) {}

namespace velmar::live {
namespace colour_no_allocation_test {

TEST(ColourStagesRealtime, ProcessAndResetNeverAllocate) {
    auto stage = std::make_unique<ColorSaturationStage>();
    AnalogDepthLiveProcessor depth;
    ColorSaturationParameters p;
    p.enabled = true;
    p.processingRevision = 2;
    p.sampleRate = 48000.0;
    p.drive = 0.6f;
    p.driveMultiplier = 3.4f;
    p.driveBiasMax = 0.02f;
    p.driveBlendMax = 0.9f;
    p.driveEnergyCoeff = std::exp(-1.0f / 36000.0f);
    p.driveCompAlpha = 1.0f - std::exp(-1.0f / 9600.0f);
    p.satMultiband = true;
    p.satOversample = 4;
    p.saturator.linearPhase = true;
    p.saturator.autoGain = true;
    for (auto& s : p.saturator.shapers) s = SaturatorMath::BandShaper(0.7f, 1.0f, "tube", 0.0f, true);
    const AnalogDepthLiveParameters a = AnalogDepthLiveParameters::make(0.7f, 0.5f, 0.5f, 0.5f, 2, true, false, 48000.0f);

    counting = true;
    for (int buffer = 0; buffer < 40; ++buffer) {
        if (buffer == 20) {
            p.processingRevision = 1;
            p.satMultiband = false;
        }
        stage->beginBuffer(p);
        for (int i = 0; i < 512; ++i) {
            const float x = static_cast<float>(0.5 * std::sin(0.01 * (buffer * 512 + i)));
            depth.process(stage->process(x, -x), a);
        }
    }
    stage->reset(p);
    depth.reset();
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace velmar::live
