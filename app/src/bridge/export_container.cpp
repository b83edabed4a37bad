#include "bridge/export_container.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace velmar::bridge {

namespace {

constexpr std::size_t SIGNATURE_BYTES = 12;

bool at(const std::array<unsigned char, SIGNATURE_BYTES>& bytes, std::size_t count, std::size_t offset,
        const char* text) {
    const std::size_t length = std::strlen(text);
    return offset + length <= count && std::memcmp(bytes.data() + offset, text, length) == 0;
}

}  // namespace

std::string ExportQualityAssessment::formatName(model::ExportFormat format) {
    switch (format) {
        case model::ExportFormat::wav24: return "24-bit WAV";
        case model::ExportFormat::wav16: return "16-bit WAV";
        case model::ExportFormat::mp3High: return "High Quality MP3";
        case model::ExportFormat::aacHigh: return "High Quality AAC";
        case model::ExportFormat::flacHigh: return "FLAC (Lossless)";
    }
    return "";
}

void ExportQualityAssessment::validateContainer(const std::string& file, model::ExportFormat format) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), file);
    std::array<unsigned char, SIGNATURE_BYTES> bytes{};
    std::size_t count = 0;
    while (count < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + count, bytes.size() - count);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), file);
        }
        if (got == 0) break;
        count += static_cast<std::size_t>(got);
    }
    ::close(fd);

    bool valid = false;
    switch (format) {
        case model::ExportFormat::wav24:
        case model::ExportFormat::wav16:
            valid = (at(bytes, count, 0, "RIFF") || at(bytes, count, 0, "RF64")) && at(bytes, count, 8, "WAVE");
            break;
        case model::ExportFormat::mp3High:
            valid = at(bytes, count, 0, "ID3") || (count >= 2 && bytes[0] == 255 && bytes[1] >= 224);
            break;
        case model::ExportFormat::aacHigh:
            valid = at(bytes, count, 4, "ftyp");
            break;
        case model::ExportFormat::flacHigh:
            valid = at(bytes, count, 0, "fLaC");
            break;
    }
    if (!valid) {
        throw ExportContainerError("The finished file has an invalid " + formatName(format) +
                                   " header. The previous export was left intact.");
    }
}

}  // namespace velmar::bridge
