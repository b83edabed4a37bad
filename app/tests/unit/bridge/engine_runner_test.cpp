// One engine run end to end against the fake engine: what the child is started with, how its
// output and failures come back, cancellation through the process handle, and that no log
// file or zombie outlives a call. The presets list comes from the real engine.
#include "bridge/engine_runner.h"

#include <sched.h>
#include <sys/resource.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <regex>
#include <system_error>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "bridge/engine_error.h"
#include "unit/bridge/test_support.h"

namespace velmar::bridge {
namespace engine_runner_test {

using test::ScopedEnv;

constexpr const char* LOG_PREFIX = "velmar_engine_stderr_";

class EngineRunnerTest : public ::testing::Test {
protected:
    test::ScratchFolder scratch;
    PrivateTempFolder temp = PrivateTempFolder::under(scratch.path());
    EngineRunner runner{test::fakeEnginePath(), temp};
    std::string reportPath = scratch.file("report.txt");

    test::FakeReport runAndReport(const std::vector<std::string>& args) {
        ScopedEnv report("VELMAR_FAKE_REPORT", reportPath);
        runner.run(args);
        return test::readReport(reportPath);
    }

    std::vector<std::string> logFiles() const { return test::ScratchFolder::entriesOf(temp.path(), LOG_PREFIX); }

    EngineError runExpectingEngineError(const std::vector<std::string>& args, const RegisterProcess& reg = {}) {
        try {
            runner.run(args, reg);
        } catch (const EngineError& error) {
            return error;
        }
        ADD_FAILURE() << "the run did not fail with an EngineError";
        return EngineError::badJSON("");
    }
};

TEST_F(EngineRunnerTest, ChildEnvironmentDropsLoaderAndInterpreterVariables) {
    ScopedEnv a("LD_PRELOAD", "/nonexistent/velmar-test.so");
    ScopedEnv b("LD_VELMAR_TEST", "1");
    ScopedEnv c("DYLD_VELMAR_TEST", "1");
    ScopedEnv d("PYTHONVELMARTEST", "1");
    ScopedEnv e("_PYI_VELMAR_TEST", "1");
    ScopedEnv f("PYINSTALLER_VELMAR_TEST", "1");
    ScopedEnv g("MY_LD_X", "kept");
    ScopedEnv h("ld_velmar_lower", "kept");
    ScopedEnv i("VELMAR_VALUE_TEST", "LD_PRELOAD=/x.so");
    ScopedEnv reset("PYINSTALLER_RESET_ENVIRONMENT", "0");

    const test::FakeReport report = runAndReport({"presets"});
    for (const char* name : {"LD_PRELOAD", "LD_VELMAR_TEST", "DYLD_VELMAR_TEST", "PYTHONVELMARTEST",
                             "_PYI_VELMAR_TEST", "PYINSTALLER_VELMAR_TEST"}) {
        EXPECT_EQ(report.env.count(name), 0u) << name;
    }
    EXPECT_EQ(report.env.at("MY_LD_X"), "kept");
    EXPECT_EQ(report.env.at("ld_velmar_lower"), "kept");
    EXPECT_EQ(report.env.at("VELMAR_VALUE_TEST"), "LD_PRELOAD=/x.so");
    EXPECT_EQ(report.env.at("PYINSTALLER_RESET_ENVIRONMENT"), "1");
    EXPECT_EQ(report.env.at("TMPDIR"), temp.path());
}

TEST_F(EngineRunnerTest, EnvironmentFilterTestsNameStartsOnly) {
    const Environment from = {{"LD_LIBRARY_PATH", "x"}, {"DYLD_INSERT", "x"}, {"PYTHONHOME", "x"},
                              {"_PYI_ARCHIVE", "x"},    {"PYINSTALLER_X", "x"}, {"MY_LD_X", "x"},
                              {"Ld_X", "x"},            {"PYTHO", "x"},         {"PATH", "LD_x:PYTHON"}};
    const Environment expected = {{"MY_LD_X", "x"}, {"Ld_X", "x"}, {"PYTHO", "x"}, {"PATH", "LD_x:PYTHON"}};
    EXPECT_EQ(ChildProcessSecurity::environment(from), expected);
}

TEST_F(EngineRunnerTest, ChildGetsArgumentsWorkingFolderAndOnlyStandardStreams) {
    const test::FakeReport report = runAndReport({"analyze", "/music/a b.wav", "--intent", "balanced"});
    EXPECT_EQ(report.args, (std::vector<std::string>{"analyze", "/music/a b.wav", "--intent", "balanced"}));
    EXPECT_EQ(report.cwd, std::filesystem::canonical(runner.engineDir()).string());
    EXPECT_EQ(report.fds, (std::vector<int>{0, 1, 2}));
    // Standard error goes to a private log file named with a fresh UUID, gone after the call.
    const std::regex logName(temp.path() + "/velmar_engine_stderr_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                           "[0-9A-F]{12}\\.log( \\(deleted\\))?");
    EXPECT_TRUE(std::regex_match(report.stderrTarget, logName)) << report.stderrTarget;
    EXPECT_TRUE(logFiles().empty());
}

TEST_F(EngineRunnerTest, MasterRunsAtTheCallersPriorityEverythingElseAsBatch) {
    if (::sched_getscheduler(0) != SCHED_OTHER) GTEST_SKIP() << "the test process does not run at the ordinary policy";
    EXPECT_EQ(runAndReport({"master", "in.wav", "out.wav"}).sched, SCHED_OTHER);
    EXPECT_EQ(runAndReport({"smart-verify", "in.wav", "out.wav"}).sched, SCHED_BATCH);
    EXPECT_EQ(runAndReport({"presets"}).sched, SCHED_BATCH);
    EXPECT_EQ(runAndReport({}).sched, SCHED_BATCH);
}

// A background runner's children, "master" too, run as batch tasks five nice steps below the
// caller (capped at 19); the caller's own niceness and the ordinary runner stay as they were.
TEST_F(EngineRunnerTest, ABackgroundRunnerRunsEveryChildFiveNiceStepsLower) {
    if (::sched_getscheduler(0) != SCHED_OTHER) GTEST_SKIP() << "the test process does not run at the ordinary policy";
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    const EngineRunner background = runner.inBackground();
    EXPECT_TRUE(background.background());
    EXPECT_FALSE(runner.background());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"master", "in.wav", "out.wav"}, std::vector<std::string>{"review-master", "a", "b"}}) {
        ScopedEnv report("VELMAR_FAKE_REPORT", reportPath);
        background.run(args);
        const test::FakeReport seen = test::readReport(reportPath);
        EXPECT_EQ(seen.nice, std::min(own + 5, 19)) << args.front();
        EXPECT_EQ(seen.sched, SCHED_BATCH) << args.front();
    }
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), own);
    const test::FakeReport ordinary = runAndReport({"master", "in.wav", "out.wav"});
    EXPECT_EQ(ordinary.nice, own);
    EXPECT_EQ(ordinary.sched, SCHED_OTHER);
}

