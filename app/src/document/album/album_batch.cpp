#include "document/album/album_batch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "model/processing/master_target.h"

namespace velmar::document::albumbatch {

namespace {

// Comparisons of measured values allow for the binary representation of decimal limits, so a
// value printed as the limit itself never counts as past it.
constexpr double LIMIT_SLACK = 1e-9;

}  // namespace

std::string withoutSeparators(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c == '/' || c == '\0') c = '-';
    return out;
}

std::string cutName(const std::string& stem, const std::string& extension, size_t limit) {
    if (stem.size() + extension.size() <= limit) return stem + extension;
    size_t keep = limit > extension.size() ? limit - extension.size() : 0;
    // Step back over continuation bytes so the cut lands before a character's first byte.
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    return stem.substr(0, keep) + extension;
}

std::string albumFolderName(const std::string& albumTitle) {
    if (albumTitle.empty() || albumTitle == "." || albumTitle == "..") return UNTITLED_ALBUM_FOLDER;
    return cutName(withoutSeparators(albumTitle), "");
}

std::string formatExtension(model::ExportFormat format) {
    switch (format) {
    case model::ExportFormat::mp3High: return "mp3";
    case model::ExportFormat::aacHigh: return "m4a";
    case model::ExportFormat::flacHigh: return "flac";
    case model::ExportFormat::wav24:
    case model::ExportFormat::wav16: break;
    }
    return "wav";
}

std::string trackFileName(int number, const std::string& title, model::ExportFormat format) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d ", number);
    return cutName(prefix + withoutSeparators(title), "." + formatExtension(format));
}

size_t albumWorkerCount(const WorkerBudget& budget) {
    if (budget.override && *budget.override > 0) return static_cast<size_t>(*budget.override);
    size_t count = std::min(std::max<size_t>(budget.hardwareThreads, 1), budget.tracks);
    if (budget.memAvailableBytes && budget.longestSamples > 0.0) {
        const double perWorker = WORKER_BYTES_PER_SAMPLE * budget.longestSamples;
        const double fit = std::floor(static_cast<double>(*budget.memAvailableBytes) / 2.0 / perWorker);
        if (fit < static_cast<double>(count)) count = fit > 0.0 ? static_cast<size_t>(fit) : 0;
    }
    return std::max<size_t>(count, 1);
}

std::optional<int> workerOverrideFromEnvironment() {
    const char* text = std::getenv("VELMAR_ALBUM_WORKERS");
    if (text == nullptr) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 1024) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<uint64_t> memAvailableBytes() {
    std::ifstream in("/proc/meminfo");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("MemAvailable:", 0) != 0) continue;
        std::istringstream fields(line.substr(13));
        uint64_t kib = 0;
        if (fields >> kib) return kib * 1024;
    }
    return std::nullopt;
}

std::vector<std::string> renderWarnings(const model::MasterReport& report, double ceilingDBTP, double plannedLUFS) {
    std::vector<std::string> warnings;
    if (report.after.truePeakDB - (ceilingDBTP + 0.05) > LIMIT_SLACK) warnings.emplace_back("Final true peak missed ceiling");
    if (std::abs(report.after.lufs - plannedLUFS) - 0.6 > LIMIT_SLACK) warnings.emplace_back("Final loudness missed plan");
    if (report.limiterGainReductionDB - 5.0 > LIMIT_SLACK) warnings.emplace_back("Heavy limiter reduction");
    return warnings;
}

double targetCeilingDBTP(const std::string& targetID) {
    const auto target = model::MasterTarget::withID(targetID);
    return target ? target->ceilingDBTP : -1.0;
}

std::string finishStage(bool cancelled, size_t failedTracks) {
    if (cancelled) return "Cancelled.";
    if (failedTracks > 0) return "Complete with " + std::to_string(failedTracks) + " failed.";
    return "Album complete.";
}

}  // namespace velmar::document::albumbatch
