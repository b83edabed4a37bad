#include "document/core/export_work_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "exporting/export_placement.h"

namespace velmar::document {
namespace {

// A descriptor closed on every way out.
struct WorkFoldersFd {
    int fd = -1;
    ~WorkFoldersFd() {
        if (fd >= 0) ::close(fd);
    }
};

// The list's lock, held while the object lives; `held` is false when it could not be taken.
class WorkFoldersLock {
public:
    explicit WorkFoldersLock(const std::string& listFile)
        : file_{::open((listFile + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)} {
        if (file_.fd < 0) return;
        int result = 0;
        do {
            result = ::flock(file_.fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        held_ = result == 0;
    }
    // Closing the descriptor releases the lock.
    bool held() const { return held_; }

private:
    WorkFoldersFd file_;
    bool held_ = false;
};

std::vector<std::string> readWorkFolders(const std::string& listFile) {
    std::vector<std::string> folders;
    const WorkFoldersFd file{::open(listFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0) return folders;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > EXPORT_WORK_FOLDERS_FILE_LIMIT_BYTES) {
        return folders;
    }
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        // An entry without its end was cut short: it is not a path we wrote.
        if (end == std::string_view::npos) break;
        const std::string_view entry = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (!entry.starts_with('/')) continue;
        if (std::find(folders.begin(), folders.end(), entry) == folders.end()) folders.emplace_back(entry);
    }
    return folders;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces the list with `folders` (the newest EXPORT_WORK_FOLDERS_LIMIT of them) through a new
// file and a rename, so a reader never sees half a list; an empty list removes the file.
bool writeWorkFolders(const std::string& listFile, const std::vector<std::string>& folders) {
    if (folders.empty()) return ::unlink(listFile.c_str()) == 0 || errno == ENOENT;
    const std::size_t first = folders.size() > EXPORT_WORK_FOLDERS_LIMIT ? folders.size() - EXPORT_WORK_FOLDERS_LIMIT : 0;
    std::string bytes;
    for (std::size_t i = first; i < folders.size(); ++i) {
        bytes += folders[i];
        bytes += '\0';
    }
    // Only the lock's holder writes this name, so one fixed name serves.
    const std::string fresh = listFile + ".new";
    {
        const WorkFoldersFd file{
            ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)};
        if (file.fd < 0) return false;
        if (!writeAll(file.fd, bytes) || ::fsync(file.fd) != 0) {
            ::unlink(fresh.c_str());
            return false;
        }
    }
    if (::rename(fresh.c_str(), listFile.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return false;
    }
    const std::string folder = std::filesystem::path(listFile).parent_path().string();
    const WorkFoldersFd parent{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (parent.fd >= 0) ::fsync(parent.fd);
    return true;
}

// Makes the list's folder and any missing parents, private to the user.
bool makeListFolder(const std::string& listFile) {
    const std::filesystem::path folder = std::filesystem::path(listFile).parent_path();
    if (folder.empty()) return true;
    std::filesystem::path made;
    for (const std::filesystem::path& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string exportWorkFoldersFile() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return (base + QStringLiteral("/Velmar/ExportWorkFolders")).toStdString();
}

std::vector<std::string> exportWorkFolders(const std::string& listFile) {
    if (::access(listFile.c_str(), F_OK) != 0) return {};
    const WorkFoldersLock lock(listFile);
    if (!lock.held()) return {};
    return readWorkFolders(listFile);
}

bool recordExportWorkFolder(const std::string& listFile, const std::string& folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(folder, error).lexically_normal();
    // "/a/c/" is "/a/c".
    if (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
    const std::string absolute = path.string();
    if (error || absolute.empty() || absolute.find('\0') != std::string::npos) return false;
    if (!makeListFolder(listFile)) return false;
    const WorkFoldersLock lock(listFile);
    if (!lock.held()) return false;
    std::vector<std::string> folders = readWorkFolders(listFile);
    const auto listed = std::find(folders.begin(), folders.end(), absolute);
    if (listed != folders.end()) {
        // Moved to the end, so that a long list loses the folders used least recently.
        if (listed + 1 == folders.end()) return true;
        folders.erase(listed);
    }
    folders.push_back(absolute);
    return writeWorkFolders(listFile, folders);
}

void purgeExportWorkFolders(const std::string& listFile) {
    // No list, nothing to take a lock for (a new user's data folder stays as it was).
    if (::access(listFile.c_str(), F_OK) != 0) return;
    const WorkFoldersLock lock(listFile);
    if (!lock.held()) return;
    const std::vector<std::string> folders = readWorkFolders(listFile);
    std::vector<std::string> still;
    for (const std::string& folder : folders) {
        if (exporting::removeLeftWorkFiles(folder)) still.push_back(folder);
    }
    if (still != folders) writeWorkFolders(listFile, still);
}

}  // namespace velmar::document
