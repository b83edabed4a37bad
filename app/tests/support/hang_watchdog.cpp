// A test that runs far longer than any test should is stuck. Rather than let CTest end the whole
// program at its timeout with no word of where, this prints the test's name and every thread's
// stack (through gdb, when the machine has it) and ends the program at once. Linked into every
// application test program; VELMAR_TEST_HANG_SEC sets the limit (0 turns the watchdog off).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace velmar::test_support {
namespace hang_watchdog {

#ifdef VELMAR_SANITIZED_TESTS
constexpr int DEFAULT_LIMIT_SEC = 450;  // sanitized programs run a few times slower
#else
constexpr int DEFAULT_LIMIT_SEC = 90;
#endif

int limitSec() {
    const char* text = std::getenv("VELMAR_TEST_HANG_SEC");
    if (text == nullptr || *text == '\0') return DEFAULT_LIMIT_SEC;
    return std::atoi(text);
}

void printStacks() {
    const std::string pid = std::to_string(::getpid());
    const char* argv[] = {"gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "thread apply all bt", nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // gdb's report goes to standard error with the test's own output.
    ::posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    if (::posix_spawnp(&child, "gdb", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
    } else {
        std::fputs("(gdb is not installed: no stacks)\n", stderr);
    }
    ::posix_spawn_file_actions_destroy(&actions);
}

using Clock = std::chrono::steady_clock;

// What the watching thread reads. Never destroyed: the thread is detached and may still wake while
// the program exits, after the test framework has deleted its listeners.
struct WatchState {
    std::mutex lock;
    std::string name;
    Clock::time_point started;
    bool running = false;
};

[[noreturn]] void watch(WatchState& state, int limitSec) {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::string stuck;
        {
            std::lock_guard guard(state.lock);
            if (!state.running || Clock::now() - state.started < std::chrono::seconds(limitSec)) continue;
            stuck = state.name;
        }
        std::fprintf(stderr, "\n%s has run for more than %d s: it is stuck. Every thread's stack:\n", stuck.c_str(),
                     limitSec);
        std::fflush(stdout);
        printStacks();
        std::fflush(stderr);
        std::abort();
    }
}

class Watchdog final : public testing::EmptyTestEventListener {
public:
    explicit Watchdog(WatchState& state) : state_(state) {}
    void OnTestStart(const testing::TestInfo& info) override {
        std::lock_guard guard(state_.lock);
        state_.name = std::string(info.test_suite_name()) + "." + info.name();
        state_.started = Clock::now();
        state_.running = true;
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::lock_guard guard(state_.lock);
        state_.running = false;
    }

private:
    WatchState& state_;
};

[[maybe_unused]] const bool installed = [] {
    const int limit = limitSec();
    if (limit <= 0) return false;
    WatchState* state = new WatchState;
    std::thread([state, limit] { watch(*state, limit); }).detach();
    testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(*state));
    return true;
}();

}  // namespace hang_watchdog
}  // namespace velmar::test_support
