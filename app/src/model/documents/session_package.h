#pragma once
// The session package on disk: a folder ending ".velmar" holding "session.json", an "Audio"
// folder with every media file the document names by plain file name, and "recovery.json" in
// recovery copies only. Older sessions were one JSON file with side files beside it; the first
// save over one turns it into a package.
//
// A package is never edited in place: the writer assembles the new one in a hidden
// ".velmar-save-<pid>-<start>_<UUID>" folder beside the target (named by its owner process, see
// core/process_owner.h), syncs every file and folder, and swaps it in
// with one exchange of names, so a reader sees either the old package (or legacy file) or the
// complete new one, and a failed write leaves the target as it was.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmar::model {

// A save that failed. The text is the user-facing description.
class SessionWriteError : public std::runtime_error {
public:
    enum class Kind {
        noDocument,        // nothing is open to save
        missingFile,       // a media source (or noise profile) is not a readable regular file
        duplicateName,     // two media files under one name in the package
        documentTooLarge,  // a document that could never be opened again
        notASession,       // the target is a folder without "session.json", or not a file at all
        io,                // the file system refused a step (the text says which)
    };

    SessionWriteError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// A saved version uses a file that is gone: the save stops before anything is written.
class SavedVersionError : public std::runtime_error {
public:
    static SavedVersionError missingAudio(const std::string& versionName) {
        return SavedVersionError("Version " + versionName +
                                 " uses audio that is no longer available. Restore that audio or delete the version "
                                 "before saving this session.");
    }

private:
    using std::runtime_error::runtime_error;
};

namespace SessionPackage {

enum class Layout { package, legacyFile };

inline constexpr const char* DOCUMENT_NAME = "session.json";
inline constexpr const char* RECOVERY_NAME = "recovery.json";
inline constexpr const char* MEDIA_FOLDER = "Audio";
inline constexpr const char* STAGING_PREFIX = ".velmar-save-";
// The largest document opening accepts; saving refuses anything larger before writing.
inline constexpr std::int64_t DOCUMENT_LIMIT = 16777216;

// `package` when `path` is an existing folder (through a link too), else `legacyFile`.
Layout layout(const std::string& path);

// "stem" + (index + 1) + ".repaired.wav".
std::string stemRepairedName(int index);

// Which write of a session is on disk: the document file's identity and change time. Every save
// makes a new document file (the package is swapped whole), so another copy's save changes it.
struct Stamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t sizeBytes = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const Stamp&) const = default;
};

// The stamp of the session at `path` ("session.json" of a package, or the legacy file itself);
// none when nothing is there.
std::optional<Stamp> stamp(const std::string& path);

// A new staging folder's name: ".velmar-save-" + this process's owner tag + "_" + a new UUID.
std::string stagingName();

// Removes, in `folder`, this user's staging folders ".velmar-save-<pid>-<start>_<UUID>" whose
// owner has ended (a save killed before it finished), with everything in them and without
// following links. A live owner's folder, and any other name, stays. Failures are ignored.
void removeLeftoverStaging(const std::string& folder);

// Removes the leftover staging folders beside the target, then creates
// "<folder of target>/" + stagingName() + "/Audio" and returns the staging folder.
// Throws SessionWriteError(io).
std::string makeStagingDirectory(const std::string& target);

// After a save over a legacy single-file session: deletes, beside it, the regular files named
// "<base>.repaired.wav", "<base>.stem<N>.repaired.wav" (N = 1…12) and "<base>.noise-profile.json",
// <base> being the session's file name without its extension. Links and anything else stay;
// failures are ignored.
void removeLegacySidecars(const std::string& sessionPath);

}  // namespace SessionPackage

// What one save writes: the encoded document and the media files to copy into "Audio".
struct SessionWritePlan {
    struct Media {
        std::string source;  // absolute path, links already resolved
        std::string name;    // its file name inside "Audio"
        bool operator==(const Media&) const = default;
    };

    // Who a medium's source file is, as the file system tells it (device, inode, size and
    // modification time), and the name the package gave its copy.
    struct MediaOrigin {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        std::string name;
        bool operator==(const MediaOrigin&) const = default;
    };

    std::string document;
    std::vector<Media> media;
    // The model's count of completed saves when the plan was taken: a recovery write that fails
    // after a later save replaced the files it copies is of no interest.
    std::uint64_t saveCount = 0;

    // Throws SessionWriteError(documentTooLarge) for a document over DOCUMENT_LIMIT bytes, one
    // that could never be opened again: a caller that reads the document back before writing it
    // asks first, rather than parse megabytes only to be refused.
    void refuseOversizedDocument() const;
    // Writes the package at `target` (absolute path), with "recovery.json" when metadata is
    // given. Refuses before writing anything: a document over DOCUMENT_LIMIT bytes, an unsafe
    // media name, a target that is a folder without "session.json" or neither a folder nor a
    // regular file. Any failure leaves the target as it was and no staging folder behind.
    // Throws SessionWriteError.
    void write(const std::string& target, const std::optional<std::string>& recoveryMetadata = std::nullopt) const;
    // As write; a medium whose source is the very file one of `previous` names (the media the
    // package now at `target` took) is hard-linked from that package's copy, which is never
    // changed in place, instead of copied again. Returns the origins this package took.
    std::vector<MediaOrigin> write(const std::string& target, const std::optional<std::string>& recoveryMetadata,
                                   const std::vector<MediaOrigin>& previous) const;
};

// Gathers the media of one plan while the document is built.
class SessionMediaCollector {
public:
    // Adds `source` (links in its path resolved) as `name` and returns the name; a name already
    // taken throws SessionWriteError(duplicateName) and adds nothing.
    std::string include(const std::string& source, const std::string& name);
    const std::vector<SessionWritePlan::Media>& media() const { return media_; }
    std::vector<SessionWritePlan::Media> take() { return std::move(media_); }

private:
    std::vector<SessionWritePlan::Media> media_;
};

// For tests: makes one step of every package write fail with `error` while it lives, or, with
// `noExchange`, makes the writer behave as on a file system without an atomic name exchange.
enum class SessionWriteStep { staging, mediaCopy, mediaSync, document, swap };
class ScopedSessionWriteFault {
public:
    explicit ScopedSessionWriteFault(SessionWriteStep step, int error = 5 /* EIO */);
    static ScopedSessionWriteFault withoutExchange();
    ~ScopedSessionWriteFault();
    ScopedSessionWriteFault(const ScopedSessionWriteFault&) = delete;
    ScopedSessionWriteFault& operator=(const ScopedSessionWriteFault&) = delete;

private:
    ScopedSessionWriteFault() = default;
};

}  // namespace velmar::model
