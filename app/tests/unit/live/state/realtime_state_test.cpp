#include "live/state/realtime_atomics.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace realtime_state_test {

struct StateDeleter {
    void operator()(RealtimeState* state) const { velmar_realtime_state_destroy(state); }
};
using StatePtr = std::unique_ptr<RealtimeState, StateDeleter>;

StatePtr makeState() {
    StatePtr state(velmar_realtime_state_create());
    if (!state) throw std::runtime_error("no real-time state");
    return state;
}

std::unique_ptr<LinearEQBlock> linearBlock(int64_t revision, float tapValue, int32_t taps) {
    auto block = std::make_unique<LinearEQBlock>();
    std::memset(block.get(), 0, sizeof(LinearEQBlock));
    block->enabled = 1;
    block->tapCount = taps;
    block->latency = taps / 2;
    block->revision = revision;
    std::vector<float> values(static_cast<size_t>(taps), tapValue);
    velmar_realtime_linear_eq_set_taps(block.get(), values.data(), values.data(), taps);
    return block;
}

// The records cross a C boundary: their sizes are part of the interface (offsets are pinned at
// compile time beside the records).
TEST(RealtimeRecords, SizesAreTheInterface) {
    EXPECT_EQ(sizeof(DSPParameterBlock), 2156u);
    EXPECT_EQ(sizeof(VelmarEQBand), 48u);
    EXPECT_EQ(sizeof(LiveEQBlock), 392u);
    EXPECT_EQ(sizeof(VelmarStemStrip), 952u);
    EXPECT_EQ(sizeof(VelmarStemEQSnapshot), 11432u);
    EXPECT_EQ(sizeof(LinearEQBlock), 65576u);
    EXPECT_EQ(offsetof(DSPParameterBlock, ceiling), 1672u);
    EXPECT_EQ(offsetof(DSPParameterBlock, processingOn), 1844u);
    EXPECT_EQ(offsetof(DSPParameterBlock, monitorMode), 1852u);
    EXPECT_EQ(offsetof(DSPParameterBlock, channelMute), 1880u);
    EXPECT_EQ(offsetof(LinearEQBlock, sideTaps), 32804u);
}

TEST(RealtimeState, StartsWithTheInitialValues) {
    auto state = makeState();
    RealtimeState* s = state.get();
    EXPECT_FALSE(velmar_realtime_get_should_play(s));
    EXPECT_FALSE(velmar_realtime_get_scope_enabled(s));
    EXPECT_FALSE(velmar_realtime_get_analyzer_enabled(s));
    EXPECT_FALSE(velmar_realtime_get_headphone_enabled(s));
    EXPECT_EQ(velmar_realtime_get_headphone_correction_amount(s), 1.0f);
    EXPECT_EQ(velmar_realtime_get_headphone_room_mix(s), 1.0f);
    EXPECT_EQ(velmar_realtime_get_headphone_current_mix(s), 0.0f);
    EXPECT_EQ(velmar_realtime_get_headphone_slot(s), 0);
    EXPECT_EQ(velmar_realtime_get_headphone_ack(s), 0);
    EXPECT_FALSE(velmar_realtime_consume_dsp_reset(s));
    EXPECT_EQ(velmar_realtime_transport_epoch(s), 0u);
    EXPECT_EQ(velmar_realtime_get_frame_position(s), 0);
    EXPECT_EQ(velmar_realtime_get_render_position(s), 0.0);
    EXPECT_EQ(velmar_realtime_get_scope_total_writes(s), 0);
    EXPECT_EQ(velmar_realtime_get_analyzer_write_index(s), 0);
}

