#include "io/interrupt_cleanup.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

namespace velmar::io {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::string> files;
    std::vector<pid_t> children;
};

// Never destroyed: the cleanup thread may still use it while the process exits normally.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

// Whether the process was started with `signal_number` ignored.
bool started_ignoring(int signal_number) {
    struct sigaction current {};
    return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The signals the cleanup answers, fixed at installation: INT and TERM always; HUP unless the
// engine was started ignoring it, as nohup does to ask for a run that outlives its terminal
// (blocked and waited for, an ignored signal would be taken all the same).
const sigset_t& interrupt_signals() {
    static const sigset_t set = [] {
        sigset_t signals;
        ::sigemptyset(&signals);
        ::sigaddset(&signals, SIGINT);
        ::sigaddset(&signals, SIGTERM);
        if (!started_ignoring(SIGHUP)) ::sigaddset(&signals, SIGHUP);
        return signals;
    }();
    return set;
}

// Runs on its own thread with the interrupt signals blocked everywhere, so it may lock, allocate
// and call anything: no code is interrupted to run it.
[[noreturn]] void clean_up_on_interrupt() {
    const sigset_t& set = interrupt_signals();
    int signal_number = 0;
    while (::sigwait(&set, &signal_number) != 0) {
    }
    Registry& state = registry();
    // Kept locked until the process ends, so nothing new is created or renamed meanwhile.
    state.mutex.lock();
    // Children first: a decoder still running could create its output again after the unlink.
    for (const pid_t pid : state.children) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (const std::string& path : state.files) ::unlink(path.c_str());
    ::_exit(128 + signal_number);
}

}  // namespace

void install_interrupt_cleanup() {
    const sigset_t& set = interrupt_signals();
    const int blocked = ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (blocked != 0) throw std::system_error(blocked, std::generic_category(), "pthread_sigmask");
    std::thread(clean_up_on_interrupt).detach();
}

CleanupGuard::CleanupGuard() : lock_(registry().mutex) {}

void CleanupGuard::track_file(const std::string& path) { registry().files.push_back(path); }

void CleanupGuard::forget_file(const std::string& path) noexcept {
    auto& files = registry().files;
    const auto found = std::find(files.begin(), files.end(), path);
    if (found != files.end()) files.erase(found);
}

void CleanupGuard::track_child(pid_t pid) { registry().children.push_back(pid); }

void CleanupGuard::forget_child(pid_t pid) noexcept {
    auto& children = registry().children;
    const auto found = std::find(children.begin(), children.end(), pid);
    if (found != children.end()) children.erase(found);
}

}  // namespace velmar::io
