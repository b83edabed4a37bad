#include "model/documents/session_package.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/process_owner.h"
#include "model/documents/secure_file_read.h"
#include "model/records/value_types.h"

namespace velmar::model {
namespace {

// The test fault: a step and its error number (0: none), and the forced fallback swap.
std::atomic<int> sessionPackageFaultStep{-1};
std::atomic<int> sessionPackageFaultError{0};
std::atomic<bool> sessionPackageNoExchange{false};

int sessionPackageFault(SessionWriteStep step) {
    return sessionPackageFaultStep.load() == static_cast<int>(step) ? sessionPackageFaultError.load() : 0;
}

[[noreturn]] void sessionPackageIoFailure(const std::string& what, int error) {
    throw SessionWriteError(SessionWriteError::Kind::io,
                            "The session could not be saved: " + what + ": " + std::strerror(error) + ".");
}

std::string sessionPackageLastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string sessionPackageParent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

SessionWriteError sessionPackageMissing(const std::string& name) {
    return SessionWriteError(SessionWriteError::Kind::missingFile,
                             "The file \u201C" + name + "\u201D couldn\u2019t be opened because there is no such file.");
}

class SessionPackageFd {
public:
    explicit SessionPackageFd(int fd = -1) : fd_(fd) {}
    ~SessionPackageFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    SessionPackageFd(const SessionPackageFd&) = delete;
    SessionPackageFd& operator=(const SessionPackageFd&) = delete;
    int get() const { return fd_; }
    // Closes now; a failed close is of no interest once the data are synced.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Removes `name` in `dirFd` and, for a folder, everything in it; links are removed as links,
// never followed. Failures are ignored: this only cleans up.
void sessionPackageRemoveTree(int dirFd, const char* name) {
    struct stat info {};
    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(dirFd, name, 0);
        return;
    }
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = ::fdopendir(fd)) {
            std::vector<std::string> entries;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string entryName = entry->d_name;
                if (entryName != "." && entryName != "..") entries.push_back(entryName);
            }
            for (const std::string& entry : entries) sessionPackageRemoveTree(::dirfd(dir), entry.c_str());
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

void sessionPackageRemovePath(const std::string& path) { sessionPackageRemoveTree(AT_FDCWD, path.c_str()); }

void sessionPackageSyncFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Copies the whole of `from` into `to`: a copy-on-write clone where the file system has one,
// else the bytes.
void sessionPackageCopyData(int from, int to, const std::string& name) {
    if (const int fault = sessionPackageFault(SessionWriteStep::mediaCopy)) sessionPackageIoFailure(name, fault);
    if (::ioctl(to, FICLONE, from) == 0) return;
    for (;;) {
        const ssize_t sent = ::sendfile(to, from, nullptr, 1 << 30);
        if (sent > 0) continue;
        if (sent == 0) return;
        if (errno == EINTR) continue;
        if (errno == EINVAL || errno == ENOSYS) break;
        sessionPackageIoFailure(name, errno);
    }
    // Byte copy from where sendfile stopped (it advanced the offset of `from`).
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0) return;
        if (got < 0) {
            if (errno == EINTR) continue;
            sessionPackageIoFailure(name, errno);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                sessionPackageIoFailure(name, errno);
            }
            done += put;
        }
    }
}

void sessionPackageSyncFile(int fd, const std::string& name, SessionWriteStep step) {
    if (const int fault = sessionPackageFault(step)) sessionPackageIoFailure(name, fault);
    if (::fsync(fd) != 0) sessionPackageIoFailure(name, errno);
}

