#include "live/state/realtime_atomics.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "live/state/slot_exchange.h"

namespace {

using velmar::live::TripleSlot;
using velmar::live::accumulateLargestMagnitude;
using velmar::live::accumulateMaximum;
using velmar::live::accumulateSum;

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(std::atomic<int64_t>::is_always_lock_free);
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(std::atomic<void*>::is_always_lock_free);

constexpr int32_t STEM_COUNT = 12;
constexpr int32_t STEM_BANDS = 9;
constexpr int32_t CLARITY_BANDS = 32;
constexpr int32_t SOOTHE_BANDS = 24;
constexpr int32_t SAT_BANDS = 3;
constexpr int32_t BUFFER_METERS = 18;

bool inRange(int32_t index, int32_t count) { return index >= 0 && index < count; }

}  // namespace

extern "C" {

struct RealtimeState {
    std::atomic<bool> shouldPlay{false};
    std::atomic<bool> scopeEnabled{false};
    std::atomic<bool> analyzerEnabled{false};
    std::atomic<bool> headphoneEnabled{false};
    std::atomic<float> headphoneCorrectionAmount{1.0f};
    std::atomic<float> headphoneRoomMix{1.0f};
    std::atomic<float> headphoneCurrentMix{0.0f};
    std::atomic<int32_t> headphoneSlot{0};
    std::atomic<int32_t> headphoneAck{0};
    std::atomic<bool> dspResetRequest{false};
    std::atomic<uint64_t> transportEpoch{0};
    std::atomic<int64_t> framePosition{0};
    std::atomic<double> renderPosition{0.0};
    std::atomic<int64_t> scopeWriteIndex{0};
    std::atomic<int64_t> scopeTotalWrites{0};
    std::atomic<int64_t> analyzerWriteIndex{0};
    std::atomic<int64_t> analyzerTotalWrites{0};
    TripleSlot<DSPParameterBlock> parameters;
    TripleSlot<LiveEQBlock> eq;
    TripleSlot<VelmarStemEQSnapshot> stemEQ;
    std::atomic<int32_t> stemMixPublished{0};
    std::atomic<int32_t> stemMixHeld{-1};
    std::atomic<void*> stemMixSlots[3]{};
    TripleSlot<LinearEQBlock> linearEQ;
    // Buffer meters 1..18 in the order of their numbers (index = number - 1).
    std::atomic<float> bufferMeters[BUFFER_METERS]{};
    std::atomic<float> stemGainReduction[STEM_COUNT]{};
    std::atomic<float> stemPeak[STEM_COUNT]{};
    std::atomic<float> stemResonance[STEM_COUNT]{};
    std::atomic<float> stemBand[STEM_COUNT * STEM_BANDS]{};  // stem-major
    std::atomic<float> clarityBands[CLARITY_BANDS]{};
    std::atomic<float> sootheBands[SOOTHE_BANDS]{};
    std::atomic<float> airReduction{0.0f};
    std::atomic<float> colorAdded{0.0f};
    std::atomic<float> analogAdded{0.0f};
    std::atomic<float> analogMotion{0.0f};
    std::atomic<float> satBandDensity[SAT_BANDS]{};
    std::atomic<float> impact[SAT_BANDS]{};
    std::atomic<uint64_t> meterFrameCount{0};
};

struct HeadphoneMeterState {
    std::atomic<float> peak{0.0f};
    std::atomic<float> protection{0.0f};
    std::atomic<float> match{0.0f};
    std::atomic<float> progress{0.0f};
    std::atomic<float> reserve{0.0f};
};

RealtimeState* velmar_realtime_state_create(void) {
    RealtimeState* state = new (std::nothrow) RealtimeState();
    if (state == nullptr) return nullptr;
    const DSPParameterBlock defaults = velmar::live::defaultDSPParameterBlock();
    state->parameters.fillAll(defaults);
    return state;
}

void velmar_realtime_state_destroy(RealtimeState* state) { delete state; }

bool velmar_realtime_get_should_play(const RealtimeState* s) { return s->shouldPlay.load(std::memory_order_acquire); }
void velmar_realtime_set_should_play(RealtimeState* s, bool v) { s->shouldPlay.store(v, std::memory_order_release); }
bool velmar_realtime_get_scope_enabled(const RealtimeState* s) { return s->scopeEnabled.load(std::memory_order_acquire); }
void velmar_realtime_set_scope_enabled(RealtimeState* s, bool v) { s->scopeEnabled.store(v, std::memory_order_release); }
bool velmar_realtime_get_analyzer_enabled(const RealtimeState* s) {
    return s->analyzerEnabled.load(std::memory_order_acquire);
}
void velmar_realtime_set_analyzer_enabled(RealtimeState* s, bool v) {
    s->analyzerEnabled.store(v, std::memory_order_release);
}
bool velmar_realtime_get_headphone_enabled(const RealtimeState* s) {
    return s->headphoneEnabled.load(std::memory_order_acquire);
}
void velmar_realtime_set_headphone_enabled(RealtimeState* s, bool v) {
    s->headphoneEnabled.store(v, std::memory_order_release);
}

void velmar_realtime_set_headphone_amounts(RealtimeState* s, float correction_amount, float room_mix) {
    s->headphoneCorrectionAmount.store(correction_amount, std::memory_order_release);
    s->headphoneRoomMix.store(room_mix, std::memory_order_release);
}
float velmar_realtime_get_headphone_correction_amount(const RealtimeState* s) {
    return s->headphoneCorrectionAmount.load(std::memory_order_acquire);
}
float velmar_realtime_get_headphone_room_mix(const RealtimeState* s) {
    return s->headphoneRoomMix.load(std::memory_order_acquire);
}
void velmar_realtime_set_headphone_current_mix(RealtimeState* s, float mix) {
    s->headphoneCurrentMix.store(mix, std::memory_order_release);
}
float velmar_realtime_get_headphone_current_mix(const RealtimeState* s) {
    return s->headphoneCurrentMix.load(std::memory_order_acquire);
}
void velmar_realtime_publish_headphone_slot(RealtimeState* s, int32_t slot) {
    s->headphoneSlot.store(slot & 1, std::memory_order_release);
}
int32_t velmar_realtime_get_headphone_slot(const RealtimeState* s) {
    return s->headphoneSlot.load(std::memory_order_acquire);
}
void velmar_realtime_ack_headphone_slot(RealtimeState* s, int32_t slot) {
    s->headphoneAck.store(slot & 1, std::memory_order_release);
}
int32_t velmar_realtime_get_headphone_ack(const RealtimeState* s) {
    return s->headphoneAck.load(std::memory_order_acquire);
}

void velmar_realtime_request_dsp_reset(RealtimeState* s) {
    if (s == nullptr) return;
    s->dspResetRequest.store(true, std::memory_order_release);
}
bool velmar_realtime_consume_dsp_reset(RealtimeState* s) {
    if (s == nullptr) return false;
    return s->dspResetRequest.exchange(false, std::memory_order_acq_rel);
}

void velmar_realtime_note_transport_seek(RealtimeState* s) {
    if (s == nullptr) return;
    s->transportEpoch.fetch_add(1, std::memory_order_seq_cst);
}
uint64_t velmar_realtime_transport_epoch(const RealtimeState* s) {
    if (s == nullptr) return 0;
    return s->transportEpoch.load(std::memory_order_acquire);
}

int64_t velmar_realtime_get_frame_position(const RealtimeState* s) {
    return s->framePosition.load(std::memory_order_acquire);
}
void velmar_realtime_set_frame_position(RealtimeState* s, int64_t frame) {
    s->framePosition.store(frame, std::memory_order_release);
}
double velmar_realtime_get_render_position(const RealtimeState* s) {
    return s->renderPosition.load(std::memory_order_acquire);
}
void velmar_realtime_set_render_position(RealtimeState* s, double position) {
    s->renderPosition.store(position, std::memory_order_release);
}

int64_t velmar_realtime_get_scope_write_index(const RealtimeState* s) {
    return s->scopeWriteIndex.load(std::memory_order_acquire);
}
int64_t velmar_realtime_get_scope_total_writes(const RealtimeState* s) {
    return s->scopeTotalWrites.load(std::memory_order_acquire);
}
void velmar_realtime_publish_scope(RealtimeState* s, int64_t write_index, int64_t total_writes) {
    s->scopeWriteIndex.store(write_index, std::memory_order_relaxed);
    s->scopeTotalWrites.store(total_writes, std::memory_order_release);
}
void velmar_realtime_reset_scope(RealtimeState* s) { velmar_realtime_publish_scope(s, 0, 0); }
int64_t velmar_realtime_get_analyzer_write_index(const RealtimeState* s) {
    return s->analyzerWriteIndex.load(std::memory_order_acquire);
}
int64_t velmar_realtime_get_analyzer_total_writes(const RealtimeState* s) {
    return s->analyzerTotalWrites.load(std::memory_order_acquire);
}
void velmar_realtime_publish_analyzer(RealtimeState* s, int64_t write_index, int64_t total_writes) {
    s->analyzerWriteIndex.store(write_index, std::memory_order_relaxed);
    s->analyzerTotalWrites.store(total_writes, std::memory_order_release);
}
void velmar_realtime_reset_analyzer(RealtimeState* s) { velmar_realtime_publish_analyzer(s, 0, 0); }

void velmar_realtime_publish_dsp_parameters(RealtimeState* s, const DSPParameterBlock* block) {
    s->parameters.publish(*block);
}
DSPParameterBlock velmar_realtime_read_dsp_parameters(RealtimeState* s) {
    DSPParameterBlock block;
    s->parameters.read(block);
    return block;
}
void velmar_realtime_publish_eq(RealtimeState* s, const LiveEQBlock* block) { s->eq.publish(*block); }
LiveEQBlock velmar_realtime_read_eq(RealtimeState* s) {
    LiveEQBlock block;
    s->eq.read(block);
    return block;
}
void velmar_realtime_publish_stem_eq(RealtimeState* s, const VelmarStemEQSnapshot* block) {
    s->stemEQ.publish(*block);
}
VelmarStemEQSnapshot velmar_realtime_read_stem_eq(RealtimeState* s) {
    VelmarStemEQSnapshot block;
    s->stemEQ.read(block);
    return block;
}

void velmar_realtime_linear_eq_set_taps(LinearEQBlock* block, const float* mid_taps, const float* side_taps,
                                        int32_t count) {
    if (block == nullptr || mid_taps == nullptr || side_taps == nullptr) return;
    if (count < 0 || count > VELMAR_LINEAR_EQ_MAX_TAPS) return;
    std::memcpy(block->midTaps, mid_taps, sizeof(float) * static_cast<size_t>(count));
    std::memcpy(block->sideTaps, side_taps, sizeof(float) * static_cast<size_t>(count));
}
void velmar_realtime_publish_linear_eq(RealtimeState* s, const LinearEQBlock* block) {
    s->linearEQ.publish(*block);
}
const LinearEQBlock* velmar_realtime_acquire_linear_eq(RealtimeState* s) { return s->linearEQ.acquire(); }
const float* velmar_realtime_linear_eq_mid_taps(const LinearEQBlock* block) { return block->midTaps; }
const float* velmar_realtime_linear_eq_side_taps(const LinearEQBlock* block) { return block->sideTaps; }
void velmar_realtime_release_linear_eq(RealtimeState* s) { s->linearEQ.release(); }

int32_t velmar_realtime_stem_mix_write_slot(RealtimeState* s) {
    const int32_t published = s->stemMixPublished.load(std::memory_order_seq_cst);
    const int32_t held = s->stemMixHeld.load(std::memory_order_seq_cst);
    return velmar::live::firstFreeSlot(published, held);
}
void velmar_realtime_publish_stem_mix(RealtimeState* s, int32_t slot, void* mix) {
    if (!inRange(slot, 3)) return;
    s->stemMixSlots[slot].store(mix, std::memory_order_relaxed);
    s->stemMixPublished.store(slot, std::memory_order_release);
}
void* velmar_realtime_acquire_stem_mix(RealtimeState* s) {
    const int32_t slot = velmar::live::markPublished(s->stemMixPublished, s->stemMixHeld);
    return s->stemMixSlots[slot].load(std::memory_order_acquire);
}
void velmar_realtime_release_stem_mix(RealtimeState* s) { s->stemMixHeld.store(-1, std::memory_order_release); }
int32_t velmar_realtime_stem_mix_published_slot(RealtimeState* s) {
    return s->stemMixPublished.load(std::memory_order_seq_cst);
}
int32_t velmar_realtime_stem_mix_held_slot(RealtimeState* s) { return s->stemMixHeld.load(std::memory_order_seq_cst); }

#define VELMAR_MAX_METER(name, array, count)                                                   \
    void velmar_realtime_report_##name(RealtimeState* s, int32_t index, float value) {         \
        if (!inRange(index, count)) return;                                                    \
        accumulateMaximum(s->array[index], value);                                             \
    }                                                                                          \
    float velmar_realtime_consume_##name(RealtimeState* s, int32_t index) {                    \
        if (!inRange(index, count)) return 0.0f;                                               \
        return s->array[index].exchange(0.0f, std::memory_order_acq_rel);                      \
    }