TEST(RealtimeState, ReadsTheDefaultBlockBeforeAnyPublish) {
    auto state = makeState();
    const DSPParameterBlock block = velmar_realtime_read_dsp_parameters(state.get());
    EXPECT_EQ(block.ceiling, 0.891f);
    EXPECT_EQ(block.limiterPush, 1.0f);
    for (int band = 0; band < 6; ++band) {
        EXPECT_EQ(block.dynEqSensitivity[band], 0.5f);
        EXPECT_EQ(block.dynEqRangeDB[band], 4.0f);
        EXPECT_EQ(block.dynEqResponse[band], 1.0f);
        EXPECT_EQ(block.dynEqAmount[band], 0.0f);
    }
    for (float gain : {block.gain, block.inputGain, block.auditionGain, block.originalAuditionGain,
                       block.monitorFade, block.width, block.widthLow, block.widthLowMid, block.widthHighMid,
                       block.widthHigh, block.widthGain}) {
        EXPECT_EQ(gain, 1.0f);
    }
    EXPECT_EQ(block.postLimiterGain, 1.0f);
    EXPECT_EQ(block.processingOn, 0);
    EXPECT_EQ(block.thresh, 0.0f);
    EXPECT_EQ(block.processingRevision, 0);

    // Every byte outside the listed defaults is zero.
    DSPParameterBlock zeroed = block;
    zeroed.gain = zeroed.inputGain = zeroed.auditionGain = zeroed.originalAuditionGain = 0.0f;
    zeroed.monitorFade = zeroed.width = zeroed.widthLow = zeroed.widthLowMid = 0.0f;
    zeroed.widthHighMid = zeroed.widthHigh = zeroed.widthGain = 0.0f;
    for (int band = 0; band < 6; ++band) {
        zeroed.dynEqSensitivity[band] = zeroed.dynEqRangeDB[band] = zeroed.dynEqResponse[band] = 0.0f;
    }
    zeroed.ceiling = zeroed.limiterPush = zeroed.postLimiterGain = 0.0f;
    const std::vector<unsigned char> zeros(sizeof zeroed, 0);
    EXPECT_EQ(std::memcmp(&zeroed, zeros.data(), sizeof zeroed), 0);

    EXPECT_EQ(velmar_realtime_read_eq(state.get()).count, 0);
    EXPECT_EQ(velmar_realtime_read_stem_eq(state.get()).stemCount, 0);
    EXPECT_EQ(velmar_realtime_acquire_stem_mix(state.get()), nullptr);
    velmar_realtime_release_stem_mix(state.get());
    const LinearEQBlock* linear = velmar_realtime_acquire_linear_eq(state.get());
    EXPECT_EQ(linear->enabled, 0);
    EXPECT_EQ(linear->tapCount, 0);
    velmar_realtime_release_linear_eq(state.get());
}

TEST(RealtimeState, PublishedBlocksAreReadWhole) {
    auto state = makeState();
    DSPParameterBlock block = velmar::live::defaultDSPParameterBlock();
    block.ceiling = 0.5f;
    block.monitorMode = 3;
    velmar_realtime_publish_dsp_parameters(state.get(), &block);
    block.ceiling = 0.25f;
    velmar_realtime_publish_dsp_parameters(state.get(), &block);
    const DSPParameterBlock read = velmar_realtime_read_dsp_parameters(state.get());
    EXPECT_EQ(std::memcmp(&read, &block, sizeof block), 0);

    LiveEQBlock eq;
    std::memset(&eq, 0, sizeof eq);
    eq.count = 2;
    eq.bands[1].b0 = 0.75;
    velmar_realtime_publish_eq(state.get(), &eq);
    const LiveEQBlock readEQ = velmar_realtime_read_eq(state.get());
    EXPECT_EQ(readEQ.count, 2);
    EXPECT_EQ(readEQ.bands[1].b0, 0.75);

    auto snapshot = std::make_unique<VelmarStemEQSnapshot>();
    std::memset(snapshot.get(), 0, sizeof(VelmarStemEQSnapshot));
    snapshot->stemCount = 12;
    snapshot->strips[11].resonanceBands[8].a2 = -0.5;
    velmar_realtime_publish_stem_eq(state.get(), snapshot.get());
    auto readSnapshot = std::make_unique<VelmarStemEQSnapshot>(velmar_realtime_read_stem_eq(state.get()));
    EXPECT_EQ(std::memcmp(readSnapshot.get(), snapshot.get(), sizeof(VelmarStemEQSnapshot)), 0);
}

