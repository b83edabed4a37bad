#include "io/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/engine_error.h"
#include "io/input_checks.h"
#include "io/os_error.h"

namespace velmar::io {

namespace {

// Links followed by hand before giving up, as the kernel does (ELOOP).
constexpr int MAX_LINK_HOPS = 40;

// A folder or any other node that is not a regular file is never replaced.
void refuse_non_regular(const struct stat& info, const std::string& destination, bool through_link) {
    if (S_ISREG(info.st_mode)) return;
    if (S_ISDIR(info.st_mode)) throw os_error(EISDIR, destination);
    throw value_error("Cannot write to " + quoted(destination) + ": it " + (through_link ? "leads to " : "is ") +
                      node_kind(info.st_mode) + ", not a regular file.");
}

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string read_link(const std::string& link, const std::string& destination) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) throw os_error(errno, destination);
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

// The name a dangling chain of links ends at (the file a write would create there).
std::string dangling_target(const std::string& destination) {
    std::string current = destination;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        const std::string text = read_link(current, destination);
        const std::string next = (!text.empty() && text.front() == '/') ? text : folder_of(current) + "/" + text;
        struct stat info {};
        if (::lstat(next.c_str(), &info) != 0) {
            if (errno == ENOENT) return next;
            throw os_error(errno, destination);
        }
        if (!S_ISLNK(info.st_mode)) {
            // Something appeared there meanwhile: judge it as any other target.
            refuse_non_regular(info, destination, true);
            return next;
        }
        current = next;
    }
    throw os_error(ELOOP, destination);
}

}  // namespace

std::string output_target(const std::string& destination) {
    check_path_text(destination);
    struct stat own {};
    if (::lstat(destination.c_str(), &own) != 0) {
        if (errno == ENOENT) return destination;  // a new name
        throw os_error(errno, destination);
    }
    if (!S_ISLNK(own.st_mode)) {
        refuse_non_regular(own, destination, false);
        return destination;
    }

    struct stat target {};
    if (::stat(destination.c_str(), &target) != 0) {
        if (errno == ENOENT) return dangling_target(destination);
        throw os_error(errno, destination);
    }
    refuse_non_regular(target, destination, true);
    // Links under /proc reach files that may no longer have the name they show (a deleted file
    // reads "... (deleted)"): only a name that still leads to the same file is written.
    const auto nameless = [&] {
        return value_error("Cannot write to " + quoted(destination) + ": the file it leads to has no name to replace.");
    };
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(destination.c_str(), nullptr), &std::free);
    if (!resolved) {
        if (errno == ENOENT) throw nameless();
        throw os_error(errno, destination);
    }
    struct stat named {};
    if (::stat(resolved.get(), &named) != 0 || named.st_dev != target.st_dev || named.st_ino != target.st_ino)
        throw nameless();
    return resolved.get();
}

}  // namespace velmar::io
