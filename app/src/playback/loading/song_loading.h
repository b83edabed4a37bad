#pragma once
// Getting a song or a stem into memory for live playback: the whole-file read into two clean
// channels, the source level, the memory check and the conversion to the output rate. All of it
// runs off the main thread; nothing here touches an engine.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "playback/loading/audio_data.h"
#include "playback/loading/stem_memory_estimate.h"

namespace velmar::playback {

// A song the live engine cannot take, with its user-facing description.
class RealtimeAudioLoadError : public std::exception {
public:
    enum class Kind { invalidFrameLength, insufficientMemory };

    // "<name> is empty or too long for the live playback engine."
    static RealtimeAudioLoadError invalidFrameLength(const std::string& name);
    // "This track needs about <required> for live playback, but only <available> is currently
    // available. Close other applications or use a shorter file."
    static RealtimeAudioLoadError insufficientMemory(uint64_t required, uint64_t available);

    Kind kind() const noexcept { return kind_; }
    const std::string& errorDescription() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    RealtimeAudioLoadError(Kind kind, std::string description) : kind_(kind), description_(std::move(description)) {}
    Kind kind_;
    std::string description_;
};

// A load failure of the file itself (cannot be opened, decoded or read), with the reader's text.
class AudioFileReadError : public std::exception {
public:
    explicit AudioFileReadError(std::string description) : description_(std::move(description)) {}
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string description_;
};

// The largest frame count the live engine holds in one buffer.
inline constexpr int64_t MAX_LIVE_FRAMES = 4294967295LL;

// Reads a whole file into AudioData at its own rate: channel 0 and 1 (a one-channel file shares
// its channel), channels beyond the second ignored, every non-finite sample replaced by 0.
// Formats libsndfile cannot read go through the decoder program first. Throws
// AudioFileReadError, RealtimeAudioLoadError::invalidFrameLength for 0 or more than
// MAX_LIVE_FRAMES frames, DomainError("Velmar", -1, "Could not allocate a buffer for <name>.")
// when the buffer cannot be had.
AudioDataPtr decodeAudioFile(const std::string& path, std::stop_token stop = {});

// Peak and RMS of a song in dBFS: peak over both channels (-96 at or below 1e-7), RMS from the
// average of the two channels' mean squares (-96 at or below 1e-14).
struct SourceLevel {
    float peakDB = -96.0f;
    float rmsDB = -96.0f;
};
SourceLevel measureSourceLevel(const AudioData& audio);

// A song ready to install.
struct PreparedSong {
    AudioDataPtr original;   // at the file's rate
    AudioDataPtr converted;  // at the output rate (the same object when the rates agree)
    SourceLevel level;
    int64_t frameLength = 0;
    double fileRate = 0.0;
};

// The work of a song load between opening the file and installing it: opens the file, uses the
// file's rate when `outputRate` is not above 8,000 Hz, refuses the song when 0.85 x available
// memory is not above the estimated peak, checks the length, reads, measures, converts.
// Returns nothing when `stop` is requested or `stale()` says true (checked after the read and
// after the conversion). Throws RealtimeAudioLoadError, AudioFileReadError, DomainError.
std::optional<PreparedSong> prepareSongLoad(const std::string& path, double outputRate,
                                            const std::function<SystemMemory()>& memory, std::stop_token stop,
                                            const std::function<bool()>& stale);

}  // namespace velmar::playback
