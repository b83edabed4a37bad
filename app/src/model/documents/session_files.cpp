#include "model/documents/session_files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace velmar::model {
namespace {

// Closes the descriptor when the read ends, however it ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string describe(const QString& path, int error) {
    return path.toStdString() + ": " + std::strerror(error);
}

// Opens `name` relative to `dirFd` (AT_FDCWD for a plain path) without following a final
// symbolic link, and reads it whole.
QByteArray readOpenedAt(int dirFd, const QByteArray& name, const QString& shownPath, std::int64_t limitBytes) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just below.
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) throw SecureReadError(SecureReadError::Kind::unsafeFile, describe(shownPath, error));
        throw SecureReadError(SecureReadError::Kind::unreadable, describe(shownPath, error));
    }
    Descriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw SecureReadError(SecureReadError::Kind::unreadable, describe(shownPath, errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw SecureReadError(SecureReadError::Kind::unsafeFile, shownPath.toStdString() + ": not a regular file");
    }
    if (info.st_size > limitBytes) {
        throw SecureReadError(SecureReadError::Kind::tooLarge, shownPath.toStdString() + ": file too large");
    }
    // Read up to one byte past the limit, so that a file growing meanwhile is still caught.
    QByteArray data;
    data.resize(static_cast<qsizetype>(info.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (filled > limitBytes) {
                throw SecureReadError(SecureReadError::Kind::tooLarge, shownPath.toStdString() + ": file too large");
            }
            data.resize(std::min<qsizetype>(data.size() * 2 + 1, static_cast<qsizetype>(limitBytes) + 1));
        }
        const ssize_t got = ::read(fd, data.data() + filled, static_cast<std::size_t>(data.size() - filled));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw SecureReadError(SecureReadError::Kind::unreadable, describe(shownPath, errno));
        }
        if (got == 0) break;
        filled += got;
    }
    if (filled > limitBytes) {
        throw SecureReadError(SecureReadError::Kind::tooLarge, shownPath.toStdString() + ": file too large");
    }
    data.resize(filled);
    return data;
}

}  // namespace

SessionLoadError::SessionLoadError(Kind kind)
    : std::runtime_error(kind == Kind::userCancelled ? std::string("opening cancelled") : std::string(message(kind))),
      kind_(kind) {}

std::string_view SessionLoadError::message(Kind kind) {
    switch (kind) {
        case Kind::userCancelled: return "";
        case Kind::documentTooLarge: return "This Velmar session is too large to open safely.";
        case Kind::unsafeDocument: return "This Velmar session is not a safe regular document.";
    }
    return "";
}

QByteArray secureReadFile(const QString& path, std::int64_t limitBytes) {
    return readOpenedAt(AT_FDCWD, QFile::encodeName(path), path, limitBytes);
}

QByteArray secureReadFileAt(int dirFd, const QByteArray& name, const QString& shownPath, std::int64_t limitBytes) {
    return readOpenedAt(dirFd, name, shownPath, limitBytes);
}

QByteArray readSessionData(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    const bool isPackage = ::lstat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode);
    try {
        if (!isPackage) return secureReadFile(path, SESSION_DOCUMENT_LIMIT);
        const int dirFd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (dirFd < 0) throw SecureReadError(SecureReadError::Kind::unreadable, describe(path, errno));
        Descriptor folder(dirFd);
        const QString shown = path + "/" + QString::fromLatin1(SESSION_DOCUMENT_NAME.data());
        return readOpenedAt(dirFd, QByteArray(SESSION_DOCUMENT_NAME.data()), shown, SESSION_DOCUMENT_LIMIT);
    } catch (const SecureReadError& error) {
        switch (error.kind()) {
            case SecureReadError::Kind::unsafeFile: throw SessionLoadError(SessionLoadError::Kind::unsafeDocument);
            case SecureReadError::Kind::tooLarge: throw SessionLoadError(SessionLoadError::Kind::documentTooLarge);
            case SecureReadError::Kind::unreadable: throw;
        }
        throw;
    }
}

bool isPlainCompanionName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace velmar::model
