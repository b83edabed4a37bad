// The monitoring processor: priming hold, linear output ramp, monitor modes, channel mute and its
// failure statuses, checked against hand-derived sample values.
#include "playback/monitoring/monitoring_processor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace velmar::playback {
namespace monitoring_processor_test {

constexpr double RATE = 48000.0;

class ConstantInput : public MonitoringInput {
public:
    float left = 1.0f;
    float right = 1.0f;
    bool fail = false;
    bool pull(AudioBufferList& buffers, uint32_t frameCount) noexcept override {
        if (fail) return false;
        for (uint32_t i = 0; i < frameCount; ++i) {
            buffers.data[0][i] = left;
            buffers.data[1][i] = right;
        }
        return true;
    }
};

class MonitoringProcessorTest : public ::testing::Test {
protected:
    MonitoringProcessorTest() {
        EXPECT_EQ(processor.allocate(RATE, 2, RATE, 2), MonitoringStatus::ok);
    }

    void publish(const DSPParameterBlock& block) { velmar_realtime_publish_dsp_parameters(processor.state(), &block); }

    // Renders `frames` frames in buffers of at most `block` frames; returns both channels.
    std::pair<std::vector<float>, std::vector<float>> run(size_t frames, uint32_t block = 512) {
        std::vector<float> left(frames), right(frames);
        for (size_t at = 0; at < frames; at += block) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, frames - at));
            AudioBufferList list;
            list.numberBuffers = 2;
            list.data[0] = left.data() + at;
            list.data[1] = right.data() + at;
            EXPECT_EQ(processor.render(list, n, &input), MonitoringStatus::ok);
        }
        return {left, right};
    }

    MonitoringProcessor processor;
    ConstantInput input;
};

TEST_F(MonitoringProcessorTest, HoldsSilentThenRampsLinearlyToTheVolume) {
    publish(makeMonitoringParameters(1.0f, 0.5f));  // the default ramp: 10 ms = 480 frames
    const auto [left, right] = run(2048, 300);
    for (size_t i = 0; i < 512; ++i) ASSERT_EQ(left[i], 0.0f) << i;
    for (size_t k = 1; k <= 480; ++k) {
        const float expected = 0.5f * static_cast<float>(k) / 480.0f;
        ASSERT_NEAR(left[511 + k], expected, 1e-5) << k;
        ASSERT_EQ(right[511 + k], left[511 + k]);
    }
    EXPECT_EQ(left[991], 0.5f);
    for (size_t i = 992; i < left.size(); ++i) ASSERT_EQ(left[i], 0.5f) << i;
    EXPECT_DOUBLE_EQ(processor.latencySeconds(), 512.0 / RATE);
}

TEST_F(MonitoringProcessorTest, RampDurationIsClampedToFiveMillisecondsAndTwoSeconds) {
    struct Case {
        float seconds;
        size_t frames;
    };
    const Case cases[] = {{0.0f, 240}, {0.001f, 240}, {0.02f, 960}, {3.0f, 96000},
                          {std::numeric_limits<float>::quiet_NaN(), 96000}};
    for (const Case& c : cases) {
        MonitoringProcessor fresh;
        ASSERT_EQ(fresh.allocate(RATE, 2, RATE, 2), MonitoringStatus::ok);
        const DSPParameterBlock block = makeMonitoringParameters(1.0f, 1.0f, c.seconds);
        velmar_realtime_publish_dsp_parameters(fresh.state(), &block);
        std::vector<float> left(512 + c.frames), right(left.size());
        for (size_t at = 0; at < left.size(); at += 4096) {
            AudioBufferList list;
            list.numberBuffers = 2;
            list.data[0] = left.data() + at;
            list.data[1] = right.data() + at;
            ASSERT_EQ(fresh.render(list, static_cast<uint32_t>(std::min<size_t>(4096, left.size() - at)), &input),
                      MonitoringStatus::ok);
        }
        EXPECT_EQ(left.back(), 1.0f) << c.seconds;
        // Over the two-second ramp rounding may reach the target a few frames early.
        if (c.frames < 1000) {
            EXPECT_LT(left[left.size() - 2], 1.0f) << c.seconds;
        }
        EXPECT_NEAR(left[511 + c.frames / 2], 0.5f, 1e-3) << c.seconds;
        for (float sample : left) ASSERT_LE(sample, 1.0f) << c.seconds;
        EXPECT_NEAR(left[512], 1.0f / static_cast<float>(c.frames), 1e-7) << c.seconds;
    }
}

TEST_F(MonitoringProcessorTest, NewVolumeDuringARampRestartsFromTheCurrentGain) {
    publish(makeMonitoringParameters(1.0f, 1.0f));
    run(512 + 240);  // half-way: gain 0.5
    publish(makeMonitoringParameters(1.0f, 0.0f));
    const auto [left, right] = run(480);
    for (size_t k = 1; k < 480; ++k) {
        ASSERT_NEAR(left[k - 1], 0.5f - 0.5f * static_cast<float>(k) / 480.0f, 1e-5) << k;
    }
    EXPECT_EQ(left[479], 0.0f);
}