TEST_F(EngineRunnerTest, ExitZeroReturnsStandardOutputWhateverStandardErrorSays) {
    ScopedEnv out("VELMAR_FAKE_STDOUT", "[1, 2]\n");
    ScopedEnv err("VELMAR_FAKE_STDERR", "Traceback (most recent call last):\nValueError: ignored\n");
    EXPECT_EQ(runner.run({"presets"}), "[1, 2]\n");
    EXPECT_TRUE(logFiles().empty());
}

TEST_F(EngineRunnerTest, OutputLargerThanAPipeIsReadWhole) {
    const std::string line(1000, 'x');
    ScopedEnv out("VELMAR_FAKE_STDOUT", line);
    ScopedEnv repeat("VELMAR_FAKE_STDOUT_REPEAT", "3000");
    EXPECT_EQ(runner.run({"presets"}).size(), 3'000'000u);
}

TEST_F(EngineRunnerTest, FailureAfterPrintingJsonIsProcessFailedAndNothingIsDecoded) {
    ScopedEnv out("VELMAR_FAKE_STDOUT", "[]\n");
    ScopedEnv err("VELMAR_FAKE_STDERR", "\n  computing\nValueError: The selected audio is silent. \n\n");
    ScopedEnv exit("VELMAR_FAKE_EXIT", "1");
    try {
        runner.presets();
        FAIL() << "a failed run returned presets";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::processFailed);
        EXPECT_EQ(error.value(), "computing\nValueError: The selected audio is silent.");
        EXPECT_STREQ(error.what(), "Engine error: The selected audio is silent.");
    }
    EXPECT_TRUE(logFiles().empty());
}

