// The master render through the runner: the worker first when asked, and after any failure on
// the worker path exactly one one-shot run with the same arguments. Against the fake engine
// for the paths, and end to end against the engine built in this tree.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "model/records/file_url.h"
#include "model/source/stem_session.h"
#include "unit/bridge/test_support.h"

namespace velmar::bridge {
namespace master_render_test {

using test::ScopedEnv;

const std::string REPORT =
    R"({"input": "/in.wav", "output": "/out.wav", "target": "streaming", "intensity": 1.0, "preset": "universal", )"
    R"("sample_rate": 44100, "before": {"sample_rate": 44100, "duration_sec": 4.0, "channels": 2, "lufs": -20.0, )"
    R"("sample_peak_db": -3.0, "true_peak_db": -2.9, "crest_factor_db": 14.0, "correlation": 0.8, )"
    R"("spectral_balance": {"sub": 1, "low": 2, "low_mid": 3, "mid": 4, "high_mid": 5, "presence": 6, "air": 7}}, )"
    R"("after": {"sample_rate": 44100, "duration_sec": 4.0, "channels": 2, "lufs": -14.0, "sample_peak_db": -1.2, )"
    R"("true_peak_db": -1.0, "crest_factor_db": 9.0, "correlation": 0.8, )"
    R"("spectral_balance": {"sub": 1, "low": 2, "low_mid": 3, "mid": 4, "high_mid": 5, "presence": 6, "air": 7}}, )"
    R"("plan": {"eq": [], "notes": [], "comp_amount": 0.0, "width": 1.0, "target_lufs": -14.0, "ceiling_db": -1.0, )"
    R"x("target_label": "Streaming (-14 LUFS)"}, "limiter_gain_reduction_db": 1.0, "makeup_gain_db": 6.0, )x"
    R"("dyneq_gain_reduction_db": [0, 0, 0, 0, 0, 0], "bass_control_gain_reduction_db": 0.0, "stems": null})";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fake engine's starts, each as its argument list.
std::vector<std::vector<std::string>> runsIn(const std::string& log) {
    std::vector<std::vector<std::string>> runs;
    const std::string text = readFile(log);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        std::vector<std::string> args;
        std::size_t from = 0;
        for (;;) {
            const std::size_t sep = line.find('\x1f', from);
            args.push_back(line.substr(from, sep - from));
            if (sep == std::string::npos) break;
            from = sep + 1;
        }
        runs.push_back(args);
        start = end + 1;
    }
    return runs;
}

class MasterRenderTest : public ::testing::Test {
protected:
    test::ScratchFolder scratch;
    PrivateTempFolder temp = PrivateTempFolder::under(scratch.path());
    std::string runLog = scratch.file("runs.log");
    ScopedEnv runLogEnv{"VELMAR_FAKE_RUN_LOG", runLog};
    ScopedEnv stdoutEnv{"VELMAR_FAKE_STDOUT", REPORT};
    EngineRunner runner{test::fakeEnginePath(), temp};
    MasterRenderRequest request = MasterRenderRequest::albumNeutral("/music/song.wav", "/music/out.wav", "cd", "warm");

    std::vector<std::string> oneShotArguments(const std::optional<SmartVerificationOptions>& v = {}) const {
        return masterArguments(request, "/music/song.wav", v);
    }
};

TEST_F(MasterRenderTest, WorkerErrorReplyLeadsToExactlyOneOneShotRunWithTheSameArguments) {
    ScopedEnv reply("VELMAR_FAKE_WORKER_REPLY", R"({"id": 5, "error": "request missing input/output", "trace": "t"}\n)");
    EXPECT_EQ(runner.masterData(request, true, std::nullopt), REPORT);
    const auto runs = runsIn(runLog);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], std::vector<std::string>{"serve"});
    EXPECT_EQ(runs[1], oneShotArguments());
}

