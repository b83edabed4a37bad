#include "cli/engine_child.h"
#include "cli/tested_programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velmar::test {

namespace {

std::string read_fd(int fd) {
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // EAGAIN included: nothing more is waiting
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

EngineChild::EngineChild(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment,
                         const std::string& working_directory) {
    std::vector<std::string> words = {engine_program()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) merged[name] = value;
    std::vector<std::string> pairs;
    for (const auto& [name, value] : merged) pairs.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& pair : pairs) envp.push_back(pair.data());
    envp.push_back(nullptr);

    int out_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    char err_name[] = "/tmp/velmar-engine-child-XXXXXX";
    err_fd_ = ::mkostemp(err_name, O_CLOEXEC);
    if (err_fd_ < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(err_name);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_fd_, STDERR_FILENO);
    if (!working_directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
    // The engine starts with the interrupt signals at their defaults and none blocked, whatever
    // the test runner inherited (a background job ignores INT, nohup ignores HUP).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    ::sigemptyset(&defaults);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&defaults, signal_number);
    sigset_t none;
    ::sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    out_read_ = out_pipe[0];
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start the engine");
    }
}

EngineChild::~EngineChild() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_read_ >= 0) ::close(out_read_);
    if (err_fd_ >= 0) ::close(err_fd_);
}

void EngineChild::send(int signal_number) const { ::kill(pid_, signal_number); }

EngineChild::Ending EngineChild::wait(double timeout_sec) {
    Ending ending;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_sec);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) break;
        if (ended < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() > deadline && !ending.timed_out) {
            ending.timed_out = true;
            ::kill(pid_, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
    if (WIFEXITED(status)) ending.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
    // Failed runs print nothing and a successful one a short line, well inside the pipe's room;
    // whatever a descendant still holds open is not waited for.
    const int flags = ::fcntl(out_read_, F_GETFL);
    ::fcntl(out_read_, F_SETFL, flags | O_NONBLOCK);
    ending.out = read_fd(out_read_);
    ::lseek(err_fd_, 0, SEEK_SET);
    ending.err = read_fd(err_fd_);
    return ending;
}

std::string EngineChild::Ending::last_err_line() const {
    std::string body = err;
    while (!body.empty() && body.back() == '\n') body.pop_back();
    const auto newline = body.rfind('\n');
    return newline == std::string::npos ? body : body.substr(newline + 1);
}

bool process_alive(pid_t pid) {
    if (::kill(pid, 0) != 0) return errno != ESRCH;
    // A zombie has ended; only its parent's wait is missing.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    return text[close + 2] != 'Z' && text[close + 2] != 'X';
}

bool wait_until_gone(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (process_alive(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> entries_of(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> entries_starting_with(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const std::string& name : entries_of(folder))
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    return names;
}

std::string file_bytes(const std::string& path) {
    // Read whole by the stream library rather than character by character in this -O0 file: the
    // soak compares a thousand rendered files, which took a minute that way under the sanitizers.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    return bytes.str();
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string wav_bytes(std::uint32_t rate_hz, std::uint16_t channels, std::uint16_t bits, std::uint16_t format_tag,
                      const std::string& data) {
    const std::uint32_t block_align = channels * (bits / 8u);
    std::string out = "RIFF";
    put_le(out, 36 + data.size(), 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);
    put_le(out, format_tag, 2);
    put_le(out, channels, 2);
    put_le(out, rate_hz, 4);
    put_le(out, static_cast<std::uint64_t>(rate_hz) * block_align, 4);  // wraps as a 32-bit field would
    put_le(out, block_align, 2);
    put_le(out, bits, 2);
    out += "data";
    put_le(out, data.size(), 4);
    out += data;
    return out;
}

std::string sine_pcm16(std::uint32_t rate_hz, std::uint16_t channels, std::size_t frames, double frequency_hz) {
    std::string out;
    out.reserve(frames * channels * 2);
    const double step = 2.0 * M_PI * frequency_hz / static_cast<double>(rate_hz);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<std::int16_t>(std::lround(8192.0 * std::sin(step * static_cast<double>(i))));
        for (std::uint16_t c = 0; c < channels; ++c) put_le(out, static_cast<std::uint16_t>(value), 2);
    }
    return out;
}

}  // namespace velmar::test
