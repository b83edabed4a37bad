// The reference track on the model: its analysis messages, a superseded or removed analysis
// whose late result is dropped, the model without an engine, removing the reference (its
// message and its clock, the player's source, nothing to remove) and what loading resets.
#include <fstream>
#include <string>

#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace reference_track_test {

using namespace workflow_fixture;
using bridge::test::ScopedEnv;

const std::string ANALYSIS_TEXT =
    R"({"sample_rate": 44100, "duration_sec": 1.0, "channels": 2, "lufs": -14.0, "sample_peak_db": -1.0, )"
    R"("true_peak_db": -0.9, "crest_factor_db": 12.0, "correlation": 0.9, "spectral_balance": )"
    R"({"sub": 0, "low": 0, "low_mid": 0, "mid": 0, "high_mid": 0, "presence": 0, "air": 0}})"
    "\n";

// The engine runs of the log that were analyses (the model's start also asks for the presets).
size_t analysisRuns(const std::string& path) {
    std::ifstream in(path);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind("analyze", 0) == 0 ? 1 : 0;
    return n;
}

TEST_F(WorkflowTest, ReferenceAnalysisReportsTheFileNameWhenItSucceeds) {
    ScopedEnv out("VELMAR_FAKE_STDOUT", ANALYSIS_TEXT);
    WorkflowModel& m = make();
    m.loadReference("/some/folder/My Ref.flac");
    EXPECT_EQ(m.status(), "Analyzing reference\u2026");
    EXPECT_TRUE(m.isAnalyzingReference());
    EXPECT_EQ(m.settings().referenceURL(), std::optional<std::string>("/some/folder/My Ref.flac"));
    ASSERT_TRUE(waitUntil([&] { return !m.isAnalyzingReference(); }));
    EXPECT_EQ(m.status(), "Reference loaded: My Ref.flac");
    ASSERT_TRUE(m.referenceAnalysis());
    EXPECT_EQ(m.referenceAnalysis()->lufs, -14.0);
}

