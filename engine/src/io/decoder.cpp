#include "io/decoder.h"

#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "core/engine_error.h"
#include "io/input_checks.h"
#include "io/interrupt_cleanup.h"
#include "io/os_error.h"

extern char** environ;

namespace velmar::io {

namespace {

constexpr const char* DECODER_PROGRAM = "ffmpeg";

// glibc's search path when PATH is not set (what execvp would use).
constexpr const char* DEFAULT_SEARCH_PATH = "/bin:/usr/bin";

// Exit status of a child that could not start the program (it also reports errno on a pipe).
constexpr int START_FAILED_STATUS = 127;

// The command as a list literal, e.g. ['ffmpeg', '-y', ...], for failure messages.
std::string command_text(const std::vector<std::string>& command) {
    std::string text = "[";
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (i > 0) text += ", ";
        text += quoted(command[i]);
    }
    text += "]";
    return text;
}

// "died with <Signals.SIGKILL: 9>." for a known signal.
std::string died_text(int signal_number) {
    const char* abbreviation = ::sigabbrev_np(signal_number);
    if (abbreviation == nullptr) return "died with unknown signal " + std::to_string(signal_number) + ".";
    return "died with <Signals.SIG" + std::string(abbreviation) + ": " + std::to_string(signal_number) + ">.";
}

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }
    void replace(int fd) noexcept {
        reset();
        fd_ = fd;
    }
    void reset() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// `fd` moved above the standard streams (close-on-exec), so that setting up the child's
// standard streams can never overwrite it even when the engine started with one of them closed.
int above_standard_streams(int fd, const char* what) {
    if (fd < 0) throw os_error(errno, what);
    if (fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    if (moved < 0) throw os_error(error, what);
    return moved;
}

// Where execvp would look for `program`, in order: each PATH entry (an empty one is the current
// folder) joined with the name.
std::vector<std::string> program_candidates(const std::string& program) {
    if (program.find('/') != std::string::npos) return {program};
    const char* path = std::getenv("PATH");
    const std::string search = path != nullptr ? path : DEFAULT_SEARCH_PATH;
    std::vector<std::string> candidates;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = search.find(':', start);
        const std::string folder = search.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        candidates.push_back((folder.empty() ? std::string(".") : folder) + "/" + program);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return candidates;
}

// Everything the child needs, prepared before fork: after fork in a threaded process the child
// may only make async-signal-safe calls, so it allocates nothing and takes no locks.
struct ChildPlan {
    pid_t parent = 0;
    int null_input = -1;
    int null_output = -1;
    int error_pipe = -1;
    char* const* argv = nullptr;
    char* const* candidates = nullptr;  // null-terminated
    char* const* envp = nullptr;
};

[[noreturn]] void report_and_exit(int error_pipe, int error) {
    ssize_t written;
    do {
        written = ::write(error_pipe, &error, sizeof error);
    } while (written < 0 && errno == EINTR);
    ::_exit(START_FAILED_STATUS);
}

[[noreturn]] void start_child(const ChildPlan& plan) noexcept {
    // The decoder must not outlive the engine: the kernel kills it when the thread that
    // started it ends, and a parent that already ended before this took effect is caught here.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_and_exit(plan.error_pipe, errno);
    if (::getppid() != plan.parent) ::_exit(START_FAILED_STATUS);

    // Default handling of every signal the engine may have changed, nothing blocked.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigemptyset(&default_action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(signal_number, &default_action, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);

    if (::dup2(plan.null_input, STDIN_FILENO) < 0 || ::dup2(plan.null_output, STDOUT_FILENO) < 0 ||
        ::dup2(plan.null_output, STDERR_FILENO) < 0)
        report_and_exit(plan.error_pipe, errno);

    // As execvp: a missing or refused candidate moves on to the next; any other failure stops.
    int error = ENOENT;
    bool refused = false;
    for (char* const* candidate = plan.candidates; *candidate != nullptr; ++candidate) {
        ::execve(*candidate, plan.argv, plan.envp);
        if (errno == EACCES) {
            refused = true;
        } else if (errno != ENOENT && errno != ENOTDIR && errno != ESTALE && errno != ENODEV && errno != ETIMEDOUT) {
            error = errno;
            refused = false;
            break;
        }
    }
    report_and_exit(plan.error_pipe, refused ? EACCES : error);
}

std::vector<char*> pointers_to(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Waits for `pid` to end without reaping it, unregisters it, then reaps it: while registered
// its number stays reserved (a zombie at worst), so the interrupt cleanup never signals a
// process that merely reuses the number.
int wait_for_child(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) throw os_error(errno, DECODER_PROGRAM);
    }
    {
        CleanupGuard guard;
        guard.forget_child(pid);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw os_error(errno, DECODER_PROGRAM);
    }
    return status;
}

