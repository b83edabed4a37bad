#include "bridge/private_temp_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "model/records/value_types.h"

namespace velmar::bridge {
namespace {

std::system_error privateTempFolderOsError(int error, const std::string& path) {
    return std::system_error(error, std::generic_category(), path);
}

// A real folder (not a link) owned by this user that nobody else may enter.
bool isPrivateFolder(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

constexpr std::string_view INSTANCE_FOLDER_PREFIX = "instance-";

}  // namespace

PrivateTempFile::PrivateTempFile(PrivateTempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {
    other.path_.clear();
}

PrivateTempFile& PrivateTempFile::operator=(PrivateTempFile&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        other.path_.clear();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

PrivateTempFile::~PrivateTempFile() { release(); }

void PrivateTempFile::closeFd() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string PrivateTempFile::keep() noexcept {
    closeFd();
    return std::exchange(path_, std::string());
}

void PrivateTempFile::release() noexcept {
    closeFd();
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

PrivateTempFolder PrivateTempFolder::forCurrentUser() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string parent = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    return under(parent);
}

PrivateTempFolder PrivateTempFolder::under(const std::string& parent) {
    const std::string base = (parent == "/" ? std::string() : parent) + "/velmar-" + std::to_string(::geteuid());
    if (::mkdir(base.c_str(), 0700) == 0) {
        // The umask may have taken bits off; the owner needs all three, nobody else any.
        if (::chmod(base.c_str(), 0700) != 0) throw privateTempFolderOsError(errno, base);
        return PrivateTempFolder(base);
    }
    if (errno != EEXIST) throw privateTempFolderOsError(errno, base);
    if (isPrivateFolder(base)) return PrivateTempFolder(base);
    std::vector<char> name(base.begin(), base.end());
    const std::string suffix = "-XXXXXX";
    name.insert(name.end(), suffix.begin(), suffix.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw privateTempFolderOsError(errno, base);
    return PrivateTempFolder(std::string(name.data()));
}

PrivateTempFolder PrivateTempFolder::forThisInstance() {
    // Made once: every part of the program must agree on the folder (the user's folder itself
    // may be a fresh uniquely named one, see under()).
    static std::mutex mutex;
    static std::optional<PrivateTempFolder> made;
    const std::lock_guard lock(mutex);
    if (!made) {
        made = instanceIn(forCurrentUser().path());
        // A copy that ends normally takes its folder along when nothing is left in it; what is
        // left waits for the next purge, which sees that its owner has ended.
        static const std::string* const leaving = new std::string(made->path());
        std::atexit([] { ::rmdir(leaving->c_str()); });
    }
    return *made;
}

PrivateTempFolder PrivateTempFolder::instanceIn(const std::string& userFolder) {
    const std::string path = userFolder + "/" + instanceFolderName();
    if (::mkdir(path.c_str(), 0700) == 0) {
        if (::chmod(path.c_str(), 0700) != 0) throw privateTempFolderOsError(errno, path);
        return PrivateTempFolder(path);
    }
    if (errno != EEXIST) throw privateTempFolderOsError(errno, path);
    // The name holds this process's id and start time: only this process can have made it.
    if (isPrivateFolder(path)) return PrivateTempFolder(path);
    throw privateTempFolderOsError(EEXIST, path);
}

std::string PrivateTempFolder::instanceFolderName() {
    return std::string(INSTANCE_FOLDER_PREFIX) + own_owner_tag();
}

std::optional<ProcessOwner> PrivateTempFolder::instanceFolderOwner(std::string_view name) {
    if (!name.starts_with(INSTANCE_FOLDER_PREFIX)) return std::nullopt;
    return parse_owner_tag(name.substr(INSTANCE_FOLDER_PREFIX.size()));
}

PrivateTempFile PrivateTempFolder::createFile(std::string_view prefix, std::string_view suffix) const {
    std::string path = path_ + "/";
    path += prefix;
    path += model::Uuid::random().text();
    path += suffix;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw privateTempFolderOsError(errno, path);
    return PrivateTempFile(std::move(path), fd);
}

}  // namespace velmar::bridge
