// The reference track on the model: its analysis messages, a superseded or removed analysis
// whose late result is dropped, the model without an engine, removing the reference (its
// message and its clock, the player's source, nothing to remove) and what loading resets; the
// reference match (its sections, the toggle and its undo) and the passage spectrum capture.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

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
        std::optional<std::string> stderrText;
        std::string reason;  // what follows "Reference analysis failed."
    };
    for (const Case& c : {Case{ANALYSIS_TEXT, "1", "ValueError: The reference is silent.\n",
                               " Engine error: The reference is silent."},
                          Case{"{\"lufs\": -14}\n", std::nullopt, std::nullopt,
                               " Could not parse engine output: {\"lufs\": -14}"},
                          Case{"not json", std::nullopt, std::nullopt, " Could not parse engine output: not json"}}) {
        ScopedEnv out("VELMAR_FAKE_STDOUT", c.stdoutText);
        ScopedEnv exit("VELMAR_FAKE_EXIT", c.exitStatus);
        ScopedEnv err("VELMAR_FAKE_STDERR", c.stderrText);
        WorkflowModel& m = make();
        m.loadReference("/refs/ref.wav");
        ASSERT_TRUE(waitUntil([&] { return !m.isAnalyzingReference(); }));
        EXPECT_EQ(m.status(), "Reference analysis failed." + c.reason) << c.stdoutText.value_or("");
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

namespace velmar::document {
namespace reference_match_test {

using namespace workflow_fixture;
using model::ReferenceMatchSection;

model::Analysis analysisAt(double lufs) {
    model::Analysis a;
    a.lufs = lufs;
    a.correlation = 0.9;
    a.crestFactorDB = 10.0;
    return a;
}

const model::EQBandParam* bandOf(const std::vector<model::EQBandParam>& bands, const std::string& id) {
    for (const auto& b : bands) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

class ReferenceMatchTest : public WorkflowTest {
protected:
    WorkflowModel& ready(const model::Analysis& song, const model::Analysis& reference,
                         std::set<ReferenceMatchSection> sections, double amount) {
        WorkflowModel& m = make();
        m.settings().setAnalysis(song);
        m.setReferenceAnalysis(reference);
        m.settings().setReferenceMatchProfile(model::ReferenceMatchProfile{std::move(sections), amount});
        return m;
    }
};

TEST_F(ReferenceMatchTest, LoudnessPicksTheNearestTargetButNeverUltraAndMovesThePush) {
    const struct {
        double song, reference, amount, push;
        const char* target;
        double pushAfter;  // push + (reference - song) * 0.08 * amount, held to -0.5..1.5
    } cases[] = {
        {-14, -8, 1.0, 0.0, "cd", 0.48},     // -9 and -7 tie: the earlier one
        {-14, -4, 1.0, 0.0, "club", 0.8},    // nearest is club, not the loudest
        {-6, -14, 1.0, 0.0, "streaming", -0.5},  // -0.64 held at -0.5
        {-14, -8, 0.1, 0.0, "cd", 0.12},     // amount matched as 0.25
        {-20, 0, 1.0, 0.5, "club", 1.5},     // 0.5 + 1.6 held at 1.5
        {-14, -15, 1.0, 0.0, "streaming", -0.08},  // -14 and -16 tie: streaming comes first
    };
    for (const auto& c : cases) {
        WorkflowModel& m = ready(analysisAt(c.song), analysisAt(c.reference), {ReferenceMatchSection::loudness},
                                 c.amount);
        m.settings().setLimiterPushDB(c.push);
        m.toggleReferenceMatch();
        EXPECT_EQ(m.settings().target().id, c.target) << c.reference;
        EXPECT_NEAR(m.settings().limiterPushDB(), c.pushAfter, 1e-12) << c.song << " " << c.reference;
        EXPECT_TRUE(m.settings().referenceProfileMatched());
        EXPECT_EQ(m.status(), "Reference profile matched \u00b7 Loudness");
        model.reset();
    }
}

TEST_F(ReferenceMatchTest, ToneStepsReplaceTheGainsOfTheNamedBands) {
    model::Analysis song = analysisAt(-14), reference = analysisAt(-14);
    reference.spectralBalance.presence = 10.0;  // x 0.82 = 8.2, held at 5, halved for two bands
    reference.spectralBalance.lowMid = 0.35;    // x 0.65 = 0.2275 -> 0.2, under 0.3: 0
    reference.spectralBalance.air = -1.0;
    WorkflowModel& m = ready(song, reference, {ReferenceMatchSection::tone}, 0.65);
    std::vector<model::EQBandParam> bands = m.settings().eqBands();
    for (auto& b : bands) {
        if (b.id == "lm") b.gain = 2.0;
        if (b.id == "hp") b.gain = 3.0;
    }
    m.settings().setEqBands(bands);
    m.toggleReferenceMatch();
    const auto& after = m.settings().eqBands();
    ASSERT_NE(bandOf(after, "lm"), nullptr);
    EXPECT_EQ(bandOf(after, "lm")->gain, 0.0);
    EXPECT_EQ(bandOf(after, "hp")->gain, 3.0);  // filters are never touched
    EXPECT_EQ(after.size(), bands.size());
    const auto presence = SongJob::referenceMatchedEQ(bands, song.spectralBalance, reference.spectralBalance, 1.0);
    EXPECT_EQ(bandOf(presence, "pr")->gain, 2.5);
    EXPECT_EQ(bandOf(presence, "hm")->gain, 2.5);
    EXPECT_EQ(bandOf(presence, "ls")->gain, 0.0);
    EXPECT_NEAR(bandOf(presence, "hs")->gain, -0.8, 1e-12);  // -1 x 0.82 = -0.82 -> -0.8
}

TEST_F(ReferenceMatchTest, AMoreMonoReferenceLowEndRaisesMonoBassOnlyPastATenth) {
    const struct {
        double reference;
        double bassMonoAfter;
    } cases[] = {
        {0.95, 90.0},  // (0.95 - 0.70) x 100 + 65
        {0.79, 0.0},   // 0.09 apart: left alone
        {1.0, 95.0},
    };
    for (const auto& c : cases) {
        model::Analysis song = analysisAt(-14), reference = analysisAt(-14);
        song.bandCorrelations = model::BandCorrelations{0.70, 0.8, 0.8, 0.8};
        reference.bandCorrelations = model::BandCorrelations{c.reference, 0.8, 0.8, 0.8};
        WorkflowModel& m = ready(song, reference, {ReferenceMatchSection::stereo}, 1.0);
        m.settings().setBassMono(0.0);
        m.toggleReferenceMatch();
        EXPECT_NEAR(m.settings().bassMono(), c.bassMonoAfter, 1e-9) << c.reference;
        // The low width narrows by (0.70 - reference) x 36, held to 76..104.
        EXPECT_NEAR(m.settings().widthLowPct(), std::clamp(100.0 + (0.70 - c.reference) * 36.0, 76.0, 104.0), 1e-9);
        model.reset();
    }
    // A higher mono-bass point is kept.
    model::Analysis song = analysisAt(-14), reference = analysisAt(-14);
    song.bandCorrelations = model::BandCorrelations{0.70, 0.8, 0.8, 0.8};
    reference.bandCorrelations = model::BandCorrelations{0.95, 0.8, 0.8, 0.8};
    WorkflowModel& m = ready(song, reference, {ReferenceMatchSection::stereo}, 1.0);
    m.settings().setBassMono(120.0);
    m.toggleReferenceMatch();
    EXPECT_EQ(m.settings().bassMono(), 120.0);
}

TEST_F(ReferenceMatchTest, AmountEditsAreHeldAndTheProfileIsFrozenWhileMatched) {
    WorkflowModel& m = ready(analysisAt(-14), analysisAt(-8), {ReferenceMatchSection::loudness}, 0.65);
    const struct {
        double in, stored;
    } amounts[] = {{0.1, 0.25}, {INFINITY, 0.65}, {NAN, 0.65}, {2.0, 1.0}, {0.5, 0.5}};
    for (const auto& a : amounts) {
        m.setReferenceMatchAmount(a.in);
        EXPECT_EQ(m.settings().referenceMatchProfile().amount, a.stored) << a.in;
    }
    m.setReferenceMatchSection(ReferenceMatchSection::tone, true);
    m.setReferenceMatchSection(ReferenceMatchSection::loudness, false);
    m.setReferenceMatchSection(ReferenceMatchSection::loudness, true);
    EXPECT_EQ(m.settings().referenceMatchProfile().sections,
              (std::set<ReferenceMatchSection>{ReferenceMatchSection::tone, ReferenceMatchSection::loudness}));
    const size_t undoSteps = m.history().undoStack().size();
    m.toggleReferenceMatch();
    EXPECT_EQ(m.status(), "Reference profile matched \u00b7 Tone, Loudness");
    m.setReferenceMatchAmount(0.9);
    m.setReferenceMatchSection(ReferenceMatchSection::stereo, true);
    EXPECT_EQ(m.settings().referenceMatchProfile().amount, 0.5);
    EXPECT_EQ(m.settings().referenceMatchProfile().sections.size(), 2u);
    EXPECT_EQ(m.history().undoStack().size(), undoSteps + 1);
}

TEST_F(ReferenceMatchTest, TogglingTwiceRestoresEverySettingWithOneUndoStepEach) {
    model::Analysis song = analysisAt(-14), reference = analysisAt(-8);
    song.crestFactorDB = 14.0;
    reference.correlation = 0.6;
    reference.spectralBalance = {3.0, 2.0, -2.0, 1.0, 4.0, -3.0, 2.0};
    // Onset rates come only with the loudest passages' focus.
    song.decisionFocus = model::analysisFocus(song);
    song.decisionFocus->onsetRate = 1.0;
    reference.decisionFocus = model::analysisFocus(reference);
    reference.decisionFocus->onsetRate = 4.0;
    WorkflowModel& m = ready(song, reference,
                             {ReferenceMatchSection::tone, ReferenceMatchSection::dynamics,
                              ReferenceMatchSection::stereo, ReferenceMatchSection::loudness},
                             1.0);
    m.settings().setCompression(0.3);
    m.settings().setImpactLowSustain(0.2);
    const model::ReferenceMatchSnapshot before = m.captureReferenceMatchSnapshot();
    const std::vector<model::EQBandParam> bandsBefore = m.settings().eqBands();
    const size_t undoSteps = m.history().undoStack().size();

    m.toggleReferenceMatch();
    EXPECT_EQ(m.status(), "Reference profile matched \u00b7 Tone, Dynamics, Stereo, Loudness");
    EXPECT_TRUE(m.settings().referenceProfileMatched());
    ASSERT_TRUE(m.referenceMatchSnapshot());
    EXPECT_EQ(*m.referenceMatchSnapshot(), before);
    EXPECT_EQ(m.settings().eqBandsBeforeReferenceMatch(), bandsBefore);
    EXPECT_FALSE(m.captureReferenceMatchSnapshot() == before);
    // Crest 4 dB above the reference: +0.088 compression; onsets 3/s fewer: +0.054 attack.
    EXPECT_NEAR(m.settings().compression(), 0.388, 1e-9);
    EXPECT_NEAR(m.settings().impactMidAttack(), 0.054, 1e-9);
    EXPECT_EQ(m.history().undoStack().size(), undoSteps + 1);

    m.toggleReferenceMatch();
    EXPECT_EQ(m.status(), "Reference profile off \u00b7 previous settings restored");
    EXPECT_EQ(m.captureReferenceMatchSnapshot(), before);
    EXPECT_FALSE(m.settings().referenceProfileMatched());
    EXPECT_FALSE(m.referenceMatchSnapshot());
    EXPECT_FALSE(m.settings().eqBandsBeforeReferenceMatch());
    EXPECT_EQ(m.history().undoStack().size(), undoSteps + 2);

    m.undo();  // back to the match
    EXPECT_TRUE(m.settings().referenceProfileMatched());
    EXPECT_NEAR(m.settings().compression(), 0.388, 1e-9);
    m.undo();  // back to before it
    EXPECT_FALSE(m.settings().referenceProfileMatched());
    EXPECT_EQ(m.captureReferenceMatchSnapshot(), before);
}

TEST_F(ReferenceMatchTest, SavedEQWithoutASnapshotRestoresTheEQAlone) {
    WorkflowModel& m = ready(analysisAt(-14), analysisAt(-8), {ReferenceMatchSection::loudness}, 1.0);
    std::vector<model::EQBandParam> saved = m.settings().eqBands();
    saved[1].gain = 1.5;
    m.settings().setEqBandsBeforeReferenceMatch(saved);
    m.toggleReferenceMatch();
    EXPECT_EQ(m.settings().eqBands(), saved);
    EXPECT_FALSE(m.settings().eqBandsBeforeReferenceMatch());
    EXPECT_EQ(m.status(), "Reference match off \u00b7 EQ restored to where it was");
}

TEST_F(ReferenceMatchTest, WithoutAnAnalysisOrSectionsNothingHappens) {
    for (int which = 0; which < 3; ++which) {
        WorkflowModel& m = ready(analysisAt(-14), analysisAt(-8), {ReferenceMatchSection::loudness}, 1.0);
        if (which == 0) m.setReferenceAnalysis(std::nullopt);
        if (which == 1) m.settings().setAnalysis(std::nullopt);
        if (which == 2) m.settings().setReferenceMatchProfile(model::ReferenceMatchProfile{{}, 1.0});
        const std::string status = m.status();
        const auto target = m.settings().target().id;
        const size_t undoSteps = m.history().undoStack().size();
        m.toggleReferenceMatch();
        EXPECT_EQ(m.status(), status) << which;
        EXPECT_EQ(m.settings().target().id, target);
        EXPECT_FALSE(m.settings().referenceProfileMatched());
        EXPECT_FALSE(m.referenceMatchSnapshot());
        EXPECT_EQ(m.history().undoStack().size(), undoSteps);
        model.reset();
    }
}

TEST_F(ReferenceMatchTest, ClearingForgetsTheMatchWithoutTouchingSettings) {
    WorkflowModel& m = ready(analysisAt(-14), analysisAt(-8), {ReferenceMatchSection::loudness}, 1.0);
    m.toggleReferenceMatch();
    const double push = m.settings().limiterPushDB();
    const std::string status = m.status();
    const size_t undoSteps = m.history().undoStack().size();
    m.clearReferenceMatchSnapshot();
    EXPECT_FALSE(m.settings().referenceProfileMatched());
    EXPECT_FALSE(m.referenceMatchSnapshot());
    EXPECT_FALSE(m.settings().eqBandsBeforeReferenceMatch());
    EXPECT_EQ(m.settings().limiterPushDB(), push);
    EXPECT_EQ(m.status(), status);
    EXPECT_EQ(m.history().undoStack().size(), undoSteps);
}

}  // namespace reference_match_test
}  // namespace velmar::document

namespace velmar::document {
namespace spectrum_capture_model_test {

using namespace workflow_fixture;

class MatchSpectrumCaptureTest : public WorkflowTest {
protected:
    // A `seconds` long quiet tone, mono at `rate`.
    std::string song(const std::string& name, int seconds, int rate = 8000) {
        const std::string path = scratch.file(name);
        bridge::test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1, long(seconds) * rate,
                                 [rate](long frame, int) { return float(0.1 * std::sin(frame * 2.0 * M_PI * 440.0 / rate)); });
        return path;
    }
    WorkflowModel& withSource(const std::string& path) {
        WorkflowModel& m = make();
        m.setInputURL(path);
        return m;
    }
};

TEST_F(MatchSpectrumCaptureTest, ASourceCaptureStoresTwentySecondsAsOneUndoStep) {
    WorkflowModel& m = withSource(song("song.wav", 30));
    const size_t undoSteps = m.history().undoStack().size();
    m.captureMatchSpectrum(false, 3.0);
    EXPECT_TRUE(m.settings().spectrumCaptureBusy());
    EXPECT_EQ(m.settings().spectrumCaptureMessage(), "Capturing source passage\u2026");
    const model::Uuid generation = m.spectrumCaptureGeneration();
    m.captureMatchSpectrum(false, 0.0);  // a second request while the first runs
    EXPECT_EQ(m.spectrumCaptureGeneration(), generation);
    settle();
    EXPECT_FALSE(m.settings().spectrumCaptureBusy());
    EXPECT_EQ(m.settings().spectrumCaptureMessage(), "Source captured \u00b7 20.0 seconds");
    ASSERT_TRUE(m.settings().precision().match.source);
    EXPECT_EQ(m.settings().precision().match.source->seconds, 20.0);
    EXPECT_FALSE(m.settings().precision().match.reference);
    EXPECT_EQ(m.history().undoStack().size(), undoSteps + 1);
    m.undo();
    EXPECT_FALSE(m.settings().precision().match.source);
}

TEST_F(MatchSpectrumCaptureTest, StartsPastTheEndOrBeforeTheBeginningAreMovedInside) {
    const struct {
        double start;
        const char* message;
    } cases[] = {
        {100.0, "Reference captured \u00b7 2.0 seconds"},  // moved to 2 s before the end of 30 s
        {25.0, "Reference captured \u00b7 5.0 seconds"},
        {-5.0, "Reference captured \u00b7 20.0 seconds"},
        {NAN, "Reference captured \u00b7 20.0 seconds"},
    };
    const std::string reference = song("ref.wav", 30);
    for (const auto& c : cases) {
        WorkflowModel& m = make();
        m.settings().setReferenceURL(reference);
        m.captureMatchSpectrum(true, c.start);
        EXPECT_EQ(m.settings().spectrumCaptureMessage(), "Capturing reference passage\u2026");
        settle();
        EXPECT_EQ(m.settings().spectrumCaptureMessage(), c.message) << c.start;
        EXPECT_TRUE(m.settings().precision().match.reference);
        EXPECT_FALSE(m.settings().precision().match.source);
        model.reset();
    }
}

TEST_F(MatchSpectrumCaptureTest, AChangedFileOrAnUnreadableOneStoresNothing) {
    {
        WorkflowModel& m = withSource(song("song.wav", 30));
        m.settings().setReferenceURL(song("ref.wav", 30));
        m.captureMatchSpectrum(false, 0.0);
        m.settings().setReferenceURL(song("other.wav", 30));
        settle();
        EXPECT_FALSE(m.settings().spectrumCaptureBusy());
        EXPECT_EQ(m.settings().spectrumCaptureMessage(), "Audio changed. Capture the new passage.");
        EXPECT_FALSE(m.settings().precision().match.source);
        model.reset();
    }
    {
        WorkflowModel& m = withSource(song("slow.wav", 30, 4000));
        m.captureMatchSpectrum(false, 0.0);
        settle();
        EXPECT_EQ(m.settings().spectrumCaptureMessage(), "Capture failed: This audio cannot be captured.");
        EXPECT_FALSE(m.settings().precision().match.source);
        model.reset();
    }
    {
        WorkflowModel& m = make();
        m.captureMatchSpectrum(true, 0.0);  // no reference: nothing at all
        EXPECT_FALSE(m.settings().spectrumCaptureBusy());
        EXPECT_EQ(m.settings().spectrumCaptureMessage(), "");
    }
}

TEST_F(MatchSpectrumCaptureTest, ANewSessionDropsTheLateResultSilently) {
    WorkflowModel& m = withSource(song("song.wav", 30));
    m.captureMatchSpectrum(false, 0.0);
    const model::Uuid generation = m.spectrumCaptureGeneration();
    m.load(song("next.wav", 30), std::nullopt, std::nullopt, false);
    EXPECT_NE(m.spectrumCaptureGeneration(), generation);
    EXPECT_FALSE(m.settings().spectrumCaptureBusy());
    settle();
    EXPECT_EQ(m.settings().spectrumCaptureMessage(), "");
    EXPECT_FALSE(m.settings().precision().match.source);
    // The stale result handed back directly is dropped as well.
    m.finishMatchSpectrumCapture(generation, m.effectiveInputURL(), m.referenceURL(), false,
                                 model::SpectrumSnapshot{std::vector<double>(64, -20.0), 20.0}, "");
    EXPECT_EQ(m.settings().spectrumCaptureMessage(), "");
    EXPECT_FALSE(m.settings().precision().match.source);
}

}  // namespace spectrum_capture_model_test
}  // namespace velmar::document
