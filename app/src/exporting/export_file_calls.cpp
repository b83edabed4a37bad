#include "exporting/export_file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace velmar::exporting {
namespace {

int fileCallsOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t fileCallsWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int fileCallsSync(int fd) { return ::fsync(fd); }
int fileCallsRename(const char* from, const char* to) { return ::rename(from, to); }
int fileCallsFolderSpace(const char* path, struct statvfs* info) { return ::statvfs(path, info); }

constexpr ExportFileCalls SYSTEM_EXPORT_FILE_CALLS{fileCallsOpen, fileCallsWrite, fileCallsSync, fileCallsRename,
                                                   fileCallsFolderSpace};
thread_local const ExportFileCalls* currentExportFileCalls = nullptr;

}  // namespace

ExportFileCalls ExportFileCalls::system() { return SYSTEM_EXPORT_FILE_CALLS; }

const ExportFileCalls& exportFileCalls() {
    return currentExportFileCalls != nullptr ? *currentExportFileCalls : SYSTEM_EXPORT_FILE_CALLS;
}

ScopedExportFileCalls::ScopedExportFileCalls(const ExportFileCalls& calls)
    : calls_(calls), previous_(currentExportFileCalls) {
    currentExportFileCalls = &calls_;
}

ScopedExportFileCalls::~ScopedExportFileCalls() { currentExportFileCalls = previous_; }

}  // namespace velmar::exporting
