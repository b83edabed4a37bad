// Built with ThreadSanitizer: an engine torn down while a stem analysis and a scope snapshot wait
// on their workers. The teardown waits for both before the rings they read are freed; a request
// still reading a freed ring would end the program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "unit/playback/whole_chain_run.h"

namespace velmar::playback {
namespace visual_feeds_teardown_tsan_test {

using testing::nullOptions;

class StillClock final : public DisplayClockInterface {
public:
    void add(const std::shared_ptr<DisplayClockClient>&) override {}
    void remove(const DisplayClockClient*) override {}
    double mediaTime() const override { return 5.0; }
};

TEST(VisualFeedsTeardown, QueuedStemAnalysisAndScopeSnapshotFinishBeforeTheRingsGo) {
    RealtimeEngineOptions options = nullOptions(48000.0);
    options.displayClock = std::make_shared<StillClock>();
    auto engine = std::make_unique<RealtimeEngine>(options);
    engine->installStemBoxes({testing::stemBox(0, 48000), testing::stemBox(1, 48000)}, {0.0f, -3.0f}, -6.0, false);
    engine->monitoring().setAnalyzedStems({0, 1});
    engine->monitoring().setStereoScopeEnabled(true);
    velmar_realtime_set_should_play(engine->realtimeState(), true);
    testing::publishMastered(*engine);
    testing::Rendered out;
    testing::renderInto(*engine, testing::musicLikeSong(1.0, 48000), 4096, out);

    // The pumps ask: stems 0 and 1 get their analyzers, the scope its snapshot.
    engine->visualFeeds().displayClockTick(1.0);
    RealtimeSpectrumAnalyzer* stem = engine->visualFeeds().stemAnalyzer(1);
    ASSERT_NE(stem, nullptr);
    RealtimeStereoScopeSnapshotter& scope = engine->visualFeeds().stereoScopeWorker();

    // Behind them, a request that holds its worker for a while, then one that reads the rings
    // after it: both still wait when the teardown starts.
    const RealtimeSpectrumAnalyzer::RingPair pair{engine->stemPath().analyzerLeft(1), engine->stemPath().analyzerRight(1)};
    const std::atomic<float>* mid = engine->meterTaps().scopeBandMid().slots();
    const std::atomic<float>* side = engine->meterTaps().scopeBandSide().slots();
    const auto hold = [](auto&&...) { std::this_thread::sleep_for(std::chrono::milliseconds(60)); };
    std::atomic<bool> stemRead{false}, scopeRead{false};
    stem->schedule(pair, pair, 8192, 100, 8192, 48000.0, false, true, hold);
    stem->schedule(pair, pair, 8192, 200, 8192, 48000.0, true, true,
                   [&](std::vector<float> pre, std::vector<float> post) { stemRead = !pre.empty() && !post.empty(); });
    scope.schedule(mid, side, 3600, 10, 1350, 1350, hold);
    scope.schedule(mid, side, 3600, 20, 1350, 1350, [&](StereoScopeFrame frame) { scopeRead = frame.size() == 4; });

    engine.reset();
    EXPECT_TRUE(stemRead.load());
    EXPECT_TRUE(scopeRead.load());
}

}  // namespace visual_feeds_teardown_tsan_test
}  // namespace velmar::playback
