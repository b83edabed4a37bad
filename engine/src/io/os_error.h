#pragma once
// Failures reported by the operating system, in the engine's failure form: the kind names the
// reason ("FileNotFoundError", "PermissionError", "IsADirectoryError", ...) and the message
// reads "[Errno N] <reason>: '<path>'". Paths in messages are quoted so that the message
// always stays on one line.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/engine_error.h"

namespace velmar::io {

// `text` between quotes, with backslashes, the quote and control characters escaped
// ('\n', '\t', '\x1b'); single quotes unless the text holds a single quote and no double quote.
std::string quoted(std::string_view text);

// The operating system's reason for `errnum` (strerror text).
std::string os_reason(int errnum);

// Failure for an operating-system error `errnum` on `path`: ENOENT -> "FileNotFoundError",
// EACCES/EPERM -> "PermissionError", EISDIR -> "IsADirectoryError", ENOTDIR ->
// "NotADirectoryError", EEXIST -> "FileExistsError", anything else -> "OSError".
EngineError os_error(int errnum, const std::string& path);

// What a file-system node that is not a regular file is, for messages: "a character device",
// "a block device", "a FIFO", "a socket", "a folder", "a symbolic link", else "something else".
const char* node_kind(mode_t mode);

// Library texts joined into one line: line breaks become single blanks, ends trimmed.
std::string one_line(std::string_view text);

}  // namespace velmar::io
