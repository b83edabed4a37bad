#pragma once
// One audio file taken out of a finished ZIP package, so that the delivery review can play a
// file that exists only inside the package.
//
// The package is opened read-only and the entry is found by its exact name; only entries whose
// extension is wav, flac, mp3 or m4a (any case) are taken. The bytes are streamed into a new
// file "velmar_delivery_review_<UUID>.<extension in lower case>" created exclusively (mode 0600,
// links never followed) in the application's private temporary folder, so the entry's own name,
// whatever folders or ".." it holds, never decides where anything is written. At most the size
// the package declares for the entry is accepted, and never more than 4 GiB; an entry whose data
// runs longer or shorter, or fails its checksum, is refused. On every failure the new file is
// removed. Blocking: callers run it off the main thread; it touches no shared state.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmar::bridge {
class PrivateTempFolder;
}

namespace velmar::exporting {

inline constexpr const char* DELIVERY_ARCHIVE_ERROR_DOMAIN = "VelmarDeliveryReview";
inline constexpr const char* DELIVERY_ARCHIVE_FILE_PREFIX = "velmar_delivery_review_";
// The largest entry taken out: 4 GiB.
inline constexpr std::uint64_t DELIVERY_ARCHIVE_MAX_BYTES = std::uint64_t(4) << 30;

// A failed extraction. Codes: 1 the entry is not an audio file of an accepted type (nothing
// was created); 2 the temporary file could not be created; 3 the package or entry could not be
// read, was empty, too large or not as declared.
class DeliveryArchiveError : public std::runtime_error {
public:
    DeliveryArchiveError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }
    const char* domain() const { return DELIVERY_ARCHIVE_ERROR_DOMAIN; }

private:
    int code_;
};

struct DeliveryArchiveAudio {
    // The lower-case extension of `entry` when it is one of wav, flac, mp3, m4a; else empty.
    // The extension is what follows the last "." of the last path component, unless that dot
    // starts the component.
    static std::string acceptedExtension(const std::string& entry);

    // Extracts `entry` of the package at `archivePath` into the instance's private temporary
    // folder and returns the new file's path. Throws DeliveryArchiveError.
    static std::string extract(const std::string& entry, const std::string& archivePath);
    // The same into `folder`.
    static std::string extract(const std::string& entry, const std::string& archivePath,
                               const bridge::PrivateTempFolder& folder);
};

}  // namespace velmar::exporting
