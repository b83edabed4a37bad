// The headphone output stage under the render guard: ten seconds of audio rendered buffer by
// buffer through the offline driver while monitoring switches on and off, the correction amount
// and room mix move, chain resets arrive and the spare monitor is prepared (rooms, crossfeed,
// correction, programme match) and published about every half second, with the meters read
// between buffers. No callback may allocate, free, lock, write or wait.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "playback/monitoring/headphone_setup.h"
#include "playback/output/audio_output.h"
#include "unit/playback/render_guard.h"

namespace velmar::playback {
namespace headphone_render_guard_test {

using testing::RenderViolations;

constexpr double kRate = 48000.0;

class StageRenderer final : public AudioRenderer {
public:
    StageRenderer(RealtimeState* state, live::HeadphoneOutputStage& stage) : state_(state), stage_(stage) {}
    void render(AudioBufferList& buffers, uint32_t frameCount) noexcept override {
        auto buffer = stage_.begin(state_, kRate, true);
        if (velmar_realtime_consume_dsp_reset(state_)) stage_.reset(buffer);
        for (uint32_t k = 0; k < frameCount; ++k, ++frame_) {
            const double t = static_cast<double>(frame_) / kRate;
            const float x = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * t) +
                                               0.2 * std::exp(-20.0 * std::fmod(t, 0.5)) *
                                                   std::sin(2.0 * std::numbers::pi * 3100.0 * t));
            const auto [l, r] = stage_.process(x, 0.8f * x, buffer);
            buffers.data[0][k] = l;
            buffers.data[1][k] = r;
        }
        stage_.end(state_, buffer);
    }

private:
    RealtimeState* state_;
    live::HeadphoneOutputStage& stage_;
    int64_t frame_ = 0;
};

HeadphoneMonitoringConfiguration setup(int flip) {
    HeadphoneMonitoringConfiguration c;
    c.preset.id = ZERO_UUID;
    c.preset.name = "Monitoring";
    static const char* const rooms[] = {"club", "off", "nearfield", "off"};
    c.preset.roomID = rooms[flip % 4];
    c.preset.crossfeed = 0.2 + 0.1 * (flip % 5);
    c.preset.profile.id = "guard";
    c.preset.profile.name = "Guard";
    c.preset.profile.preampDB = -2.0;
    c.preset.profile.bands = {HeadphoneProfile::Band{headphones::EQBandType::bell, 2500.0, 4.0, 1.5},
                              HeadphoneProfile::Band{headphones::EQBandType::highShelf, 9000.0, -3.0, 0.7}};
    c.preset.calibration.bassDB = 2.0;
    // The calibration plays 1.25 s through the monitor: only the first two builds run it.
    c.preset.gainMatch = flip < 2;
    c.preset.programMatch = true;
    c.enabled = true;
    return c;
}

TEST(RenderGuardHeadphones, TenSecondsWithSlotFlipsAmountsResetsAndMonitoringSwitches) {
    RealtimeState* state = velmar_realtime_state_create();
    live::HeadphoneOutputStage stage;
    setup(0).prepare(*stage.monitors[1], kRate, false);
    velmar_realtime_publish_headphone_slot(state, 1);
    velmar_realtime_set_headphone_enabled(state, true);
    StageRenderer renderer(state, stage);
    OfflineAudioDriver driver(renderer, 512);

    testing::installRenderGuard();
    testing::resetRenderViolations();
    const int buffers = static_cast<int>(10.0 * kRate / 512.0);
    int flips = 0;
    float peak = 0.0f;
    for (int b = 0; b < buffers; ++b) {
        driver.renderBuffer();
        for (uint32_t k = 0; k < 512; ++k) {
            ASSERT_TRUE(std::isfinite(driver.left()[k]) && std::isfinite(driver.right()[k])) << b;
            peak = std::max({peak, std::fabs(driver.left()[k]), std::fabs(driver.right()[k])});
        }
        const int32_t published = velmar_realtime_get_headphone_slot(state) & 1;
        if (b % 48 == 24 && (velmar_realtime_get_headphone_ack(state) & 1) == published) {
            // The render thread has adopted the published slot: the other one is free to build.
            setup(++flips).prepare(*stage.monitors[static_cast<size_t>(1 - published)], kRate, false);
            velmar_realtime_publish_headphone_slot(state, 1 - published);
        }
        if (b % 70 == 35) velmar_realtime_set_headphone_enabled(state, b % 140 != 35);
        if (b % 50 == 20) velmar_realtime_set_headphone_amounts(state, 0.5f + 0.1f * static_cast<float>(b % 5), 0.7f);
        if (b % 50 == 45) velmar_realtime_set_headphone_amounts(state, 1.0f, 1.0f);
        if (b % 190 == 100) velmar_realtime_request_dsp_reset(state);
        const HeadphoneMeterState* meter = stage.monitors[static_cast<size_t>(published)]->meter;
        (void)velmar_headphone_meter_peak(stage.monitors[static_cast<size_t>(published)]->meter);
        (void)velmar_headphone_meter_progress(meter);
    }
    testing::removeRenderGuard();
    const RenderViolations seen = testing::renderViolations();
    EXPECT_EQ(seen.total(), 0u) << "allocations " << seen.allocations << ", frees " << seen.frees << ", locks "
                                << seen.locks << ", writes " << seen.writes << ", files " << seen.files << ", waits "
                                << seen.waits << ", sleeps " << seen.sleeps;
    EXPECT_GE(flips, 15);
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, 1.0f);
    velmar_realtime_state_destroy(state);
}

}  // namespace headphone_render_guard_test
}  // namespace velmar::playback
