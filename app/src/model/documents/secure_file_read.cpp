#include "model/documents/secure_file_read.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QString>

#include "model/documents/session_files.h"

namespace velmar::model {
namespace {

SecureFileRead::Error secureFileReadUnsafe(const std::string& what) {
    return SecureFileRead::Error(SecureFileRead::Failure::unsafeFile, what);
}

void secureFileReadCheckCap(std::int64_t maximumBytes) {
    if (maximumBytes < 0 || maximumBytes == std::numeric_limits<std::int64_t>::max()) {
        throw secureFileReadUnsafe("invalid read limit");
    }
}

// The landed read's three kinds folded into the two this reader reports.
QByteArray secureFileReadMapped(int dirFd, const QByteArray& name, const QString& shown, std::int64_t maximumBytes) {
    try {
        return secureReadFileAt(dirFd, name, shown, maximumBytes);
    } catch (const SecureReadError& error) {
        if (error.kind() == SecureReadError::Kind::tooLarge) {
            throw SecureFileRead::Error(SecureFileRead::Failure::tooLarge, error.what());
        }
        throw secureFileReadUnsafe(error.what());
    }
}

}  // namespace

bool isSafeSidecarName(std::string_view name) {
    return isPlainCompanionName(name) && name.find('\\') == std::string_view::npos;
}

namespace SecureFileRead {

QByteArray read(const std::string& path, std::int64_t maximumBytes) {
    secureFileReadCheckCap(maximumBytes);
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
        throw secureFileReadUnsafe("not an absolute file path");
    }
    const QString shown = QString::fromStdString(path);
    return secureFileReadMapped(AT_FDCWD, QFile::encodeName(shown), shown, maximumBytes);
}

QByteArray read(std::string_view name, const std::string& folder, std::int64_t maximumBytes) {
    secureFileReadCheckCap(maximumBytes);
    if (!isSafeSidecarName(name)) throw secureFileReadUnsafe("not a plain file name");
    if (folder.empty() || folder.front() != '/' || folder.find('\0') != std::string::npos) {
        throw secureFileReadUnsafe("not an absolute folder path");
    }
    const QString shownFolder = QString::fromStdString(folder);
    const int dirFd = ::open(QFile::encodeName(shownFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) throw secureFileReadUnsafe(folder + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{dirFd};
    const QString shownName = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    return secureFileReadMapped(dirFd, QFile::encodeName(shownName), shownFolder + "/" + shownName, maximumBytes);
}

}  // namespace SecureFileRead

}  // namespace velmar::model
