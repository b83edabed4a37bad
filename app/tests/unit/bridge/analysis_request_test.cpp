// The analysis and noise-learning requests: their argument lists, the real engine's analysis
// of the demo song end to end (decoded record, engine text kept byte for byte), its readable
// failures, and the decoding failures that must reject a whole document.
#include <sndfile.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "unit/bridge/test_support.h"
#include "unit/comma_locale.h"

namespace velmar::bridge {
namespace analysis_request_test {

using model::SmartIntent;
using test::ScopedEnv;

const std::string MINIMAL_ANALYSIS =
    R"({"sample_rate": 44100, "duration_sec": 1.0, "channels": 2, "lufs": -14.0, "sample_peak_db": -1.0, )"
    R"("true_peak_db": -0.9, "crest_factor_db": 12.0, "correlation": 0.9, "spectral_balance": )"
    R"({"sub": 0, "low": 0, "low_mid": 0, "mid": 0, "high_mid": 0, "presence": 0, "air": 0}})"
    "\n";

EngineError engineErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EngineError& error) {
        return error;
    }
    ADD_FAILURE() << "the call did not fail with an EngineError";
    return EngineError::badJSON("(no failure)");
}

TEST(AnalysisRequest, ArgumentsAreTheTenItemsWithTheRevisionClamped) {
    const std::vector<std::pair<int, std::string>> revisions = {
        {INT_MIN, "1"}, {-3, "1"}, {0, "1"}, {1, "1"}, {2, "2"}, {3, "3"}, {7, "3"}, {INT_MAX, "3"}};
    for (const auto& [revision, text] : revisions) {
        EXPECT_EQ(EngineRunner::analyzeArguments("/music/My Song.wav", SmartIntent::competitive, revision),
                  (std::vector<std::string>{"analyze", "/music/My Song.wav", "--intent", "competitive",
                                            "--processing-revision", text, "--trim-start", "0.000", "--trim-end",
                                            "0.000"}))
            << revision;
    }
    EXPECT_EQ(EngineRunner::analyzeArguments("a.wav", SmartIntent::transparent, 1)[3], "transparent");
    EXPECT_EQ(EngineRunner::analyzeArguments("a.wav", SmartIntent::balanced, 1)[3], "balanced");
}

TEST(NoiseLearningRequest, ArgumentsCarryTheRegionWithFourDecimals) {
    EXPECT_EQ(EngineRunner::learnNoiseArguments("/in.wav", "/out/profile.json", 1.23456, 0.0),
              (std::vector<std::string>{"repair-learn-noise", "/in.wav", "/out/profile.json", "--start", "1.2346",
                                        "--end", "0.0000"}));
}

TEST(AnalysisRequest, NumbersStayPointDecimalUnderACommaLocale) {
    velmar::test::CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale could be set";
    EXPECT_EQ(EngineRunner::analyzeArguments("a.wav", SmartIntent::balanced, 2)[7], "0.000");
    EXPECT_EQ(EngineRunner::learnNoiseArguments("a.wav", "b", 2.5, 7.0)[4], "2.5000");
}

// Requests against the fake engine: what reaches the child and how its output is judged.
class FakeEngineRequest : public ::testing::Test {
protected:
    test::ScratchFolder scratch;
    PrivateTempFolder temp = PrivateTempFolder::under(scratch.path());
    EngineRunner runner{test::fakeEnginePath(), temp};
    std::string reportPath = scratch.file("report.txt");
};

