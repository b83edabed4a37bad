#include "io/os_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velmar::io {

std::string quoted(std::string_view text) {
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back(quote);
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == quote || ch == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out.push_back(ch);
        }
    }
    out.push_back(quote);
    return out;
}

std::string os_reason(int errnum) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in `buffer`.
    return strerror_r(errnum, buffer, sizeof buffer);
}

EngineError os_error(int errnum, const std::string& path) {
    const char* kind = "OSError";
    switch (errnum) {
        case ENOENT: kind = "FileNotFoundError"; break;
        case EACCES:
        case EPERM: kind = "PermissionError"; break;
        case EISDIR: kind = "IsADirectoryError"; break;
        case ENOTDIR: kind = "NotADirectoryError"; break;
        case EEXIST: kind = "FileExistsError"; break;
        default: break;
    }
    return EngineError(kind, "[Errno " + std::to_string(errnum) + "] " + os_reason(errnum) + ": " + quoted(path));
}

const char* node_kind(mode_t mode) {
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "something else";
}

std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_blank = false;
    for (const char ch : text) {
        if (ch == '\n' || ch == '\r') {
            pending_blank = true;
            continue;
        }
        if (pending_blank && !out.empty() && out.back() != ' ') out.push_back(' ');
        pending_blank = false;
        out.push_back(ch);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    const auto first = out.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first);
}

}  // namespace velmar::io
