#include "model/records/file_url.h"

#include <QByteArray>
#include <QString>

namespace velmar::model {

QUrl fileURL(const std::string& path) {
    // Everything but the separators and the unreserved characters is percent-encoded, so QUrl
    // never has to decode the bytes as text.
    const QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/");
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    url.setPath(QString::fromLatin1(encoded), QUrl::TolerantMode);
    return url;
}

std::string localFilePath(const QUrl& url) {
    if (!url.isLocalFile()) return url.toString().toStdString();
    // A percent sequence that is not UTF-8 stays encoded in the URL's path; decoding the fully
    // encoded form gives the bytes back, whatever the file manager or panel gave us.
    if (!url.host().isEmpty()) return url.toLocalFile().toStdString();
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

}  // namespace velmar::model
