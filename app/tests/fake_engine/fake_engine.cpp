// A stand-in for velmar-engine that drives the bridge's failure paths, scripted by its
// environment (the runner passes its own environment on, after cleaning):
//   VELMAR_FAKE_REPORT=<file>   first writes what it was started with, one item per line:
//                               "arg <argument>", "env <NAME>=<value>", "cwd <folder>",
//                               "fd <open descriptor>", "stderr <file standard error goes to>",
//                               "sched <policy number>", "nice <value>", "pid <id>"
//   VELMAR_FAKE_STDOUT=<text>   then prints the text on standard output,
//   VELMAR_FAKE_STDOUT_FILE=<file>  or the file's bytes,
//   VELMAR_FAKE_STDOUT_REPEAT=<n>   n times (default 1),
//   VELMAR_FAKE_STDERR=<text>   prints the text on standard error,
//   VELMAR_FAKE_SLEEP_MS=<ms>   sleeps,
//   VELMAR_FAKE_HANG=1          blocks until a signal ends it,
//   VELMAR_FAKE_SIGNAL=<n>      ends itself with signal n (as a kill from outside would),
//   VELMAR_FAKE_EXIT=<status>   and exits with that status (default 0).
//   VELMAR_FAKE_RUN_LOG=<file>  appends one line per start: its arguments joined by byte 0x1f.
//   VELMAR_FAKE_FAIL_MATCH=<text>  a start with an argument containing the text exits with 1 at once.
//   VELMAR_FAKE_MASTER_COPY_FROM=<file>  a "master" start copies the file to its output (argument 3),
//   VELMAR_FAKE_MASTER_HANG=<text>  then, when an argument contains the text, blocks until a
//                               signal ends it (other starts run on).
//   VELMAR_FAKE_COPY_FROM=<file>  before printing, copies the file to the path given as its
//                               second argument (the output of "stem-sum" and "master").
//   VELMAR_FAKE_RUN_SCRIPT=<file>  what start n does (counted across starts in <file>.count):
//                               the n-th block of lines, blocks separated by a line "--";
//                               actions "copy <n> <file>" (to argument n, the sub-command
//                               being argument 1), "print <file>"
//                               (its bytes on standard output), "write <text>", "stderr <text>",
//                               "exit <status>", "hang"; a start past the last block, or with
//                               an empty block, does what the settings above say.
//
// Started as "serve" it plays the render worker instead (texts below take \n, \r, \t, \\):
//   VELMAR_FAKE_STDERR=<text>         written on standard error at start,
//   VELMAR_FAKE_WORKER_READY_DELAY_MS=<ms>  then a pause,
//   VELMAR_FAKE_WORKER_READY=<text>   then the first line (default {"ready": true} and a line feed),
//   VELMAR_FAKE_WORKER_IGNORE_TERM=1  ignores SIGTERM,
//   VELMAR_FAKE_WORKER_CLOSE_STDIN=1  closes its input before the first line, then waits for a signal,
//   VELMAR_FAKE_WORKER_STDIN_LOG=<file>  appends every byte it reads, as read,
//   VELMAR_FAKE_WORKER_SCRIPT=<file>  what to do for request n (counted across starts in
//                                     <file>.count): the n-th block of lines, blocks separated by
//                                     a line "--"; actions "write <text>", "stderr <text>",
//                                     "fill <bytes>" (that many 'x', no line feed), "sleep <ms>",
//                                     "exit <status>", "hang" (ignores further input),
//   VELMAR_FAKE_WORKER_REPLY=<text>   the answer when the script has no block for a request
//                                     (default {"echo": n} and a line feed),
//   VELMAR_FAKE_WORKER_COPY_FROM=<file>  before answering, copies the file to the request's
//                                     "output" (a render that writes its file).
// A line {"cmd":"shutdown"} or the end of input ends the worker with status 0.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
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
    out << "nice " << ::getpriority(PRIO_PROCESS, 0) << '\n';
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

void appendToFile(const char* path, const std::string& bytes) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    writeAll(fd, bytes);
    ::close(fd);
}

std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The actions of request `index` in the script (none past its last block).
std::vector<std::string> scriptBlock(const std::string& script, int index) {
    std::vector<std::vector<std::string>> blocks(1);
    std::size_t start = 0;
    while (start < script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        const std::string line = script.substr(start, end - start);
        if (line == "--") {
            blocks.emplace_back();
        } else if (!line.empty()) {
            blocks.back().push_back(line);
        }
        start = end + 1;
    }
    if (index < 0 || index >= static_cast<int>(blocks.size())) return {};
    return blocks[static_cast<std::size_t>(index)];
}

// The number of requests answered before this one, over every start of the worker.
int nextRequestNumber(const char* script) {
    const std::string counter = std::string(script) + ".count";
    const int number = std::atoi(readFile(counter).c_str());
    // Renamed into place: a start killed while counting leaves the old count, never an empty
    // file that the next start would read as 0 and so take the first block again.
    const std::string written = counter + "." + std::to_string(::getpid());
    std::ofstream(written, std::ios::trunc) << (number + 1);
    std::rename(written.c_str(), counter.c_str());
    return number;
}

