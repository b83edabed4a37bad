// The Smart Analysis run on the model against the fake engine: what the engine is asked, the
// progress on the manual clock, the texts of each ending, the two source checks, cancelling and
// superseding a run, playback around it; then the levers (guided styles, presets, intent, Smart
// boundaries, Sound Context).
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "document/smart/smart_analysis.h"
#include "model/records/record.h"
#include "settings/style_tables.h"
#include "unit/comma_locale.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace smart_analysis_test {

using namespace workflow_fixture;
using bridge::test::ScopedEnv;

struct Counts {
    int reviewCancels = 0;
    int smartChecks = 0;
    int artifactScans = 0;
};

class RunModel final : public AppModel {
public:
    RunModel(AppModelServices services, std::shared_ptr<Counts> counts)
        : AppModel(std::move(services)), counts_(std::move(counts)) {}

protected:
    void cancelReviewAndSmartCheck() override { ++counts_->reviewCancels; }
    void startSmartCheck() override { ++counts_->smartChecks; }
    void scanArtifacts() override { ++counts_->artifactScans; }

private:
    std::shared_ptr<Counts> counts_;
};

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The engine runs of a run log, each as its argument list.
std::vector<std::vector<std::string>> runsOf(const std::string& log) {
    std::vector<std::vector<std::string>> runs;
    std::istringstream lines(readText(log));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> args;
        std::string arg;
        for (const char c : line) {
            if (c == '\x1f') {
                args.push_back(arg);
                arg.clear();
            } else {
                arg += c;
            }
        }
        args.push_back(arg);
        runs.push_back(args);
    }
    return runs;
}

size_t runsNamed(const std::string& log, const std::string& command) {
    size_t n = 0;
    for (const auto& run : runsOf(log)) n += !run.empty() && run[0] == command ? 1 : 0;
    return n;
}

// An engine analysis of a quiet, balanced song whose suggestion names `intentWord`.
std::string analysisText(const std::optional<std::string>& intentWord) {
    model::Analysis a;
    a.sampleRate = 48000;
    a.durationSec = 0.1;
    a.channels = 2;
    a.lufs = -20.0;
    a.samplePeakDB = -6.0;
    a.truePeakDB = -5.8;
    a.crestFactorDB = 12.0;
    a.correlation = 0.9;
    model::Suggestion s;
    s.preset = "universal";
    s.presetLabel = "Universal";
    s.target = "streaming";
    s.intent = intentWord;
    s.inputGainDB = 1.5;
    s.drive = 0.25;
    a.suggestion = s;
    return model::encode(a) + "\n";
}

class SmartAnalysisTest : public WorkflowTest {
protected:
    RunModel& make(const std::string& program = bridge::test::fakeEnginePath()) {
        AppModelServices s = services(program);
        s.smartAnalysis = standardSmartAnalysis();
        s.personalizationFile = scratch.file("SmartPreferences.json");
        model.reset();
        run = std::make_unique<RunModel>(std::move(s), counts);
        settle();  // the presets load has run: later engine runs are the analysis'
        return *run;
    }
    void TearDown() override {
        if (run && run->isAnalyzing()) run->cancelAnalyze(true);
        run.reset();
        WorkflowTest::TearDown();
    }
    // A song loaded neutral, so that a test starts the analysis itself.
    RunModel& loadedNeutral(const std::string& name = "Song.wav") {
        RunModel& m = run ? *run : make();
        song = scratch.file(name);
        writeSong(song, 0.3);
        m.load(song, std::nullopt, std::nullopt, false);
        return m;
    }
    // Waits for the run's end: its result or failure, then the settling after a result.
    bool analysed() {
        if (!waitUntil([&] { return !run->isAnalyzing() || run->analyzeProgress() == 1.0; })) return false;
        clock.advanceMs(300);
        return !run->isAnalyzing();
    }

    // A model on the scripted `engine` with a song loaded, its analysis just started.
    RunModel& analysingWith(const std::string& engine) {
        std::filesystem::permissions(engine, std::filesystem::perms::owner_all);
        RunModel& m = make(engine);
        song = scratch.file("Song.wav");
        writeSong(song, 0.3);
        m.load(song, std::nullopt, std::nullopt, false);
        m.analyzeAudio();
        return m;
    }
    // The reports the scripted engines answer the two checks with (a 1.25 ms delay, 7 clipped
    // samples), and the analysis they answer with, each in its own file.
    void writeCheckReports() {
        model::AlignmentReport alignment;
        alignment.delayMs = 1.25;
        model::SourceCheckReport source;
        source.clippedSamples = 7;
        writeText(scratch.file("analysis.json"), analysisText("balanced"));
        writeText(scratch.file("alignment.json"), model::encode(alignment));
        writeText(scratch.file("source.json"), model::encode(source));
    }

    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
    std::unique_ptr<RunModel> run;
    std::string song;
    std::string log = scratch.file("runs.log");
    std::string output = scratch.file("analysis.json");
};

