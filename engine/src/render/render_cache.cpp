#include "render/render_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "core/memory_policy.h"
#include "core/worker_pool.h"

namespace velmar::master {
namespace {

constexpr std::uint64_t MIB = 1024 * 1024;
constexpr std::uint64_t FALLBACK_PHYSICAL_BYTES = 8192 * MIB;

bool continues(const std::string& higher, const std::string& lower) {
    if (higher == lower) return true;
    return higher.size() > lower.size() && higher.compare(0, lower.size(), lower) == 0 &&
           higher[lower.size()] == FINGERPRINT_SEPARATOR;
}

// Runs `task(c)` for every channel, both channels of a stereo buffer at once.
template <class Task>
void for_each_channel(std::size_t channels, Task&& task) {
    if (channels == 2) {
        channel_pool().map(2, [&](std::size_t c) {
            task(c);
            return 0;
        });
        return;
    }
    for (std::size_t c = 0; c < channels; ++c) task(c);
}

// Stored samples read times a gain (one product each), so that a copy takes the products as it
// writes its samples.
struct ScaledSamples {
    using iterator_category = std::forward_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double*;
    using reference = double;

    const double* at = nullptr;
    double gain = 1.0;

    double operator*() const { return *at * gain; }
    ScaledSamples& operator++() {
        ++at;
        return *this;
    }
    ScaledSamples operator++(int) {
        ScaledSamples before = *this;
        ++at;
        return before;
    }
    bool operator==(const ScaledSamples& other) const { return at == other.at; }
};

}  // namespace

RenderCache::RenderCache(std::optional<std::int64_t> max_bytes)
    : budget_(max_bytes ? static_cast<std::size_t>(std::max<std::int64_t>(*max_bytes, 0)) : worker_memory_budget()) {}

RenderCache::Slot& RenderCache::slot(int level) { return slots_.at(static_cast<std::size_t>(level - 1)); }

void RenderCache::release(Slot& slot) {
    // Swapping with empty vectors gives the memory back; clear() would keep it reserved.
    std::vector<std::vector<float>>().swap(slot.narrow);
    std::vector<std::vector<double>>().swap(slot.wide.channels);
    std::string().swap(slot.fingerprint);
    slot.gains = ChainGains{};
    slot.bytes = 0;
    slot.used = false;
}

std::size_t RenderCache::level_bytes(int level, std::size_t frames, std::size_t channels) {
    return frames * channels * (level == CHECKPOINT_LEVELS ? sizeof(double) : sizeof(float));
}

std::size_t RenderCache::stored_bytes() const {
    std::size_t total = 0;
    for (const Slot& s : slots_) total += s.used ? s.bytes : 0;
    return total;
}

bool RenderCache::holds(int level) const {
    return level >= 1 && level <= CHECKPOINT_LEVELS && slots_[static_cast<std::size_t>(level - 1)].used;
}

void RenderCache::bind_input(const text::Json& key, std::size_t frames) {
    if (!key_ || *key_ != key) {
        key_ = key;
        analysis_.reset();
        readings_.reset();
        for (Slot& s : slots_) release(s);
    }
    enabled_ = frames <= MAX_FRAMES;
    if (!enabled_) {
        for (Slot& s : slots_) release(s);
    }
}

std::optional<SourceReadings> RenderCache::source_readings(const text::Json& identity) const {
    if (!key_ || *key_ != identity) return std::nullopt;
    return readings_;
}

std::optional<RenderCheckpoint> RenderCache::get(int level, const std::string& fingerprint) {
    return copy_out(level, fingerprint, nullptr);
}

std::optional<RenderCheckpoint> RenderCache::get_scaled(
    int level, const std::string& fingerprint,
    const std::function<std::optional<double>(const ChainGains&)>& gain_of) {
    // The narrow levels are widened as they are copied: the products follow, as get() gives them.
    if (level != CHECKPOINT_LEVELS) return RenderCheckpointStore::get_scaled(level, fingerprint, gain_of);
    return copy_out(level, fingerprint, &gain_of);
}

std::optional<RenderCheckpoint> RenderCache::copy_out(
    int level, const std::string& fingerprint,
    const std::function<std::optional<double>(const ChainGains&)>* gain_of) {
    if (level < 1 || level > CHECKPOINT_LEVELS) return std::nullopt;
    const Slot& s = slot(level);
    if (!s.used || s.fingerprint != fingerprint) return std::nullopt;
    RenderCheckpoint checkpoint;
    checkpoint.gains = s.gains;
    if (level == CHECKPOINT_LEVELS) {
        const std::optional<double> gain = gain_of != nullptr ? (*gain_of)(s.gains) : std::nullopt;
        // The copy's pages are mapped by all processors at once, not faulted in one by one on
        // this thread as the copy first writes them; then the channels are copied side by side.
        checkpoint.audio.channels.resize(s.wide.channel_count());
        for (std::size_t c = 0; c < s.wide.channel_count(); ++c) reserve_mapped(checkpoint.audio[c], s.wide[c].size());
        for_each_channel(s.wide.channel_count(), [&](std::size_t c) {
            const std::vector<double>& stored = s.wide[c];
            if (gain) {
                const double* first = stored.data();
                checkpoint.audio[c].assign(ScaledSamples{first, *gain}, ScaledSamples{first + stored.size(), *gain});
            } else {
                checkpoint.audio[c].assign(stored.begin(), stored.end());
            }
        });
        return checkpoint;
    }
    checkpoint.audio.channels.resize(s.narrow.size());
    for_each_channel(s.narrow.size(), [&](std::size_t c) {
        checkpoint.audio[c].assign(s.narrow[c].begin(), s.narrow[c].end());
    });
    return checkpoint;
}

void RenderCache::put(int level, const std::string& fingerprint, const AudioBuffer& audio, const ChainGains& gains) {
    if (!enabled_ || level < 1 || level > CHECKPOINT_LEVELS) return;
    Slot& target = slot(level);
    const std::size_t bytes = level_bytes(level, audio.frames(), audio.channel_count());
    if (bytes > budget_) {
        release(target);
        return;
    }

    // Settle which checkpoints stay before copying anything, so that memory the eviction will
    // free anyway is freed before the new copy is made.
    for (int higher = level + 1; higher <= CHECKPOINT_LEVELS; ++higher) {
        Slot& s = slot(higher);
        if (s.used && !continues(s.fingerprint, fingerprint)) release(s);
    }
    std::array<std::size_t, CHECKPOINT_LEVELS> sizes{};
    for (int l = 1; l <= CHECKPOINT_LEVELS; ++l) {
        const Slot& s = slot(l);
        sizes[static_cast<std::size_t>(l - 1)] = l == level ? bytes : (s.used ? s.bytes : 0);
    }
    std::size_t total = sizes[0] + sizes[1] + sizes[2];
    std::array<bool, CHECKPOINT_LEVELS> evicted{};
    for (int l = 1; l <= CHECKPOINT_LEVELS && total > budget_; ++l) {
        if (l != level && !slot(l).used) continue;
        const std::size_t i = static_cast<std::size_t>(l - 1);
        total -= sizes[i];
        evicted[i] = true;
    }
    for (int l = 1; l <= CHECKPOINT_LEVELS; ++l) {
        if (evicted[static_cast<std::size_t>(l - 1)]) release(slot(l));
    }
    if (evicted[static_cast<std::size_t>(level - 1)]) return;

    // Copy into the level's buffers; a checkpoint of the same shape is overwritten in place.
    const std::size_t channels = audio.channel_count();
    const std::size_t frames = audio.frames();
    if (level == CHECKPOINT_LEVELS) {
        std::vector<std::vector<float>>().swap(target.narrow);
        if (target.wide.channel_count() != channels || target.wide.frames() != frames) {
            std::vector<std::vector<double>>().swap(target.wide.channels);
            target.wide.channels.resize(channels);
            // New storage is mapped by all processors first, as in copy_out.
            for (std::size_t c = 0; c < channels; ++c) reserve_mapped(target.wide[c], frames);
        }
        for_each_channel(channels, [&](std::size_t c) { target.wide[c].assign(audio[c].begin(), audio[c].end()); });
    } else {
        std::vector<std::vector<double>>().swap(target.wide.channels);
        if (target.narrow.size() != channels || (channels > 0 && target.narrow[0].size() != frames)) {
            std::vector<std::vector<float>>().swap(target.narrow);
            target.narrow.resize(channels);
            for (std::size_t c = 0; c < channels; ++c) reserve_mapped(target.narrow[c], frames);
        }
        for_each_channel(channels, [&](std::size_t c) {
            std::vector<float>& dst = target.narrow[c];
            dst.resize(frames);
            const std::vector<double>& src = audio[c];
            for (std::size_t i = 0; i < frames; ++i) dst[i] = static_cast<float>(src[i]);
        });
    }
    target.fingerprint = fingerprint;
    target.gains = gains;
    target.bytes = bytes;
    target.used = true;
}

std::uint64_t physical_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return FALLBACK_PHYSICAL_BYTES;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::size_t worker_memory_budget(std::uint64_t physical) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(physical / 32, 128 * MIB, 768 * MIB));
}

std::size_t worker_memory_budget() { return worker_memory_budget(physical_memory_bytes()); }

std::size_t decoded_input_cache_budget(std::uint64_t physical) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(physical / 64, 64 * MIB, 384 * MIB));
}

std::size_t decoded_input_cache_budget() { return decoded_input_cache_budget(physical_memory_bytes()); }

text::Json file_stamp(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return nullptr;
    const std::int64_t mtime_ns =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return text::Json::array({static_cast<std::int64_t>(info.st_size), mtime_ns});
}

}  // namespace velmar::master
