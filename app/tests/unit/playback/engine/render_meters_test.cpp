// The meter taps inside the render callback: what the main thread drains and reads after a
// buffer, on the bypass route and through the chain, with a muted channel and with the analyzer
// and scope switched on.
#include <gtest/gtest.h>

#include "unit/playback/engine_test_support.h"

namespace velmar::playback {
namespace render_meters_test {

using testing::BoxRenderer;
using testing::nullOptions;
using Ring = live::LiveMeterTaps;

AudioDataPtr constantBox(float left, float right, int64_t frames, double rate = 48000.0) {
    return AudioData::make(std::vector<float>(static_cast<size_t>(frames), left),
                           std::vector<float>(static_cast<size_t>(frames), right), rate);
}

TEST(RenderMeters, TheBypassRouteFeedsTheAnalyzerWithTheSourceAndTheMetersWithTheOutput) {
    RealtimeEngine engine(nullOptions());
    RealtimeState* state = engine.realtimeState();
    velmar_realtime_set_analyzer_enabled(state, true);
    velmar_realtime_set_scope_enabled(state, true);
    velmar_realtime_set_should_play(state, true);
    BoxRenderer renderer(engine, constantBox(0.5f, 0.25f, 4800));
    OfflineAudioDriver driver(renderer, 512);
    driver.renderBuffer(512);
    driver.renderBuffer(512);

    EXPECT_EQ(velmar_realtime_get_analyzer_total_writes(state), 1024);
    EXPECT_EQ(velmar_realtime_get_analyzer_write_index(state), 1024);
    const auto& taps = engine.meterTaps();
    EXPECT_EQ(taps.analyzerRing(Ring::PRE_L).load(700), 0.5f);
    EXPECT_EQ(taps.analyzerRing(Ring::POST_R).load(700), 0.25f);
    EXPECT_EQ(taps.analyzerRing(Ring::COLOUR_INPUT_L).load(700), 0.5f);
    EXPECT_EQ(taps.analyzerRing(Ring::COLOUR_ADDED_L).load(700), 0.0f);
    // 48 kHz: every sixth frame of each 512-frame buffer (86 per buffer).
    EXPECT_EQ(velmar_realtime_get_scope_total_writes(state), 172);

    // The output lags the source by the clarity frame (2048 frames at 48 kHz), so the first 1024
    // frames heard are silence and the source arrives from frame 2048 on.
    const MeterTotals silent = velmar_realtime_drain_meters(state);
    EXPECT_EQ(silent.frameCount, 1024u);
    EXPECT_EQ(silent.outputPeak, 0.0f);
    EXPECT_EQ(silent.sumLeft2, 0.0f);
    for (int k = 0; k < 4; ++k) driver.renderBuffer(512);
    const MeterTotals m = velmar_realtime_drain_meters(state);
    EXPECT_EQ(m.frameCount, 2048u);
    EXPECT_NEAR(m.sumLeft2, 1024 * 0.25, 1e-3);
    EXPECT_NEAR(m.sumRight2, 1024 * 0.0625, 1e-3);
    EXPECT_NEAR(m.sumLeftRight, 1024 * 0.125, 1e-3);
    EXPECT_FLOAT_EQ(m.outputPeak, 0.5f);
    EXPECT_GE(m.truePeak, 0.5f);
    EXPECT_GT(m.loudnessSum, 0.0f);
    EXPECT_EQ(m.compressionGR, 0.0f);
}

TEST(RenderMeters, TheSamplePeakHearsTheMuteWhileTheEnergySumsDoNot) {
    RealtimeEngine engine(nullOptions());
    RealtimeState* state = engine.realtimeState();
    engine.dsp().dsp_channelMuteRaw = 1;  // left silenced
    engine.publishDSPParameters();
    velmar_realtime_set_should_play(state, true);
    BoxRenderer renderer(engine, constantBox(0.8f, -0.3f, 4800));
    OfflineAudioDriver driver(renderer, 256);
    // Past the clarity frame (2048 frames at 48 kHz), so that the song is heard.
    for (int k = 0; k < 8; ++k) driver.renderBuffer(256);
    velmar_realtime_drain_meters(state);
    driver.renderBuffer(256);
    const MeterTotals m = velmar_realtime_drain_meters(state);
    EXPECT_FLOAT_EQ(m.outputPeak, 0.3f);
    EXPECT_NEAR(m.sumLeft2, 256 * 0.64, 1e-3);
}

TEST(RenderMeters, ThroughTheChainThePreAndPostTapsCarryTheChainPairs) {
    RealtimeEngine engine(nullOptions());
    RealtimeState* state = engine.realtimeState();
    engine.dsp().dsp_enabled = true;
    engine.publishDSPParameters();
    velmar_realtime_set_analyzer_enabled(state, true);
    velmar_realtime_set_should_play(state, true);
    BoxRenderer renderer(engine, constantBox(0.4f, -0.2f, 4800));
    OfflineAudioDriver driver(renderer, 256);
    driver.renderBuffer(256);
    const auto& taps = engine.meterTaps();
    EXPECT_EQ(velmar_realtime_get_analyzer_total_writes(state), 256);
    // The stages before the taps pass this steady pair through unchanged until they are built;
    // the taps see a finite pair from the chain either way.
    EXPECT_TRUE(std::isfinite(taps.analyzerRing(Ring::PRE_L).load(200)));
    EXPECT_NE(taps.analyzerRing(Ring::PRE_L).load(200), 0.0f);
    EXPECT_NE(taps.analyzerRing(Ring::POST_R).load(200), 0.0f);
    EXPECT_EQ(velmar_realtime_drain_meters(state).frameCount, 256u);
}

TEST(RenderMeters, SilentBuffersWriteNoTapAndNoMeter) {
    RealtimeEngine engine(nullOptions());
    RealtimeState* state = engine.realtimeState();
    velmar_realtime_set_analyzer_enabled(state, true);
    velmar_realtime_set_scope_enabled(state, true);
    BoxRenderer renderer(engine, constantBox(0.5f, 0.5f, 4800));
    OfflineAudioDriver driver(renderer, 256);
    driver.renderBuffer(256);
    EXPECT_EQ(velmar_realtime_get_analyzer_total_writes(state), 0);
    EXPECT_EQ(velmar_realtime_get_scope_total_writes(state), 0);
    EXPECT_EQ(velmar_realtime_drain_meters(state).frameCount, 0u);
}

}  // namespace
}  // namespace velmar::playback