TEST_F(MasterRenderTest, AReportReplyIsReturnedAsItIsAndNothingElseRuns) {
    const std::string stdinLog = scratch.file("stdin.log");
    ScopedEnv logEnv("VELMAR_FAKE_WORKER_STDIN_LOG", stdinLog);
    ScopedEnv reply("VELMAR_FAKE_WORKER_REPLY", REPORT + R"(\n)");
    const auto before = std::chrono::system_clock::now();
    EXPECT_EQ(runner.masterData(request, true, std::nullopt), REPORT);
    EXPECT_EQ(runner.master(request, true).target, "streaming");
    EXPECT_EQ(runsIn(runLog), std::vector<std::vector<std::string>>{{"serve"}});  // one warm worker

    const std::string lines = readFile(stdinLog);
    const model::Json sent = model::parseJson(lines.substr(0, lines.find('\n')));
    EXPECT_EQ(sent["input"], "/music/song.wav");
    EXPECT_EQ(sent["output"], "/music/out.wav");
    EXPECT_EQ(sent["target"], "cd");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count();
    ASSERT_TRUE(sent["id"].is_number_integer());
    EXPECT_GE(sent["id"].get<std::int64_t>(), ms);
    EXPECT_LT(sent["id"].get<std::int64_t>(), ms + 60000);
}

TEST_F(MasterRenderTest, AWorkerThatNeverBecomesReadyFallsBackSilently) {
    ScopedEnv ready("VELMAR_FAKE_WORKER_READY", "nope\\n");
    EXPECT_EQ(runner.masterData(request, true, std::nullopt), REPORT);
    const auto runs = runsIn(runLog);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1], oneShotArguments());
}

TEST_F(MasterRenderTest, ANumberTheWorkerCannotTakeGoesStraightToTheOneShotRun) {
    request.limiterPushDB = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(runner.masterData(request, true, std::nullopt), REPORT);
    const auto runs = runsIn(runLog);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], oneShotArguments());
}

TEST_F(MasterRenderTest, WithoutWorkerOrWithVerificationOnlyTheOneShotRunStarts) {
    EXPECT_EQ(runner.masterData(request, false, std::nullopt), REPORT);
    SmartVerificationOptions verification;
    verification.allowed = {"tone"};
    verification.adaptiveJSON = "{}";
    runner.masterData(request, true, verification);
    const auto runs = runsIn(runLog);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], oneShotArguments());
    EXPECT_EQ(runs[1], oneShotArguments(verification));
    EXPECT_EQ(runs[1].front(), "smart-verify");
}

TEST_F(MasterRenderTest, AStemNamedInBytesThatAreNotUtf8ReachesTheEngineAsAPlainLinkToItsFile) {
    const std::string odd = scratch.file("Sn\xe4re.wav");
    std::ofstream(odd, std::ios::binary) << "RIFF";
    const std::string plain = scratch.file("Kick.wav");
    model::Stem kick;
    kick.url = model::fileURL(plain);
    kick.name = "Kick";
    model::Stem snare;
    snare.url = model::fileURL(odd);
    snare.name = "Snare";
    request.stems = model::RenderStems{2, model::StemSession::json({kick, snare})};
    ASSERT_TRUE(request.stems.engineJSON);
    EXPECT_EQ(runner.masterData(request, false, std::nullopt), REPORT);
    const auto runs = runsIn(runLog);
    ASSERT_EQ(runs.size(), 1u);
    const auto option = std::find(runs[0].begin(), runs[0].end(), "--stems");
    ASSERT_NE(option, runs[0].end());
    ASSERT_NE(option + 1, runs[0].end());
    const model::Json stems = model::parseJson(*(option + 1));
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_EQ(stems[0]["path"], plain);  // a UTF-8 name goes as it is
    const std::string given = stems[1]["path"].get<std::string>();
    EXPECT_NE(given, odd);
    EXPECT_EQ(std::filesystem::read_symlink(given).string(), odd);
    EXPECT_EQ(stems[1]["name"], "Snare");
}

TEST_F(MasterRenderTest, OneShotOutputThatIsNoReportIsBadOutput) {
    ScopedEnv notAReport("VELMAR_FAKE_STDOUT", R"({"id": 1, "error": "x", "trace": ""})");
    EXPECT_EQ(runner.masterData(request, false, std::nullopt), R"({"id": 1, "error": "x", "trace": ""})");
    try {
        runner.master(request, false);
        ADD_FAILURE() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::badJSON);
        EXPECT_EQ(error.value(), R"({"id": 1, "error": "x", "trace": ""})");
    }
}

