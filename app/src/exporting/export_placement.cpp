#include "exporting/export_placement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/process_owner.h"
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

constexpr std::string_view WORK_NAME_START = "._velmar_";

// The owner of a work name "._velmar_<kind>_<pid>-<start>_<rest>"; none for any other name.
std::optional<ProcessOwner> workNameOwner(std::string_view name) {
    if (!name.starts_with(WORK_NAME_START)) return std::nullopt;
    std::string_view rest = name.substr(WORK_NAME_START.size());
    const std::size_t kindEnd = rest.find('_');
    if (kindEnd == 0 || kindEnd == std::string_view::npos) return std::nullopt;
    for (const char c : rest.substr(0, kindEnd)) {
        if (c < 'a' || c > 'z') return std::nullopt;
    }
    rest.remove_prefix(kindEnd + 1);
    const std::size_t tagEnd = rest.find('_');
    if (tagEnd == std::string_view::npos || tagEnd + 1 == rest.size()) return std::nullopt;
    return parse_owner_tag(rest.substr(0, tagEnd));
}

struct PlacementDirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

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
    removeLeftWorkFiles(folder_);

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
    path += own_owner_tag();
    path += '_';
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

ExportError diskFullError(const std::string& folder) {
    return ExportError(1, "Not enough disk space in " + folder + ". Nothing was written.");
}

bool programRanOutOfSpace(const std::string& folder, std::string_view programText, bool programFailed) {
    std::string lower(programText);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("no space left on device") != std::string::npos ||
        lower.find("disk quota exceeded") != std::string::npos)
        return true;
    if (!programFailed) return false;
    const ExportFileCalls& calls = exportFileCalls();
    struct statvfs info {};
    const int read = calls.folderSpace != nullptr ? calls.folderSpace(folder.c_str(), &info)
                                                  : ::statvfs(folder.c_str(), &info);
    if (read != 0) return false;
    // The superuser may fill the blocks kept back for it.
    const unsigned long long blocks = ::geteuid() == 0 ? info.f_bfree : info.f_bavail;
    return blocks * static_cast<unsigned long long>(info.f_frsize) < FULL_DISK_MARGIN_BYTES;
}

void ExportDestination::throwFileError(int error, const std::string& path) const {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            throw diskFullError(folder_);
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

bool removeLeftWorkFiles(const std::string& folder) {
    std::vector<std::string> left;
    std::size_t owned = 0;
    {
        const std::unique_ptr<DIR, PlacementDirCloser> dir(::opendir(folder.c_str()));
        if (!dir) return false;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::optional<ProcessOwner> owner = workNameOwner(entry->d_name);
            if (!owner) continue;
            ++owned;
            if (owner_has_ended(*owner)) left.emplace_back(entry->d_name);
        }
    }
    const uid_t me = ::geteuid();
    for (const std::string& name : left) {
        const std::string path = (folder == "/" ? std::string() : folder) + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) --owned;  // gone meanwhile
            continue;
        }
        if (info.st_uid != me) continue;
        if (S_ISREG(info.st_mode)) {
            if (::unlink(path.c_str()) == 0) --owned;
        } else if (S_ISDIR(info.st_mode)) {
            std::error_code ignored;
            // Never follows links inside.
            if (std::filesystem::remove_all(path, ignored) > 0 && !ignored) --owned;
        }
    }
    return owned > 0;
}

namespace {

// The folders of the UnsyncedWorkFolder objects alive, one entry each.
struct UnsyncedFolders {
    std::mutex mutex;
    std::vector<std::string> folders;
};

UnsyncedFolders& unsyncedFolders() {
    static UnsyncedFolders registry;
    return registry;
}

std::string unsyncedFolderPath(const std::string& folder) {
    std::string path = std::filesystem::absolute(folder).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Whether `folder` (absolute) is an unsynced folder or lies below one.
bool needsNoSync(const std::string& folder) {
    UnsyncedFolders& registry = unsyncedFolders();
    const std::lock_guard lock(registry.mutex);
    const std::string path = unsyncedFolderPath(folder);
    return std::any_of(registry.folders.begin(), registry.folders.end(), [&](const std::string& unsynced) {
        return path == unsynced || (path.starts_with(unsynced) && path[unsynced.size()] == '/');
    });
}

}  // namespace

UnsyncedWorkFolder::UnsyncedWorkFolder(const std::string& folder) : folder_(unsyncedFolderPath(folder)) {
    UnsyncedFolders& registry = unsyncedFolders();
    const std::lock_guard lock(registry.mutex);
    registry.folders.push_back(folder_);
}

UnsyncedWorkFolder::~UnsyncedWorkFolder() {
    UnsyncedFolders& registry = unsyncedFolders();
    const std::lock_guard lock(registry.mutex);
    const auto it = std::find(registry.folders.begin(), registry.folders.end(), folder_);
    if (it != registry.folders.end()) registry.folders.erase(it);
}

void placeExportFile(const std::string& workPath, const ExportDestination& destination) {
    const ExportFileCalls& calls = exportFileCalls();
    // A part of a package still being made: the package is synced once, where it lands.
    const bool sync = !needsNoSync(destination.folder());
    if (sync) {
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
    if (!sync) return;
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
