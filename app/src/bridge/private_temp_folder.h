#pragma once
// The application's private temporary folder and the files made in it.
//
// One folder per user under the system temporary folder, mode 0700 and owned by the user, so
// no other account can read the files in it or plant links under their names. The engine's
// children get it as TMPDIR. Files in it are always created new (O_CREAT|O_EXCL|O_NOFOLLOW,
// mode 0600) under a name with a fresh UUID: an existing entry is never opened or followed.
#include <string>
#include <string_view>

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

    const std::string& path() const { return path_; }

    // A new empty file prefix + UUID (upper case) + suffix, mode 0600, open for reading and
    // writing. Throws std::system_error.
    PrivateTempFile createFile(std::string_view prefix, std::string_view suffix) const;

private:
    explicit PrivateTempFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace velmar::bridge