TEST_F(EngineRunnerTest, AnEngineEndedByASignalIsReportedStoppedNotByItsLastLogLine) {
    ScopedEnv err("VELMAR_FAKE_STDERR", "Analyzed: -15.78 LUFS\n");
    // Ended from outside (SIGKILL), and ended by its own handler of SIGTERM (128 + 15).
    for (const auto& [signal, exit] : {std::pair<const char*, const char*>{"9", nullptr}, {nullptr, "143"}}) {
        ScopedEnv kill("VELMAR_FAKE_SIGNAL", signal ? std::optional<std::string>(signal) : std::nullopt);
        ScopedEnv code("VELMAR_FAKE_EXIT", exit ? std::optional<std::string>(exit) : std::nullopt);
        try {
            runner.presets();
            FAIL() << "a stopped run returned presets";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.stoppedBy(), signal ? SIGKILL : SIGTERM);
            EXPECT_EQ(error.value(), "Analyzed: -15.78 LUFS");
            EXPECT_EQ(std::string(error.what()).find("Analyzed"), std::string::npos) << error.what();
            EXPECT_EQ(std::string(error.what()).rfind("Engine error: The engine was stopped before it finished (SIG", 0), 0u)
                << error.what();
        }
    }
    // Other exit statuses are the engine's own failures.
    ScopedEnv code("VELMAR_FAKE_EXIT", "1");
    try {
        runner.presets();
        FAIL() << "a failed run returned presets";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.stoppedBy(), 0);
        EXPECT_STREQ(error.what(), "Engine error: Analyzed: -15.78 LUFS");
    }
}

TEST_F(EngineRunnerTest, StandardErrorThatIsNotUtf8ReadsAsUnknown) {
    ScopedEnv err("VELMAR_FAKE_STDERR", "ValueError: \xff\xfe broken\n");
    ScopedEnv exit("VELMAR_FAKE_EXIT", "2");
    const EngineError error = runExpectingEngineError({"presets"});
    EXPECT_EQ(error.kind(), EngineError::Kind::processFailed);
    EXPECT_EQ(error.value(), "unknown");
}

TEST_F(EngineRunnerTest, MissingEngineGivesTheReinstallMessage) {
    const std::string folder = scratch.file("nowhere");
    try {
        EngineRunner missing(folder + "/velmar-engine", temp);
        FAIL() << "a runner was made without an engine";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::engineNotFound);
        EXPECT_EQ(error.value(), folder);
        EXPECT_STREQ(error.what(), "The bundled mastering engine is missing. Please reinstall Velmar.");
    }
}

TEST_F(EngineRunnerTest, LogFileThatCannotBeMadeStopsTheRunBeforeAnyChild) {
    std::filesystem::remove_all(temp.path());
    ScopedEnv report("VELMAR_FAKE_REPORT", reportPath);
    EXPECT_THROW(runner.run({"presets"}), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(reportPath));
}

TEST(EngineLocation, BesideTheProgramFirstThenTheInstallLayout) {
    test::ScratchFolder scratch;
    const std::string bin = scratch.file("bin");
    const std::string libexec = scratch.file("libexec/velmar");
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(libexec);
    const std::string app = bin + "/Velmar";
    try {
        EngineRunner::locateEngine(app);
        FAIL() << "an engine was found where there is none";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::engineNotFound);
        EXPECT_EQ(error.value(), bin);  // the first folder looked in
    }
    { std::ofstream(libexec + "/velmar-engine") << ""; }
    EXPECT_EQ(EngineRunner::locateEngine(app), libexec + "/velmar-engine");
    { std::ofstream(bin + "/velmar-engine") << ""; }
    EXPECT_EQ(EngineRunner::locateEngine(app), bin + "/velmar-engine");
}

TEST(EngineLocation, TestProgramHasNoEngineBesideIt) {
    // The tests run from a folder without velmar-engine: the default runner reports that folder.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    try {
        EngineRunner runner;
        FAIL() << "an engine was found beside the test program";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.value(), std::filesystem::path(self).parent_path().string());
    }
}

