// The upkeep of the repair diagnoses: a learned noise profile's file lives exactly as long as
// something names it (the setting in force, an undo or redo step, an applied repair's recipe),
// files the model did not make are never deleted, and the automatic artifact scan starts once
// per working source path.
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "document/repair/automatic_scan.h"
#include "document/repair/noise_profile_registry.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace repair_upkeep_test {

using namespace workflow_fixture;
using bridge::test::ScopedEnv;

TEST(NoiseProfileRegistryTest, ReleasesExactlyTheEnteredFilesNothingNames) {
    struct Case {
        const char* what;
        std::vector<std::string> entered;
        std::set<std::string> inUse;
        std::vector<std::string> released;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"nothing entered", {}, {"/t/a.json"}, {}, {}},
        {"all in use", {"/t/a.json", "/t/b.json"}, {"/t/a.json", "/t/b.json"}, {}, {"/t/a.json", "/t/b.json"}},
        {"none in use, path order", {"/t/c.json", "/t/a.json"}, {}, {"/t/a.json", "/t/c.json"}, {}},
        {"a user not entered changes nothing", {"/t/a.json", "/t/b.json"}, {"/t/b.json", "/home/x.json"},
         {"/t/a.json"}, {"/t/b.json"}},
        // The same file through another spelling is another path: the model names what it entered.
        {"paths compare as written", {"/t/a.json"}, {"/t/./a.json"}, {"/t/a.json"}, {}},
        {"an empty path is never entered", {""}, {}, {}, {}},
        {"entered twice is held once", {"/t/a.json", "/t/a.json"}, {}, {"/t/a.json"}, {}},
    };
    for (const Case& c : cases) {
        NoiseProfileRegistry registry;
        for (const std::string& path : c.entered) registry.enter(path);
        EXPECT_EQ(registry.release(c.inUse), c.released) << c.what;
        for (const std::string& path : c.released) EXPECT_FALSE(registry.holds(path)) << c.what;
        for (const std::string& path : c.kept) EXPECT_TRUE(registry.holds(path)) << c.what;
        // A released file is never released again; the kept ones go once nothing names them.
        EXPECT_EQ(registry.release(c.inUse), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(registry.release({}), c.kept) << c.what;
    }
}

TEST(AutomaticScanTest, StartsOnlyForAStaleIdleSourceNotYetStartedFor) {
    struct Case {
        const char* what;
        std::optional<std::string> source;
        bool current;
        bool running;
        std::set<std::string> started;
        bool due;
    };
    const std::vector<Case> cases = {
        {"a new source", "/s/a.wav", false, false, {}, true},
        {"no source", std::nullopt, false, false, {}, false},
        {"an empty path", "", false, false, {}, false},
        {"its report is current", "/s/a.wav", true, false, {}, false},
        {"a scan runs", "/s/a.wav", false, true, {}, false},
        {"already started for it", "/s/a.wav", false, false, {"/s/a.wav"}, false},
        {"started for another source only", "/s/b.wav", false, false, {"/s/a.wav"}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(automaticScanDue(c.source, c.current, c.running, c.started), c.due) << c.what;
    }
}

class RepairUpkeepTest : public WorkflowTest {
protected:
    WorkflowModel& makeWithSong() {
        WorkflowModel& m = make();
        song = scratch.file("song.wav");
        writeSong(song, 0.3);
        m.load(song, std::nullopt, std::nullopt, false);
        EXPECT_TRUE(waitUntil([&] { return m.realtimePlayer().duration() > 0.0; }));
        settle();
        return m;
    }
    static bool exists(const std::string& path) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(path, error));
    }
    // Learns a profile on the fake engine and returns its file.
    std::string learn(WorkflowModel& m) {
        m.learnNoiseProfile();
        EXPECT_TRUE(waitUntil([&] { return !m.settings().deNoiseIsLearning(); }));
        EXPECT_EQ(m.status(), "Noise profile learned. Raise DE-NOISE to apply it.");
        return m.deNoiseProfileURL().value_or(std::string());
    }
    std::string song;
};