// The text of the string value under `key` in a one-line JSON request; empty when absent.
std::string requestString(const std::string& line, const std::string& key) {
    std::size_t at = line.find("\"" + key + "\"");
    if (at == std::string::npos) return {};
    at = line.find('"', line.find(':', at) + 1);
    if (at == std::string::npos) return {};
    std::string value;
    for (std::size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    return value;
}

[[noreturn]] void hang() {
    for (;;) ::pause();
}

void answer(int requestNumber) {
    const char* script = setting("VELMAR_FAKE_WORKER_SCRIPT");
    const std::vector<std::string> actions =
        script != nullptr ? scriptBlock(readFile(script), nextRequestNumber(script)) : std::vector<std::string>{};
    if (actions.empty()) {
        const char* reply = setting("VELMAR_FAKE_WORKER_REPLY");
        writeAll(1, reply != nullptr ? unescaped(reply) : "{\"echo\": " + std::to_string(requestNumber) + "}\n");
        return;
    }
    for (const std::string& action : actions) {
        const std::size_t blank = action.find(' ');
        const std::string verb = action.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : action.substr(blank + 1);
        if (verb == "write") writeAll(1, unescaped(rest));
        if (verb == "stderr") writeAll(2, unescaped(rest));
        if (verb == "fill") writeAll(1, std::string(static_cast<std::size_t>(std::atol(rest.c_str())), 'x'));
        if (verb == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(rest.c_str())));
        if (verb == "exit") std::exit(std::atoi(rest.c_str()));
        if (verb == "hang") hang();
    }
}

int serve() {
    if (setting("VELMAR_FAKE_WORKER_IGNORE_TERM") != nullptr) ::signal(SIGTERM, SIG_IGN);
    if (const char* text = setting("VELMAR_FAKE_STDERR")) writeAll(2, unescaped(text));
    const int delayMs = numberSetting("VELMAR_FAKE_WORKER_READY_DELAY_MS", 0);
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const bool closeInput = setting("VELMAR_FAKE_WORKER_CLOSE_STDIN") != nullptr;
    if (closeInput) ::close(0);  // before the first line, so no request can reach the pipe
    const char* ready = setting("VELMAR_FAKE_WORKER_READY");
    writeAll(1, ready != nullptr ? unescaped(ready) : std::string("{\"ready\": true}\n"));
    if (closeInput) hang();
    const char* stdinLog = setting("VELMAR_FAKE_WORKER_STDIN_LOG");
    std::string pending;
    int requests = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        const std::string bytes(buffer, static_cast<std::size_t>(n));
        if (stdinLog != nullptr) appendToFile(stdinLog, bytes);
        pending += bytes;
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "{\"cmd\":\"shutdown\"}") return 0;
            if (line.empty()) continue;
            if (const char* source = setting("VELMAR_FAKE_WORKER_COPY_FROM")) {
                const std::string output = requestString(line, "output");
                if (!output.empty()) std::ofstream(output, std::ios::binary | std::ios::trunc) << readFile(source);
            }
            answer(requests++);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* report = setting("VELMAR_FAKE_REPORT")) writeReport(report, argc, argv);
    const auto anArgumentHolds = [&](const char* match, int from) {
        for (int i = from; match != nullptr && i < argc; ++i)
            if (std::string(argv[i]).find(match) != std::string::npos) return true;
        return false;
    };
    const bool serving = argc > 1 && std::string(argv[1]) == "serve";
    const bool mastering = argc > 3 && std::string(argv[1]) == "master";
    const bool failsByMatch = !serving && anArgumentHolds(setting("VELMAR_FAKE_FAIL_MATCH"), 1);
    const bool hangsAsMaster = !serving && !failsByMatch && mastering && anArgumentHolds(setting("VELMAR_FAKE_MASTER_HANG"), 2);
    // A start claims its script block before it is logged: a test that sees the start in the log
    // and then ends it can never leave that block to the next start.
    const char* script = serving || failsByMatch || hangsAsMaster ? nullptr : setting("VELMAR_FAKE_RUN_SCRIPT");
    const int scriptNumber = script != nullptr ? nextRequestNumber(script) : -1;
    if (const char* runLog = setting("VELMAR_FAKE_RUN_LOG")) {
        std::string line;
        for (int i = 1; i < argc; ++i) {
            if (i > 1) line += '\x1f';
            line += argv[i];
        }
        appendToFile(runLog, line + "\n");
    }
    if (serving) return serve();

    if (failsByMatch) return 1;
    if (mastering) {
        if (const char* source = setting("VELMAR_FAKE_MASTER_COPY_FROM")) {
            std::ofstream(argv[3], std::ios::binary | std::ios::trunc) << readFile(source);
        }
        if (hangsAsMaster) hang();
    }

    if (script != nullptr) {
        const std::vector<std::string> actions = scriptBlock(readFile(script), scriptNumber);
        for (const std::string& action : actions) {
            const std::size_t blank = action.find(' ');
            const std::string verb = action.substr(0, blank);
            const std::string rest = blank == std::string::npos ? std::string() : action.substr(blank + 1);
            if (verb == "copy") {
                const std::size_t gap = rest.find(' ');
                const int index = std::atoi(rest.substr(0, gap).c_str());
                if (index >= 1 && index < argc && gap != std::string::npos) {
                    const std::string bytes = readFile(rest.substr(gap + 1));
                    std::ofstream(argv[index], std::ios::binary | std::ios::trunc) << bytes;
                }
            }
            if (verb == "print") writeAll(1, readFile(rest));
            if (verb == "write") writeAll(1, unescaped(rest));
            if (verb == "stderr") writeAll(2, unescaped(rest));
            if (verb == "exit") return std::atoi(rest.c_str());
            if (verb == "hang") hang();
        }
        if (!actions.empty()) return 0;
    }

    if (const char* source = setting("VELMAR_FAKE_COPY_FROM"); source != nullptr && argc > 2) {
        std::ofstream(argv[2], std::ios::binary | std::ios::trunc) << readFile(source);
    }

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
    if (const int signal = numberSetting("VELMAR_FAKE_SIGNAL", 0); signal > 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
    return numberSetting("VELMAR_FAKE_EXIT", 0);
}
