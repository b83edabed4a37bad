// The visual feed pumps on a fake display clock with hand-filled rings: registration, the request
// gates (samples written, 1/120 s, one in flight), stale results (colour switch, stem removed),
// the merging of traces, and the empty scope frame after a scope reset.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "playback/monitoring/visual_feed_pumps.h"

namespace velmar::playback {
namespace visual_feed_pumps_test {

class FakeClock final : public DisplayClockInterface {
public:
    void add(const std::shared_ptr<DisplayClockClient>&) override { ++adds; }
    void remove(const DisplayClockClient*) override { ++removes; }
    double mediaTime() const override { return now; }
    int adds = 0, removes = 0;
    double now = 10.0;
};

struct Ring {
    explicit Ring(int64_t size) : slots(new std::atomic<float>[static_cast<size_t>(size)]) {
        for (int64_t k = 0; k < size; ++k) slots[k].store(0.0f);
    }
    std::unique_ptr<std::atomic<float>[]> slots;
};

class RecordingSink final : public SpectrumTraceSink {
public:
    void spectrumTraceDidUpdate(const std::vector<float>& pre, const std::vector<float>& post, double at) override {
        ++calls;
        lastPre = pre;
        lastPost = post;
        lastAt = at;
    }
    int calls = 0;
    std::vector<float> lastPre, lastPost;
    double lastAt = 0.0;
};

class ScopeSink final : public StereoScopeFrameSink {
public:
    void ingest(const std::vector<StereoScopeSample>& samples, double at) override {
        frames.push_back(samples);
        times.push_back(at);
    }
    std::vector<std::vector<StereoScopeSample>> frames;
    std::vector<double> times;
};

// The level of every band for an impulse of height a at snapshot position 1024 in both
// channels: each bin's power is 4 (a w[1024])^2 (see the analyzer's tests).
double impulseLevel(double a) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * 1024.0 / 2047.0);
    return 20.0 * std::log10(2.0 * std::sqrt(4.0 * std::pow(a * w, 2.0)) / 1023.5);
}

class VisualFeedPumpsTest : public ::testing::Test {
protected:
    VisualFeedPumpsTest() : state(velmar_realtime_state_create()) {
        for (auto& ring : analyzer) ring = std::make_unique<Ring>(8192);
        MonitoringHost host;
        host.state = state;
        host.mediaTime = [this] { return clock->now; };
        host.refreshVisualPumpRegistration = [this] {
            if (pumps) pumps->refreshRegistration();
        };
        host.stereoScopeFeed = &hub;
        monitoring = std::make_unique<MonitoringControls>(std::move(host));
        VisualFeedSources sources;
        sources.state = state;
        for (size_t k = 0; k < analyzer.size(); ++k) sources.analyzer[k] = analyzer[k]->slots.get();
        sources.scopeBandMid = scopeMid.slots.get();
        sources.scopeBandSide = scopeSide.slots.get();
        sources.stemRing = [this](int stem) {
            StemAnalyzerRing ring;
            ring.left = stemLeft.slots.get() + stem * 8192;
            ring.right = stemRight.slots.get() + stem * 8192;
            ring.total = stemTotal[static_cast<size_t>(stem)];
            ring.writeIndex = stemWrite[static_cast<size_t>(stem)];
            return ring;
        };
        sources.analysisRate = [] { return 48000.0; };
        sources.stereoScopeFeed = &hub;
        pumps = std::make_shared<VisualFeedPumps>(*monitoring, std::move(sources), clock);
        monitoring->setSpectrumTraceSink(sink);
    }
    ~VisualFeedPumpsTest() override {
        pumps.reset();
        monitoring.reset();
        velmar_realtime_state_destroy(state);
    }

    // An impulse of height a at snapshot position 1024 of the post rings, published with the
    // write index 3000 and `total` samples written.
    void postImpulse(float a, int64_t total) {
        for (auto* ring : {analyzer[2].get(), analyzer[3].get()}) {
            for (int64_t k = 0; k < 8192; ++k) ring->slots[k].store(0.0f);
            ring->slots[3000 - 1024].store(a);
        }
        velmar_realtime_publish_analyzer(state, 3000, total);
    }
    // Lets queued work finish and its results reach this (main) thread.
    void deliver() {
        pumps->waitUntilIdle();
        QCoreApplication::sendPostedEvents();
    }
    void tick(double at) {
        clock->now = at;
        pumps->displayClockTick(at);
    }

