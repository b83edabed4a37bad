// The Stereo card's scope feed against a fake engine: the first frame read directly, four meters
// whatever the engine holds, equal frames and repeated playing states dropped, nothing after the
// feed or the engine is gone.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <vector>

#include "ui/studio/stereo/live_stereo_scope_feed.h"

namespace velmar::ui::studio::stereo {
namespace live_stereo_scope_feed_test {

using playback::StereoScopeSample;

class FakeScopeEngine final : public StereoScopeSource {
public:
    std::span<const std::vector<StereoScopeSample>> bandSamples() const override { return bands; }
    double updatedAt() const override { return at; }
    bool isPlaying() const override { return playing; }
    // What the engine does when it stores a snapshot: the samples, the time, then the send.
    void store(std::vector<std::vector<StereoScopeSample>> next, double time) {
        bands = std::move(next);
        at = time;
        Q_EMIT updatedAtSent(time);
    }
    void assignPlaying(bool value) {
        playing = value;
        Q_EMIT playingSent(value);
    }
    std::vector<std::vector<StereoScopeSample>> bands;
    double at = 0.0;
    bool playing = false;
};

// 200 samples of a mid-only signal at `level` (a reliable, fully correlated band).
std::vector<StereoScopeSample> mono(float level) { return std::vector<StereoScopeSample>(200, StereoScopeSample{level, 0.0f}); }

TEST(LiveStereoScopeFeed, WithoutSamplesFourSilentMeters) {
    FakeScopeEngine engine;
    LiveStereoScopeFeed feed(engine);
    ASSERT_EQ(feed.frame().meters.size(), 4u);
    for (const viz::StereoBandMeter& meter : feed.frame().meters) {
        EXPECT_EQ(meter.metrics.rmsDBFS, -120.0);
        EXPECT_EQ(meter.metrics.widthPercent, 0);
        EXPECT_EQ(meter.metrics.correlation, 1.0);
        EXPECT_FALSE(meter.metrics.isReliable);
    }
    EXPECT_EQ(feed.frame().updatedAt, 0.0);
}

TEST(LiveStereoScopeFeed, TheFirstFrameComesFromTheEngineAndShortListsAreFilled) {
    FakeScopeEngine engine;
    engine.bands = {mono(0.5f), mono(0.25f)};
    engine.at = 12.5;
    engine.playing = true;
    LiveStereoScopeFeed feed(engine);
    ASSERT_EQ(feed.frame().meters.size(), 4u);
    EXPECT_TRUE(feed.isPlaying());
    EXPECT_EQ(feed.frame().updatedAt, 12.5);
    // A mid of 0.5 (side 0) is 0.5 / √2 RMS over both channels, −9.03 dBFS; the two missing
    // bands are measured from nothing.
    EXPECT_NEAR(feed.frame().meters[0].metrics.rmsDBFS, -9.03, 0.05);
    EXPECT_TRUE(feed.frame().meters[0].metrics.isReliable);
    EXPECT_NEAR(feed.frame().meters[1].metrics.rmsDBFS, -15.05, 0.05);
    EXPECT_EQ(feed.frame().meters[2], viz::StereoBandMeter::measure({}));
    EXPECT_EQ(feed.frame().meters[3], viz::StereoBandMeter::measure({}));
    EXPECT_EQ(LiveStereoScopeFeed::meters({}).size(), 4u);
}

TEST(LiveStereoScopeFeed, EqualSnapshotsKeepTheEarlierTimeAndPublishNothing) {
    FakeScopeEngine engine;
    LiveStereoScopeFeed feed(engine);
    QSignalSpy frames(&feed, &LiveStereoScopeFeed::frameChanged);
    engine.store({mono(0.5f), mono(0.5f), mono(0.5f), mono(0.5f)}, 1.0);
    EXPECT_EQ(frames.count(), 1);
    EXPECT_EQ(feed.frame().updatedAt, 1.0);
    engine.store({mono(0.5f), mono(0.5f), mono(0.5f), mono(0.5f)}, 1.1);
    EXPECT_EQ(frames.count(), 1);
    EXPECT_EQ(feed.frame().updatedAt, 1.0);
    // The samples are read when the time arrives, not taken from the send.
    engine.bands = {mono(0.25f)};
    Q_EMIT engine.updatedAtSent(1.2);
    EXPECT_EQ(frames.count(), 2);
    EXPECT_EQ(feed.frame().updatedAt, 1.2);
    EXPECT_NEAR(feed.frame().meters[0].metrics.rmsDBFS, -15.05, 0.05);
    // An emptied ring: silence in every band, once.
    engine.store({{}, {}, {}, {}}, 1.3);
    engine.store({{}, {}, {}, {}}, 1.4);
    EXPECT_EQ(frames.count(), 3);
    EXPECT_EQ(feed.frame().meters[0], viz::StereoBandMeter::measure({}));
    EXPECT_EQ(feed.frame().updatedAt, 1.3);
}

TEST(LiveStereoScopeFeed, ThePlayingStateChangesOnlyOnRealChanges) {
    FakeScopeEngine engine;
    LiveStereoScopeFeed feed(engine);
    QSignalSpy playing(&feed, &LiveStereoScopeFeed::isPlayingChanged);
    engine.assignPlaying(false);  // the same value again
    EXPECT_EQ(playing.count(), 0);
    engine.assignPlaying(true);
    engine.assignPlaying(true);
    EXPECT_EQ(playing.count(), 1);
    EXPECT_TRUE(feed.isPlaying());
    engine.assignPlaying(false);
    EXPECT_EQ(playing.count(), 2);
    EXPECT_FALSE(feed.isPlaying());
}

TEST(LiveStereoScopeFeed, NothingHappensAfterTheFeedOrTheEngineIsGone) {
    auto engine = std::make_unique<FakeScopeEngine>();
    auto feed = std::make_unique<LiveStereoScopeFeed>(*engine);
    QSignalSpy frames(feed.get(), &LiveStereoScopeFeed::frameChanged);
    feed.reset();
    // Later sends reach no feed (a released feed would crash here if it were still connected).
    engine->store({mono(0.5f)}, 2.0);
    engine->assignPlaying(true);
    EXPECT_EQ(frames.count(), 0);
    // The engine released first: the feed keeps its last frame.
    auto feed2 = std::make_unique<LiveStereoScopeFeed>(*engine);
    const LiveStereoScopeFeed::Frame before = feed2->frame();
    engine.reset();
    EXPECT_EQ(feed2->frame(), before);
}

}  // namespace live_stereo_scope_feed_test
}  // namespace velmar::ui::studio::stereo
