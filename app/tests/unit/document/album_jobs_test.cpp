// The album's jobs on the model over the fake engine: the analysis pass (its stages and progress,
// the cached songs it skips, the trims it sends, a forced pass, failures, cancelling, no engine);
// the batch's pure rules (names, worker count, the checks of a finished song, the closing stage)
// and the batch on one and on four workers (failures, retries, cancelling, placement).
#include <QObject>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/album/album_batch.h"
#include "document/album/album_edit_preview.h"
#include "document/album/album_processor.h"
#include "playback/output/file_player.h"
#include "playback/output/playback_coordinator.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace album_jobs_test {

using namespace workflow_fixture;
using bridge::test::ScopedEnv;

const std::string ANALYSIS_TEXT =
    R"({"sample_rate": 44100, "duration_sec": 1.0, "channels": 2, "lufs": -14.0, "sample_peak_db": -1.0, )"
    R"("true_peak_db": -0.9, "crest_factor_db": 12.0, "correlation": 0.9, "spectral_balance": )"
    R"({"sub": 0, "low": 0, "low_mid": 0, "mid": 0, "high_mid": 0, "presence": 0, "air": 0}})"
    "\n";

// The argument lists of the fake engine's `analyze` starts, in order.
std::vector<std::vector<std::string>> analyzeRuns(const std::string& path) {
    std::vector<std::vector<std::string>> runs;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> args;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '\x1f');) args.push_back(field);
        if (!args.empty() && args[0] == "analyze") runs.push_back(args);
    }
    return runs;
}

// Everything the album notifies about its stage and progress, in order.
struct AlbumLog {
    std::vector<std::string> stages;
    std::vector<double> progress;
    std::vector<std::vector<AlbumTrackStatus::Case>> statuses;
    int changes = 0;
};

class AlbumJobsTest : public WorkflowTest {
protected:
    // A model on the fake engine with songs a, b, c, ... queued (files that need not exist: the
    // fake engine never reads them), and a log of the album's notifications.
    WorkflowModel& makeAlbum(size_t songs, bool missingEngine = false) {
        WorkflowModel& m = make(missingEngine);
        std::vector<std::string> urls;
        for (size_t i = 0; i < songs; ++i) urls.push_back(scratch.file(std::string(1, char('a' + i)) + ".wav"));
        m.album().addFiles(urls);
        QObject::connect(&m.album(), &AlbumProcessor::changed, [this, &m](AlbumProp prop) {
            ++log.changes;
            if (prop == AlbumProp::stage) log.stages.push_back(m.album().stage());
            if (prop == AlbumProp::progress) log.progress.push_back(m.album().progress());
            if (prop == AlbumProp::tracks) {
                std::vector<AlbumTrackStatus::Case> cases;
                for (const AlbumTrack& t : m.album().tracks()) cases.push_back(t.status.kind);
                log.statuses.push_back(cases);
            }
        });
        return m;
    }
    static AlbumAnalysisSnapshot snapshot() {
        return {model::EngineDocument<model::Analysis>::fromText(ANALYSIS_TEXT).record, ANALYSIS_TEXT};
    }
    AlbumLog log;
};

TEST_F(AlbumJobsTest, APassSkipsTheCachedSongAndSendsEachSongsTrimsRounded) {
    const std::string runLog = scratch.file("runs.log");
    ScopedEnv logged("VELMAR_FAKE_RUN_LOG", runLog);
    ScopedEnv out("VELMAR_FAKE_STDOUT", ANALYSIS_TEXT);
    WorkflowModel& m = makeAlbum(3);
    const std::vector<AlbumTrack> tracks = m.album().tracks();
    m.album().analysisCache()[tracks[0].id] = snapshot();
    m.album().modifyTracks([](std::vector<AlbumTrack>& t) {
        t[1].trimStart = -0.5;
        t[1].trimEnd = 2.0;
        t[2].trimStart = 1.23456;
        t[2].trimEnd = 0.0004;
    });
    log = {};
    m.prepareAlbumMaster(false);
    EXPECT_TRUE(m.album().isAnalyzing());
    EXPECT_EQ(m.album().stage(), "Analyzing album\u2026");
    ASSERT_TRUE(waitUntil([&] { return !m.album().isAnalyzing(); }));

    EXPECT_EQ(log.stages, (std::vector<std::string>{"Analyzing album\u2026", "Analyzing b (2/3)", "Analyzing c (3/3)",
                                                     "Album analyzed. Review the plan, then master."}));
    EXPECT_EQ(log.progress, (std::vector<double>{1.0 / 3.0, 2.0 / 3.0, 1.0}));
    for (const auto& cases : log.statuses) EXPECT_NE(cases[0], AlbumTrackStatus::Case::analyzing);
    const auto runs = analyzeRuns(runLog);
    ASSERT_EQ(runs.size(), 2u);
    const std::vector<std::string> second{"analyze", tracks[1].url, "--intent", "balanced", "--processing-revision",
                                          "3", "--trim-start", "0.000", "--trim-end", "2.000"};
    EXPECT_EQ(runs[0], second);
    ASSERT_EQ(runs[1].size(), 10u);
    EXPECT_EQ(runs[1][7], "1.235");
    EXPECT_EQ(runs[1][9], "0.000");
    EXPECT_TRUE(m.album().preflightReady());
    for (const AlbumTrack& t : m.album().tracks()) {
        EXPECT_EQ(t.status, AlbumTrack::Status::ready());
        EXPECT_EQ(t.measuredLUFS, std::optional<double>(-14.0));
        EXPECT_EQ(t.sourceTruePeakDB, std::optional<double>(-0.9));
        EXPECT_EQ(t.sourceCrestDB, std::optional<double>(12.0));
        EXPECT_EQ(t.sourceCorrelation, std::optional<double>(0.9));
        EXPECT_FALSE(t.contextLabel);  // no music context: the context stays as it was
    }
    EXPECT_EQ(m.album().analysisCache().at(tracks[1].id).raw, ANALYSIS_TEXT);
}

