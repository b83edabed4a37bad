// A stand-in for velmar-engine that drives the bridge's failure paths, scripted by its
// environment (the runner passes its own environment on, after cleaning):
//   VELMAR_FAKE_REPORT=<file>   first writes what it was started with, one item per line:
//                               "arg <argument>", "env <NAME>=<value>", "cwd <folder>",
//                               "fd <open descriptor>", "stderr <file standard error goes to>",
//                               "sched <policy number>", "pid <id>"
//   VELMAR_FAKE_STDOUT=<text>   then prints the text on standard output,
//   VELMAR_FAKE_STDOUT_FILE=<file>  or the file's bytes,
//   VELMAR_FAKE_STDOUT_REPEAT=<n>   n times (default 1),
//   VELMAR_FAKE_STDERR=<text>   prints the text on standard error,
//   VELMAR_FAKE_SLEEP_MS=<ms>   sleeps,
//   VELMAR_FAKE_HANG=1          blocks until a signal ends it,
//   VELMAR_FAKE_EXIT=<status>   and exits with that status (default 0).
#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const char* setting(const char* name) { return std::getenv(name); }

int numberSetting(const char* name, int fallback) {
    const char* text = setting(name);
    return text != nullptr ? std::atoi(text) : fallback;
}

void writeReport(const char* path, int argc, char** argv) {
    // The descriptors it was started with, listed before the report file adds its own.
    std::vector<int> fds;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(folder);
        while (const dirent* entry = ::readdir(folder)) {
            if (entry->d_name[0] == '.') continue;
            const int fd = std::atoi(entry->d_name);
            if (fd != own) fds.push_back(fd);
        }
        ::closedir(folder);
    }
    std::ofstream out(path, std::ios::binary);
    for (int i = 1; i < argc; ++i) out << "arg " << argv[i] << '\n';
    for (char** entry = environ; *entry != nullptr; ++entry) out << "env " << *entry << '\n';
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) out << "cwd " << cwd << '\n';
    for (int fd : fds) out << "fd " << fd << '\n';
    char target[4096];
    const ssize_t length = ::readlink("/proc/self/fd/2", target, sizeof target - 1);
    if (length > 0) out << "stderr " << std::string(target, static_cast<std::size_t>(length)) << '\n';
    out << "sched " << ::sched_getscheduler(0) << '\n';
    out << "pid " << ::getpid() << '\n';
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* report = setting("VELMAR_FAKE_REPORT")) writeReport(report, argc, argv);

    std::string output;
    if (const char* text = setting("VELMAR_FAKE_STDOUT")) output = text;
    if (const char* file = setting("VELMAR_FAKE_STDOUT_FILE")) {
        std::ifstream in(file, std::ios::binary);
        output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const int repeat = numberSetting("VELMAR_FAKE_STDOUT_REPEAT", 1);
    for (int i = 0; i < repeat; ++i) writeAll(1, output);
    if (const char* text = setting("VELMAR_FAKE_STDERR")) writeAll(2, text);

    const int sleepMs = numberSetting("VELMAR_FAKE_SLEEP_MS", 0);
    if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    if (setting("VELMAR_FAKE_HANG") != nullptr) {
        for (;;) ::pause();
    }
    return numberSetting("VELMAR_FAKE_EXIT", 0);
}
