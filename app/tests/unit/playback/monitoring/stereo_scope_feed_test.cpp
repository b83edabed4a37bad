// The stereo scope feed: weak receivers per band, delivery order, pruning, bands out of range and
// frames with fewer or more bands than the hub.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "playback/monitoring/stereo_scope_feed.h"

namespace velmar::playback {
namespace stereo_scope_feed_test {

struct Delivery {
    std::string sink;
    const std::vector<StereoScopeSample>* samples;
    size_t count;
    double at;
};

class RecordingSink final : public StereoScopeFrameSink {
public:
    RecordingSink(std::string name, std::vector<Delivery>& log) : name_(std::move(name)), log_(log) {}
    void ingest(const std::vector<StereoScopeSample>& samples, double at) override {
        log_.push_back({name_, &samples, samples.size(), at});
    }

private:
    std::string name_;
    std::vector<Delivery>& log_;
};

std::vector<std::string> names(const std::vector<Delivery>& log) {
    std::vector<std::string> result;
    for (const Delivery& d : log) result.push_back(d.sink);
    return result;
}

std::vector<StereoScopeSample> band(int count, float mid) {
    return std::vector<StereoScopeSample>(static_cast<size_t>(count), StereoScopeSample{mid, 0.0f});
}

TEST(StereoScopeFeedHub, RegisteringTwiceDeliversOnce) {
    std::vector<Delivery> log;
    StereoScopeFeedHub hub;
    auto sink = std::make_shared<RecordingSink>("a", log);
    hub.registerSink(sink, 1);
    hub.registerSink(sink, 1);
    EXPECT_EQ(hub.entryCount(1), 1u);
    const std::array<std::vector<StereoScopeSample>, 4> frames{band(1, 0.1f), band(2, 0.2f), band(3, 0.3f), band(4, 0.4f)};
    hub.publish(frames, 7.5);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].samples, &frames[1]);  // passed on, not copied
    EXPECT_EQ(log[0].at, 7.5);
}

TEST(StereoScopeFeedHub, DeadSinkIsSkippedAndPrunedAtTheNextRegister) {
    std::vector<Delivery> log;
    StereoScopeFeedHub hub;
    auto a = std::make_shared<RecordingSink>("a", log);
    auto b = std::make_shared<RecordingSink>("b", log);
    auto c = std::make_shared<RecordingSink>("c", log);
    hub.registerSink(a, 2);
    hub.registerSink(b, 2);
    hub.registerSink(c, 3);
    b.reset();
    hub.publish(std::vector<std::vector<StereoScopeSample>>(4), 1.0);
    EXPECT_EQ(names(log), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(hub.entryCount(2), 2u);  // skipped, not removed
    hub.registerSink(c, 2);
    EXPECT_EQ(hub.entryCount(2), 2u);  // b pruned, c appended after a
    log.clear();
    hub.publish(std::vector<std::vector<StereoScopeSample>>(4), 2.0);
    EXPECT_EQ(names(log), (std::vector<std::string>{"a", "c", "c"}));
}

TEST(StereoScopeFeedHub, BandsOutOfRangeAreIgnored) {
    std::vector<Delivery> log;
    StereoScopeFeedHub hub;
    auto sink = std::make_shared<RecordingSink>("a", log);
    for (const int bandIndex : {-1, 4, 1000}) hub.registerSink(sink, bandIndex);
    for (int i = 0; i < StereoScopeFeedHub::BAND_COUNT; ++i) EXPECT_EQ(hub.entryCount(i), 0u) << i;
    hub.publish(std::vector<std::vector<StereoScopeSample>>(5, band(1, 1.0f)), 0.0);
    EXPECT_TRUE(log.empty());
}

TEST(StereoScopeFeedHub, MissingBandsGiveEmptyListsAndExtraBandsAreDropped) {
    std::vector<Delivery> log;
    StereoScopeFeedHub hub;
    std::vector<std::shared_ptr<RecordingSink>> sinks;
    for (int i = 0; i < 4; ++i) {
        sinks.push_back(std::make_shared<RecordingSink>(std::to_string(i), log));
        hub.registerSink(sinks.back(), i);
    }
    hub.publish(std::vector<std::vector<StereoScopeSample>>{band(3, 0.5f), band(5, 0.25f)}, 3.25);
    ASSERT_EQ(log.size(), 4u);
    const std::vector<size_t> counts{3, 5, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log[i].sink, std::to_string(i));
        EXPECT_EQ(log[i].count, counts[i]) << i;
        EXPECT_EQ(log[i].at, 3.25) << i;
    }
    log.clear();
    hub.publish(std::vector<std::vector<StereoScopeSample>>{band(1, 0), band(1, 0), band(1, 0), band(1, 0), band(9, 0)}, 4.0);
    ASSERT_EQ(log.size(), 4u);
    for (const Delivery& d : log) EXPECT_EQ(d.count, 1u);
}

TEST(StereoScopeFeedHub, SinksOfOneBandReceiveTheSameListInRegistrationOrder) {
    std::vector<Delivery> log;
    StereoScopeFeedHub hub;
    auto second = std::make_shared<RecordingSink>("second", log);
    auto first = std::make_shared<RecordingSink>("first", log);
    hub.registerSink(first, 0);
    hub.registerSink(second, 0);
    const std::vector<std::vector<StereoScopeSample>> frames{band(2, 0.7f)};
    hub.publish(frames, 9.0);
    EXPECT_EQ(names(log), (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].samples, &frames[0]);
    EXPECT_EQ(log[1].samples, &frames[0]);
}

}  // namespace stereo_scope_feed_test
}  // namespace velmar::playback
