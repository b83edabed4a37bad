#pragma once
// The MP3 deliverable: one run of the lame program at 320 kbit/s constant bit rate, with the
// export tags as ID3v2 frames.
#include <string>
#include <vector>

#include "bridge/render_process_handle.h"
#include "exporting/export_tools.h"
#include "model/processing/setting_enums.h"

namespace velmar::exporting {

// lame's arguments after the program name:
//   "--silent", "-b", "320", the tag arguments, `source`, `staging`.
// Tag arguments: none when metadata.isEmpty(). Otherwise "--id3v2-only", then a pair per field
// whose text trimmed of white space and line breaks is not empty, with the trimmed text, in the
// order "--tt" title, "--ta" artist, "--tl" album, "--ty" year, "--tn" trackNumber, "--tg" genre;
// then, for a non-empty trimmed ISRC, "--tv" and "TSRC=" + ISRC (the ID3v2 frame of the ISRC).
// Each value is the argument after its option, so a title such as "-b" stays a title.
std::vector<std::string> mp3Arguments(const std::string& source, const std::string& staging,
                                      const model::ExportMetadata& metadata);

// Encodes `source` (the 24-bit WAV render) with lame into a staging file beside `destination`
// and puts it in place; no peak check. lame runs with LC_ALL=C.UTF-8: under the C locale it
// drops tag text that is not ASCII. `registerProcess` receives the running lame.
// Failures: ExportError 127 "The bundled MP3 encoder is missing. Please reinstall Velmar."
// (tools.lame unset; nothing is started or created); the full-disk error (diskFullError) when
// lame ran out of space beside `destination` (programRanOutOfSpace); lame's exit status
// (128 + signal) with its
// standard-error text ("MP3 encoder failed." when that is not UTF-8); the placement failures;
// std::system_error when lame cannot be started. Nothing partial stays.
void encodeMP3Unchecked(const std::string& source, const std::string& destination,
                        const model::ExportMetadata& metadata, const bridge::RegisterProcess& registerProcess = {},
                        const ExportTools& tools = ExportTools::installed());

}  // namespace velmar::exporting
