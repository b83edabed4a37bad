// The repair state on the model: where each tool's amount lives and how it is clamped and
// notified, the alignment amount, the repair delta, the preview-finished rule and stopping a
// preview, resetting the tools, the repair view window's arithmetic, the debounced and scaled
// zoom waveform, the reload after a source change, the saved repair workbench and the
// resonance scan.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "document/repair/repair_recipe.h"
#include "document/repair/repair_zoom.h"
#include "document/repair/resonance_scan.h"
#include "playback/output/file_player.h"
#include "playback/output/playback_coordinator.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace repair_state_test {

using namespace workflow_fixture;
using bridge::test::ScopedEnv;
using model::RepairTool;

// The model with its own repair steps (the workflow fixture's model replaces the preview stop)
// and the stereo stem EQ installs counted.
class RepairModel final : public AppModel {
public:
    RepairModel(AppModelServices services, int* installs) : AppModel(std::move(services)), installs_(installs) {}
    using AppModel::cancelSessionWork;
    using AppModel::reloadAfterRepairSourceChange;
    using AppModel::resetForNewSession;
    using AppModel::resetRepairTools;
    using AppModel::stopRepairPreview;
    using AppModel::syncRepairLoopRegion;

protected:
    void installStereoStemEQAudio() override { ++*installs_; }

private:
    int* installs_;
};

class RepairTest : public WorkflowTest {
protected:
    void TearDown() override {
        repair.reset();
        WorkflowTest::TearDown();
    }
    RepairModel& makeRepair(bool missingEngine = false) {
        const std::string program =
            missingEngine ? scratch.file("nowhere/velmar-engine") : bridge::test::fakeEnginePath();
        repair = std::make_unique<RepairModel>(services(program), &installs);
        return *repair;
    }
    // A song of 10000 frames at 48 kHz as 32-bit float: `left(i)` and `right(i)`.
    std::string writeFloatSong(const std::string& name, const std::function<float(long)>& left,
                               const std::function<float(long)>& right) {
        const std::string path = scratch.file(name);
        bridge::test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, 10000,
                                 [&](long i, int c) { return c == 0 ? left(i) : right(i); });
        return path;
    }
    // Opens the song and waits until the player knows its length.
    void open(RepairModel& m, const std::string& song) {
        m.load(song, std::nullopt, std::nullopt, false);
        ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().duration() > 0.0; }));
        settle();
    }
    void showWindow(RepairModel& m, double start, double end) {
        m.settings().setRepairMode(true);
        m.settings().setRepairViewStart(start);
        m.settings().setRepairViewEnd(end);
        m.refreshRepairZoomWave();
    }

    int installs = 0;
    std::unique_ptr<RepairModel> repair;
};

float largest(const std::vector<float>& v) { return v.empty() ? -1.0f : *std::max_element(v.begin(), v.end()); }
float smallest(const std::vector<float>& v) { return v.empty() ? -1.0f : *std::min_element(v.begin(), v.end()); }

// ---- Tool amounts ----

TEST_F(RepairTest, EachAmountIsStoredInItsPlaceClampedToZeroToOne) {
    RepairModel& m = makeRepair(true);
    const auto& s = m.settings();
    struct Case {
        RepairTool tool;
        std::function<double()> stored;
    };
    const std::vector<Case> cases = {
        {RepairTool::deCrackle, [&] { return s.deCrackleAmt(); }},
        {RepairTool::deClick, [&] { return s.deClickAmt(); }},
        {RepairTool::deHum, [&] { return s.deHumAmt(); }},
        {RepairTool::deClip, [&] { return s.deClipAmt(); }},
        {RepairTool::deNoise, [&] { return s.deNoiseAmt(); }},
        {RepairTool::spectral, [&] { return s.repairTuning().spectralAmount; }},
        {RepairTool::dropout, [&] { return s.repairTuning().dropoutAmount; }},
        {RepairTool::mouthClick, [&] { return s.repairTuning().mouthAmount; }},
        {RepairTool::deReverb, [&] { return s.repairTuning().reverbAmount; }},
        {RepairTool::deWarble, [&] { return s.deWarbleAmt(); }},
        {RepairTool::transientReconstruct, [&] { return s.transientReconstructAmt(); }},
        {RepairTool::unCompress, [&] { return s.unCompressAmt(); }},
    };
    const std::vector<std::pair<double, double>> values = {{0.25, 0.25},
                                                           {-1.0, 0.0},
                                                           {3.0, 1.0},
                                                           {std::numeric_limits<double>::quiet_NaN(), 0.0},
                                                           {std::numeric_limits<double>::infinity(), 1.0},
                                                           {1.0, 1.0}};
    for (const Case& c : cases) {
        for (const auto& [given, kept] : values) {
            m.setRepairAmount(c.tool, given);
            EXPECT_EQ(c.stored(), kept) << model::word(c.tool) << " " << given;
            EXPECT_EQ(m.repairAmount(c.tool), kept) << model::word(c.tool) << " " << given;
        }
        m.setRepairAmount(c.tool, 0.0);
    }
    // Writing one tool never moves another.
    m.setRepairAmount(RepairTool::dropout, 0.7);
    EXPECT_EQ(s.repairTuning().spectralAmount, 0.0);
    EXPECT_EQ(s.repairTuning().mouthAmount, 0.0);
}

TEST_F(RepairTest, AmountsInTheTuningNotifyOnEveryWriteTheOthersOnlyOnAChange) {
    RepairModel& m = makeRepair(true);
    int tuning = 0;
    int deClick = 0;
    QObject::connect(&m.settings(), &settings::SettingsStore::propertyChanged, [&](settings::Prop p) {
        if (p == settings::Prop::repairTuning) ++tuning;
        if (p == settings::Prop::deClickAmt) ++deClick;
    });
    m.setRepairAmount(RepairTool::spectral, 0.4);
    m.setRepairAmount(RepairTool::spectral, 0.4);
    EXPECT_EQ(tuning, 2);
    m.setRepairAmount(RepairTool::deClick, 0.4);
    m.setRepairAmount(RepairTool::deClick, 0.4);
    EXPECT_EQ(deClick, 1);
}

TEST_F(RepairTest, TheAlignmentAmountFollowsTheAlignmentSettingsAndCannotBeWritten) {
    RepairModel& m = makeRepair(true);
    auto& s = m.settings();
    const std::vector<std::pair<double, double>> delays = {
        {0.0, 0.0}, {0.009, 0.0}, {-0.009, 0.0}, {0.01, 1.0}, {-0.01, 1.0}, {12.0, 1.0}};
    for (const auto& [delay, amount] : delays) {
        s.setAlignDelaySamples(delay);
        EXPECT_EQ(m.repairAmount(RepairTool::alignment), amount) << delay;
    }
    s.setAlignDelaySamples(0.0);
    s.setAlignFlipPolarity(true);
    EXPECT_EQ(m.repairAmount(RepairTool::alignment), 1.0);
    s.setAlignFlipPolarity(false);
    int changes = 0;
    QObject::connect(&s, &settings::SettingsStore::propertyChanged, [&](settings::Prop) { ++changes; });
    m.setRepairAmount(RepairTool::alignment, 1.0);
    EXPECT_EQ(m.repairAmount(RepairTool::alignment), 0.0);
    EXPECT_EQ(changes, 0);
}

TEST_F(RepairTest, TheRepairDeltaEndsEveryDeltaAuditionAndTogglesItsTool) {
    RepairModel& m = makeRepair(true);
    auto& s = m.settings();
    s.setAuditionTarget(model::AuditionTarget::tone);
    s.setColorDeltaListen(true);
    s.setAirDeltaListen(true);
    s.setResonanceListenID(std::string("n1"));
    s.setSootheSoloBand(2);
    m.toggleRepairDelta(RepairTool::deNoise);
    EXPECT_EQ(s.repairDeltaTool(), std::optional<RepairTool>(RepairTool::deNoise));
    EXPECT_EQ(s.auditionTarget(), model::AuditionTarget::none);
    EXPECT_FALSE(s.colorDeltaListen());
    EXPECT_FALSE(s.airDeltaListen());
    EXPECT_FALSE(s.resonanceListenID());
    EXPECT_EQ(s.sootheSoloBand(), std::optional<int>(2));  // solo bands are no delta audition
    m.toggleRepairDelta(RepairTool::deHum);
    EXPECT_EQ(s.repairDeltaTool(), std::optional<RepairTool>(RepairTool::deHum));
    m.toggleRepairDelta(RepairTool::deHum);
    EXPECT_FALSE(s.repairDeltaTool());
}

TEST_F(RepairTest, ResettingTheToolsPutsTuningAndAmountsBackAndForgetsTheProfile) {
    for (const bool recordUndo : {false, true}) {
        RepairModel& m = makeRepair(true);
        auto& s = m.settings();
        model::RepairTuning tuning;
        tuning.clickSensitivity = 0.9;
        tuning.noiseMaxDB = 20.0;
        s.setRepairTuning(tuning);
        m.setRepairAmount(RepairTool::deClick, 0.6);
        m.setRepairAmount(RepairTool::mouthClick, 0.3);
        s.setDeNoiseProfileLearned(true);
        m.setDeNoiseProfileURL(std::string("/tmp/noise-profile.json"));
        m.resetRepairTools(recordUndo);
        EXPECT_EQ(s.repairTuning(), model::RepairTuning{});
        for (const RepairTool tool : model::allCases<RepairTool>()) EXPECT_EQ(m.repairAmount(tool), 0.0);
        EXPECT_FALSE(s.deNoiseProfileLearned());
        EXPECT_FALSE(m.deNoiseProfileURL());
        EXPECT_EQ(m.canUndo(), recordUndo);
        // Undo brings the amounts back.
        if (recordUndo) {
            m.undo();
            EXPECT_EQ(s.deClickAmt(), 0.6);
        }
    }
}

TEST_F(RepairTest, ResettingTheToolsPutsEveryToolSettingBackToItsRestValue) {
    RepairModel& m = makeRepair(true);
    auto& s = m.settings();
    s.setDeWarbleMaxCents(60.0);
    s.setDeWarblePreserve(0.1);
    s.setTransientMaxLiftDB(7.0);
    s.setTransientFocusHz(900.0);
    s.setAlignFlipPolarity(true);
    s.setAlignDelaySamples(12.5);
    m.setDynamicsPreviousLRA(4.0);
    m.setDynamicsPreviousTimeline(std::vector<double>{1.0, 2.0});
    s.setDeClipThresholdDB(-3.0);
    s.setDeClipDetectionSignature(std::string("song|whole"));
    s.setDeHumBaseMode(model::DeHumBaseMode::custom);
    s.setDeHumCustomHz(55.0);
    s.setDeHumHarmonics(3.0);
    s.setDeClickFreqBias(0.9);
    s.setDeCrackleFreqBias(0.1);
    s.setRepairDeltaTool(RepairTool::deHum);
    s.setRepairSelectionStart(1.0);
    m.resetRepairTools(false);
    EXPECT_EQ(s.deWarbleMaxCents(), 35.0);
    EXPECT_EQ(s.deWarblePreserve(), 0.72);
    EXPECT_EQ(s.transientMaxLiftDB(), 3.0);
    EXPECT_EQ(s.transientFocusHz(), 120.0);
    EXPECT_FALSE(s.alignFlipPolarity());
    EXPECT_EQ(s.alignDelaySamples(), 0.0);
    EXPECT_FALSE(m.dynamicsPreviousLRA());
    EXPECT_FALSE(m.dynamicsPreviousTimeline());
    EXPECT_EQ(s.deClipThresholdDB(), -0.13);
    EXPECT_FALSE(s.deClipDetectionSignature());
    EXPECT_EQ(s.deHumBaseMode(), model::DeHumBaseMode::adaptive);
    EXPECT_EQ(s.deHumCustomHz(), 60.0);
    EXPECT_EQ(s.deHumHarmonics(), 8.0);
    EXPECT_EQ(s.deClickFreqBias(), 0.5);
    EXPECT_EQ(s.deCrackleFreqBias(), 0.5);
    EXPECT_FALSE(s.repairDeltaTool());
    // The region is no tool setting.
    EXPECT_EQ(s.repairSelectionStart(), std::optional<double>(1.0));
}