// Copies one media file into the open "Audio" folder. The source is opened without following a
// link and checked on that descriptor, so what is checked is what is copied. A source that is the
// file one of `previous` took is linked from the package at `target` instead.
SessionWritePlan::MediaOrigin sessionPackageCopyMedia(int audioFd, const SessionWritePlan::Media& media,
                                                      const std::string& target,
                                                      const std::vector<SessionWritePlan::MediaOrigin>& previous) {
    const int sourceFd = ::open(media.source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (sourceFd < 0) throw sessionPackageMissing(sessionPackageLastComponent(media.source));
    SessionPackageFd source(sourceFd);
    struct stat info {};
    if (::fstat(sourceFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw sessionPackageMissing(sessionPackageLastComponent(media.source));
    }
    SessionWritePlan::MediaOrigin origin{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                                         static_cast<std::int64_t>(info.st_size),
                                         static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                                         media.name};
    for (const SessionWritePlan::MediaOrigin& taken : previous) {
        SessionWritePlan::MediaOrigin same = origin;
        same.name = taken.name;
        if (!(same == taken) || !isSafeSidecarName(taken.name)) continue;
        const std::string earlier = target + "/" + SessionPackage::MEDIA_FOLDER + "/" + taken.name;
        struct stat copy {};
        if (::lstat(earlier.c_str(), &copy) != 0 || !S_ISREG(copy.st_mode) || copy.st_size != info.st_size) break;
        if (::linkat(AT_FDCWD, earlier.c_str(), audioFd, media.name.c_str(), 0) == 0) return origin;
        break;
    }
    // A regular file: reads may block again like any file read.
    ::fcntl(sourceFd, F_SETFL, ::fcntl(sourceFd, F_GETFL) & ~O_NONBLOCK);
    const int destFd = ::openat(audioFd, media.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (destFd < 0) sessionPackageIoFailure(media.name, errno);
    SessionPackageFd dest(destFd);
    sessionPackageCopyData(sourceFd, destFd, media.name);
    sessionPackageSyncFile(destFd, media.name, SessionWriteStep::mediaSync);
    return origin;
}

void sessionPackageWriteFile(int folderFd, const char* name, const std::string& bytes) {
    if (const int fault = sessionPackageFault(SessionWriteStep::document)) sessionPackageIoFailure(name, fault);
    const int fd = ::openat(folderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) sessionPackageIoFailure(name, errno);
    SessionPackageFd file(fd);
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            sessionPackageIoFailure(name, errno);
        }
        done += static_cast<size_t>(put);
    }
    sessionPackageSyncFile(fd, name, SessionWriteStep::document);
}

enum class SessionPackageTarget { absent, package, legacyFile };

// What lies at the target decides how the new package gets there; anything but a session
// package or a regular file is refused and left alone.
SessionPackageTarget sessionPackageInspect(const std::string& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        if (errno == ENOENT) return SessionPackageTarget::absent;
        sessionPackageIoFailure(target, errno);
    }
    const std::string shown = sessionPackageLastComponent(target);
    if (S_ISREG(info.st_mode)) return SessionPackageTarget::legacyFile;
    if (S_ISDIR(info.st_mode)) {
        struct stat document {};
        const std::string documentPath = target + "/" + SessionPackage::DOCUMENT_NAME;
        if (::lstat(documentPath.c_str(), &document) == 0 && S_ISREG(document.st_mode)) {
            return SessionPackageTarget::package;
        }
        throw SessionWriteError(SessionWriteError::Kind::notASession,
                                "\u201C" + shown + "\u201D is a folder but not a Velmar session, so it was left as it is.");
    }
    throw SessionWriteError(SessionWriteError::Kind::notASession,
                            "\u201C" + shown + "\u201D is not a Velmar session, so it was left as it is.");
}

