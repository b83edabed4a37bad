#pragma once
// The AAC deliverable: 256 kbit/s AAC in an .m4a file, made by the ffmpeg program in two runs:
// one that encodes into a hidden raw file, and, when there are tags, one that copies the
// encoded stream unchanged into the staging file with the tags added.
#include <string>
#include <vector>

#include "bridge/render_process_handle.h"
#include "exporting/export_tools.h"
#include "model/processing/setting_enums.h"

namespace velmar::exporting {

// ffmpeg's arguments for the encode: "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
// "-i", "file:" + source, "-map", "0:a:0", "-vn", "-map_metadata", "-1", "-c:a", "aac",
// "-b:a", "256k", "file:" + raw. The "file:" prefix keeps each path a local file whatever it
// looks like (no protocol, no option).
std::vector<std::string> aacEncodeArguments(const std::string& source, const std::string& raw);

// ffmpeg's arguments for the tagged copy: "-nostdin", "-hide_banner", "-loglevel", "error",
// "-y", "-i", "file:" + raw, "-c", "copy", "-map_metadata", "-1", then "-metadata" and
// key=value for each field whose trimmed text is not empty, in the order title, artist,
// album, genre, date (the year as typed), track (the track number; the container keeps only a
// leading number, so "A1" writes none), then "file:" + target. The ISRC is never written.
std::vector<std::string> m4aMetadataArguments(const std::string& raw, const std::string& target,
                                              const model::ExportMetadata& metadata);

// Writes a copy of the M4A file `raw` with the tags of `metadata` to `target` (a file the caller
// owns; it is overwritten). `registerProcess` receives the running ffmpeg.
// Failures: ExportError 127 "The bundled AAC encoder is missing. Please reinstall Velmar."
// (tools.ffmpeg unset); the full-disk error (diskFullError) when ffmpeg ran out of space in
// `target`'s folder (programRanOutOfSpace), even after status 0; ffmpeg's exit status with its
// standard-error text, or code 1 "Writing M4A metadata failed." when it wrote nothing readable;
// std::system_error when it cannot start.
void writeM4AWithMetadata(const std::string& raw, const std::string& target, const model::ExportMetadata& metadata,
                          const bridge::RegisterProcess& registerProcess = {},
                          const ExportTools& tools = ExportTools::installed());

// Encodes `source` into a raw file "._velmar_aac_<owner>_<UUID>.m4a" beside `destination`; when
// metadata.isEmpty() that file is put in place as it is, otherwise writeM4AWithMetadata makes
// the staging file from it, which is put in place. No peak check. `registerProcess` receives
// each running ffmpeg.
// Failures: ExportError 127 "The bundled AAC encoder is missing. Please reinstall Velmar."
// (nothing is started or created); the full-disk error as above; the encode's exit status
// (128 + signal) with ffmpeg's
// standard-error text ("AAC encoder failed." when that is not UTF-8); what writeM4AWithMetadata
// throws; the placement failures. The raw and staging files go on every failure.
void encodeAACUnchecked(const std::string& source, const std::string& destination,
                        const model::ExportMetadata& metadata, const bridge::RegisterProcess& registerProcess = {},
                        const ExportTools& tools = ExportTools::installed());

}  // namespace velmar::exporting
