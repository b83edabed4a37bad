#include "exporting/mp3_encoder.h"

#include <filesystem>
#include <utility>

#include "exporting/export_error.h"
#include "exporting/export_placement.h"
#include "exporting/export_text.h"
#include "exporting/export_tool_run.h"

namespace velmar::exporting {

std::vector<std::string> mp3Arguments(const std::string& source, const std::string& staging,
                                      const model::ExportMetadata& metadata) {
    std::vector<std::string> arguments = {"--silent", "-b", "320"};
    if (!metadata.isEmpty()) {
        arguments.emplace_back("--id3v2-only");
        const std::pair<const char*, const std::string*> fields[] = {
            {"--tt", &metadata.title}, {"--ta", &metadata.artist},      {"--tl", &metadata.album},
            {"--ty", &metadata.year},  {"--tn", &metadata.trackNumber}, {"--tg", &metadata.genre},
        };
        for (const auto& [option, value] : fields) {
            std::string text = trimmedTag(*value);
            if (text.empty()) continue;
            arguments.emplace_back(option);
            arguments.push_back(std::move(text));
        }
        const std::string isrc = trimmedTag(metadata.isrc);
        if (!isrc.empty()) {
            arguments.emplace_back("--tv");
            arguments.push_back("TSRC=" + isrc);
        }
    }
    arguments.push_back(source);
    arguments.push_back(staging);
    return arguments;
}

void encodeMP3Unchecked(const std::string& source, const std::string& destination,
                        const model::ExportMetadata& metadata, const bridge::RegisterProcess& registerProcess,
                        const ExportTools& tools) {
    if (!tools.lame) throw ExportError(MISSING_ENCODER_CODE, MP3_ENCODER_MISSING);
    // An absolute path can never be read as one of lame's options.
    const std::string input = std::filesystem::absolute(source).string();
    ExportDestination target(destination);
    ExportWorkFile staging(target, STAGING_FILE_PREFIX, "mp3");
    staging.close();
    const ExportToolOutcome outcome =
        runExportTool(*tools.lame, mp3Arguments(input, staging.path(), metadata), {{"LC_ALL", "C.UTF-8"}},
                      registerProcess);
    if (programRanOutOfSpace(target.folder(), outcome.standardError, !outcome.success())) {
        throw diskFullError(target.folder());
    }
    if (!outcome.success()) throw exportToolError(outcome, MP3_ENCODER_FAILED);
    placeExportFile(staging.path(), target);
    staging.placed();
    target.keep();
}

}  // namespace velmar::exporting
