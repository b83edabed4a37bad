#pragma once
// The FLAC deliverable: 24-bit FLAC written by the engine's `encode` sub-command.
#include <string>

#include "bridge/engine_runner.h"
#include "bridge/render_process_handle.h"

namespace velmar::exporting {

// Encodes `source` with `engine` (none: the engine is not installed) into a staging file beside
// `destination` and puts it in place. `registerProcess` receives the running engine.
// Failures: ExportError 127 "The bundled FLAC encoder is unavailable. Please reinstall Velmar."
// without an engine (nothing is started or created); the full-disk error of the placement
// (diskFullError) when the engine's failure came from a full disk (programRanOutOfSpace); the
// engine bridge's other errors (bridge::EngineError, std::system_error) unchanged; the
// placement failures. Nothing partial stays.
void encodeFLAC(const std::string& source, const std::string& destination, const bridge::EngineRunner* engine,
                const bridge::RegisterProcess& registerProcess = {});

}  // namespace velmar::exporting
