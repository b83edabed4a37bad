#pragma once
// The encode-and-verify step of every export: one format encoded from the render into a hidden
// check file beside the destination, measured again by the engine, judged against the render,
// and only then put in place.
#include <stop_token>
#include <string>

#include "bridge/engine_runner.h"
#include "bridge/export_container.h"
#include "bridge/render_process_handle.h"
#include "exporting/export_tools.h"
#include "model/reports/analysis.h"
#include "model/processing/setting_enums.h"

namespace velmar::exporting {

// The check file beside the destination: prefix + UUID + "." + wav, mp3, m4a or flac.
inline constexpr const char* CHECK_FILE_PREFIX = "._velmar_checked_";

// The extension of `format`'s check file: "wav" for both WAVs, "mp3", "m4a", "flac".
std::string checkFileExtension(model::ExportFormat format);

// Encodes `source` (the rendered 24-bit WAV) as `format` into the check file (24-bit WAV: a
// copy; 16-bit WAV with `dither`; MP3 and AAC through the lossy true-peak loop with the ceiling
// as a float; FLAC through `engine`), measures it at `ceilingDBTP` (engine->measureExport; an MP3
// or AAC through engine->measureDecodedExport of the decode that the loop's last peak
// measurement kept, a "velmar_checked_decode_" file in the engine's private temporary folder, so
// it is decoded once), judges it with ExportQualityAssessment::evaluate against `expected` (the
// render's analysis) and puts it at `destination`. Returns the assessment; its warnings never
// fail the step. The check file and the kept decode are removed on every way out;
// `destination` changes only by the final placement, so an existing file stays byte for byte
// on every failure. `registerProcess` receives every program started; cancel by requesting
// `stop` and terminating the handle.
// Failures, none of them wrapped (the export roads add the format label with exportError):
//   bridge::OperationCancelled: `stop` requested before the start, after the encode, during or
//     after the measurement, or before the placement;
//   ExportError 127 "The bundled verification engine is unavailable. Export was not
//     completed." without an engine (nothing is created);
//   ExportError 31 (a container that does not match its format) and 30 (a failed judgement),
//     with the sentences of export_container.h;
//   the encoders' errors and the engine bridge's errors unchanged; the placement failures.
bridge::ExportQualityAssessment encodeAndVerifyExport(
    model::ExportFormat format, const std::string& source, const std::string& destination,
    const model::Analysis& expected, double ceilingDBTP, model::DitherMode dither,
    const model::ExportMetadata& metadata, const bridge::EngineRunner* engine,
    const bridge::RegisterProcess& registerProcess = {}, std::stop_token stop = {},
    const ExportTools& tools = ExportTools::installed());

}  // namespace velmar::exporting