TEST_F(SmartAnalysisTest, TheEngineMeasuresTheWholeSongAtTheHeldRevision) {
    struct Case {
        model::SmartIntent intent;
        int revision;
        const char* revisionText;
        const char* status;
        bool commaLocale;
    };
    const Case cases[] = {
        {model::SmartIntent::balanced, 5, "3", "Analyzing Song.wav\u2026 (Balanced)", false},
        {model::SmartIntent::transparent, 0, "1", "Analyzing Song.wav\u2026 (Gentle)", false},
        {model::SmartIntent::competitive, 2, "2", "Analyzing Song.wav\u2026 (Bold)", true},
    };
    writeText(output, analysisText("balanced"));
    ScopedEnv out("VELMAR_FAKE_STDOUT_FILE", output);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revisionText);
        std::optional<velmar::test::CommaLocale> comma;
        if (c.commaLocale) {
            comma.emplace();
            if (!comma->active()) continue;
        }
        RunModel& m = loadedNeutral();
        std::filesystem::remove(log);
        ScopedEnv runLog("VELMAR_FAKE_RUN_LOG", log);
        m.setSmartIntent(c.intent);
        m.settings().setProcessingRevision(c.revision);
        m.analyzeAudio();
        EXPECT_EQ(m.status(), c.status);
        EXPECT_TRUE(m.isAnalyzing());
        EXPECT_DOUBLE_EQ(m.analyzeProgress(), 0.02);
        ASSERT_TRUE(analysed());
        // The source checks run beside the analysis, so the log's order between them is open.
        const auto runs = runsOf(log);
        const auto analyze =
            std::find_if(runs.begin(), runs.end(), [](const auto& r) { return !r.empty() && r[0] == "analyze"; });
        ASSERT_NE(analyze, runs.end());
        EXPECT_EQ(*analyze, (std::vector<std::string>{"analyze", song, "--intent", std::string(model::word(c.intent)),
                                                          "--processing-revision", c.revisionText, "--trim-start",
                                                          "0.000", "--trim-end", "0.000"}));
        EXPECT_EQ(runsNamed(log, "analyze"), 1u);
    }
}

TEST_F(SmartAnalysisTest, ProgressFollowsTheEstimateAndNothingStartsASecondRun) {
    RunModel& m = make();
    // 40 s of silence, small: mono at 8 kHz.
    song = scratch.file("Long.wav");
    bridge::test::writeAudio(song, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 40 * 8000, [](long, int) { return 0.0f; });
    m.load(song, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return std::abs(m.realtimePlayer().duration() - 40.0) < 1e-6; }));
    ScopedEnv hang("VELMAR_FAKE_HANG", "1");
    m.analyzeAudio();
    const auto handle = m.work().process(WorkProcess::analysisProcessHandle);
    ASSERT_TRUE(handle);
    EXPECT_DOUBLE_EQ(m.analyzeProgress(), 0.02);
    clock.advanceMs(1000);
    EXPECT_DOUBLE_EQ(m.analyzeProgress(), 0.5);  // 1 s of a 2 s estimate (0.05 × 40 s)
    clock.advanceMs(920);                        // the first tick from 1.9 s on
    EXPECT_DOUBLE_EQ(m.analyzeProgress(), 0.95);
    const std::string status = m.status();
    m.analyzeAudio();
    EXPECT_EQ(m.work().process(WorkProcess::analysisProcessHandle), handle);
    EXPECT_EQ(m.status(), status);
    clock.advanceMs(5000);
    EXPECT_DOUBLE_EQ(m.analyzeProgress(), 0.95);
}

TEST_F(SmartAnalysisTest, CancellingStopsTheEngineAndLeavesTheControls) {
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        RunModel& m = loadedNeutral();
        // Only the analysis's child writes the report (the checks, which run beside it, would
        // rewrite the same file); a cancel ending the checks is its own test below.
        model::SmartAnalysisPermissions permissions;
        permissions.suggestRepairs = false;
        m.setSmartAnalysisPermissions(permissions);
        const std::string report = scratch.file("report.txt");
        std::filesystem::remove(report);
        const std::vector<model::EQBandParam> bands = m.settings().eqBands();
        const double drive = m.settings().drive();
        {
            ScopedEnv hang("VELMAR_FAKE_HANG", "1");
            ScopedEnv reportTo("VELMAR_FAKE_REPORT", report);
            m.analyzeAudio();
            ASSERT_TRUE(waitUntil([&] {
                const std::string text = readText(report);
                return text.find("\npid ") != std::string::npos && text.back() == '\n';
            }));
        }
        const std::string text = readText(report);
        const int pid = std::stoi(text.substr(text.find("\npid ") + 5));
        clock.advanceMs(200);
        m.cancelAnalyze(quiet);
        EXPECT_FALSE(m.isAnalyzing());
        EXPECT_EQ(m.analyzeProgress(), 0.0);
        EXPECT_EQ(m.status(), quiet ? "Analyzing Song.wav\u2026 (Balanced)" : "Analysis cancelled.");
        EXPECT_FALSE(m.work().task(WorkTask::analysisTask));
        EXPECT_FALSE(m.work().process(WorkProcess::analysisProcessHandle));
        ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
        settle();
        clock.advanceMs(1000);
        EXPECT_FALSE(m.errorMessage());
        EXPECT_EQ(m.settings().eqBands(), bands);
        EXPECT_EQ(m.settings().drive(), drive);
        EXPECT_FALSE(m.settings().analysis());
        EXPECT_EQ(m.analyzeProgress(), 0.0);
    }
}