// The decoded file's rate, when libsndfile can read its header (otherwise the reader that
// follows reports the file).
void check_decoded_rate(const std::string& decoded, const std::string& input) {
    SF_INFO info{};
    SNDFILE* file = sf_open(decoded.c_str(), SFM_READ, &info);
    if (file == nullptr) return;
    sf_close(file);
    check_sample_rate(info.samplerate, input);
}

}  // namespace

std::vector<std::string> decoder_command(const std::string& input_url, const std::string& output) {
    return {DECODER_PROGRAM, "-y", "-v", "error", "-protocol_whitelist", "file", "-i", input_url,
            "-acodec", "pcm_f32le", output};
}

std::string local_input_url(const std::string& path) {
    check_path_text(path);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw os_error(errno, path);
    if (S_ISDIR(info.st_mode)) throw os_error(EISDIR, path);
    if (!S_ISREG(info.st_mode))
        throw value_error("Cannot read audio from " + quoted(path) + ": it is " + node_kind(info.st_mode) +
                          ", not a regular file.");
    // Readable by this process (the decoder runs with the same rights).
    const Descriptor probe(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (probe.get() < 0) throw os_error(errno, path);

    if (!path.empty() && path.front() == '/') return "file:" + path;
    std::vector<char> folder(256);
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) throw os_error(errno, path);
        folder.resize(folder.size() * 2);
    }
    const std::string base(folder.data());
    return "file:" + base + (base == "/" ? "" : "/") + path;
}

namespace {

// run_decoder once the input has become `input_url`.
void run_decoder_on(const std::string& input_url, const std::string& output) {
    std::vector<std::string> command = decoder_command(input_url, output);
    const std::string command_description = command_text(command);
    std::vector<char*> argv = pointers_to(command);
    std::vector<std::string> candidate_paths = program_candidates(DECODER_PROGRAM);
    std::vector<char*> candidates = pointers_to(candidate_paths);

    const Descriptor null_input(above_standard_streams(::open("/dev/null", O_RDONLY | O_CLOEXEC), "/dev/null"));
    const Descriptor null_output(above_standard_streams(::open("/dev/null", O_WRONLY | O_CLOEXEC), "/dev/null"));
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw os_error(errno, DECODER_PROGRAM);
    Descriptor error_read(pipe_ends[0]);
    Descriptor error_write(pipe_ends[1]);
    if (error_read.get() <= STDERR_FILENO || error_write.get() <= STDERR_FILENO) {
        error_read.replace(above_standard_streams(error_read.release(), DECODER_PROGRAM));
        error_write.replace(above_standard_streams(error_write.release(), DECODER_PROGRAM));
    }

    ChildPlan plan;
    plan.parent = ::getpid();
    plan.null_input = null_input.get();
    plan.null_output = null_output.get();
    plan.error_pipe = error_write.get();
    plan.argv = argv.data();
    plan.candidates = candidates.data();
    plan.envp = environ;

    pid_t pid = -1;
    {
        // Started and registered under one guard, so an interrupt always finds the child.
        CleanupGuard guard;
        pid = ::fork();
        if (pid == 0) start_child(plan);
        if (pid < 0) throw os_error(errno, DECODER_PROGRAM);
        try {
            guard.track_child(pid);
        } catch (...) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            throw;
        }
    }
    error_write.reset();

    // Empty when the program started (the pipe closed on exec); errno of the failure otherwise.
    int start_error = 0;
    ssize_t got = 0;
    do {
        got = ::read(error_read.get(), &start_error, sizeof start_error);
    } while (got < 0 && errno == EINTR);
    const int status = wait_for_child(pid);
    if (got == static_cast<ssize_t>(sizeof start_error)) throw os_error(start_error, DECODER_PROGRAM);

    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    const std::string prefix = "Command '" + command_description + "' ";
    if (WIFSIGNALED(status)) throw EngineError("CalledProcessError", prefix + died_text(WTERMSIG(status)));
    throw EngineError("CalledProcessError",
                      prefix + "returned non-zero exit status " + std::to_string(WEXITSTATUS(status)) + ".");
}

}  // namespace

void run_decoder(const std::string& input, const std::string& output) {
    check_path_text(output);
    run_decoder_on(local_input_url(input), output);
}

TempFile decode_to_temp_wav(const std::string& input) {
    // The input is checked before anything is created for it.
    const std::string input_url = local_input_url(input);
    TempFile output = TempFile::owned_in_temp_folder("velmar_", ".wav");
    output.close_fd();
    run_decoder_on(input_url, output.path());
    check_decoded_rate(output.path(), input);
    return output;
}

}  // namespace velmar::io
