#include "bridge/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <thread>

namespace velmar::bridge {
namespace {

std::system_error osError(int error, const std::string& what) {
    return std::system_error(error, std::generic_category(), what);
}

void closeQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writes to a child that has gone must come back as EPIPE, not end this process.
void ignoreSigpipeOnce() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// Descriptors that are closed on every path unless released.
class FdSet {
public:
    ~FdSet() {
        for (int& fd : fds_) closeQuietly(fd);
    }
    int& add(int fd) {
        fds_[count_] = fd;
        return fds_[count_++];
    }

private:
    std::array<int, 8> fds_{-1, -1, -1, -1, -1, -1, -1, -1};
    std::size_t count_ = 0;
};

// Moves `fd` to a close-on-exec descriptor at 3 or above, so that setting up the child's 0..2
// never overwrites a descriptor that is still to be copied. On failure `fd` is closed and -1.
void moveAboveStandardStreams(int& fd) {
    if (fd > 2) return;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    closeQuietly(fd);
    if (moved < 0) throw osError(error, "cannot move a descriptor");
    fd = moved;
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The pidfd calls by system call number: the C library's header of this release declares them
// without C linkage, so C++ cannot link its wrappers.
int openPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int sendSignal(int pidFd, int signalNumber) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidFd, signalNumber, nullptr, 0));
}

// Utility children start as batch tasks. The spawn attributes only know the real-time and
// ordinary policies, so the spawning thread switches itself to the batch policy for the
// spawn (the child inherits it before its first instruction) and back afterwards. Only
// from the ordinary policy, which an unprivileged thread may always leave and return to.
constexpr int BACKGROUND_NICE_STEPS = 5;
constexpr int MAX_NICE = 19;

class BatchSchedulingWhileSpawning {
public:
    explicit BatchSchedulingWhileSpawning(bool wanted) {
        if (!wanted || ::sched_getscheduler(0) != SCHED_OTHER) return;
        sched_param param{};
        switched_ = ::sched_setscheduler(0, SCHED_BATCH, &param) == 0;
    }
    ~BatchSchedulingWhileSpawning() {
        if (!switched_) return;
        sched_param param{};
        ::sched_setscheduler(0, SCHED_OTHER, &param);
    }
    BatchSchedulingWhileSpawning(const BatchSchedulingWhileSpawning&) = delete;
    BatchSchedulingWhileSpawning& operator=(const BatchSchedulingWhileSpawning&) = delete;

private:
    bool switched_ = false;
};

void check(int error, const char* what) {
    if (error != 0) throw osError(error, what);
}

ExitStatus statusFrom(int raw) {
    if (WIFSIGNALED(raw)) return {true, WTERMSIG(raw)};
    return {false, WEXITSTATUS(raw)};
}

}  // namespace

std::string readToEnd(int fd) {
    std::string out;
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            out.append(buffer.data(), static_cast<std::size_t>(n));
        } else if (n == 0) {
            return out;
        } else if (errno != EINTR) {
            throw osError(errno, "cannot read from a child process");
        }
    }
}