TEST_F(RepairUpkeepTest, ALearnedProfileIsDeletedOnlyOnceNothingNamesIt) {
    WorkflowModel& m = makeWithSong();
    const std::string script = scratch.file("learn.txt");
    std::ofstream(script) << "write {}\n--\nwrite {}\n--\nwrite {}\n--\nwrite {}\n";
    ScopedEnv run{"VELMAR_FAKE_RUN_SCRIPT", script};

    const std::string a = learn(m);
    const std::string b = learn(m);
    ASSERT_NE(a, b);
    // Replaced, A is still named by the undo step the second learning took.
    EXPECT_TRUE(exists(a));
    EXPECT_TRUE(exists(b));
    // A clear with its own step keeps B for undo.
    m.clearNoiseProfile(true);
    EXPECT_TRUE(exists(b));
    m.undo();
    EXPECT_EQ(m.deNoiseProfileURL(), std::optional<std::string>(b));
    // A reset without a step leaves nothing naming B: it goes; A stays with the older step.
    m.resetRepairTools(false);
    EXPECT_FALSE(m.deNoiseProfileURL());
    EXPECT_FALSE(exists(b));
    EXPECT_TRUE(exists(a));

    // An applied repair's recipe keeps its profile when nothing else names it (the undo step of
    // learning D names the profile before it, A).
    const std::string d = learn(m);
    model::RepairHistoryEntry applied;
    applied.id = model::Uuid::random();
    applied.tool = model::RepairTool::deNoise;
    applied.amount = 0.5;
    model::RepairOperation operation;
    operation.params.noiseProfilePath = d;
    applied.operation = operation;
    m.setRepairHistory({applied});
    m.resetRepairTools(false);
    EXPECT_TRUE(exists(d));
    // Once the repair is gone too, the next upkeep deletes it.
    m.setRepairHistory({});
    m.resetRepairTools(false);
    EXPECT_FALSE(exists(d));
    EXPECT_TRUE(exists(a));

    // A profile the model did not make (the user's, or a session's own copy) is never deleted.
    const std::string foreign = scratch.file("foreign_profile.json");
    std::ofstream(foreign) << "{}";
    m.setDeNoiseProfileURL(foreign);
    m.settings().setDeNoiseProfileLearned(true);
    m.clearNoiseProfile(false);
    m.resetRepairTools(false);
    EXPECT_TRUE(exists(foreign));

    // Loading another song clears the session's work: what only its steps named goes.
    const std::string c = learn(m);
    m.clearNoiseProfile(true);
    EXPECT_TRUE(exists(c));
    const std::string next = scratch.file("next.wav");
    writeSong(next, 0.2);
    m.load(next, std::nullopt, std::nullopt, false);
    EXPECT_TRUE(m.history().undoStack().empty());
    EXPECT_FALSE(exists(c));
    EXPECT_FALSE(exists(a));
    EXPECT_TRUE(exists(foreign));
    settle();
}

TEST_F(RepairUpkeepTest, TheAutomaticArtifactScanStartsOncePerSourcePath) {
    WorkflowModel& m = makeWithSong();
    const auto repairFile = [&](const std::string& name) {
        const std::string path = (std::filesystem::path(model->renderFolder()) / name).string();
        writeSong(path, 0.2);
        return path;
    };
    const std::string other = repairFile("velmar_repair_other.wav");
    const std::string third = repairFile("velmar_repair_third.wav");
    model::ArtifactReport clean;
    const std::string script = scratch.file("artifacts.txt");
    // 1: the song's automatic scan fails; 2: the user's own scan; 3: the other source's scan,
    // dropped as the source changed meanwhile; 4: the restart for the third source fails.
    std::ofstream(script) << "stderr disk full\nexit 1\n--\nwrite " << model::encode(clean) << "\n--\nwrite "
                          << model::encode(clean) << "\n--\nstderr disk full\nexit 1\n";
    ScopedEnv run{"VELMAR_FAKE_RUN_SCRIPT", script};

    m.scanArtifactsAutomatically();
    EXPECT_TRUE(m.settings().isScanningArtifacts());
    ASSERT_TRUE(waitUntil([&] { return !m.settings().isScanningArtifacts(); }));
    EXPECT_EQ(m.status().rfind("Artifact scan failed: ", 0), 0u) << m.status();
    // Coming back to the tab does not retry a failed scan of the same source.
    m.scanArtifactsAutomatically();
    EXPECT_FALSE(m.settings().isScanningArtifacts());
    // The user's own scan still runs.
    m.scanArtifacts();
    ASSERT_TRUE(waitUntil([&] { return !m.settings().isScanningArtifacts(); }));
    EXPECT_TRUE(m.artifactAnalysisIsCurrent());
    // A current report starts nothing.
    m.scanArtifactsAutomatically();
    EXPECT_FALSE(m.settings().isScanningArtifacts());

    // A new working source is scanned by itself; a change mid-run restarts the scan for the
    // newer source, and that restart counts as its start.
    m.setRepairedSourceURL(other);
    m.scanArtifactsAutomatically();
    EXPECT_TRUE(m.settings().isScanningArtifacts());
    m.setRepairedSourceURL(third);
    ASSERT_TRUE(waitUntil([&] { return m.status().rfind("Artifact scan failed: ", 0) == 0; }));
    EXPECT_FALSE(m.settings().isScanningArtifacts());
    EXPECT_FALSE(m.artifactAnalysisIsCurrent());
    m.scanArtifactsAutomatically();
    EXPECT_FALSE(m.settings().isScanningArtifacts());
    m.setRepairedSourceURL(other);
    m.scanArtifactsAutomatically();
    EXPECT_FALSE(m.settings().isScanningArtifacts());

    // A new session forgets the starts: the same song is scanned by itself again.
    m.cancelSessionWork();
    m.setRepairedSourceURL(std::nullopt);
    m.settings().setArtifactReport(std::nullopt);
    m.scanArtifactsAutomatically();
    EXPECT_TRUE(m.settings().isScanningArtifacts());
    m.cancelSessionWork();
    settle();
}

}  // namespace repair_upkeep_test
}  // namespace velmar::document
