#pragma once
// Where a write lands. Every file the engine writes goes through output_target (TempFile::beside
// and TempFile::commit call it), so that outputs only ever replace a regular file or take a new
// name: a device, FIFO or socket standing at the destination is left as it is, and a symbolic
// link is written through (the link stays, the file it leads to is replaced).
#include <string>

namespace velmar::io {

// The path the output for `destination` is to be renamed onto: `destination` itself when nothing
// is there or a regular file is; for a symbolic link, the regular file it leads to or, when it
// leads nowhere yet, the new name it points at.
// Failures: ValueError for a path holding a NUL (check_path_text, input_checks.h);
// IsADirectoryError for a folder; ValueError "Cannot write to '<destination>': it is a
// character device, not a regular file." (block device, FIFO, socket alike; "it leads to ..."
// through a link); the operating system's kind when the path cannot be examined.
std::string output_target(const std::string& destination);

}  // namespace velmar::io