VELMAR_MAX_METER(stem_gr, stemGainReduction, STEM_COUNT)
VELMAR_MAX_METER(stem_peak, stemPeak, STEM_COUNT)
VELMAR_MAX_METER(stem_resonance, stemResonance, STEM_COUNT)
VELMAR_MAX_METER(soothe_band, sootheBands, SOOTHE_BANDS)
VELMAR_MAX_METER(sat_band, satBandDensity, SAT_BANDS)
#undef VELMAR_MAX_METER

void velmar_realtime_report_stem_band(RealtimeState* s, int32_t stem, int32_t band, float value) {
    if (!inRange(stem, STEM_COUNT) || !inRange(band, STEM_BANDS)) return;
    accumulateMaximum(s->stemBand[stem * STEM_BANDS + band], value);
}
float velmar_realtime_consume_stem_band(RealtimeState* s, int32_t stem, int32_t band) {
    if (!inRange(stem, STEM_COUNT) || !inRange(band, STEM_BANDS)) return 0.0f;
    return s->stemBand[stem * STEM_BANDS + band].exchange(0.0f, std::memory_order_acq_rel);
}

void velmar_realtime_report_clarity_band(RealtimeState* s, int32_t band, float value) {
    if (s == nullptr || !inRange(band, CLARITY_BANDS)) return;
    s->clarityBands[band].store(value, std::memory_order_relaxed);
}
float velmar_realtime_read_clarity_band(const RealtimeState* s, int32_t band) {
    if (s == nullptr || !inRange(band, CLARITY_BANDS)) return 0.0f;
    return s->clarityBands[band].load(std::memory_order_relaxed);
}