TEST_F(SmartAnalysisTest, ADenseSuggestionEndsBoldAndTheSettleRefusesANewRun) {
    writeText(output, analysisText("dense"));
    ScopedEnv out("VELMAR_FAKE_STDOUT_FILE", output);
    RunModel& m = loadedNeutral();
    ScopedEnv runLog("VELMAR_FAKE_RUN_LOG", log);
    m.setSmartIntent(model::SmartIntent::transparent);
    m.analyzeAudio();
    EXPECT_EQ(m.status(), "Analyzing Song.wav\u2026 (Gentle)");
    ASSERT_TRUE(waitUntil([&] { return m.analyzeProgress() == 1.0; }));
    EXPECT_EQ(m.status(), "Analyzed (Bold). Smart settings applied. Live monitoring ready.");
    EXPECT_EQ(m.smartIntent(), model::SmartIntent::competitive);
    EXPECT_EQ(m.settings().inputGainDB(), 1.5);
    EXPECT_EQ(m.settings().drive(), 0.25);
    ASSERT_TRUE(m.settings().analysis());
    ASSERT_TRUE(m.settings().analysis()->aiAdvisory);
    EXPECT_EQ(m.settings().analysis()->aiAdvisory->source, model::SmartAIAdvisorySource::rulesOnly);
    ASSERT_TRUE(m.analysisRawJSON());
    EXPECT_NE(m.analysisRawJSON()->find("\"rules_only\""), std::string::npos);
    EXPECT_TRUE(m.analysisCompletedAt());
    EXPECT_TRUE(m.hasCapturedSmartRecommendation());
    EXPECT_FALSE(m.isSessionDirty());
    // Still settling: a new run is refused, and nothing follows yet.
    EXPECT_TRUE(m.isAnalyzing());
    m.analyzeAudio();
    EXPECT_EQ(counts->smartChecks, 0);
    clock.advanceMs(250);
    EXPECT_TRUE(m.isAnalyzing());
    clock.advanceMs(20);
    EXPECT_FALSE(m.isAnalyzing());
    EXPECT_EQ(counts->smartChecks, 1);
    EXPECT_EQ(counts->artifactScans, 1);
    EXPECT_EQ(counts->reviewCancels, 1);
    settle();
    EXPECT_EQ(runsNamed(log, "analyze"), 1u);
    // The checks ran on the song (the fake's answer is no report, so none is stored).
    EXPECT_EQ(runsNamed(log, "repair-analyze-alignment"), 1u);
    EXPECT_EQ(runsNamed(log, "repair-source-check"), 1u);
    EXPECT_FALSE(m.settings().alignmentReport());
}

TEST_F(SmartAnalysisTest, ARestoredSessionKeepsItsSettingsAndStartsNoSmartCheck) {
    writeText(output, analysisText("balanced"));
    ScopedEnv out("VELMAR_FAKE_STDOUT_FILE", output);
    RunModel& m = make();
    model::CustomPresetSettings stored = m.currentCustomPresetSettings();
    stored.drive = 0.8;
    song = scratch.file("Song.wav");
    writeSong(song, 0.3);
    m.setActiveCustomPresetID(model::Uuid::random());
    m.load(song, stored, std::nullopt, true);
    EXPECT_TRUE(m.isInitialProcessing());
    ASSERT_TRUE(waitUntil([&] { return m.analyzeProgress() == 1.0; }));
    EXPECT_EQ(m.status(), "Session restored. Smart settings applied.");
    EXPECT_EQ(m.settings().drive(), 0.8);
    EXPECT_FALSE(m.activeCustomPresetID());
    EXPECT_FALSE(m.isCustomPresetModified());
    clock.advanceMs(300);
    EXPECT_FALSE(m.isAnalyzing());
    EXPECT_FALSE(m.isInitialProcessing());
    EXPECT_EQ(counts->smartChecks, 0);
}

