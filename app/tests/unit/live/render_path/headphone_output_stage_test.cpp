#include "live/render_path/headphone_output_stage.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace velmar::live {
namespace headphone_output_stage_test {

struct StageFixture : testing::Test {
    void SetUp() override { state = velmar_realtime_state_create(); }
    void TearDown() override { velmar_realtime_state_destroy(state); }
    RealtimeState* state = nullptr;
    HeadphoneOutputStage stage;
};

TEST_F(StageFixture, PassesTheSignalThroughAndSilencesNonFiniteSamples) {
    auto buffer = stage.begin(state, 48000.0, true);
    EXPECT_FALSE(buffer.active);
    EXPECT_EQ(stage.process(0.25f, -0.5f, buffer), std::make_pair(0.25f, -0.5f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(stage.process(nan, std::numeric_limits<float>::infinity(), buffer), std::make_pair(0.0f, 0.0f));
    stage.end(state, buffer);

    // Enabled monitoring without a prepared monitor stays inactive.
    velmar_realtime_set_headphone_enabled(state, true);
    buffer = stage.begin(state, 48000.0, true);
    EXPECT_TRUE(buffer.enabled);
    EXPECT_FALSE(buffer.active);
    EXPECT_EQ(stage.process(0.75f, 0.125f, buffer), std::make_pair(0.75f, 0.125f));
    stage.end(state, buffer);
}

TEST_F(StageFixture, APublishedSlotIsAdoptedAndAcknowledged) {
    EXPECT_NE(stage.monitors[0]->meter, nullptr);
    EXPECT_NE(stage.monitors[1]->meter, nullptr);
    velmar_realtime_publish_headphone_slot(state, 1);
    auto buffer = stage.begin(state, 44100.0, false);
    EXPECT_EQ(buffer.slot, 1);
    EXPECT_EQ(buffer.fadePosition, 1.0f);
    EXPECT_EQ(stage.renderSlot, 1);
    EXPECT_EQ(velmar_realtime_get_headphone_ack(state), 1);
    stage.end(state, buffer);
    EXPECT_EQ(velmar_realtime_get_headphone_ack(state), 1);

    velmar_realtime_publish_headphone_slot(state, 0);
    buffer = stage.begin(state, 44100.0, true);
    stage.end(state, buffer);
    EXPECT_EQ(velmar_realtime_get_headphone_ack(state), 0);
}

TEST_F(StageFixture, TheReachedMixFallsAtTheMixStepAndIsStored) {
    velmar_realtime_set_headphone_current_mix(state, 0.5f);
    velmar_realtime_set_headphone_amounts(state, 2.0f, -1.0f);
    auto buffer = stage.begin(state, 48000.0, true);
    EXPECT_EQ(buffer.correctionAmount, 1.0f);
    EXPECT_EQ(buffer.roomMix, 0.0f);
    EXPECT_FLOAT_EQ(buffer.mixStep, 1.0f / 2160.0f);
    for (int n = 0; n < 100; ++n) stage.process(0.0f, 0.0f, buffer);
    stage.end(state, buffer);
    EXPECT_NEAR(velmar_realtime_get_headphone_current_mix(state), 0.5 - 100.0 / 2160.0, 1e-5);

    // While some monitoring is audible a slot change fades first and is acknowledged when done.
    velmar_realtime_publish_headphone_slot(state, 1);
    buffer = stage.begin(state, 48000.0, true);
    EXPECT_EQ(buffer.fadePosition, 0.0f);
    EXPECT_EQ(velmar_realtime_get_headphone_ack(state), 0);
    for (int n = 0; n < 2200; ++n) stage.process(0.0f, 0.0f, buffer);
    stage.end(state, buffer);
    EXPECT_EQ(velmar_realtime_get_headphone_ack(state), 1);
}

TEST(HeadphoneReferenceDelay, DelaysAndResets) {
    HeadphoneReferenceDelay delay(3);
    const float in[] = {1.0f, 2.0f, 3.0f, 4.0f};
    const float expected[] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int n = 0; n < 4; ++n) EXPECT_EQ(delay.process(in[n], -in[n]).first, expected[n]);
    delay.reset();
    EXPECT_EQ(delay.writePosition, 0);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(delay.process(0.0f, 0.0f).second, 0.0f);
}

}  // namespace
}  // namespace velmar::live