    RealtimeState* state;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::array<std::unique_ptr<Ring>, 8> analyzer;
    Ring scopeMid{4 * 3600}, scopeSide{4 * 3600};
    Ring stemLeft{12 * 8192}, stemRight{12 * 8192};
    std::array<int64_t, 12> stemTotal{}, stemWrite{};
    StereoScopeFeedHub hub;
    std::unique_ptr<MonitoringControls> monitoring;
    std::shared_ptr<VisualFeedPumps> pumps;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(VisualFeedPumpsTest, RegistersOnlyWhileAFeedIsWantedAndShown) {
    monitoring->setSpectrumEnabled(true);
    EXPECT_FALSE(pumps->registered());  // no view shows the spectrum
    EXPECT_EQ(clock->adds, 0);
    postImpulse(0.5f, 5000);
    tick(11.0);
    EXPECT_EQ(pumps->spectrumWorker().requestCount(), 0u);

    pumps->setSpectrumPumpActive(true);
    EXPECT_TRUE(pumps->registered());
    EXPECT_EQ(clock->adds, 1);
    monitoring->setSpectrumEnabled(false);
    EXPECT_FALSE(pumps->registered());
    EXPECT_EQ(clock->removes, 1);

    monitoring->setStereoScopeEnabled(true);
    EXPECT_TRUE(pumps->registered());
    monitoring->setStereoScopeEnabled(false);
    monitoring->setAnalyzedStems({3});
    EXPECT_TRUE(pumps->registered());
    monitoring->setAnalyzedStems({});
    EXPECT_FALSE(pumps->registered());
    EXPECT_EQ(clock->adds, 3);
    EXPECT_EQ(clock->removes, 3);
}

TEST_F(VisualFeedPumpsTest, AsksOnlyWithEnoughNewSamplesAtMost120TimesASecondOneAtATime) {
    monitoring->setSpectrumEnabled(true);
    pumps->setSpectrumPumpActive(true);
    postImpulse(0.5f, 255);
    tick(11.0);
    EXPECT_EQ(pumps->spectrumWorker().requestCount(), 0u);  // fewer than 256 samples

    postImpulse(0.5f, 256);
    tick(11.1);
    EXPECT_EQ(pumps->spectrumWorker().requestCount(), 1u);
    EXPECT_TRUE(monitoring->spectrumAnalysisBusy());
    postImpulse(0.5f, 2000);
    tick(12.0);
    EXPECT_EQ(pumps->spectrumWorker().requestCount(), 1u);  // one in flight
    deliver();
    EXPECT_FALSE(monitoring->spectrumAnalysisBusy());

    tick(12.0 + 0.004);  // more than 1/120 s after the last request (11.1)
    EXPECT_EQ(pumps->spectrumWorker().requestCount(), 2u);
    deliver();
    postImpulse(0.5f, 3000);
    tick(12.004 + 0.005);  // 5 ms after the last request
    EXPECT_EQ(pumps->spectrumWorker().requestCount(), 2u);
    tick(12.004 + 0.009);
    EXPECT_EQ(pumps->spectrumWorker().requestCount(), 3u);
    deliver();
    tick(12.1);  // nothing new written
    EXPECT_EQ(pumps->spectrumWorker().requestCount(), 3u);
}

TEST_F(VisualFeedPumpsTest, TheFirstTraceReplacesTheStartValuesAndLaterOnesMerge) {
    monitoring->setSpectrumEnabled(true);
    pumps->setSpectrumPumpActive(true);
    ASSERT_EQ(monitoring->postEQSpectrum().size(), 192u);

    postImpulse(0.01f, 8192);
    tick(11.0);
    deliver();
    const double first = impulseLevel(0.01);
    ASSERT_EQ(monitoring->postEQSpectrum().size(), 160u);
    for (float v : monitoring->postEQSpectrum()) EXPECT_NEAR(v, first, 0.01);
    EXPECT_EQ(monitoring->preEQSpectrum().size(), 192u);  // pre not captured in post mode
    EXPECT_EQ(sink->calls, 1);
    EXPECT_EQ(sink->lastPost.size(), 160u);
    EXPECT_EQ(sink->lastAt, 11.0);

    // Rising: 0.76 of the way.
    postImpulse(0.5f, 9000);
    tick(12.0);
    deliver();
    const double risen = impulseLevel(0.5) * 0.76 + first * 0.24;
    for (float v : monitoring->postEQSpectrum()) EXPECT_NEAR(v, risen, 0.01);
    // Falling: 0.46 of the way.
    postImpulse(0.01f, 10000);
    tick(13.0);
    deliver();
    const double fallen = first * 0.46 + risen * 0.54;
    for (float v : monitoring->postEQSpectrum()) EXPECT_NEAR(v, fallen, 0.01);
}

TEST_F(VisualFeedPumpsTest, AColourModeSwitchWhileARequestRunsDropsItsResult) {
    monitoring->setSpectrumEnabled(true);
    pumps->setSpectrumPumpActive(true);
    postImpulse(0.5f, 8192);
    tick(11.0);
    ASSERT_EQ(pumps->spectrumWorker().requestCount(), 1u);
    monitoring->setSingleBandColorSpectrumEnabled(true);
    const int callsAfterSwitch = sink->calls;
    deliver();
    EXPECT_EQ(sink->calls, callsAfterSwitch);
    EXPECT_EQ(monitoring->postEQSpectrum().size(), 192u);
    for (float v : monitoring->colorAddedSpectrum()) EXPECT_EQ(v, -96.0f);
    EXPECT_FALSE(monitoring->spectrumAnalysisBusy());
}

TEST(VisualFeedPumpsMerge, SmoothsInteriorValuesThenTakesOrMergesThem) {
    std::vector<float> stored(5, 0.0f);
    VisualFeedPumps::mergeTrace(stored, {0.0f, 4.0f, 0.0f, 8.0f});
    EXPECT_EQ(stored, (std::vector<float>{0.0f, 2.0f, 3.0f, 8.0f}));  // other length: taken whole
    VisualFeedPumps::mergeTrace(stored, {});
    EXPECT_EQ(stored.size(), 4u);  // an empty trace changes nothing
    VisualFeedPumps::mergeTrace(stored, {10.0f, 10.0f, 10.0f, 0.0f});
    EXPECT_NEAR(stored[0], 10.0f * 0.76f, 1e-5f);
    EXPECT_NEAR(stored[1], 2.0f + 0.76f * 8.0f, 1e-5f);
    EXPECT_NEAR(stored[2], 3.0f + 0.76f * 4.5f, 1e-5f);  // smoothed: 0.25 x 10 + 0.5 x 10 + 0.25 x 0
    EXPECT_NEAR(stored[3], 8.0f * 0.54f, 1e-5f);
}

TEST_F(VisualFeedPumpsTest, StemSpectraMergeIntoTheirSinkAndAStemLeavingDropsItsResult) {
    auto stemSink = std::make_shared<RecordingSink>();
    monitoring->stemTraceSinkBox()[2] = stemSink;
    monitoring->setAnalyzedStems({2});
    stemLeft.slots[2 * 8192 + 100].store(0.5f);
    stemRight.slots[2 * 8192 + 100].store(0.5f);
    stemTotal[2] = 255;
    stemWrite[2] = 1124;
    tick(11.0);
    EXPECT_EQ(pumps->stemAnalyzer(2), nullptr);  // not enough samples yet: no analyzer made
    stemTotal[2] = 300;
    tick(11.5);
    ASSERT_NE(pumps->stemAnalyzer(2), nullptr);
    deliver();
    ASSERT_EQ(monitoring->stemSpectra().count(2), 1u);
    EXPECT_EQ(monitoring->stemSpectra()[2].size(), 160u);
    EXPECT_EQ(stemSink->calls, 1);
    EXPECT_TRUE(stemSink->lastPre.empty());
    EXPECT_EQ(stemSink->lastPost, monitoring->stemSpectra()[2]);

    stemTotal[2] = 900;
    tick(12.0);
    EXPECT_EQ(pumps->stemAnalyzer(2)->requestCount(), 2u);
    monitoring->setAnalyzedStems({});
    deliver();
    EXPECT_EQ(monitoring->stemSpectra().count(2), 0u);
    EXPECT_EQ(stemSink->calls, 1);
}

TEST_F(VisualFeedPumpsTest, ScopeFramesReachTheHubAndAResetScopeShowsOneEmptyFrameOnce) {
    auto scope = std::make_shared<ScopeSink>();
    hub.registerSink(scope, 1);
    monitoring->setStereoScopeEnabled(true);
    for (int64_t k = 0; k < 4 * 3600; ++k) scopeMid.slots[k].store(float(k));
    velmar_realtime_publish_scope(state, 20, 20);
    tick(11.0);
    deliver();
    ASSERT_EQ(scope->frames.size(), 1u);
    ASSERT_EQ(scope->frames[0].size(), 20u);
    EXPECT_EQ(scope->frames[0][0].mid, float(3600 + 0));
    EXPECT_EQ(scope->frames[0][19].mid, float(3600 + 19));
    EXPECT_EQ(monitoring->stereoBandScopeSamples()[1].size(), 20u);
    EXPECT_EQ(monitoring->stereoScopeUpdatedAt(), 11.0);

    // The scope ring was reset while points are shown: one empty frame, then nothing.
    velmar_realtime_reset_scope(state);
    tick(12.0);
    ASSERT_EQ(scope->frames.size(), 2u);
    EXPECT_TRUE(scope->frames[1].empty());
    EXPECT_EQ(scope->times[1], 12.0);
    EXPECT_TRUE(monitoring->stereoBandScopeSamples()[1].empty());
    tick(13.0);
    deliver();
    EXPECT_EQ(scope->frames.size(), 2u);
    EXPECT_EQ(pumps->stereoScopeWorker().requestCount(), 1u);
}

// Frames come faster than the observable copy takes them, so the pump hands the frames it keeps
// back to the worker to be written over. Every frame still carries exactly its own samples, the
// views' copies and the observable copy alike, whether the next one is longer or shorter.
TEST_F(VisualFeedPumpsTest, EveryScopeFrameCarriesItsOwnSamplesWhileFramesAreWrittenOverKeptOnes) {
    auto scope = std::make_shared<ScopeSink>();
    hub.registerSink(scope, 2);
    monitoring->setStereoScopeEnabled(true);
    for (int64_t k = 0; k < 4 * 3600; ++k) scopeMid.slots[k].store(float(k));
    struct Step {
        double at;
        int64_t write, total;
    };
    // 20 samples (the observable copy takes them), then 40, 60 and 25 within 0.1 s of it (each
    // written over the one before), and 30 once the observable copy is due again.
    const std::vector<Step> steps{{11.0, 20, 20}, {11.02, 60, 40}, {11.04, 120, 60}, {11.06, 3000, 25}, {11.2, 3030, 30}};
    for (const Step& step : steps) {
        velmar_realtime_publish_scope(state, step.write, step.total);
        tick(step.at);
        deliver();
    }
    ASSERT_EQ(scope->frames.size(), steps.size());
    // Band 2's samples: the `count` slots before the write index.
    const auto expected = [](int64_t write, int64_t count) {
        std::vector<StereoScopeSample> band;
        for (int64_t i = 0; i < count; ++i) band.push_back({float(2 * 3600 + write - count + i), 0.0f});
        return band;
    };
    for (size_t n = 0; n < steps.size(); ++n)
        EXPECT_EQ(scope->frames[n], expected(steps[n].write, steps[n].total)) << "frame " << n;
    EXPECT_EQ(monitoring->stereoBandScopeSamples()[2], expected(3030, 30));
    EXPECT_EQ(monitoring->stereoScopeUpdatedAt(), 11.2);
}

}  // namespace visual_feed_pumps_test
}  // namespace velmar::playback
