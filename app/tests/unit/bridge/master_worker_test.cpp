// The render worker client against the scripted fake engine: start and ready check, one
// request at a time on a kept worker, replies split or joined across reads, the reply and
// error-tail caps, every failure tearing the worker down, the time-limit rules, shutdown and
// the reaping of every worker process.
#include "bridge/master_worker.h"

#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "unit/bridge/test_support.h"

namespace velmar::bridge {
namespace master_worker_test {

using test::ScopedEnv;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True once `pid` is no longer an unreaped child of this process (waits up to 10 s).
bool becomesReaped(int pid) {
    for (int i = 0; i < 1000; ++i) {
        if (!test::isUnreapedChild(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// True once the child `pid` has ended, without reaping it (waits up to 10 s).
bool hasEnded(int pid) {
    for (int i = 0; i < 1000; ++i) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
        if (info.si_pid == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class MasterWorkerTest : public ::testing::Test {
protected:
    test::ScratchFolder scratch;
    std::string script = scratch.file("script.txt");
    std::string reportPath = scratch.file("report.txt");
    std::string stdinLog = scratch.file("stdin.log");
    ScopedEnv reportEnv{"VELMAR_FAKE_REPORT", reportPath};
    ScopedEnv scriptEnv{"VELMAR_FAKE_WORKER_SCRIPT", script};
    ScopedEnv logEnv{"VELMAR_FAKE_WORKER_STDIN_LOG", stdinLog};
    MasterWorker worker{test::fakeEnginePath(), scratch.path(), {}, scratch.path()};

    void writeScript(const std::string& text) { std::ofstream(script, std::ios::binary) << text; }
    int lastPid() { return test::readReport(reportPath).pid; }

    std::string failureOf(const std::string& request, double timeoutSec) {
        try {
            const std::string reply = worker.render(request, timeoutSec);
            ADD_FAILURE() << "the request did not fail; reply: " << reply.substr(0, 200);
        } catch (const MasterWorker::WorkerError& error) {
            return error.message();
        }
        return {};
    }
};

TEST_F(MasterWorkerTest, StartsOnDemandAndTheSameWorkerAnswersTheNextRequest) {
    EXPECT_FALSE(worker.workerPid().has_value());
    EXPECT_EQ(worker.render(R"({"a":1})", 10.0), R"({"echo": 0})");
    const auto pid = worker.workerPid();
    ASSERT_TRUE(pid.has_value());
    EXPECT_EQ(worker.render(R"({"b":2})", 10.0), R"({"echo": 1})");
    EXPECT_EQ(worker.workerPid(), pid);
    const test::FakeReport report = test::readReport(reportPath);
    EXPECT_EQ(report.args, std::vector<std::string>{"serve"});
    EXPECT_EQ(report.cwd, scratch.path());
    EXPECT_EQ(report.env.at("TMPDIR"), scratch.path());
    EXPECT_EQ(report.env.at("PYINSTALLER_RESET_ENVIRONMENT"), "1");
    EXPECT_EQ(report.fds, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(readFile(stdinLog), "{\"a\":1}\n{\"b\":2}\n");
}

TEST_F(MasterWorkerTest, FirstLineWithoutTheReadyTextFailsWithTheErrorTail) {
    ScopedEnv ready("VELMAR_FAKE_WORKER_READY", "{\\\"busy\\\": true}\\n");
    ScopedEnv errors("VELMAR_FAKE_STDERR", "  engine exploded\\n\\n");
    ScopedEnv delay("VELMAR_FAKE_WORKER_READY_DELAY_MS", "100");
    EXPECT_EQ(failureOf("{}", 10.0), "worker never became ready: engine exploded");
    EXPECT_FALSE(worker.workerPid().has_value());
    EXPECT_TRUE(becomesReaped(lastPid()));
}

TEST_F(MasterWorkerTest, NoFirstLineInTimeFailsWithoutATail) {
    ScopedEnv ready("VELMAR_FAKE_WORKER_READY", "");
    EXPECT_EQ(failureOf("{}", 0.3), "worker never became ready");
    EXPECT_TRUE(becomesReaped(lastPid()));
    EXPECT_EQ(readFile(stdinLog), "");  // the request was never sent
}

TEST_F(MasterWorkerTest, DeathMidRequestGivesNoResponseAndTheNextRequestStartsANewWorker) {
    writeScript("write {\"ok\": 1}\\n\n--\nstderr Traceback (most recent call last):\\nValueError: boom\\n\nexit 3\n");
    EXPECT_EQ(worker.render("{}", 10.0), R"({"ok": 1})");
    const int first = lastPid();
    EXPECT_EQ(failureOf("{}", 10.0),
              "worker gave no response (timeout or exit): Traceback (most recent call last):\nValueError: boom");
    EXPECT_FALSE(worker.workerPid().has_value());
    EXPECT_TRUE(becomesReaped(first));
    EXPECT_EQ(worker.render("{}", 10.0), R"({"echo": 0})");
    EXPECT_NE(lastPid(), first);
}

// True once the file holds `text` (waits up to 10 s).
bool fileHolds(const std::string& path, const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
        if (readFile(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(MasterWorkerTest, ACancelEndsTheRequestInFlightAndTheNextRequestStartsANewWorker) {
    // The first request hangs in a worker that ignores SIGTERM; its limit (60 s) is never reached.
    writeScript("hang\n");
    ScopedEnv stubborn("VELMAR_FAKE_WORKER_IGNORE_TERM", "1");
    std::string failure;
    std::thread request([&] { failure = failureOf(R"({"slow":1})", 60.0); });
    ASSERT_TRUE(fileHolds(stdinLog, R"({"slow":1})"));
    const int first = lastPid();
    worker.cancel();
    request.join();
    EXPECT_EQ(failure, "worker cancelled");
    EXPECT_FALSE(worker.workerPid().has_value());
    EXPECT_TRUE(becomesReaped(first));

    // The cancel does not outlive its request: the next one runs on a fresh worker (its first reply).
    EXPECT_EQ(worker.render("{}", 10.0), R"({"echo": 0})");
    EXPECT_NE(lastPid(), first);
    // A cancel with no request in flight ends the idle worker; the next request replaces it.
    const int second = lastPid();
    worker.cancel();
    EXPECT_TRUE(hasEnded(second));
    EXPECT_EQ(worker.render("{}", 10.0), R"({"echo": 0})");
    EXPECT_NE(lastPid(), second);
    EXPECT_TRUE(becomesReaped(second));
}

TEST_F(MasterWorkerTest, AWorkerThatEndedOnItsOwnIsReplacedAtTheNextRequest) {
    writeScript("write {\"ok\": 1}\\n\nexit 0\n");
    EXPECT_EQ(worker.render("{}", 10.0), R"({"ok": 1})");
    const int first = lastPid();
    ASSERT_TRUE(hasEnded(first));  // ended by itself, not yet reaped: the next request notices
    EXPECT_EQ(worker.render("{}", 10.0), R"({"echo": 0})");
    EXPECT_NE(lastPid(), first);
    EXPECT_TRUE(becomesReaped(first));
}

TEST_F(MasterWorkerTest, ReplySplitAcrossReadsIsJoinedAndBytesAfterTheLineAreKept) {
    writeScript("write {\"part\": \nsleep 150\nwrite 1}\\n{\"next\"\n--\nwrite : 2}\\n\n");
    EXPECT_EQ(worker.render("{}", 10.0), R"({"part": 1})");
    EXPECT_EQ(worker.render("{}", 10.0), R"({"next": 2})");
}

TEST_F(MasterWorkerTest, ABufferedLineIsReturnedEvenWithANegativeLimit) {
    writeScript("write one\\r\\ntwo\\n\n");
    EXPECT_EQ(worker.render("{}", 10.0), "one\r");  // a carriage return stays part of the line
    EXPECT_EQ(worker.render("{}", -1.0), "two");
    const int pid = *worker.workerPid();
    // Nothing buffered now: a negative limit gives up at once and the worker is torn down.
    EXPECT_EQ(failureOf("{}", -1.0), "worker gave no response (timeout or exit)");
    EXPECT_TRUE(becomesReaped(pid));
}

TEST_F(MasterWorkerTest, ReplyOverEightMebibytesIsNoResponseExactlyEightIsAllowed) {
    constexpr std::size_t cap = MasterWorker::MAX_REPLY_BYTES;
    writeScript("fill " + std::to_string(cap - 1) + "\nwrite \\n\n--\nfill " + std::to_string(cap + 1) + "\n");
    const std::string reply = worker.render("{}", 30.0);
    EXPECT_EQ(reply.size(), cap - 1);
    EXPECT_EQ(failureOf("{}", 30.0), "worker gave no response (timeout or exit)");
}

TEST_F(MasterWorkerTest, ErrorTailKeepsTheLast4096Bytes) {
    const std::string tail = std::string(4093, 'b') + "END";
    writeScript("stderr " + std::string(1000, 'a') + tail + "\nexit 1\n");
    EXPECT_EQ(failureOf("{}", 10.0), "worker gave no response (timeout or exit): " + tail);
}

TEST_F(MasterWorkerTest, ShutdownWritesTheShutdownLineAndLeavesNoZombie) {
    ScopedEnv ignoreTerm("VELMAR_FAKE_WORKER_IGNORE_TERM", "1");
    EXPECT_EQ(worker.render(R"({"x":1})", 10.0), R"({"echo": 0})");
    const int pid = *worker.workerPid();
    worker.shutdown();
    EXPECT_FALSE(worker.workerPid().has_value());
    EXPECT_TRUE(becomesReaped(pid));
    EXPECT_EQ(readFile(stdinLog), "{\"x\":1}\n{\"cmd\":\"shutdown\"}\n");
    worker.shutdown();  // idle: nothing to do
}

TEST_F(MasterWorkerTest, AWriteToAWorkerWithoutReaderIsAnErrorAndTheStubbornWorkerIsKilled) {
    ScopedEnv closeInput("VELMAR_FAKE_WORKER_CLOSE_STDIN", "1");
    ScopedEnv ignoreTerm("VELMAR_FAKE_WORKER_IGNORE_TERM", "1");
    const std::string message = failureOf("{}", 10.0);
    EXPECT_EQ(message.rfind("worker write failed: ", 0), 0u) << message;
    EXPECT_FALSE(worker.workerPid().has_value());
    // It ignores the termination signal: the delayed kill ends it and it is reaped.
    EXPECT_TRUE(becomesReaped(lastPid()));
}

TEST_F(MasterWorkerTest, ReleasingTheWorkerShutsItDown) {
    ScopedEnv ignoreTerm("VELMAR_FAKE_WORKER_IGNORE_TERM", "1");
    int pid = -1;
    {
        MasterWorker local(test::fakeEnginePath(), scratch.path(), {}, scratch.path());
        local.render("{}", 10.0);
        pid = *local.workerPid();
    }
    EXPECT_TRUE(becomesReaped(pid));
    EXPECT_EQ(readFile(stdinLog), "{}\n{\"cmd\":\"shutdown\"}\n");
}

TEST(MasterWorker, LaunchFailure) {
    test::ScratchFolder scratch;
    MasterWorker worker(scratch.file("no-such-engine"), scratch.path(), {}, scratch.path());
    try {
        worker.render("{}", 1.0);
        ADD_FAILURE() << "the launch did not fail";
    } catch (const MasterWorker::WorkerError& error) {
        EXPECT_EQ(error.message().rfind("worker failed to launch: ", 0), 0u) << error.message();
    }
}

TEST(MasterWorker, TimeLimitRules) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double given;
        double used;
    } cases[] = {
        {std::nan(""), 90.0}, {inf, 90.0}, {-inf, 90.0}, {-1.0, 0.0},      {-0.0, 0.0},
        {0.0, 0.0},           {5.5, 5.5},  {600.0, 600.0}, {10000.0, 600.0},
    };
    for (const auto& c : cases) EXPECT_EQ(MasterWorker::effectiveTimeout(c.given), c.used) << c.given;
}

}  // namespace
}  // namespace velmar::bridge