// With slot 1 published and the reader holding slot 0, the next publishes write 2 and then 1:
// the held slot is never written.
TEST(RealtimeState, PublishNeverWritesTheHeldSlot) {
    for (int publishes : {2, 3}) {
        SCOPED_TRACE(publishes);
        auto state = makeState();
        RealtimeState* s = state.get();
        const LinearEQBlock* held = velmar_realtime_acquire_linear_eq(s);  // slot 0, nothing published yet
        const LinearEQBlock* slot0 = held;
        velmar_realtime_publish_linear_eq(s, linearBlock(1, 1.0f, 5).get());  // -> slot 1
        for (int revision = 2; revision <= publishes; ++revision) {
            velmar_realtime_publish_linear_eq(s, linearBlock(revision, float(revision), 5).get());
        }
        EXPECT_EQ(held->revision, 0);
        EXPECT_EQ(held->tapCount, 0);
        EXPECT_EQ(held->midTaps[0], 0.0f);
        velmar_realtime_release_linear_eq(s);

        const LinearEQBlock* newest = velmar_realtime_acquire_linear_eq(s);
        EXPECT_EQ(newest->revision, publishes);
        EXPECT_EQ(newest - slot0, publishes == 2 ? 2 : 1);
        EXPECT_EQ(velmar_realtime_linear_eq_mid_taps(newest)[4], float(publishes));
        EXPECT_EQ(velmar_realtime_linear_eq_side_taps(newest)[5], 0.0f);
        velmar_realtime_release_linear_eq(s);
    }
}

TEST(RealtimeState, StemMixSlotsSkipPublishedAndHeld) {
    auto state = makeState();
    RealtimeState* s = state.get();
    int a = 1, b = 2;
    EXPECT_EQ(velmar_realtime_stem_mix_write_slot(s), 1);
    velmar_realtime_publish_stem_mix(s, 1, &a);
    EXPECT_EQ(velmar_realtime_acquire_stem_mix(s), &a);  // holds slot 1
    EXPECT_EQ(velmar_realtime_stem_mix_write_slot(s), 0);
    velmar_realtime_publish_stem_mix(s, 0, &b);
    EXPECT_EQ(velmar_realtime_stem_mix_write_slot(s), 2);
    velmar_realtime_release_stem_mix(s);
    EXPECT_EQ(velmar_realtime_stem_mix_write_slot(s), 1);
    velmar_realtime_publish_stem_mix(s, 3, &a);  // ignored
    velmar_realtime_publish_stem_mix(s, -1, &a);  // ignored
    EXPECT_EQ(velmar_realtime_acquire_stem_mix(s), &b);
    velmar_realtime_release_stem_mix(s);
    velmar_realtime_publish_stem_mix(s, 2, nullptr);
    EXPECT_EQ(velmar_realtime_acquire_stem_mix(s), nullptr);
}

TEST(RealtimeState, ResetRequestsAreConsumedOnce) {
    auto state = makeState();
    velmar_realtime_request_dsp_reset(state.get());
    velmar_realtime_request_dsp_reset(state.get());
    EXPECT_TRUE(velmar_realtime_consume_dsp_reset(state.get()));
    EXPECT_FALSE(velmar_realtime_consume_dsp_reset(state.get()));
    velmar_realtime_request_dsp_reset(state.get());
    EXPECT_TRUE(velmar_realtime_consume_dsp_reset(state.get()));

    velmar_realtime_note_transport_seek(state.get());
    velmar_realtime_note_transport_seek(state.get());
    EXPECT_EQ(velmar_realtime_transport_epoch(state.get()), 2u);

    // The null-safe functions.
    velmar_realtime_request_dsp_reset(nullptr);
    EXPECT_FALSE(velmar_realtime_consume_dsp_reset(nullptr));
    velmar_realtime_note_transport_seek(nullptr);
    EXPECT_EQ(velmar_realtime_transport_epoch(nullptr), 0u);
    velmar_realtime_report_clarity_band(nullptr, 0, 1.0f);
    EXPECT_EQ(velmar_realtime_read_clarity_band(nullptr, 0), 0.0f);
}

