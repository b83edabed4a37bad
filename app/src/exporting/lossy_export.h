#pragma once
// The lossy true-peak loop: every MP3 and AAC deliverable is encoded, its decoded true peak
// measured at eight times its rate, and, while that is above the ceiling, the render is turned
// down by the overshoot plus a margin and encoded again, four encodes at most. Only a file that
// meets the ceiling reaches the destination.
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "bridge/render_process_handle.h"
#include "exporting/export_tools.h"
#include "model/processing/setting_enums.h"

namespace velmar::exporting {

// Oversampling of the loop's peak measurement.
inline constexpr int LOSSY_TRUE_PEAK_OVERSAMPLE = 8;
// Encodes at most, the first of the given source included.
inline constexpr int LOSSY_MAX_ENCODES = 4;
// Taken off beyond the measured overshoot, so the next encode lands below the ceiling.
inline constexpr float LOSSY_SAFETY_MARGIN_DB = 0.15f;
// The loop's work folder beside the destination: prefix + UUID.
inline constexpr const char* LOSSY_WORK_FOLDER_PREFIX = "._velmar_codec_";

// One encode of `source` into `target` (throws its encoder's errors).
using LossyEncode = std::function<void(const std::string& source, const std::string& target)>;
// The linear true peak of a file, none when it cannot be measured.
using LossyMeasure = std::function<std::optional<float>(const std::string& file)>;

// The loop itself. In a work folder "._velmar_codec_<owner>_<UUID>" made beside `destination`
// (and its folder made when missing), attempt n (0 to 3) encodes into "candidate.<destination's
// extension>": attempt 0 from `source`, later ones from "source-<n>.wav", a float copy of
// `source` at the gain reached so far (writeCodecPCM), never a copy of a copy. The ceiling is
// min(ceilingDB, 0) dBTP; after a measured peak p above it (linear c) the gain goes down by
// -20 log10(c / p) + 0.15 dB. A candidate at or below the ceiling is put in place
// (finalizeExportFile). The work folder goes on every way out; `destination` changes only by
// that final placement.
// Failures: ExportError 20 "The encoded audio could not be checked. Export was not completed."
// (no peak, or one that is not finite or negative); ExportError 21 "The encoded audio still
// exceeds its peak ceiling. Export was not completed." (over after the fourth encode); the
// errors of `encode` and writeCodecPCM (22 to 24) and the placement unchanged, but for a full
// disk in the work folder, named as one in `destination`'s folder (diskFullError);
// bridge::OperationCancelled when `stop` is requested: looked at before each attempt, after
// each encode, before error 20 (so a measurement that stopped for the cancellation is not
// reported as unchecked) and before the placement.
//
// How `encode` is given a corrected source: as the file, or (an encoder that reads its input
// once from start to end, as lame and ffmpeg do) as a FIFO under the same name that the copy is
// written into while the encoder reads it (CodecPCMStream), the same bytes without a pass over
// the disk before the encode. A source whose copy cannot be streamed is given as the file.
enum class LossySourceKind { file, stream };
void verifyLossyExport(const std::string& source, const std::string& destination, float ceilingDB,
                       const LossyEncode& encode, const LossyMeasure& measure, std::stop_token stop = {},
                       LossySourceKind corrected = LossySourceKind::file);

// The loop with one encode = encodeMP3Unchecked / encodeAACUnchecked (tags and tools as they
// take them), the corrected sources streamed, and the measurement = fileTruePeak at 8x, decoded with tools.ffmpeg. With
// `decodedCopy` every measurement also writes its decode there (fileTruePeak), so after a
// successful loop it holds the decode of the file put in place, for the engine's measurement. `registerProcess` receives every program started (encoders and decodes), so
// terminating the export's handle ends whichever runs; cancel an export by requesting `stop`
// and terminating that handle.
void encodeMP3(const std::string& source, const std::string& destination, const model::ExportMetadata& metadata,
               float ceilingDB, const bridge::RegisterProcess& registerProcess = {}, std::stop_token stop = {},
               const ExportTools& tools = ExportTools::installed(), const std::string& decodedCopy = {});
void encodeAAC(const std::string& source, const std::string& destination, const model::ExportMetadata& metadata,
               float ceilingDB, const bridge::RegisterProcess& registerProcess = {}, std::stop_token stop = {},
               const ExportTools& tools = ExportTools::installed(), const std::string& decodedCopy = {});

}  // namespace velmar::exporting
