#include "io/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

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

// When process `pid` started, in clock ticks after boot (field 22 of /proc/<pid>/stat); a
// process id and its start time name one process, even once the id is used again. nullopt
// when no such process runs (a zombie has finished writing for good) or /proc cannot tell.
std::optional<std::uint64_t> process_start_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    // The command name (field 2) is in parentheses and may hold blanks and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(line).substr(close + 1);
    // Fields 3 (the state) to 22.
    for (int field = 3; field <= 22; ++field) {
        const std::size_t first = rest.find_first_not_of(' ');
        if (first == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(first);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        const std::string_view value = rest.substr(0, end);
        if (field == 3 && (value == "Z" || value == "X")) return std::nullopt;
        if (field == 22) {
            std::uint64_t ticks = 0;
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), ticks);
            if (ec != std::errc() || ptr != value.data() + value.size()) return std::nullopt;
            return ticks;
        }
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

// "<pid>-<start ticks>" of this process, the owner part of the names it gives its files
// beside a destination (start 0 when /proc cannot tell it).
const std::string& own_owner_tag() {
    static const std::string tag = [] {
        const pid_t pid = ::getpid();
        return std::to_string(pid) + "-" + std::to_string(process_start_ticks(pid).value_or(0));
    }();
    return tag;
}

std::optional<std::uint64_t> whole_number(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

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
    const std::optional<std::uint64_t> pid = whole_number(middle.substr(0, dash));
    const std::optional<std::uint64_t> start = whole_number(middle.substr(dash + 1, underscore - dash - 1));
    if (!pid || !start || *pid == 0 || *pid > static_cast<std::uint64_t>(INT32_MAX)) return false;
    const auto owner = static_cast<pid_t>(*pid);
    if (*start == 0) {
        // The owner could not read its start time: only a process id that no process uses
        // any more marks the file as left behind.
        return ::kill(owner, 0) != 0 && errno == ESRCH;
    }
    const std::optional<std::uint64_t> running = process_start_ticks(owner);
    if (running) return *running != *start;
    // No such process, or /proc does not tell: gone only when the id is free.
    return ::kill(owner, 0) != 0 && errno == ESRCH;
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