TEST_F(WorkflowTest, ReferenceAnalysisFailsForAFailedRunOrAnOutputThatIsNoAnalysis) {
    struct Case {
        std::optional<std::string> stdoutText;
        std::optional<std::string> exitStatus;
    };
    for (const Case& c : {Case{ANALYSIS_TEXT, "1"}, Case{"{\"lufs\": -14}\n", std::nullopt},
                          Case{"not json", std::nullopt}}) {
        ScopedEnv out("VELMAR_FAKE_STDOUT", c.stdoutText);
        ScopedEnv exit("VELMAR_FAKE_EXIT", c.exitStatus);
        WorkflowModel& m = make();
        m.loadReference("/refs/ref.wav");
        ASSERT_TRUE(waitUntil([&] { return !m.isAnalyzingReference(); }));
        EXPECT_EQ(m.status(), "Reference analysis failed.") << c.stdoutText.value_or("");
        EXPECT_FALSE(m.referenceAnalysis());
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(WorkflowTest, LoadingBWhileAIsAnalysedDropsTheLateResultOfA) {
    const std::string runLog = scratch.file("runs.log");
    ScopedEnv log("VELMAR_FAKE_RUN_LOG", runLog);
    WorkflowModel& m = make();
    {
        // A fails slowly: were its result applied after B's, the status would say so.
        ScopedEnv exit("VELMAR_FAKE_EXIT", "1");
        ScopedEnv sleep("VELMAR_FAKE_SLEEP_MS", "400");
        m.loadReference("/refs/A.wav");
        ASSERT_TRUE(waitUntil([&] { return analysisRuns(runLog) == 1; }));
    }
    ScopedEnv out("VELMAR_FAKE_STDOUT", ANALYSIS_TEXT);
    m.loadReference("/refs/B.wav");
    ASSERT_TRUE(waitUntil([&] { return !m.isAnalyzingReference(); }));
    EXPECT_EQ(m.status(), "Reference loaded: B.wav");
    settle();  // A's run ends and its result arrives
    EXPECT_EQ(analysisRuns(runLog), 2u);
    EXPECT_EQ(m.status(), "Reference loaded: B.wav");
    EXPECT_TRUE(m.referenceAnalysis());
    EXPECT_FALSE(m.isAnalyzingReference());
}

TEST_F(WorkflowTest, RemovingTheReferenceDuringItsAnalysisEndsItAtOnceAndDropsItsResult) {
    ScopedEnv out("VELMAR_FAKE_STDOUT", ANALYSIS_TEXT);
    ScopedEnv sleep("VELMAR_FAKE_SLEEP_MS", "200");
    WorkflowModel& m = make();
    m.loadReference("/refs/ref.wav");
    ASSERT_TRUE(m.isAnalyzingReference());
    m.unloadReference();
    EXPECT_FALSE(m.isAnalyzingReference());
    EXPECT_FALSE(m.settings().referenceURL());
    EXPECT_EQ(m.status(), "Reference removed.");
    settle();
    EXPECT_FALSE(m.referenceAnalysis());
    EXPECT_EQ(m.status(), "Reference removed.");
    // The message is transient: gone after 3.2 s, the resting text back (no song is open).
    clock.advanceMs(3100);
    EXPECT_EQ(m.status(), "Reference removed.");
    clock.advanceMs(100);
    EXPECT_EQ(m.status(), RESTING_STATUS);
}

TEST_F(WorkflowTest, ANewSongEndsTheReferenceAnalysisAndNothingOfItArrives) {
    ScopedEnv out("VELMAR_FAKE_STDOUT", ANALYSIS_TEXT);
    ScopedEnv sleep("VELMAR_FAKE_SLEEP_MS", "200");
    WorkflowModel& m = make();
    const std::string song = scratch.file("song.wav");
    writeSong(song, 0.5);
    m.loadReference("/refs/ref.wav");
    m.setReferenceWave(playback::WaveformPeaks{{1.0f}, {1.0f}});
    m.load(song, std::nullopt, std::nullopt, false);
    EXPECT_FALSE(m.isAnalyzingReference());
    EXPECT_EQ(m.referenceWave(), playback::WaveformPeaks::empty);
    EXPECT_FALSE(m.settings().referenceURL());
    settle();
    EXPECT_FALSE(m.referenceAnalysis());
    EXPECT_NE(m.status().rfind("Reference", 0), 0u);
}

TEST_F(WorkflowTest, WithoutAnEngineTheReferenceIsSetButNotAnalysedAndNothingIsSaid) {
    WorkflowModel& m = make(true);
    const std::string status = m.status();
    m.loadReference("/refs/ref.wav");
    EXPECT_EQ(m.settings().referenceURL(), std::optional<std::string>("/refs/ref.wav"));
    EXPECT_FALSE(m.isAnalyzingReference());
    EXPECT_EQ(m.status(), status);
    settle();
    EXPECT_FALSE(m.referenceAnalysis());
}

TEST_F(WorkflowTest, RemovingWithNoReferenceAndNoReferencePlayerChangesNothing) {
    WorkflowModel& m = make();
    int changes = 0;
    QObject::connect(&m, &AppModel::documentChanged, [&](DocProp) { ++changes; });
    QObject::connect(&m.settings(), &settings::SettingsStore::propertyChanged, [&](settings::Prop) { ++changes; });
    const std::string status = m.status();
    const size_t pending = clock.pending();
    m.unloadReference();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(m.status(), status);
    EXPECT_EQ(clock.pending(), pending);  // no message waiting to be cleared
}

TEST_F(WorkflowTest, RemovingTheReferenceWhileItPlaysWithoutARenderedMasterSwitchesToTheOriginal) {
    WorkflowModel& m = make(true);
    const std::string song = scratch.file("song.wav");
    const std::string ref = scratch.file("ref.wav");
    writeSong(song, 0.5);
    writeSong(ref, 0.25);
    m.load(song, std::nullopt, std::nullopt, false);
    m.loadReference(ref);
    ASSERT_NE(m.realtimePlayer().referencePlayer(), nullptr);
    m.realtimePlayer().switchToReference();
    ASSERT_TRUE(m.realtimePlayer().playingReference());
    m.unloadReference();
    EXPECT_FALSE(m.realtimePlayer().playingReference());
    EXPECT_FALSE(m.realtimePlayer().playingMastered());
    EXPECT_EQ(m.realtimePlayer().referencePlayer(), nullptr);
}

TEST_F(WorkflowTest, LoadingAReferenceResetsCuesAndTheReferenceSpectrumAndEmptiesTheWaveOnlyForAnotherFile) {
    WorkflowModel& m = make(true);
    auto& s = m.settings();
    const playback::WaveformPeaks drawn{{0.5f, 1.0f}, {0.25f, 0.5f}};
    model::SpectrumSnapshot snapshot;
    snapshot.levels.assign(64, -20.0);
    snapshot.seconds = 4.0;
    const auto arm = [&] {
        s.setReferenceCues(model::ReferenceCuePair{12.0, 3.0, true});
        s.editPrecision([&](model::PrecisionSettings& p) {
            p.match.enabled = true;
            p.match.reference = snapshot;
            p.match.source = snapshot;
        });
        m.setReferenceWave(drawn);
        s.setReferenceProfileMatched(true);
    };
    m.loadReference("/refs/a.wav");
    arm();
    m.loadReference("/refs/a.wav");  // the same file: its drawing stays
    EXPECT_EQ(m.referenceWave(), drawn);
    EXPECT_EQ(s.referenceCues(), model::ReferenceCuePair{});
    EXPECT_FALSE(s.precision().match.enabled);
    EXPECT_FALSE(s.precision().match.reference);
    EXPECT_EQ(s.precision().match.source, std::optional<model::SpectrumSnapshot>(snapshot));
    arm();
    m.loadReference("/refs/b.wav");
    EXPECT_EQ(m.referenceWave(), playback::WaveformPeaks::empty);
    m.unloadReference();
    EXPECT_FALSE(s.referenceProfileMatched());
    EXPECT_FALSE(m.referenceMatchSnapshot());
}

}  // namespace reference_track_test
}  // namespace velmar::document
