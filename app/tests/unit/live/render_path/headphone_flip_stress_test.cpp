// A render thread plays through the headphone output stage while the main thread rebuilds the
// spare monitor and publishes it 1,000 times, each time only after the render thread acknowledged
// the slot in use, and reads the meters throughout. Built under ThreadSanitizer, which then
// reports any access to a monitor that the hand-over does not order.
#include "live/render_path/headphone_output_stage.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::live {
namespace headphone_flip_stress_test {

constexpr double kRate = 48000.0;
constexpr int FLIPS = 1000;

// What a preparation does to a monitor, in small: room or crossfeed, filters, gains, reset.
void rebuild(HeadphoneMonitor& monitor, int flip, const std::vector<float>& room) {
    monitor.sampleRate = kRate;
    monitor.fixedLatency = true;
    if (flip % 3 == 0) {
        monitor.loadRoom(room, room, room, room);
        monitor.setCrossfeed(0.0f);
    } else {
        monitor.clearRoom();
        monitor.setCrossfeed(0.1f * static_cast<float>(flip % 10));
    }
    monitor.setEQ({HeadphoneFilterBand{EQBandType::bell, 1000.0 + flip, 3.0, 1.0}},
                  {HeadphoneFilterBand{EQBandType::lowShelf, 105.0, 1.0, 0.70710678}});
    monitor.preampGain = 0.8f;
    monitor.programMatch.prepare(kRate, true, 1.0f);
    monitor.reset();
    monitor.prepared = true;
}

TEST(HeadphoneFlipStress, AThousandConfigurationFlipsWhileRendering) {
    RealtimeState* state = velmar_realtime_state_create();
    HeadphoneOutputStage stage;
    std::vector<float> room(700, 0.0f);
    room[0] = 0.7f;
    room[300] = 0.1f;
    rebuild(*stage.monitors[0], 1, room);
    velmar_realtime_set_headphone_enabled(state, true);
    std::atomic<bool> running{true};
    // Mostly stopped, so most flips are adopted at once; every twentieth one is crossfaded.
    std::atomic<bool> playing{false};
    std::atomic<int64_t> frames{0};

    std::thread render([&] {
        int64_t n = 0;
        while (running.load(std::memory_order_acquire)) {
            auto buffer = stage.begin(state, kRate, playing.load(std::memory_order_relaxed));
            for (int k = 0; k < 64; ++k, ++n) {
                const float x = 0.3f * std::sin(0.05f * static_cast<float>(n % 100000));
                const auto out = stage.process(x, -x, buffer);
                if (!std::isfinite(out.first)) std::abort();
            }
            stage.end(state, buffer);
            frames.store(n, std::memory_order_relaxed);
        }
    });

    int flips = 0;
    while (flips < FLIPS) {
        const int32_t published = velmar_realtime_get_headphone_slot(state) & 1;
        HeadphoneMonitor& inUse = *stage.monitors[static_cast<size_t>(published)];
        (void)velmar_headphone_meter_peak(inUse.meter);
        (void)velmar_headphone_meter_match(inUse.meter);
        if ((velmar_realtime_get_headphone_ack(state) & 1) != published) {
            std::this_thread::yield();
            continue;
        }
        rebuild(*stage.monitors[static_cast<size_t>(1 - published)], flips, room);
        playing.store(flips % 20 == 0, std::memory_order_relaxed);
        velmar_realtime_set_headphone_amounts(state, flips % 7 == 0 ? 0.5f : 1.0f, 1.0f);
        velmar_realtime_publish_headphone_slot(state, 1 - published);
        ++flips;
    }
    running.store(false, std::memory_order_release);
    render.join();
    EXPECT_EQ(flips, FLIPS);
    EXPECT_GT(frames.load(), 0);
    velmar_realtime_state_destroy(state);
}

}  // namespace headphone_flip_stress_test
}  // namespace velmar::live
