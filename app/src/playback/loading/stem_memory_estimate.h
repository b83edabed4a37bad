#pragma once
// How much memory holding audio files decoded for live playback would take, against what the
// system has free. Byte counts saturate at the largest 64-bit value instead of wrapping.
#include <cstdint>
#include <string>
#include <vector>

namespace velmar::playback {

// The system's memory: available = MemAvailable of /proc/meminfo (free, reclaimable cache and
// inactive pages), half the physical memory when that cannot be read.
struct SystemMemory {
    uint64_t availableBytes = 0;
    uint64_t physicalBytes = 0;
    static SystemMemory read(const std::string& meminfoPath = "/proc/meminfo");
};

// What the estimate needs of one file.
struct AudioFileFacts {
    std::string name;         // last path component
    bool readable = false;    // opened, rate positive and finite, length above 0
    int64_t frames = 0;
    double sampleRate = 0.0;
    int channels = 0;
};

struct StemMemoryEstimate {
    uint64_t residentBytes = 0;
    uint64_t peakBytes = 0;
    uint64_t availableBytes = 0;
    uint64_t physicalBytes = 0;
    std::vector<std::string> unreadable;

    // Per readable file: its decode buffer (frames x 8 bytes at its own rate) and its resident
    // size (duration x rate x 8, the rate being the device rate when that is finite and above
    // 8,000 Hz, else the file's). resident = sum of resident sizes + 2 x the longest file's
    // resident size (conversion working space); peak = resident + the largest decode buffer.
    static StemMemoryEstimate estimate(const std::vector<AudioFileFacts>& files, double deviceSampleRate,
                                       const SystemMemory& memory);
    // Opens each file (libsndfile) for its facts and reads the system memory.
    static StemMemoryEstimate estimate(const std::vector<std::string>& paths, double deviceSampleRate);

    // "%.1f GB" of bytes / 2^30 when that is at least 1, else "%.0f MB" of bytes / 2^20.
    static std::string formatted(uint64_t bytes);

    // Why a session this large is refused: the peak against what is free, and the files left
    // out of the figure because they could not be read.
    std::string refusalMessage() const;
    // "Needs <first>; <second> free."
    static std::string refusalSummary(uint64_t needed, uint64_t available);
    // The warning for a session that fits but leaves the machine short of memory.
    static std::string pressureWarning(uint64_t held, uint64_t available);
};

// The facts of one file as libsndfile sees it.
AudioFileFacts audioFileFacts(const std::string& path);

}  // namespace velmar::playback
