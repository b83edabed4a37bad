#pragma once
// A song the analysis reads a run of frames at a time, so that a long song never has to be
// held whole: either a buffer in memory or a file read back range by range.
#include <algorithm>
#include <cstddef>

#include "core/audio_buffer.h"

namespace velmar::master {

class SongFrames {
public:
    virtual ~SongFrames() = default;
    virtual std::size_t frames() const = 0;
    virtual std::size_t channel_count() const = 0;
    // Frames [first, end) of every channel, first <= end <= frames(); exactly end - first of
    // them or a failure. Any thread.
    virtual AudioBuffer read(std::size_t first, std::size_t end) const = 0;
    // The whole song when it is held in memory (then measurements read it in place instead of
    // copying runs out of it); nullptr otherwise.
    virtual const AudioBuffer* in_memory() const { return nullptr; }
};

// Copy of frames [start, end) of `audio` (clamped to its length).
inline AudioBuffer slice_frames(const AudioBuffer& audio, std::size_t start, std::size_t end) {
    end = std::min(end, audio.frames());
    start = std::min(start, end);
    AudioBuffer out;
    out.channels.reserve(audio.channel_count());
    for (const auto& channel : audio.channels) {
        out.channels.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(start),
                                  channel.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}

// The frames of a buffer in memory (which must outlive it).
class BufferFrames final : public SongFrames {
public:
    explicit BufferFrames(const AudioBuffer& audio) : audio_(audio) {}
    std::size_t frames() const override { return audio_.frames(); }
    std::size_t channel_count() const override { return audio_.channel_count(); }
    AudioBuffer read(std::size_t first, std::size_t end) const override { return slice_frames(audio_, first, end); }
    const AudioBuffer* in_memory() const override { return &audio_; }

private:
    const AudioBuffer& audio_;
};

// Frames a whole-song measurement reads at a time.
inline constexpr std::size_t SONG_CHUNK_FRAMES = std::size_t{1} << 20;

// Frames a pass over a song keeps before each new run, at the least (a spectral excerpt).
inline constexpr std::size_t SONG_PASS_MIN_REACH = 65536;

// Calls fn(first, chunk) for consecutive chunks of at most `chunk_frames` frames that cover
// the song once, in order.
template <typename F>
void for_each_chunk(const SongFrames& song, std::size_t chunk_frames, F&& fn) {
    const std::size_t total = song.frames();
    for (std::size_t first = 0; first < total; first += chunk_frames) {
        const std::size_t end = std::min(total, first + chunk_frames);
        fn(first, song.read(first, end));
    }
}

}  // namespace velmar::master