void velmar_realtime_report_air(RealtimeState* s, float value) { accumulateMaximum(s->airReduction, value); }
float velmar_realtime_consume_air(RealtimeState* s) {
    return s->airReduction.exchange(0.0f, std::memory_order_acq_rel);
}
void velmar_realtime_report_color(RealtimeState* s, float value) { accumulateMaximum(s->colorAdded, value); }
float velmar_realtime_consume_color(RealtimeState* s) { return s->colorAdded.exchange(0.0f, std::memory_order_acq_rel); }
void velmar_realtime_report_analog_depth(RealtimeState* s, float added_ratio, float motion) {
    accumulateMaximum(s->analogAdded, added_ratio);
    accumulateMaximum(s->analogMotion, motion);
}
float velmar_realtime_consume_analog_depth(RealtimeState* s) {
    return s->analogAdded.exchange(0.0f, std::memory_order_acq_rel);
}
float velmar_realtime_consume_analog_motion(RealtimeState* s) {
    return s->analogMotion.exchange(0.0f, std::memory_order_acq_rel);
}

void velmar_realtime_report_impact(RealtimeState* s, int32_t band, float value) {
    if (!inRange(band, SAT_BANDS)) return;
    accumulateLargestMagnitude(s->impact[band], value);
}
float velmar_realtime_consume_impact(RealtimeState* s, int32_t band) {
    if (!inRange(band, SAT_BANDS)) return 0.0f;
    return s->impact[band].exchange(0.0f, std::memory_order_acq_rel);
}

