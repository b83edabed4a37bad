#pragma once
// A folder on a small file system of its own that a test can make read-only or fill, for the
// write-failure paths. Root writes through every permission bit, so a mode is no test there:
// the body runs in a forked child with a mount table of its own (a user namespace first when
// not root), where the folder is a fresh 64 KiB tmpfs. A forked child cannot report to
// GoogleTest, so the body returns its failures as text and the parent checks that text.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <vector>

namespace velmar::test {

class FaultyFolder {
public:
    explicit FaultyFolder(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // No file in the folder can be created or changed from now on.
    bool makeReadOnly() {
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Takes every free block of the folder's file system with one filler file.
    bool fill() {
        const std::string filler = path_ + "/filler";
        const int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::vector<char> block(512, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    std::string path_;
};

inline bool writeIdMap(const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Runs `body` in a child where `path` (an existing empty folder) is a fresh small file system.
// Returns what the body returned (empty: all its checks held), or why the child could not run
// it; `unsupported` is set when this machine gives no way to mount one.
inline std::string inFaultyFolder(const std::string& path, const std::function<std::string(FaultyFolder&)>& body,
                                  bool* unsupported = nullptr) {
    if (unsupported) *unsupported = false;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return "no pipe";
    std::fflush(nullptr);
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(out[0]);
        auto finish = [&](const std::string& text, int code) {
            (void)!::write(out[1], text.data(), text.size());
            ::_exit(code);
        };
        if (uid == 0) {
            if (::unshare(CLONE_NEWNS) != 0) finish(std::string("unshare: ") + std::strerror(errno), 3);
        } else {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) finish(std::string("unshare: ") + std::strerror(errno), 3);
            writeIdMap("/proc/self/setgroups", "deny");
            if (!writeIdMap("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
                !writeIdMap("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
                finish("no id map", 3);
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            finish(std::string("private mounts: ") + std::strerror(errno), 3);
        if (::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,nr_inodes=64,mode=0700") != 0)
            finish(std::string("tmpfs: ") + std::strerror(errno), 3);
        FaultyFolder folder(path);
        finish(body(folder), 0);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        if (unsupported) *unsupported = true;
        return "no small file system could be mounted: " + text;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended abnormally (" + std::to_string(status) + "): " + text;
    return text;
}

}  // namespace velmar::test
