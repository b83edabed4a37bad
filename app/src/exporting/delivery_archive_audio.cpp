#include "exporting/delivery_archive_audio.h"

#include <zip.h>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <exception>
#include <optional>

#include "bridge/private_temp_folder.h"

namespace velmar::exporting {

namespace {

constexpr size_t DELIVERY_ARCHIVE_CHUNK = 1 << 16;

[[noreturn]] void deliveryArchiveFail(int code, const std::string& why) { throw DeliveryArchiveError(code, why); }

struct DeliveryArchiveHandle {
    zip_t* archive = nullptr;
    ~DeliveryArchiveHandle() {
        if (archive != nullptr) zip_discard(archive);
    }
};

struct DeliveryArchiveEntry {
    zip_file_t* file = nullptr;
    // Closing reports a checksum that did not match; only an explicit close() counts it.
    int close() {
        zip_file_t* closing = file;
        file = nullptr;
        return closing != nullptr ? zip_fclose(closing) : 0;
    }
    ~DeliveryArchiveEntry() { close(); }
};

bool deliveryArchiveWriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

std::string DeliveryArchiveAudio::acceptedExtension(const std::string& entry) {
    const size_t slash = entry.find_last_of('/');
    const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const char* accepted : {"wav", "flac", "mp3", "m4a"}) {
        if (extension == accepted) return extension;
    }
    return {};
}

std::string DeliveryArchiveAudio::extract(const std::string& entry, const std::string& archivePath) {
    std::optional<bridge::PrivateTempFolder> folder;
    const std::string extension = acceptedExtension(entry);
    if (extension.empty()) deliveryArchiveFail(1, "not an accepted audio file: " + entry);
    try {
        folder = bridge::PrivateTempFolder::forThisInstance();
    } catch (const std::exception& error) {
        deliveryArchiveFail(2, error.what());
    }
    return extract(entry, archivePath, *folder);
}

std::string DeliveryArchiveAudio::extract(const std::string& entry, const std::string& archivePath,
                                          const bridge::PrivateTempFolder& folder) {
    const std::string extension = acceptedExtension(entry);
    if (extension.empty()) deliveryArchiveFail(1, "not an accepted audio file: " + entry);

    bridge::PrivateTempFile target;
    try {
        target = folder.createFile(DELIVERY_ARCHIVE_FILE_PREFIX, "." + extension);
    } catch (const std::exception& error) {
        deliveryArchiveFail(2, error.what());
    }
    // From here every failure leaves through `target`'s destructor, which removes the file.

    int openError = 0;
    DeliveryArchiveHandle zip{zip_open(archivePath.c_str(), ZIP_RDONLY, &openError)};
    if (zip.archive == nullptr) deliveryArchiveFail(3, "the package cannot be opened");
    const zip_int64_t index = zip_name_locate(zip.archive, entry.c_str(), 0);
    if (index < 0) deliveryArchiveFail(3, "the package holds no entry " + entry);
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(zip.archive, static_cast<zip_uint64_t>(index), 0, &info) != 0 ||
        (info.valid & ZIP_STAT_SIZE) == 0) {
        deliveryArchiveFail(3, "the entry's size is unknown");
    }
    const std::uint64_t declared = info.size;
    if (declared == 0) deliveryArchiveFail(3, "the entry is empty");
    if (declared > DELIVERY_ARCHIVE_MAX_BYTES) deliveryArchiveFail(3, "the entry is too large");

    DeliveryArchiveEntry file{zip_fopen_index(zip.archive, static_cast<zip_uint64_t>(index), 0)};
    if (file.file == nullptr) deliveryArchiveFail(3, "the entry cannot be read");
    std::array<char, DELIVERY_ARCHIVE_CHUNK> buffer{};
    std::uint64_t total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(file.file, buffer.data(), buffer.size());
        if (got < 0) deliveryArchiveFail(3, "the entry cannot be read");
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
        // A stream longer than its declared size is a crafted or damaged package.
        if (total > declared) deliveryArchiveFail(3, "the entry is longer than declared");
        if (!deliveryArchiveWriteAll(target.fd(), buffer.data(), static_cast<size_t>(got))) {
            deliveryArchiveFail(3, "the temporary file cannot be written");
        }
    }
    if (file.close() != 0) deliveryArchiveFail(3, "the entry is damaged");
    if (total != declared) deliveryArchiveFail(3, "the entry is shorter than declared");
    return target.keep();
}

}  // namespace velmar::exporting