void velmar_realtime_accumulate_meters(RealtimeState* s, uint64_t frame_count, float m1, float m2, float m3,
                                       float m4, float m5, float m6, float m7, float m8, float m9, float m10,
                                       float m11, float m12, float m13, float m14, float m15, float m16,
                                       float m17, float m18) {
    const float values[BUFFER_METERS] = {m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18};
    for (int i = 0; i < BUFFER_METERS; ++i) {
        const int number = i + 1;
        if (number <= 3 || number == 10 || number == 11) {
            accumulateMaximum(s->bufferMeters[i], values[i]);
        } else if (number <= 9) {
            accumulateLargestMagnitude(s->bufferMeters[i], values[i]);
        } else {
            accumulateSum(s->bufferMeters[i], values[i]);
        }
    }
    s->meterFrameCount.fetch_add(frame_count, std::memory_order_relaxed);
}

MeterTotals velmar_realtime_drain_meters(RealtimeState* s) {
    float v[BUFFER_METERS];
    for (int i = 0; i < BUFFER_METERS; ++i) v[i] = s->bufferMeters[i].exchange(0.0f, std::memory_order_acq_rel);
    MeterTotals totals;
    std::memset(&totals, 0, sizeof totals);
    totals.compressionGR = v[0];
    totals.bassGR = v[1];
    totals.sootheGR = v[2];
    for (int band = 0; band < 6; ++band) totals.dynEqGain[band] = v[3 + band];
    totals.outputPeak = v[9];
    totals.truePeak = v[10];
    totals.sumSquares = v[11];
    totals.sumLeft2 = v[12];
    totals.sumRight2 = v[13];
    totals.sumLeftRight = v[14];
    totals.sumMid2 = v[15];
    totals.sumSide2 = v[16];
    totals.frameCount = s->meterFrameCount.exchange(0, std::memory_order_acq_rel);
    totals.loudnessSum = v[17];
    return totals;
}

