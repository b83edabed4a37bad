#pragma once
// The album batch's pure rules: the names of the album folder and its track files, how many
// songs render at once, the checks of a finished track and the closing stage. No engine, no file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/processing/setting_enums.h"
#include "model/reports/master_report.h"

namespace velmar::document::albumbatch {

// The longest file name the folder takes, in bytes.
inline constexpr size_t MAX_NAME_BYTES = 255;
// The folder name of an album whose title names no folder.
inline constexpr const char* UNTITLED_ALBUM_FOLDER = "Mastered Album";
// Bytes a render worker holds per sample of its song (decoded input, stages, output).
inline constexpr double WORKER_BYTES_PER_SAMPLE = 24.0;

// `name` with every "/" and NUL byte replaced by "-".
std::string withoutSeparators(const std::string& name);
// `name` cut to at most `limit` bytes, keeping `extension` (with its dot) whole and never cutting
// a UTF-8 character in two.
std::string cutName(const std::string& stem, const std::string& extension, size_t limit = MAX_NAME_BYTES);
// The album's folder: its title without separators, "Mastered Album" for an empty title, "." or
// "..", cut to 255 bytes.
std::string albumFolderName(const std::string& albumTitle);
// "wav" for both WAVs, "mp3", "m4a", "flac".
std::string formatExtension(model::ExportFormat format);
// "07 Title.wav": the track number with two digits at least, the title without separators.
std::string trackFileName(int number, const std::string& title, model::ExportFormat format);

// How many songs render at once: the smallest of the hardware threads, the songs and the workers
// whose renders of the longest song (`longestSamples` = frames × channels) fit in half the
// available memory; at least 1. A positive `override` wins over everything.
struct WorkerBudget {
    size_t hardwareThreads = 1;
    size_t tracks = 0;
    std::optional<uint64_t> memAvailableBytes;  // none: memory sets no bound
    double longestSamples = 0.0;                 // 0: unknown, no bound
    std::optional<int> override;
};
size_t albumWorkerCount(const WorkerBudget& budget);
// The workers asked for in VELMAR_ALBUM_WORKERS, none when unset or not a positive number.
std::optional<int> workerOverrideFromEnvironment();
// MemAvailable of /proc/meminfo in bytes, none when unreadable.
std::optional<uint64_t> memAvailableBytes();

// The notes a verified track adds after its export's own, in order: its true peak above the
// ceiling by more than 0.05 dB, its loudness more than 0.6 LU from the plan (`plannedLUFS`, 0
// when none was planned), its limiter reduction above 5 dB.
std::vector<std::string> renderWarnings(const model::MasterReport& report, double ceilingDBTP, double plannedLUFS);
// The ceiling of the delivery target `targetID`; -1 dBTP for a target that is not built in.
double targetCeilingDBTP(const std::string& targetID);

// The closing stage: "Cancelled.", "Complete with F failed." or "Album complete.".
std::string finishStage(bool cancelled, size_t failedTracks);

}  // namespace velmar::document::albumbatch