TEST_F(MonitoringProcessorTest, ModesAndMuteOnSettledGain) {
    struct Case {
        int32_t mode;
        int32_t mute;
        float left;
        float right;
    };
    // Input L = 0.6, R = 0.2: sum/2 = 0.4, difference/2 = 0.2.
    const Case cases[] = {
        {0, 0, 0.6f, 0.2f}, {1, 0, 0.4f, 0.4f},  {2, 0, 0.4f, 0.4f}, {3, 0, 0.2f, -0.2f},
        {1, 1, 0.0f, 0.4f}, {3, 2, 0.2f, 0.0f},  {0, 1, 0.0f, 0.2f}, {7, 0, 0.6f, 0.2f},
    };
    input.left = 0.6f;
    input.right = 0.2f;
    for (const Case& c : cases) {
        publish(makeMonitoringParameters(1.0f, 1.0f, 0.005f, c.mode, c.mute));
        const auto [left, right] = run(1024);
        EXPECT_NEAR(left.back(), c.left, 1e-6) << c.mode << "/" << c.mute;
        EXPECT_NEAR(right.back(), c.right, 1e-6) << c.mode << "/" << c.mute;
    }
}

TEST_F(MonitoringProcessorTest, NonFiniteVolumeSilencesAndNonFiniteAuditionGainIsUnity) {
    input.left = 0.25f;
    input.right = -0.25f;
    publish(makeMonitoringParameters(std::numeric_limits<float>::infinity(), 1.0f, 0.005f));
    EXPECT_EQ(run(1024).first.back(), 0.25f);
    publish(makeMonitoringParameters(0.5f, std::numeric_limits<float>::quiet_NaN(), 0.005f));
    const auto [left, right] = run(1024);
    EXPECT_EQ(left.back(), 0.0f);
    EXPECT_EQ(right.back(), 0.0f);
}

TEST_F(MonitoringProcessorTest, ResetHoldsSilentAgainThenRamps) {
    publish(makeMonitoringParameters(1.0f, 1.0f, 0.005f));
    run(1024);
    processor.reset();
    const auto [left, right] = run(1024);
    for (size_t i = 0; i < 512; ++i) ASSERT_EQ(left[i], 0.0f) << i;
    EXPECT_NEAR(left[512], 1.0f / 240.0f, 1e-7);
    EXPECT_EQ(left[751], 1.0f);
}

TEST_F(MonitoringProcessorTest, EmptyOutputBuffersAreFilledFromScratch) {
    publish(makeMonitoringParameters(1.0f, 1.0f, 0.005f));
    run(1024);
    AudioBufferList list;
    list.numberBuffers = 2;
    ASSERT_EQ(processor.render(list, 64, &input), MonitoringStatus::ok);
    ASSERT_NE(list.data[0], nullptr);
    ASSERT_NE(list.data[1], nullptr);
    EXPECT_EQ(list.data[0][63], 1.0f);
    EXPECT_EQ(list.data[1][63], 1.0f);
}

TEST_F(MonitoringProcessorTest, FailuresLeaveTheOutputUntouched) {
    ASSERT_EQ(processor.allocate(RATE, 2, RATE, 2, 256), MonitoringStatus::ok);
    std::vector<float> left(512, 7.0f), right(512, 7.0f);
    AudioBufferList list;
    list.numberBuffers = 2;
    list.data[0] = left.data();
    list.data[1] = right.data();
    EXPECT_EQ(processor.render(list, 257, &input), MonitoringStatus::tooManyFrames);
    EXPECT_EQ(processor.render(list, 256, nullptr), MonitoringStatus::tooManyFrames);
    list.numberBuffers = 1;
    EXPECT_EQ(processor.render(list, 256, &input), MonitoringStatus::formatNotSupported);
    list.numberBuffers = 2;
    input.fail = true;
    EXPECT_EQ(processor.render(list, 256, &input), MonitoringStatus::pullFailed);
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], 7.0f);
        ASSERT_EQ(right[i], 7.0f);
    }
    processor.deallocate();
    input.fail = false;
    EXPECT_EQ(processor.render(list, 1, &input), MonitoringStatus::tooManyFrames);
}

TEST(MonitoringProcessorAllocation, RejectsUnsuitableFormats) {
    struct Case {
        double inRate;
        int inChannels;
        double outRate;
        int outChannels;
        uint32_t maxFrames;
        MonitoringStatus expected;
    };
    const Case cases[] = {
        {48000, 2, 48000, 2, 1, MonitoringStatus::ok},
        {44100, 2, 44100, 2, 131072, MonitoringStatus::ok},
        {48000, 1, 48000, 2, 4096, MonitoringStatus::formatNotSupported},
        {48000, 2, 48000, 6, 4096, MonitoringStatus::formatNotSupported},
        {44100, 2, 48000, 2, 4096, MonitoringStatus::formatNotSupported},
        {48000, 2, 48000, 2, 0, MonitoringStatus::formatNotSupported},
        {48000, 2, 48000, 2, 131073, MonitoringStatus::formatNotSupported},
    };
    for (const Case& c : cases) {
        MonitoringProcessor processor;
        EXPECT_EQ(processor.allocate(c.inRate, c.inChannels, c.outRate, c.outChannels, c.maxFrames), c.expected)
            << c.inRate << " " << c.inChannels << " " << c.outChannels << " " << c.maxFrames;
    }
}

}  // namespace
}  // namespace velmar::playback