std::shared_ptr<ChildProcess> ChildProcess::start(const ChildProcessSpec& spec) {
    ignoreSigpipeOnce();
    FdSet owned;
    SpawnSetup setup;

    // This process's pipe ends and the child's, per stream.
    int* parentEnd[3] = {nullptr, nullptr, nullptr};
    const ChildStream* streams[3] = {&spec.standardInput, &spec.standardOutput, &spec.standardError};
    for (int target = 0; target < 3; ++target) {
        const ChildStream& stream = *streams[target];
        switch (stream.kind) {
            case ChildStream::Kind::nullDevice:
                check(::posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null",
                                                         target == 0 ? O_RDONLY : O_WRONLY, 0),
                      "cannot prepare a child process");
                break;
            case ChildStream::Kind::pipe: {
                int ends[2];
                if (::pipe2(ends, O_CLOEXEC) != 0) throw osError(errno, "cannot make a pipe");
                int& readEnd = owned.add(ends[0]);
                int& writeEnd = owned.add(ends[1]);
                moveAboveStandardStreams(readEnd);
                moveAboveStandardStreams(writeEnd);
                int& childEnd = target == 0 ? readEnd : writeEnd;
                parentEnd[target] = target == 0 ? &writeEnd : &readEnd;
                check(::posix_spawn_file_actions_adddup2(&setup.actions, childEnd, target),
                      "cannot prepare a child process");
                break;
            }
            case ChildStream::Kind::file: {
                const int copy = ::fcntl(stream.fd, F_DUPFD_CLOEXEC, 3);
                if (copy < 0) throw osError(errno, "cannot pass a file to a child process");
                check(::posix_spawn_file_actions_adddup2(&setup.actions, owned.add(copy), target),
                      "cannot prepare a child process");
                break;
            }
        }
    }
    if (!spec.workingFolder.empty()) {
        check(::posix_spawn_file_actions_addchdir_np(&setup.actions, spec.workingFolder.c_str()),
              "cannot prepare a child process");
    }
    // Nothing but the three standard streams reaches the child.
    check(::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3), "cannot prepare a child process");

    sigset_t defaults;
    ::sigfillset(&defaults);
    ::sigdelset(&defaults, SIGKILL);
    ::sigdelset(&defaults, SIGSTOP);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    sigset_t noMask;
    ::sigemptyset(&noMask);
    ::posix_spawnattr_setsigmask(&setup.attributes, &noMask);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (spec.ownProcessGroup) {
        ::posix_spawnattr_setpgroup(&setup.attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    ::posix_spawnattr_setflags(&setup.attributes, flags);

    std::vector<char*> argv;
    argv.reserve(spec.arguments.size() + 2);
    argv.push_back(const_cast<char*>(spec.program.c_str()));
    for (const std::string& argument : spec.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    envText.reserve(spec.environment.size());
    for (const auto& [name, value] : spec.environment) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    envp.reserve(envText.size() + 1);
    for (std::string& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int spawnError = 0;
    auto spawn = [&] {
        const BatchSchedulingWhileSpawning batch(spec.scheduling != SchedulingClass::userInitiated);
        spawnError = ::posix_spawn(&pid, spec.program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                   envp.data());
    };
    if (spec.scheduling == SchedulingClass::background) {
        // The nice value is a thread's own and the child starts with its spawner's; an unprivileged
        // thread cannot return to a lower one, so a thread made for this spawn takes it and ends.
        std::thread spawner([&] {
            const auto self = static_cast<id_t>(::syscall(SYS_gettid));
            errno = 0;
            const int nice = ::getpriority(PRIO_PROCESS, self);
            if (errno == 0) ::setpriority(PRIO_PROCESS, self, std::min(nice + BACKGROUND_NICE_STEPS, MAX_NICE));
            spawn();
        });
        spawner.join();
    } else {
        spawn();
    }
    if (spawnError != 0) throw osError(spawnError, "cannot start " + spec.program);

    std::shared_ptr<ChildProcess> child(new ChildProcess());
    child->pid_ = pid;
    child->ownGroup_ = spec.ownProcessGroup;
    // Cannot refer to another process: the child is not reaped before we say so. Without
    // pidfds (an old kernel) signals go to the pid, still only while it is unreaped.
    child->pidFd_ = openPidFd(pid);
    for (int target = 0; target < 3; ++target) {
        if (parentEnd[target] == nullptr) continue;
        int& fd = *parentEnd[target];
        (target == 0 ? child->stdinFd_ : target == 1 ? child->stdoutFd_ : child->stderrFd_) = fd;
        fd = -1;  // now owned by the child object
    }
    return child;  // `owned` closes the child's ends here
}

ChildProcess::~ChildProcess() {
    closeQuietly(stdinFd_);
    closeQuietly(stdoutFd_);
    closeQuietly(stderrFd_);
    if (!tryWait()) {
        kill();
        wait();
    }
    closeQuietly(pidFd_);
}

std::string ChildProcess::readStandardOutputToEnd() { return stdoutFd_ < 0 ? std::string() : readToEnd(stdoutFd_); }

std::string ChildProcess::readStandardErrorToEnd() { return stderrFd_ < 0 ? std::string() : readToEnd(stderrFd_); }

std::error_code ChildProcess::writeStandardInput(std::string_view bytes) {
    if (stdinFd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    while (!bytes.empty()) {
        const ssize_t n = ::write(stdinFd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return {errno, std::generic_category()};
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void ChildProcess::closeStandardInput() { closeQuietly(stdinFd_); }

void ChildProcess::closeStandardOutput() { closeQuietly(stdoutFd_); }

ExitStatus ChildProcess::wait() { return *reap(true); }

std::optional<ExitStatus> ChildProcess::tryWait() { return reap(false); }

std::optional<ExitStatus> ChildProcess::reap(bool block) {
    {
        std::lock_guard lock(mutex_);
        if (reaped_) return status_;
    }
    // Wait for the end without reaping, so that a signal sent meanwhile under the mutex still
    // reaches this child and no other; several threads may wait here at once.
    siginfo_t info{};
    bool gone = false;  // no longer waitable: reaped by another thread meanwhile
    for (;;) {
        info.si_pid = 0;
        const int options = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, options) == 0) break;
        if (errno == EINTR) continue;
        gone = true;
        break;
    }
    std::lock_guard lock(mutex_);
    if (reaped_) return status_;
    if (!block && !gone && info.si_pid == 0) return std::nullopt;
    int raw = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &raw, 0);
    } while (result < 0 && errno == EINTR);
    if (result == pid_) {
        status_ = statusFrom(raw);
    } else {
        // Reaped behind our back (a SIGCHLD handler elsewhere): report a failure, never success.
        status_ = {true, SIGKILL};
    }
    reaped_ = true;
    return status_;
}

void ChildProcess::terminate() { signal(SIGTERM); }

void ChildProcess::kill() { signal(SIGKILL); }

void ChildProcess::terminateGroup() {
    if (!ownGroup_) return terminate();
    signalGroup(SIGTERM);
    // The group outlives its leader when a grandchild ignores SIGTERM: the kill goes to the
    // group after the delay whether or not the leader has ended meanwhile (an empty group
    // simply is not found). The thread holds the child, so the leader stays unreaped by the
    // destructor until then.
    std::thread([self = shared_from_this()] {
        std::this_thread::sleep_for(std::chrono::duration<double>(GROUP_KILL_DELAY_SEC));
        self->signalGroup(SIGKILL);
    }).detach();
}

void ChildProcess::signalGroup(int signalNumber) {
    // The group id is the leader's pid, which stays reserved while the leader is unreaped or
    // any member of its group is alive.
    ::kill(-pid_, signalNumber);
}

void ChildProcess::signal(int signalNumber) {
    std::lock_guard lock(mutex_);
    if (reaped_) return;
    if (pidFd_ >= 0) {
        sendSignal(pidFd_, signalNumber);
    } else {
        ::kill(pid_, signalNumber);
    }
}

}  // namespace velmar::bridge
