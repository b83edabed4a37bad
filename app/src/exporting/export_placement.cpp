#include "exporting/export_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "exporting/export_error.h"
#include "exporting/export_file_calls.h"
#include "model/records/value_types.h"

namespace velmar::exporting {
namespace {

constexpr std::size_t PLACEMENT_COPY_CHUNK = 1 << 20;

std::system_error placementOsError(int error, const std::string& path) {
    return std::system_error(error, std::generic_category(), path);
}

// A descriptor closed on every way out.
struct PlacementFd {
    int fd = -1;
    ~PlacementFd() {
        if (fd >= 0) ::close(fd);
    }
};

bool existsAsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

ExportDestination::ExportDestination(const std::string& destination) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(destination, error).lexically_normal();
    if (error) throw placementOsError(error.value(), destination);
    path_ = absolute.string();
    folder_ = absolute.parent_path().string();
    name_ = absolute.filename().string();
    // A path that names a folder ("music/", "music/..") can never be a file's name.
    if (name_.empty() || name_ == "." || name_ == "..") {
        throw ExportError(1, destination + " is not a regular file. Nothing was written.");
    }
    checkReplaceable();

    // Missing folders, outermost first, so a failure can take back exactly what was made.
    std::vector<std::string> missing;
    for (std::filesystem::path folder = folder_; !folder.empty() && !existsAsFolder(folder.string());
         folder = folder.parent_path()) {
        missing.insert(missing.begin(), folder.string());
        if (folder == folder.root_path()) break;
    }
    for (const std::string& folder : missing) {
        if (::mkdir(folder.c_str(), 0777) == 0) {
            createdFolders_.push_back(folder);
        } else if (errno != EEXIST) {
            const int error = errno;
            removeCreatedFolders();
            throwFileError(error, folder);
        }
    }
}

ExportDestination::~ExportDestination() { removeCreatedFolders(); }

void ExportDestination::removeCreatedFolders() noexcept {
    for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it) ::rmdir(it->c_str());
    createdFolders_.clear();
}

std::string ExportDestination::workPath(std::string_view prefix, std::string_view extension) const {
    std::string path = folder_ == "/" ? std::string("/") : folder_ + "/";
    path += prefix;
    path += model::Uuid::random().text();
    path += '.';
    path += extension;
    return path;
}

void ExportDestination::checkReplaceable() const {
    struct stat info {};
    if (::lstat(path_.c_str(), &info) != 0) {
        // Nothing there yet, or a folder on the way is missing: the name is free.
        if (errno == ENOENT) return;
        throw placementOsError(errno, path_);
    }
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) return;
    throw ExportError(1, name_ + " is not a regular file. Nothing was written.");
}

void ExportDestination::throwFileError(int error, const std::string& path) const {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            throw ExportError(1, "Not enough disk space in " + folder_ + ". Nothing was written.");
        case EROFS:
        case EACCES:
        case EPERM:
            throw ExportError(1, folder_ + " cannot be written to. Nothing was written.");
        default:
            throw placementOsError(error, path);
    }
}

ExportWorkFile::ExportWorkFile(const ExportDestination& destination, std::string_view prefix,
                               std::string_view extension)
    : destination_(destination), path_(destination.workPath(prefix, extension)) {
    ::unlink(path_.c_str());
    fd_ = exportFileCalls().openFile(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        const int error = errno;
        path_.clear();  // not ours: nothing to remove
        destination_.throwFileError(error, destination_.folder());
    }
}

ExportWorkFile::~ExportWorkFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
}

void ExportWorkFile::close() {
    if (fd_ < 0) return;
    const int result = ::close(fd_);
    fd_ = -1;
    if (result != 0 && errno != EINTR) destination_.throwFileError(errno, path_);
}

void ExportWorkFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = exportFileCalls().writeFile(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            destination_.throwFileError(errno, path_);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void placeExportFile(const std::string& workPath, const ExportDestination& destination) {
    const ExportFileCalls& calls = exportFileCalls();
    {
        // What the encoder wrote reaches the disk before the name points at it, so a crash
        // right after the rename cannot leave an empty or torn file under the user's name.
        PlacementFd file{calls.openFile(workPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0)};
        if (file.fd < 0) destination.throwFileError(errno, workPath);
        if (calls.syncFile(file.fd) != 0) destination.throwFileError(errno, workPath);
    }
    // Something may have appeared at the name while the encoder ran.
    destination.checkReplaceable();
    if (calls.renameFile(workPath.c_str(), destination.path().c_str()) != 0) {
        destination.throwFileError(errno, destination.path());
    }
    // The rename itself is made durable; the file is in place whatever this reports.
    PlacementFd folder{::open(destination.folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd >= 0) ::fsync(folder.fd);
}

void finalizeExportFile(const std::string& staging, const std::string& destination) {
    try {
        ExportDestination target(destination);
        placeExportFile(staging, target);
        target.keep();
    } catch (...) {
        ::unlink(staging.c_str());
        throw;
    }
}

void copyExportAtomically(const std::string& source, const std::string& destination, std::string_view fileExtension) {
    PlacementFd input{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (input.fd < 0) throw placementOsError(errno, source);
    ExportDestination target(destination);
    ExportWorkFile staging(target, STAGING_FILE_PREFIX, fileExtension);
    std::vector<char> buffer(PLACEMENT_COPY_CHUNK);
    for (;;) {
        const ssize_t got = ::read(input.fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            throw placementOsError(errno, source);
        }
        if (got == 0) break;
        staging.write(buffer.data(), static_cast<std::size_t>(got));
    }
    staging.close();
    placeExportFile(staging.path(), target);
    staging.placed();
    target.keep();
}

}  // namespace velmar::exporting