TEST_F(AlbumJobsTest, FailedRunsEndWithErrorsAndTheNextPassAnalysesOnlyThem) {
    const std::string runLog = scratch.file("runs.log");
    ScopedEnv logged("VELMAR_FAKE_RUN_LOG", runLog);
    ScopedEnv out("VELMAR_FAKE_STDOUT", ANALYSIS_TEXT);
    WorkflowModel& m = makeAlbum(2);
    // The model's start-up engine run (the preset list) copies the environment on a pool thread;
    // a variable added meanwhile can move the environment's array under it and crash the program.
    // That run ends before the failure is switched on.
    settle();
    {
        ScopedEnv exit("VELMAR_FAKE_EXIT", "1");
        m.prepareAlbumMaster(false);
        ASSERT_TRUE(waitUntil([&] { return !m.album().isAnalyzing(); }));
    }
    EXPECT_EQ(m.album().stage(), "Analysis finished with errors.");
    EXPECT_EQ(m.album().progress(), 0.0);
    EXPECT_FALSE(m.album().preflightReady());
    for (const AlbumTrack& t : m.album().tracks()) EXPECT_EQ(t.status, AlbumTrack::Status::failed("analysis error"));
    EXPECT_TRUE(m.album().analysisCache().empty());

    // One song cached by hand: the next pass runs the engine for the other only.
    m.album().analysisCache()[m.album().tracks()[0].id] = snapshot();
    m.prepareAlbumMaster(false);
    ASSERT_TRUE(waitUntil([&] { return !m.album().isAnalyzing(); }));
    EXPECT_EQ(analyzeRuns(runLog).size(), 3u);
    EXPECT_EQ(m.album().stage(), "Album analyzed. Review the plan, then master.");
    EXPECT_EQ(m.album().progress(), 1.0);

    // Reanalyze: every song again, from queued with no warnings.
    log = {};
    m.prepareAlbumMaster(true);
    EXPECT_EQ(m.album().stage(), "Reanalyzing album\u2026");
    EXPECT_TRUE(m.album().analysisCache().empty());
    for (const AlbumTrack& t : m.album().tracks()) EXPECT_EQ(t.status, AlbumTrack::Status::queued());
    ASSERT_TRUE(waitUntil([&] { return !m.album().isAnalyzing(); }));
    EXPECT_EQ(analyzeRuns(runLog).size(), 5u);
    EXPECT_EQ(m.album().stage(), "Album analyzed. Review the plan, then master.");
}

