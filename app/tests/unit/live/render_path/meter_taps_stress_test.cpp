// The analyzer and scope rings under concurrent use: a render thread writes numbered samples and
// publishes the positions while the main thread reads behind the published index. Every sample a
// reader sees is the one the index promises or, for a reader overtaken by a whole ring, a newer
// one in the same slot. Built under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "live/render_path/meter_taps.h"

namespace velmar::live {
namespace meter_taps_stress_test {

TEST(MeterTapsStress, ReadersBehindThePublishedIndexSeeWhatWasPublished) {
    RealtimeState* state = velmar_realtime_state_create();
    ASSERT_NE(state, nullptr);
    velmar_realtime_set_analyzer_enabled(state, true);
    velmar_realtime_set_scope_enabled(state, true);
    LiveMeterTaps taps;
    constexpr int64_t BUFFERS = 1000;
    constexpr uint32_t FRAMES = 256;
    std::atomic<bool> done{false};

    std::thread render([&] {
        int64_t sample = 0;
        for (int64_t b = 0; b < BUFFERS; ++b) {
            taps.beginBuffer(state, 7500.0);  // scope decimation 1: every frame is a scope sample
            for (uint32_t k = 0; k < FRAMES; ++k) {
                const float v = static_cast<float>(++sample);
                taps.writeAnalyzer({v, v, v, v, v, v, v, v});
                taps.tapOutput(v * 1e-7f, v * 1e-7f, k);
            }
            taps.endBuffer(FRAMES, StageGainAccumulators{}, StageMeterReports{});
        }
        done.store(true);
    });

    int64_t checked = 0;
    int64_t failures = 0;
    while (!done.load()) {
        const int64_t total = velmar_realtime_get_analyzer_total_writes(state);
        const int64_t index = velmar_realtime_get_analyzer_write_index(state);
        if (total < 64) continue;
        // Sample n lands in slot (n - 1) mod 8192; the samples behind the index are never older
        // than the total promises (the index may already belong to a newer publication).
        for (int64_t back = 1; back <= 64; ++back) {
            const int64_t slot = (index - back + LiveMeterTaps::ANALYZER_LENGTH) % LiveMeterTaps::ANALYZER_LENGTH;
            const auto expected = static_cast<int64_t>(total - back + 1);
            const auto seen = static_cast<int64_t>(taps.analyzerRing(LiveMeterTaps::POST_L).load(static_cast<size_t>(slot)));
            if (seen < expected || (seen - 1) % LiveMeterTaps::ANALYZER_LENGTH != slot) ++failures;
            ++checked;
        }
        const int64_t scopeIndex = velmar_realtime_get_scope_write_index(state);
        const float mid = taps.scopeMid().load(static_cast<size_t>((scopeIndex + LiveMeterTaps::SCOPE_LENGTH - 1) %
                                                                   LiveMeterTaps::SCOPE_LENGTH));
        if (!(mid >= 0.0f)) ++failures;
    }
    render.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(checked, 0);
    EXPECT_EQ(velmar_realtime_get_analyzer_total_writes(state), BUFFERS * FRAMES);
    EXPECT_EQ(velmar_realtime_get_scope_total_writes(state), BUFFERS * FRAMES);
    velmar_realtime_state_destroy(state);
}

}  // namespace
}  // namespace velmar::live