TEST_F(FakeEngineRequest, NonNativeInputReachesTheEngineAsItsDecodedWavAndIsReused) {
    const std::string mp3 = scratch.file("song.mp3");
    ASSERT_EQ(test::runProgram("/usr/bin/ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                                   "sine=frequency=440:duration=0.5", "-c:a", "libmp3lame", mp3}),
              0);
    ScopedEnv out("VELMAR_FAKE_STDOUT", MINIMAL_ANALYSIS);
    ScopedEnv report("VELMAR_FAKE_REPORT", reportPath);
    runner.analyze(mp3, SmartIntent::balanced, 1);
    const std::vector<std::string> first = test::readReport(reportPath).args;
    runner.analyze(mp3, SmartIntent::balanced, 1);
    const std::vector<std::string> second = test::readReport(reportPath).args;
    ASSERT_EQ(first.size(), 10u);
    EXPECT_TRUE(std::regex_match(first[1], std::regex(temp.path() + "/velmar_decode_[0-9A-F-]{36}\\.wav"))) << first[1];
    EXPECT_TRUE(std::filesystem::exists(first[1]));
    EXPECT_EQ(second, first);
}

TEST_F(FakeEngineRequest, AnalysisMissingARequiredKeyIsBadJsonWithTheEnginesText) {
    const std::string noLufs = std::regex_replace(MINIMAL_ANALYSIS, std::regex(R"("lufs": -14.0, )"), "");
    ScopedEnv out("VELMAR_FAKE_STDOUT", noLufs);
    const EngineError error = engineErrorOf([&] { runner.analyze("/x/song.wav", SmartIntent::balanced, 1); });
    EXPECT_EQ(error.kind(), EngineError::Kind::badJSON);
    EXPECT_EQ(error.errorDescription(), "Could not parse engine output: " + noLufs);
}

TEST_F(FakeEngineRequest, EmptyOrNonUtf8OutputIsBadJson) {
    {
        const EngineError error = engineErrorOf([&] { runner.analyze("/x/song.wav", SmartIntent::balanced, 1); });
        EXPECT_EQ(error.errorDescription(), "Could not parse engine output: ");
    }
    ScopedEnv out("VELMAR_FAKE_STDOUT", "{\"a\": \"\xff\"}");
    const EngineError error = engineErrorOf([&] { runner.analyze("/x/song.wav", SmartIntent::balanced, 1); });
    EXPECT_EQ(error.kind(), EngineError::Kind::badJSON);
    EXPECT_EQ(error.value(), "");
}

TEST_F(FakeEngineRequest, AnalysisPrintedBeforeAFailureIsNeverDecoded) {
    ScopedEnv out("VELMAR_FAKE_STDOUT", MINIMAL_ANALYSIS);
    ScopedEnv err("VELMAR_FAKE_STDERR", "MemoryError\n");
    ScopedEnv exit("VELMAR_FAKE_EXIT", "1");
    const EngineError error = engineErrorOf([&] { runner.analyze("/x/song.wav", SmartIntent::balanced, 1); });
    EXPECT_EQ(error.kind(), EngineError::Kind::processFailed);
    EXPECT_STREQ(error.what(), "Engine error: MemoryError");
}

TEST_F(FakeEngineRequest, NoiseLearningSucceedsOnExitZeroWithNothingPrinted) {
    ScopedEnv report("VELMAR_FAKE_REPORT", reportPath);
    runner.learnNoise("/music/a.flac", scratch.file("profile.json"), 0.5, 2.25);
    EXPECT_EQ(test::readReport(reportPath).args,
              (std::vector<std::string>{"repair-learn-noise", "/music/a.flac", scratch.file("profile.json"), "--start",
                                        "0.5000", "--end", "2.2500"}));
    ScopedEnv err("VELMAR_FAKE_STDERR", "ValueError: The selected region is silent.\n");
    ScopedEnv exit("VELMAR_FAKE_EXIT", "1");
    const EngineError error = engineErrorOf([&] { runner.learnNoise("/music/a.flac", "/tmp/p.json", 0, 0); });
    EXPECT_STREQ(error.what(), "Engine error: The selected region is silent.");
}

// The real engine built in this tree.
class RealEngineRequest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new test::ScratchFolder();
        test::makeDemoSong(folder->file("demo.wav"), 10);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static test::ScratchFolder* folder;
    // What the engine prints for a balanced analysis of the demo song at revision 2 (its runs are
    // deterministic): run once for the suite, as every test that needs it asks the same.
    static const std::string& printedDemoAnalysis() {
        static const std::string text = [] {
            const PrivateTempFolder own = PrivateTempFolder::under(folder->path());
            return EngineRunner{test::enginePath(), own}.run(
                EngineRunner::analyzeArguments(folder->file("demo.wav"), SmartIntent::balanced, 2));
        }();
        return text;
    }

    PrivateTempFolder temp = PrivateTempFolder::under(folder->path());
    EngineRunner runner{test::enginePath(), temp};
    std::string demo = folder->file("demo.wav");
};
test::ScratchFolder* RealEngineRequest::folder = nullptr;

