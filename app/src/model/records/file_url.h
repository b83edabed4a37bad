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

// Whether `bytes` is valid UTF-8, as every JSON text must be.
bool isUtf8Text(const std::string& bytes);

// A path as a session document stores it. JSON text is UTF-8, so a path that is valid UTF-8 is
// stored as it is (every document written so far reads the same), and one that is not as its
// file URL ("file:///…", those bytes percent-encoded), which no absolute path can be mistaken for.
std::string storedPathText(const std::string& path);

// The path bytes of a stored path text: a "file:///" URL decoded, anything else as it is.
std::string storedPathBytes(const std::string& text);

}  // namespace velmar::model