TEST_F(SmartAnalysisTest, WithoutRepairSuggestionsNoCheckRunsAndOldReportsStay) {
    writeText(output, analysisText("balanced"));
    ScopedEnv out("VELMAR_FAKE_STDOUT_FILE", output);
    RunModel& m = loadedNeutral();
    model::SmartAnalysisPermissions permissions;
    permissions.suggestRepairs = false;
    m.setSmartAnalysisPermissions(permissions);
    model::AlignmentReport earlier;
    earlier.delayMs = 3.0;
    m.settings().setAlignmentReport(earlier);
    m.settings().setAlignmentReportSource(std::string("/earlier.wav"));
    ScopedEnv runLog("VELMAR_FAKE_RUN_LOG", log);
    m.analyzeAudio();
    ASSERT_TRUE(waitUntil([&] { return m.analyzeProgress() == 1.0; }));
    clock.advanceMs(300);
    EXPECT_FALSE(m.isAnalyzing());
    settle();
    EXPECT_EQ(runsNamed(log, "analyze"), 1u);
    EXPECT_EQ(runsOf(log).size(), 1u);
    EXPECT_EQ(counts->artifactScans, 0);
    EXPECT_EQ(counts->smartChecks, 1);
    ASSERT_TRUE(m.settings().alignmentReport());
    EXPECT_EQ(m.settings().alignmentReport()->delayMs, 3.0);
    EXPECT_EQ(m.settings().alignmentReportSource(), std::optional<std::string>("/earlier.wav"));
}

TEST_F(SmartAnalysisTest, TheReportsChangeOnlyWhenBothChecksSucceed) {
    writeCheckReports();
    struct Case {
        bool sourceSucceeds;
        bool replaced;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.sourceSucceeds);
        // An engine that answers each request from its own file (the source check fails when asked).
        const std::string engine = scratch.file(c.sourceSucceeds ? "engine-both" : "engine-one");
        writeText(engine, "#!/bin/sh\ncase \"$1\" in\n"
                          "analyze) exec /bin/cat '" + scratch.file("analysis.json") + "';;\n"
                          "repair-analyze-alignment) exec /bin/cat '" + scratch.file("alignment.json") + "';;\n"
                          "repair-source-check) " +
                              (c.sourceSucceeds ? "exec /bin/cat '" + scratch.file("source.json") + "'" : "exit 1") +
                              ";;\nesac\necho '[]'\n");
        std::filesystem::permissions(engine, std::filesystem::perms::owner_all);
        run.reset();
        RunModel& m = make(engine);
        song = scratch.file("Song.wav");
        writeSong(song, 0.3);
        m.load(song, std::nullopt, std::nullopt, false);
        m.analyzeAudio();
        ASSERT_TRUE(waitUntil([&] { return m.analyzeProgress() == 1.0; }));
        EXPECT_EQ(m.status(), "Analyzed (Balanced). Smart settings applied. Live monitoring ready.");
        if (c.replaced) {
            ASSERT_TRUE(m.settings().alignmentReport());
            EXPECT_EQ(m.settings().alignmentReport()->delayMs, 1.25);
            ASSERT_TRUE(m.settings().sourceCheckReport());
            EXPECT_EQ(m.settings().sourceCheckReport()->clippedSamples, 7);
            EXPECT_EQ(m.settings().alignmentReportSource(), std::optional<std::string>(song));
            EXPECT_EQ(m.settings().sourceCheckSource(), std::optional<std::string>(song));
        } else {
            EXPECT_FALSE(m.settings().alignmentReport());
            EXPECT_FALSE(m.settings().sourceCheckReport());
        }
    }
}

// The checks read only the song, so they start beside the analysis rather than after it, and
// run behind it: the analysis here ends only once both checks have started (or after 10 s).
TEST_F(SmartAnalysisTest, TheChecksStartBesideTheAnalysisAndRunBehindIt) {
    writeCheckReports();
    const std::string order = scratch.file("order.log");
    const std::string started = scratch.file("source.started");
    const std::string engine = scratch.file("engine-order");
    writeText(engine, "#!/bin/sh\nlog='" + order + "'\ncase \"$1\" in\n"
                      "analyze) echo \"analyze-start $(/usr/bin/nice)\" >>\"$log\"; i=0\n"
                      "  while [ ! -e '" + started + "' ] && [ $i -lt 1000 ]; do /bin/sleep 0.01; i=$((i+1)); done\n"
                      "  echo analyze-end >>\"$log\"; exec /bin/cat '" + scratch.file("analysis.json") + "';;\n"
                      "repair-analyze-alignment) echo \"alignment-start $(/usr/bin/nice)\" >>\"$log\"\n"
                      "  exec /bin/cat '" + scratch.file("alignment.json") + "';;\n"
                      "repair-source-check) echo \"source-start $(/usr/bin/nice)\" >>\"$log\"; : >'" + started + "'\n"
                      "  exec /bin/cat '" + scratch.file("source.json") + "';;\n"
                      "esac\necho '[]'\n");
    RunModel& m = analysingWith(engine);
    ASSERT_TRUE(analysed());

    // Each line: the event and, for a start, the nice value the child ran at.
    std::map<std::string, std::pair<size_t, int>> events;
    std::istringstream lines(readText(order));
    size_t at = 0;
    for (std::string line; std::getline(lines, line); ++at) {
        const size_t gap = line.find(' ');
        events[line.substr(0, gap)] = {at, gap == std::string::npos ? 0 : std::stoi(line.substr(gap + 1))};
    }
    ASSERT_EQ(events.size(), 4u) << readText(order);
    EXPECT_LT(events["alignment-start"].first, events["analyze-end"].first);
    EXPECT_LT(events["source-start"].first, events["analyze-end"].first);
    const int analyzeNice = events["analyze-start"].second;
    for (const char* check : {"alignment-start", "source-start"}) {
        SCOPED_TRACE(check);
        if (analyzeNice < 19) {
            EXPECT_GT(events[check].second, analyzeNice);
        }
    }
    // Started early, their reports are stored with the result as before.
    ASSERT_TRUE(m.settings().alignmentReport());
    EXPECT_EQ(m.settings().alignmentReport()->delayMs, 1.25);
    ASSERT_TRUE(m.settings().sourceCheckReport());
    EXPECT_EQ(m.settings().sourceCheckReport()->clippedSamples, 7);
}