// ---- The preview ----

TEST_F(RepairTest, AReplacedPreviewPlayerFinishingLeavesTheNewerPreviewPlaying) {
    RepairModel& m = makeRepair(true);
    const std::string clip = scratch.file("clip.wav");
    writeSong(clip, 0.5);
    std::shared_ptr<playback::FilePlayer> older =
        playback::FilePlayer::open(clip, playback::AudioBackendKind::null, 48000.0);
    std::shared_ptr<playback::FilePlayer> newer =
        playback::FilePlayer::open(clip, playback::AudioBackendKind::null, 48000.0);
    ASSERT_TRUE(older && newer);
    m.setRepairPreviewPlayer(newer);
    m.setRepairPreviewActive(true);
    m.setRepairPreviewURL(clip);
    m.repairPreviewPlayerFinished(older.get());
    settle();
    EXPECT_TRUE(m.repairPreviewActive());
    EXPECT_EQ(m.repairPreviewPlayer(), newer);
    // A player that finishes while it is being faded out is ignored too.
    m.setRepairPreviewOutgoingPlayer(newer);
    m.repairPreviewPlayerFinished(newer.get());
    settle();
    EXPECT_TRUE(m.repairPreviewActive());
    m.setRepairPreviewOutgoingPlayer(nullptr);
    m.repairPreviewPlayerFinished(newer.get());
    EXPECT_TRUE(m.repairPreviewActive());  // decided on a later turn of the main thread
    settle();
    EXPECT_FALSE(m.repairPreviewActive());
    EXPECT_EQ(m.repairPreviewPlayer(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(clip));  // the clip stays for the next play
    EXPECT_EQ(m.repairPreviewURL(), std::optional<std::string>(clip));
}

TEST_F(RepairTest, StoppingThePreviewWithItsFilesDeletesBothClipsAndForgetsTheTool) {
    RepairModel& m = makeRepair(true);
    const std::filesystem::path folder(m.renderFolder());
    const std::string clip = (folder / "velmar_repair_clip_a.wav").string();
    const std::string original = (folder / "velmar_repair_clip_b.wav").string();
    std::ofstream(clip) << "x";
    std::ofstream(original) << "x";
    m.setRepairPreviewURL(clip);
    m.setRepairPreviewOriginalURL(original);
    m.setRepairPreviewClipStart(2.0);
    m.settings().setRepairPreviewTool(RepairTool::deClick);
    m.setRepairPreviewProgress(0.4);
    m.setRepairPreviewLoopEnd(3.0);
    m.stopRepairPreview(true);
    EXPECT_FALSE(std::filesystem::exists(clip));
    EXPECT_FALSE(std::filesystem::exists(original));
    EXPECT_FALSE(m.repairPreviewURL());
    EXPECT_FALSE(m.settings().repairPreviewTool());
    EXPECT_EQ(m.repairPreviewProgress(), 0.0);
    EXPECT_EQ(m.repairPreviewLoopEnd(), 0.0);
    EXPECT_EQ(m.repairPreviewClipStart(), 0.0);
}

TEST_F(RepairTest, StoppingThePreviewRemovesOnlyRepairFilesOfTheRenderFolder) {
    RepairModel& m = makeRepair(true);
    const std::filesystem::path folder(m.renderFolder());
    struct Case {
        std::string path;
        bool removed;
    };
    std::filesystem::create_directories(folder / "nested");
    // Without an engine the render folder is this process's own temporary folder, which outlives
    // the test: what the cases leave there (the files kept on purpose) goes however the test ends.
    struct LeftBehind {
        std::filesystem::path folder;
        ~LeftBehind() {
            std::error_code ignored;
            std::filesystem::remove(folder / "song.wav", ignored);
            std::filesystem::remove_all(folder / "nested", ignored);
        }
    } leftBehind{folder};
    const Case cases[] = {
        {(folder / "velmar_repair_clip_x.wav").string(), true},
        {(folder / "song.wav").string(), false},                       // not a repair file
        {scratch.file("velmar_repair_clip_y.wav"), false},            // outside the render folder
        {(folder / "nested" / "velmar_repair_clip_z.wav").string(), false},  // below it, not in it
    };
    for (const Case& c : cases) {
        std::ofstream(c.path) << "x";
        m.setRepairPreviewURL(c.path);
        m.stopRepairPreview(true);
        EXPECT_EQ(!std::filesystem::exists(c.path), c.removed) << c.path;
        EXPECT_FALSE(m.repairPreviewURL()) << c.path;
    }
}

TEST_F(RepairTest, TheRepairLoopClearsTheActivePassageOnlyInRepairMode) {
    RepairModel& m = makeRepair(true);
    auto& s = m.settings();
    s.setActiveAuditionRegionID(model::Uuid::random());
    s.setRepairSelectionStart(2.0);
    s.setRepairSelectionEnd(1.0);
    m.syncRepairLoopRegion();
    EXPECT_TRUE(s.activeAuditionRegionID());
    s.setRepairMode(true);
    m.syncRepairLoopRegion();
    EXPECT_FALSE(s.activeAuditionRegionID());
}

// ---- The view window ----

void expectWindow(const RepairViewWindow& got, const RepairViewWindow& want, const std::string& what) {
    EXPECT_NEAR(got.start, want.start, 1e-12) << what;
    EXPECT_NEAR(got.end, want.end, 1e-12) << what;
}

TEST(RepairViewWindowTest, ZoomKeepsThePivotAndRespectsTheLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        RepairViewWindow window;
        double factor;
        double pivot;
        double duration;
        RepairViewWindow want;
        const char* what;
    };
    const std::vector<Case> cases = {
        {{0.0, 1.0}, 2.0, 0.5, 100.0, {0.25, 0.75}, "halved around the middle"},
        {{0.0, 1.0}, 4.0, 0.0, 100.0, {0.0, 0.25}, "around the left edge"},
        {{0.2, 0.6}, 2.0, 1.0, 100.0, {0.4, 0.6}, "around the right edge"},
        {{0.4, 0.6}, 0.5, 0.5, 100.0, {0.3, 0.7}, "zoomed out"},
        {{0.9, 1.0}, 0.25, 0.0, 100.0, {0.6, 1.0}, "kept inside the song"},
        {{0.0, 0.01}, 10.0, 0.5, 1.0, {0.0025, 0.0075}, "no narrower than 5 ms"},
        {{0.25, 0.75}, 0.5, 0.5, 100.0, {0.0, 1.0}, "the whole song again"},
        {{0.0, 1.0}, 2.0, 0.5, 0.0005, {0.0, 1.0}, "a song of at most 1 ms does not zoom"},
        {{0.2, 0.6}, 0.0, 0.5, 100.0, {0.0, 1.0}, "factor 0"},
        {{0.2, 0.6}, nan, 0.5, 100.0, {0.0, 1.0}, "factor NaN"},
        {{0.5, 0.5}, 2.0, 0.5, 100.0, {0.0, 1.0}, "no span"},
        {{0.2, 0.6}, 2.0, 7.0, 100.0, {0.4, 0.6}, "pivot limited to 1"},
    };
    for (const Case& c : cases) expectWindow(zoomedRepairWindow(c.window, c.factor, c.pivot, c.duration), c.want, c.what);
}

TEST(RepairViewWindowTest, ZoomedMeansStrictlyInsideByMoreThanATenThousandth) {
    EXPECT_FALSE(repairWindowIsZoomed({0.0, 1.0}));
    EXPECT_FALSE(repairWindowIsZoomed({0.00005, 0.99995}));
    EXPECT_TRUE(repairWindowIsZoomed({0.0002, 1.0}));
    EXPECT_TRUE(repairWindowIsZoomed({0.0, 0.9998}));
}

TEST(RepairViewWindowTest, SelectionPivotSelectionZoomAndPan) {
    EXPECT_NEAR(repairSelectionPivot({0.2, 0.6}, 30.0, 40.0, 100.0), 0.375, 1e-12);
    EXPECT_EQ(repairSelectionPivot({0.2, 0.6}, 30.0, std::nullopt, 100.0), 0.5);
    EXPECT_EQ(repairSelectionPivot({0.2, 0.6}, 30.0, 40.0, 0.0), 0.5);

    const RepairSelectionZoom around = repairWindowAroundSelection(40.0, 20.0, 100.0);
    ASSERT_EQ(around.kind, RepairSelectionZoom::Kind::window);
    expectWindow(around.window, {0.15, 0.45}, "a quarter of the selection each side");
    const RepairSelectionZoom wide = repairWindowAroundSelection(1.0, 99.0, 100.0);
    ASSERT_EQ(wide.kind, RepairSelectionZoom::Kind::window);
    expectWindow(wide.window, {0.0, 1.0}, "limited to the song");
    EXPECT_EQ(repairWindowAroundSelection(0.0, 0.0001, 0.0005).kind, RepairSelectionZoom::Kind::reset);
    EXPECT_EQ(repairWindowAroundSelection(std::nullopt, 3.0, 100.0).kind, RepairSelectionZoom::Kind::nothing);

    expectWindow(pannedRepairWindow({0.2, 0.4}, 0.5), {0.3, 0.5}, "half a window right");
    expectWindow(pannedRepairWindow({0.2, 0.4}, 10.0), {0.8, 1.0}, "stops at the end");
    expectWindow(pannedRepairWindow({0.2, 0.4}, -10.0), {0.0, 0.2}, "stops at the start");
}

// ---- The zoom waveform ----

// 10000 frames: left 0.25 with 0.5 over frames 2400-2599, right half of left.
float zoomLeft(long i) { return i >= 2400 && i < 2600 ? 0.5f : 0.25f; }
float zoomRight(long i) { return zoomLeft(i) / 2.0f; }

TEST_F(RepairTest, TheZoomWaveIsTheWindowScaledByTheSongsPeak) {
    RepairModel& m = makeRepair(true);
    const std::string song = writeFloatSong("song.wav", zoomLeft, zoomRight);
    open(m, song);
    showWindow(m, 0.2, 0.3);
    clock.advanceMs(90);
    ASSERT_TRUE(waitUntil([&] { return !m.repairZoomWave().left.empty(); }));
    const playback::WaveformPeaks& wave = m.repairZoomWave();
    EXPECT_EQ(wave.left.size(), 1000u);  // one bin per frame of the 1000-frame window
    EXPECT_EQ(largest(wave.left), 1.0f);
    EXPECT_EQ(smallest(wave.left), 0.5f);
    EXPECT_EQ(largest(wave.right), 0.5f);
    EXPECT_EQ(smallest(wave.right), 0.25f);
    ASSERT_TRUE(m.repairGlobalPeak());
    EXPECT_EQ(m.repairGlobalPeak()->path, song);
    EXPECT_EQ(m.repairGlobalPeak()->value, 0.5f);
}

