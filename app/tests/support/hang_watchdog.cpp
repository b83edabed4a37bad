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

class Watchdog final : public testing::EmptyTestEventListener {
public:
    explicit Watchdog(int limit) : limitSec_(limit) {
        std::thread([this] { watch(); }).detach();
    }
    void OnTestStart(const testing::TestInfo& info) override {
        std::lock_guard guard(lock_);
        name_ = std::string(info.test_suite_name()) + "." + info.name();
        started_ = Clock::now();
        running_ = true;
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::lock_guard guard(lock_);
        running_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;

    void watch() {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::string stuck;
            {
                std::lock_guard guard(lock_);
                if (!running_ || Clock::now() - started_ < std::chrono::seconds(limitSec_)) continue;
                stuck = name_;
            }
            std::fprintf(stderr, "\n%s has run for more than %d s: it is stuck. Every thread's stack:\n",
                         stuck.c_str(), limitSec_);
            std::fflush(stdout);
            printStacks();
            std::fflush(stderr);
            std::abort();
        }
    }

    const int limitSec_;
    std::mutex lock_;
    std::string name_;
    Clock::time_point started_;
    bool running_ = false;
};

[[maybe_unused]] const bool installed = [] {
    const int limit = limitSec();
    if (limit > 0) testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(limit));
    return true;
}();

}  // namespace hang_watchdog
}  // namespace velmar::test_support
