#pragma once
// A temporary file that removes itself: the file exists from construction until the object
// is destroyed, whatever path the caller leaves by (return, failure, exception), unless it
// was moved into place with commit(). It is also removed when SIGINT, SIGTERM or SIGHUP ends
// the run (see interrupt_cleanup.h). Move-only; one owner at a time.
#include <string>
#include <string_view>

namespace velmar::io {

class TempFile {
public:
    // A new empty file created exclusively (mode 0600) in the system temporary folder
    // ($TMPDIR when set and not empty, else /tmp), named prefix + 6 random characters + suffix.
    // Failure: the operating system's kind (FileNotFoundError, PermissionError, ...) on the folder.
    static TempFile in_temp_folder(std::string_view prefix, std::string_view suffix);

    // The same, named prefix + "<pid>-<start>_" + 6 random characters + suffix (the owner's
    // process id and its start time in clock ticks after boot). Files of that form in the
    // folder that belong to this user and whose owner no longer runs (a run killed by SIGKILL
    // while it held one) are removed first; a running owner's file stays.
    static TempFile owned_in_temp_folder(std::string_view prefix, std::string_view suffix);

    // A new empty file created exclusively in the folder of the file a write to `destination`
    // lands in (see output_target(): `destination` itself, or the file a link leads to; the
    // current folder for a bare name), as a hidden ".velmar_<pid>-<start>_<random>.tmp" file
    // (the owner's process id and its start time in clock ticks after boot), with the permission
    // bits an ordinary new file would get (umask applied) or those of the existing destination.
    // Files of that form in the folder whose owner no longer runs (a run killed by SIGKILL
    // while it wrote) are removed first; a running owner's file stays.
    // Failures are reported against `destination`, and a destination that is neither a regular
    // file nor a new name is refused as output_target() says. The descriptor stays open
    // (read/write) for the caller.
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

    // Flushes the file to disk, closes it and renames it onto output_target(destination),
    // replacing an existing regular file in one step (through a link, the file it leads to).
    // Afterwards the object owns nothing. Failures: as output_target(), or the operating
    // system's kind on `destination`; the temporary file is then still removed on destruction.
    void commit(const std::string& destination);

private:
    TempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    void remove_now() noexcept;
    static void forget(const std::string& path) noexcept;

    std::string path_;
    int fd_ = -1;
};

// The folder that holds temporary files: $TMPDIR when set and not empty, else "/tmp".
std::string temp_folder();

}  // namespace velmar::io
