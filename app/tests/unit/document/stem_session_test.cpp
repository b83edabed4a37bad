// Stem sessions on the model: the checks of dropped files, the summing display, sessions summed
// by the fake engine (which copies a prepared song to the sum's output and prints a report), the
// re-sums and reloads that follow edits, their ownership when replies arrive late, the names,
// the teardown and the monitoring controls; and one session through the real engine.
#include <QCoreApplication>
#include <QUrl>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>

#include "bridge/master_render_request.h"
#include "playback/engine/stem_eq_snapshot.h"
#include "document/stems/stem_session.h"
#include "model/source/stereo_stem_eq.h"
#include "unit/document/stereo_stem_eq_fixture.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace stem_session_test {

using namespace workflow_fixture;

constexpr const char* kAlertTitle = "Couldn\u2019t Load Stems";
constexpr double kSilent = -std::numeric_limits<double>::infinity();

class RecordingPrompter final : public Prompter {
public:
    void alert(const std::string& title, const std::string& message) override { alerts.emplace_back(title, message); }
    std::vector<std::pair<std::string, std::string>> alerts;
};

// The report the fake engine prints for every sum: stem 0 at -12 dB RMS, stem 1 at -18 dB RMS,
// stem 2 with only its peak (-3 dB); a headroom trim of -1.5 dB.
constexpr const char* kReport =
    R"({"count":3,"sample_rate":48000,"duration_sec":0.1,"names":["a","b","c"],"padded":[],"alignment":[],)"
    R"("duplicates":[],"stems":[{"name":"a","gain_db":0,"peak_db":-1,"rms_db":-12},)"
    R"({"name":"b","gain_db":0,"peak_db":-6,"rms_db":-18},{"name":"c","gain_db":0,"peak_db":-3}],)"
    R"("summed_peak_db":0.5,"headroom_trim_db":-1.5})";

class StemSessionTest : public WorkflowTest {
protected:
    void TearDown() override {
        session.reset();
        WorkflowTest::TearDown();
    }

    void env(const std::string& name, const std::optional<std::string>& value) {
        envs.push_back(std::make_unique<bridge::test::ScopedEnv>(name, value));
    }
    // The fake engine sums by copying a prepared song and printing kReport; every start is logged.
    void fakeSums() {
        const std::string sum = scratch.file("prepared_sum.wav");
        writeSong(sum, 0.5);
        env("VELMAR_FAKE_COPY_FROM", sum);
        env("VELMAR_FAKE_STDOUT", std::string(kReport));
        env("VELMAR_FAKE_RUN_LOG", runLog());
    }
    std::string runLog() { return scratch.file("runs.log"); }
    // The output file of every stem-sum the fake engine was started for, in start order.
    std::vector<std::string> sumOutputs() {
        std::vector<std::string> outputs;
        std::ifstream in(runLog());
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> args;
            std::stringstream fields(line);
            std::string arg;
            while (std::getline(fields, arg, '\x1f')) args.push_back(arg);
            if (args.size() > 3 && args[0] == "stem-sum") outputs.push_back(args[1] + "\x1f" + args[3]);
        }
        return outputs;
    }
    static std::string outputOf(const std::string& logged) { return logged.substr(0, logged.find('\x1f')); }
    static std::string stemsOf(const std::string& logged) { return logged.substr(logged.find('\x1f') + 1); }

    AppModel& make(const std::function<void(AppModelServices&)>& adjust = {}, bool realEngine = false,
                   bool missingEngine = false) {
        const std::string program = realEngine      ? bridge::test::enginePath()
                                    : missingEngine ? scratch.file("nowhere/velmar-engine")
                                                    : bridge::test::fakeEnginePath();
        AppModelServices s = services(program);
        s.prompter = &prompter;
        if (adjust) adjust(s);
        session = std::make_unique<AppModel>(std::move(s));
        return *session;
    }
    // `count` short stereo stems of `frames` frames at `rate` in a folder named `folder`.
    std::vector<std::string> writeStems(int count, const std::string& folder = "Mixdown Stems", int frames = 4800,
                                        int rate = 48000) {
        std::vector<std::string> paths;
        static const char* names[] = {"Kick", "Snare", "Bass", "Keys",  "Vox",   "Pad",  "Lead",
                                      "Fx",   "Perc",  "Hats", "Organ", "Brass", "Choir"};
        for (int i = 0; i < count; ++i) {
            // Past the named ones (a session holds twelve; a test may offer more) a number names it.
            const std::string name = i < static_cast<int>(std::size(names)) ? names[i] : "Stem " + std::to_string(i + 1);
            const std::string path = scratch.file(folder + "/" + name + ".wav");
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            bridge::test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 2, frames, [i, rate](long n, int) {
                return static_cast<float>(0.2 * std::sin(2.0 * M_PI * (220.0 * (i + 1)) * n / rate));
            });
            paths.push_back(path);
        }
        return paths;
    }
    static std::vector<model::Stem> stemsFor(const std::vector<std::string>& paths) {
        std::vector<model::Stem> stems;
        for (const auto& path : paths) stems.push_back(AppModel::newStem(path));
        return stems;
    }
    // The session plays live: its stems in the live mix and the summed song loaded.
    bool live(AppModel& m, int count) {
        return waitUntil([&] {
            const auto mix = m.realtimePlayer().stemMix();
            return !m.isSummingStems() && mix && mix->count() == count && m.realtimePlayer().hasData() &&
                   !m.work().task(WorkTask::stemReloadTask) && m.inputURL() == m.stemSumURL();
        });
    }
    AppModel& liveSession(int count) {
        fakeSums();
        AppModel& m = make();
        m.beginStemSession(stemsFor(writeStems(count)), std::string("Name"), std::nullopt, std::nullopt, false);
        EXPECT_TRUE(live(m, count));
        return m;
    }
    std::vector<std::string> filesInRenderFolder(const std::string& prefix) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(session->renderFolder())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0) found.push_back(entry.path().string());
        }
        return found;
    }

    RecordingPrompter prompter;
    std::vector<std::unique_ptr<bridge::test::ScopedEnv>> envs;
    std::unique_ptr<AppModel> session;
};

// ---- Opening dropped files ----------------------------------------------------------------

TEST(StemMemoryRule, EightyFivePercentRefusesAndFiftyFivePercentWarns) {
    struct Case {
        uint64_t peak;
        StemMemoryVerdict verdict;
    };
    // 100 units free; both comparisons are strict.
    for (const Case c : {Case{85, StemMemoryVerdict::refuse}, Case{84, StemMemoryVerdict::warn},
                         Case{56, StemMemoryVerdict::warn}, Case{55, StemMemoryVerdict::ample},
                         Case{0, StemMemoryVerdict::ample}}) {
        EXPECT_EQ(stemMemoryVerdict(c.peak, 100), c.verdict) << c.peak;
    }
    EXPECT_EQ(stemMemoryVerdict(0, 0), StemMemoryVerdict::refuse);
}

