#pragma once
// The system calls through which the encoders of this process put bytes into a destination
// folder: creating a work file, writing it, syncing it and renaming it into place, and reading
// the space left there when an encoder program failed.
//
// They are gathered here so that tests can make one of them fail the way a full disk (ENOSPC)
// or a read-only mount (EROFS) does; no test machine can be filled or remounted on demand, and
// tests run as root, where a permission check never fails. The replacement applies to the
// calling thread only, so an export running on another thread is never affected.
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>

namespace velmar::exporting {

struct ExportFileCalls {
    // Each behaves as its system call: the result, and errno on failure.
    int (*openFile)(const char* path, int flags, mode_t mode);
    ssize_t (*writeFile)(int fd, const void* data, std::size_t size);
    int (*syncFile)(int fd);
    int (*renameFile)(const char* from, const char* to);
    // The space left on a folder's file system, as statvfs(2); nullptr means statvfs(2) itself
    // (calls listed without it).
    int (*folderSpace)(const char* path, struct statvfs* info) = nullptr;

    // open(2), write(2), fsync(2), rename(2), statvfs(2).
    static ExportFileCalls system();
};

// The calls in force on this thread: the system's unless a ScopedExportFileCalls replaced them.
const ExportFileCalls& exportFileCalls();

// Replaces the calls of this thread while it lives (tests). Nests; restores the previous ones.
class ScopedExportFileCalls {
public:
    explicit ScopedExportFileCalls(const ExportFileCalls& calls);
    ~ScopedExportFileCalls();
    ScopedExportFileCalls(const ScopedExportFileCalls&) = delete;
    ScopedExportFileCalls& operator=(const ScopedExportFileCalls&) = delete;

private:
    ExportFileCalls calls_;
    const ExportFileCalls* previous_;
};

}  // namespace velmar::exporting
