#pragma once
// The failure report of a one-shot run: a failure that escapes a handler becomes the last line
// of standard error, "<Kind>: <message>" (the kind alone when there is no message), with the
// message flattened onto one line. The application's reader keys on this line.
#include <exception>
#include <string>

namespace velmar::cli {

struct FailureDescription {
    std::string kind;     // letters, digits and "_", ending in "Error"
    std::string message;  // one line; empty when the failure carries none
};

// Names the failure held by `failure`: EngineError by its own kind, std::bad_alloc as
// "MemoryError", system and file-system errors by their error code (FileNotFoundError,
// PermissionError, IsADirectoryError, ...), JSON library errors as JSONDecodeError, TypeError
// or KeyError, anything else as a generic kind.
FailureDescription describe_failure(const std::exception_ptr& failure);

// "<kind>: <message>\n", or "<kind>\n" when the message is empty; newlines in the message
// become blanks.
std::string failure_line(const FailureDescription& failure);

// Writes failure_line(describe_failure(failure)) to standard error and flushes it.
void report_failure(const std::exception_ptr& failure);

}  // namespace velmar::cli
