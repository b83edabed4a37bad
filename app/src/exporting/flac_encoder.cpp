#include "exporting/flac_encoder.h"

#include <filesystem>

#include "bridge/engine_error.h"
#include "exporting/export_error.h"
#include "exporting/export_placement.h"

namespace velmar::exporting {

void encodeFLAC(const std::string& source, const std::string& destination, const bridge::EngineRunner* engine,
                const bridge::RegisterProcess& registerProcess) {
    if (engine == nullptr) throw ExportError(MISSING_ENCODER_CODE, FLAC_ENCODER_UNAVAILABLE);
    ExportDestination target(destination);
    // Created here so the name is ours; the engine writes its own file beside it and renames
    // it onto this one, keeping its permissions.
    ExportWorkFile staging(target, STAGING_FILE_PREFIX, "flac");
    staging.close();
    try {
        engine->encodeFLAC(std::filesystem::absolute(source).string(), staging.path(), registerProcess);
    } catch (const bridge::EngineError& error) {
        // The engine names a full disk only as a failed write of libsndfile or the system.
        if (error.kind() == bridge::EngineError::Kind::processFailed &&
            programRanOutOfSpace(target.folder(), error.value(), true))
            throw diskFullError(target.folder());
        throw;
    }
    placeExportFile(staging.path(), target);
    staging.placed();
    target.keep();
}

}  // namespace velmar::exporting