TEST_F(EngineRunnerTest, ProgramThatCannotStartIsAPlatformErrorAndLeavesNoLog) {
    const std::string program = scratch.file("velmar-engine");
    { std::ofstream(program) << "not a program\n"; }
    std::filesystem::permissions(program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const EngineRunner notExecutable(program, temp);  // existence is all the runner checks at creation
    EXPECT_THROW(notExecutable.run({"presets"}), std::system_error);
    EXPECT_TRUE(logFiles().empty());
}

TEST_F(EngineRunnerTest, RunBlockedInTheChildIsCancelledFromAnotherThread) {
    ScopedEnv hang("VELMAR_FAKE_HANG", "1");
    RenderProcessHandle handle;
    std::promise<int> started;
    std::thread canceller([&] {
        started.get_future().wait();
        handle.terminate();
    });
    int pid = -1;
    const EngineError error = runExpectingEngineError({"presets"}, [&](const std::shared_ptr<ChildProcess>& child) {
        handle.set(child);
        pid = child->pid();
        started.set_value(child->pid());
    });
    canceller.join();
    EXPECT_EQ(error.kind(), EngineError::Kind::processFailed);
    EXPECT_FALSE(test::isUnreapedChild(pid));
    EXPECT_TRUE(logFiles().empty());
}

TEST_F(EngineRunnerTest, SetOnAnAlreadyCancelledHandleEndsTheProcessAtOnce) {
    ScopedEnv hang("VELMAR_FAKE_HANG", "1");
    RenderProcessHandle handle;
    handle.terminate();
    int pid = -1;
    const EngineError error = runExpectingEngineError({"presets"}, [&](const std::shared_ptr<ChildProcess>& child) {
        pid = child->pid();
        handle.set(child);
    });
    EXPECT_EQ(error.kind(), EngineError::Kind::processFailed);
    EXPECT_FALSE(test::isUnreapedChild(pid));
    // A later terminate reaches nothing: the handle no longer holds the process.
    handle.terminate();
}

TEST_F(EngineRunnerTest, CallbackThatThrowsStillEndsAndReapsTheChild) {
    ScopedEnv hang("VELMAR_FAKE_HANG", "1");
    int pid = -1;
    EXPECT_THROW(runner.run({"presets"},
                            [&](const std::shared_ptr<ChildProcess>& child) {
                                pid = child->pid();
                                throw std::runtime_error("caller gave up");
                            }),
                 std::runtime_error);
    EXPECT_FALSE(test::isUnreapedChild(pid));
    EXPECT_TRUE(logFiles().empty());
}

TEST_F(EngineRunnerTest, ConcurrentRunsShareNothing) {
    std::vector<std::future<std::string>> runs;
    for (int i = 0; i < 6; ++i) {
        runs.push_back(std::async(std::launch::async, [this, i] {
            return runner.run({"presets", std::to_string(i)});
        }));
    }
    for (auto& run : runs) EXPECT_EQ(run.get(), "");
    EXPECT_TRUE(logFiles().empty());
}

// The twelve built-in styles in the engine's table order, and the first one field by field,
// as the engine's style table lists them.
TEST(EnginePresets, RealEngineListsTheTwelveStyles) {
    test::ScratchFolder scratch;
    const EngineRunner runner(test::enginePath(), PrivateTempFolder::under(scratch.path()));
    const std::vector<model::Preset> presets = runner.presets();
    std::vector<std::string> ids;
    for (const model::Preset& preset : presets) ids.push_back(preset.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"universal", "warm", "open", "punchy", "bass_boost", "bright_pop",
                                              "edm_club", "vintage", "acoustic", "lofi", "podcast", "loud_master"}));
    model::Preset universal;
    universal.id = "universal";
    universal.label = "Universal";
    universal.description = "Balanced, transparent finish that flatters almost anything.";
    universal.intensity = 0.5;
    universal.target = "streaming";
    universal.bassMono = 0.0;
    universal.drive = 0.0;
    universal.soothe = 0.12;
    universal.deMud = 0.1;
    universal.deEss = 0.08;
    universal.widthPct = 103.0;
    universal.compression = 0.35;
    universal.compMode = "glue";
    universal.impactAttack = 0.0;
    universal.impactSustain = 0.0;
    universal.driveCharacter = "transformer";
    ASSERT_FALSE(presets.empty());
    EXPECT_EQ(presets.front(), universal);
    EXPECT_EQ(presets[3].compMode, "punchy");
    EXPECT_EQ(presets[3].bassMono, 100.0);
}

TEST_F(EngineRunnerTest, PresetOutputThatDoesNotDecodeIsBadJson) {
    ScopedEnv out("VELMAR_FAKE_STDOUT", "[{\"id\": \"x\"}]");
    const EngineError error = [&] {
        try {
            runner.presets();
        } catch (const EngineError& e) {
            return e;
        }
        return EngineError::badJSON("(no failure)");
    }();
    EXPECT_EQ(error.kind(), EngineError::Kind::badJSON);
    EXPECT_STREQ(error.what(), "Could not parse engine output: [{\"id\": \"x\"}]");
}

}  // namespace
}  // namespace velmar::bridge