TEST(RealtimeState, HeadphoneSlotsKeepTheLowBit) {
    auto state = makeState();
    velmar_realtime_publish_headphone_slot(state.get(), 3);
    EXPECT_EQ(velmar_realtime_get_headphone_slot(state.get()), 1);
    velmar_realtime_ack_headphone_slot(state.get(), 2);
    EXPECT_EQ(velmar_realtime_get_headphone_ack(state.get()), 0);
    velmar_realtime_ack_headphone_slot(state.get(), 1);
    EXPECT_EQ(velmar_realtime_get_headphone_ack(state.get()), 1);
    velmar_realtime_set_headphone_amounts(state.get(), 0.25f, 0.5f);
    EXPECT_EQ(velmar_realtime_get_headphone_correction_amount(state.get()), 0.25f);
    EXPECT_EQ(velmar_realtime_get_headphone_room_mix(state.get()), 0.5f);
}

TEST(RealtimeState, ScopeAndAnalyzerPublishIndexAndTotal) {
    auto state = makeState();
    velmar_realtime_publish_scope(state.get(), 17, 3617);
    velmar_realtime_publish_analyzer(state.get(), 5, 8197);
    EXPECT_EQ(velmar_realtime_get_scope_write_index(state.get()), 17);
    EXPECT_EQ(velmar_realtime_get_scope_total_writes(state.get()), 3617);
    EXPECT_EQ(velmar_realtime_get_analyzer_write_index(state.get()), 5);
    EXPECT_EQ(velmar_realtime_get_analyzer_total_writes(state.get()), 8197);
    velmar_realtime_reset_scope(state.get());
    EXPECT_EQ(velmar_realtime_get_scope_write_index(state.get()), 0);
    EXPECT_EQ(velmar_realtime_get_scope_total_writes(state.get()), 0);
    EXPECT_EQ(velmar_realtime_get_analyzer_total_writes(state.get()), 8197);
}

TEST(RealtimeState, LinearEQTapsCopyOnlyValidCounts) {
    auto block = linearBlock(0, 0.0f, 0);
    std::vector<float> mid(8194, 2.0f), side(8194, 3.0f);
    velmar_realtime_linear_eq_set_taps(block.get(), mid.data(), side.data(), 8194);
    EXPECT_EQ(block->midTaps[0], 0.0f);
    EXPECT_EQ(block->sideTaps[8192], 0.0f);
    velmar_realtime_linear_eq_set_taps(block.get(), mid.data(), nullptr, 3);
    EXPECT_EQ(block->midTaps[0], 0.0f);
    velmar_realtime_linear_eq_set_taps(block.get(), mid.data(), side.data(), 8193);
    EXPECT_EQ(block->midTaps[8192], 2.0f);
    EXPECT_EQ(block->sideTaps[8192], 3.0f);
    velmar_realtime_linear_eq_set_taps(nullptr, mid.data(), side.data(), 3);  // no effect, no crash
}

// One accumulator of the state: how to report a value and how to drain it.
struct Accumulator {
    std::string name;
    std::function<void(RealtimeState*, float)> report;
    std::function<float(RealtimeState*)> drain;
};