// A check that answered before the run was cancelled is dropped with the run, and a check still
// running is ended with it.
TEST_F(SmartAnalysisTest, ACancelledRunStoresNoReportAndEndsItsChecks) {
    model::AlignmentReport alignment;
    alignment.delayMs = 1.25;
    writeText(scratch.file("alignment.json"), model::encode(alignment));
    const std::string sourcePid = scratch.file("source.pid");
    const std::string engine = scratch.file("engine-cancel");
    writeText(engine, "#!/bin/sh\ncase \"$1\" in\n"
                      "analyze) exec /bin/sleep 30;;\n"
                      "repair-analyze-alignment) exec /bin/cat '" + scratch.file("alignment.json") + "';;\n"
                      "repair-source-check) echo $$ >'" + sourcePid + "'; exec /bin/sleep 30;;\n"
                      "esac\necho '[]'\n");
    RunModel& m = analysingWith(engine);
    // The source check starts only after the alignment check has answered.
    ASSERT_TRUE(waitUntil([&] {
        const std::string text = readText(sourcePid);
        return !text.empty() && text.back() == '\n';
    }));
    const int pid = std::stoi(readText(sourcePid));
    EXPECT_FALSE(m.settings().alignmentReport());
    m.cancelAnalyze(false);
    EXPECT_EQ(m.status(), "Analysis cancelled.");
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
    settle();
    clock.advanceMs(1000);
    EXPECT_FALSE(m.settings().alignmentReport());
    EXPECT_FALSE(m.settings().sourceCheckReport());
    EXPECT_FALSE(m.settings().analysis());
}

TEST_F(SmartAnalysisTest, BadOutputFailsWithTheEngineTextAndPlaybackStaysPaused) {
    ScopedEnv out("VELMAR_FAKE_STDOUT", "not an analysis");
    RunModel& m = loadedNeutral();
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().duration() > 0.0; }));
    m.realtimePlayer().play();
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().isPlaying(); }));
    m.analyzeAudio();
    EXPECT_FALSE(m.realtimePlayer().isPlaying());
    ASSERT_TRUE(analysed());
    EXPECT_EQ(m.errorMessage(), std::optional<std::string>("Could not parse engine output: not an analysis"));
    EXPECT_EQ(m.status(), "Analysis failed.");
    EXPECT_FALSE(m.isInitialProcessing());
    EXPECT_FALSE(m.settings().analysis());
    clock.advanceMs(500);
    EXPECT_FALSE(m.realtimePlayer().isPlaying());
    EXPECT_EQ(counts->smartChecks, 0);
}

TEST_F(SmartAnalysisTest, PlaybackPausedForARunResumesAfterItsSuccess) {
    writeText(output, analysisText("balanced"));
    ScopedEnv out("VELMAR_FAKE_STDOUT_FILE", output);
    RunModel& m = loadedNeutral();
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().duration() > 0.0; }));
    m.realtimePlayer().play();
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().isPlaying(); }));
    m.analyzeAudio();
    EXPECT_FALSE(m.realtimePlayer().isPlaying());
    ASSERT_TRUE(waitUntil([&] { return m.analyzeProgress() == 1.0; }));
    EXPECT_FALSE(m.realtimePlayer().isPlaying());
    clock.advanceMs(300);
    EXPECT_TRUE(m.realtimePlayer().isPlaying());
    m.realtimePlayer().pause();
}

