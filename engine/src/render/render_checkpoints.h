#pragma once
// Checkpoints of the render chain. The chain can be resumed after segment 1 (source clean-up,
// tonal EQ, dynamic EQ), segment 2 (dynamics and detail) and segment 3 (colour and stereo);
// each checkpoint is stored under a cumulative fingerprint of the typed plan's values its
// segments read, so a resume is only possible when nothing upstream changed. The store itself (sizes,
// budget, eviction) belongs to the worker; the chain only asks for and hands over
// checkpoints through this interface.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/audio_buffer.h"
#include "plan/master_plan.h"
#include "text/json_text.h"

namespace velmar::master {

inline constexpr int CHECKPOINT_LEVELS = 3;
inline constexpr std::size_t DYNEQ_NODE_COUNT = 6;
// Separates the levels inside a cumulative fingerprint.
inline constexpr char FINGERPRINT_SEPARATOR = '\x1f';

// What a checkpoint restores besides the audio.
struct ChainGains {
    // Dynamic EQ reduction per node (2 decimals), node order low .. high.
    std::array<double, DYNEQ_NODE_COUNT> dyneq_gr_db{};
    // Bass control's reduction (2 decimals); absent when bass control did not run.
    std::optional<double> bass_control_gr_db;
    // The loudness the loudness stage takes its makeup from: the integrated loudness of the
    // audio after segment 3 from `start_frame` on (measured_loudness_lufs), once measured. A
    // render resumed there from the same frame takes it instead of measuring the same audio
    // again; absent before segment 3.
    struct StageInputLoudness {
        std::size_t start_frame = 0;
        double lufs = 0.0;
    };
    std::optional<StageInputLoudness> stage_input_loudness;
};

// What the render's audibility check read of its source (the trimmed song before the chain):
// the integrated loudness, and, once an input gain asked for them, the largest sample and the
// loudness at the last such gain. Functions of those samples alone, so a request for the same
// source gives the same readings.
struct SourceReadings {
    double lufs = 0.0;
    std::optional<double> largest_sample;
    struct AtGain {
        double input_gain_db = 0.0;
        double lufs = 0.0;
    };
    std::optional<AtGain> at_gain;
};

struct RenderCheckpoint {
    AudioBuffer audio;
    ChainGains gains;
};

class RenderCheckpointStore {
public:
    virtual ~RenderCheckpointStore() = default;
    // Names the (trimmed) source the checkpoints belong to: an identity other than the bound
    // one drops every checkpoint. `frames` is the source's length after the trims.
    virtual void bind_input(const text::Json& identity, std::size_t frames) = 0;
    // The checkpoint of `level` (1..3) when it was stored under exactly `fingerprint`.
    virtual std::optional<RenderCheckpoint> get(int level, const std::string& fingerprint) = 0;
    // get(), with every sample of the audio multiplied by the gain `gain_of` gives for the
    // checkpoint's gains (asked once, when there is a checkpoint; absent: the audio as stored).
    // The products are those the caller would take after get(); a store that copies its audio
    // out may take them as it copies, instead of in a pass of their own over the copy.
    virtual std::optional<RenderCheckpoint> get_scaled(
        int level, const std::string& fingerprint,
        const std::function<std::optional<double>(const ChainGains&)>& gain_of);
    // Offers the audio after segment `level` and the gains so far; the store may keep a copy.
    virtual void put(int level, const std::string& fingerprint, const AudioBuffer& audio,
                     const ChainGains& gains) = 0;
    // The source analysis measured for the bound input, when the store keeps one; it goes with
    // the checkpoints when another input is bound. Saves measuring the same source again.
    virtual const text::Json* input_analysis() const { return nullptr; }
    virtual void keep_input_analysis(const text::Json& analysis) { (void)analysis; }
    // The source readings kept for `identity` when it is the bound one (asked before it is
    // bound, so a refused request leaves the binding as it was); nothing otherwise.
    virtual std::optional<SourceReadings> source_readings(const text::Json& identity) const {
        (void)identity;
        return std::nullopt;
    }
    // Keeps readings of the bound source; they go when another input is bound.
    virtual void keep_source_readings(const SourceReadings& readings) { (void)readings; }
};

// The keys of the plan's JSON form (master_plan_json) each segment reads, in fingerprint order.
extern const std::array<const char*, 19> SEGMENT_1_KEYS;
extern const std::array<const char*, 39> SEGMENT_2_KEYS;
extern const std::array<const char*, 24> SEGMENT_3_KEYS;

// The JSON text of a plan record's values for `keys` as one list (objects with sorted keys,
// an absent key as null).
template <std::size_t N>
std::string segment_fingerprint(const text::Json& plan, const std::array<const char*, N>& keys);

// The three cumulative fingerprints of a plan, taken from its JSON form: level 2 begins with
// level 1 and the separator, level 3 with level 2 and the separator. The `precision` parts
// each segment reads are included. Equal plans give equal fingerprints; a stem's reduced plan
// is never checkpointed, so its stem part is not among them.
std::array<std::string, CHECKPOINT_LEVELS> cumulative_fingerprints(const MasterPlan& plan);

// JSON text with every object's keys sorted, non-finite numbers as bare tokens.
std::string sorted_json_text(const text::Json& value);

}  // namespace velmar::master