// Buffer meter `number` (1..18) reported alone, the others 0.
void reportMeter(RealtimeState* s, int number, float value) {
    float m[18] = {};
    m[number - 1] = value;
    velmar_realtime_accumulate_meters(s, 0, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10],
                                      m[11], m[12], m[13], m[14], m[15], m[16], m[17]);
}

std::vector<Accumulator> maximumAccumulators() {
    return {
        {"stem_gr", [](RealtimeState* s, float v) { velmar_realtime_report_stem_gr(s, 11, v); },
         [](RealtimeState* s) { return velmar_realtime_consume_stem_gr(s, 11); }},
        {"stem_peak", [](RealtimeState* s, float v) { velmar_realtime_report_stem_peak(s, 0, v); },
         [](RealtimeState* s) { return velmar_realtime_consume_stem_peak(s, 0); }},
        {"stem_resonance", [](RealtimeState* s, float v) { velmar_realtime_report_stem_resonance(s, 5, v); },
         [](RealtimeState* s) { return velmar_realtime_consume_stem_resonance(s, 5); }},
        {"stem_band", [](RealtimeState* s, float v) { velmar_realtime_report_stem_band(s, 11, 8, v); },
         [](RealtimeState* s) { return velmar_realtime_consume_stem_band(s, 11, 8); }},
        {"soothe_band", [](RealtimeState* s, float v) { velmar_realtime_report_soothe_band(s, 23, v); },
         [](RealtimeState* s) { return velmar_realtime_consume_soothe_band(s, 23); }},
        {"air", velmar_realtime_report_air, velmar_realtime_consume_air},
        {"color", velmar_realtime_report_color, velmar_realtime_consume_color},
        {"analog_depth", [](RealtimeState* s, float v) { velmar_realtime_report_analog_depth(s, v, 0.0f); },
         velmar_realtime_consume_analog_depth},
        {"analog_motion", [](RealtimeState* s, float v) { velmar_realtime_report_analog_depth(s, 0.0f, v); },
         velmar_realtime_consume_analog_motion},
        {"sat_band", [](RealtimeState* s, float v) { velmar_realtime_report_sat_band(s, 2, v); },
         [](RealtimeState* s) { return velmar_realtime_consume_sat_band(s, 2); }},
        {"meter1", [](RealtimeState* s, float v) { reportMeter(s, 1, v); },
         [](RealtimeState* s) { return velmar_realtime_drain_meters(s).compressionGR; }},
        {"meter3", [](RealtimeState* s, float v) { reportMeter(s, 3, v); },
         [](RealtimeState* s) { return velmar_realtime_drain_meters(s).sootheGR; }},
        {"meter11", [](RealtimeState* s, float v) { reportMeter(s, 11, v); },
         [](RealtimeState* s) { return velmar_realtime_drain_meters(s).truePeak; }},
    };
}

std::vector<Accumulator> magnitudeAccumulators() {
    return {
        {"impact", [](RealtimeState* s, float v) { velmar_realtime_report_impact(s, 0, v); },
         [](RealtimeState* s) { return velmar_realtime_consume_impact(s, 0); }},
        {"meter4", [](RealtimeState* s, float v) { reportMeter(s, 4, v); },
         [](RealtimeState* s) { return velmar_realtime_drain_meters(s).dynEqGain[0]; }},
        {"meter9", [](RealtimeState* s, float v) { reportMeter(s, 9, v); },
         [](RealtimeState* s) { return velmar_realtime_drain_meters(s).dynEqGain[5]; }},
    };
}

std::vector<Accumulator> sumAccumulators() {
    return {
        {"meter12", [](RealtimeState* s, float v) { reportMeter(s, 12, v); },
         [](RealtimeState* s) { return velmar_realtime_drain_meters(s).sumSquares; }},
        {"meter17", [](RealtimeState* s, float v) { reportMeter(s, 17, v); },
         [](RealtimeState* s) { return velmar_realtime_drain_meters(s).sumSide2; }},
        {"meter18", [](RealtimeState* s, float v) { reportMeter(s, 18, v); },
         [](RealtimeState* s) { return velmar_realtime_drain_meters(s).loudnessSum; }},
    };
}