TEST_F(RepairTest, ZoomStepsWithinTheDebounceExtractOnlyTheLastWindow) {
    RepairModel& m = makeRepair(true);
    open(m, writeFloatSong("song.wav", zoomLeft, zoomRight));
    showWindow(m, 0.2, 0.3);
    clock.advanceMs(30);
    showWindow(m, 0.5, 0.55);
    clock.advanceMs(30);
    showWindow(m, 0.6, 0.62);
    clock.advanceMs(80);  // the first two waits have ended, cancelled
    settle();
    EXPECT_FALSE(m.repairGlobalPeak());  // nothing was read
    EXPECT_TRUE(m.repairZoomWave().left.empty());
    clock.advanceMs(10);
    ASSERT_TRUE(waitUntil([&] { return !m.repairZoomWave().left.empty(); }));
    EXPECT_EQ(m.repairZoomWave().left.size(), 200u);
}

TEST_F(RepairTest, AWindowOfTheSameFileUsesTheCachedPeakAndANewFileMeasuresAgain) {
    RepairModel& m = makeRepair(true);
    const std::string song = writeFloatSong("song.wav", zoomLeft, zoomRight);
    open(m, song);
    m.setRepairGlobalPeak(RepairGlobalPeak{song, 0.25f});  // not the file's true peak of 0.5
    showWindow(m, 0.1, 0.2);
    clock.advanceMs(90);
    ASSERT_TRUE(waitUntil([&] { return !m.repairZoomWave().left.empty(); }));
    EXPECT_EQ(smallest(m.repairZoomWave().left), 1.0f);  // 0.25 / 0.25
    EXPECT_EQ(largest(m.repairZoomWave().right), 0.5f);

    const std::string repaired = writeFloatSong("repaired.wav", zoomLeft, zoomRight);
    m.setRepairedSourceURL(repaired);
    m.refreshRepairZoomWave();
    clock.advanceMs(90);
    ASSERT_TRUE(waitUntil([&] { return m.repairGlobalPeak()->path == repaired; }));
    EXPECT_EQ(m.repairGlobalPeak()->value, 0.5f);
    EXPECT_EQ(smallest(m.repairZoomWave().left), 0.5f);
}

TEST_F(RepairTest, ASilentFileGivesZerosAndAnAlmostWholeWindowEmptiesTheWave) {
    RepairModel& m = makeRepair(true);
    open(m, writeFloatSong("silence.wav", [](long) { return 0.0f; }, [](long) { return 0.0f; }));
    showWindow(m, 0.4, 0.5);
    clock.advanceMs(90);
    ASSERT_TRUE(waitUntil([&] { return !m.repairZoomWave().left.empty(); }));
    EXPECT_EQ(largest(m.repairZoomWave().left), 0.0f);
    EXPECT_EQ(largest(m.repairZoomWave().right), 0.0f);
    showWindow(m, 0.00005, 0.99995);
    EXPECT_EQ(m.repairZoomWave(), playback::WaveformPeaks::empty);
    showWindow(m, 0.4, 0.5);
    m.settings().setRepairMode(false);
    m.refreshRepairZoomWave();
    EXPECT_EQ(m.repairZoomWave(), playback::WaveformPeaks::empty);
}

// ---- Reload after a source change ----

TEST_F(RepairTest, ReloadingShowsItsStatusOnlyWhenGivenOneAndForgetsTheRender) {
    RepairModel& m = makeRepair(true);
    const std::string song = writeFloatSong("song.wav", zoomLeft, zoomRight);
    open(m, song);
    m.setStatus("Repair applied.");
    m.setIsExportCurrent(true);
    m.reloadAfterRepairSourceChange("");
    EXPECT_EQ(m.status(), "Repair applied.");
    EXPECT_FALSE(m.isExportCurrent());
    EXPECT_FALSE(m.lastRenderedFingerprint());
    m.reloadAfterRepairSourceChange("Restored prior source.");
    EXPECT_EQ(m.status(), "Restored prior source.");
    // Once the player holds the source, the stereo stem EQ's sources follow it.
    ASSERT_TRUE(waitUntil([&] { return installs >= 1; }));
}

TEST_F(RepairTest, ReloadingWithoutAnySourceChangesNothing) {
    RepairModel& m = makeRepair(true);
    m.setIsExportCurrent(true);
    const std::string status = m.status();
    m.reloadAfterRepairSourceChange("Restored prior source.");
    EXPECT_TRUE(m.isExportCurrent());
    EXPECT_EQ(m.status(), status);
    settle();
    EXPECT_EQ(installs, 0);
}

TEST_F(RepairTest, ASongLoadedRightAfterAReloadNeverShowsTheOldSourcesWaveform) {
    RepairModel& m = makeRepair(true);
    // The old source is loud in its first half, the new song in its second.
    const std::string old = writeFloatSong("old.wav", [](long i) { return i < 5000 ? 0.8f : 0.1f; },
                                           [](long i) { return i < 5000 ? 0.8f : 0.1f; });
    const std::string next = writeFloatSong("next.wav", [](long i) { return i < 5000 ? 0.1f : 0.8f; },
                                            [](long i) { return i < 5000 ? 0.1f : 0.8f; });
    open(m, old);
    std::vector<playback::WaveformPeaks> shown;
    QObject::connect(&m, &AppModel::documentChanged, [&](DocProp p) {
        if (p == DocProp::originalWave && !m.originalWave().left.empty()) shown.push_back(m.originalWave());
    });
    m.setRepairedSourceURL(old);
    m.reloadAfterRepairSourceChange("");
    m.load(next, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return !m.originalWave().left.empty(); }));
    QThreadPool::globalInstance()->waitForDone();
    settle();
    ASSERT_FALSE(shown.empty());
    for (const playback::WaveformPeaks& wave : shown) EXPECT_LT(wave.left.front(), wave.left.back());
    EXPECT_FALSE(m.repairedSourceURL());  // a new song starts from its own file
    EXPECT_EQ(installs, 0);
}

// ---- The saved workbench ----

model::RepairOperation operation(RepairTool tool, double start, double end, std::optional<std::string> profile = {}) {
    model::RepairOperation op;
    op.id = model::Uuid::random();
    op.tool = tool;
    op.amount = 0.5;
    op.start = start;
    op.end = end;
    op.params.noiseProfilePath = std::move(profile);
    return op;
}

model::RepairHistoryEntry entry(const std::optional<model::RepairOperation>& op) {
    model::RepairHistoryEntry e;
    e.id = model::Uuid::random();
    e.operation = op;
    return e;
}

TEST_F(RepairTest, SavingTheWorkbenchHandsOverTheBaselineAndEachProfileUnderItsPosition) {
    RepairModel& m = makeRepair(true);
    std::vector<model::RepairHistoryEntry> history = {
        entry(operation(RepairTool::deClick, 1.0, 2.0)),
        entry(operation(RepairTool::deNoise, 1.0, 2.0, "/tmp/velmar_noise_a.json")),
        entry(operation(RepairTool::deHum, 1.0, 2.0)),
        entry(operation(RepairTool::deNoise, 3.0, 4.0, "/tmp/velmar_noise_b.json")),
    };
    history[0].previousSourceURL = QUrl::fromLocalFile("/tmp/velmar_repair_before.wav");
    m.setRepairHistory(history);
    model::RepairTuning tuning;
    tuning.noiseMaxDB = 99.0;
    m.settings().setRepairTuning(tuning);
    std::vector<std::pair<std::string, std::string>> copied;
    const model::SavedRepairWorkbench saved = m.saveRepairWorkbench([&](const std::string& path, const std::string& name) {
        copied.emplace_back(path, name);
        return "stored-" + name;
    });
    EXPECT_EQ(copied, (std::vector<std::pair<std::string, std::string>>{
                          {"/tmp/velmar_repair_before.wav", "repair-baseline.wav"},
                          {"/tmp/velmar_noise_a.json", "repair-profile-1.json"},
                          {"/tmp/velmar_noise_b.json", "repair-profile-3.json"}}));
    EXPECT_EQ(saved.baselineFileName, std::optional<std::string>("stored-repair-baseline.wav"));
    ASSERT_EQ(saved.operations.size(), 4u);
    EXPECT_EQ(saved.operations[1].params.noiseProfilePath, std::optional<std::string>("stored-repair-profile-1.json"));
    EXPECT_FALSE(saved.operations[2].params.noiseProfilePath);
    EXPECT_EQ(saved.tuning.noiseMaxDB, 36.0);

    // One entry without its recipe: the tuning alone is saved.
    history[2].operation.reset();
    m.setRepairHistory(history);
    copied.clear();
    const model::SavedRepairWorkbench partial =
        m.saveRepairWorkbench([&](const std::string& path, const std::string& name) {
            copied.emplace_back(path, name);
            return name;
        });
    EXPECT_TRUE(partial.operations.empty());
    EXPECT_FALSE(partial.baselineFileName);
    EXPECT_TRUE(copied.empty());

    history[2] = entry(operation(RepairTool::deHum, 1.0, 2.0));
    m.setRepairHistory(history);
    EXPECT_THROW(m.saveRepairWorkbench([](const std::string&, const std::string&) -> std::string {
        throw std::runtime_error("full disk");
    }),
                 std::runtime_error);
}

TEST_F(RepairTest, TheRepairedSourceIsTheWorkingSourceUntilTheNextSong) {
    RepairModel& m = makeRepair(true);
    const std::string song = writeFloatSong("song.wav", zoomLeft, zoomRight);
    const std::string repaired = scratch.file("velmar_repair_1.wav");
    m.load(song, std::nullopt, std::nullopt, false);
    EXPECT_EQ(m.effectiveInputURL(), std::optional<std::string>(song));
    m.setRepairedSourceURL(repaired);
    EXPECT_EQ(m.effectiveInputURL(), std::optional<std::string>(repaired));
    m.setRepairHistory({entry(operation(RepairTool::deClick, 1.0, 2.0))});
    m.setRepairUndoStack({QUrl::fromLocalFile(QString::fromStdString(song))});
    m.setRepairFindings({model::RepairFinding{}});
    m.setIsScanningRepairs(true);
    m.setRepairRemovedDB({{RepairTool::deClick, -12.0}});
    m.setRepairSpectrogram(model::RepairSpectrogram{});
    m.load(song, std::nullopt, std::nullopt, false);
    EXPECT_EQ(m.effectiveInputURL(), std::optional<std::string>(song));
    EXPECT_TRUE(m.repairHistory().empty());
    EXPECT_TRUE(m.repairUndoStack().empty());
    EXPECT_TRUE(m.repairFindings().empty());
    EXPECT_FALSE(m.isScanningRepairs());
    EXPECT_TRUE(m.repairRemovedDB().empty());
    EXPECT_FALSE(m.repairSpectrogram());
}

