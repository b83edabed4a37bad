#pragma once
// One child program, started with posix_spawn from an argument vector (never a shell).
//
// What every child gets, whoever starts it:
// - only its three standard streams: every pipe this class makes is close-on-exec and every
//   descriptor above 2 is closed in the child, so a long-lived child never holds a pipe of
//   another run open (which would make that run's read-to-end wait forever);
// - default signal dispositions and an empty signal mask, whatever this process set;
// - the environment, working folder and scheduling class of its spec.
//
// This process ignores SIGPIPE from the first start on, so a write to a child that has gone
// is an error value rather than the end of the application.
//
// A pidfd is taken right after the start and every signal goes through it, so terminate()
// from any thread can never reach a process that merely reuses the child's id. The child is
// reaped by wait(); the destructor kills and reaps a child that is still running, so none is
// left as a zombie.
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bridge/child_environment.h"

namespace velmar::bridge {

// Where one standard stream of the child goes.
struct ChildStream {
    enum class Kind { nullDevice, pipe, file };
    Kind kind = Kind::nullDevice;
    int fd = -1;  // for file: an open descriptor that stays owned by the caller

    static ChildStream nullDevice() { return {}; }
    static ChildStream pipe() { return {Kind::pipe, -1}; }
    static ChildStream file(int descriptor) { return {Kind::file, descriptor}; }
};

// How the child competes for the processor: userInitiated keeps this process's scheduling;
// utility runs the child as a batch (throughput) task, behind interactive work; background is
// utility five nice steps below the caller (at most 19), for long checks the user did not wait on.
enum class SchedulingClass { userInitiated, utility, background };

struct ChildProcessSpec {
    std::string program;                 // path of the program; never searched in PATH
    std::vector<std::string> arguments;  // after the program name
    Environment environment;             // the child's whole environment
    std::string workingFolder;           // empty: this process's current folder
    SchedulingClass scheduling = SchedulingClass::utility;
    ChildStream standardInput = ChildStream::nullDevice();
    ChildStream standardOutput = ChildStream::pipe();
    ChildStream standardError = ChildStream::nullDevice();
    // The child leads a process group of its own, so that terminateGroup() also reaches what
    // it starts (an interpreter's worker processes).
    bool ownProcessGroup = false;
};

// How a child ended.
struct ExitStatus {
    bool signalled = false;  // ended by a signal
    int code = 0;            // exit status, or the signal number when signalled

    bool success() const { return !signalled && code == 0; }
};

class ChildProcess : public std::enable_shared_from_this<ChildProcess> {
public:
    // Starts the child. The parent's copies of the child's pipe ends are closed before this
    // returns. Failure (no such program, not executable, no resources): std::system_error
    // with the operating system's error; nothing is left running.
    static std::shared_ptr<ChildProcess> start(const ChildProcessSpec& spec);

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }

    // This process's ends of the pipes, -1 for a stream that is not a pipe (or once closed).
    int standardInputFd() const { return stdinFd_; }
    int standardOutputFd() const { return stdoutFd_; }
    int standardErrorFd() const { return stderrFd_; }

    // Reads the child's standard output (or error) pipe until end of file: until the child and
    // everything that inherited the pipe have closed it. Throws std::system_error on a read error.
    std::string readStandardOutputToEnd();
    std::string readStandardErrorToEnd();

    // Writes all bytes to the child's standard input pipe. A child that has gone gives an
    // error value (EPIPE), never a signal.
    std::error_code writeStandardInput(std::string_view bytes);
    void closeStandardInput();
    void closeStandardOutput();

    // Blocks until the child has ended and reaps it; later calls return the same status.
    // Safe to call from several threads.
    ExitStatus wait();
    // The status when the child has ended (reaping it), none while it runs.
    std::optional<ExitStatus> tryWait();
    bool isRunning() { return !tryWait().has_value(); }

    // Asks the child to end (SIGTERM) or ends it (SIGKILL). Safe from any thread at any time;
    // no effect once the child has been reaped.
    void terminate();
    void kill();
    // For a child started with ownProcessGroup: SIGTERM to its whole group, then SIGKILL to the
    // group when the child has not ended within GROUP_KILL_DELAY_SEC (checked on a thread of
    // its own, so this never blocks). Without a group of its own, the same to the child alone.
    void terminateGroup();
    static constexpr double GROUP_KILL_DELAY_SEC = 2.0;

private:
    ChildProcess() = default;
    void signal(int signalNumber);
    void signalGroup(int signalNumber);
    // Reaps the child when it has ended; `block` waits for that. Called without mutex_ held.
    std::optional<ExitStatus> reap(bool block);

    bool ownGroup_ = false;
    pid_t pid_ = -1;
    int pidFd_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
    int stderrFd_ = -1;

    std::mutex mutex_;  // guards reaped_ and status_, and orders signals before the reap
    bool reaped_ = false;
    ExitStatus status_;
};

// Reads `fd` until end of file (retrying interrupted reads); throws std::system_error.
std::string readToEnd(int fd);

}  // namespace velmar::bridge