TEST(RealtimeState, AccumulatorsMergeAsTheirKindSays) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<Accumulator> accumulators;
        std::vector<float> reports;
        float firstDrain;
    };
    const std::vector<Case> cases = {
        {"maximum keeps the largest", maximumAccumulators(), {3.0f, 1.0f}, 3.0f},
        {"maximum rises", maximumAccumulators(), {1.0f, 2.5f}, 2.5f},
        {"a negative value after a drain is not kept", maximumAccumulators(), {-2.0f}, 0.0f},
        {"NaN is ignored", maximumAccumulators(), {nan, 1.5f, nan}, 1.5f},
        {"largest magnitude keeps its sign", magnitudeAccumulators(), {-3.0f, 2.0f}, -3.0f},
        {"a larger positive magnitude replaces", magnitudeAccumulators(), {-3.0f, 4.0f}, 4.0f},
        {"magnitude ignores NaN", magnitudeAccumulators(), {nan, -0.5f}, -0.5f},
        {"sums add", sumAccumulators(), {1.5f, 2.25f, -0.75f}, 3.0f},
    };
    for (const Case& c : cases) {
        for (const Accumulator& accumulator : c.accumulators) {
            SCOPED_TRACE(std::string(c.what) + " / " + accumulator.name);
            auto state = makeState();
            for (float value : c.reports) accumulator.report(state.get(), value);
            EXPECT_EQ(accumulator.drain(state.get()), c.firstDrain);
            EXPECT_EQ(accumulator.drain(state.get()), 0.0f);
        }
    }
}

TEST(RealtimeState, OutOfRangeIndicesChangeNothing) {
    auto state = makeState();
    RealtimeState* s = state.get();
    velmar_realtime_report_stem_gr(s, 12, 5.0f);
    velmar_realtime_report_stem_gr(s, -1, 5.0f);
    velmar_realtime_report_stem_band(s, 0, 9, 5.0f);
    velmar_realtime_report_soothe_band(s, 24, 5.0f);
    velmar_realtime_report_sat_band(s, 3, 5.0f);
    velmar_realtime_report_impact(s, 3, 5.0f);
    velmar_realtime_report_clarity_band(s, 32, 5.0f);
    for (int stem = 0; stem < 12; ++stem) {
        EXPECT_EQ(velmar_realtime_consume_stem_gr(s, stem), 0.0f);
        for (int band = 0; band < 9; ++band) EXPECT_EQ(velmar_realtime_consume_stem_band(s, stem, band), 0.0f);
    }
    EXPECT_EQ(velmar_realtime_consume_stem_gr(s, 12), 0.0f);
    EXPECT_EQ(velmar_realtime_consume_stem_band(s, 0, 9), 0.0f);
    EXPECT_EQ(velmar_realtime_consume_soothe_band(s, 24), 0.0f);
    for (int band = 0; band < 24; ++band) EXPECT_EQ(velmar_realtime_consume_soothe_band(s, band), 0.0f);
    for (int band = 0; band < 3; ++band) {
        EXPECT_EQ(velmar_realtime_consume_sat_band(s, band), 0.0f);
        EXPECT_EQ(velmar_realtime_consume_impact(s, band), 0.0f);
    }
    EXPECT_EQ(velmar_realtime_read_clarity_band(s, 32), 0.0f);
    EXPECT_EQ(velmar_realtime_read_clarity_band(s, 31), 0.0f);
}

