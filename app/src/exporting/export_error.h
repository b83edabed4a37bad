#pragma once
// The export error domain: every failure an export raises for the user to read.
//
// An error carries an integer code and the sentence the user sees. The codes are the exit
// status of an encoder program (128 + the signal when one ended it), 1 for a failure of this
// process's own file work, and 127 for a missing encoder; the export road later wraps each
// error of one format with exportError, so the user reads
// "High Quality MP3 export failed: <description>".
#include <exception>
#include <string>

#include "model/processing/setting_enums.h"

namespace velmar::exporting {

// The name of the domain, for logs and for matching errors that crossed a thread.
inline constexpr const char* EXPORT_ERROR_DOMAIN = "VelmarExport";

class ExportError : public std::exception {
public:
    ExportError(int code, std::string description) : code_(code), description_(std::move(description)) {}

    int code() const noexcept { return code_; }
    // The user-facing sentence; may be empty (an encoder that failed without a word).
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    int code_;
    std::string description_;
};

// Sentences of the encoders that are not the encoder's own words.
inline constexpr const char* WAV16_ENCODER_FAILED = "16-bit WAV encoder failed.";
inline constexpr const char* MP3_ENCODER_FAILED = "MP3 encoder failed.";
inline constexpr const char* AAC_ENCODER_FAILED = "AAC encoder failed.";
inline constexpr const char* M4A_METADATA_FAILED = "Writing M4A metadata failed.";
inline constexpr const char* MP3_ENCODER_MISSING = "The bundled MP3 encoder is missing. Please reinstall Velmar.";
inline constexpr const char* AAC_ENCODER_MISSING = "The bundled AAC encoder is missing. Please reinstall Velmar.";
inline constexpr const char* FLAC_ENCODER_UNAVAILABLE =
    "The bundled FLAC encoder is unavailable. Please reinstall Velmar.";
inline constexpr const char* VERIFICATION_ENGINE_UNAVAILABLE =
    "The bundled verification engine is unavailable. Export was not completed.";
// The lossy true-peak loop (codes 20, 21) and the corrected copies it makes (22 to 24).
inline constexpr int UNCHECKED_AUDIO_CODE = 20;
inline constexpr const char* UNCHECKED_AUDIO = "The encoded audio could not be checked. Export was not completed.";
inline constexpr int PEAK_OVER_CEILING_CODE = 21;
inline constexpr const char* PEAK_OVER_CEILING =
    "The encoded audio still exceeds its peak ceiling. Export was not completed.";
inline constexpr int CORRECTED_COPY_UNPREPARED_CODE = 22;
inline constexpr const char* CORRECTED_COPY_UNPREPARED = "Could not prepare the corrected copy.";
inline constexpr int CORRECTED_COPY_SOURCE_UNREADABLE_CODE = 23;
inline constexpr const char* CORRECTED_COPY_SOURCE_UNREADABLE = "Could not read the source for the corrected copy.";
inline constexpr int CORRECTED_COPY_INVALID_SAMPLE_CODE = 24;
inline constexpr const char* CORRECTED_COPY_INVALID_SAMPLE = "The corrected copy held an invalid sample.";
// The code of a missing encoder program (a shell's "command not found").
inline constexpr int MISSING_ENCODER_CODE = 127;

// The user-facing name of a format: "24-bit WAV", "16-bit WAV", "High Quality MP3",
// "High Quality AAC", "FLAC (Lossless)".
std::string formatLabel(model::ExportFormat format);

// One format's failure as the user reads it: the code of `underlying` and the description
// formatLabel(format) + " export failed: " + the underlying description. The code is that of an
// ExportError, 31 for a container that does not match its format, 30 for a file that did not
// pass verification, the operating system's error number of a std::system_error, and 1 for any other
// error (an engine failure, a failed decode). Does not throw.
ExportError exportError(model::ExportFormat format, const std::exception& underlying);

}  // namespace velmar::exporting
