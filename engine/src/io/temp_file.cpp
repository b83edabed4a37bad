#include "io/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "io/os_error.h"

namespace velmar::io {

namespace {

std::string folder_of(const std::string& path) {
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
    const int fd = ::mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) throw os_error(errno, folder);
    return TempFile(std::string(buffer.data()), fd);
}

TempFile TempFile::beside(const std::string& destination) {
    const std::string folder = folder_of(destination);
    struct stat existing {};
    const bool destination_exists = ::stat(destination.c_str(), &existing) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + (folder == "/" ? "" : "/") + ".velmar_" + random_suffix(10) + ".tmp";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw os_error(errno, destination);
        }
        TempFile file(std::move(path), fd);
        // A replaced file keeps its permission bits; the owner is whoever writes it.
        if (destination_exists && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 0777);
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
        path_.clear();
    }
}

void TempFile::commit(const std::string& destination) {
    if (fd_ >= 0) {
        if (::fsync(fd_) != 0) throw os_error(errno, destination);
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) throw os_error(errno, destination);
    }
    if (::rename(path_.c_str(), destination.c_str()) != 0) throw os_error(errno, destination);
    path_.clear();
}

}  // namespace velmar::io