HeadphoneMeterState* velmar_headphone_meter_create(void) { return new (std::nothrow) HeadphoneMeterState(); }
void velmar_headphone_meter_destroy(HeadphoneMeterState* meter) { delete meter; }
void velmar_headphone_meter_report(HeadphoneMeterState* m, float peak, float protection, float match,
                                   float progress, float reserve) {
    accumulateMaximum(m->peak, peak);
    accumulateMaximum(m->protection, protection);
    m->match.store(match, std::memory_order_relaxed);
    m->reserve.store(reserve, std::memory_order_relaxed);
    m->progress.store(progress, std::memory_order_release);
}
float velmar_headphone_meter_peak(HeadphoneMeterState* m) { return m->peak.exchange(0.0f, std::memory_order_relaxed); }
float velmar_headphone_meter_protection(HeadphoneMeterState* m) {
    return m->protection.exchange(0.0f, std::memory_order_relaxed);
}
float velmar_headphone_meter_match(const HeadphoneMeterState* m) { return m->match.load(std::memory_order_acquire); }
float velmar_headphone_meter_progress(const HeadphoneMeterState* m) {
    return m->progress.load(std::memory_order_acquire);
}
float velmar_headphone_meter_reserve(const HeadphoneMeterState* m) {
    return m->reserve.load(std::memory_order_acquire);
}

}  // extern "C"