TEST_F(MasterRenderTest, VerifySmartRunsOnceWithoutTheWorkerAndDecodesItsReport) {
    ScopedEnv report("VELMAR_FAKE_STDOUT",
                     R"({"status": "checked", "passages": 2, "tested": 3, "skipped": 0, "title": "Wider highs",)"
                     R"( "patch": {"high_width": 112.5}, "values": {"high_width": 105}, "confidence": {"width": 0.65},)"
                     R"( "concerns": ["Low end moves"], "evidence": []})");
    SmartVerificationOptions verification;
    verification.allowed = {"width"};
    const model::SmartVerificationReport got = runner.verifySmart(request, verification);
    EXPECT_EQ(runsIn(runLog), (std::vector<std::vector<std::string>>{oneShotArguments(verification)}));
    EXPECT_EQ(got.status, "checked");
    EXPECT_EQ(got.passages, 2);
    EXPECT_EQ(got.tested, 3);
    EXPECT_EQ(got.title, "Wider highs");
    EXPECT_EQ(got.patch, (std::map<std::string, double>{{"high_width", 112.5}}));
    EXPECT_EQ(got.confidence, (std::map<std::string, double>{{"width", 0.65}}));
    EXPECT_EQ(got.concerns, (std::vector<std::string>{"Low end moves"}));
    ASSERT_TRUE(got.values);
    EXPECT_EQ(*got.values, (std::map<std::string, double>{{"high_width", 105.0}}));

    ScopedEnv unavailable("VELMAR_FAKE_STDOUT",
                          R"({"status": "unavailable", "passages": 0, "tested": 0, "title": "No suitable passages to check",)"
                          R"( "patch": {}, "confidence": {}, "concerns": [], "evidence": []})");
    EXPECT_FALSE(runner.verifySmart(request, verification).values);

    ScopedEnv notAReport("VELMAR_FAKE_STDOUT", R"({"status": "checked", "patch": {"width": "wide"}})");
    try {
        runner.verifySmart(request, verification);
        ADD_FAILURE() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::badJSON);
    }
}

TEST_F(MasterRenderTest, OneShotFailureIsTheRunError) {
    ScopedEnv fail("VELMAR_FAKE_EXIT", "1");
    ScopedEnv errors("VELMAR_FAKE_STDERR", "ValueError: broken render\n");
    try {
        runner.masterData(request, false, std::nullopt);
        ADD_FAILURE() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::processFailed);
    }
}

// --- Against the engine built in this tree --------------------------------------------------

// Whether the engine in this tree runs `command` (it says so when a command is not built yet).
bool engineHas(const std::string& command, const test::ScratchFolder& scratch) {
    ChildProcessSpec spec;
    spec.program = test::enginePath();
    spec.arguments = command == "serve" ? std::vector<std::string>{"serve"}
                                        : std::vector<std::string>{command, scratch.file("none.wav"),
                                                                   scratch.file("none-out.wav")};
    spec.environment = currentEnvironment();
    spec.standardOutput = ChildStream::nullDevice();
    spec.standardError = ChildStream::pipe();
    const auto child = ChildProcess::start(spec);
    const std::string errors = child->readStandardErrorToEnd();
    child->wait();
    return errors.find("is not available in this build") == std::string::npos;
}

TEST(MasterRenderEndToEnd, OneShotAndWorkerReportsAreEqual) {
    test::ScratchFolder scratch;
    // A build without the command is a fault, not a reason to skip.
    ASSERT_TRUE(engineHas("master", scratch)) << "velmar-engine has no `master` command";
    const std::string song = scratch.file("song.wav");
    test::makeDemoSong(song, 4);
    EngineRunner runner(test::enginePath(), PrivateTempFolder::under(scratch.path()));
    const MasterRenderRequest request =
        makeMasterRenderRequest(model::LiveSettings{}, song, scratch.file("out.wav"), 0, 0.0, std::nullopt);

    const std::string oneShot = runner.masterData(request, false, std::nullopt);
    const model::MasterReport report = model::decode<model::MasterReport>(oneShot);
    EXPECT_EQ(report.target, "streaming");
    EXPECT_EQ(report.intensity, 1.0);
    EXPECT_EQ(test::readFacts(scratch.file("out.wav")).channels, 2);

    ASSERT_TRUE(engineHas("serve", scratch)) << "velmar-engine has no `serve` command";
    const auto viaWorker = [&](std::int64_t id) {
        const std::string json = model::writeJson(masterWorkerRequest(request, song, id));
        return model::decode<model::MasterReport>(runner.masterWorker().render(json, 90.0));
    };
    const model::MasterReport cold = viaWorker(1);
    const model::MasterReport warm = viaWorker(2);
    EXPECT_EQ(model::encode(cold), model::encode(report));
    EXPECT_EQ(model::encode(warm), model::encode(report));
    EXPECT_EQ(model::encode(runner.master(request, true)), model::encode(report));
}

}  // namespace
}  // namespace velmar::bridge