// Puts the staging folder in the target's place. An existing target is exchanged with it in one
// step and then removed from the staging name; where the file system has no exchange the old
// target is moved aside first and put back if the new one cannot take its place.
void sessionPackageSwap(const std::string& staging, const std::string& target, SessionPackageTarget existing) {
    if (const int fault = sessionPackageFault(SessionWriteStep::swap)) sessionPackageIoFailure(target, fault);
    if (existing == SessionPackageTarget::absent) {
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
        if (errno != EINVAL && errno != ENOSYS) sessionPackageIoFailure(target, errno);
        if (::rename(staging.c_str(), target.c_str()) != 0) sessionPackageIoFailure(target, errno);
        return;
    }
    if (!sessionPackageNoExchange.load()) {
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            sessionPackageRemovePath(staging);  // now the old package or legacy file
            return;
        }
        if (errno != EINVAL && errno != ENOSYS) sessionPackageIoFailure(target, errno);
    }
    const std::string aside = sessionPackageParent(target) + "/" + SessionPackage::stagingName();
    if (::rename(target.c_str(), aside.c_str()) != 0) sessionPackageIoFailure(target, errno);
    if (::rename(staging.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::rename(aside.c_str(), target.c_str());
        sessionPackageIoFailure(target, error);
    }
    sessionPackageRemovePath(aside);
}

}  // namespace

namespace SessionPackage {

Layout layout(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? Layout::package : Layout::legacyFile;
}

std::string stemRepairedName(int index) { return "stem" + std::to_string(index + 1) + ".repaired.wav"; }

std::optional<Stamp> stamp(const std::string& path) {
    const std::string document = layout(path) == Layout::package ? path + "/" + DOCUMENT_NAME : path;
    struct stat info {};
    if (::stat(document.c_str(), &info) != 0) return std::nullopt;
    return Stamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                 static_cast<std::int64_t>(info.st_size),
                 static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::string stagingName() { return std::string(STAGING_PREFIX) + own_owner_tag() + "_" + Uuid::random().text(); }

static std::optional<ProcessOwner> stagingOwner(std::string_view name) {
    if (!name.starts_with(STAGING_PREFIX)) return std::nullopt;
    name.remove_prefix(std::string_view(STAGING_PREFIX).size());
    const std::size_t tagEnd = name.find('_');
    if (tagEnd == std::string_view::npos || !Uuid::parse(std::string(name.substr(tagEnd + 1)))) return std::nullopt;
    return parse_owner_tag(name.substr(0, tagEnd));
}

void removeLeftoverStaging(const std::string& folder) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    SessionPackageFd owned(dirFd);
    std::vector<std::string> left;
    if (DIR* dir = ::fdopendir(::dup(dirFd))) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::optional<ProcessOwner> owner = stagingOwner(entry->d_name);
            if (owner && owner_has_ended(*owner)) left.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    const uid_t me = ::geteuid();
    for (const std::string& name : left) {
        struct stat info {};
        // Only this user's folders: another user's save beside a shared session is theirs to clean.
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != me)
            continue;
        sessionPackageRemoveTree(dirFd, name.c_str());
    }
}

std::string makeStagingDirectory(const std::string& target) {
    // A save that was killed left its folder here; its owner is gone, so it goes now.
    removeLeftoverStaging(sessionPackageParent(target));
    const std::string staging = sessionPackageParent(target) + "/" + stagingName();
    if (const int fault = sessionPackageFault(SessionWriteStep::staging)) sessionPackageIoFailure(staging, fault);
    if (::mkdir(staging.c_str(), 0777) != 0) sessionPackageIoFailure(sessionPackageParent(target), errno);
    if (::mkdir((staging + "/" + MEDIA_FOLDER).c_str(), 0777) != 0) {
        const int error = errno;
        sessionPackageRemovePath(staging);
        sessionPackageIoFailure(staging, error);
    }
    return staging;
}

void removeLegacySidecars(const std::string& sessionPath) {
    const std::string fileName = sessionPackageLastComponent(sessionPath);
    const auto dot = fileName.find_last_of('.');
    const std::string base = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    std::vector<std::string> names{base + ".repaired.wav", base + ".noise-profile.json"};
    for (int n = 1; n <= 12; ++n) names.push_back(base + ".stem" + std::to_string(n) + ".repaired.wav");

    const int dirFd = ::open(sessionPackageParent(sessionPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    SessionPackageFd folder(dirFd);
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode)) ::unlinkat(dirFd, name.c_str(), 0);
    }
}

}  // namespace SessionPackage

