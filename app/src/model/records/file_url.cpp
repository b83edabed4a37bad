#include "model/records/file_url.h"

#include <string_view>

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

bool isUtf8Text(const std::string& bytes) {
    // Valid UTF-8 comes back byte for byte from a round trip through text; anything else does not.
    const QByteArray data = QByteArray::fromStdString(bytes);
    return QString::fromUtf8(data).toUtf8() == data;
}

std::string storedPathText(const std::string& path) {
    if (isUtf8Text(path)) return path;
    return fileURL(path).toString(QUrl::FullyEncoded).toStdString();
}

std::string storedPathBytes(const std::string& text) {
    constexpr std::string_view prefix = "file:///";
    if (text.compare(0, prefix.size(), prefix) != 0) return text;
    return localFilePath(QUrl(QString::fromStdString(text), QUrl::StrictMode));
}

}  // namespace velmar::model