TEST_F(RealEngineRequest, DemoSongAnalysisDecodesAndKeepsTheEnginesTextUntouched) {
    const model::EngineDocument<model::Analysis> document = runner.analyze(demo, SmartIntent::balanced, 2);
    // The kept text is exactly what the engine prints for these arguments (its runs are
    // deterministic), not a re-encoding of the record.
    EXPECT_EQ(document.text, printedDemoAnalysis());

    const nlohmann::ordered_json printed = nlohmann::ordered_json::parse(document.text);
    const model::Analysis& analysis = document.record;
    EXPECT_EQ(analysis.sampleRate, printed["sample_rate"].get<int>());
    EXPECT_EQ(analysis.channels, 2);
    EXPECT_EQ(analysis.durationSec, printed["duration_sec"].get<double>());
    EXPECT_EQ(analysis.lufs, printed["lufs"].get<double>());
    EXPECT_EQ(analysis.spectralBalance.air, printed["spectral_balance"]["air"].get<double>());
    EXPECT_FALSE(analysis.bandCorrelations.has_value());
    EXPECT_FALSE(analysis.aiAdvisory.has_value());
    EXPECT_FALSE(analysis.musicContext.has_value());
    EXPECT_FALSE(analysis.toneTarget.has_value());
    ASSERT_TRUE(analysis.decisionFocus.has_value());
    EXPECT_TRUE(analysis.decisionFocus->bandCorrelations.has_value());
    ASSERT_TRUE(analysis.decisionSections.has_value());
    EXPECT_EQ(analysis.decisionSections->size(), printed["decision_sections"].size());
    ASSERT_TRUE(analysis.tonalPlan.has_value());
    std::vector<std::string> bandIds;
    for (const model::TonalPlanBand& band : analysis.tonalPlan->bands) bandIds.push_back(band.id);
    EXPECT_EQ(bandIds, (std::vector<std::string>{"hp", "ls", "lm", "m", "pr", "hm", "hs", "lp"}));
    ASSERT_TRUE(analysis.suggestion.has_value());
    const model::Suggestion& suggestion = *analysis.suggestion;
    EXPECT_EQ(suggestion.preset, printed["suggestion"]["preset"].get<std::string>());
    EXPECT_EQ(suggestion.target, "cd");
    EXPECT_EQ(suggestion.intent, "balanced");
    ASSERT_TRUE(suggestion.dynEqResponse.has_value());
    EXPECT_EQ(suggestion.dynEqResponse->size(), 6u);
    EXPECT_GE(suggestion.observations.size(), 2u);

    // The record's own encoding drops what it does not model; only the text keeps it.
    const model::Json reencoded = model::parseJson(model::encode(analysis));
    for (const char* key : {"rms_db", "loudness_range", "_processing_revision", "_source_trim_start"}) {
        EXPECT_EQ(printed.count(key), 1u) << key;
        EXPECT_EQ(reencoded.count(key), 0u) << key;
    }
    EXPECT_EQ(printed["suggestion"].count("style_curve"), 1u);
    EXPECT_EQ(reencoded["suggestion"].count("style_curve"), 0u);
    EXPECT_EQ(model::decode<model::Analysis>(model::encode(analysis)), analysis);
}

TEST_F(RealEngineRequest, SilentInputGivesTheNoAudibleSignalMessage) {
    const std::string silent = folder->file("silent.wav");
    test::writeAudio(silent, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100, [](long, int) { return 0.0f; });
    const EngineError error = engineErrorOf([&] { runner.analyze(silent, SmartIntent::balanced, 1); });
    EXPECT_EQ(error.kind(), EngineError::Kind::processFailed);
    EXPECT_STREQ(error.what(),
                 "Engine error: The selected audio contains no audible signal. Check that the source file was "
                 "exported with audio, then try again.");
}

TEST_F(RealEngineRequest, FileThatIsNotAudioGivesTheUnreadableFormatMessage) {
    const std::string notAudio = folder->file("notes.wav");
    { std::ofstream(notAudio) << "plain text\n"; }
    const EngineError error = engineErrorOf([&] { runner.analyze(notAudio, SmartIntent::balanced, 1); });
    EXPECT_STREQ(error.what(), "Engine error: This file is not in an audio format Velmar can read, or it is damaged.");
}

TEST_F(RealEngineRequest, ResponseWordOutsideItsEnumerationFailsTheWholeDocument) {
    nlohmann::ordered_json changed = nlohmann::ordered_json::parse(printedDemoAnalysis());
    changed["suggestion"]["dyneq_response"][1] = "medium";
    const std::string changedFile = folder->file("changed.json");
    { std::ofstream(changedFile, std::ios::binary) << changed.dump() << "\n"; }

    test::ScratchFolder scratch;
    const EngineRunner fake(test::fakeEnginePath(), PrivateTempFolder::under(scratch.path()));
    ScopedEnv out("VELMAR_FAKE_STDOUT_FILE", changedFile);
    const EngineError error = engineErrorOf([&] { fake.analyze(demo, SmartIntent::balanced, 1); });
    EXPECT_EQ(error.kind(), EngineError::Kind::badJSON);
    EXPECT_EQ(error.value(), changed.dump() + "\n");

    // The same word in a list that takes any text decodes.
    changed["suggestion"]["dyneq_response"][1] = "fast";
    changed["suggestion"]["dyneq_type"][1] = "medium";
    { std::ofstream(changedFile, std::ios::binary) << changed.dump() << "\n"; }
    EXPECT_EQ(fake.analyze(demo, SmartIntent::balanced, 1).record.suggestion->dynEqType->at(1), "medium");
}

TEST_F(RealEngineRequest, NoiseProfileIsLearnedByTheEngine) {
    const std::string profile = folder->file("noise-profile.json");
    runner.learnNoise(demo, profile, 0.0, 0.0);
    ASSERT_TRUE(std::filesystem::exists(profile));
    std::ifstream in(profile, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"floors\""), std::string::npos) << text.substr(0, 200);
}

}  // namespace
}  // namespace velmar::bridge
