#pragma once
// A file's path and its URL, byte for byte. A Linux file name is any bytes but '/' and NUL and
// need not be UTF-8; a QString holds text, so QUrl::fromLocalFile and toLocalFile replace bytes
// that are not UTF-8 by U+FFFD and the name no longer opens. These keep the bytes in the URL's
// percent-encoded path, so a song picked, dropped or handed over under such a name reaches the
// player, the engine and every child program as the file's own name.
#include <string>

#include <QUrl>

namespace velmar::model {

// The file URL of the absolute path `path` (its bytes percent-encoded where needed).
QUrl fileURL(const std::string& path);

// The path bytes of a local file URL; for any other URL its text.
std::string localFilePath(const QUrl& url);

}  // namespace velmar::model
