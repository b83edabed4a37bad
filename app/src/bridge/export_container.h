#pragma once
// The container check of a finished export: the first bytes of the file must carry the
// signature of the format it was exported as, before anything measures or replaces it.
#include <stdexcept>
#include <string>

#include "model/processing/setting_enums.h"

namespace velmar::bridge {

// The container does not match its format; what() is the sentence shown to the user.
class ExportContainerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ExportQualityAssessment {
    // Reads the first 12 bytes of `file`. Throws ExportContainerError ("The finished file has
    // an invalid 24-bit WAV header. The previous export was left intact.") on a mismatch and
    // std::system_error when the file cannot be opened.
    static void validateContainer(const std::string& file, model::ExportFormat format);
    // "24-bit WAV", "16-bit WAV", "High Quality MP3", "High Quality AAC", "FLAC (Lossless)".
    static std::string formatName(model::ExportFormat format);
};

}  // namespace velmar::bridge