class WorkbenchRestore : public RepairTest {
protected:
    RepairModel& makeTenSecondModel() {
        RepairModel& m = makeRepair();  // its temporary folder lies in the scratch folder
        model::Analysis analysis;
        analysis.durationSec = 10.0;
        m.settings().setAnalysis(analysis);
        std::filesystem::create_directories(sidecar);
        std::ofstream(sidecar + "/repair-baseline.wav") << "baseline audio";
        std::ofstream(sidecar + "/repair-profile-0.json") << "{\"profile\": 1}";
        return m;
    }
    model::SavedRepairWorkbench workbench(size_t count) const {
        model::SavedRepairWorkbench saved;
        saved.tuning.clickSensitivity = 5.0;
        saved.baselineFileName = "repair-baseline.wav";
        for (size_t i = 0; i < count; ++i) saved.operations.push_back(operation(RepairTool::deClick, 1.0, 2.0));
        saved.operations[0].params.noiseProfilePath = "repair-profile-0.json";
        return saved;
    }
    std::vector<std::string> tempCopies(RepairModel& m) const {
        std::vector<std::string> copies = bridge::test::ScratchFolder::entriesOf(m.renderFolder(), "velmar_repair_base_");
        for (const std::string& name : bridge::test::ScratchFolder::entriesOf(m.renderFolder(), "velmar_noise_recipe_")) {
            copies.push_back(name);
        }
        return copies;
    }
    static std::string contents(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string sidecar = scratch.file("session/Audio");
};

TEST_F(WorkbenchRestore, OneToFortyValidOperationsBringBackBaselineProfilesAndHistory) {
    for (const size_t count : {size_t{1}, size_t{40}}) {
        RepairModel& m = makeTenSecondModel();
        const model::SavedRepairWorkbench saved = workbench(count);
        m.restoreRepairWorkbench(saved, sidecar);
        settle();  // the copies are made off the main thread
        EXPECT_EQ(m.settings().repairTuning().clickSensitivity, 1.0);
        const auto history = m.repairHistory();
        ASSERT_EQ(history.size(), count);
        EXPECT_EQ(history[0].id, saved.operations[0].id);
        EXPECT_EQ(history[0].regionStart, 1.0);
        EXPECT_EQ(history[0].regionEnd, 2.0);
        ASSERT_TRUE(history[0].previousSourceURL);
        const std::string baseline = history[0].previousSourceURL->toLocalFile().toStdString();
        EXPECT_EQ(std::filesystem::path(baseline).parent_path(), std::filesystem::path(m.renderFolder()));
        EXPECT_EQ(std::filesystem::path(baseline).filename().string().rfind("velmar_repair_base_", 0), 0u);
        EXPECT_EQ(contents(baseline), "baseline audio");
        EXPECT_EQ(history.back().previousSourceURL, history[0].previousSourceURL);
        ASSERT_TRUE(history[0].operation && history[0].operation->params.noiseProfilePath);
        const std::string profile = *history[0].operation->params.noiseProfilePath;
        EXPECT_EQ(std::filesystem::path(profile).filename().string().rfind("velmar_noise_recipe_", 0), 0u);
        EXPECT_EQ(contents(profile), "{\"profile\": 1}");
        struct stat info {};
        ASSERT_EQ(::stat(profile.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_TRUE(history[0].operation->params.mainRepair);
        EXPECT_EQ(history[0].operation->params.deClick, 0.5);
        EXPECT_TRUE(m.settings().repairHistoryNeedsReplay());
        repair.reset();
        std::filesystem::remove_all(scratch.file("session"));
    }
}

TEST_F(WorkbenchRestore, FortyOneOperationsOrOneOutsideTheSongRestoreTheTuningOnly) {
    model::SavedRepairWorkbench beyond = workbench(1);
    beyond.operations[0].start = 20.0;
    beyond.operations[0].end = 30.0;
    for (const model::SavedRepairWorkbench& saved : {workbench(41), beyond}) {
        RepairModel& m = makeTenSecondModel();
        m.restoreRepairWorkbench(saved, sidecar);
        settle();  // the copies are made off the main thread
        EXPECT_EQ(m.settings().repairTuning().clickSensitivity, 1.0);
        EXPECT_TRUE(m.repairHistory().empty());
        EXPECT_FALSE(m.settings().repairHistoryNeedsReplay());
        EXPECT_TRUE(tempCopies(m).empty());
        repair.reset();
        std::filesystem::remove_all(scratch.file("session"));
    }
}

TEST_F(WorkbenchRestore, EachOperationIsFittedToTheSongAsAWholeSourceRepair) {
    struct Case {
        RepairTool tool;
        double start;
        double end;
        std::optional<std::pair<double, double>> region;  // none: nothing but the tuning restored
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {RepairTool::deClick, -1.0, 2.0, std::pair{0.0, 2.0}},
        {RepairTool::deClick, 9.5, 12.0, std::pair{9.5, 10.0}},
        {RepairTool::unCompress, 4.0, 5.0, std::pair{0.0, 10.0}},
        {RepairTool::alignment, 4.0, 5.0, std::pair{0.0, 10.0}},
        {RepairTool::deClick, 3.0, 3.005, std::nullopt},
        {RepairTool::deClick, 2.0, 1.0, std::nullopt},
        {RepairTool::deClick, nan, 1.0, std::nullopt},
    };
    for (const Case& c : cases) {
        RepairModel& m = makeTenSecondModel();
        model::SavedRepairWorkbench saved;
        saved.operations.push_back(operation(c.tool, c.start, c.end));
        saved.operations[0].amount = 1.7;
        saved.operations[0].params.deHum = 0.9;  // another tool's amount never travels along
        m.restoreRepairWorkbench(saved, sidecar);
        settle();  // the copies are made off the main thread
        const auto history = m.repairHistory();
        if (!c.region) {
            EXPECT_TRUE(history.empty()) << c.start << " " << c.end;
        } else {
            ASSERT_EQ(history.size(), 1u) << c.start << " " << c.end;
            EXPECT_EQ(history[0].regionStart, c.region->first);
            EXPECT_EQ(history[0].regionEnd, c.region->second);
            EXPECT_EQ(history[0].amount, 1.0);
            EXPECT_FALSE(history[0].previousSourceURL);  // no baseline was saved
            const model::RepairRenderParams& p = history[0].operation->params;
            EXPECT_EQ(p.repairStart, std::optional<double>(c.region->first));
            EXPECT_EQ(p.repairEnd, std::optional<double>(c.region->second));
            EXPECT_EQ(p.deHum, 0.0);
            EXPECT_EQ(p.deClick, c.tool == RepairTool::deClick ? 1.0 : 0.0);
            EXPECT_EQ(p.unCompress, c.tool == RepairTool::unCompress ? 1.0 : 0.0);
        }
        repair.reset();
        std::filesystem::remove_all(scratch.file("session"));
    }
}

TEST_F(WorkbenchRestore, ABaselineThatIsASymbolicLinkIsRefused) {
    RepairModel& m = makeTenSecondModel();
    const std::string outside = scratch.file("outside.wav");
    std::ofstream(outside) << "not the session's";
    std::filesystem::remove(sidecar + "/repair-baseline.wav");
    std::filesystem::create_symlink(outside, sidecar + "/repair-baseline.wav");
    m.restoreRepairWorkbench(workbench(1), sidecar);
    settle();  // the copies are made off the main thread
    EXPECT_TRUE(m.repairHistory().empty());
    EXPECT_TRUE(tempCopies(m).empty());
    // A name that would leave the session folder is refused the same way.
    model::SavedRepairWorkbench escaping = workbench(1);
    escaping.baselineFileName = "../outside.wav";
    m.restoreRepairWorkbench(escaping, sidecar);
    settle();  // the copies are made off the main thread
    EXPECT_TRUE(m.repairHistory().empty());
}

TEST_F(WorkbenchRestore, ABaselineOrProfileThatIsAFifoIsRefusedWithoutWaiting) {
    RepairModel& m = makeTenSecondModel();
    for (const char* name : {"repair-baseline.wav", "repair-profile-0.json"}) {
        SCOPED_TRACE(name);
        const std::string fifo = sidecar + "/" + name;
        std::filesystem::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // A reader waiting in the FIFO's open would hold the test until the hang watchdog ends it.
        m.restoreRepairWorkbench(workbench(1), sidecar);
        settle();  // the copies are made off the main thread
        // Without its baseline or profile the history cannot be replayed: none comes back.
        EXPECT_TRUE(m.repairHistory().empty());
        std::filesystem::remove(fifo);
        std::ofstream(sidecar + "/repair-baseline.wav") << "baseline audio";
        std::ofstream(sidecar + "/repair-profile-0.json") << "{\"profile\": 1}";
    }
}

TEST_F(WorkbenchRestore, CopiesLandingInAnotherSessionAreDeletedAndInstallNothing) {
    RepairModel& m = makeTenSecondModel();
    m.restoreRepairWorkbench(workbench(1), sidecar);
    m.cancelSessionWork();  // the next session begins before the copies land
    settle();
    EXPECT_TRUE(m.repairHistory().empty());
    EXPECT_FALSE(m.settings().repairHistoryNeedsReplay());
    EXPECT_TRUE(tempCopies(m).empty());
}

TEST_F(WorkbenchRestore, WithoutAWorkbenchTheTuningReturnsToItsDefaults) {
    RepairModel& m = makeTenSecondModel();
    model::RepairTuning tuning;
    tuning.noiseMaxDB = 12.0;
    m.settings().setRepairTuning(tuning);
    m.restoreRepairWorkbench(std::nullopt, sidecar);
    EXPECT_EQ(m.settings().repairTuning(), model::RepairTuning{});
}

// ---- The resonance scan ----

TEST(ResonanceScanRules, ProposalsLeaveOutFixedCutsByWholeHertzAndField) {
    const auto notch = [](double hz, model::ResonanceField field) {
        model::ResonanceNotch n;
        n.id = std::to_string(hz);
        n.freqHz = hz;
        n.field = field;
        return n;
    };
    using model::ResonanceField;
    const std::vector<model::ResonanceNotch> fixed = {notch(1000.0, ResonanceField::mid),
                                                      notch(250.0, ResonanceField::both)};
    const std::vector<model::ResonanceNotch> found = {
        notch(1000.4, ResonanceField::mid), notch(1000.0, ResonanceField::side), notch(250.6, ResonanceField::both),
        notch(3150.0, ResonanceField::both)};
    const std::vector<model::ResonanceNotch> proposals = resonanceProposals(found, fixed);
    ASSERT_EQ(proposals.size(), 3u);
    EXPECT_EQ(proposals[0].freqHz, 1000.0);
    EXPECT_EQ(proposals[0].field, ResonanceField::side);
    EXPECT_EQ(proposals[1].freqHz, 250.6);  // 251 Hz is not 250 Hz
    EXPECT_EQ(proposals[2].freqHz, 3150.0);
    for (const auto& p : proposals) EXPECT_FALSE(p.enabled);
    EXPECT_EQ(resonanceKey(notch(1000.4, ResonanceField::mid)), "1000-mid");
}

const std::string FOUND_ONE = R"({"resonances": [{"freq_hz": 1000.4, "q": 8, "depth_db": 3, "prominence_db": 5, "persistence": 0.6, "field": "mid"}]})";
const std::string FOUND_FOUR =
    R"({"resonances": [{"freq_hz": 1000.4, "q": 8, "depth_db": 3, "prominence_db": 6, "persistence": 0.6, "field": "mid"},)"
    R"({"freq_hz": 180, "q": 8, "depth_db": 3, "prominence_db": 5, "persistence": 0.6, "field": "both"},)"
    R"({"freq_hz": 2500, "q": 8, "depth_db": 3, "prominence_db": 4, "persistence": 0.6, "field": "side"},)"
    R"({"freq_hz": 7000, "q": 8, "depth_db": 3, "prominence_db": 3, "persistence": 0.6, "field": "both"}]})";

TEST_F(RepairTest, AScanReportsWhatItFoundBesidesTheFixedCuts) {
    model::ResonanceNotch fixed;
    fixed.id = "fixed";
    fixed.freqHz = 1000.0;
    fixed.field = model::ResonanceField::mid;
    struct Case {
        std::string stdoutText;
        std::optional<std::string> exitStatus;
        std::vector<model::ResonanceNotch> cuts;
        std::string status;
        std::optional<size_t> proposals;
        std::optional<int> found;
    };
    const std::vector<Case> cases = {
        {FOUND_ONE, std::nullopt, {}, "Found 1 resonance.", 1, 1},
        {FOUND_FOUR, std::nullopt, {fixed}, "Found 3 resonances.", 3, 4},
        {FOUND_ONE, std::nullopt, {fixed}, "No persistent resonances found.", 0, 1},
        {R"({"resonances": []})", std::nullopt, {}, "No persistent resonances found.", 0, 0},
        {FOUND_ONE, "1", {}, "Could not scan for resonances.", std::nullopt, std::nullopt},
        {"[]", std::nullopt, {}, "Could not scan for resonances.", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        ScopedEnv out("VELMAR_FAKE_STDOUT", c.stdoutText);
        ScopedEnv exit("VELMAR_FAKE_EXIT", c.exitStatus);
        RepairModel& m = makeRepair();
        m.setInputURL(scratch.file("song.wav"));
        m.settings().setResonanceNotches(c.cuts);
        const int generation = m.settings().resonanceScanGeneration();
        m.scanForResonances();
        EXPECT_EQ(m.status(), "Scanning for resonances\u2026");
        EXPECT_TRUE(m.settings().resonanceScanRunning());
        EXPECT_EQ(m.settings().resonanceScanGeneration(), generation + 1);
        m.scanForResonances();  // one scan at a time
        EXPECT_EQ(m.settings().resonanceScanGeneration(), generation + 1);
        ASSERT_TRUE(waitUntil([&] { return !m.settings().resonanceScanRunning(); }));
        EXPECT_EQ(m.status(), c.status) << c.stdoutText;
        const auto& results = m.settings().resonanceScanResults();
        EXPECT_EQ(results ? std::optional<size_t>(results->size()) : std::nullopt, c.proposals) << c.stdoutText;
        EXPECT_EQ(m.settings().resonanceScanFoundCount(), c.found) << c.stdoutText;
        repair.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(RepairTest, AScanAsksForTheLengthsPersistenceAndTheToneOnlyWhenHeardAfterIt) {
    const std::string report = scratch.file("report.txt");
    ScopedEnv out("VELMAR_FAKE_STDOUT", FOUND_ONE);
    RepairModel& m = makeRepair();
    QThreadPool::globalInstance()->waitForDone();  // the start's presets run reports nothing
    ScopedEnv log("VELMAR_FAKE_REPORT", report);
    m.setInputURL(scratch.file("song.wav"));
    m.settings().setResonanceScanLength(model::ResonanceScanLength::track);
    m.settings().setResonanceScanHearing(model::ResonanceScanHearing::afterTone);
    m.settings().setTrimStart(1.5);
    m.scanForResonances();
    ASSERT_TRUE(waitUntil([&] { return !m.settings().resonanceScanRunning(); }));
    std::vector<std::string> args = bridge::test::readReport(report).args;
    ASSERT_GE(args.size(), 17u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 16),
              (std::vector<std::string>{"resonances", scratch.file("song.wav"), "--processing-revision", "3",
                                        "--low-hz", "40.0", "--high-hz", "16000.0", "--max-count", "4",
                                        "--min-persistence", "0.550", "--trim-start", "1.500", "--trim-end",
                                        "0.000"}));
    EXPECT_EQ(args[16], "--eq-json");

    m.settings().setToneEnabled(false);
    m.settings().setResonanceScanLength(model::ResonanceScanLength::section);
    m.scanForResonances();
    ASSERT_TRUE(waitUntil([&] { return !m.settings().resonanceScanRunning(); }));
    args = bridge::test::readReport(report).args;
    EXPECT_EQ(args.size(), 16u);
    EXPECT_EQ(args[11], "0.350");
}

TEST_F(RepairTest, AScanResultAfterANewSessionOrAnotherSourceIsIgnored) {
    ScopedEnv out("VELMAR_FAKE_STDOUT", FOUND_ONE);
    ScopedEnv sleep("VELMAR_FAKE_SLEEP_MS", "150");
    RepairModel& m = makeRepair();
    m.setInputURL(scratch.file("song.wav"));
    m.scanForResonances();
    m.cancelSessionWork();
    m.resetForNewSession();
    EXPECT_FALSE(m.settings().resonanceScanRunning());  // cleared by the new session
    const std::string status = m.status();
    QThreadPool::globalInstance()->waitForDone();
    settle();
    EXPECT_FALSE(m.settings().resonanceScanResults());
    EXPECT_EQ(m.status(), status);

    // The source changed while the scan ran: running ends, no results.
    m.scanForResonances();
    m.setRepairedSourceURL(scratch.file("repaired.wav"));
    ASSERT_TRUE(waitUntil([&] { return !m.settings().resonanceScanRunning(); }));
    EXPECT_FALSE(m.settings().resonanceScanResults());
    EXPECT_FALSE(m.settings().resonanceScanFoundCount());
}

// ---- The repair recipe's rules ----

TEST(RepairRecipeRules, AmountsCountAboveAHalfPercentAndReadWithOneDecimalBelowTen) {
    EXPECT_FALSE(repairAmountCounts(0.005));
    EXPECT_TRUE(repairAmountCounts(0.0051));
    EXPECT_FALSE(repairAmountCounts(std::nan("")));
    const std::pair<double, const char*> texts[] = {
        {0.004, "0%"}, {0.005, "0.5%"}, {0.075, "7.5%"}, {0.0999, "10.0%"}, {0.1, "10%"}, {1.0, "100%"}};
    for (const auto& [amount, text] : texts) EXPECT_EQ(repairAmountText(amount), text) << amount;
}

TEST(RepairRecipeRules, TheSpanIsTheSelectionInEitherOrderOrTheWholeSongForTheWholeTrackTools) {
    using Span = std::optional<RepairSpan>;
    const std::optional<double> none;
    struct Case {
        RepairTool tool;
        std::optional<double> a, b;
        double duration;
        Span expected;
    };
    const Case cases[] = {
        {RepairTool::deClick, 0.0, 0.01, 5.0, std::nullopt},        // 0.01 s is not longer than 0.01 s
        {RepairTool::deClick, 1.0, 1.0101, 5.0, RepairSpan{1.0, 1.0101}},
        {RepairTool::deClick, 1.0, none, 5.0, std::nullopt},
        {RepairTool::spectral, none, 2.0, 5.0, std::nullopt},
        {RepairTool::deHum, 3.0, 1.0, 5.0, RepairSpan{1.0, 3.0}},   // dragged backwards
        {RepairTool::deHum, 1.0, 3.0, 5.0, RepairSpan{1.0, 3.0}},
        {RepairTool::unCompress, none, none, 5.0, RepairSpan{0.0, 5.0}},
        {RepairTool::alignment, 1.0, 1.001, 5.0, RepairSpan{0.0, 5.0}},
        {RepairTool::alignment, none, none, 0.01, std::nullopt},
        {RepairTool::unCompress, none, none, 0.0101, RepairSpan{0.0, 0.0101}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repairSpanFor(c.tool, c.a, c.b, c.duration), c.expected) << model::word(c.tool) << " " << c.duration;
    }
}

TEST(RepairRecipeRules, HarmonicsBandAndHumBase) {
    const std::pair<double, int> harmonics[] = {{0.4, 1}, {7.5, 8}, {7.49, 7}, {30.0, 12}, {12.4, 12},
                                                {std::nan(""), 8}, {INFINITY, 8}, {-3.0, 1}};
    for (const auto& [setting, count] : harmonics) EXPECT_EQ(repairHarmonicsFor(setting), count) << setting;
    model::RepairTuning tuning;
    tuning.spectralLow = 1000.0;
    tuning.spectralHigh = 1001.0;
    EXPECT_FALSE(repairSpectralBandUsable(tuning));
    tuning.spectralHigh = 1001.5;
    EXPECT_TRUE(repairSpectralBandUsable(tuning));
    EXPECT_EQ(repairDeHumBaseHz(model::DeHumBaseMode::adaptive, 55.0), 0.0);
    EXPECT_EQ(repairDeHumBaseHz(model::DeHumBaseMode::hz50, 55.0), 50.0);
    EXPECT_EQ(repairDeHumBaseHz(model::DeHumBaseMode::hz60, 55.0), 60.0);
    EXPECT_EQ(repairDeHumBaseHz(model::DeHumBaseMode::custom, 55.0), 55.0);
}

TEST(RepairRecipeRules, APreviewIsRaisedByWhatTheMasterAddsAndNeverTurnedDown) {
    // -14 - (-20) - 2 = 4.
    EXPECT_DOUBLE_EQ(repairPreviewMatchGain(std::nullopt, -14.0, -20.0, 2.0), 4.0);
    EXPECT_DOUBLE_EQ(repairPreviewMatchGain(std::nullopt, -14.0, -10.0, 0.0), 0.0);
    // Unanalysed: the source counts as -18 LUFS.
    EXPECT_DOUBLE_EQ(repairPreviewMatchGain(std::nullopt, -14.0, std::nullopt, 1.0), 3.0);
    model::MasterReport report;
    report.before.lufs = -21.0;
    report.after.lufs = -13.5;
    EXPECT_DOUBLE_EQ(repairPreviewMatchGain(report, -30.0, -5.0, 9.0), 7.5);
    std::swap(report.before.lufs, report.after.lufs);
    EXPECT_DOUBLE_EQ(repairPreviewMatchGain(report, -14.0, -20.0, 0.0), 0.0);
}

// ---- The repair tuning ----

TEST(RepairTuningRules, SanitizingFallsBackForNonFiniteNumbersAndKeepsTheSwitches) {
    const double nan = std::nan("");
    model::RepairTuning t;
    t.humDynamic = false;
    t.noiseAdaptive = false;
    t.noiseMultires = false;
    t.clipIterative = true;
    t.spectralReplace = true;
    t.spectralSelection = true;
    for (double* v : {&t.clickSensitivity, &t.clickStrength, &t.noiseMaxDB, &t.noiseSensitivity, &t.noisePreserve,
                      &t.spectralAmount, &t.spectralLow, &t.spectralHigh, &t.dropoutAmount, &t.mouthAmount,
                      &t.reverbAmount}) {
        *v = nan;
    }
    model::RepairTuning expected;  // the defaults
    expected.humDynamic = false;
    expected.noiseAdaptive = false;
    expected.noiseMultires = false;
    expected.clipIterative = true;
    expected.spectralReplace = true;
    expected.spectralSelection = true;
    EXPECT_TRUE(t.sanitized() == expected);

    model::RepairTuning band;
    band.spectralLow = 15000.0;
    band.spectralHigh = 8000.0;
    EXPECT_EQ(band.sanitized().spectralLow, 15000.0);
    EXPECT_EQ(band.sanitized().spectralHigh, 15000.0);
    band.spectralLow = 100.0;
    band.spectralHigh = 60000.0;
    EXPECT_EQ(band.sanitized().spectralHigh, 48000.0);
}

TEST(RepairTuningRules, ForAToolKeepsOnlyItsOwnAmount) {
    model::RepairTuning t;
    t.spectralAmount = t.dropoutAmount = t.mouthAmount = t.reverbAmount = 0.7;
    t.clickStrength = 3.0;  // sanitized on the way
    struct Case {
        RepairTool tool;
        double spectral, dropout, mouth, reverb;
    };
    const Case cases[] = {{RepairTool::dropout, 0, 0.7, 0, 0},   {RepairTool::spectral, 0.7, 0, 0, 0},
                          {RepairTool::mouthClick, 0, 0, 0.7, 0}, {RepairTool::deReverb, 0, 0, 0, 0.7},
                          {RepairTool::deClick, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        const model::RepairTuning f = t.forTool(c.tool);
        EXPECT_EQ(f.spectralAmount, c.spectral) << model::word(c.tool);
        EXPECT_EQ(f.dropoutAmount, c.dropout) << model::word(c.tool);
        EXPECT_EQ(f.mouthAmount, c.mouth) << model::word(c.tool);
        EXPECT_EQ(f.reverbAmount, c.reverb) << model::word(c.tool);
        EXPECT_EQ(f.clickStrength, 1.0);
    }
}

TEST(RepairTuningRules, TheSignatureIsTheSanitizedTuning) {
    model::RepairTuning a;
    model::RepairTuning b;
    EXPECT_EQ(a.signature(), b.signature());
    EXPECT_FALSE(a.signature().empty());
    b.clickStrength = 0.9;
    EXPECT_NE(a.signature(), b.signature());
    a.noiseMaxDB = 40.0;
    b = model::RepairTuning{};
    b.noiseMaxDB = 36.0;
    EXPECT_EQ(a.signature(), b.signature());
    // Sorted keys: "clickSensitivity" comes before "humDynamic" though declared after it.
    EXPECT_LT(a.signature().find("\"clickSensitivity\""), a.signature().find("\"humDynamic\""));
}

// ---- The repair preview on the fake engine ----

// The engine's starts as logged by the fake engine, each its arguments.
using EngineStarts = std::vector<std::vector<std::string>>;

// The value after `flag` in one start's arguments, empty when the flag is not there.
std::string argumentAfter(const std::vector<std::string>& start, const std::string& flag) {
    const auto found = std::find(start.begin(), start.end(), flag);
    return found == start.end() || found + 1 == start.end() ? std::string() : *(found + 1);
}

class RepairPreviewTest : public RepairTest {
protected:
    using Owner = playback::PlaybackCoordinator::Owner;
    void SetUp() override {
        RepairTest::SetUp();
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
    }
    void TearDown() override {
        RepairTest::TearDown();
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
    }
    static std::optional<Owner> owner() { return playback::PlaybackCoordinator::shared().owner(); }
    // The fake engine does block n at its n-th start and logs every start.
    void script(const std::vector<std::string>& blocks) {
        const std::string path = scratch.file("script.txt");
        std::filesystem::remove(path + ".count");
        std::filesystem::remove(scratch.file("runs.log"));
        std::ofstream out(path);
        for (size_t i = 0; i < blocks.size(); ++i) out << (i > 0 ? "--\n" : "") << blocks[i] << "\n";
        runScript.emplace("VELMAR_FAKE_RUN_SCRIPT", path);
        runLog.emplace("VELMAR_FAKE_RUN_LOG", scratch.file("runs.log"));
    }
    EngineStarts starts() {
        EngineStarts found;
        std::ifstream in(scratch.file("runs.log"));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> start;
            size_t from = 0;
            for (size_t at; (at = line.find('\x1f', from)) != std::string::npos; from = at + 1) {
                start.push_back(line.substr(from, at - from));
            }
            start.push_back(line.substr(from));
            found.push_back(start);
        }
        return found;
    }
    // A playable clip of `seconds` at 8 kHz.
    std::string clipFile(const std::string& name, double seconds) {
        const std::string path = scratch.file(name);
        bridge::test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, static_cast<long>(seconds * 8000),
                                 [](long i, int) { return static_cast<float>(0.2 * std::sin(0.3 * double(i))); });
        return path;
    }
    // A render block: the clip as the output, then the engine's report.
    static std::string render(const std::string& clip, const std::string& report = "{}") {
        return "copy 3 " + clip + "\nwrite " + report;
    }
    // A song of `seconds` at 8 kHz, the selection 1.0...1.5 s and DE-NOISE at 50 %; the engine's
    // starts from here on follow `blocks`.
    RepairModel& previewModel(const std::vector<std::string>& blocks, double seconds = 2.0) {
        runScript.reset();
        runLog.reset();
        RepairModel& m = makeRepair();
        song = clipFile("song.wav", seconds);
        open(m, song);
        // After the model's own start-up run (the preset list) has ended.
        script(blocks);
        m.settings().setRepairSelectionStart(1.0);
        m.settings().setRepairSelectionEnd(1.5);
        m.setRepairAmount(RepairTool::deNoise, 0.5);
        return m;
    }
    bool inRenderFolder(const std::string& path) const {
        const std::filesystem::path file(path);
        return file.parent_path() == std::filesystem::path(repair->renderFolder()) &&
               file.filename().string().rfind("velmar_repair_clip_", 0) == 0;
    }
    // The heard player paused where it is: its file time no longer moves.
    double heardTime(RepairModel& m) {
        if (!m.repairPreviewPlayer()) return -1.0;
        m.repairPreviewPlayer()->pause();
        return m.repairPreviewPlayer()->currentTime();
    }

    std::optional<ScopedEnv> runScript;
    std::optional<ScopedEnv> runLog;
    std::string song;
};

TEST_F(RepairPreviewTest, APressRendersAndPlaysASecondStopsKeepingTheClipAThirdReplaysIt) {
    const std::string clip = clipFile("clip.wav", 1.0);
    RepairModel& m = previewModel(
        {render(clip, R"({"clip_start_sec": 0.25, "removed_db": -30.5, "preview_gain_db": 6, "loudness_match_db": -1.5})"),
         render(clip)});
    m.previewRepair(RepairTool::deNoise);
    EXPECT_EQ(m.status(), "Previewing DE-NOISE\u2026");
    EXPECT_TRUE(m.isRepairPreviewBusy(RepairTool::deNoise));
    EXPECT_FALSE(m.isRepairPreviewPlaying(RepairTool::deNoise));
    EXPECT_EQ(owner(), std::optional<Owner>(Owner::repair));
    ASSERT_TRUE(waitUntil([&] { return m.repairPreviewOriginalURL().has_value(); }));
    EXPECT_EQ(m.status(), "Previewing DE-NOISE.");
    EXPECT_TRUE(m.isRepairPreviewPlaying(RepairTool::deNoise));
    EXPECT_FALSE(m.isRepairPreviewBusy(RepairTool::deNoise));
    EXPECT_TRUE(m.repairPreviewIsCurrent());
    EXPECT_EQ(m.repairPreviewClipStart(), 0.25);
    EXPECT_EQ(m.repairRemovedDB(), (RepairRemovedLevels{{RepairTool::deNoise, -30.5}}));
    EXPECT_EQ(m.repairPreviewLoudnessMatchDB(), std::optional<double>(-1.5));
    ASSERT_TRUE(m.repairPreviewURL());
    const std::string file = *m.repairPreviewURL();
    EXPECT_TRUE(inRenderFolder(file));
    EXPECT_TRUE(inRenderFolder(*m.repairPreviewOriginalURL()));
    // The matched original: the same stretch, nothing repaired, raised by the clip's gain.
    const EngineStarts runs = starts();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(argumentAfter(runs[0], "--de-noise"), "0.500");
    EXPECT_EQ(argumentAfter(runs[0], "--start"), "1.0000");
    EXPECT_EQ(argumentAfter(runs[0], "--end"), "1.5000");
    EXPECT_EQ(argumentAfter(runs[1], "--de-noise"), "0.000");
    EXPECT_EQ(argumentAfter(runs[1], "--start"), "1.0000");
    EXPECT_EQ(argumentAfter(runs[1], "--end"), "1.5000");
    EXPECT_EQ(argumentAfter(runs[1], "--preview-gain-db"), "6.00000000");
    EXPECT_EQ(argumentAfter(runs[1], "--preroll"), "0.75");

    m.previewRepair(RepairTool::deNoise);
    EXPECT_FALSE(m.repairPreviewActive());
    EXPECT_FALSE(m.isRepairPreviewPlaying(RepairTool::deNoise));
    EXPECT_EQ(m.settings().repairPreviewTool(), std::optional<RepairTool>(RepairTool::deNoise));
    EXPECT_EQ(m.repairPreviewPlayer(), nullptr);
    EXPECT_FALSE(owner());
    EXPECT_TRUE(std::filesystem::exists(file));

    m.setStatus("unchanged");
    m.previewRepair(RepairTool::deNoise);
    // The playing clip starts 0.75 s before the selection: its file time is the pre-roll.
    const double at = heardTime(m);
    EXPECT_GE(at, 0.75 - 1e-6);
    EXPECT_LT(at, 0.95);
    EXPECT_TRUE(m.isRepairPreviewPlaying(RepairTool::deNoise));
    EXPECT_FALSE(m.isRepairPreviewRendering());
    EXPECT_EQ(m.repairPreviewURL(), std::optional<std::string>(file));
    EXPECT_EQ(m.status(), "unchanged");
    settle();
    EXPECT_EQ(starts().size(), 2u);
    // While it plays the history does not jump; once stopped it does.
    m.checkpoint();
    m.settings().setInputGainDB(2.0);
    m.moveToHistoryStep(0);
    EXPECT_EQ(m.settings().inputGainDB(), 2.0);
    m.stopRepairPreview(false);
    m.moveToHistoryStep(0);
    EXPECT_EQ(m.settings().inputGainDB(), 0.0);
    // An export holds it too.
    m.checkpoint();
    m.settings().setInputGainDB(3.0);
    m.setIsExporting(true);
    m.moveToHistoryStep(0);
    EXPECT_EQ(m.settings().inputGainDB(), 3.0);
    m.setIsExporting(false);
    m.moveToHistoryStep(0);
    EXPECT_EQ(m.settings().inputGainDB(), 0.0);
}

TEST_F(RepairPreviewTest, TheResidualIsAnnouncedAsSuchAndItsOriginalIsNotRaised) {
    const std::string clip = clipFile("clip.wav", 1.0);
    RepairModel& m = previewModel({render(clip, R"({"preview_gain_db": 6})"), render(clip)});
    m.setRepairAmount(RepairTool::deClick, 0.5);
    m.toggleRepairDelta(RepairTool::deClick);
    m.previewRepair(RepairTool::deClick);
    EXPECT_EQ(m.status(), "Auditioning DE-CLICK residual\u2026");
    ASSERT_TRUE(waitUntil([&] { return m.repairPreviewOriginalURL().has_value(); }));
    EXPECT_EQ(m.status(), "Auditioning DE-CLICK residual (\u0394).");
    const EngineStarts runs = starts();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(std::find(runs[0].begin(), runs[0].end(), "--delta"), runs[0].end());
    EXPECT_EQ(std::find(runs[1].begin(), runs[1].end(), "--delta"), runs[1].end());
    EXPECT_EQ(std::find(runs[1].begin(), runs[1].end(), "--preview-gain-db"), runs[1].end());  // gain 0
}

TEST_F(RepairPreviewTest, AFailedRenderAndAnUnplayableClipSaySoAndPlayNothing) {
    struct Case {
        std::string block;
        const char* status;
    };
    const std::string junk = scratch.file("junk.wav");
    std::ofstream(junk) << "no audio";
    const Case cases[] = {
        {"exit 1", "DE-NOISE preview failed."},
        {render(junk), "Could not play repair preview."},
    };
    for (const Case& c : cases) {
        RepairModel& m = previewModel({c.block, "exit 1"});
        m.previewRepair(RepairTool::deNoise);
        ASSERT_TRUE(waitUntil([&] { return !m.isRepairPreviewRendering(); })) << c.status;
        settle();
        EXPECT_EQ(m.status(), c.status);
        EXPECT_FALSE(m.repairPreviewActive()) << c.status;
        EXPECT_EQ(m.repairPreviewPlayer(), nullptr) << c.status;
    }
}

TEST_F(RepairPreviewTest, APressWhileTheToolRendersRestartsTheRenderAndTheFirstClipIsDeleted) {
    const std::string clip = clipFile("clip.wav", 1.0);
    RepairModel& m = previewModel({render(clip), render(clip), render(clip)});
    m.previewRepair(RepairTool::deNoise);
    m.previewRepair(RepairTool::deNoise);
    EXPECT_TRUE(m.isRepairPreviewBusy(RepairTool::deNoise));
    ASSERT_TRUE(waitUntil([&] { return m.repairPreviewOriginalURL().has_value(); }));
    settle();
    EXPECT_TRUE(m.isRepairPreviewPlaying(RepairTool::deNoise));
    EXPECT_EQ(starts().size(), 3u);
    // Left are the played clip and its original.
    std::set<std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(m.renderFolder())) {
        if (item.path().filename().string().rfind("velmar_repair_", 0) == 0) files.insert(item.path().string());
    }
    EXPECT_EQ(files, (std::set<std::string>{*m.repairPreviewURL(), *m.repairPreviewOriginalURL()}));
}

TEST_F(RepairPreviewTest, ARenderLandingAfterAnotherAuditionTookPlaybackIsDeleted) {
    const std::string clip = clipFile("clip.wav", 1.0);
    // Taken by a claim (the preview's stop handler runs) or by a bare change of owner.
    for (const bool claimed : {true, false}) {
        RepairModel& m = previewModel({render(clip), render(clip)});
        m.previewRepair(RepairTool::deNoise);
        if (claimed) {
            playback::PlaybackCoordinator::shared().claim(Owner::codec);
        } else {
            playback::PlaybackCoordinator::shared().setOwner(Owner::codec);
        }
        ASSERT_TRUE(waitUntil([&] { return starts().size() == 1u; }));
        settle();
        EXPECT_FALSE(m.repairPreviewURL()) << claimed;
        EXPECT_FALSE(m.repairPreviewActive()) << claimed;
        EXPECT_EQ(starts().size(), 1u) << claimed;  // no original either
        for (const auto& item : std::filesystem::directory_iterator(m.renderFolder())) {
            EXPECT_NE(item.path().filename().string().rfind("velmar_repair_", 0), 0u) << item.path();
        }
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
    }
}

TEST_F(RepairPreviewTest, OnlyANewClipKeyReRendersAndTheClipPlaysOnWhereItWas) {
    const std::string clip = clipFile("clip.wav", 2.0);
    const std::string report = R"({"clip_start_sec": 0.25, "preview_gain_db": 6})";
    RepairModel& m = previewModel({render(clip, report), render(clip), render(clip, report),
                                   render(clip, R"({"clip_start_sec": 0.5, "preview_gain_db": 6})")});
    m.previewRepair(RepairTool::deNoise);
    ASSERT_TRUE(waitUntil([&] { return m.repairPreviewOriginalURL().has_value(); }));
    const std::string first = *m.repairPreviewURL();

    // A change the clip does not depend on renders nothing.
    m.setRepairAmount(RepairTool::deClick, 0.3);
    m.refreshRepairPreviewLive();
    clock.advanceMs(300);
    settle();
    EXPECT_EQ(starts().size(), 2u);
    EXPECT_FALSE(m.repairPreviewLiveUpdating());

    // A De-noise SENSITIVITY move renders 0.26 s after it; the same clip start plays on at the
    // same file time.
    m.seekRepairPreview(0.25 + 1.0);
    m.settings().editRepairTuning([](model::RepairTuning& t) { t.noiseSensitivity = 0.8; });
    m.refreshRepairPreviewLive();
    clock.advanceMs(250);
    EXPECT_EQ(starts().size(), 2u);
    EXPECT_FALSE(m.repairPreviewLiveUpdating());
    clock.advanceMs(10);
    EXPECT_TRUE(m.repairPreviewLiveUpdating());
    ASSERT_TRUE(waitUntil([&] { return m.repairPreviewURL() != first; }));
    EXPECT_FALSE(m.repairPreviewLiveUpdating());
    EXPECT_EQ(starts().size(), 3u);  // the original's key is unchanged
    EXPECT_TRUE(m.repairPreviewIsCurrent());
    EXPECT_NE(m.repairPreviewOutgoingPlayer(), nullptr);
    const double same = m.repairPreviewPlayer()->currentTime();
    EXPECT_GE(same, 1.0 - 1e-6);
    EXPECT_TRUE(std::filesystem::exists(first));  // the fading player may still read it
    m.pruneOrphanBusRepairTemps();                 // and no prune takes it meanwhile
    EXPECT_TRUE(std::filesystem::exists(first));
    clock.advanceMs(900);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(m.repairPreviewOutgoingPlayer(), nullptr);

    // A clip that starts elsewhere starts over.
    m.seekRepairPreview(0.25 + 1.0);
    m.settings().editRepairTuning([](model::RepairTuning& t) { t.noiseSensitivity = 0.3; });
    m.refreshRepairPreviewLive();
    clock.advanceMs(260);
    const std::string second = *m.repairPreviewURL();
    ASSERT_TRUE(waitUntil([&] { return m.repairPreviewURL() != second; }));
    EXPECT_EQ(m.repairPreviewClipStart(), 0.5);
    EXPECT_LT(heardTime(m), 0.9);

    // A change while nothing plays drops the cached clip and its original.
    const std::string cached = *m.repairPreviewURL();
    const std::string original = *m.repairPreviewOriginalURL();
    m.stopRepairPreview(false);
    m.setRepairAmount(RepairTool::deNoise, 0.6);
    m.refreshRepairPreviewLive();
    EXPECT_FALSE(m.repairPreviewURL());
    EXPECT_FALSE(m.repairPreviewOriginalURL());
    EXPECT_FALSE(m.settings().repairPreviewTool());
    EXPECT_FALSE(std::filesystem::exists(cached));
    EXPECT_FALSE(std::filesystem::exists(original));
}

TEST_F(RepairPreviewTest, TheMonitorOfThePlayingToolSwitchesToTheOriginalOrRendersTheResidual) {
    const std::string clip = clipFile("clip.wav", 2.0);
    const std::string report = R"({"clip_start_sec": 0.25})";
    RepairModel& m = previewModel({render(clip, report), render(clip), render(clip, report)});
    m.previewRepair(RepairTool::deNoise);
    ASSERT_TRUE(waitUntil([&] { return m.repairPreviewOriginalURL().has_value(); }));
    // Another tool's monitor changes nothing.
    m.setRepairPreviewMonitor(RepairTool::deClick, true, true);
    EXPECT_FALSE(m.repairPreviewShowingOriginal());
    EXPECT_FALSE(m.settings().repairDeltaTool());
    // Original: the matched clip, at the same file time.
    m.repairPreviewPlayer()->setCurrentTime(1.0);
    m.setRepairPreviewMonitor(RepairTool::deNoise, true, false);
    EXPECT_TRUE(m.repairPreviewShowingOriginal());
    EXPECT_TRUE(m.previewSideIsClip(true));
    const double at = m.repairPreviewPlayer()->currentTime();
    EXPECT_GE(at, 1.0 - 1e-6);
    EXPECT_LT(at, 1.5);
    EXPECT_FALSE(m.settings().repairDeltaTool());
    // Removed: the residual is another render, heard once it lands.
    m.setRepairPreviewMonitor(RepairTool::deNoise, true, true);
    EXPECT_EQ(m.settings().repairDeltaTool(), std::optional<RepairTool>(RepairTool::deNoise));
    clock.advanceMs(260);
    ASSERT_TRUE(waitUntil([&] { return m.repairPreviewSignature() == m.repairClipSignature(RepairTool::deNoise, true); }));
    const EngineStarts runs = starts();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(argumentAfter(runs[2], "--delta"), std::string(model::engineToken(RepairTool::deNoise)));
    EXPECT_TRUE(m.repairPreviewShowingOriginal());  // the Original side stays heard
    EXPECT_TRUE(m.repairPreviewIsCurrent());
    // A stop ends the Original side too: the next play starts on the repaired one.
    m.stopRepairPreview(false);
    EXPECT_FALSE(m.repairPreviewShowingOriginal());
}

TEST_F(RepairPreviewTest, TheClipKeyFollowsTheToolsTuningTheArmedAlignmentAndTheThreshold) {
    RepairModel& m = makeRepair(true);
    m.settings().setRepairSelectionStart(0.0);
    m.settings().setRepairSelectionEnd(1.0);
    // No preview of a tool at rest, nor while an apply runs.
    m.setStatus("idle");
    m.previewRepair(RepairTool::deNoise);
    m.setRepairAmount(RepairTool::deNoise, 0.5);
    m.setIsRepairing(true);
    m.previewRepair(RepairTool::deNoise);
    m.setIsRepairing(false);
    EXPECT_EQ(m.status(), "idle");
    EXPECT_FALSE(m.isRepairPreviewRendering());
    EXPECT_FALSE(owner());
    m.setRepairAmount(RepairTool::deNoise, 0.0);
    const std::string noise = m.repairClipSignature(RepairTool::deNoise, false);
    const std::string readout = m.repairReadoutSignature();
    EXPECT_NE(m.repairClipSignature(RepairTool::deNoise, true), noise);
    // Another tool's amount changes the readouts only.
    m.setRepairAmount(RepairTool::deClick, 0.4);
    EXPECT_EQ(m.repairClipSignature(RepairTool::deNoise, false), noise);
    EXPECT_NE(m.repairReadoutSignature(), readout);
    m.settings().editRepairTuning([](model::RepairTuning& t) { t.noiseSensitivity = 0.9; });
    EXPECT_NE(m.repairClipSignature(RepairTool::deNoise, false), noise);
    const std::string aligned = m.repairClipSignature(RepairTool::alignment, false);
    m.settings().setAlignDelaySamples(3.0);
    const std::string delayed = m.repairClipSignature(RepairTool::alignment, false);
    EXPECT_NE(delayed, aligned);
    m.settings().setAlignFlipPolarity(true);
    EXPECT_NE(m.repairClipSignature(RepairTool::alignment, false), delayed);
    const std::string uncompress = m.repairClipSignature(RepairTool::unCompress, false);
    model::DynamicsReport report;
    report.thresholdDB = -21.0;
    m.setDynamicsReport(report);
    m.settings().setDynamicsReportSource(m.effectiveInputURL());
    EXPECT_NE(m.repairClipSignature(RepairTool::unCompress, false), uncompress);
    // Stale readouts are emptied, and only when there are some.
    m.setRepairRemovedDB({{RepairTool::deClick, -20.0}});
    m.clearRepairReadoutsIfStale();
    EXPECT_TRUE(m.repairRemovedDB().empty());
}

TEST(RepairPreviewWindow, UncompressHearsTwentySecondsOfALongSpan) {
    // Levels every 0.5 s over 60 s: a 40-frame window. The spread peaks with the step at frame 70.
    model::DynamicsReport report;
    report.timelineHopSec = 0.5;
    report.p95DB = -10.0;
    std::vector<double> levels(120, -12.0);
    levels[70] = -40.0;
    report.timeline = levels;
    struct Case {
        const char* name;
        RepairSpan region;
        const model::DynamicsReport* report;
        double playhead;
        RepairSpan window;
    };
    // Windows starting at frames 31...70 hold the dip: the first of them (31) wins.
    model::DynamicsReport early = report;
    (*early.timeline)[2] = -40.0;  // frames 0...2 win; the first is 0
    model::DynamicsReport late = report;
    (*late.timeline)[70] = -12.0;
    (*late.timeline)[119] = -40.0;  // frames 80 only (index 80 = 40 s, clamped to 40)
    model::DynamicsReport shortTimeline = report;
    shortTimeline.timeline = std::vector<double>(39, -40.0);
    (*shortTimeline.timeline)[10] = -5.0;  // above p95 - 20 at frame 10: 5 s
    // The level to pass is p95 - 20 = -30 dB: frame 4 sits on it (not above), frame 6 at -25 dB is
    // above it though below p95 - 10, so the window starts there (3 s), before the loud frame 10.
    model::DynamicsReport moderate = shortTimeline;
    (*moderate.timeline)[4] = -30.0;
    (*moderate.timeline)[6] = -25.0;
    const Case cases[] = {
        {"most dynamic", {0.0, 60.0}, &report, 50.0, {15.5, 35.5}},
        {"first of equals", {0.0, 60.0}, &early, 50.0, {0.0, 20.0}},
        {"clamped to the span's end", {0.0, 60.0}, &late, 0.0, {40.0, 60.0}},
        {"clamped to the span's start", {20.0, 60.0}, &early, 0.0, {20.0, 40.0}},
        {"no report, playhead 5 s", {0.0, 60.0}, nullptr, 5.0, {5.0, 25.0}},
        {"no report, playhead 50 s", {0.0, 60.0}, nullptr, 50.0, {40.0, 60.0}},
        {"short timeline, loud from 5 s", {0.0, 60.0}, &shortTimeline, 2.0, {5.0, 25.0}},
        {"short timeline, playhead later", {0.0, 60.0}, &shortTimeline, 8.0, {8.0, 28.0}},
        {"short timeline, first level above p95 - 20", {0.0, 60.0}, &moderate, 0.0, {3.0, 23.0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repairUncompressPreviewWindow(c.region, c.report, c.playhead), c.window) << c.name;
    }
}

TEST_F(RepairPreviewTest, UncompressOverTwentySecondsOrLessPreviewsItsWholeSpan) {
    RepairModel& m = makeRepair(true);
    m.setRepairAmount(RepairTool::unCompress, 0.5);
    // The song's length from its analysis (no song is loaded: the playhead is at 0).
    const std::pair<double, RepairSpan> cases[] = {{20.0, {0.0, 20.0}}, {12.0, {0.0, 12.0}}, {60.0, {0.0, 20.0}}};
    for (const auto& [length, window] : cases) {
        model::Analysis analysis;
        analysis.durationSec = length;
        m.settings().setAnalysis(analysis);
        EXPECT_EQ(m.repairPreviewWindow(RepairTool::unCompress), std::optional<RepairSpan>(window)) << length;
    }
}

// A clip of `seconds` playing as the preview of DE-NOISE from `clipStart` in the song, as a
// render would leave it.
void playClip(RepairModel& m, const std::string& clip, double clipStart, double fileTime) {
    playback::PlaybackCoordinator::shared().claim(playback::PlaybackCoordinator::Owner::repair);
    m.settings().setRepairPreviewTool(RepairTool::deNoise);
    m.setRepairPreviewURL(clip);
    m.setRepairPreviewIsClip(true);
    m.setRepairPreviewClipStart(clipStart);
    // With no player the crossfade simply starts at the file time.
    m.crossfadeRepairPreview(clip, false, fileTime);
}

TEST_F(RepairPreviewTest, EachSideStartsWhereTheRepairBeginsLessItsPreRoll) {
    RepairModel& m = makeRepair(true);
    struct Case {
        RepairTool tool;
        double selectionStart;
        double clipStart;
        double windowStart;
        bool original;
        double start;
    };
    const Case cases[] = {
        {RepairTool::deNoise, 1.0, 0.25, 0.0, false, 0.75},  // a clip 0.75 s before the selection
        {RepairTool::deNoise, 1.0, 0.25, 0.0, true, 0.25},   // the whole source, 0.75 s before it
        {RepairTool::deNoise, 0.3, 0.0, 0.0, true, 0.0},     // never below 0
        {RepairTool::unCompress, 1.0, 29.25, 30.0, false, 0.75},
        {RepairTool::unCompress, 1.0, 5.0, 0.0, false, 0.0},  // no window: the clip's own start
    };
    for (const Case& c : cases) {
        m.settings().setRepairPreviewTool(c.tool);
        m.settings().setRepairSelectionStart(c.selectionStart + 0.5);
        m.settings().setRepairSelectionEnd(c.selectionStart);  // the lower end counts
        m.setRepairPreviewIsClip(true);
        m.setRepairPreviewClipStart(c.clipStart);
        m.setRepairPreviewWindowStart(c.windowStart);
        EXPECT_DOUBLE_EQ(m.repairPreviewAuditionStart(c.original), c.start) << model::word(c.tool) << c.original;
    }
}

TEST_F(RepairPreviewTest, TheTickLoopsNearTheEndAndAnEndedPlayerStopsThePreviewKeepingItsFiles) {
    RepairModel& m = makeRepair(true);
    const std::string clip = clipFile("clip.wav", 1.0);
    playClip(m, clip, 0.25, 5.0);
    ASSERT_NE(m.repairPreviewPlayer(), nullptr);
    EXPECT_TRUE(m.repairPreviewActive());
    EXPECT_EQ(m.repairPreviewLoopEnd(), 1.25);
    // A start beyond the end plays from 0.05 s before it.
    EXPECT_GE(heardTime(m), 0.95 - 1e-6);
    const std::shared_ptr<playback::FilePlayer> heard = m.repairPreviewPlayer();
    heard->setCurrentTime(1.0 - 0.015);  // 15 ms before the loop end
    clock.advanceMs(34);
    EXPECT_EQ(heard->currentTime(), 0.0);
    heard->setCurrentTime(1.0 - 0.025);  // 25 ms before it: no loop, and the player has stopped
    clock.advanceMs(34);
    EXPECT_EQ(heard->currentTime(), 1.0 - 0.025);
    settle();
    EXPECT_FALSE(m.repairPreviewActive());
    EXPECT_EQ(m.repairPreviewPlayer(), nullptr);
    EXPECT_EQ(m.repairPreviewURL(), std::optional<std::string>(clip));
    EXPECT_TRUE(std::filesystem::exists(clip));
    EXPECT_EQ(m.settings().repairPreviewTool(), std::optional<RepairTool>(RepairTool::deNoise));
}

TEST_F(RepairPreviewTest, SwitchingSidesCrossfadesAtTheSameSongTimeAndAFadingPlayersEndIsIgnored) {
    const std::string clip = clipFile("clip.wav", 4.0);
    RepairModel& m = previewModel({}, 14.0);
    playClip(m, clip, 10.0, 3.0);
    ASSERT_NE(m.repairPreviewPlayer(), nullptr);
    const double started = m.repairPreviewPlayer()->currentTime();
    EXPECT_GE(started, 3.0 - 1e-6);
    EXPECT_LT(started, 3.5);
    EXPECT_EQ(m.repairPreviewLoopEnd(), 14.0);
    m.repairPreviewPlayer()->setCurrentTime(3.0);

    // Repaired to the whole source: song time 13 s.
    const std::shared_ptr<playback::FilePlayer> repaired = m.repairPreviewPlayer();
    m.toggleRepairPreviewSource();
    EXPECT_TRUE(m.repairPreviewShowingOriginal());
    ASSERT_NE(m.repairPreviewPlayer(), repaired);
    EXPECT_EQ(m.repairPreviewOutgoingPlayer(), repaired);
    EXPECT_EQ(m.repairPreviewPlayer()->duration(), 14.0);
    const double song = m.repairPreviewPlayer()->currentTime();
    EXPECT_GE(song, 13.0 - 1e-6);
    EXPECT_LT(song, 13.5);
    EXPECT_EQ(m.repairPreviewPlayer()->volume(), 1.0f);  // gliding up
    EXPECT_EQ(repaired->volume(), 0.0f);                 // gliding down
    EXPECT_EQ(m.repairPreviewLoopEnd(), 14.0);           // the clip's loop holds on the whole source
    // The fading player ending changes nothing.
    repaired->pause();
    clock.advanceMs(34);
    settle();
    EXPECT_TRUE(m.repairPreviewActive());
    clock.advanceMs(80);
    EXPECT_EQ(m.repairPreviewOutgoingPlayer(), nullptr);
    EXPECT_TRUE(m.repairPreviewActive());

    // And back: file time 3 s of the clip.
    m.repairPreviewPlayer()->setCurrentTime(13.0);
    m.toggleRepairPreviewSource();
    EXPECT_FALSE(m.repairPreviewShowingOriginal());
    const double back = m.repairPreviewPlayer()->currentTime();
    EXPECT_GE(back, 3.0 - 1e-6);
    EXPECT_LT(back, 3.5);

    // Waveform clicks: inside clip start...loop end they seek the preview, outside they are ignored.
    clock.advanceMs(120);
    m.seekFromRepairWaveform(12.0);
    EXPECT_GE(heardTime(m), 2.0 - 1e-6);
    EXPECT_LT(heardTime(m), 2.5);
    m.repairPreviewPlayer()->setCurrentTime(2.0);
    for (const double outside : {9.9, 14.01}) {
        m.seekFromRepairWaveform(outside);
        EXPECT_EQ(m.repairPreviewPlayer()->currentTime(), 2.0) << outside;
    }
    // Without a preview the click seeks the live transport.
    m.stopRepairPreview(false);
    m.seekFromRepairWaveform(7.0);
    EXPECT_NEAR(m.realtimePlayer().progress(), 0.5, 1e-6);
}

TEST_F(RepairPreviewTest, WithoutASongAWaveformClickDoesNothing) {
    RepairModel& m = makeRepair(true);
    m.seekFromRepairWaveform(5.0);
    EXPECT_EQ(m.realtimePlayer().progress(), 0.0);
    EXPECT_FALSE(m.repairPreviewActive());
}

// The level of the line at `hz` over the last second of a file's left channel, dB (Hann window).
double lineLevelDB(const std::string& path, double hz) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return 0.0;
    std::vector<float> frames(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    const long count = info.samplerate;
    EXPECT_GE(info.frames, count);
    double re = 0.0, im = 0.0, weights = 0.0;
    for (long n = 0; n < count; ++n) {
        const long frame = info.frames - count + n;
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(n) / double(count));
        const double x = frames[static_cast<size_t>(frame * info.channels)] * w;
        const double phase = 2.0 * M_PI * hz * double(n) / info.samplerate;
        re += x * std::cos(phase);
        im -= x * std::sin(phase);
        weights += w;
    }
    return 20.0 * std::log10(2.0 * std::hypot(re, im) / weights + 1e-15);
}

TEST_F(RepairPreviewTest, ADeHumPreviewOnTheRealEngineTakesOutTheHumAndKeepsTheTone) {
    repair = std::make_unique<RepairModel>(services(bridge::test::enginePath()), &installs);
    RepairModel& m = *repair;
    song = scratch.file("hum.wav");
    bridge::test::writeAudio(song, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, 96000, [](long i, int) {
        const double t = double(i) / 48000.0;
        return static_cast<float>(0.25 * std::sin(2.0 * M_PI * 1000.0 * t) + 0.03 * std::sin(2.0 * M_PI * 50.0 * t) +
                                  0.015 * std::sin(2.0 * M_PI * 100.0 * t) + 0.01 * std::sin(2.0 * M_PI * 150.0 * t));
    });
    open(m, song);
    m.settings().setRepairSelectionStart(0.75);
    m.settings().setRepairSelectionEnd(2.0);
    m.settings().setDeHumBaseMode(model::DeHumBaseMode::hz50);
    m.setRepairAmount(RepairTool::deHum, 1.0);
    m.previewRepair(RepairTool::deHum);
    ASSERT_TRUE(waitUntil([&] { return m.repairPreviewOriginalURL().has_value(); }, 120000)) << m.status();
    const std::string repaired = *m.repairPreviewURL();
    const std::string original = *m.repairPreviewOriginalURL();
    // Against the 1 kHz line of each clip (both carry the same preview gain).
    const double toneBefore = lineLevelDB(original, 1000.0);
    const double toneAfter = lineLevelDB(repaired, 1000.0);
    EXPECT_LT(std::abs(toneAfter - toneBefore), 0.1);
    const std::pair<double, double> hums[] = {{50.0, 40.0}, {100.0, 8.0}, {150.0, 8.0}};
    for (const auto& [hz, drop] : hums) {
        const double before = lineLevelDB(original, hz) - toneBefore;
        const double after = lineLevelDB(repaired, hz) - toneAfter;
        EXPECT_LE(after - before, -drop) << hz << " Hz: " << before << " dB, then " << after << " dB";
    }
}
}  // namespace repair_state_test
}  // namespace velmar::document
