#pragma once
// The render worker's checkpoint store: at most one checkpoint per level (after segments 1, 2
// and 3) for one bound source, held within a byte budget. Levels 1 and 2 are kept as 32-bit
// floats (half the memory; a resume from them is close to, not equal to, a full render);
// level 3 is kept at full width, so a request that changes only the loudness stage or the
// fades gives exactly the audio of a full render. Long songs are not checkpointed at all.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "render/render_checkpoints.h"
#include "text/json_text.h"

namespace velmar::master {

class RenderCache : public RenderCheckpointStore {
public:
    // Sources longer than this (20 minutes at 48 kHz) are never checkpointed.
    static constexpr std::size_t MAX_FRAMES = 57'600'000;

    // `max_bytes`: what the stored buffers may take together (negative counts as 0); absent:
    // worker_memory_budget().
    explicit RenderCache(std::optional<std::int64_t> max_bytes = std::nullopt);

    // A key other than the bound one becomes the bound key and drops every checkpoint; the
    // cache is then enabled exactly when `frames` <= MAX_FRAMES (disabled: empty).
    void bind_input(const text::Json& key, std::size_t frames) override;
    std::optional<RenderCheckpoint> get(int level, const std::string& fingerprint) override;
    // At level 3 the products are taken as the stored samples are copied out: the copy is
    // written once, with no pass of its own for the gain.
    std::optional<RenderCheckpoint> get_scaled(
        int level, const std::string& fingerprint,
        const std::function<std::optional<double>(const ChainGains&)>& gain_of) override;
    // Keeps a converted copy of `audio` and the gains at `level` unless the cache is disabled
    // or the buffer alone is over the budget (then the level is emptied). Drops higher levels
    // that do not continue this fingerprint, then evicts level 1, 2, 3 in that order until the
    // stored buffers fit the budget; the new checkpoint itself may be evicted.
    void put(int level, const std::string& fingerprint, const AudioBuffer& audio, const ChainGains& gains) override;
    // Kept for the bound input whether or not checkpoints are enabled (it is small).
    const text::Json* input_analysis() const override { return analysis_ ? &*analysis_ : nullptr; }
    void keep_input_analysis(const text::Json& analysis) override { analysis_ = analysis; }
    // Kept like the analysis.
    std::optional<SourceReadings> source_readings(const text::Json& identity) const override;
    void keep_source_readings(const SourceReadings& readings) override { readings_ = readings; }

    std::size_t budget_bytes() const { return budget_; }
    bool enabled() const { return enabled_; }
    // Bytes the stored buffers take together.
    std::size_t stored_bytes() const;
    // Whether `level` (1..3) holds a checkpoint.
    bool holds(int level) const;

    // Bytes a buffer of `frames` x `channels` takes at `level` (8 per sample at level 3, 4 below).
    static std::size_t level_bytes(int level, std::size_t frames, std::size_t channels);

private:
    struct Slot {
        bool used = false;
        std::string fingerprint;
        std::vector<std::vector<float>> narrow;  // levels 1 and 2
        AudioBuffer wide;                        // level 3
        ChainGains gains;
        std::size_t bytes = 0;
    };

    Slot& slot(int level);
    // The checkpoint of `level` copied out, level 3 times the gain `gain_of` gives when it is
    // given.
    std::optional<RenderCheckpoint> copy_out(int level, const std::string& fingerprint,
                                             const std::function<std::optional<double>(const ChainGains&)>* gain_of);
    static void release(Slot& slot);

    std::size_t budget_;
    bool enabled_ = true;
    std::optional<text::Json> key_;
    std::optional<text::Json> analysis_;
    std::optional<SourceReadings> readings_;
    std::array<Slot, CHECKPOINT_LEVELS> slots_;
};

// The machine's physical memory in bytes; 8 GiB when it cannot be read.
std::uint64_t physical_memory_bytes();

// Render cache budget for `physical` bytes: physical / 32, clamped to 128..768 MiB.
std::size_t worker_memory_budget(std::uint64_t physical);
std::size_t worker_memory_budget();

// Decoded-input budget for `physical` bytes: physical / 64, clamped to 64..384 MiB.
std::size_t decoded_input_cache_budget(std::uint64_t physical);
std::size_t decoded_input_cache_budget();

// What identifies a file's present content for the caches: [size in bytes, modification time
// in nanoseconds], or null when the file cannot be examined. Replacing or touching the file
// changes it.
text::Json file_stamp(const std::string& path);

}  // namespace velmar::master
