#pragma once
// The bounded, link-refusing read that every session, recovery and import reader uses: a whole
// regular file of at most a given size, opened without following a final symbolic link and
// checked on the opened descriptor (so nothing can be swapped in between the check and the read).
// It knows two failures only; each caller turns them into its own message.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QByteArray>

namespace velmar::model {

// True when `name` may name a file inside a session folder: a plain companion name
// (isPlainCompanionName) that also holds no backslash, which another system would read as a
// folder separator.
bool isSafeSidecarName(std::string_view name);

namespace SecureFileRead {

enum class Failure {
    unsafeFile,  // missing, a link, not a regular file, a bad name or cap, or a read error
    tooLarge,    // more bytes than the cap, also when the file grows while it is read
};

class Error : public std::runtime_error {
public:
    Error(Failure failure, const std::string& what) : std::runtime_error(what), failure_(failure) {}
    Failure failure() const noexcept { return failure_; }

private:
    Failure failure_;
};

// The whole file at the absolute path `path`, at most `maximumBytes` bytes (0 reads only an
// empty file). A cap below 0 or of the largest 64-bit value is refused. Throws Error.
QByteArray read(const std::string& path, std::int64_t maximumBytes);

// The whole file `name` inside the folder `folder`: the name must be one safe component
// (isSafeSidecarName), which is checked before the disk is touched; the folder itself must not
// be a symbolic link. Throws Error.
QByteArray read(std::string_view name, const std::string& folder, std::int64_t maximumBytes);

}  // namespace SecureFileRead

}  // namespace velmar::model