TEST_F(SmartAnalysisTest, AnotherSongDuringARunNeverReceivesItsResult) {
    writeText(output, analysisText("dense"));
    ScopedEnv out("VELMAR_FAKE_STDOUT_FILE", output);
    RunModel& m = loadedNeutral();
    {
        ScopedEnv slow("VELMAR_FAKE_SLEEP_MS", "300");
        m.analyzeAudio();
    }
    const std::string next = scratch.file("Next.wav");
    writeSong(next, 0.2);
    m.load(next, std::nullopt, std::nullopt, false);
    EXPECT_FALSE(m.isAnalyzing());
    // The abandoned run ends on the pool and its answer lands; the new song reaches the live
    // engine on a thread of its own, which the pool's end does not wait for.
    settle();
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().masteredReady(); }));
    clock.advanceMs(1000);
    EXPECT_EQ(m.status(), "Loaded without Smart Analysis. Live monitoring ready.");
    EXPECT_FALSE(m.errorMessage());
    EXPECT_FALSE(m.settings().analysis());
    EXPECT_EQ(m.smartIntent(), model::SmartIntent::balanced);
}

TEST_F(SmartAnalysisTest, CancellingTheFirstProcessingReturnsToTheImportScreen) {
    RunModel& m = make();
    song = scratch.file("Song.wav");
    writeSong(song, 0.3);
    ScopedEnv hang("VELMAR_FAKE_HANG", "1");
    m.load(song, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(m.isAnalyzing());
    ASSERT_TRUE(m.isInitialProcessing());
    m.cancelInitialProcessing();
    EXPECT_FALSE(m.isAnalyzing());
    EXPECT_FALSE(m.isInitialProcessing());
    EXPECT_FALSE(m.inputURL());
    EXPECT_NE(m.status(), "Analysis cancelled.");
    settle();
    EXPECT_FALSE(m.errorMessage());
}

class AlertRecorder final : public Prompter {
public:
    void alert(const std::string& title, const std::string& message) override { alerts.emplace_back(title, message); }
    std::vector<std::pair<std::string, std::string>> alerts;
};

// The first analysis of a song just opened fails: nothing of the song is usable, so the window
// goes back to the import screen and says why (status, error and an alert); nothing waits for a
// master, nothing can be exported or saved. A later run that fails keeps the song (above).
TEST_F(SmartAnalysisTest, AFailedFirstAnalysisClosesTheSongAndSaysWhy) {
    AlertRecorder prompter;
    AppModelServices s = services(bridge::test::fakeEnginePath());
    s.smartAnalysis = standardSmartAnalysis();
    s.personalizationFile = scratch.file("SmartPreferences.json");
    s.prompter = &prompter;
    model.reset();
    run = std::make_unique<RunModel>(std::move(s), counts);
    settle();
    RunModel& m = *run;
    song = scratch.file("Song.wav");
    writeSong(song, 0.3);
    ScopedEnv err("VELMAR_FAKE_STDERR", "LibsndfileError: Error opening 'Song.wav': System error.");
    ScopedEnv exit("VELMAR_FAKE_EXIT", "1");
    m.load(song, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(m.isInitialProcessing());
    ASSERT_TRUE(analysed());
    settle();
    const std::string reason = "Engine error: This file could not be opened. It may have been moved, renamed, or deleted.";
    EXPECT_FALSE(m.isInitialProcessing());
    EXPECT_FALSE(m.inputURL());
    EXPECT_FALSE(m.isSessionDirty());
    EXPECT_FALSE(m.settings().analysis());
    EXPECT_EQ(m.status(), "Analysis failed.");
    EXPECT_EQ(m.errorMessage(), std::optional<std::string>(reason));
    ASSERT_EQ(prompter.alerts.size(), 1u);
    EXPECT_EQ(prompter.alerts[0], std::make_pair(std::string("Analysis failed."), reason));
    clock.advanceMs(5000);  // no master is ever asked for
    settle();
    EXPECT_FALSE(m.inputURL());
    EXPECT_FALSE(m.isWorking());
    EXPECT_EQ(counts->smartChecks, 0);
}

TEST_F(SmartAnalysisTest, TheDemoSongThroughTheRealEngineIsAnalysedOnTheRules) {
    RunModel& m = make(bridge::test::enginePath());
    song = scratch.file("Demo Song.wav");
    bridge::test::makeDemoSong(song, 3);
    m.load(song, std::nullopt, std::nullopt, true);
    EXPECT_EQ(m.status(), "Analyzing Demo Song.wav\u2026 (Balanced)");
    ASSERT_TRUE(analysed());
    EXPECT_FALSE(m.errorMessage());
    EXPECT_EQ(m.status(), "Analyzed (Balanced). Smart settings applied. Live monitoring ready.");
    ASSERT_TRUE(m.settings().analysis());
    ASSERT_TRUE(m.settings().analysis()->aiAdvisory);
    EXPECT_EQ(m.settings().analysis()->aiAdvisory->source, model::SmartAIAdvisorySource::rulesOnly);
    EXPECT_FALSE(m.isInitialProcessing());
    // Both checks answered on the real engine.
    EXPECT_TRUE(m.settings().alignmentReport());
    EXPECT_TRUE(m.settings().sourceCheckReport());
}

// ---- The levers ----

model::Preset leverPreset(const std::string& id) {
    model::Preset p;
    p.id = id;
    p.bassMono = 120.0;
    p.drive = 0.4;
    p.soothe = 0.3;
    p.deMud = 0.2;
    p.deEss = 0.1;
    p.widthPct = 130.0;
    p.compression = 0.55;
    return p;
}

double bandGain(const std::vector<model::EQBandParam>& bands, const std::string& id) {
    for (const auto& band : bands) {
        if (band.id == id) return band.gain;
    }
    return NAN;
}

TEST_F(SmartAnalysisTest, WarmKeepsTheUsersDynamicsAndWidthsAndPunchyDoesNothing) {
    RunModel& m = make();
    m.setPresets({leverPreset("warm"), leverPreset("punchy")});
    settings::SettingsStore& s = m.settings();
    s.setCompression(0.2);
    s.setCompressionMode("punch");
    s.setWidthPct(90.0);
    s.setWidthLowPct(80.0);
    s.setWidthLowMidPct(85.0);
    s.setWidthHighMidPct(110.0);
    s.setWidthHighPct(120.0);
    s.setBassMono(90.0);
    m.setActiveCustomPresetID(model::Uuid::random());

    const auto undoBefore = m.history().undoStack().size();
    const auto bandsBefore = s.eqBands();
    m.applyGuidedStyle("punchy", true);
    EXPECT_EQ(m.history().undoStack().size(), undoBefore);
    EXPECT_EQ(s.eqBands(), bandsBefore);
    EXPECT_EQ(s.drive(), 0.0);

    m.applyGuidedStyle("warm", true);
    EXPECT_EQ(m.history().undoStack().size(), undoBefore + 1);
    EXPECT_EQ(s.compression(), 0.2);
    EXPECT_EQ(s.compressionMode(), "punch");
    EXPECT_EQ(s.widthPct(), 90.0);
    EXPECT_EQ(s.widthLowPct(), 80.0);
    EXPECT_EQ(s.widthLowMidPct(), 85.0);
    EXPECT_EQ(s.widthHighMidPct(), 110.0);
    EXPECT_EQ(s.widthHighPct(), 120.0);
    EXPECT_EQ(s.bassMono(), 90.0);
    EXPECT_EQ(s.drive(), 0.4);
    EXPECT_EQ(s.soothe(), 0.3);
    EXPECT_EQ(s.deMud(), 0.2);
    EXPECT_EQ(s.deEss(), 0.1);
    // Warm's curve: low shelf (0.4 × -0.5 + 0.6 × 2.5) × 0.55 = 0.715, low-mid 1.5 × 0.55 = 0.825.
    EXPECT_DOUBLE_EQ(bandGain(s.eqBands(), "ls"), 0.7);
    EXPECT_DOUBLE_EQ(bandGain(s.eqBands(), "lm"), 0.8);
    EXPECT_EQ(m.selectedPresetID(), "warm");
    EXPECT_FALSE(m.activeCustomPresetID());
}

TEST_F(SmartAnalysisTest, AGuidedStyleKeptThroughTheRunIsPartOfTheSmartBaseline) {
    // The Guided workspace keeps its style through a run: what the run applies, style included,
    // is the Smart recommendation, so right after it nothing reads as the user's adjustment.
    writeText(output, analysisText("balanced"));
    ScopedEnv out("VELMAR_FAKE_STDOUT_FILE", output);
    RunModel& m = loadedNeutral();
    m.setPresets({leverPreset("warm")});
    m.analyzeAudio(std::nullopt, std::string("warm"), std::nullopt);
    ASSERT_TRUE(analysed());
    settle();
    EXPECT_EQ(m.selectedPresetID(), "warm");
    EXPECT_EQ(m.settings().drive(), 0.4);  // the style's drive, not the suggestion's 0.25
    ASSERT_TRUE(m.hasCapturedSmartRecommendation());
    for (const model::SmartSection section : model::kSmartSections) {
        EXPECT_FALSE(m.smartSectionDiffers(section)) << model::smartSectionTitle(section);
    }
    EXPECT_FALSE(m.hasSmartRecommendationChanges());
    EXPECT_EQ(m.guidedToneTrim(), 0.0);

    // A change after the run is the user's.
    std::vector<model::EQBandParam> bands = m.settings().eqBands();
    for (model::EQBandParam& band : bands) {
        if (band.id == "hs") band.gain += 1.0;
    }
    m.settings().setEqBands(bands);
    settle();
    EXPECT_TRUE(m.hasSmartRecommendationChanges());
    EXPECT_NE(m.guidedToneTrim(), 0.0);
}

TEST_F(SmartAnalysisTest, SelectPresetCentresTheWidthAndAnUnknownIdFlattensTheEQ) {
    RunModel& m = make();
    m.setPresets({leverPreset("open")});
    settings::SettingsStore& s = m.settings();
    s.setWidthPct(140.0);
    s.setBassMono(100.0);
    m.selectPreset("open");
    EXPECT_EQ(s.widthPct(), 100.0);
    EXPECT_EQ(s.bassMono(), 0.0);
    EXPECT_EQ(s.compression(), 0.55);
    EXPECT_EQ(s.compressionMode(), "glue");
    EXPECT_GT(s.widthHighPct(), 100.0);  // the preset's 130 % goes to the bands

    s.setDrive(0.9);
    m.selectPreset("no-such-style");
    EXPECT_EQ(m.selectedPresetID(), "no-such-style");
    EXPECT_EQ(s.drive(), 0.9);
    EXPECT_EQ(s.eqBands(), model::defaultEQBands());
}

TEST_F(SmartAnalysisTest, ChangingTheIntentReanalysesOnlyAnAnalysedIdleSong) {
    writeText(output, analysisText("balanced"));
    ScopedEnv out("VELMAR_FAKE_STDOUT_FILE", output);
    RunModel& m = loadedNeutral();
    // No analysis yet: stored for the next run.
    m.setSmartIntent(model::SmartIntent::transparent, std::nullopt, std::nullopt);
    EXPECT_EQ(m.smartIntent(), model::SmartIntent::transparent);
    EXPECT_FALSE(m.isAnalyzing());

    m.analyzeAudio();
    ASSERT_TRUE(waitUntil([&] { return m.analyzeProgress() == 1.0; }));
    clock.advanceMs(300);
    ASSERT_FALSE(m.isAnalyzing());
    ASSERT_FALSE(m.isSessionDirty());
    const std::string status = m.status();
    m.setSmartIntent(m.smartIntent(), std::nullopt, std::nullopt);
    EXPECT_FALSE(m.isSessionDirty());
    EXPECT_FALSE(m.isAnalyzing());
    EXPECT_EQ(m.status(), status);

    m.setSmartIntent(model::SmartIntent::competitive, std::string("open"), std::nullopt);
    EXPECT_TRUE(m.isAnalyzing());
    EXPECT_EQ(m.status(), "Analyzing Song.wav\u2026 (Bold)");
    ASSERT_TRUE(waitUntil([&] { return m.analyzeProgress() == 1.0; }));
    EXPECT_EQ(m.selectedPresetID(), "open");  // the guided style survives the new result
}

TEST_F(SmartAnalysisTest, BoundariesAreStoredAndAnnouncedOnlyWhenTheyChange) {
    RunModel& m = make();
    const std::string status = m.status();
    m.setSmartAnalysisPermissions(model::SmartAnalysisPermissions::all(), AppModel::SmartLever::user);
    EXPECT_EQ(m.status(), status);
    EXPECT_FALSE(prefs->contains("velmar.smartAnalysisPermissions"));

    model::SmartAnalysisPermissions fewer;
    fewer.tone = false;
    fewer.suggestRepairs = false;
    m.setSmartAnalysisPermissions(fewer, AppModel::SmartLever::user);
    EXPECT_EQ(m.smartAnalysisPermissions(), fewer);
    EXPECT_EQ(m.status(), "Smart Analysis boundaries saved. Reanalyze to apply them.");
    const QByteArray stored = prefs->value("velmar.smartAnalysisPermissions").toByteArray();
    EXPECT_EQ(model::decode<model::SmartAnalysisPermissions>(stored.toStdString()), fewer);
    clock.advanceMs(3300);
    EXPECT_EQ(m.status(), RESTING_STATUS);
}

TEST_F(SmartAnalysisTest, AnUnknownSoundContextIsAutoDetect) {
    RunModel& m = make();
    model::SmartGenreGuidance jazz;
    jazz.primary = model::MusicGenreFamily::jazz;
    jazz.secondary = model::MusicGenreFamily::jazz;  // equal to the primary: dropped
    m.setSmartGenreGuidance(jazz, AppModel::SmartLever::user);
    ASSERT_TRUE(m.smartGenreGuidance().primary);
    EXPECT_FALSE(m.smartGenreGuidance().secondary);
    const std::string jazzStatus = m.status();
    EXPECT_EQ(jazzStatus.rfind("Sound Context set to ", 0), 0u);
    EXPECT_NE(jazzStatus, "Sound Context set to Auto Detect. Recheck Analysis to apply.");

    model::SmartGenreGuidance unknown;
    unknown.primary = model::MusicGenreFamily::unknown;
    unknown.secondary = model::MusicGenreFamily::rockMetal;
    unknown.primaryWeight = 0.9;
    m.setSmartGenreGuidance(unknown, AppModel::SmartLever::user);
    EXPECT_EQ(m.smartGenreGuidance(), model::SmartGenreGuidance{});
    EXPECT_EQ(m.status(), "Sound Context set to Auto Detect. Recheck Analysis to apply.");
    clock.advanceMs(3300);
    m.setSmartGenreGuidance(unknown, AppModel::SmartLever::user);  // already Auto Detect
    EXPECT_EQ(m.status(), RESTING_STATUS);
}

}  // namespace smart_analysis_test
}  // namespace velmar::document