TEST_F(StemSessionTest, FileCountsAreCheckedAfterDuplicatesGo) {
    const auto paths = writeStems(13);
    struct Case {
        std::vector<std::string> dropped;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {{paths[0], paths[0], paths[1]}, std::nullopt},
        {{paths[0], paths[0]},
         "Stem mastering needs at least 2 files. Drop a single file to master it as a normal track."},
        {paths, "Velmar masters up to 12 stems at once. You dropped 13."},
    };
    for (const Case& c : cases) {
        AppModel& m = make();
        prompter.alerts.clear();
        const uint64_t generation = m.sessionGeneration();
        m.loadStems(c.dropped, false);
        clock.runDue();
        if (c.error) {
            EXPECT_EQ(m.status(), *c.error);
            EXPECT_EQ(m.errorMessage(), c.error);
            ASSERT_EQ(prompter.alerts.size(), 1u);
            EXPECT_EQ(prompter.alerts[0].first, kAlertTitle);
            EXPECT_EQ(prompter.alerts[0].second, *c.error);
            EXPECT_EQ(m.sessionGeneration(), generation);
            EXPECT_FALSE(m.isSummingStems());
        } else {
            EXPECT_TRUE(prompter.alerts.empty());
            EXPECT_TRUE(m.isSummingStems());
            EXPECT_EQ(m.summingLabel(), "2 stems  \u00B7  Mixdown Stems");
        }
        session.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(StemSessionTest, MemoryRefusesAtEightyFivePercentAndWarnsAboveFiftyFive) {
    // Two stems of n frames at 48 kHz on a 48 kHz device: each holds 8n bytes, resident is
    // 2 x 8n + 2 x 8n (conversion space) = 32n, the peak adds one decode buffer: 40n.
    // 80,000 bytes free: 1,700 frames peak at 68,000 = 85 %; 1,650 at 66,000; 1,100 at 44,000 = 55 %.
    struct Case {
        int frames;
        StemMemoryVerdict verdict;
    };
    for (const Case c : {Case{1700, StemMemoryVerdict::refuse}, Case{1650, StemMemoryVerdict::warn},
                         Case{1100, StemMemoryVerdict::ample}}) {
        AppModel& m = make([](AppModelServices& s) {
            s.playerOptions.systemMemory = [] { return playback::SystemMemory{80000, 160000}; };
        });
        prompter.alerts.clear();
        m.setPendingStemMemoryWarning(std::string("earlier"));
        m.loadStems(writeStems(2, "n" + std::to_string(c.frames), c.frames), false);
        clock.runDue();
        switch (c.verdict) {
        case StemMemoryVerdict::refuse:
            EXPECT_EQ(m.status(), "Needs 0 MB; 0 MB free.");
            ASSERT_EQ(prompter.alerts.size(), 1u);
            EXPECT_EQ(prompter.alerts[0].first, "Not enough memory for these stems");
            EXPECT_EQ(prompter.alerts[0].second.rfind("This session would need about 0 MB of memory, and only 0 MB", 0),
                      0u);
            EXPECT_FALSE(m.isSummingStems());
            EXPECT_EQ(m.pendingStemMemoryWarning(), std::optional<std::string>("earlier"));
            break;
        case StemMemoryVerdict::warn:
            EXPECT_TRUE(m.isSummingStems());
            EXPECT_EQ(m.pendingStemMemoryWarning(),
                      std::optional<std::string>("This session holds about 0 MB of decoded audio, against 0 MB free. "
                                                 "It will work, but expect the machine to feel slower under it. "
                                                 "Closing other applications will help."));
            break;
        case StemMemoryVerdict::ample:
            EXPECT_TRUE(m.isSummingStems());
            EXPECT_EQ(m.pendingStemMemoryWarning(), std::nullopt);
            break;
        }
        session.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(StemSessionTest, AnOutputRateAtOrBelow8000HzEstimatesAt48000Hz) {
    // Two stems of 2,400 frames at 24 kHz. At 48 kHz each holds 0.1 s x 48,000 x 8 = 38,400
    // bytes: resident 153,600, peak 172,800 against 192,000 x 0.85 = 163,200: refused. At the
    // files' own 24 kHz the peak would be 96,000 and they would open.
    struct Case {
        double outputRate;
        bool refused;
    };
    for (const Case c : {Case{8000.0, true}, Case{0.0, true}, Case{24000.0, false}}) {
        AppModel& m = make([&c](AppModelServices& s) {
            s.playerOptions.outputSampleRate = c.outputRate;
            s.playerOptions.systemMemory = [] { return playback::SystemMemory{192000, 400000}; };
        });
        m.loadStems(writeStems(2, "r" + std::to_string(static_cast<int>(c.outputRate)), 2400, 24000), false);
        EXPECT_EQ(m.isSummingStems(), !c.refused) << c.outputRate;
        session.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

// ---- The summing display --------------------------------------------------------------------

TEST_F(StemSessionTest, SummingLabelAndStatus) {
    fakeSums();
    struct Case {
        int stems;
        std::string name;
        std::string label;
        std::string status;
    };
    for (const Case& c : {Case{1, "", "1 stem", "Summing 1 stems\u2026"},
                          Case{3, "Name", "3 stems  \u00B7  Name", "Summing 3 stems\u2026"},
                          Case{3, "", "3 stems", "Summing 3 stems\u2026"}}) {
        AppModel& m = make();
        m.beginStemSession(stemsFor(writeStems(c.stems)), c.name, std::nullopt, std::nullopt, false);
        EXPECT_TRUE(m.isSummingStems());
        EXPECT_EQ(m.summingLabel(), c.label);
        EXPECT_EQ(m.status(), c.status);
        EXPECT_EQ(m.stemSessionName(), std::optional<std::string>(c.name));
        session.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(StemSessionTest, SummingProgressFollowsTheClockUpTo95Percent) {
    fakeSums();
    AppModel& m = make();
    // Two stems of 0.1 s: expected 0.2 x 0.002046 + 4.2 = 4.2004092 s. Nothing is delivered from
    // the background while only the clock moves.
    m.beginStemSession(stemsFor(writeStems(2)), std::string("P"), std::nullopt, std::nullopt, false);
    EXPECT_DOUBLE_EQ(m.summingProgress(), 0.02);
    clock.advanceMs(1000.0);
    EXPECT_NEAR(m.summingProgress(), 1.0 / 4.2004092, 1e-9);
    clock.advanceMs(10000.0);
    EXPECT_DOUBLE_EQ(m.summingProgress(), 0.95);
}

// ---- Sessions through the fake engine -------------------------------------------------------

TEST_F(StemSessionTest, ASummedSessionLoadsTheSumAndPlaysItsStemsLive) {
    fakeSums();
    AppModel& m = make();
    int thenRuns = 0;
    const auto stems = stemsFor(writeStems(3));
    m.beginStemSession(stems, std::string("Name"), std::nullopt, std::nullopt, false, [&thenRuns] { ++thenRuns; });
    ASSERT_TRUE(live(m, 3));
    EXPECT_EQ(thenRuns, 1);
    EXPECT_EQ(m.stems(), stems);
    ASSERT_TRUE(m.stemReport());
    EXPECT_EQ(m.stemHeadroomDB(), -1.5);
    const auto sum = std::filesystem::path(*m.stemSumURL());
    EXPECT_EQ(sum.parent_path(), std::filesystem::path(m.renderFolder()));
    EXPECT_EQ(sum.filename().string().rfind("velmar_stemsum_Name_", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(sum));
    EXPECT_EQ(m.status(), "Loaded without Smart Analysis. Live monitoring ready.");
    EXPECT_EQ(m.summingProgress(), 1.0);
    EXPECT_EQ(m.fileName(), "Name");
    EXPECT_EQ(m.documentBaseName(), "Name");
    // The reference levels come from the report: RMS, else peak - 14.
    EXPECT_EQ(m.stemReferenceLevelsDB(), (std::vector<double>{-12.0, -18.0, -17.0}));
    EXPECT_TRUE(prompter.alerts.empty());
}

TEST_F(StemSessionTest, AReopenedSessionNeverRunsSmartAnalysis) {
    fakeSums();
    struct Case {
        bool restoring;
        size_t analyses;
    };
    for (const Case c : {Case{false, 1}, Case{true, 0}}) {
        smart->styles.clear();
        AppModel& m = make();
        std::optional<model::CustomPresetSettings> restoring;
        if (c.restoring) restoring = model::CustomPresetSettings{};
        m.beginStemSession(stemsFor(writeStems(2)), std::string("S"), restoring, std::nullopt, true);
        ASSERT_TRUE(waitUntil([&] { return m.inputURL().has_value(); }));
        EXPECT_EQ(smart->styles.size(), c.analyses) << c.restoring;
        session.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(StemSessionTest, ASecondSessionWhileTheFirstSumsDropsTheFirstAndDeletesItsSum) {
    fakeSums();
    AppModel& m = make();
    m.beginStemSession(stemsFor(writeStems(3, "one")), std::string("First"), std::nullopt, std::nullopt, false);
    const auto second = stemsFor(writeStems(2, "two"));
    m.beginStemSession(second, std::string("Second"), std::nullopt, std::nullopt, false);
    ASSERT_TRUE(live(m, 2));
    settle();
    EXPECT_EQ(m.stems(), second);
    EXPECT_EQ(m.stemSessionName(), std::optional<std::string>("Second"));
    EXPECT_EQ(sumOutputs().size(), 2u);
    EXPECT_TRUE(filesInRenderFolder("velmar_stemsum_First_").empty());
    EXPECT_EQ(filesInRenderFolder("velmar_stemsum_Second_").size(), 1u);
}

TEST_F(StemSessionTest, AFailedSumShowsTheErrorAndInstallsNothing) {
    env("VELMAR_FAKE_EXIT", "1");
    env("VELMAR_FAKE_STDERR", "no stems today");
    AppModel& m = make();
    m.beginStemSession(stemsFor(writeStems(2)), std::string("F"), std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return !prompter.alerts.empty(); }));
    EXPECT_FALSE(m.isSummingStems());
    EXPECT_TRUE(m.stems().empty());
    EXPECT_FALSE(m.inputURL());
    EXPECT_EQ(prompter.alerts[0].first, kAlertTitle);
    EXPECT_EQ(m.errorMessage(), std::optional<std::string>(m.status()));
    EXPECT_NE(m.status().find("no stems today"), std::string::npos) << m.status();
    EXPECT_TRUE(filesInRenderFolder("velmar_stemsum_").empty());
}

TEST_F(StemSessionTest, WithoutAnEngineTheSessionSaysTheEngineIsMissing) {
    AppModel& m = make({}, false, true);
    m.beginStemSession(stemsFor(writeStems(2)), std::string("F"), std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return !prompter.alerts.empty(); }));
    EXPECT_EQ(m.status(), "The bundled mastering engine is missing. Please reinstall Velmar.");
    EXPECT_FALSE(m.isSummingStems());
}

// ---- Re-summing after edits -----------------------------------------------------------------

TEST_F(StemSessionTest, DraggingAGainIsHeardAtOnceAndOnlyTheSumAfterTheLastChangeIsInstalled) {
    AppModel& m = liveSession(3);
    const auto firstSum = m.stemSumURL();
    const size_t before = sumOutputs().size();
    for (double gain : {-1.0, -2.0, -3.0}) {
        m.modifyStems([gain](std::vector<model::Stem>& stems) { stems[0].gainDB = gain; });
        EXPECT_NEAR(m.realtimePlayer().stemMix()->gains()[0], std::pow(10.0, gain / 20.0), 1e-6);
        clock.advanceMs(200.0);
    }
    settle();
    EXPECT_EQ(sumOutputs().size(), before);  // 0.4 s after the last change: nothing summed yet
    clock.advanceMs(400.0);
    ASSERT_TRUE(waitUntil([&] { return m.stemSumURL() != firstSum; }));
    settle();
    const auto runs = sumOutputs();
    ASSERT_EQ(runs.size(), before + 1);
    EXPECT_EQ(m.stemSumURL(), std::optional<std::string>(outputOf(runs.back())));
    EXPECT_EQ(m.inputURL(), m.stemSumURL());
    EXPECT_NE(stemsOf(runs.back()).find("\"gain_db\":-3"), std::string::npos) << stemsOf(runs.back());
    EXPECT_FALSE(std::filesystem::exists(*firstSum));

    // A sum that finishes after the next change is dropped and deleted; the one after wins.
    m.modifyStems([](std::vector<model::Stem>& stems) { stems[0].gainDB = -4.0; });
    clock.advanceMs(600.0);
    QThreadPool::globalInstance()->waitForDone();  // summed; its reply not yet delivered
    m.modifyStems([](std::vector<model::Stem>& stems) { stems[0].gainDB = -5.0; });
    settle();
    const std::string dropped = outputOf(sumOutputs().back());
    EXPECT_FALSE(std::filesystem::exists(dropped));
    EXPECT_NE(m.stemSumURL(), std::optional<std::string>(dropped));
    clock.advanceMs(600.0);
    ASSERT_TRUE(waitUntil([&] { return m.stemSumURL() == std::optional<std::string>(outputOf(sumOutputs().back())); }));
    EXPECT_NE(stemsOf(sumOutputs().back()).find("\"gain_db\":-5"), std::string::npos);
    EXPECT_EQ(sumOutputs().size(), before + 3);
    EXPECT_TRUE(prompter.alerts.empty());
}

TEST_F(StemSessionTest, RemovingAStemReloadsEverythingWhilePlaybackPausesAndResumes) {
    AppModel& m = liveSession(4);
    const auto firstSum = m.stemSumURL();
    auto& player = m.realtimePlayer();
    player.play();
    ASSERT_TRUE(player.isPlaying());
    auto stems = m.stems();
    stems.erase(stems.begin() + 1);
    m.setStems(stems);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.stemReloadGeneration());
    EXPECT_TRUE(m.isSummingStems());
    EXPECT_EQ(m.summingLabel(), "3 stems  \u00B7  Name");
    ASSERT_TRUE(live(m, 3));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_FALSE(player.stemReloadGeneration());
    EXPECT_NE(m.stemSumURL(), firstSum);
    EXPECT_FALSE(std::filesystem::exists(*firstSum));
    // The reload summed the three remaining stems, the first sum all four.
    EXPECT_NE(stemsOf(sumOutputs().front()).find("\"name\":\"Snare\""), std::string::npos);
    EXPECT_EQ(stemsOf(sumOutputs().back()).find("\"name\":\"Snare\""), std::string::npos);
    EXPECT_NE(stemsOf(sumOutputs().back()).find("\"name\":\"Keys\""), std::string::npos);
    EXPECT_TRUE(prompter.alerts.empty());
}

TEST_F(StemSessionTest, ANewerReloadTakesOverAndTheOlderOneEndsSilently) {
    AppModel& m = liveSession(4);
    auto stems = m.stems();
    stems.erase(stems.begin());
    m.setStems(stems);
    stems.erase(stems.begin());
    m.setStems(stems);  // before the first reload's sum is back
    ASSERT_TRUE(live(m, 2));
    settle();
    const auto runs = sumOutputs();
    ASSERT_EQ(runs.size(), 3u);
    // The two reloads sum side by side: the older one still carries the Snare.
    const bool olderFirst = stemsOf(runs[1]).find("\"name\":\"Snare\"") != std::string::npos;
    const std::string older = outputOf(runs[olderFirst ? 1 : 2]);
    const std::string newer = outputOf(runs[olderFirst ? 2 : 1]);
    EXPECT_FALSE(std::filesystem::exists(older));
    EXPECT_EQ(m.stemSumURL(), std::optional<std::string>(newer));
    EXPECT_EQ(m.stems(), stems);
    EXPECT_TRUE(prompter.alerts.empty());
    EXPECT_FALSE(m.isSummingStems());
}

// A stem given a new file (what a repair pass or its undo does) is summed again; the summing line
// goes when the reload is done, unless something else has spoken since.
TEST_F(StemSessionTest, AFinishedReloadTakesDownItsSummingLineButNotALaterOne) {
    AppModel& m = liveSession(3);
    const auto giveFirstStemANewFile = [&](const std::string& name) {
        const std::string copy = scratch.file(name);
        std::filesystem::copy_file(m.stems()[0].url.toLocalFile().toStdString(), copy);
        m.modifyStems([&](std::vector<model::Stem>& stems) { stems[0].url = QUrl::fromLocalFile(QString::fromStdString(copy)); });
    };
    giveFirstStemANewFile("pass1.wav");
    ASSERT_TRUE(m.isSummingStems());
    EXPECT_EQ(m.status(), "Summing 3 stems\u2026");
    ASSERT_TRUE(live(m, 3));
    settle();
    EXPECT_EQ(m.status(), "");

    giveFirstStemANewFile("pass2.wav");
    ASSERT_TRUE(m.isSummingStems());
    m.setStatus("Updated Kick's repair history and rebuilt later repairs.");
    ASSERT_TRUE(live(m, 3));
    settle();
    EXPECT_EQ(m.status(), "Updated Kick's repair history and rebuilt later repairs.");
}

TEST_F(StemSessionTest, AGainChangedDuringAReloadIsHeardAfterItAndSummedOnceMore) {
    AppModel& m = liveSession(3);
    auto stems = m.stems();
    stems.pop_back();
    m.setStems(stems);
    m.modifyStems([](std::vector<model::Stem>& edited) { edited[0].gainDB = -6.0; });
    ASSERT_TRUE(live(m, 2));
    settle();
    EXPECT_NEAR(m.realtimePlayer().stemMix()->gains()[0], std::pow(10.0, -6.0 / 20.0), 1e-6);
    const auto reloaded = m.stemSumURL();
    ASSERT_EQ(sumOutputs().size(), 2u);
    EXPECT_EQ(stemsOf(sumOutputs().back()).find("\"gain_db\":-6"), std::string::npos);
    clock.advanceMs(600.0);
    ASSERT_TRUE(waitUntil([&] { return m.stemSumURL() != reloaded; }));
    ASSERT_EQ(sumOutputs().size(), 3u);
    EXPECT_NE(stemsOf(sumOutputs().back()).find("\"gain_db\":-6"), std::string::npos);
}

TEST_F(StemSessionTest, AFailedReloadShowsTheAlertLeavesNoLiveAudioAndKeepsTheSummedSong) {
    AppModel& m = liveSession(4);
    const auto firstSum = m.stemSumURL();
    env("VELMAR_FAKE_EXIT", "1");
    auto stems = m.stems();
    stems.pop_back();
    m.setStems(stems);
    ASSERT_TRUE(waitUntil([&] { return !prompter.alerts.empty(); }));
    settle();
    EXPECT_EQ(prompter.alerts[0].first, kAlertTitle);
    EXPECT_FALSE(m.isSummingStems());
    EXPECT_FALSE(m.work().task(WorkTask::stemReloadTask));
    EXPECT_FALSE(m.realtimePlayer().hasData());
    EXPECT_FALSE(m.realtimePlayer().stemMix());
    EXPECT_FALSE(m.realtimePlayer().stemReloadGeneration());
    EXPECT_EQ(m.realtimePlayer().liveEngineError(), std::optional<std::string>(prompter.alerts[0].second));
    EXPECT_EQ(m.inputURL(), firstSum);
    EXPECT_EQ(m.stemSumURL(), firstSum);
    EXPECT_TRUE(std::filesystem::exists(*firstSum));
}

TEST_F(StemSessionTest, AFailedRefreshShowsNothingAndChangesNothing) {
    AppModel& m = liveSession(3);
    const auto firstSum = m.stemSumURL();
    const std::string status = m.status();
    env("VELMAR_FAKE_EXIT", "1");
    m.modifyStems([](std::vector<model::Stem>& stems) { stems[1].gainDB = 2.0; });
    clock.advanceMs(600.0);
    settle();
    clock.advanceMs(1000.0);
    settle();
    EXPECT_TRUE(prompter.alerts.empty());
    EXPECT_EQ(m.status(), status);
    EXPECT_FALSE(m.errorMessage());
    EXPECT_EQ(m.stemSumURL(), firstSum);
    EXPECT_EQ(m.inputURL(), firstSum);
    EXPECT_TRUE(m.realtimePlayer().hasData());
}

TEST_F(StemSessionTest, AnEqualStemListDoesNothing) {
    AppModel& m = liveSession(3);
    const size_t runs = sumOutputs().size();
    const size_t pending = clock.pending();
    const auto mix = m.realtimePlayer().stemMix();
    m.setStems(m.stems());
    m.modifyStems([](std::vector<model::Stem>&) {});
    EXPECT_EQ(clock.pending(), pending);
    EXPECT_EQ(m.realtimePlayer().stemMix(), mix);
    clock.advanceMs(1000.0);
    settle();
    EXPECT_EQ(sumOutputs().size(), runs);
}

TEST_F(StemSessionTest, SourcesMatchBySameIdsOnSameFilesInOrder) {
    const auto stems = stemsFor({"/a/one.wav", "/a/two.wav"});
    auto renamed = stems;
    renamed[0].name = "other";
    renamed[1].gainDB = -3.0;
    renamed[1].sourceURL = QUrl::fromLocalFile("/elsewhere/two.wav");
    auto dotted = stems;
    dotted[0].url = QUrl::fromLocalFile("/a/./one.wav");
    auto repaired = stems;
    repaired[1].url = QUrl::fromLocalFile("/a/two_repaired.wav");
    const std::vector<model::Stem> reordered = {stems[1], stems[0]};
    EXPECT_TRUE(AppModel::stemSourcesMatch(stems, renamed));
    EXPECT_TRUE(AppModel::stemSourcesMatch(stems, dotted));
    EXPECT_TRUE(AppModel::stemSourcesMatch({}, {}));
    EXPECT_FALSE(AppModel::stemSourcesMatch(stems, repaired));
    EXPECT_FALSE(AppModel::stemSourcesMatch(stems, reordered));
    EXPECT_FALSE(AppModel::stemSourcesMatch(stems, {stems[0]}));
    EXPECT_FALSE(AppModel::stemSourcesMatch(stems, stemsFor({"/a/one.wav", "/a/two.wav"})));
}

// ---- Names and teardown ---------------------------------------------------------------------

TEST(StemSessionNames, InferredFromSharedFileNamesElseTheOneFolder) {
    struct Case {
        std::vector<std::string> files;
        std::string name;
    };
    const std::vector<Case> cases = {
        {{"/m/x/Track A - Vox.wav", "/m/x/Track A - Drums.wav"}, "Track A"},
        {{"/m/Mixdown Stems/ab1.wav", "/m/Mixdown Stems/ab2.wav"}, "Mixdown Stems"},
        {{"/m/Stems/01 Kick.wav", "/m/Stems/02 Snare.wav"}, "Stem Session"},
        {{"/m/DOWNLOADS/kick.wav", "/m/DOWNLOADS/snare.wav"}, "Stem Session"},
        {{"/m/a/kick.wav", "/m/b/snare.wav"}, "Stem Session"},
        {{"/m/a/Lead Vox 1.wav", "/m/b/Lead Vox 1.wav"}, "Lead Vox"},
        {{"/m/Song_Kick.wav", "/m/Song_Snare.wav", "/m/Song_Bass.wav"}, "Song"},
        {{"/m/Caf\u00E9 Kick.wav", "/m/Cafe\u0301 Snare.wav"}, "Caf\u00E9"},
    };
    for (const Case& c : cases) EXPECT_EQ(AppModel::inferStemSessionName(c.files), c.name) << c.files[0];
}

TEST_F(StemSessionTest, RenamingTrimsCutsAt64AndTakesAnUndoStepOnlyForANewName) {
    AppModel& m = make();
    m.renameStemSession("No stems");
    EXPECT_FALSE(m.stemSessionName());
    m.setStems(stemsFor({"/m/Song_Kick.wav", "/m/Song_Snare.wav"}));
    m.setStemSessionName(std::string("Same"));
    m.renameStemSession("  Same \n");
    EXPECT_FALSE(m.canUndo());
    const std::string hundred(100, 'x');
    m.renameStemSession(hundred);
    EXPECT_EQ(m.stemSessionName(), std::optional<std::string>(std::string(64, 'x')));
    EXPECT_TRUE(m.canUndo());
    m.renameStemSession("   ");
    EXPECT_EQ(m.stemSessionName(), std::optional<std::string>("Song"));
}

TEST_F(StemSessionTest, ClearingASessionEmptiesItsStateButKeepsTheSummedFile) {
    AppModel& m = liveSession(3);
    const auto sum = m.stemSumURL();
    m.setMutedStems({m.stems()[0].id});
    m.setListeningStems({m.stems()[1].id});
    m.setPendingStemMemoryWarning(std::string("tight"));
    const uint64_t generation = m.sessionGeneration();
    m.clearStemSession();
    EXPECT_TRUE(m.stems().empty());
    EXPECT_FALSE(m.stemReport());
    EXPECT_FALSE(m.stemSumURL());
    EXPECT_EQ(m.stemHeadroomDB(), 0.0);
    EXPECT_TRUE(m.mutedStems().empty());
    EXPECT_TRUE(m.listeningStems().empty());
    EXPECT_FALSE(m.pendingStemMemoryWarning());
    EXPECT_FALSE(m.stemSessionName());
    EXPECT_FALSE(m.realtimePlayer().stemMix());
    EXPECT_EQ(m.sessionGeneration(), generation);
    EXPECT_EQ(m.inputURL(), sum);
    EXPECT_TRUE(std::filesystem::exists(*sum));
    EXPECT_EQ(m.fileName(), std::filesystem::path(*sum).filename().string());
}

TEST_F(StemSessionTest, AClosedSessionReleasesItsBuffersBackToAnEmptyModelsSize) {
    const uint64_t empty = make().stemSessionHeldBytes();
    EXPECT_EQ(empty, 0u);
    AppModel& m = liveSession(3);
    // Three stereo stems of 4800 frames as 32-bit samples in the live mix, at least.
    EXPECT_GE(m.stemSessionHeldBytes(), uint64_t{3} * 2 * 4800 * sizeof(float));
    m.returnToImportScreen();
    settle();
    clock.advanceMs(100.0);  // past the delay after which the live mix's slots let go
    settle();
    EXPECT_EQ(m.stemSessionHeldBytes(), empty);
    EXPECT_FALSE(m.realtimePlayer().stemMix());
}

TEST_F(StemSessionTest, ClearingDuringAReloadDiscardsThePendingAudioAndEndsTheDisplay) {
    AppModel& m = liveSession(3);
    auto stems = m.stems();
    stems.pop_back();
    m.setStems(stems);
    ASSERT_TRUE(m.realtimePlayer().stemReloadGeneration());
    m.clearStemSession();
    EXPECT_FALSE(m.isSummingStems());
    EXPECT_FALSE(m.realtimePlayer().stemReloadGeneration());
    EXPECT_FALSE(m.work().task(WorkTask::stemReloadTask));
    settle();
    EXPECT_FALSE(m.realtimePlayer().stemMix());
    EXPECT_TRUE(prompter.alerts.empty());
    EXPECT_TRUE(filesInRenderFolder("velmar_stemsum_").size() == 1u);  // only the first sum
}

TEST_F(StemSessionTest, CancellingWorkEndsStemRepairsAndAPendingReload) {
    WorkflowModel& m = WorkflowTest::make();
    const auto a = model::Uuid::random();
    const auto b = model::Uuid::random();
    m.work().stemRepairProcesses()[a] = std::make_shared<bridge::RenderProcessHandle>();
    m.work().stemRepairProcesses()[b] = std::make_shared<bridge::RenderProcessHandle>();
    m.setStemRepairBusy({a, b});
    int busyNotices = 0;
    QObject::connect(&m, &AppModel::documentChanged, [&busyNotices](DocProp prop) {
        if (prop == DocProp::stemRepairBusy) ++busyNotices;
    });
    const uint64_t audio = m.realtimePlayer().audioLoadGeneration();
    const uint64_t reload = m.realtimePlayer().beginStemReload();
    m.cancelSessionWork();
    EXPECT_TRUE(m.work().stemRepairProcesses().empty());
    EXPECT_TRUE(m.stemRepairBusy().empty());
    EXPECT_EQ(busyNotices, 1);
    EXPECT_FALSE(m.realtimePlayer().stemReloadGeneration());
    EXPECT_GT(m.realtimePlayer().audioLoadGeneration(), reload);
    EXPECT_GT(reload, audio);
}

TEST_F(StemSessionTest, AnalysisEstimateAndNamesWithStems) {
    AppModel& m = make();
    EXPECT_EQ(m.analyzePhaseEstimate(), 1.2);
    m.setStems(stemsFor({"/m/a.wav", "/m/b.wav"}));
    EXPECT_EQ(m.analyzePhaseEstimate(), 1.5);
    m.setStemSessionName(std::string(""));
    EXPECT_EQ(m.fileName(), "\u2013");
    EXPECT_EQ(m.documentBaseName(), "master");
}

// ---- Monitoring -----------------------------------------------------------------------------

TEST_F(StemSessionTest, SoloBeatsMuteAndSilencedStemsGetMinusInfinity) {
    AppModel& m = make();
    auto stems = stemsFor({"/m/0.wav", "/m/1.wav", "/m/2.wav", "/m/3.wav"});
    for (size_t i = 0; i < stems.size(); ++i) stems[i].gainDB = -static_cast<double>(i);
    m.setStems(stems);
    const auto gains = [&m] {
        std::vector<double> out;
        for (const auto& stem : m.stems()) out.push_back(m.stemMonitorGainDB(stem));
        return out;
    };
    struct Case {
        std::vector<int> soloed;
        std::vector<int> muted;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {{0}, {1}, {0.0, kSilent, kSilent, kSilent}},
        {{}, {1}, {0.0, kSilent, -2.0, -3.0}},
        {{0, 2}, {}, {0.0, kSilent, -2.0, kSilent}},
        {{}, {}, {0.0, -1.0, -2.0, -3.0}},
    };
    for (const Case& c : cases) {
        std::vector<model::Uuid> soloed, muted;
        for (int i : c.soloed) soloed.push_back(stems[static_cast<size_t>(i)].id);
        for (int i : c.muted) muted.push_back(stems[static_cast<size_t>(i)].id);
        m.setSoloedStems(soloed);
        m.setMutedStems(muted);
        EXPECT_EQ(gains(), c.expected);
    }
}

TEST_F(StemSessionTest, ReferenceLevelsFromTheReportElseMinus20) {
    AppModel& m = make();
    m.setStems(stemsFor({"/m/0.wav", "/m/1.wav", "/m/2.wav"}));
    EXPECT_EQ(m.stemReferenceLevelsDB(), (std::vector<double>{-20.0, -20.0, -20.0}));
    model::StemReport report;
    model::StemReport::Contribution rms;
    rms.peakDB = -1.0;
    rms.rmsDB = -9.5;
    model::StemReport::Contribution peakOnly;
    peakOnly.peakDB = -3.0;
    report.stems = {rms, peakOnly};
    m.setStemReport(report);
    EXPECT_EQ(m.stemReferenceLevelsDB(), (std::vector<double>{-9.5, -17.0, -20.0}));
}

TEST_F(StemSessionTest, ListeningIsExclusiveAndNotPublishedDuringAReload) {
    AppModel& m = make();
    const auto stems = stemsFor({"/m/0.wav", "/m/1.wav", "/m/2.wav"});
    m.setStems(stems);
    auto& player = m.realtimePlayer();
    std::vector<playback::AudioDataPtr> boxes(3, playback::AudioData::make(std::vector<float>(64, 0.0f), 48000.0));
    player.installStemBoxes(boxes, {0.0f, 0.0f, 0.0f}, 0.0, false);
    int listeningNotices = 0;
    QObject::connect(&m, &AppModel::documentChanged, [&listeningNotices](DocProp prop) {
        if (prop == DocProp::listeningStems) ++listeningNotices;
    });
    auto published = player.stemMix();
    const auto publishedSince = [&] {
        const bool changed = player.stemMix() != published;
        published = player.stemMix();
        return changed;
    };

    m.toggleResonanceListen(stems[0]);
    m.toggleResonanceListen(stems[1]);
    EXPECT_EQ(m.listeningStems(), StemSet{stems[1].id});
    EXPECT_TRUE(publishedSince());
    m.toggleResonanceListen(stems[1]);
    EXPECT_TRUE(m.listeningStems().empty());
    EXPECT_TRUE(publishedSince());
    EXPECT_EQ(listeningNotices, 3);

    // Stopping a stem that is not heard still notifies, but publishes nothing.
    m.stopResonanceListen(stems[2]);
    EXPECT_EQ(listeningNotices, 4);
    EXPECT_FALSE(publishedSince());

    // During a reload the set changes and the reload publishes it when its stems are in.
    m.work().task(WorkTask::stemReloadTask) = std::make_shared<scheduling::TaskControl>();
    m.toggleResonanceListen(stems[2]);
    EXPECT_EQ(m.listeningStems(), StemSet{stems[2].id});
    EXPECT_FALSE(publishedSince());
    m.stopResonanceListen(stems[2]);
    EXPECT_TRUE(m.listeningStems().empty());
    EXPECT_FALSE(publishedSince());
}

TEST_F(StemSessionTest, MuteAndSoloReachTheLiveMixOnEveryAssignment) {
    AppModel& m = make();
    const auto stems = stemsFor({"/m/0.wav", "/m/1.wav"});
    m.setStems(stems);
    auto& player = m.realtimePlayer();
    std::vector<playback::AudioDataPtr> boxes(2, playback::AudioData::make(std::vector<float>(64, 0.0f), 48000.0));
    player.installStemBoxes(boxes, {0.0f, 0.0f}, 0.0, false);
    m.setMutedStems({stems[1].id});
    ASSERT_TRUE(player.stemMix());
    EXPECT_EQ(player.stemMix()->gains(), (std::vector<float>{1.0f, 0.0f}));
    // The same set again republishes without notifying.
    int notices = 0;
    QObject::connect(&m, &AppModel::documentChanged, [&notices](DocProp prop) {
        if (prop == DocProp::mutedStems) ++notices;
    });
    const auto before = player.stemMix();
    m.setMutedStems({stems[1].id});
    EXPECT_EQ(notices, 0);
    EXPECT_NE(player.stemMix(), before);
    m.setSoloedStems({stems[1].id});
    EXPECT_EQ(player.stemMix()->gains(), (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(StemSessionTest, StereoStemEQSoloAndDeltaReachTheLiveMixOnlyWithoutStems) {
    AppModel& m = make();
    auto& player = m.realtimePlayer();
    model::StereoStemEQState state;
    state.enabled = true;
    state.sources = stemsFor({"/m/vocals.wav", "/m/drums.wav", "/m/bass.wav", "/m/other.wav"});
    m.settings().setStereoStemEQ(state);
    std::vector<playback::AudioDataPtr> boxes(4, playback::AudioData::make(std::vector<float>(64, 0.0f), 48000.0));
    player.installStemBoxes(boxes, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0, true);
    m.setStereoStemEQSolo(model::StereoStemTarget::bass);
    EXPECT_EQ(player.stemMix()->auditionMode(), playback::StemMix::AUDITION_SOLO);
    EXPECT_EQ(player.stemMix()->gains(), (std::vector<float>{0.0f, 0.0f, 1.0f, 0.0f}));
    m.setStereoStemEQDelta(true);
    EXPECT_EQ(player.stemMix()->auditionMode(), playback::StemMix::AUDITION_DELTA);
    auto before = player.stemMix();
    m.setStereoStemEQDelta(true);  // the same value again still republishes
    EXPECT_NE(player.stemMix(), before);
    // A stem session's own mix takes precedence: nothing of the stereo stem EQ reaches the engine.
    m.setStems(stemsFor({"/m/a.wav", "/m/b.wav"}));
    before = player.stemMix();
    m.setStereoStemEQSolo(std::nullopt);
    m.setStereoStemEQDelta(false);
    EXPECT_EQ(player.stemMix(), before);
}

// ---- The stem EQ of a stereo song -----------------------------------------------------------

// The model with its target loads counted and, when asked, held back or refused.
class StereoStemEQModel final : public AppModel {
public:
    explicit StereoStemEQModel(AppModelServices services) : AppModel(std::move(services)) {}
    using AppModel::cancelSessionWork;
    int installs = 0;
    bool hold = false;
    bool refuse = false;
    std::vector<std::function<void(bool)>> held;

protected:
    void installStereoStemEQAudio() override {
        ++installs;
        AppModel::installStereoStemEQAudio();
    }
    void loadStereoStemEQTargets(const std::vector<std::string>& paths, std::function<void(bool)> done) override {
        if (hold) return held.push_back(std::move(done));
        if (refuse) return done(false);
        AppModel::loadStereoStemEQTargets(paths, std::move(done));
    }
};

class StereoStemEQTest : public StemSessionTest {
protected:
    void TearDown() override {
        stereo.reset();
        StemSessionTest::TearDown();
    }
    // A model on the fake engine playing a 0.1 s song, and four targets that fit it.
    StereoStemEQModel& makeStereo() {
        stereo = std::make_unique<StereoStemEQModel>(services(bridge::test::fakeEnginePath()));
        const std::string song = scratch.file("Song.wav");
        workflow_fixture::writeSong(song, 0.4);
        stereo->load(song, std::nullopt, std::nullopt, false);
        EXPECT_TRUE(waitUntil([&] { return stereo->realtimePlayer().hasData(); }));
        return *stereo;
    }
    model::StereoStemEQState targets(const std::string& prefix) {
        return stereo_stem_eq_fixture::preparedState(stereo_stem_eq_fixture::writeTargets(scratch.path(), prefix, 0.4));
    }
    // The targets play in the live stem mix and their curves were published.
    bool installed(StereoStemEQModel& m) {
        return waitUntil([&] {
            const auto mix = m.realtimePlayer().stemMix();
            return mix && mix->stereoEQ() && mix->count() == 4 && !m.work().task(WorkTask::stereoStemEQInstallTask) &&
                   m.realtimePlayer().stereoStemEQControls().size() == 4;
        });
    }
    static std::vector<bool> bandsOn(const model::Stem& source) {
        std::vector<bool> on;
        for (const model::EQBandParam& band : source.eq) on.push_back(band.enabled);
        return on;
    }
    std::unique_ptr<StereoStemEQModel> stereo;
};

TEST_F(StereoStemEQTest, EveryChangeOfTheStateRepublishesOrReinstallsAndRemovingItEndsTheLiveMix) {
    StereoStemEQModel& m = makeStereo();
    auto& player = m.realtimePlayer();
    m.settings().setStereoStemEQ(targets("a"));
    EXPECT_EQ(m.installs, 1);
    ASSERT_TRUE(installed(m));

    // Solo set again to the value it has still ends a passage match (valid only while the full
    // mix is heard) and republishes the listening mode.
    m.setStereoStemEQSolo(model::StereoStemTarget::bass);
    m.player().setPassageMatchGains(playback::PassageMatchGains{});
    auto before = player.stemMix();
    m.setStereoStemEQSolo(model::StereoStemTarget::bass);
    EXPECT_FALSE(m.player().passageMatchGains());
    EXPECT_NE(player.stemMix(), before);
    EXPECT_EQ(player.stemMix()->auditionMode(), playback::StemMix::AUDITION_SOLO);

    // A band edited to +15 dB through the binding is stored at +12 dB and reaches the live
    // strips without reloading the targets.
    StereoStemBandsBinding drums = m.stereoStemBands(model::StereoStemTarget::drums);
    std::vector<model::EQBandParam> bands = drums.get();
    ASSERT_EQ(bands.size(), 7u);
    bands[2].gain = 15.0;
    bands[3].gain = -4.0;
    drums.set(bands);
    EXPECT_EQ(m.settings().stereoStemEQ()->sources[1].eq[2].gain, 12.0);
    EXPECT_EQ(drums.get()[3].gain, -4.0);
    EXPECT_EQ(player.stereoStemEQControls()[1].eq[2].gain, 12.0);
    EXPECT_EQ(m.installs, 1);
    const std::vector<model::EQBandParam> drumCurve = m.settings().stereoStemEQ()->sources[1].eq;

    // Switched off: the curves stay stored, every published band is off, the render changes.
    const std::optional<std::string> onPrint = m.currentRenderFingerprintData();
    auto state = *m.settings().stereoStemEQ();
    state.enabled = false;
    m.settings().setStereoStemEQ(state);
    EXPECT_EQ(m.settings().stereoStemEQ()->sources[1].eq, drumCurve);
    for (const model::Stem& source : player.stereoStemEQControls()) EXPECT_EQ(bandsOn(source), std::vector<bool>(7, false));
    // What the render thread gets of them is the identity in every band slot: the live mix adds
    // nothing to the song (the stem path's own tests hold a mix of identity strips to the song).
    const VelmarStemEQSnapshot off = playback::buildStemEQSnapshot(player.stereoStemEQControls(), 48000.0, {}, {}, true);
    for (int strip = 0; strip < 4; ++strip) {
        EXPECT_EQ(off.strips[strip].eqBandCount, 7) << strip;
        for (int b = 0; b < off.strips[strip].eqBandCount; ++b) {
            const VelmarStemBiquad& q = off.strips[strip].eqBands[b];
            EXPECT_TRUE(q.b0 == 1.0 && q.b1 == 0.0 && q.b2 == 0.0 && q.a1 == 0.0 && q.a2 == 0.0) << strip << " " << b;
        }
    }
    EXPECT_TRUE(m.currentRenderFingerprintData() != onPrint);  // (the texts are long)

    // Drums bypassed: the other three act; un-bypassed, the same Drums curve is back.
    state.enabled = true;
    state.bypassedTargets = {model::StereoStemTarget::drums};
    m.settings().setStereoStemEQ(state);
    const auto& bypassed = player.stereoStemEQControls();
    EXPECT_EQ(bandsOn(bypassed[1]), std::vector<bool>(7, false));
    for (std::size_t i : {0u, 2u, 3u}) EXPECT_EQ(bandsOn(bypassed[i]), std::vector<bool>(7, true)) << i;
    state.bypassedTargets.clear();
    m.settings().setStereoStemEQ(state);
    EXPECT_EQ(player.stereoStemEQControls()[1].eq, drumCurve);
    EXPECT_TRUE(m.currentRenderFingerprintData() == onPrint);
    EXPECT_EQ(m.installs, 1);

    // Other files: one new install.
    m.settings().setStereoStemEQ(targets("b"));
    EXPECT_EQ(m.installs, 2);
    ASSERT_TRUE(installed(m));
    EXPECT_EQ(player.stereoStemEQControls()[0].url, m.settings().stereoStemEQ()->sources[0].url);

    // Removed: solo, delta and the live stem mix go.
    m.setStereoStemEQDelta(true);
    m.settings().setStereoStemEQ(std::nullopt);
    EXPECT_FALSE(m.stereoStemEQSolo());
    EXPECT_FALSE(m.stereoStemEQDelta());
    EXPECT_FALSE(player.stemMix());
}

TEST_F(StereoStemEQTest, ANewerInstallWinsAndFailedOrLateOnesLeaveNoState) {
    StereoStemEQModel& m = makeStereo();
    auto& player = m.realtimePlayer();
    m.hold = true;
    m.settings().setStereoStemEQ(targets("a"));
    ASSERT_TRUE(waitUntil([&] { return m.held.size() == 1; }));
    m.settings().setStereoStemEQ(targets("b"));
    ASSERT_TRUE(waitUntil([&] { return m.held.size() == 2; }));
    EXPECT_EQ(m.installs, 2);
    m.held[0](true);  // the older install lapsed
    EXPECT_TRUE(player.stereoStemEQControls().empty());
    m.held[1](true);
    ASSERT_EQ(player.stereoStemEQControls().size(), 4u);
    EXPECT_EQ(player.stereoStemEQControls()[0].url, m.settings().stereoStemEQ()->sources[0].url);

    // The live mix refuses the targets: no state, and the card says why.
    m.hold = false;
    m.refuse = true;
    m.settings().setStereoStemEQ(targets("c"));
    ASSERT_TRUE(waitUntil([&] { return !m.settings().stereoStemEQ(); }));
    EXPECT_EQ(m.stereoStemEQError(),
              "Could not load the prepared targets. Prepare Stem EQ again. The original song is unchanged.");

    // Targets that do not fit the song (a frame short) are refused before they are loaded.
    m.refuse = false;
    model::StereoStemEQState shortState = targets("d");
    workflow_fixture::writeSong(shortState.sources[2].url.toLocalFile().toStdString(), 0.1, 4799);
    m.settings().setStereoStemEQ(shortState);
    ASSERT_TRUE(waitUntil([&] { return !m.settings().stereoStemEQ(); }));
    EXPECT_EQ(m.stereoStemEQError(), model::StereoStemEQError().what());
    // A new state clears the text.
    m.hold = true;
    m.held.clear();
    const model::StereoStemEQState late = targets("e");
    m.settings().setStereoStemEQ(late);
    EXPECT_FALSE(m.stereoStemEQError());
    ASSERT_TRUE(waitUntil([&] { return m.held.size() == 1; }));

    // A new session: the install that arrives afterwards is dropped, even for the same files.
    player.clearStemMix();
    m.cancelSessionWork();
    EXPECT_FALSE(m.settings().stereoStemEQ());
    m.settings().setStereoStemEQ(late);
    m.held[0](true);
    EXPECT_FALSE(player.stemMix());
}

TEST_F(StereoStemEQTest, RenderSourcesAreTheStemsOrTheFourProcessingSources) {
    StereoStemEQModel& m = makeStereo();
    m.hold = true;
    model::StereoStemEQState state = targets("a");
    state.bypassedTargets = {model::StereoStemTarget::other};
    m.settings().setStereoStemEQ(state);
    const auto request = [&] { return bridge::makeMasterRenderRequest(m.liveSettings(), "/in.wav", "/out.wav", 0, 0.0, std::nullopt); };

    EXPECT_EQ(m.renderSources(), state.processingSources());
    EXPECT_TRUE(request().stereoStemEQ);
    EXPECT_EQ(request().stems.count, 4u);
    const std::vector<model::Stem> stems = stemsFor({"/m/a.wav", "/m/b.wav"});
    m.setStems(stems);
    EXPECT_EQ(m.renderSources(), stems);
    EXPECT_FALSE(request().stereoStemEQ);
    EXPECT_EQ(request().stems.count, 2u);
    m.setStems({});
    m.settings().setStereoStemEQ(std::nullopt);
    EXPECT_TRUE(m.renderSources().empty());
    EXPECT_FALSE(request().stereoStemEQ);
    EXPECT_TRUE(request().stems.empty());
}

TEST_F(StereoStemEQTest, UndoAcrossAPreparationRemovesItAndRedoInstallsItAgain) {
    StereoStemEQModel& m = makeStereo();
    auto& player = m.realtimePlayer();
    m.checkpoint();
    m.settings().setStereoStemEQ(targets("a"));
    ASSERT_TRUE(installed(m));
    m.undo();
    EXPECT_FALSE(m.settings().stereoStemEQ());
    EXPECT_FALSE(player.stemMix());
    m.redo();
    ASSERT_TRUE(m.settings().stereoStemEQ());
    EXPECT_EQ(m.installs, 2);
    EXPECT_TRUE(installed(m));
}

// ---- The real engine ------------------------------------------------------------------------

TEST_F(StemSessionTest, RealEngineSumsPlaysAndResumsAfterAGainChange) {
    AppModel& m = make({}, true);
    // Four seconds: on a loaded machine the re-sum ends long before playback would reach the end.
    const auto paths = writeStems(3, "real", 4 * 48000);
    m.loadStems(paths, false);
    ASSERT_TRUE(live(m, 3));
    ASSERT_TRUE(m.stemReport());
    EXPECT_EQ(m.stemReport()->count, 3);
    EXPECT_EQ(bridge::test::readFacts(*m.stemSumURL()).channels, 2);
    m.realtimePlayer().play();
    EXPECT_TRUE(m.realtimePlayer().isPlaying());
    const auto first = m.stemSumURL();
    m.modifyStems([](std::vector<model::Stem>& stems) { stems[2].gainDB = -6.0; });
    clock.advanceMs(600.0);
    ASSERT_TRUE(waitUntil([&] { return m.stemSumURL() != first && !m.originalWave().left.empty(); }));
    settle();
    EXPECT_FALSE(std::filesystem::exists(*first));
    EXPECT_TRUE(std::filesystem::exists(*m.stemSumURL()));
    EXPECT_TRUE(m.realtimePlayer().isPlaying());
    EXPECT_TRUE(prompter.alerts.empty());
}

// ---- Whether the analysis still matches the stems ------------------------------------------

TEST_F(StemSessionTest, AnalysisTokensHoldTheSourcePathTheRepairsAndTheGainInHalfDecibels) {
    model::Stem stem = AppModel::newStem("/m/Kick.wav");
    stem.url = QUrl::fromLocalFile("/cache/Kick-repaired.wav");  // a repaired copy keeps the source path
    const std::pair<double, std::string> gains[] = {{0.0, "0.0"},   {0.24, "0.0"}, {-0.24, "-0.0"}, {0.25, "0.5"},
                                                    {0.74, "0.5"},  {1.2, "1.0"},  {1.3, "1.5"},    {-0.2, "-0.0"},
                                                    {-6.25, "-6.5"}};
    for (const auto& [gain, text] : gains) {
        stem.gainDB = gain;
        EXPECT_EQ(AppModel::stemAnalysisToken(stem), "/m/Kick.wav||" + text) << gain;
    }
    stem.gainDB = 0.0;
    model::StemRepair click;
    click.deClick = 0.5;
    model::StemRepair noise;
    noise.deNoise = 0.2;
    stem.bakedRepair = noise;
    EXPECT_EQ(AppModel::stemAnalysisToken(stem), "/m/Kick.wav|De-Noise 20%|0.0");
    // A history wins over the baked repair; a pass switched off still counts.
    model::StemRepairRecord off;
    off.id = model::Uuid::random();
    off.repair = click;
    off.enabled = false;
    model::StemRepairRecord on;
    on.id = model::Uuid::random();
    on.repair = noise;
    stem.repairHistory = {off, on};
    EXPECT_EQ(AppModel::stemAnalysisToken(stem), "/m/Kick.wav|De-Click 50%>De-Noise 20%|0.0");
}

TEST_F(StemSessionTest, TheStaleBannerShowsOnlyWhenTheStemsStillDifferFromTheirAnalysis0_7sLater) {
    AppModel& m = make();
    const auto visible = [&] { return m.settings().stemAnalysisStaleVisible(); };
    m.setStems(stemsFor({"/m/a.wav", "/m/b.wav"}));
    EXPECT_EQ(m.stemAnalysisSignature(), (std::vector<std::string>{"/m/a.wav||0.0", "/m/b.wav||0.0"}));
    // Nothing analysed yet: never stale.
    m.modifyStems([](std::vector<model::Stem>& s) { s[0].gainDB = 3.0; });
    clock.advanceMs(1000.0);
    EXPECT_FALSE(visible());

    // Recorded by an older version with more parts per stem: compares equal once normalised.
    m.setAnalyzedStemSignature(std::vector<std::string>{"/m/a.wav||3.0|extra", "/m/b.wav||0.0|x|y"});
    m.modifyStems([](std::vector<model::Stem>& s) { s[1].name = "Renamed"; s[1].compression = 0.6; });
    clock.advanceMs(1000.0);
    EXPECT_FALSE(visible());

    // A gain across a rounding step: shown 0.7 s later, not before.
    m.modifyStems([](std::vector<model::Stem>& s) { s[1].gainDB = 1.0; });
    clock.advanceMs(690.0);
    EXPECT_FALSE(visible());
    clock.advanceMs(20.0);
    EXPECT_TRUE(visible());

    // Back to what was analysed: hidden at once.
    m.modifyStems([](std::vector<model::Stem>& s) { s[1].gainDB = 0.0; });
    EXPECT_FALSE(visible());

    // Stale for less than 0.7 s never shows.
    m.modifyStems([](std::vector<model::Stem>& s) { s[1].gainDB = 2.0; });
    clock.advanceMs(400.0);
    m.modifyStems([](std::vector<model::Stem>& s) { s[1].gainDB = 0.1; });
    clock.advanceMs(1000.0);
    EXPECT_FALSE(visible());

    // Keeping the analysis records the stems as they are and ends a pending show.
    m.modifyStems([](std::vector<model::Stem>& s) { s.pop_back(); });
    clock.advanceMs(300.0);
    m.dismissStaleStemAnalysis();
    clock.advanceMs(1000.0);
    EXPECT_FALSE(visible());
    EXPECT_EQ(m.analyzedStemSignature(), std::optional<std::vector<std::string>>({"/m/a.wav||3.0"}));
    m.modifyStems([](std::vector<model::Stem>& s) { s[0].gainDB = -1.0; });
    clock.advanceMs(700.0);
    EXPECT_TRUE(visible());
    m.dismissStaleStemAnalysis();
    EXPECT_FALSE(visible());
}

TEST_F(StemSessionTest, CancellingWorkEndsAPendingStaleBanner) {
    WorkflowModel& m = WorkflowTest::make();
    m.setStems(stemsFor({"/m/a.wav"}));
    m.setAnalyzedStemSignature(std::vector<std::string>{"/m/other.wav||0.0"});
    m.modifyStems([](std::vector<model::Stem>& s) { s[0].gainDB = 0.1; });
    m.cancelSessionWork();
    clock.advanceMs(1000.0);
    EXPECT_FALSE(m.settings().stemAnalysisStaleVisible());
}

// A session of `stems` (installed without a sum) whose free memory the test sets; the fake
// engine answers the re-sums that the edits start.
struct EditedSession {
    AppModel* model = nullptr;
    std::shared_ptr<uint64_t> available = std::make_shared<uint64_t>(uint64_t{1} << 40);
};

class StemEditTest : public StemSessionTest {
protected:
    EditedSession edited(const std::vector<std::string>& paths) {
        fakeSums();
        EditedSession e;
        auto available = e.available;
        e.model = &make([available](AppModelServices& s) {
            s.playerOptions.systemMemory = [available] { return playback::SystemMemory{*available, *available * 2}; };
        });
        e.model->setStems(stemsFor(paths));
        return e;
    }
    size_t undoStates(const AppModel& m) const { return m.history().undoStack().size(); }
    void drainAlerts() {
        clock.runDue();
        QCoreApplication::processEvents();
    }
};

TEST_F(StemEditTest, AddingOnlyKnownFilesOrBeyondTwelveStemsAddsNothing) {
    AppModel& none = make();
    none.addStems(writeStems(2, "lone"));
    EXPECT_TRUE(none.stems().empty());
    EXPECT_FALSE(none.errorMessage());

    const auto paths = writeStems(13);
    EditedSession e = edited({paths.begin(), paths.begin() + 3});
    AppModel& m = *e.model;
    m.addStems({paths[0], paths[2]});
    EXPECT_EQ(m.status(), "Those stems are already in this session.");
    EXPECT_EQ(m.errorMessage(), std::optional<std::string>("Those stems are already in this session."));
    EXPECT_EQ(m.stems().size(), 3u);
    EXPECT_EQ(undoStates(m), 0u);
    EXPECT_FALSE(m.addStemsBlockedReason());

    m.setStems(stemsFor({paths.begin(), paths.begin() + 12}));
    EXPECT_EQ(m.addStemsBlockedReason(), std::optional<std::string>("A session holds up to 12 stems."));
    m.addStems({paths[12]});
    EXPECT_EQ(m.status(), "This session already holds the maximum of 12 stems.");
    EXPECT_EQ(m.stems().size(), 12u);
    EXPECT_EQ(undoStates(m), 0u);
}

TEST_F(StemEditTest, OnlyTheStemsThatFitAreAddedAfterSayingSo) {
    struct Case {
        int held, offered;
        std::string message;
    };
    const Case cases[] = {
        {11, 2, "Only 1 more stem fits in this session, so the first 1 were added."},
        {10, 4, "Only 2 more stems fit in this session, so the first 2 were added."},
    };
    for (const Case& c : cases) {
        const auto paths = writeStems(c.held + c.offered, "fit" + std::to_string(c.held));
        EditedSession e = edited({paths.begin(), paths.begin() + c.held});
        AppModel& m = *e.model;
        m.addStems({paths.begin() + c.held, paths.end()});
        EXPECT_EQ(m.errorMessage(), std::optional<std::string>(c.message));
        ASSERT_EQ(m.stems().size(), 12u);
        // The first of the offered files, in their order, with a new stem's values.
        const model::Stem added = m.stems()[static_cast<size_t>(c.held)];
        EXPECT_EQ(added.sourceURL, QUrl::fromLocalFile(QString::fromStdString(paths[static_cast<size_t>(c.held)])));
        EXPECT_EQ(added.url, added.sourceURL);
        EXPECT_EQ(added.eq, model::Stem::defaultEQ(added.id));
        EXPECT_EQ(undoStates(m), 1u);
        session.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(StemEditTest, AddingRefusesAtEightyFivePercentOfFreeMemoryAndWarnsAboveFiftyFive) {
    // Three stems of 4,250 frames at 48 kHz on a 48 kHz device: 3 x 34,000 bytes held plus twice
    // the longest (conversion space) = 170,000; the peak adds one decode buffer: 204,000.
    // 204,000 is 85 % of 240,000, 60 % of 340,000 and 50 % of 408,000.
    struct Case {
        uint64_t available;
        bool added;
        std::optional<std::string> warning;
    };
    const std::string pressure = "This session holds about 0 MB of decoded audio, against 0 MB free. It will work, "
                                 "but expect the machine to feel slower under it. Closing other applications will help.";
    const Case cases[] = {
        {240000, false, std::string("earlier")},
        {240001, true, pressure},
        {340000, true, pressure},
        {408000, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto paths = writeStems(3, "mem" + std::to_string(c.available), 4250);
        EditedSession e = edited({paths[0], paths[1]});
        AppModel& m = *e.model;
        m.setPendingStemMemoryWarning(std::string("earlier"));
        prompter.alerts.clear();
        *e.available = c.available;
        m.addStems({paths[2]});
        EXPECT_EQ(m.stems().size(), c.added ? 3u : 2u) << c.available;
        EXPECT_EQ(undoStates(m), c.added ? 1u : 0u) << c.available;
        EXPECT_EQ(m.pendingStemMemoryWarning(), c.warning) << c.available;
        if (!c.added) {
            EXPECT_EQ(m.status(), "Needs 0 MB; 0 MB free.");
            ASSERT_EQ(prompter.alerts.size(), 1u);
            EXPECT_EQ(prompter.alerts[0].first, "Not enough memory for these stems");
        }
        *e.available = uint64_t{1} << 40;
        session.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(StemEditTest, AnM4AStemCountsThroughTheDecodedCopy) {
    // Two WAV stems of 4,250 frames need a peak of 170,000 bytes and fit in 240,000 free; the
    // AAC stem of about 9,600 more frames cannot. Counted as unreadable it would be let through.
    const auto paths = writeStems(2, "aac", 4250);
    const std::string wav = scratch.file("aac/source.wav"), song = scratch.file("aac/Pad.m4a");
    writeSong(wav, 0.5, 9600);
    ASSERT_EQ(bridge::test::runProgram("/usr/bin/ffmpeg", {"-v", "quiet", "-i", wav, "-c:a", "aac", "-b:a", "96k", song}), 0);
    ASSERT_FALSE(playback::audioFileFacts(song).readable);
    EditedSession e = edited(paths);
    AppModel& m = *e.model;
    *e.available = 240000;
    EXPECT_TRUE(m.affordsStems({}));
    EXPECT_FALSE(m.affordsStems({song}));
    ASSERT_EQ(prompter.alerts.size(), 1u);
    EXPECT_EQ(prompter.alerts[0].second.find("could not be read"), std::string::npos) << prompter.alerts[0].second;
    // A file no decoder reads is named as unreadable and left out of the figure.
    const std::string junk = scratch.file("aac/Junk.m4a");
    std::ofstream(junk) << "not audio at all";
    prompter.alerts.clear();
    EXPECT_TRUE(m.affordsStems({junk}));
    *e.available = 100;
    EXPECT_FALSE(m.affordsStems({junk}));
    ASSERT_EQ(prompter.alerts.size(), 1u);
    EXPECT_NE(prompter.alerts[0].second.find("(1 file could not be read and is not included in that figure: Junk.m4a"),
              std::string::npos)
        << prompter.alerts[0].second;
    *e.available = uint64_t{1} << 40;
}

TEST_F(StemEditTest, ReplacingKeepsTrimCompressionEQAndATypedName) {
    const auto paths = writeStems(4, "swap");
    EditedSession e = edited({paths[0], paths[1], paths[2]});
    AppModel& m = *e.model;
    m.modifyStems([](std::vector<model::Stem>& stems) {
        model::Stem& s = stems[1];
        s.name = "Typed";
        s.gainDB = -3.0;
        s.eq[2].gain = 4.0;
        s.eq[0].enabled = true;
        s.compression = 0.4;
        s.compressionMode = "glue";
        s.compressionMix = 0.7;
        s.resonance = 0.5;
        s.resonanceMode = "deep";
        s.saturation = 0.6;
        s.saturationCharacter = "tube";
        s.repairHistory = {model::StemRepairRecord{model::Uuid::random(), {}, model::Date::now(), std::nullopt}};
    });
    const model::Stem old = m.stems()[1];
    m.setMutedStems({old.id});
    m.setSoloedStems({old.id});
    m.setStemDurations({{old.id, 1.0}});

    m.replaceStem(1, paths[1]);  // its own file: nothing
    EXPECT_EQ(m.stems()[1], old);
    EXPECT_EQ(undoStates(m), 0u);
    m.replaceStem(7, paths[3]);
    EXPECT_EQ(undoStates(m), 0u);

    m.replaceStem(1, paths[3]);
    EXPECT_EQ(undoStates(m), 1u);
    const model::Stem now = m.stems()[1];
    EXPECT_NE(now.id, old.id);
    EXPECT_EQ(now.sourceURL, QUrl::fromLocalFile(QString::fromStdString(paths[3])));
    EXPECT_EQ(now.url, now.sourceURL);
    EXPECT_EQ(now.name, "Typed");
    EXPECT_EQ(now.gainDB, -3.0);
    EXPECT_EQ(now.compression, 0.4);
    EXPECT_EQ(now.compressionMode, "glue");
    EXPECT_EQ(now.compressionMix, 0.7);
    // The old bands under the new stem's band ids.
    const auto ids = model::Stem::defaultEQ(now.id);
    ASSERT_EQ(now.eq.size(), old.eq.size());
    for (size_t i = 0; i < now.eq.size(); ++i) {
        model::EQBandParam expected = old.eq[i];
        expected.id = ids[i].id;
        EXPECT_EQ(now.eq[i], expected) << i;
    }
    const model::Stem fresh = AppModel::newStem(paths[3]);
    EXPECT_EQ(now.resonance, fresh.resonance);
    EXPECT_EQ(now.resonanceMode, fresh.resonanceMode);
    EXPECT_EQ(now.saturation, fresh.saturation);
    EXPECT_EQ(now.saturationCharacter, fresh.saturationCharacter);
    EXPECT_TRUE(now.repairHistory.empty());
    EXPECT_FALSE(now.bakedRepair);
    EXPECT_TRUE(m.mutedStems().empty());
    EXPECT_TRUE(m.soloedStems().empty());
    EXPECT_EQ(m.stemDurations().count(old.id), 0u);

    // A stem still named after its file takes the new file's name.
    m.replaceStem(0, paths[1] + ".unused");
    EXPECT_EQ(m.stems()[0].name, "Snare.wav");
}

TEST_F(StemEditTest, RemovingKeepsAtLeastTwoStems) {
    const auto paths = writeStems(3, "remove");
    EditedSession e = edited({paths[0], paths[1]});
    AppModel& m = *e.model;
    m.removeStem(0);
    EXPECT_EQ(m.stems().size(), 2u);
    EXPECT_EQ(undoStates(m), 0u);
    m.setStems(stemsFor(paths));
    const model::Uuid gone = m.stems()[1].id;
    m.setMutedStems({gone});
    m.removeStem(3);
    EXPECT_EQ(m.stems().size(), 3u);
    m.removeStem(1);
    ASSERT_EQ(m.stems().size(), 2u);
    EXPECT_EQ(m.stems()[1].name, "Bass");
    EXPECT_TRUE(m.mutedStems().empty());
    EXPECT_EQ(undoStates(m), 1u);
}

TEST_F(StemEditTest, RenamingTrimsCutsAt48AndFallsBackToTheFileName) {
    AppModel& m = make();
    m.setStems(stemsFor({"/m/Song Kick.take2.wav", "/m/Snare.wav"}));
    m.renameStem(0, "Song Kick.take2");
    EXPECT_EQ(undoStates(m), 0u);
    m.renameStem(0, std::string(60, 'k'));
    EXPECT_EQ(m.stems()[0].name, std::string(48, 'k'));
    EXPECT_EQ(undoStates(m), 1u);
    // Characters as the user sees them: "e" and a combining accent are one.
    std::string accented;
    for (int i = 0; i < 50; ++i) accented += "e\u0301";
    m.renameStem(1, accented);
    EXPECT_EQ(m.stems()[1].name, accented.substr(0, 48 * std::string("e\u0301").size()));
    m.renameStem(0, " \t \n ");
    EXPECT_EQ(m.stems()[0].name, "Song Kick.take2");
    EXPECT_EQ(undoStates(m), 3u);
    m.renameStem(5, "Out of range");
    EXPECT_EQ(undoStates(m), 3u);
}

TEST(StemSignature, RoundedAudibleProcessingAfterTheAnalysisToken) {
    struct Case {
        const char* what;
        std::function<void(model::Stem&)> edit;
        std::string expected;
    };
    const Case cases[] = {
        {"default", [](model::Stem&) {}, "/m/a b.wav||0.0|||"},
        {"high-pass on", [](model::Stem& s) { s.eq[0].enabled = true; }, "/m/a b.wav||0.0|highpass:30:0.0||"},
        {"bell +0.2 dB rounds flat", [](model::Stem& s) { s.eq[3].gain = 0.2; }, "/m/a b.wav||0.0|||"},
        {"bell +0.3 dB", [](model::Stem& s) { s.eq[3].gain = 0.3; }, "/m/a b.wav||0.0|peak:1200:0.5||"},
        {"two bands, rounded frequency",
         [](model::Stem& s) { s.eq[1].gain = -1.2, s.eq[6].enabled = true, s.eq[6].freq = 15999.5; },
         "/m/a b.wav||0.0|lowshelf:120:-1.0,lowpass:16000:0.0||"},
        {"compression 0.01", [](model::Stem& s) { s.compression = 0.01; }, "/m/a b.wav||0.0|||"},
        {"compression 0.37 glue", [](model::Stem& s) { s.compression = 0.37, s.compressionMode = "glue"; },
         "/m/a b.wav||0.0||0.35/glue|"},
        {"resonance 0.5 deep",
         [](model::Stem& s) { s.resonance = 0.5, s.resonanceMode = "deep", s.resonanceLowHz = 200.9; },
         "/m/a b.wav||0.0|||0.5/deep/200-8000"},
        {"resonance 0.005", [](model::Stem& s) { s.resonance = 0.005; }, "/m/a b.wav||0.0|||"},
        {"saturation, mix and name do not count",
         [](model::Stem& s) { s.saturation = 0.8, s.compressionMix = 0.2, s.name = "Other"; }, "/m/a b.wav||0.0|||"},
        {"gain 1.3 dB", [](model::Stem& s) { s.gainDB = 1.3; }, "/m/a b.wav||1.5|||"},
    };
    for (const Case& c : cases) {
        model::Stem stem = AppModel::newStem("/m/a b.wav");
        c.edit(stem);
        EXPECT_EQ(AppModel::stemSignatureEntry(stem), c.expected) << c.what;
    }
}

TEST_F(StemSessionTest, WarningsFollowTheReportThenMemoryAndDismissalsLastTheSession) {
    AppModel& m = make();
    m.setStems(stemsFor({"/m/a.wav", "/m/b.wav"}));
    EXPECT_EQ(m.stemSignature(), (std::vector<std::string>{"/m/a.wav||0.0|||", "/m/b.wav||0.0|||"}));
    EXPECT_TRUE(m.allStemWarnings().empty());
    const std::string memory = "low memory";
    m.setPendingStemMemoryWarning(memory);
    EXPECT_EQ(m.visibleStemWarnings(), std::vector<std::string>{memory});
    model::StemReport report;
    report.padded = {{"b", 1.5}};
    m.setStemReport(report);
    const std::string padded = "\"b\" was 1.50 s shorter and was padded with silence.";
    EXPECT_EQ(m.allStemWarnings(), (std::vector<std::string>{padded, memory}));

    m.dismissStemWarning(memory);
    EXPECT_EQ(m.visibleStemWarnings(), std::vector<std::string>{padded});
    m.setPendingStemMemoryWarning(std::nullopt);
    m.setPendingStemMemoryWarning(memory);  // raised again: still hidden
    EXPECT_EQ(m.visibleStemWarnings(), std::vector<std::string>{padded});
    EXPECT_EQ(m.allStemWarnings().size(), 2u);
    report.padded = {{"b", 1.25}};  // another figure is another warning
    m.setStemReport(report);
    EXPECT_EQ(m.visibleStemWarnings(),
              std::vector<std::string>{"\"b\" was 1.25 s shorter and was padded with silence."});
    m.dismissAllStemWarnings();
    EXPECT_TRUE(m.visibleStemWarnings().empty());
    EXPECT_FALSE(m.canUndo());

    // A new stem session starts with nothing dismissed.
    fakeSums();
    m.beginStemSession(stemsFor(writeStems(2, "again")), std::string("Again"), std::nullopt, std::nullopt, false);
    EXPECT_TRUE(m.dismissedStemWarnings().empty());
}

// Preparing on the fake separation runtime: the refusals before any process, success with its
// status line and one undo step, a failing runtime that leaves the state alone, and a new
// session that drops a running preparation with its folder.
TEST_F(StereoStemEQTest, PreparationRefusesEarlySucceedsUndoablyAndFailsWithoutHarm) {
    auto available = std::make_shared<uint64_t>(uint64_t{64} << 30);
    stereo = std::make_unique<StereoStemEQModel>([&] {
        AppModelServices s = services(bridge::test::fakeEnginePath());
        s.playerOptions.systemMemory = [available] { return playback::SystemMemory{*available, *available * 2}; };
        return s;
    }());
    StereoStemEQModel& m = *stereo;
    const std::string helper = scratch.file("helper.py");
    std::ofstream(helper) << "";
    bool installed_ = true;
    int folders = 0;
    m.setStereoStemEQPlaces({[&] {
                                 bridge::StemEqRuntimeLocator found;
                                 if (installed_) found.runtime = VELMAR_FAKE_SEPARATION_RUNTIME_PATH;
                                 found.helper = helper;
                                 found.home = scratch.file("home");
                                 return found;
                             },
                             [&] { return scratch.file("prep-" + std::to_string(++folders)); }});
    EXPECT_FALSE(m.canPrepareStereoStemEQ()) << "no song";
    const std::string song = scratch.file("Song.wav");
    writeSong(song, 0.4);
    m.load(song, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().hasData(); }));
    installed_ = false;
    EXPECT_FALSE(m.canPrepareStereoStemEQ()) << "no runtime";
    installed_ = true;
    ASSERT_TRUE(m.canPrepareStereoStemEQ());

    // Not enough memory: the refusal, and no folder, no process.
    *available = uint64_t{1} << 30;
    m.prepareStereoStemEQ();
    ASSERT_TRUE(m.stereoStemEQError());
    EXPECT_EQ(m.stereoStemEQError()->rfind("Stem EQ preparation is estimated to need ", 0), 0u);
    EXPECT_FALSE(m.isPreparingStereoStemEQ());
    EXPECT_EQ(folders, 0);
    *available = uint64_t{64} << 30;

    // Success: four flat targets, the status line, installed; one undo removes, one redo restores.
    m.prepareStereoStemEQ();
    EXPECT_TRUE(m.isPreparingStereoStemEQ());
    EXPECT_FALSE(m.canPrepareStereoStemEQ());
    EXPECT_FALSE(m.stereoStemEQError());
    ASSERT_TRUE(waitUntil([&] { return !m.isPreparingStereoStemEQ(); }));
    ASSERT_TRUE(m.settings().stereoStemEQ());
    const model::StereoStemEQState prepared = *m.settings().stereoStemEQ();
    EXPECT_EQ(prepared.model, "htdemucs");
    ASSERT_EQ(prepared.sources.size(), 4u);
    EXPECT_EQ(prepared.sources[3].name, "Other");
    EXPECT_EQ(m.status(), "Stem EQ ready. Choose a target and compare small edits in the mix.");
    ASSERT_TRUE(installed(m));
    m.undo();
    EXPECT_FALSE(m.settings().stereoStemEQ());
    m.redo();
    EXPECT_EQ(m.settings().stereoStemEQ(), prepared);
    ASSERT_TRUE(installed(m));

    // The runtime fails: the text, the folder gone, the state as it was.
    std::ofstream(helper) << "exit 3\n";
    m.prepareStereoStemEQ();
    ASSERT_TRUE(waitUntil([&] { return !m.isPreparingStereoStemEQ(); }));
    EXPECT_EQ(m.stereoStemEQError(), "Could not prepare Stem EQ. Preparation stopped; your audio and settings are unchanged.");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("prep-" + std::to_string(folders))));
    EXPECT_EQ(m.settings().stereoStemEQ(), prepared);

    // A new session while the runtime runs: the preparation ends, says nothing, leaves no folder.
    const std::string fifo = scratch.file("ready");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(helper) << "hang " << fifo << "\n";
    m.prepareStereoStemEQ();
    {
        std::ifstream ready(fifo);
        long grandchild = 0;
        ready >> grandchild;
        EXPECT_GT(grandchild, 0);
    }
    m.cancelSessionWork();
    EXPECT_FALSE(m.isPreparingStereoStemEQ());
    const std::string running = scratch.file("prep-" + std::to_string(folders));
    ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists(running); }));
    EXPECT_FALSE(m.stereoStemEQError());
}

}  // namespace stem_session_test
}  // namespace velmar::document
