#pragma once
// The shared real-time state of one render path: the only memory through which the main thread
// and the audio render thread talk. Nothing here takes a lock, waits or allocates (apart from
// create and destroy): flags and positions are single atomics, the large records travel
// through three-slot exchanges (a publish index and a reader mark; the writer never touches the
// published slot or the one being read), the stem mix travels as an object pointer through
// three slots, and meters flow back as atomic accumulators that the render thread raises and
// the main thread drains.
//
// "main" functions are for the one settings-side thread, "render" functions for the render
// thread. Only the functions documented as null-safe accept a null state; every other function
// needs a valid state. Out-of-range stem, band and slot indices are ignored by reports and give
// 0 from consumes.
#include <cstdint>

#include "live/state/realtime_records.h"

extern "C" {

typedef struct RealtimeState RealtimeState;
typedef struct HeadphoneMeterState HeadphoneMeterState;

// Lifetime: a zero-filled state with the initial values (headphone amounts 1, read marks -1,
// every parameter slot holding the default block); null when memory is short.
RealtimeState* velmar_realtime_state_create(void);
void velmar_realtime_state_destroy(RealtimeState* state);

// Flags: acquire loads, release stores.
bool velmar_realtime_get_should_play(const RealtimeState* state);
void velmar_realtime_set_should_play(RealtimeState* state, bool value);
bool velmar_realtime_get_scope_enabled(const RealtimeState* state);
void velmar_realtime_set_scope_enabled(RealtimeState* state, bool value);
bool velmar_realtime_get_analyzer_enabled(const RealtimeState* state);
void velmar_realtime_set_analyzer_enabled(RealtimeState* state, bool value);
bool velmar_realtime_get_headphone_enabled(const RealtimeState* state);
void velmar_realtime_set_headphone_enabled(RealtimeState* state, bool value);

// Headphone monitoring amounts (0..1), the mix the render thread reached, and the monitor slot.
void velmar_realtime_set_headphone_amounts(RealtimeState* state, float correction_amount, float room_mix);
float velmar_realtime_get_headphone_correction_amount(const RealtimeState* state);
float velmar_realtime_get_headphone_room_mix(const RealtimeState* state);
void velmar_realtime_set_headphone_current_mix(RealtimeState* state, float mix);
float velmar_realtime_get_headphone_current_mix(const RealtimeState* state);
// Stores slot & 1.
void velmar_realtime_publish_headphone_slot(RealtimeState* state, int32_t slot);
int32_t velmar_realtime_get_headphone_slot(const RealtimeState* state);
// Render thread (main while the audio engine is stopped): stores slot & 1.
void velmar_realtime_ack_headphone_slot(RealtimeState* state, int32_t slot);
int32_t velmar_realtime_get_headphone_ack(const RealtimeState* state);

// DSP reset request: set by the main thread, consumed once (null-safe: a null state does
// nothing and consumes false).
void velmar_realtime_request_dsp_reset(RealtimeState* state);
bool velmar_realtime_consume_dsp_reset(RealtimeState* state);

// Transport epoch, advanced by every seek or jump (null-safe; 0 for a null state).
void velmar_realtime_note_transport_seek(RealtimeState* state);
uint64_t velmar_realtime_transport_epoch(const RealtimeState* state);

int64_t velmar_realtime_get_frame_position(const RealtimeState* state);
void velmar_realtime_set_frame_position(RealtimeState* state, int64_t frame);
double velmar_realtime_get_render_position(const RealtimeState* state);
void velmar_realtime_set_render_position(RealtimeState* state, double position);

// Scope and analyzer rings: the write index is stored before the total is published, so a
// reader that sees a total also sees the matching index.
int64_t velmar_realtime_get_scope_write_index(const RealtimeState* state);
int64_t velmar_realtime_get_scope_total_writes(const RealtimeState* state);
void velmar_realtime_publish_scope(RealtimeState* state, int64_t write_index, int64_t total_writes);
void velmar_realtime_reset_scope(RealtimeState* state);
int64_t velmar_realtime_get_analyzer_write_index(const RealtimeState* state);
int64_t velmar_realtime_get_analyzer_total_writes(const RealtimeState* state);
void velmar_realtime_publish_analyzer(RealtimeState* state, int64_t write_index, int64_t total_writes);
void velmar_realtime_reset_analyzer(RealtimeState* state);

// Three-slot exchanges. Publish (main) copies the whole block into a free slot; read (render)
// copies the newest published block out.
void velmar_realtime_publish_dsp_parameters(RealtimeState* state, const DSPParameterBlock* block);
DSPParameterBlock velmar_realtime_read_dsp_parameters(RealtimeState* state);
void velmar_realtime_publish_eq(RealtimeState* state, const LiveEQBlock* block);
LiveEQBlock velmar_realtime_read_eq(RealtimeState* state);
void velmar_realtime_publish_stem_eq(RealtimeState* state, const VelmarStemEQSnapshot* block);
VelmarStemEQSnapshot velmar_realtime_read_stem_eq(RealtimeState* state);

// Linear-phase EQ: the main thread fills a caller-owned block (set_taps copies count floats into
// each tap array; nothing when a pointer is null or count exceeds 8193) and publishes it; the
// render thread acquires the published slot in place, reads it during the buffer and releases it
// at the end of the buffer.
void velmar_realtime_linear_eq_set_taps(LinearEQBlock* block, const float* mid_taps, const float* side_taps,
                                        int32_t count);
void velmar_realtime_publish_linear_eq(RealtimeState* state, const LinearEQBlock* block);
const LinearEQBlock* velmar_realtime_acquire_linear_eq(RealtimeState* state);
const float* velmar_realtime_linear_eq_mid_taps(const LinearEQBlock* block);
const float* velmar_realtime_linear_eq_side_taps(const LinearEQBlock* block);
void velmar_realtime_release_linear_eq(RealtimeState* state);

// Stem mix: object pointers (not owned) through three slots. write_slot gives the first slot
// that is neither published nor held; publish ignores slots outside 0..2; acquire marks the
// published slot as held and returns its pointer (null: no stem mix); release drops the mark.
int32_t velmar_realtime_stem_mix_write_slot(RealtimeState* state);
void velmar_realtime_publish_stem_mix(RealtimeState* state, int32_t slot, void* mix);
void* velmar_realtime_acquire_stem_mix(RealtimeState* state);
void velmar_realtime_release_stem_mix(RealtimeState* state);
// The slot last published and the slot the render thread holds (-1: none), for the main thread's
// delayed release of mixes no slot can hand out any more.
int32_t velmar_realtime_stem_mix_published_slot(RealtimeState* state);
int32_t velmar_realtime_stem_mix_held_slot(RealtimeState* state);

// Stage meters: reports raise accumulators (maximum, or largest magnitude with its sign for
// impact), consumes exchange them with 0.
void velmar_realtime_report_stem_gr(RealtimeState* state, int32_t stem, float value);
float velmar_realtime_consume_stem_gr(RealtimeState* state, int32_t stem);
void velmar_realtime_report_stem_peak(RealtimeState* state, int32_t stem, float value);
float velmar_realtime_consume_stem_peak(RealtimeState* state, int32_t stem);
void velmar_realtime_report_stem_resonance(RealtimeState* state, int32_t stem, float value);
float velmar_realtime_consume_stem_resonance(RealtimeState* state, int32_t stem);
void velmar_realtime_report_stem_band(RealtimeState* state, int32_t stem, int32_t band, float value);
float velmar_realtime_consume_stem_band(RealtimeState* state, int32_t stem, int32_t band);
void velmar_realtime_report_soothe_band(RealtimeState* state, int32_t band, float value);
float velmar_realtime_consume_soothe_band(RealtimeState* state, int32_t band);
// Clarity bands hold the last value (relaxed); reading does not clear. Both null-safe.
void velmar_realtime_report_clarity_band(RealtimeState* state, int32_t band, float value);
float velmar_realtime_read_clarity_band(const RealtimeState* state, int32_t band);
void velmar_realtime_report_air(RealtimeState* state, float value);
float velmar_realtime_consume_air(RealtimeState* state);
void velmar_realtime_report_color(RealtimeState* state, float value);
float velmar_realtime_consume_color(RealtimeState* state);
void velmar_realtime_report_analog_depth(RealtimeState* state, float added_ratio, float motion);
float velmar_realtime_consume_analog_depth(RealtimeState* state);
float velmar_realtime_consume_analog_motion(RealtimeState* state);
void velmar_realtime_report_sat_band(RealtimeState* state, int32_t band, float value);
float velmar_realtime_consume_sat_band(RealtimeState* state, int32_t band);
void velmar_realtime_report_impact(RealtimeState* state, int32_t band, float value);
float velmar_realtime_consume_impact(RealtimeState* state, int32_t band);

// Buffer meters 1..18, merged once per buffer: 1-3 and 10-11 maximum, 4-9 largest magnitude
// with its sign, 12-18 sums; the frame count is added. Drain exchanges each with 0, one after
// another (not one atomic snapshot).
void velmar_realtime_accumulate_meters(RealtimeState* state, uint64_t frame_count, float m1, float m2, float m3,
                                       float m4, float m5, float m6, float m7, float m8, float m9, float m10,
                                       float m11, float m12, float m13, float m14, float m15, float m16,
                                       float m17, float m18);
MeterTotals velmar_realtime_drain_meters(RealtimeState* state);

// Headphone meter of one monitor: peak and protection as maxima, match and reserve as plain
// values, progress published with release order.
HeadphoneMeterState* velmar_headphone_meter_create(void);
void velmar_headphone_meter_destroy(HeadphoneMeterState* meter);
void velmar_headphone_meter_report(HeadphoneMeterState* meter, float peak, float protection, float match,
                                   float progress, float reserve);
float velmar_headphone_meter_peak(HeadphoneMeterState* meter);
float velmar_headphone_meter_protection(HeadphoneMeterState* meter);
float velmar_headphone_meter_match(const HeadphoneMeterState* meter);
float velmar_headphone_meter_progress(const HeadphoneMeterState* meter);
float velmar_headphone_meter_reserve(const HeadphoneMeterState* meter);

}  // extern "C"
