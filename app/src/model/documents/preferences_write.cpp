#include "model/documents/preferences_write.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmar::model {

namespace {

// QSettings names no cause, so the cause is found by doing what it does: a new file beside the
// preferences, as large as the preferences file, written and removed again.
int probeWrite(const QString& file) {
    const QFileInfo info(file);
    const std::string folder = info.absolutePath().toStdString();
    std::string name = folder + "/.velmar-preferences-probe-" + std::to_string(::getpid());
    const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = 0;
    const std::vector<char> block(4096, ' ');
    qint64 left = std::max<qint64>(info.size(), 1);
    while (left > 0 && error == 0) {
        const ssize_t wrote = ::write(fd, block.data(), static_cast<std::size_t>(std::min<qint64>(left, 4096)));
        if (wrote < 0) {
            if (errno != EINTR) error = errno;
        } else {
            left -= wrote;
        }
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    ::close(fd);
    ::unlink(name.c_str());
    return error;
}

std::string reasonFor(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "the disk is full";
    case EROFS:
        return "the disk holding the preferences is read-only";
    case EACCES:
    case EPERM:
        return "the preferences folder cannot be written";
    default:
        return "the preferences file could not be written";
    }
}

}  // namespace

std::optional<std::string> storePreferences(QSettings& preferences) {
    QSettings writer(preferences.fileName(), preferences.format());
    writer.sync();
    if (writer.status() == QSettings::NoError) return std::nullopt;
    if (writer.status() == QSettings::FormatError) return "the preferences file could not be read";
    return reasonFor(probeWrite(preferences.fileName()));
}

}  // namespace velmar::model
