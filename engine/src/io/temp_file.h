#pragma once
// A temporary file that removes itself: the file exists from construction until the object
// is destroyed, whatever path the caller leaves by (return, failure, exception), unless it
// was moved into place with commit(). Move-only; one owner at a time.
#include <string>
#include <string_view>

namespace velmar::io {

class TempFile {
public:
    // A new empty file created exclusively (mode 0600) in the system temporary folder
    // ($TMPDIR when set and not empty, else /tmp), named prefix + 6 random characters + suffix.
    // Failure: the operating system's kind (FileNotFoundError, PermissionError, ...) on the folder.
    static TempFile in_temp_folder(std::string_view prefix, std::string_view suffix);

    // A new empty file created exclusively in the folder of `destination` (the current folder
    // for a bare name), as a hidden ".velmar_*.tmp" file, with the permission bits an ordinary
    // new file would get (umask applied) or those of the existing destination. Failures are
    // reported against `destination`. The descriptor stays open (read/write) for the caller.
    static TempFile beside(const std::string& destination);

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::string& path() const { return path_; }
    // Open descriptor of the file, or -1 once closed.
    int fd() const { return fd_; }
    // Closes the descriptor; the file stays until destruction.
    void close_fd() noexcept;

    // Flushes the file to disk, closes it and renames it onto `destination`, replacing an
    // existing file in one step. Afterwards the object owns nothing. Failure: the operating
    // system's kind on `destination`; the temporary file is then still removed on destruction.
    void commit(const std::string& destination);

private:
    TempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    void remove_now() noexcept;

    std::string path_;
    int fd_ = -1;
};

// The folder that holds temporary files: $TMPDIR when set and not empty, else "/tmp".
std::string temp_folder();

}  // namespace velmar::io
