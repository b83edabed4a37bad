#include "io/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "core/process_owner.h"
#include "io/interrupt_cleanup.h"
#include "io/os_error.h"
#include "io/output_target.h"

namespace velmar::io {

namespace {

std::string temp_file_folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string random_suffix(std::size_t length) {
    static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
    thread_local std::mt19937_64 generator{std::random_device{}() ^
                                           (static_cast<std::uint64_t>(::getpid()) << 32)};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof ALPHABET - 2);
    std::string out(length, 'x');
    for (auto& ch : out) ch = ALPHABET[pick(generator)];
    return out;
}

constexpr std::string_view BESIDE_PREFIX = ".velmar_";
constexpr std::string_view BESIDE_SUFFIX = ".tmp";
constexpr std::size_t BESIDE_RANDOM_CHARS = 10;

// The shape of the names of files that carry their owner: prefix + "<pid>-<start>_" + random
// characters + suffix.
struct OwnedName {
    std::string_view prefix;
    std::string_view suffix;
    std::size_t random_chars;
};

constexpr OwnedName BESIDE_NAME{BESIDE_PREFIX, BESIDE_SUFFIX, BESIDE_RANDOM_CHARS};
// mkostemps fills in six characters.
constexpr std::size_t TEMP_RANDOM_CHARS = 6;

// Whether `name` has the shape `form` and names an owner that has ended, with no process of
// that id and start time running. Names of another shape (older engines, other programs) are
// never taken for stale.
bool stale_owned_name(std::string_view name, const OwnedName& form) {
    if (name.size() <= form.prefix.size() + form.suffix.size() || !name.starts_with(form.prefix) ||
        !name.ends_with(form.suffix))
        return false;
    std::string_view middle = name.substr(form.prefix.size(), name.size() - form.prefix.size() - form.suffix.size());
    const std::size_t dash = middle.find('-');
    const std::size_t underscore = middle.find('_');
    if (dash == std::string_view::npos || underscore == std::string_view::npos || underscore < dash ||
        middle.size() - underscore - 1 != form.random_chars)
        return false;
    const std::optional<ProcessOwner> owner = parse_owner_tag(middle.substr(0, underscore));
    return owner && owner_has_ended(*owner);
}

// Removes the regular files of shape `form` in `folder` that runs which could not clean up
// left behind (SIGKILL cannot be caught, so their own cleanup never ran). Only this user's
// files are touched. Best effort: a file that cannot be removed stays, and nothing here fails
// the caller.
void remove_stale_owned_files(const std::string& folder, const OwnedName& form) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dir_fd = ::dirfd(dir);
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!stale_owned_name(name, form)) continue;
        struct stat info {};
        if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != user)
            continue;
        ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

struct Created {
    int fd;     // -1 on failure
    int error;  // errno of the failure
};

// Runs `create` (a descriptor, or -1 with errno set) and registers the file it made at `path`
// (read after `create`, which may fill it in) under one cleanup guard, so an interrupt never
// misses a file that exists. The file is removed again when it cannot be registered.
template <class Create>
Created create_tracked(const char* path, Create&& create) {
    CleanupGuard guard;
    const int fd = create();
    if (fd < 0) return {fd, errno};
    try {
        guard.track_file(path);
    } catch (...) {
        ::close(fd);
        ::unlink(path);
        throw;
    }
    return {fd, 0};
}

}  // namespace

std::string temp_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] != '\0') return tmpdir;
    return "/tmp";
}

TempFile TempFile::in_temp_folder(std::string_view prefix, std::string_view suffix) {
    const std::string folder = temp_folder();
    std::string name = folder;
    if (name.back() != '/') name.push_back('/');
    name.append(prefix);
    name.append("XXXXXX");
    name.append(suffix);
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const Created created = create_tracked(buffer.data(), [&] {
        return ::mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    });
    if (created.fd < 0) throw os_error(created.error, folder);
    return TempFile(std::string(buffer.data()), created.fd);
}

TempFile TempFile::owned_in_temp_folder(std::string_view prefix, std::string_view suffix) {
    const std::string folder = temp_folder();
    remove_stale_owned_files(folder, OwnedName{prefix, suffix, TEMP_RANDOM_CHARS});
    std::string owned_prefix(prefix);
    owned_prefix += own_owner_tag();
    owned_prefix += '_';
    return in_temp_folder(owned_prefix, suffix);
}

TempFile TempFile::beside(const std::string& destination) {
    const std::string target = output_target(destination);
    const std::string folder = temp_file_folder_of(target);
    struct stat existing {};
    const bool destination_exists = ::stat(target.c_str(), &existing) == 0;
    remove_stale_owned_files(folder, BESIDE_NAME);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + (folder == "/" ? "" : "/") + std::string(BESIDE_PREFIX) + own_owner_tag() + "_" +
                           random_suffix(BESIDE_RANDOM_CHARS) + std::string(BESIDE_SUFFIX);
        const Created created = create_tracked(path.c_str(), [&] {
            return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        });
        if (created.fd < 0) {
            if (created.error == EEXIST) continue;
            throw os_error(created.error, destination);
        }
        TempFile file(std::move(path), created.fd);
        // A replaced file keeps its permission bits; the owner is whoever writes it.
        if (destination_exists && S_ISREG(existing.st_mode)) ::fchmod(created.fd, existing.st_mode & 0777);
        return file;
    }
    throw os_error(EEXIST, destination);
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::exchange(other.path_, std::string())), fd_(std::exchange(other.fd_, -1)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        remove_now();
        path_ = std::exchange(other.path_, std::string());
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

TempFile::~TempFile() { remove_now(); }

void TempFile::close_fd() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void TempFile::remove_now() noexcept {
    close_fd();
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        forget(path_);
        path_.clear();
    }
}

void TempFile::forget(const std::string& path) noexcept {
    try {
        CleanupGuard guard;
        guard.forget_file(path);
    } catch (...) {
        // Only a failing mutex lands here; the name then merely stays registered.
    }
}

void TempFile::commit(const std::string& destination) {
    if (fd_ >= 0) {
        if (::fsync(fd_) != 0) throw os_error(errno, destination);
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) throw os_error(errno, destination);
    }
    const std::string target = output_target(destination);
    // Renamed under the guard: an interrupt either removes the file before it is in place or
    // finds it in place, finished.
    CleanupGuard guard;
    if (::rename(path_.c_str(), target.c_str()) != 0) throw os_error(errno, destination);
    guard.forget_file(path_);
    path_.clear();
}

}  // namespace velmar::io
