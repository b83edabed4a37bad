// The child-process class on its own: what reaches the child, signals through the pidfd from
// other threads, reaping on every path and writes to a child that has gone.
#include "bridge/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "unit/bridge/test_support.h"

namespace velmar::bridge {
namespace child_process_test {

using test::ScopedEnv;

ChildProcessSpec fakeSpec() {
    ChildProcessSpec spec;
    spec.program = test::fakeEnginePath();
    spec.environment = currentEnvironment();
    return spec;
}

TEST(ChildProcess, DescriptorsOpenInTheParentNeverReachTheChild) {
    test::ScratchFolder scratch;
    // Opened without close-on-exec, as a library elsewhere in the application might.
    const int inherited = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 3);
    ChildProcessSpec spec = fakeSpec();
    spec.environment["VELMAR_FAKE_REPORT"] = scratch.file("report.txt");
    spec.standardInput = ChildStream::pipe();
    spec.standardError = ChildStream::pipe();
    const ExitStatus status = ChildProcess::start(spec)->wait();
    ::close(inherited);
    EXPECT_TRUE(status.success());
    EXPECT_EQ(test::readReport(scratch.file("report.txt")).fds, (std::vector<int>{0, 1, 2}));
}

TEST(ChildProcess, TerminateFromAnotherThreadEndsABlockedWait) {
    ChildProcessSpec spec = fakeSpec();
    spec.environment.insert_or_assign("VELMAR_FAKE_HANG", std::string("1"));
    const std::shared_ptr<ChildProcess> child = ChildProcess::start(spec);
    std::thread canceller([child] { child->terminate(); });
    const ExitStatus status = child->wait();
    canceller.join();
    EXPECT_TRUE(status.signalled);
    EXPECT_EQ(status.code, SIGTERM);
    EXPECT_FALSE(test::isUnreapedChild(child->pid()));
    // Signals after the reap reach nothing, however often they come.
    child->terminate();
    child->kill();
    EXPECT_EQ(child->wait().code, SIGTERM);
}

TEST(ChildProcess, SeveralThreadsWaitingSeeTheSameStatus) {
    ChildProcessSpec spec = fakeSpec();
    spec.environment.insert_or_assign("VELMAR_FAKE_SLEEP_MS", std::string("50"));
    spec.environment.insert_or_assign("VELMAR_FAKE_EXIT", std::string("7"));
    const std::shared_ptr<ChildProcess> child = ChildProcess::start(spec);
    std::vector<std::future<ExitStatus>> waits;
    for (int i = 0; i < 4; ++i) waits.push_back(std::async(std::launch::async, [child] { return child->wait(); }));
    for (auto& wait : waits) {
        const ExitStatus status = wait.get();
        EXPECT_FALSE(status.signalled);
        EXPECT_EQ(status.code, 7);
    }
}

TEST(ChildProcess, DroppingARunningChildKillsAndReapsIt) {
    ChildProcessSpec spec = fakeSpec();
    spec.environment.insert_or_assign("VELMAR_FAKE_HANG", std::string("1"));
    std::shared_ptr<ChildProcess> child = ChildProcess::start(spec);
    const pid_t pid = child->pid();
    EXPECT_TRUE(child->isRunning());
    child.reset();
    EXPECT_FALSE(test::isUnreapedChild(pid));
}

TEST(ChildProcess, WritingToAChildThatHasGoneIsAnErrorValue) {
    ChildProcessSpec spec = fakeSpec();
    spec.standardInput = ChildStream::pipe();
    const std::shared_ptr<ChildProcess> child = ChildProcess::start(spec);
    EXPECT_TRUE(child->wait().success());
    // Larger than a pipe holds, so the write cannot succeed into the buffer alone.
    const std::error_code error = child->writeStandardInput(std::string(1 << 20, 'x'));
    EXPECT_EQ(error, std::make_error_code(std::errc::broken_pipe));
}

TEST(ChildProcess, StandardOutputAndErrorPipesAreReadToTheEnd) {
    ChildProcessSpec spec = fakeSpec();
    spec.environment.insert_or_assign("VELMAR_FAKE_STDOUT", std::string("out\n"));
    spec.environment.insert_or_assign("VELMAR_FAKE_STDERR", std::string("err\n"));
    spec.standardError = ChildStream::pipe();
    const std::shared_ptr<ChildProcess> child = ChildProcess::start(spec);
    EXPECT_EQ(child->readStandardOutputToEnd(), "out\n");
    EXPECT_EQ(child->readStandardErrorToEnd(), "err\n");
    EXPECT_TRUE(child->wait().success());
}

TEST(ChildProcess, MissingProgramIsTheOperatingSystemsError) {
    ChildProcessSpec spec = fakeSpec();
    spec.program = "/nonexistent/velmar-engine";
    try {
        ChildProcess::start(spec);
        FAIL() << "a missing program started";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::make_error_code(std::errc::no_such_file_or_directory));
    }
}

}  // namespace
}  // namespace velmar::bridge
