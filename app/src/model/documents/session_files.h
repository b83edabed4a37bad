#pragma once
// Reading a saved session's files safely: the size-capped read that refuses symbolic links
// and anything but a regular file, the session document's own read, the check that a file
// name read from a session stays inside its package, and the errors of opening a session.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QString>

namespace velmar::model {

// The error of opening a session document.
class SessionLoadError : public std::runtime_error {
public:
    enum class Kind { userCancelled, documentTooLarge, unsafeDocument };

    explicit SessionLoadError(Kind kind);

    Kind kind() const noexcept { return kind_; }
    // The user-facing message; empty for userCancelled (the user ended the opening).
    static std::string_view message(Kind kind);

private:
    Kind kind_;
};

// The read of one file refused or failed.
class SecureReadError : public std::runtime_error {
public:
    enum class Kind {
        unsafeFile,  // a symbolic link, or not a regular file
        tooLarge,    // more bytes than the limit
        unreadable,  // missing, no permission, or an I/O error (the text says which)
    };

    SecureReadError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// The whole content of the regular file at `path`, at most `limitBytes` bytes. The last
// component must not be a symbolic link. Throws SecureReadError.
QByteArray secureReadFile(const QString& path, std::int64_t limitBytes);

// The same read of `name` opened relative to the open folder `dirFd` (never following a final
// symbolic link); `shownPath` names the file in messages. `name` is used as given: callers check
// it is a single plain component first.
QByteArray secureReadFileAt(int dirFd, const QByteArray& name, const QString& shownPath, std::int64_t limitBytes);

// The bytes of a session document: `session.json` inside a package folder, or the file
// itself in the older single-file layout, read with a limit of SESSION_DOCUMENT_LIMIT bytes.
// A symbolic link or a file that is not regular gives SessionLoadError(unsafeDocument), a
// larger document SessionLoadError(documentTooLarge); other failures SecureReadError.
inline constexpr std::int64_t SESSION_DOCUMENT_LIMIT = 16777216;
inline constexpr std::string_view SESSION_DOCUMENT_NAME = "session.json";
QByteArray readSessionData(const QString& path);

// True when `name` may name a companion file of a session: not empty, no `/`, no NUL, and
// neither "." nor "..". Anything else could reach outside the package and is never read
// or written.
bool isPlainCompanionName(std::string_view name);

}  // namespace velmar::model
