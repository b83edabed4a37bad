#pragma once
// The application's private temporary folder and the files made in it.
//
// One folder per user under the system temporary folder, mode 0700 and owned by the user, so
// no other account can read the files in it or plant links under their names. Inside it each
// running copy of the application has a folder of its own, "instance-<pid>-<start>" (its
// process id and start time, see core/process_owner.h), which holds everything that copy and
// its children make; the engine's children get it as TMPDIR. So another copy, whatever build
// or program file it runs, can tell whose files they are: it removes a copy's folder only once
// that copy has ended. Files are always created new (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600)
// under a name with a fresh UUID: an existing entry is never opened or followed.
#include <optional>
#include <string>
#include <string_view>

#include "core/process_owner.h"

namespace velmar::bridge {

// A file created in the private folder. Removed (and its descriptor closed) when the object
// goes, unless keep() handed it on. Move-only.
class PrivateTempFile {
public:
    PrivateTempFile() = default;
    PrivateTempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    PrivateTempFile(PrivateTempFile&& other) noexcept;
    PrivateTempFile& operator=(PrivateTempFile&& other) noexcept;
    PrivateTempFile(const PrivateTempFile&) = delete;
    PrivateTempFile& operator=(const PrivateTempFile&) = delete;
    ~PrivateTempFile();

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }  // read/write, close-on-exec; -1 once closed
    void closeFd() noexcept;
    // Closes the descriptor and gives up ownership: the file stays; returns its path.
    std::string keep() noexcept;

private:
    void release() noexcept;
    std::string path_;
    int fd_ = -1;
};

class PrivateTempFolder {
public:
    // The current user's folder "velmar-<uid>" under the system temporary folder ($TMPDIR when
    // it names an absolute path, else /tmp). Throws std::system_error.
    static PrivateTempFolder forCurrentUser();

    // The current user's folder "velmar-<uid>" under `parent`: created with mode 0700, or
    // reused when it already exists as a real folder owned by this user with no access for
    // anyone else; otherwise (someone else's, a link, open to others) a fresh uniquely named
    // folder is created instead. Throws std::system_error.
    static PrivateTempFolder under(const std::string& parent);

    // This process's own folder inside forCurrentUser(): made (mode 0700) on the first call and
    // the same for every later call; removed at a normal exit when it is empty. Throws
    // std::system_error, and then tries again on the next call.
    static PrivateTempFolder forThisInstance();

    // The folder instanceFolderName() inside `userFolder`: created with mode 0700, or reused when
    // it is already a real folder of this user that nobody else may enter. Throws
    // std::system_error (EEXIST when something else stands there).
    static PrivateTempFolder instanceIn(const std::string& userFolder);

    // "instance-" + this process's owner tag.
    static std::string instanceFolderName();
    // The owner named by an instance folder's name "instance-<pid>-<start>"; none for any other.
    static std::optional<ProcessOwner> instanceFolderOwner(std::string_view name);

    const std::string& path() const { return path_; }

    // A new empty file prefix + UUID (upper case) + suffix, mode 0600, open for reading and
    // writing. Throws std::system_error.
    PrivateTempFile createFile(std::string_view prefix, std::string_view suffix) const;

private:
    explicit PrivateTempFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace velmar::bridge
