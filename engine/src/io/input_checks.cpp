#include "io/input_checks.h"

#include <unistd.h>

#include <cstdio>

#include "core/engine_error.h"
#include "io/os_error.h"

namespace velmar::io {

void check_path_text(const std::string& path) {
    if (path.find('\0') == std::string::npos) return;
    throw value_error("The path " + quoted(path) + " contains a NUL character, which no file name can hold.");
}

void check_sample_rate(int rate_hz, const std::string& path) {
    if (rate_hz >= MIN_SAMPLE_RATE_HZ && rate_hz <= MAX_SAMPLE_RATE_HZ) return;
    throw value_error("The audio file " + quoted(path) + " has a sample rate of " + std::to_string(rate_hz) +
                      " Hz; rates from " + std::to_string(MIN_SAMPLE_RATE_HZ) + " to " +
                      std::to_string(MAX_SAMPLE_RATE_HZ) + " Hz are supported.");
}

void check_has_frames(std::int64_t frames, const std::string& path) {
    if (frames > 0) return;
    throw value_error("The audio file " + quoted(path) + " contains no audio frames.");
}

namespace {

std::string gigabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", bytes / 1e9);
    return text;
}

}  // namespace

std::uint64_t machine_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return 8ull << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

void check_master_fits_in_memory(std::int64_t frames, int rate_hz, const std::string& path, std::uint64_t memory_bytes) {
    if (frames <= 0 || rate_hz <= 0) return;
    const double song_bytes = static_cast<double>(frames) * 2.0 * sizeof(double);
    if (song_bytes * static_cast<double>(MASTER_PEAK_SONG_COPIES) <= static_cast<double>(memory_bytes)) return;
    char minutes[32];
    std::snprintf(minutes, sizeof minutes, "%.1f", static_cast<double>(frames) / rate_hz / 60.0);
    throw EngineError("MemoryError", "The audio file " + quoted(path) + " is too long to master on this machine: " +
                                         minutes + " minutes at " + std::to_string(rate_hz) + " Hz take " +
                                         gigabytes(song_bytes) + " GB as samples and mastering needs about " +
                                         std::to_string(MASTER_PEAK_SONG_COPIES) + " times that, more than the " +
                                         gigabytes(static_cast<double>(memory_bytes)) + " GB of memory here.");
}

}  // namespace velmar::io
