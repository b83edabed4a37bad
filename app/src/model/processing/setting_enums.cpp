#include "model/processing/setting_enums.h"

namespace velmar::model {
namespace {

struct RepairToolText {
    std::string_view engineToken;
    std::string_view title;
    std::string_view description;
    bool regionTool;
};

// In case order.
constexpr RepairToolText REPAIR_TOOL_TEXTS[] = {
    {"de-crackle", "DE-CRACKLE", "Reduce fine crackle and surface noise.", true},
    {"de-click", "DE-CLICK", "Repair isolated clicks and edit ticks.", true},
    {"de-hum", "DE-HUM", "Remove mains hum and its harmonics.", true},
    {"de-clip", "DE-CLIP", "Rebuild damaged, flat-topped peaks.", true},
    {"de-noise", "DE-NOISE", "Reduce steady hiss and background noise.", true},
    {"spectral", "SPECTRAL REPAIR", "Repair a selected time and frequency area.", true},
    {"dropout", "DROPOUT", "Reconnect short digital gaps.", true},
    {"mouth-click", "MOUTH DE-CLICK", "Repair exposed mouth ticks in a sparse passage.", true},
    {"de-reverb", "DE-REVERB", "Reduce an unwanted tail in a selected passage.", true},
    {"de-warble", "DE-WARBLE", "Steady slow pitch drift.", false},
    {"transient-reconstruct", "TRANSIENT RECONSTRUCTION", "Recover softened or over-limited attacks.", false},
    {"uncompress", "UNCOMPRESS", "Restore contrast between loud and quiet sections.", false},
    {"alignment", "ALIGNMENT", "Correct channel polarity and timing.", false},
};
static_assert(std::size(REPAIR_TOOL_TEXTS) == EnumWords<RepairTool>::words.size());

const RepairToolText& textOf(RepairTool tool) { return REPAIR_TOOL_TEXTS[static_cast<std::size_t>(tool)]; }

}  // namespace

std::string outputFilename(ExportFormat format, std::string_view baseName) {
    std::string_view suffix;
    std::string_view extension;
    switch (format) {
        case ExportFormat::wav24: suffix = "_24bit"; extension = "wav"; break;
        case ExportFormat::wav16: suffix = "_16bit"; extension = "wav"; break;
        case ExportFormat::mp3High: suffix = "_320"; extension = "mp3"; break;
        case ExportFormat::aacHigh: suffix = "_256"; extension = "m4a"; break;
        case ExportFormat::flacHigh: suffix = "_lossless"; extension = "flac"; break;
    }
    std::string name(baseName);
    name += suffix;
    name += '.';
    name += extension;
    return name;
}

std::string_view engineToken(RepairTool tool) { return textOf(tool).engineToken; }

std::string_view title(RepairTool tool) { return textOf(tool).title; }

std::string_view repairDescription(RepairTool tool) { return textOf(tool).description; }

std::vector<RepairTool> regionTools() {
    std::vector<RepairTool> tools;
    for (RepairTool tool : allCases<RepairTool>()) {
        if (textOf(tool).regionTool) tools.push_back(tool);
    }
    return tools;
}

bool ExportMetadata::isEmpty() const {
    return title.empty() && artist.empty() && album.empty() && trackNumber.empty() && year.empty() &&
           genre.empty() && isrc.empty();
}

VELMAR_RECORD_INSTANTIATE(ExportMetadata)

}  // namespace velmar::model
