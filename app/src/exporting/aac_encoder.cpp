#include "exporting/aac_encoder.h"

#include <filesystem>
#include <utility>

#include "exporting/export_error.h"
#include "exporting/export_placement.h"
#include "exporting/export_text.h"
#include "exporting/export_tool_run.h"

namespace velmar::exporting {
namespace {

std::string aacLocalFile(const std::string& path) { return "file:" + std::filesystem::absolute(path).string(); }

}  // namespace

std::vector<std::string> aacEncodeArguments(const std::string& source, const std::string& raw) {
    return {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", aacLocalFile(source),
            "-map", "0:a:0", "-vn", "-map_metadata", "-1", "-c:a", "aac", "-b:a", "256k", aacLocalFile(raw)};
}

std::vector<std::string> m4aMetadataArguments(const std::string& raw, const std::string& target,
                                              const model::ExportMetadata& metadata) {
    std::vector<std::string> arguments = {"-nostdin", "-hide_banner", "-loglevel",     "error", "-y",
                                          "-i",       aacLocalFile(raw), "-c",        "copy",  "-map_metadata",
                                          "-1"};
    const std::pair<const char*, const std::string*> fields[] = {
        {"title", &metadata.title}, {"artist", &metadata.artist}, {"album", &metadata.album},
        {"genre", &metadata.genre}, {"date", &metadata.year},     {"track", &metadata.trackNumber},
    };
    for (const auto& [key, value] : fields) {
        const std::string text = trimmedTag(*value);
        if (text.empty()) continue;
        arguments.emplace_back("-metadata");
        arguments.push_back(std::string(key) + "=" + text);
    }
    arguments.push_back(aacLocalFile(target));
    return arguments;
}

void writeM4AWithMetadata(const std::string& raw, const std::string& target, const model::ExportMetadata& metadata,
                          const bridge::RegisterProcess& registerProcess, const ExportTools& tools) {
    if (!tools.ffmpeg) throw ExportError(MISSING_ENCODER_CODE, AAC_ENCODER_MISSING);
    const ExportToolOutcome outcome =
        runExportTool(*tools.ffmpeg, m4aMetadataArguments(raw, target, metadata), {}, registerProcess);
    // ffmpeg may end with status 0 after its last write failed for want of space.
    const std::string folder = std::filesystem::absolute(target).parent_path().string();
    if (programRanOutOfSpace(folder, outcome.standardError, !outcome.success())) throw diskFullError(folder);
    if (outcome.success()) return;
    ExportError error = exportToolError(outcome, "");
    if (error.description().empty()) throw ExportError(1, M4A_METADATA_FAILED);
    throw error;
}

void encodeAACUnchecked(const std::string& source, const std::string& destination,
                        const model::ExportMetadata& metadata, const bridge::RegisterProcess& registerProcess,
                        const ExportTools& tools) {
    if (!tools.ffmpeg) throw ExportError(MISSING_ENCODER_CODE, AAC_ENCODER_MISSING);
    ExportDestination target(destination);
    ExportWorkFile raw(target, AAC_RAW_FILE_PREFIX, "m4a");
    raw.close();
    const ExportToolOutcome outcome =
        runExportTool(*tools.ffmpeg, aacEncodeArguments(source, raw.path()), {}, registerProcess);
    if (programRanOutOfSpace(target.folder(), outcome.standardError, !outcome.success())) {
        throw diskFullError(target.folder());
    }
    if (!outcome.success()) throw exportToolError(outcome, AAC_ENCODER_FAILED);

    if (metadata.isEmpty()) {
        placeExportFile(raw.path(), target);
        raw.placed();
    } else {
        ExportWorkFile staging(target, STAGING_FILE_PREFIX, "m4a");
        staging.close();
        writeM4AWithMetadata(raw.path(), staging.path(), metadata, registerProcess, tools);
        placeExportFile(staging.path(), target);
        staging.placed();
    }
    target.keep();
}

}  // namespace velmar::exporting