TEST_F(AlbumJobsTest, CancellingEndsTheRunningSongAsFailedAndLeavesTheRestAlone) {
    // Start n of the fake engine: the model's own starts first, then each analysis; the one
    // that hangs is ended by the cancel.
    const std::string runLog = scratch.file("runs.log");
    const std::string script = scratch.file("script.txt");
    ScopedEnv logged("VELMAR_FAKE_RUN_LOG", runLog);
    ScopedEnv out("VELMAR_FAKE_STDOUT", ANALYSIS_TEXT);
    ScopedEnv scripted("VELMAR_FAKE_RUN_SCRIPT", script);
    struct Case {
        size_t songs;
        std::string stage;
    };
    for (const Case& c : {Case{4, "Analysis cancelled."}, Case{2, "Analysis finished with errors."}}) {
        std::filesystem::remove(runLog);
        std::filesystem::remove(script + ".count");
        WorkflowModel& m = makeAlbum(c.songs);
        settle();  // the model's start-up runs are done before the script counts the analyses
        {
            std::ifstream in(runLog);
            size_t starts = 0;
            for (std::string line; std::getline(in, line);) ++starts;
            std::ofstream blocks(script);
            for (size_t i = 0; i < starts + 1; ++i) blocks << "--\n";
            blocks << "hang\n";
        }
        m.prepareAlbumMaster(false);
        ASSERT_TRUE(waitUntil([&] { return analyzeRuns(runLog).size() == 2; }));
        m.cancelAlbumAnalysis();
        EXPECT_FALSE(m.album().isAnalyzing());
        EXPECT_EQ(m.album().stage(), "Analysis cancelled.");
        const model::Uuid second = m.album().tracks()[1].id;
        ASSERT_TRUE(waitUntil([&] { return m.album().tracks()[1].status.kind == AlbumTrackStatus::Case::failed; }));
        settle();
        EXPECT_EQ(m.album().tracks()[1].status, AlbumTrack::Status::failed("analysis error")) << c.songs;
        EXPECT_EQ(m.album().stage(), c.stage);
        EXPECT_FALSE(m.album().isAnalyzing());
        EXPECT_FALSE(m.album().preflightReady());
        EXPECT_EQ(m.album().analysisCache().count(m.album().tracks()[0].id), 1u);
        EXPECT_EQ(m.album().analysisCache().count(second), 0u);
        for (size_t i = 2; i < c.songs; ++i) EXPECT_EQ(m.album().tracks()[i].status, AlbumTrack::Status::queued());
        EXPECT_EQ(analyzeRuns(runLog).size(), 2u);
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(AlbumJobsTest, WithoutAnEngineStartingAPassChangesNothing) {
    WorkflowModel& m = makeAlbum(2, true);
    ASSERT_FALSE(m.engine());
    log = {};
    m.prepareAlbumMaster(false);
    m.prepareAlbumMaster(true);
    settle();
    EXPECT_EQ(log.changes, 0);
    EXPECT_FALSE(m.album().isAnalyzing());
}

// ---- The batch's pure rules ----

TEST(AlbumBatchRules, NamesKeepTheFolderAndTheExtension) {
    using albumbatch::trackFileName;
    using model::ExportFormat;
    EXPECT_EQ(trackFileName(1, "Left/Right", ExportFormat::wav24), "01 Left-Right.wav");
    EXPECT_EQ(trackFileName(1, "Left/Right", ExportFormat::wav16), "01 Left-Right.wav");
    EXPECT_EQ(trackFileName(1, "Left/Right", ExportFormat::aacHigh), "01 Left-Right.m4a");
    EXPECT_EQ(trackFileName(7, std::string("a\0b", 3), ExportFormat::mp3High), "07 a-b.mp3");
    EXPECT_EQ(trackFileName(12, "x", ExportFormat::flacHigh), "12 x.flac");
    EXPECT_EQ(trackFileName(100, "x", ExportFormat::wav24), "100 x.wav");
    for (const std::string& title : {std::string(), std::string("."), std::string("..")})
        EXPECT_EQ(albumbatch::albumFolderName(title), "Mastered Album") << title;
    EXPECT_EQ(albumbatch::albumFolderName("A/B"), "A-B");
    EXPECT_EQ(albumbatch::albumFolderName("..."), "...");

    // 255 bytes at most, the extension kept, no character cut in two: "é" is two bytes.
    const std::string e = "\xC3\xA9";
    std::string longTitle;
    for (int i = 0; i < 200; ++i) longTitle += e;
    const std::string name = trackFileName(1, longTitle, ExportFormat::flacHigh);
    // "01 " (3) + 124 "é" (248) + ".flac" (5) = 256 is one too many: 123 "é" fit (254 bytes).
    std::string expected = "01 ";
    for (int i = 0; i < 123; ++i) expected += e;
    EXPECT_EQ(name, expected + ".flac");
    std::string exact(250, 'x');  // "01 " + 247 + ".flac" = 255: kept whole
    EXPECT_EQ(trackFileName(1, exact.substr(0, 247), ExportFormat::flacHigh).size(), 255u);
    EXPECT_EQ(trackFileName(1, exact.substr(0, 248), ExportFormat::flacHigh), "01 " + exact.substr(0, 247) + ".flac");
    EXPECT_EQ(albumbatch::albumFolderName(std::string(300, 'y')), std::string(255, 'y'));
}

TEST(AlbumBatchRules, WorkersAreBoundByThreadsSongsAndMemory) {
    struct Case {
        size_t threads;
        size_t tracks;
        std::optional<uint64_t> memory;
        double samples;
        std::optional<int> override;
        size_t expected;
    };
    // 60 s stereo at 48 kHz: 5,760,000 samples, 138,240,000 bytes a worker, so 1 GB (half of
    // 2,000,000,000 bytes) holds 7 of them and 276,480,000 bytes exactly one (two need 552,960,000).
    const double song = 60.0 * 48000.0 * 2.0;
    for (const Case& c : {Case{8, 12, std::nullopt, song, std::nullopt, 8}, Case{8, 3, std::nullopt, song, std::nullopt, 3},
                          Case{8, 12, 2000000000ull, song, std::nullopt, 7},
                          Case{8, 12, 552959999ull, song, std::nullopt, 1}, Case{8, 12, 552960000ull, song, std::nullopt, 2},
                          Case{8, 12, 1000ull, song, std::nullopt, 1}, Case{8, 12, 1000ull, 0.0, std::nullopt, 8},
                          Case{0, 12, std::nullopt, song, std::nullopt, 1}, Case{8, 0, std::nullopt, song, std::nullopt, 1},
                          Case{2, 12, 1000ull, song, 4, 4}}) {
        albumbatch::WorkerBudget budget{c.threads, c.tracks, c.memory, c.samples, c.override};
        EXPECT_EQ(albumbatch::albumWorkerCount(budget), c.expected) << c.threads << " " << c.tracks;
    }
    for (const auto& [text, expected] : std::vector<std::pair<std::optional<std::string>, std::optional<int>>>{
             {std::nullopt, std::nullopt}, {"4", 4}, {"1", 1}, {"0", std::nullopt}, {"-2", std::nullopt},
             {"3x", std::nullopt}, {"", std::nullopt}}) {
        ScopedEnv env("VELMAR_ALBUM_WORKERS", text);
        EXPECT_EQ(albumbatch::workerOverrideFromEnvironment(), expected) << text.value_or("unset");
    }
}

TEST(AlbumBatchRules, AFinishedSongIsCheckedAgainstCeilingPlanAndLimiter) {
    struct Case {
        double truePeak;
        double lufs;
        double planned;
        double limiter;
        std::vector<std::string> expected;
    };
    const double streaming = albumbatch::targetCeilingDBTP("streaming");
    EXPECT_EQ(streaming, -1.0);
    EXPECT_EQ(albumbatch::targetCeilingDBTP("cd"), -0.3);
    EXPECT_EQ(albumbatch::targetCeilingDBTP("no such target"), -1.0);
    for (const Case& c : {Case{-0.94, -9.0, -9.0, 0.0, {"Final true peak missed ceiling"}},
                          Case{-0.95, -9.0, -9.0, 0.0, {}}, Case{-2.0, -9.6, -9.0, 0.0, {}},
                          Case{-2.0, -9.61, -9.0, 0.0, {"Final loudness missed plan"}},
                          Case{-2.0, -8.39, -9.0, 0.0, {"Final loudness missed plan"}},
                          Case{-2.0, -9.0, -9.0, 5.0, {}}, Case{-2.0, -9.0, -9.0, 5.01, {"Heavy limiter reduction"}},
                          Case{-0.5, -14.0, -9.0, 6.0,
                               {"Final true peak missed ceiling", "Final loudness missed plan", "Heavy limiter reduction"}}}) {
        model::MasterReport report;
        report.after.truePeakDB = c.truePeak;
        report.after.lufs = c.lufs;
        report.limiterGainReductionDB = c.limiter;
        EXPECT_EQ(albumbatch::renderWarnings(report, streaming, c.planned), c.expected)
            << c.truePeak << " " << c.lufs << " " << c.limiter;
    }
    EXPECT_EQ(albumbatch::finishStage(true, 2), "Cancelled.");
    EXPECT_EQ(albumbatch::finishStage(false, 1), "Complete with 1 failed.");
    EXPECT_EQ(albumbatch::finishStage(false, 0), "Album complete.");
}

TEST(AlbumEditPreviewRules, WindowsFollowTheTrimsAndGainsTheFades) {
    using albumpreview::Edge;
    using albumpreview::Span;
    AlbumTrack track;
    track.trimStart = 10.0;
    track.trimEnd = 20.0;
    EXPECT_EQ(albumpreview::previewWindow(track, 200.0, Edge::trailing), std::optional<Span>(Span{172.0, 180.0}));
    EXPECT_EQ(albumpreview::previewWindow(track, 200.0, Edge::leading), std::optional<Span>(Span{10.0, 18.0}));
    EXPECT_EQ(albumpreview::previewWindow(track, 35.0, Edge::leading), std::optional<Span>(Span{10.0, 15.0}));
    EXPECT_EQ(albumpreview::previewWindow(track, 35.0, Edge::trailing), std::optional<Span>(Span{10.0, 15.0}));
    track.trimEnd = -3.0;  // a negative end trim cuts nothing
    EXPECT_EQ(albumpreview::previewWindow(track, 200.0, Edge::trailing), std::optional<Span>(Span{192.0, 200.0}));
    // 0.02 s kept plays nothing, a little more plays; trims past the end leave nothing.
    AlbumTrack plain;
    EXPECT_FALSE(albumpreview::previewWindow(plain, 0.02, Edge::leading));
    EXPECT_TRUE(albumpreview::previewWindow(plain, 0.021, Edge::leading));
    plain.trimStart = 0.5;
    plain.trimEnd = 0.48;
    EXPECT_FALSE(albumpreview::previewWindow(plain, 1.0, Edge::trailing));
    plain.trimStart = 300.0;
    EXPECT_FALSE(albumpreview::previewWindow(plain, 200.0, Edge::leading));
    EXPECT_FALSE(albumpreview::previewWindow(AlbumTrack{}, 0.0, Edge::leading));

    // A 2 s fade-in one second in: the quarter sine sin(pi/4) = 0.7071, bent by 2^(2 shape):
    // 0.7071^0.3789 = 0.877 (shape -0.7) and 0.7071^2.639 = 0.401 (shape 0.7).
    AlbumTrack faded;
    faded.fadeIn = 2.0;
    const Span region{0.0, 200.0};
    for (const auto& [shape, expected] : std::vector<std::pair<double, double>>{{0.0, 0.7071}, {-0.7, 0.877}, {0.7, 0.401}}) {
        faded.fadeInShape = shape;
        EXPECT_NEAR(albumpreview::previewGain(faded, 1.0, region), expected, 0.001) << shape;
        EXPECT_EQ(albumpreview::previewGain(faded, 0.0, region), 0.0f);
        EXPECT_EQ(albumpreview::previewGain(faded, 2.0, region), 1.0f);
    }
    // A fade-out mirrors it (shape -0.7 bends it the other way), and no fades give exactly 1.
    AlbumTrack ending;
    ending.fadeOut = 2.0;
    ending.fadeOutShape = -0.7;
    EXPECT_NEAR(albumpreview::previewGain(ending, 199.0, region), 0.401, 0.001);
    EXPECT_EQ(albumpreview::previewGain(ending, 200.5, region), 0.0f);
    EXPECT_EQ(albumpreview::previewGain(AlbumTrack{}, 57.0, region), 1.0f);
}

TEST_F(AlbumJobsTest, ThePreviewHoldsPlaybackUntilAnotherPlayerClaimsIt) {
    using playback::PlaybackCoordinator;
    const std::string song = scratch.file("song.wav");
    writeSong(song, 0.5, 48000);  // 1 s
    PlaybackCoordinator coordinator;
    bool transportStopped = false;
    coordinator.stops[PlaybackCoordinator::Owner::transport] = [&] { transportStopped = true; };
    coordinator.claim(PlaybackCoordinator::Owner::transport);
    AlbumEditPreview preview(clock, coordinator, playback::AudioBackendKind::null, 48000.0);

    AlbumTrack track;
    track.trimStart = 0.1;
    track.fadeIn = 0.5;
    preview.play(song, albumpreview::Edge::leading, track, 1.0);
    EXPECT_TRUE(transportStopped);
    EXPECT_EQ(coordinator.owner(), std::optional(PlaybackCoordinator::Owner::album));
    ASSERT_TRUE(preview.isPlaying());
    ASSERT_NE(preview.player(), nullptr);
    EXPECT_EQ(preview.player()->volume(), 0.0f);  // the fade-in starts silent
    clock.advanceMs(16);
    EXPECT_TRUE(preview.isPlaying());

    // The transport's play claims playback: the preview stops, and so does its volume tick.
    coordinator.claim(PlaybackCoordinator::Owner::transport);
    EXPECT_FALSE(preview.isPlaying());
    EXPECT_EQ(preview.player(), nullptr);
    EXPECT_EQ(coordinator.owner(), std::optional(PlaybackCoordinator::Owner::transport));
    clock.advanceMs(100);
    EXPECT_FALSE(preview.isPlaying());

    // A kept region of 0.02 s, or a file that does not open, plays nothing but still holds playback.
    track.trimEnd = 0.88;
    preview.play(song, albumpreview::Edge::trailing, track, 1.0);
    EXPECT_FALSE(preview.isPlaying());
    EXPECT_EQ(coordinator.owner(), std::optional(PlaybackCoordinator::Owner::album));
    preview.play(scratch.file("missing.wav"), albumpreview::Edge::leading, AlbumTrack{}, 1.0);
    EXPECT_FALSE(preview.isPlaying());
    preview.play(song, albumpreview::Edge::leading, AlbumTrack{}, 1.0);
    ASSERT_TRUE(preview.isPlaying());
    EXPECT_EQ(preview.player()->volume(), 1.0f);
    preview.stop();
    EXPECT_FALSE(preview.isPlaying());
    EXPECT_FALSE(coordinator.owner());
}

// Waits for the preview's null stream to play past `seconds` of the file. The null stream runs at
// the real pace of its own thread: the test never assumes how far it got, it only reads it.
void waitUntilPlayed(const AlbumEditPreview& preview, double seconds) {
    while (preview.player() && preview.player()->isPlaying() && preview.player()->currentTime() < seconds)
        std::this_thread::yield();
}

TEST_F(AlbumJobsTest, APlayingPreviewFollowsTheFadeEvery16Ms) {
    using playback::PlaybackCoordinator;
    const std::string song = scratch.file("song.wav");
    writeSong(song, 0.5, 48000);  // 1 s
    PlaybackCoordinator coordinator;
    AlbumEditPreview preview(clock, coordinator, playback::AudioBackendKind::null, 48000.0);
    AlbumTrack track;
    track.trimStart = 0.7;
    track.fadeIn = 0.1;  // shape 0: the gain is sin((t - 0.7) / 0.1 * pi / 2) until 0.8 s
    const auto fadeIn = [](double t) { return std::sin(std::clamp((t - 0.7) / 0.1, 0.0, 1.0) * M_PI / 2.0); };
    preview.play(song, albumpreview::Edge::leading, track, 1.0);
    ASSERT_TRUE(preview.isPlaying());
    ASSERT_EQ(preview.player()->volume(), 0.0f);

    // The position moves on its own; the volume follows it only at the 16 ms tick.
    waitUntilPlayed(preview, 0.72);
    clock.advanceMs(15);
    EXPECT_EQ(preview.player()->volume(), 0.0f);
    double before = preview.player()->currentTime();
    clock.advanceMs(1);
    double after = preview.player()->currentTime();
    const float first = preview.player()->volume();
    EXPECT_GT(first, 0.0f);
    EXPECT_GE(first, fadeIn(before) - 1e-6);
    EXPECT_LE(first, fadeIn(after) + 1e-6);

    // A loaded machine can stall the stream's thread as well as this one: wait until the position
    // has moved past the first tick's, so the second tick reads a later point of the fade.
    waitUntilPlayed(preview, std::max(0.75, after + 0.001));
    before = preview.player()->currentTime();
    clock.advanceMs(16);
    after = preview.player()->currentTime();
    const float second = preview.player()->volume();
    // The gain rises strictly inside the fade; a first tick that read a point past it already
    // gave the whole volume, which the bounds below still check.
    if (first < 1.0f) {
        EXPECT_GT(second, first);
    }
    EXPECT_GE(second, fadeIn(before) - 1e-6);
    EXPECT_LE(second, fadeIn(after) + 1e-6);

    // Past the fade the volume is whole; at the window's end the preview stops by itself.
    waitUntilPlayed(preview, 0.81);
    clock.advanceMs(16);
    ASSERT_NE(preview.player(), nullptr);
    EXPECT_EQ(preview.player()->volume(), 1.0f);
    waitUntilPlayed(preview, 1.0);
    clock.advanceMs(16);
    EXPECT_FALSE(preview.isPlaying());
    EXPECT_EQ(clock.pending(), 0u);
}

// ---- The batch on the fake engine ----

// What the fake engine prints for every run: a master report of 0.1 s stereo at 44.1 kHz, whose
// top level also reads as the export measurement of that render (unknown keys are ignored).
std::string combinedReport() {
    std::string report = fakeMasterReport("0.1", "-20.04", "-14.06");
    report.pop_back();
    return report + R"(, "channels": 2, "frames": 4410, "duration_sec": 0.1, "subtype": "PCM_24", "lufs": -14.06, )"
                    R"("sample_peak_db": -1.2, "true_peak_db": -1.0, "hotspots": []})";
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AlbumBatchTest : public AlbumJobsTest {
protected:
    void SetUp() override {
        AlbumJobsTest::SetUp();
        rendered = scratch.file("rendered24.wav");
        bridge::test::writeAudio(rendered, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, 4410,
                                 [](long i, int) { return static_cast<float>(0.25 * std::sin(0.05 * i)); });
        destination = scratch.file("out");
        std::filesystem::create_directories(temporary);
    }
    // `songs` songs planned for "streaming" at -14.06 LUFS, the plan ready, titled "My Album".
    WorkflowModel& makeBatch(size_t songs) {
        WorkflowModel& m = makeAlbum(songs);
        AlbumProcessor& a = m.album();
        a.setTargetID("streaming");
        a.setAlbum("My Album");
        for (const AlbumTrack& t : a.tracks()) {
            a.plannedRequests()[t.id] = bridge::MasterRenderRequest::albumNeutral(t.url, "", "streaming", "universal");
            a.analysisCache()[t.id] = snapshot();
        }
        a.modifyTracks([](std::vector<AlbumTrack>& tracks) {
            for (AlbumTrack& t : tracks) t.proposedLUFS = -14.06;
        });
        a.setPreflightReady(true);
        log = {};
        return m;
    }
    bool ran() { return waitUntil([this] { return !model->album().isRunning(); }) && settledPool(); }
    bool settledPool() {
        settle();
        return true;
    }
    std::string folder() const { return destination + "/My Album"; }
    std::vector<std::string> reviewNames() const {
        std::vector<std::string> names;
        for (const auto& r : model->finishedExportReviews()) names.push_back(r.name);
        return names;
    }
    std::vector<std::string> checkFiles(const std::string& in) const {
        return bridge::test::ScratchFolder::entriesOf(in, "._velmar_");
    }
    size_t masterRuns(const std::string& runLog) const {
        std::ifstream in(runLog);
        size_t n = 0;
        for (std::string line; std::getline(in, line);) n += line.rfind("master\x1f", 0) == 0 ? 1 : 0;
        return n;
    }

    std::string rendered;
    std::string destination;
    std::string temporary = scratch.file("tmp");
    ScopedEnv tmpdir{"TMPDIR", temporary};
    std::string runLog = scratch.file("runs.log");
    ScopedEnv logged{"VELMAR_FAKE_RUN_LOG", runLog};
    ScopedEnv out{"VELMAR_FAKE_STDOUT", combinedReport()};
    ScopedEnv copy{"VELMAR_FAKE_MASTER_COPY_FROM", scratch.file("rendered24.wav")};
    ScopedEnv oneWorker{"VELMAR_ALBUM_WORKERS", "1"};
};

TEST_F(AlbumBatchTest, TheSecondOfThreeFailsAndTheOthersArePlacedRecordedAndCounted) {
    ScopedEnv fail("VELMAR_FAKE_FAIL_MATCH", "/b.wav");
    WorkflowModel& m = makeBatch(3);
    m.runAlbumMaster(destination, false);
    EXPECT_TRUE(m.album().isRunning());
    EXPECT_EQ(m.album().stage(), "Preparing\u2026");
    // The album folder is listed for the next start before any song's work file is made there.
    EXPECT_EQ(exportWorkFolders(workFolders()), std::vector<std::string>{folder()});
    EXPECT_TRUE(checkFiles(folder()).empty());
    EXPECT_EQ(m.album().destinationFolder(), std::optional<std::string>(destination));
    ASSERT_TRUE(ran());
    EXPECT_EQ(m.albumWorkerCount(), 1u);

    EXPECT_EQ(log.stages, (std::vector<std::string>{"Preparing\u2026", "Mastering a (1/3)", "", "Mastering b (2/3)", "",
                                                     "Mastering c (3/3)", "", "Complete with 1 failed."}));
    EXPECT_EQ(log.progress, (std::vector<double>{1.0 / 3.0, 2.0 / 3.0, 0.99, 1.0}));
    EXPECT_TRUE(m.album().completed());
    const std::vector<AlbumTrack> tracks = m.album().tracks();
    EXPECT_EQ(tracks[0].status, AlbumTrack::Status::done());
    EXPECT_EQ(tracks[1].status, AlbumTrack::Status::failed("render error"));
    EXPECT_EQ(tracks[2].status, AlbumTrack::Status::done());
    EXPECT_EQ(tracks[0].renderedLUFS, std::optional<double>(-14.06));
    EXPECT_EQ(tracks[0].renderedTruePeakDB, std::optional<double>(-1.0));
    EXPECT_EQ(tracks[0].limiterReductionDB, std::optional<double>(1.0));
    EXPECT_TRUE(tracks[0].warnings.empty()) << tracks[0].warnings.front();
    EXPECT_EQ(readBytes(folder() + "/01 a.wav"), readBytes(rendered));
    EXPECT_EQ(readBytes(folder() + "/03 c.wav"), readBytes(rendered));
    EXPECT_FALSE(std::filesystem::exists(folder() + "/02 b.wav"));
    EXPECT_TRUE(checkFiles(folder()).empty());
    EXPECT_EQ(reviewNames(), (std::vector<std::string>{"01 a.wav", "03 c.wav"}));
    EXPECT_EQ(m.finishedExportReviews()[1].fileURL, std::optional<std::string>(folder() + "/03 c.wav"));
    // The temporary renders are gone.
    EXPECT_TRUE(bridge::test::ScratchFolder::entriesOf(temporary, "velmar_album_").empty());
}

TEST_F(AlbumBatchTest, UnsafeTitlesAreNamedSafelyAndAFullRunCompletes) {
    WorkflowModel& m = makeBatch(2);
    m.album().setAlbum("..");
    m.album().modifyTracks([](std::vector<AlbumTrack>& t) { t[0].title = "Left/Right"; });
    m.runAlbumMaster(destination, false);
    ASSERT_TRUE(ran());
    EXPECT_EQ(m.album().stage(), "Album complete.");
    EXPECT_EQ(m.album().progress(), 1.0);
    EXPECT_EQ(readBytes(destination + "/Mastered Album/01 Left-Right.wav"), readBytes(rendered));
    EXPECT_TRUE(std::filesystem::exists(destination + "/Mastered Album/02 b.wav"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(destination), std::filesystem::directory_iterator()), 1);
}

TEST_F(AlbumBatchTest, ALinkInPlaceOfTheAlbumFolderIsNotFollowed) {
    const std::string elsewhere = scratch.file("elsewhere");
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(destination);
    std::filesystem::create_directory_symlink(elsewhere, folder());
    WorkflowModel& m = makeBatch(1);
    m.runAlbumMaster(destination, false);
    ASSERT_TRUE(ran());
    EXPECT_EQ(m.album().stage(), "Complete with 1 failed.");
    EXPECT_EQ(m.album().tracks()[0].status.kind, AlbumTrackStatus::Case::failed);
    EXPECT_NE(m.album().tracks()[0].status.reason.find("My Album"), std::string::npos) << m.album().tracks()[0].status.reason;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    // An album folder refused is never listed.
    EXPECT_TRUE(exportWorkFolders(workFolders()).empty());
}

TEST_F(AlbumBatchTest, ARetryRendersOnlyTheFailedSongUnderItsAlbumNumber) {
    WorkflowModel& m = makeBatch(10);
    m.album().modifyTracks([](std::vector<AlbumTrack>& t) {
        for (AlbumTrack& track : t) track.status = AlbumTrack::Status::done();
        t[6].status = AlbumTrack::Status::failed("render error");
    });
    exporting::FinishedExportReview earlier;
    earlier.name = "01 a.wav";
    m.setFinishedExportReviews({earlier});
    m.runAlbumMaster(destination, true);
    ASSERT_TRUE(ran());
    EXPECT_NE(std::find(log.stages.begin(), log.stages.end(), "Mastering g (1/1)"), log.stages.end());
    EXPECT_EQ(masterRuns(runLog), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder() + "/07 g.wav"));
    EXPECT_EQ(reviewNames(), (std::vector<std::string>{"01 a.wav", "07 g.wav"}));
    for (const AlbumTrack& t : m.album().tracks()) EXPECT_EQ(t.status, AlbumTrack::Status::done()) << t.title;
    EXPECT_EQ(m.album().stage(), "Album complete.");
}

TEST_F(AlbumBatchTest, CancellingInTheSecondOfFiveSongsLeavesTheRestQueued) {
    ScopedEnv hang("VELMAR_FAKE_MASTER_HANG", "/b.wav");
    WorkflowModel& m = makeBatch(5);
    m.runAlbumMaster(destination, false);
    ASSERT_TRUE(waitUntil([&] { return masterRuns(runLog) == 2; }));
    m.cancelAlbumMaster();
    EXPECT_FALSE(m.album().isRunning());
    EXPECT_EQ(m.album().stage(), "Cancelled.");
    ASSERT_TRUE(waitUntil([&] { return m.album().tracks()[1].status.kind == AlbumTrackStatus::Case::failed; }));
    settle();
    const std::vector<AlbumTrack> tracks = m.album().tracks();
    EXPECT_EQ(tracks[0].status, AlbumTrack::Status::done());
    EXPECT_EQ(tracks[1].status, AlbumTrack::Status::failed("render error"));
    for (size_t i = 2; i < 5; ++i) EXPECT_EQ(tracks[i].status, AlbumTrack::Status::queued());
    EXPECT_EQ(m.album().stage(), "Cancelled.");
    EXPECT_EQ(m.album().progress(), 0.4);
    EXPECT_FALSE(m.album().completed());
    EXPECT_EQ(masterRuns(runLog), 2u);
}

TEST_F(AlbumBatchTest, CurrentSettingsWithoutASongFailEverySongWithoutRendering) {
    WorkflowModel& m = makeBatch(3);
    m.album().setProcessing(model::AlbumProcessingMode::currentSettings);
    m.album().setPreflightReady(true);
    m.runAlbumMaster(destination, false);
    ASSERT_TRUE(ran());
    for (const AlbumTrack& t : m.album().tracks()) EXPECT_EQ(t.status, AlbumTrack::Status::failed("render error"));
    EXPECT_EQ(m.album().stage(), "Complete with 3 failed.");
    EXPECT_EQ(masterRuns(runLog), 0u);
}

TEST_F(AlbumBatchTest, AFailedMeasurementLeavesTheExistingFileAndNoCheckFile) {
    ScopedEnv fail("VELMAR_FAKE_FAIL_MATCH", "verify-export");
    std::filesystem::create_directories(folder());
    std::ofstream(folder() + "/01 a.wav") << "the earlier master";
    WorkflowModel& m = makeBatch(1);
    m.runAlbumMaster(destination, false);
    ASSERT_TRUE(ran());
    EXPECT_EQ(m.album().tracks()[0].status.kind, AlbumTrackStatus::Case::failed);
    EXPECT_FALSE(m.album().tracks()[0].status.reason.empty());
    EXPECT_EQ(readBytes(folder() + "/01 a.wav"), "the earlier master");
    EXPECT_TRUE(checkFiles(folder()).empty());
    EXPECT_TRUE(m.finishedExportReviews().empty());
}

TEST_F(AlbumBatchTest, FourWorkersRenderTogetherAndOneFailureLeavesTheOthersDone) {
    ScopedEnv workers("VELMAR_ALBUM_WORKERS", "4");
    ScopedEnv fail("VELMAR_FAKE_FAIL_MATCH", "/b.wav");
    WorkflowModel& m = makeBatch(5);
    m.runAlbumMaster(destination, false);
    ASSERT_TRUE(ran());
    EXPECT_EQ(m.albumWorkerCount(), 4u);
    const std::vector<AlbumTrack> tracks = m.album().tracks();
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(tracks[i].status, i == 1 ? AlbumTrack::Status::failed("render error") : AlbumTrack::Status::done()) << i;
    EXPECT_EQ(reviewNames(), (std::vector<std::string>{"01 a.wav", "03 c.wav", "04 d.wav", "05 e.wav"}));
    for (const char* name : {"01 a.wav", "03 c.wav", "04 d.wav", "05 e.wav"})
        EXPECT_EQ(readBytes(folder() + "/" + name), readBytes(rendered)) << name;
    EXPECT_EQ(m.album().stage(), "Complete with 1 failed.");
    EXPECT_TRUE(checkFiles(folder()).empty());
}

TEST_F(AlbumBatchTest, CancellingFourRunningWorkersEndsEveryOne) {
    ScopedEnv workers("VELMAR_ALBUM_WORKERS", "4");
    ScopedEnv hang("VELMAR_FAKE_MASTER_HANG", "/");
    WorkflowModel& m = makeBatch(4);
    m.runAlbumMaster(destination, false);
    // All four hang at once: only four workers side by side get there.
    ASSERT_TRUE(waitUntil([&] { return masterRuns(runLog) == 4; }));
    m.cancelAlbumMaster();
    ASSERT_TRUE(waitUntil([&] {
        const auto& t = m.album().tracks();
        return std::all_of(t.begin(), t.end(), [](const AlbumTrack& x) { return x.status.kind == AlbumTrackStatus::Case::failed; });
    }));
    for (const AlbumTrack& t : m.album().tracks()) EXPECT_EQ(t.status, AlbumTrack::Status::failed("render error"));
    EXPECT_FALSE(m.album().isRunning());
    // Every song had started: the batch closes as finished, counting them.
    EXPECT_EQ(m.album().stage(), "Complete with 4 failed.");
}

TEST_F(AlbumBatchTest, EachPoolThreadRendersOnItsOwnServeWorkerAndACancelEndsThem) {
    ScopedEnv workers("VELMAR_ALBUM_WORKERS", "2");
    ScopedEnv reply("VELMAR_FAKE_WORKER_REPLY", combinedReport() + "\\n");
    ScopedEnv copyWorker("VELMAR_FAKE_WORKER_COPY_FROM", rendered);
    const auto serveStarts = [this] {
        std::ifstream in(runLog);
        size_t n = 0;
        for (std::string line; std::getline(in, line);) n += line == "serve" ? 1 : 0;
        return n;
    };
    WorkflowModel& m = makeBatch(3);
    m.runAlbumMaster(destination, false);
    ASSERT_TRUE(ran());
    for (const AlbumTrack& t : m.album().tracks()) EXPECT_EQ(t.status, AlbumTrack::Status::done()) << t.title;
    EXPECT_EQ(readBytes(folder() + "/03 c.wav"), readBytes(rendered));
    // Three songs on two workers: no one-shot render, and the third song reused a worker.
    EXPECT_EQ(masterRuns(runLog), 0u);
    EXPECT_EQ(serveStarts(), 2u);

    // Both workers hang on their song and ignore SIGTERM: the cancel still ends both requests,
    // neither song is rendered again one-shot, and the third stays queued.
    const std::string script = scratch.file("worker-script.txt");
    std::ofstream(script) << "hang\n--\nhang\n";
    const std::string requests = scratch.file("worker-stdin.log");
    ScopedEnv scripted("VELMAR_FAKE_WORKER_SCRIPT", script);
    ScopedEnv stubborn("VELMAR_FAKE_WORKER_IGNORE_TERM", "1");
    ScopedEnv requestLog("VELMAR_FAKE_WORKER_STDIN_LOG", requests);
    m.runAlbumMaster(destination, false);
    ASSERT_TRUE(waitUntil([&] {
        const std::string sent = readBytes(requests);
        return std::count(sent.begin(), sent.end(), '\n') == 2;
    }));
    m.cancelAlbumMaster();
    ASSERT_TRUE(waitUntil([&] { return m.album().tracks()[1].status.kind == AlbumTrackStatus::Case::failed; }));
    ASSERT_TRUE(waitUntil([&] { return m.album().tracks()[0].status.kind == AlbumTrackStatus::Case::failed; }));
    EXPECT_EQ(m.album().tracks()[0].status, AlbumTrack::Status::failed("render error"));
    EXPECT_EQ(m.album().tracks()[1].status, AlbumTrack::Status::failed("render error"));
    EXPECT_EQ(m.album().tracks()[2].status, AlbumTrack::Status::queued());
    EXPECT_EQ(masterRuns(runLog), 0u);
    EXPECT_EQ(serveStarts(), 4u);
    EXPECT_EQ(m.album().stage(), "Cancelled.");
}

}  // namespace album_jobs_test
}  // namespace velmar::document
