#include "playback/loading/stem_memory_estimate.h"

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "bridge/input_file_check.h"
#include "text/decimal_rounding.h"

namespace velmar::playback {
namespace {

constexpr uint64_t SATURATED = std::numeric_limits<uint64_t>::max();

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > SATURATED - b ? SATURATED : a + b; }

uint64_t bytesOf(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 18446744073709551615.0) return SATURATED;
    return static_cast<uint64_t>(value);
}

}  // namespace

SystemMemory SystemMemory::read(const std::string& meminfoPath) {
    SystemMemory memory;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        memory.physicalBytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    }
    bool found = false;
    std::ifstream meminfo(meminfoPath);
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemAvailable:", 0) != 0) continue;
        std::istringstream fields(line.substr(13));
        uint64_t kibibytes = 0;
        std::string unit;
        if (fields >> kibibytes >> unit && unit == "kB") {
            memory.availableBytes = kibibytes > SATURATED / 1024 ? SATURATED : kibibytes * 1024;
            found = true;
        }
        break;
    }
    if (!found) memory.availableBytes = memory.physicalBytes / 2;
    return memory;
}

AudioFileFacts audioFileFacts(const std::string& path) {
    AudioFileFacts facts;
    facts.name = std::filesystem::path(path).filename().string();
    SF_INFO info{};
    SNDFILE* file = bridge::openInputSoundFile(path, info);
    if (file == nullptr) return facts;
    sf_close(file);
    facts.frames = info.frames;
    facts.sampleRate = info.samplerate;
    facts.channels = info.channels;
    facts.readable = info.samplerate > 0 && info.frames > 0;
    return facts;
}

StemMemoryEstimate StemMemoryEstimate::estimate(const std::vector<AudioFileFacts>& files, double deviceSampleRate,
                                                const SystemMemory& memory) {
    StemMemoryEstimate result;
    result.availableBytes = memory.availableBytes;
    result.physicalBytes = memory.physicalBytes;
    const bool useDevice = std::isfinite(deviceSampleRate) && deviceSampleRate > 8000.0;
    uint64_t residentSum = 0;
    uint64_t largestDecode = 0;
    uint64_t longestResident = 0;
    double longestDuration = -1.0;
    for (const AudioFileFacts& file : files) {
        if (!file.readable || !std::isfinite(file.sampleRate) || file.sampleRate <= 0.0 || file.frames <= 0) {
            result.unreadable.push_back(file.name);
            continue;
        }
        const double duration = static_cast<double>(file.frames) / file.sampleRate;
        const double rate = useDevice ? deviceSampleRate : file.sampleRate;
        const uint64_t decode = bytesOf(static_cast<double>(file.frames) * 8.0);
        const uint64_t resident = bytesOf(duration * rate * 8.0);
        residentSum = saturatingAdd(residentSum, resident);
        largestDecode = std::max(largestDecode, decode);
        if (duration > longestDuration) {
            longestDuration = duration;
            longestResident = resident;
        }
    }
    result.residentBytes = saturatingAdd(residentSum, saturatingAdd(longestResident, longestResident));
    result.peakBytes = saturatingAdd(result.residentBytes, largestDecode);
    return result;
}

StemMemoryEstimate StemMemoryEstimate::estimate(const std::vector<std::string>& paths, double deviceSampleRate) {
    std::vector<AudioFileFacts> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) files.push_back(audioFileFacts(path));
    return estimate(files, deviceSampleRate, SystemMemory::read());
}

std::string StemMemoryEstimate::formatted(uint64_t bytes) {
    const double gibibytes = static_cast<double>(bytes) / 1073741824.0;
    if (gibibytes >= 1.0) return text::fixed_text(gibibytes, 1) + " GB";
    return text::fixed_text(static_cast<double>(bytes) / 1048576.0, 0) + " MB";
}

std::string StemMemoryEstimate::refusalMessage() const {
    std::string message = "This session would need about " + formatted(peakBytes) + " of memory, and only " +
                          formatted(availableBytes) +
                          " is free. It would spend its time swapping rather than playing.\n\n"
                          "Close some applications, or master fewer or shorter stems at once. Velmar holds every "
                          "stem decoded so trims are heard immediately, so the cost is the total length of the "
                          "stems, not the length of the song.";
    if (!unreadable.empty()) {
        const size_t count = unreadable.size();
        std::string names;
        for (const std::string& name : unreadable) names += (names.empty() ? "" : ", ") + name;
        message += "\n\n(" + std::to_string(count) + (count == 1 ? " file" : " files") + " could not be read and " +
                   (count == 1 ? "is" : "are") + " not included in that figure: " + names + ").";
    }
    return message;
}

std::string StemMemoryEstimate::refusalSummary(uint64_t needed, uint64_t available) {
    return "Needs " + formatted(needed) + "; " + formatted(available) + " free.";
}

std::string StemMemoryEstimate::pressureWarning(uint64_t held, uint64_t available) {
    return "This session holds about " + formatted(held) + " of decoded audio, against " + formatted(available) +
           " free. It will work, but expect the machine to feel slower under it. Closing other applications will "
           "help.";
}

}  // namespace velmar::playback