TEST(RealtimeState, StemBandsAreKeptPerStemAndBand) {
    auto state = makeState();
    velmar_realtime_report_stem_band(state.get(), 1, 0, 2.0f);
    velmar_realtime_report_stem_band(state.get(), 0, 1, 3.0f);
    EXPECT_EQ(velmar_realtime_consume_stem_band(state.get(), 0, 0), 0.0f);
    EXPECT_EQ(velmar_realtime_consume_stem_band(state.get(), 1, 0), 2.0f);
    EXPECT_EQ(velmar_realtime_consume_stem_band(state.get(), 0, 1), 3.0f);
}

TEST(RealtimeState, ClarityBandsHoldTheLastReport) {
    auto state = makeState();
    velmar_realtime_report_clarity_band(state.get(), 31, 2.0f);
    velmar_realtime_report_clarity_band(state.get(), 31, -1.0f);
    EXPECT_EQ(velmar_realtime_read_clarity_band(state.get(), 31), -1.0f);
    EXPECT_EQ(velmar_realtime_read_clarity_band(state.get(), 31), -1.0f);
}

TEST(RealtimeState, DrainReturnsEveryBufferMeterInItsField) {
    auto state = makeState();
    velmar_realtime_accumulate_meters(state.get(), 512, 1, 2, 3, 4, -5, 6, -7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                      18);
    velmar_realtime_accumulate_meters(state.get(), 256, 0.5f, 0, 0, -1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, -15, 1, 1,
                                      0.5f);
    const MeterTotals t = velmar_realtime_drain_meters(state.get());
    EXPECT_EQ(t.compressionGR, 1.0f);
    EXPECT_EQ(t.bassGR, 2.0f);
    EXPECT_EQ(t.sootheGR, 3.0f);
    const float dyn[6] = {4, -5, 6, -7, 8, 9};
    for (int band = 0; band < 6; ++band) EXPECT_EQ(t.dynEqGain[band], dyn[band]) << band;
    EXPECT_EQ(t.outputPeak, 10.0f);
    EXPECT_EQ(t.truePeak, 11.0f);
    EXPECT_EQ(t.sumSquares, 13.0f);
    EXPECT_EQ(t.sumLeft2, 14.0f);
    EXPECT_EQ(t.sumRight2, 15.0f);
    EXPECT_EQ(t.sumLeftRight, 0.0f);
    EXPECT_EQ(t.sumMid2, 17.0f);
    EXPECT_EQ(t.sumSide2, 18.0f);
    EXPECT_EQ(t.frameCount, 768u);
    EXPECT_EQ(t.loudnessSum, 18.5f);

    const MeterTotals again = velmar_realtime_drain_meters(state.get());
    EXPECT_EQ(again.frameCount, 0u);
    EXPECT_EQ(again.truePeak, 0.0f);
    EXPECT_EQ(again.loudnessSum, 0.0f);
}

TEST(HeadphoneMeter, PeaksResetOnReadingValuesStay) {
    HeadphoneMeterState* meter = velmar_headphone_meter_create();
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(velmar_headphone_meter_progress(meter), 0.0f);
    velmar_headphone_meter_report(meter, 0.5f, 2.0f, -1.5f, 0.25f, 3.0f);
    velmar_headphone_meter_report(meter, 0.25f, 3.0f, -2.5f, 0.5f, 4.0f);
    EXPECT_EQ(velmar_headphone_meter_peak(meter), 0.5f);
    EXPECT_EQ(velmar_headphone_meter_peak(meter), 0.0f);
    EXPECT_EQ(velmar_headphone_meter_protection(meter), 3.0f);
    EXPECT_EQ(velmar_headphone_meter_protection(meter), 0.0f);
    EXPECT_EQ(velmar_headphone_meter_match(meter), -2.5f);
    EXPECT_EQ(velmar_headphone_meter_progress(meter), 0.5f);
    EXPECT_EQ(velmar_headphone_meter_reserve(meter), 4.0f);
    EXPECT_EQ(velmar_headphone_meter_reserve(meter), 4.0f);
    velmar_headphone_meter_destroy(meter);
    velmar_headphone_meter_destroy(nullptr);
}

}  // namespace
