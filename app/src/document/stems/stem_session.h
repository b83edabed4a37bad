#pragma once
// What opening and summing a stem session shares between its files: the memory rule that decides
// whether dropped stems open, and the outcome of one engine sum.
#include <cstdint>
#include <optional>
#include <string>

#include "document/stems/stems_job.h"
#include "model/reports/stem_report.h"

namespace velmar::document {

enum class StemMemoryVerdict : uint8_t {
    refuse,  // the peak would not stay below 85 % of the free memory
    warn,    // it fits, but the peak is above 55 % of the free memory
    ample,
};

// The stems open only while 85 % of the free memory stays above the peak they need while
// loading; above 55 % they open with the pressure warning.
StemMemoryVerdict stemMemoryVerdict(uint64_t peakBytes, uint64_t availableBytes);

// One engine sum: the file it wrote and its report, or the error text.
struct StemsJob::StemSum {
    std::optional<std::string> url;
    std::optional<model::StemReport> report;
    std::string error;
};

// The text of a file-read failure that says nothing more.
inline constexpr const char* STEM_FILE_READ_FAILED = "The file couldn\u2019t be opened.";

}  // namespace velmar::document
