#pragma once
// The single gate through which a file named inside a session document is reached: a plain
// name inside the session's media folder, never a path that leads anywhere else.
#include <optional>
#include <string>
#include <string_view>

namespace velmar::document {

// The folder a session's companion files live in: "Audio" inside a package, the folder that
// holds a legacy single-file session.
std::string sessionMediaFolder(const std::string& sessionURL);

// `directory`/`fileName` when the trimmed name is one plain component ("." and "..", "/", "\"
// and NUL refused) that stays inside `directory`; none otherwise. Touches no disk.
std::optional<std::string> sessionSidecarURL(const std::string& directory, std::string_view fileName);

// As sessionSidecarURL, and only when `directory` is a real folder (not a link) and the file is
// a regular file that is not a symbolic link.
std::optional<std::string> existingSessionSidecarURL(const std::string& directory, std::string_view fileName);

// The session's name as the user sees it: its last path component without the extension.
std::string sessionDisplayName(const std::string& sessionURL);

}  // namespace velmar::document