void SessionWritePlan::refuseOversizedDocument() const {
    if (static_cast<std::int64_t>(document.size()) > SessionPackage::DOCUMENT_LIMIT) {
        throw SessionWriteError(SessionWriteError::Kind::documentTooLarge,
                                "This Velmar session is too large to save safely. Nothing was written.");
    }
}

void SessionWritePlan::write(const std::string& target, const std::optional<std::string>& recoveryMetadata) const {
    write(target, recoveryMetadata, {});
}

std::vector<SessionWritePlan::MediaOrigin> SessionWritePlan::write(const std::string& target,
                                                                   const std::optional<std::string>& recoveryMetadata,
                                                                   const std::vector<MediaOrigin>& previous) const {
    // Refusals first: nothing is written for a plan that could never make a readable package.
    refuseOversizedDocument();
    for (const Media& entry : media) {
        if (!isSafeSidecarName(entry.name)) throw sessionPackageMissing(entry.name);
    }
    if (target.empty() || target.front() != '/' || sessionPackageLastComponent(target).empty()) {
        throw sessionPackageMissing(target);
    }
    const SessionPackageTarget existing = sessionPackageInspect(target);

    const std::string staging = SessionPackage::makeStagingDirectory(target);
    struct StagingRemover {
        const std::string& path;
        ~StagingRemover() { sessionPackageRemovePath(path); }
    } remover{staging};

    const std::string audioPath = staging + "/" + SessionPackage::MEDIA_FOLDER;
    std::vector<MediaOrigin> taken;
    {
        const int audioFd = ::open(audioPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (audioFd < 0) sessionPackageIoFailure(audioPath, errno);
        SessionPackageFd audio(audioFd);
        for (const Media& entry : media) taken.push_back(sessionPackageCopyMedia(audioFd, entry, target, previous));
    }
    {
        const int stagingFd = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (stagingFd < 0) sessionPackageIoFailure(staging, errno);
        SessionPackageFd folder(stagingFd);
        sessionPackageWriteFile(stagingFd, SessionPackage::DOCUMENT_NAME, document);
        if (recoveryMetadata) sessionPackageWriteFile(stagingFd, SessionPackage::RECOVERY_NAME, *recoveryMetadata);
    }
    sessionPackageSyncFolder(audioPath);
    sessionPackageSyncFolder(staging);
    sessionPackageSwap(staging, target, existing);
    sessionPackageSyncFolder(sessionPackageParent(target));
    return taken;
}

std::string SessionMediaCollector::include(const std::string& source, const std::string& name) {
    const bool taken = std::any_of(media_.begin(), media_.end(), [&](const auto& m) { return m.name == name; });
    if (taken) {
        throw SessionWriteError(SessionWriteError::Kind::duplicateName,
                                "The file \u201C" + name +
                                    "\u201D couldn\u2019t be saved because a file with the same name already exists.");
    }
    std::string resolved = source;
    if (char* real = ::realpath(source.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
    }
    media_.push_back({resolved, name});
    return name;
}

ScopedSessionWriteFault::ScopedSessionWriteFault(SessionWriteStep step, int error) {
    sessionPackageFaultError.store(error);
    sessionPackageFaultStep.store(static_cast<int>(step));
}

ScopedSessionWriteFault ScopedSessionWriteFault::withoutExchange() {
    sessionPackageNoExchange.store(true);
    return ScopedSessionWriteFault();
}

ScopedSessionWriteFault::~ScopedSessionWriteFault() {
    sessionPackageFaultStep.store(-1);
    sessionPackageFaultError.store(0);
    sessionPackageNoExchange.store(false);
}

}  // namespace velmar::model
