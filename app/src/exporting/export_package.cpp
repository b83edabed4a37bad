#include "exporting/export_package.h"

#include "exporting/export_error.h"

namespace velmar::exporting {

namespace {

constexpr double PACKAGE_FORMATS_START = 0.70;
constexpr double PACKAGE_FORMATS_SPAN = 0.21;

}  // namespace

std::string packageBaseName(std::string_view typed) {
    std::string safe;
    safe.reserve(typed.size());
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const auto byte = static_cast<unsigned char>(typed[i]);
        if (byte < 0x20 || byte == 0x7F || byte == '/') {
            safe += '_';
        } else if (byte == 0xC2 && i + 1 < typed.size() && static_cast<unsigned char>(typed[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(typed[i + 1]) <= 0x9F) {
            // U+0080 to U+009F: one control character in two bytes.
            safe += '_';
            ++i;
        } else {
            safe += typed[i];
        }
    }
    const std::size_t first = safe.find_first_not_of('.');
    return first == std::string::npos ? std::string() : safe.substr(first);
}

std::string packageFormatLabel(std::size_t formatCount) { return std::to_string(formatCount) + " formats ZIP"; }

double packageFormatProgress(std::size_t index, std::size_t count) {
    if (count == 0) return PACKAGE_FORMATS_START;
    return static_cast<double>(index) / static_cast<double>(count) * PACKAGE_FORMATS_SPAN + PACKAGE_FORMATS_START;
}

int packageGlideMs(std::size_t formatCount) {
    if (formatCount <= 1) return 420;
    if (formatCount == 2) return 210;
    return 180;
}

std::string packageFormatStage(model::ExportFormat format, std::size_t index, std::size_t count) {
    return "Encoding and checking " + formatLabel(format) + " (" + std::to_string(index + 1) + "/" +
           std::to_string(count) + ")\u2026";
}

std::string packageFormatStatus(model::ExportFormat format) {
    return "Encoding and checking " + formatLabel(format) + "\u2026";
}

std::string packageEntryName(std::string_view exportsFolder, std::string_view fileName) {
    std::string entry(exportsFolder);
    entry += '/';
    entry += fileName;
    return entry;
}

}  // namespace velmar::exporting
